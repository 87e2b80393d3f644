#include "platform/charset_codec.h"

#include "platform/cp936.h"
#include "platform/iconv_posix.h"

namespace skysail {

bool DecodeCharset(std::string_view bytes, std::string_view charset, std::u16string& text)
{
    // The names Windows reads as code page 936 get its table, private-use mappings included.
    const std::string name = AsciiLower(charset);
    if (name == "gbk" || name == "gb2312" || name == "cp936") {
        text = Cp936Decode(bytes);
        return true;
    }
    // As a C string, the name ends at a zero byte.
    const std::string cName(charset);
    Converter converter(Utf16Name(), cName.c_str());
    if (!converter.Valid())
        return false;
    // One replacement per byte that does not decode.
    text = DecodeWithIconv(converter, bytes, [](std::string_view, std::u16string& decoded) -> size_t {
        decoded.push_back(u'\uFFFD');
        return 1;
    });
    return true;
}

} // namespace skysail
