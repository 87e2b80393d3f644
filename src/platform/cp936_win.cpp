#include "platform/cp936.h"

#include <windows.h>

namespace skysail {

namespace {

constexpr UINT kGbk = 936;
constexpr char16_t kReplacement = 0xFFFD;

bool IsSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}

bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Characters without a GBK form come out as the code page's default character "?".
// No best fit: a character GBK lacks must not turn into a look-alike that it has.
void AppendEncoded(std::u16string_view run, std::string& out)
{
    if (run.empty())
        return;
    const auto* wide = reinterpret_cast<const wchar_t*>(run.data());
    const int length = static_cast<int>(run.size());
    const int needed = WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, wide, length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) {
        out.append(run.size(), '?');
        return;
    }
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(needed));
    WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, wide, length, out.data() + start, needed, nullptr, nullptr);
}

// What the code page's table gives for a character it has no mapping for, and that
// character's own bytes.
struct UnmappedMark
{
    char16_t unit = u'?';
    std::string bytes = "?";
};

const UnmappedMark& Unmapped()
{
    static const UnmappedMark mark = [] {
        UnmappedMark found;
        CPINFOEXW info {};
        if (GetCPInfoExW(kGbk, 0, &info)) {
            found.unit = static_cast<char16_t>(info.UnicodeDefaultChar);
            found.bytes = Cp936Encode(std::u16string_view(&found.unit, 1));
        }
        return found;
    }();
    return mark;
}

size_t CharCount(std::string_view run)
{
    size_t count = 0;
    for (size_t at = 0; at < run.size(); at += static_cast<size_t>(GbkCharLength(static_cast<unsigned char>(run[at]))))
        ++count;
    return count;
}

// Decodes a run of whole characters (no stray lead byte). Code page 936 gives one unit per
// character; one for which its table has nothing comes out as the table's default mark and
// becomes U+FFFD instead, unless the bytes are that mark's own.
void AppendDecoded(std::string_view run, std::u16string& out)
{
    if (run.empty())
        return;
    const int size = static_cast<int>(run.size());
    const int units = MultiByteToWideChar(kGbk, 0, run.data(), size, nullptr, 0);
    const size_t chars = CharCount(run);
    if (units <= 0 || static_cast<size_t>(units) != chars) {
        // Not one unit per character: settle them one at a time.
        for (size_t at = 0; chars > 1 && at < run.size();) {
            const size_t length = static_cast<size_t>(GbkCharLength(static_cast<unsigned char>(run[at])));
            AppendDecoded(run.substr(at, length), out);
            at += length;
        }
        if (chars == 1)
            out.push_back(kReplacement);
        return;
    }
    const size_t start = out.size();
    out.resize(start + chars);
    MultiByteToWideChar(kGbk, 0, run.data(), size, reinterpret_cast<wchar_t*>(out.data() + start), units);
    const UnmappedMark& unmapped = Unmapped();
    size_t unit = start;
    for (size_t at = 0; at < run.size(); ++unit) {
        const size_t length = static_cast<size_t>(GbkCharLength(static_cast<unsigned char>(run[at])));
        if (out[unit] == unmapped.unit && run.substr(at, length) != unmapped.bytes)
            out[unit] = kReplacement;
        at += length;
    }
}

} // namespace

// The system's own code page 936 table does the mapping, private-use areas included. The
// surrogates and the lead bytes without a trail are settled here, so that every Windows
// version (and the POSIX side) agrees on them: one "?" per surrogate pair, one U+FFFD per
// stray lead byte with the byte after it read on its own.
std::string Cp936Encode(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    size_t runStart = 0;
    for (size_t at = 0; at < text.size();) {
        if (!IsSurrogate(text[at])) {
            ++at;
            continue;
        }
        AppendEncoded(text.substr(runStart, at - runStart), out);
        out.push_back('?');
        at += (IsHighSurrogate(text[at]) && at + 1 < text.size() && IsLowSurrogate(text[at + 1])) ? 2 : 1;
        runStart = at;
    }
    AppendEncoded(text.substr(runStart), out);
    return out;
}

std::u16string Cp936Decode(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    size_t runStart = 0;
    for (size_t at = 0; at < bytes.size();) {
        if (GbkCharLength(static_cast<unsigned char>(bytes[at])) == 1) {
            ++at;
        } else if (at + 1 < bytes.size() && IsGbkTrail(static_cast<unsigned char>(bytes[at + 1]))) {
            at += 2;
        } else {
            AppendDecoded(bytes.substr(runStart, at - runStart), out);
            out.push_back(kReplacement);
            runStart = ++at;
        }
    }
    AppendDecoded(bytes.substr(runStart), out);
    return out;
}

} // namespace skysail
