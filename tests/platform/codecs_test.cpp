// The platform's code page 936 and character set converters: iconv on POSIX,
// MultiByteToWideChar on Windows, held to the same table.
#include "platform/charset_codec.h"
#include "platform/cp936.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace skysail {
namespace {

using namespace std::string_view_literals;

// Writes each UTF-16 unit as four hex digits and a space, so a failure shows the exact code units;
// "%04X " needs six of the eight bytes.
std::string Hex(std::u16string_view units)
{
    std::string out;
    for (const char16_t unit : units) {
        char part[8];
        std::snprintf(part, sizeof part, "%04X ", static_cast<unsigned>(unit));
        out += part;
    }
    return out;
}

std::string Hex(std::string_view bytes)
{
    std::string out;
    for (const char byte : bytes) {
        char part[4];
        // The cast to unsigned char keeps bytes above 0x7F from widening to FFFFFF.. as a negative
        // int.
        std::snprintf(part, sizeof part, "%02X ", static_cast<unsigned char>(byte));
        out += part;
    }
    return out;
}

TEST(CodePage936, EveryByteAndEveryPairIsOneCharacterThatEncodesBack)
{
    int characters = 0;
    int wrong = 0;
    std::string firstWrong;
    // A byte sequence passes only if it decodes to exactly one unit, that unit is not U+FFFD, and
    // it encodes back to the same bytes. Only the first failure is kept for the message.
    const auto roundTrip = [&](std::string_view bytes) {
        ++characters;
        const std::u16string decoded = Cp936Decode(bytes);
        if (decoded.size() == 1 && decoded[0] != 0xFFFD && Cp936Encode(decoded) == bytes)
            return;
        if (wrong++ == 0)
            firstWrong = Hex(bytes) + "-> " + Hex(decoded);
    };
    for (int byte = 0; byte <= 0xFF; ++byte) {
        const char single = static_cast<char>(byte);
        if (GbkCharLength(static_cast<unsigned char>(byte)) == 1)
            roundTrip(std::string_view(&single, 1));
    }
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const char pair[] = { static_cast<char>(lead), static_cast<char>(trail) };
            if (IsGbkTrail(static_cast<unsigned char>(trail)))
                roundTrip(std::string_view(pair, 2));
        }
    }
    // 126 lead bytes (0x81 to 0xFE) times 190 trails means IsGbkTrail must accept 190 of the 191
    // values from 0x40 to 0xFE, and 130 single bytes must have length 1.
    EXPECT_EQ(characters, 130 + 126 * 190);
    EXPECT_EQ(wrong, 0) << "first: " << firstWrong;
}

TEST(CodePage936, WhatGbkCannotHoldBecomesOneQuestionMark)
{
    const struct
    {
        std::u16string text;
        std::string_view gbk;
        const char* what;
    } cases[] = {
        { u"\U0001F600", "?", "surrogate pair" },
        { std::u16string(1, char16_t(0xD800)), "?", "lone high surrogate" },
        { std::u16string { u'a', char16_t(0xDC00), u'b' }, "a?b", "lone low surrogate" },
        { u"\uAC00", "?", "Hangul" },
        { u"\u00C4\u0100", "??", "Latin letters outside GBK, no look-alike" },
        { std::u16string(1, char16_t(0x80)), "?", "C1 control" },
        { u"\u20AC", "\x80", "the euro sign has its single byte" },
        { u"", "", "empty" },
    };
    // Comparing hex strings makes a mismatch print the bytes rather than raw GBK.
    for (const auto& c : cases)
        EXPECT_EQ(Hex(Cp936Encode(c.text)), Hex(c.gbk)) << c.what;
}

TEST(CodePage936, DecodesEdgeBytesAsTheCodePageDoes)
{
    const struct
    {
        std::string_view gbk;
        std::u16string text;
        const char* what;
    } cases[] = {
        { "a\x00"
          "b"sv,
            std::u16string { u'a', 0, u'b' }, "zero byte kept" },
        { "\xFD\x9C\xFE\x40"sv, u"\uF92C\uFA0C", "compatibility ideographs" },
        { "\xD6\xD6\xD0"sv, u"\u79CD\uFFFD", "a pair, then a lead byte cut off" },
        { "\x81\x7F"sv, u"\uFFFD\u007F", "a lead byte before 7F" },
        { ""sv, u"", "empty" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex(Cp936Decode(c.gbk)), Hex(c.text)) << c.what;
}

TEST(Charsets, DecodeByTheNameAPageDeclares)
{
    const struct
    {
        std::string_view bytes;
        std::string_view charset;
        std::u16string text;
    } cases[] = {
        { "\xD6\xD0", "GBK", u"\u4E2D" },
        { "\xD6\xD0", "gb2312", u"\u4E2D" },
        { "\xE4\xB8\xAD", "UTF-8", u"\u4E2D" },
        { "\xA4\xA4", "big5", u"\u4E2D" },
        { "", "utf-8", u"" },
    };
    for (const auto& c : cases) {
        // The output starts non-empty to check that DecodeCharset replaces it rather than
        // appending to it.
        std::u16string decoded = u"left over";
        EXPECT_TRUE(DecodeCharset(c.bytes, c.charset, decoded)) << c.charset;
        EXPECT_EQ(Hex(decoded), Hex(c.text)) << c.charset;
    }
    std::u16string decoded;
    // A charset name the platform does not know makes DecodeCharset return false.
    EXPECT_FALSE(DecodeCharset("abc", "x-unknown", decoded));
}

} // namespace
} // namespace skysail
