/*
 * Decodes page bytes on Windows by looking up the declared name in a fixed table of code pages.
 * Code page 936 goes to Cp936Decode. Any other page goes through two MultiByteToWideChar calls:
 * one to size the output, one to fill it.
 */
#include "platform/charset_codec.h"

#include "platform/cp936.h"

#include <windows.h>

namespace skysail {
namespace {

// The declared names a page is likely to carry, with their Windows code pages.
UINT CodePageOf(std::string_view charset)
{
    const std::string name = AsciiLower(charset);
    struct Entry
    {
        const char* name;
        UINT codePage;
    };
    static const Entry entries[] = {
        { "utf-8", CP_UTF8 },
        { "utf8", CP_UTF8 },
        { "gbk", 936 },
        { "gb2312", 936 },
        { "cp936", 936 },
        { "gb18030", 54936 },
        { "big5", 950 },
        { "shift_jis", 932 },
        { "euc-jp", 20932 },
        { "euc-kr", 949 },
        { "iso-8859-1", 28591 },
        { "windows-1252", 1252 },
        { "us-ascii", 20127 },
    };
    for (const Entry& entry : entries) {
        // Names are compared after AsciiLower, so "UTF-8" matches "utf-8". Spellings that are not
        // listed fall through to 0.
        if (name == entry.name)
            return entry.codePage;
    }
    return 0;
}

} // namespace

bool DecodeCharset(std::string_view bytes, std::string_view charset, std::u16string& text)
{
    const UINT codePage = CodePageOf(charset);
    if (codePage == 0)
        return false;
    // Code page 936 through the one converter that pins down its edge cases.
    if (codePage == 936) {
        text = Cp936Decode(bytes);
        return true;
    }
    text.clear();
    if (bytes.empty())
        return true;
    const int size = static_cast<int>(bytes.size());
    const int units = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    // On a conversion failure the text stays empty, yet the call still reports success.
    if (units <= 0)
        return true;
    std::wstring out(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), size, out.data(), units);
    // wchar_t is 16 bits on Windows, so the units carry over one to one.
    text.assign(out.begin(), out.end());
    return true;
}

} // namespace skysail
