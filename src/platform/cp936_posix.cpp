#include "platform/cp936.h"

#include "platform/iconv_posix.h"

#include <cerrno>
#include <optional>

namespace skysail {
namespace {

constexpr const char* kGbkName = "CP936";
constexpr char16_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Windows' code page 936 maps what iconv's table leaves out to the private use area: byte FF
// to U+F8F5, the three user-defined areas to U+E000-U+E765, and the remaining unassigned pairs
// of the symbol rows, in code order, to U+E766-U+E864. Both directions go through here so
// that such characters survive a round trip as they do on Windows.
constexpr char16_t kSingleFF = 0xF8F5;

struct UserArea
{
    unsigned char firstLead;
    unsigned char lastLead;
    unsigned char firstTrail;
    unsigned char lastTrail;
    char16_t first;
};

// Trails of a user area skip 0x7F, as every GBK trail range does.
constexpr UserArea kUserAreas[] = {
    { 0xAA, 0xAF, 0xA1, 0xFE, 0xE000 },
    { 0xF8, 0xFE, 0xA1, 0xFE, 0xE234 },
    { 0xA1, 0xA7, 0x40, 0xA0, 0xE4C6 },
};

struct Gap
{
    unsigned short first;
    unsigned short count;
};

constexpr char16_t kFirstGapCode = 0xE766;
constexpr Gap kGaps[] = { { 0xA2AB, 6 }, { 0xA2E3, 2 }, { 0xA2EF, 2 }, { 0xA2FD, 2 }, { 0xA4F4, 11 }, { 0xA5F7, 8 },
    { 0xA6B9, 8 }, { 0xA6D9, 7 }, { 0xA6EC, 2 }, { 0xA6F3, 1 }, { 0xA6F6, 9 }, { 0xA7C2, 15 }, { 0xA7F2, 13 },
    { 0xA896, 11 }, { 0xA8BC, 1 }, { 0xA8BF, 1 }, { 0xA8C1, 4 }, { 0xA8EA, 21 }, { 0xA958, 1 }, { 0xA95B, 1 },
    { 0xA95D, 3 }, { 0xA989, 13 }, { 0xA997, 13 }, { 0xA9F0, 15 }, { 0xD7FA, 5 }, { 0xFE50, 47 }, { 0xFE80, 33 } };

int TrailIndex(unsigned char trail, unsigned char firstTrail)
{
    return trail - firstTrail - (trail > 0x7F && firstTrail < 0x7F ? 1 : 0);
}

int TrailsPerRow(const UserArea& area)
{
    return TrailIndex(area.lastTrail, area.firstTrail) + 1;
}

std::optional<char16_t> PrivateUseOf(unsigned char lead, unsigned char trail)
{
    for (const UserArea& area : kUserAreas) {
        if (lead >= area.firstLead && lead <= area.lastLead && trail >= area.firstTrail && trail <= area.lastTrail)
            return static_cast<char16_t>(
                area.first + (lead - area.firstLead) * TrailsPerRow(area) + TrailIndex(trail, area.firstTrail));
    }
    const unsigned code = lead << 8 | trail;
    char16_t next = kFirstGapCode;
    for (const Gap& gap : kGaps) {
        if (code >= gap.first && code < gap.first + gap.count)
            return static_cast<char16_t>(next + (code - gap.first));
        next += gap.count;
    }
    return std::nullopt;
}

// The GBK bytes of a private-use character that code page 936 maps; empty for any other.
std::string BytesOfPrivateUse(char16_t unit)
{
    if (unit == kSingleFF)
        return std::string(1, '\xFF');
    for (const UserArea& area : kUserAreas) {
        const int perRow = TrailsPerRow(area);
        const int rows = area.lastLead - area.firstLead + 1;
        if (unit < area.first || unit >= area.first + rows * perRow)
            continue;
        const int index = unit - area.first;
        int trail = area.firstTrail + index % perRow;
        if (area.firstTrail < 0x7F && trail >= 0x7F)
            ++trail;
        const char bytes[] = { static_cast<char>(area.firstLead + index / perRow), static_cast<char>(trail) };
        return std::string(bytes, 2);
    }
    char16_t next = kFirstGapCode;
    for (const Gap& gap : kGaps) {
        if (unit >= next && unit < next + gap.count) {
            const unsigned code = gap.first + (unit - next);
            const char bytes[] = { static_cast<char>(code >> 8), static_cast<char>(code & 0xFF) };
            return std::string(bytes, 2);
        }
        next += gap.count;
    }
    return {};
}

} // namespace

std::string Cp936Encode(std::u16string_view text)
{
    if (text.empty())
        return {};
    Converter converter(kGbkName, Utf16Name());
    if (!converter.Valid())
        return {};

    std::string out;
    out.reserve(text.size() * 2);
    char buffer[4096];
    auto* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.data()));
    size_t inLeft = text.size() * sizeof(char16_t);
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof(buffer);
        const size_t result = iconv(converter.Handle(), &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (result != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG)
            continue;
        // EILSEQ: a character iconv's table lacks; EINVAL: a lone high surrogate at the end.
        const auto unit = *reinterpret_cast<const char16_t*>(in);
        const std::string privateUse = BytesOfPrivateUse(unit);
        out.append(privateUse.empty() ? std::string(1, '?') : privateUse);
        const size_t skip
            = (IsHighSurrogate(unit) && inLeft >= 4 && IsLowSurrogate(*reinterpret_cast<const char16_t*>(in + 2))) ? 4
                                                                                                                   : 2;
        in += skip;
        inLeft -= skip;
        converter.Reset();
    }
    return out;
}

std::u16string Cp936Decode(std::string_view bytes)
{
    if (bytes.empty())
        return {};
    Converter converter(Utf16Name(), kGbkName);
    if (!converter.Valid())
        return {};

    // A lead byte with a valid trail is one character, mapped or not, so the next one starts
    // after both bytes; a lead byte before anything else stands alone and the byte after it
    // is read on its own.
    return DecodeWithIconv(converter, bytes, [](std::string_view rest, std::u16string& out) -> size_t {
        const auto lead = static_cast<unsigned char>(rest[0]);
        if (lead == 0xFF) {
            out.push_back(kSingleFF);
            return 1;
        }
        if (rest.size() >= 2 && GbkCharLength(lead) == 2 && IsGbkTrail(static_cast<unsigned char>(rest[1]))) {
            out.push_back(PrivateUseOf(lead, static_cast<unsigned char>(rest[1])).value_or(kReplacement));
            return 2;
        }
        out.push_back(kReplacement);
        return 1;
    });
}

} // namespace skysail
