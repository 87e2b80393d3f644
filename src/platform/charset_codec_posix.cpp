#include "platform/charset_codec.h"

#include "platform/cp936.h"

#include <bit>
#include <cerrno>
#include <iconv.h>
#include <utility>

namespace skysail {

bool DecodeCharset(std::string_view bytes, std::string_view charset, std::u16string& text)
{
    // The names Windows reads as code page 936 get its table, private-use mappings included.
    const std::string name = AsciiLower(charset);
    if (name == "gbk" || name == "gb2312" || name == "cp936") {
        text = Cp936Decode(bytes);
        return true;
    }
    const char* wide = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
    // As a C string, the name ends at a zero byte.
    const std::string cName(charset);
    iconv_t converter = iconv_open(wide, cName.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;

    std::u16string out;
    out.reserve(bytes.size());
    char16_t buffer[2048];
    auto* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        auto* outPtr = reinterpret_cast<char*>(buffer);
        size_t outLeft = sizeof(buffer);
        const size_t result = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>((outPtr - reinterpret_cast<char*>(buffer)) / 2));
        if (result != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG)
            continue;
        // EILSEQ, or EINVAL for a sequence cut off at the end: one replacement per bad byte.
        out.push_back(u'\uFFFD');
        ++in;
        --inLeft;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(converter);
    text = std::move(out);
    return true;
}

} // namespace skysail
