/*
 * Reads the format and sample location of a RIFF WAVE file held in memory by walking its chunks
 * until both the fmt and data chunks are found. Little-endian helpers read chunk sizes and fields.
 * The result is rejected unless the format is plain or extensible PCM within the accepted ranges
 * and at least one whole frame of samples is present.
 */
#include "platform/wave_sound.h"

#include <algorithm>

namespace skysail {
namespace {

// Assembles four bytes, least significant first; callers make sure at + 4 lies within bytes.
std::uint32_t Le32(std::string_view bytes, std::size_t at)
{
    return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8
        | std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
}

std::uint16_t Le16(std::string_view bytes, std::size_t at)
{
    return std::uint16_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8);
}

} // namespace

std::optional<WaveFormat> ReadWaveFormat(std::string_view wave)
{
    if (wave.size() < 12 || wave.substr(0, 4) != "RIFF" || wave.substr(8, 4) != "WAVE")
        return std::nullopt;
    WaveFormat format;
    bool haveFormat = false;
    bool haveData = false;
    std::size_t at = 12;
    // The loop stops once both chunks are seen, so chunks after them are never checked.
    while (at + 8 <= wave.size() && !(haveFormat && haveData)) {
        const std::string_view id = wave.substr(at, 4);
        const std::size_t size = Le32(wave, at + 4);
        const std::size_t body = at + 8;
        // The loop condition keeps body within wave.size(), so this subtraction cannot wrap.
        if (size > wave.size() - body) {
            // A data chunk cut short (a file still being written) plays what is there; any
            // other chunk must be whole.
            if (id != "data")
                return std::nullopt;
        }
        if (id == "fmt ") {
            if (size < 16)
                return std::nullopt;
            const int tag = Le16(wave, body);
            format.channels = Le16(wave, body + 2);
            format.sampleRate = Le32(wave, body + 4);
            format.bitsPerSample = Le16(wave, body + 14);
            // 1 is plain PCM; 0xFFFE (extensible) says the same when its sub-format is PCM.
            const bool pcm = tag == 1
                || (tag == 0xFFFE && size >= 40 && Le16(wave, body + 24) == 1 && wave[body + 26] == 0
                    && wave[body + 27] == 0);
            if (!pcm || format.channels < 1 || format.channels > 8 || format.sampleRate < 1000
                || format.sampleRate > 384000
                || (format.bitsPerSample != 8 && format.bitsPerSample != 16 && format.bitsPerSample != 24
                    && format.bitsPerSample != 32))
                return std::nullopt;
            haveFormat = true;
        } else if (id == "data") {
            format.dataStart = body;
            // A short data chunk is clipped to the bytes present: a declared 1000 bytes with 600
            // left gives 600.
            format.dataSize = std::min(size, wave.size() - body);
            haveData = true;
        }
        // Chunks are padded to an even length.
        const std::size_t next = body + size + (size & 1);
        // A clipped data chunk puts next past the end and ends the walk; next <= at stops it if
        // the sum wrapped.
        if (next <= at || next > wave.size())
            break;
        at = next;
    }
    if (!haveFormat || !haveData)
        return std::nullopt;
    const std::size_t frame = std::size_t(format.channels) * std::size_t(format.bitsPerSample / 8);
    // Drops a trailing partial frame: stereo 16-bit frames are 4 bytes, so 1002 data bytes become
    // 1000.
    format.dataSize -= format.dataSize % frame;
    if (format.dataSize == 0)
        return std::nullopt;
    return format;
}

} // namespace skysail
