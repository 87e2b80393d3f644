#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace skysail {

// What a WAV file holds, as far as playing it goes.
struct WaveFormat
{
    int channels = 0;
    std::uint32_t sampleRate = 0;
    int bitsPerSample = 0; // 8 (unsigned), 16, 24 or 32 (signed, little-endian)
    std::size_t dataStart = 0; // the samples within the file's bytes
    std::size_t dataSize = 0; // whole frames only, never past the end of the bytes
};

// The format of an uncompressed PCM WAV file of 1 to 8 channels, read from its RIFF chunks;
// nothing for anything else (compressed, floating point, chunks running past the end).
std::optional<WaveFormat> ReadWaveFormat(std::string_view wave);

// A WAV file played from memory through the system's own sound service: PlaySound on Windows,
// the desktop's sound server (PulseAudio, or PipeWire in its place) elsewhere. Nothing of
// either is loaded before the first Play: on Linux the client library is loaded then, on a
// thread of the sound's own, so that a start that plays nothing pays nothing for it. Where
// there is no sound server or library, the sound is skipped without a word.
class WaveSound
{
public:
    explicit WaveSound(std::string wave);
    // Stops a sound still playing.
    ~WaveSound();
    WaveSound(const WaveSound&) = delete;
    WaveSound& operator=(const WaveSound&) = delete;

    // Starts the sound and returns at once; a sound still playing is cut short. False when it
    // will not be played: not a WAV file this can play, or (Windows) no output device.
    bool Play();

private:
    struct Playback;
    std::string m_wave;
    std::shared_ptr<Playback> m_playback; // Linux: the thread that plays, from the first Play
};

} // namespace skysail
