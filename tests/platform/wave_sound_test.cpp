/*
 * Builds WAVE files byte by byte in little-endian order and checks what ReadWaveFormat makes of
 * them: whether it calls them playable, and for those the channels, sample rate, sample depth and
 * where the sample data starts and how long it is. FormatBody, Chunk and Riff stack up: a format
 * or data body goes into a chunk, and chunks into a RIFF container, so each case can break one
 * layer at a time. The chime resource is checked the same way.
 */
#include "platform/wave_sound.h"

#include <QFile>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace skysail {
namespace {

// Low byte first: 0x0102 is written as 0x02 then 0x01.
void Put16(std::string& bytes, std::uint16_t value)
{
    bytes += char(value & 0xFF);
    bytes += char(value >> 8);
}

void Put32(std::string& bytes, std::uint32_t value)
{
    // Four bytes, low first: 44100 (0x0000AC44) is written as 44 AC 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        bytes += char((value >> shift) & 0xFF);
}

// statedSize may differ from body.size() so a chunk can claim more than it holds; the pad byte for
// an odd body is added only when the size is honest, so "LIST" with "abc" takes 4 + 4 + 3 + 1 = 12
// bytes.
std::string Chunk(const std::string& id, const std::string& body, std::uint32_t statedSize)
{
    std::string chunk = id;
    Put32(chunk, statedSize);
    chunk += body;
    if (body.size() % 2 == 1 && statedSize == body.size())
        chunk += '\0';
    return chunk;
}

std::string Chunk(const std::string& id, const std::string& body)
{
    return Chunk(id, body, std::uint32_t(body.size()));
}

std::string FormatBody(int tag, int channels, std::uint32_t rate, int bits, int subFormat = 0)
{
    std::string body;
    Put16(body, std::uint16_t(tag));
    Put16(body, std::uint16_t(channels));
    Put32(body, rate);
    // Byte rate is rate times block align: stereo at 16 bits has 4-byte frames, so 44100 × 4 =
    // 176400.
    Put32(body, rate * std::uint32_t(channels * bits / 8));
    Put16(body, std::uint16_t(channels * bits / 8));
    Put16(body, std::uint16_t(bits));
    // The extensible form appends 24 bytes: an extra size field, the bits again, a 32-bit field
    // and the 16-byte sub-format.
    if (tag == 0xFFFE) {
        Put16(body, 22);
        Put16(body, std::uint16_t(bits));
        Put32(body, 3);
        // The sub-format GUID: the format tag in its first two bytes, then the fixed rest.
        Put16(body, std::uint16_t(subFormat));
        body += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    return body;
}

std::string Riff(const std::string& chunks)
{
    std::string wave = "RIFF";
    // The RIFF size counts "WAVE" and the chunks, not the 8 bytes of "RIFF" and the size itself.
    Put32(wave, std::uint32_t(4 + chunks.size()));
    return wave + "WAVE" + chunks;
}

TEST(WaveFormat, ReadsPlainPcmAndRefusesWhatItCannotPlay)
{
    // 400 bytes of 0x01; every playable case expects dataStart to point at them.
    const std::string samples(400, '\x01');
    const std::string fmt16 = Chunk("fmt ", FormatBody(1, 2, 44100, 16));
    // dataSize is cut down to whole frames: 24-bit stereo frames are 6 bytes, so 400 gives 66 × 6
    // = 396, and a data chunk claiming 4000 with 399 present gives 99 × 4 = 396.
    const struct
    {
        const char* name;
        std::string wave;
        bool playable;
        int channels = 0;
        std::uint32_t rate = 0;
        int bits = 0;
        std::size_t dataSize = 0;
    } cases[] = {
        { "16-bit stereo", Riff(fmt16 + Chunk("data", samples)), true, 2, 44100, 16, 400 },
        { "8-bit mono", Riff(Chunk("fmt ", FormatBody(1, 1, 8000, 8)) + Chunk("data", samples)), true, 1, 8000, 8,
            400 },
        { "extensible PCM", Riff(Chunk("fmt ", FormatBody(0xFFFE, 2, 48000, 24, 1)) + Chunk("data", samples)), true, 2,
            48000, 24, 396 },
        { "an odd chunk before fmt, padded", Riff(Chunk("LIST", "abc") + fmt16 + Chunk("data", samples)), true, 2,
            44100, 16, 400 },
        { "data cut short: what is there, whole frames", Riff(fmt16 + Chunk("data", samples.substr(0, 399), 4000)),
            true, 2, 44100, 16, 396 },
        { "floating point", Riff(Chunk("fmt ", FormatBody(3, 2, 44100, 32)) + Chunk("data", samples)), false },
        { "extensible floating point",
            Riff(Chunk("fmt ", FormatBody(0xFFFE, 2, 48000, 32, 3)) + Chunk("data", samples)), false },
        { "ADPCM", Riff(Chunk("fmt ", FormatBody(2, 2, 44100, 4)) + Chunk("data", samples)), false },
        { "12 bits", Riff(Chunk("fmt ", FormatBody(1, 2, 44100, 12)) + Chunk("data", samples)), false },
        { "no channels", Riff(Chunk("fmt ", FormatBody(1, 0, 44100, 16)) + Chunk("data", samples)), false },
        { "a short fmt", Riff(Chunk("fmt ", FormatBody(1, 2, 44100, 16).substr(0, 14)) + Chunk("data", samples)),
            false },
        { "fmt running past the end", Riff(Chunk("fmt ", FormatBody(1, 2, 44100, 16), 4000)), false },
        { "no data", Riff(fmt16), false },
        { "no samples", Riff(fmt16 + Chunk("data", "")), false },
        { "less than a frame", Riff(fmt16 + Chunk("data", "abc")), false },
        { "no fmt", Riff(Chunk("data", samples)), false },
        { "not RIFF", "RIFX" + Riff(fmt16 + Chunk("data", samples)).substr(4), false },
        { "nothing", "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<WaveFormat> format = ReadWaveFormat(c.wave);
        // ASSERT, so a wave refused against expectation stops before its fields are read.
        ASSERT_EQ(format.has_value(), c.playable);
        if (!format)
            continue;
        EXPECT_EQ(format->channels, c.channels);
        EXPECT_EQ(format->sampleRate, c.rate);
        EXPECT_EQ(format->bitsPerSample, c.bits);
        EXPECT_EQ(format->dataSize, c.dataSize);
        // The sample region must lie inside the buffer, whatever the chunk sizes claimed.
        ASSERT_LE(format->dataStart + format->dataSize, c.wave.size());
        EXPECT_EQ(c.wave.compare(format->dataStart, 4, samples, 0, 4), 0) << "starts at the samples";
    }
}

TEST(WaveFormat, TheChimeIsPlayable)
{
    QFile file(QStringLiteral(":/chime.wav"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string wave = file.readAll().toStdString();
    const std::optional<WaveFormat> format = ReadWaveFormat(wave);
    ASSERT_TRUE(format.has_value());
    EXPECT_EQ(format->channels, 2);
    EXPECT_EQ(format->sampleRate, 44100u);
    EXPECT_EQ(format->bitsPerSample, 16);
    // The chime's data runs to the end of the file, so nothing trails the samples.
    EXPECT_EQ(format->dataStart + format->dataSize, wave.size());
}

} // namespace
} // namespace skysail
