#include "platform/wave_sound.h"

#include "platform/shared_library.h"

#include <pulse/simple.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace skysail {
namespace {

// The few functions of PulseAudio's simple client the sound needs, loaded with it.
struct PulseFunctions
{
    decltype(&pa_simple_new) open = nullptr;
    decltype(&pa_simple_write) write = nullptr;
    decltype(&pa_simple_get_latency) latency = nullptr;
    decltype(&pa_simple_free) close = nullptr;
};

const PulseFunctions* Pulse()
{
    static const PulseFunctions* const functions = []() -> const PulseFunctions* {
        void* library = LoadSharedLibrary("libpulse-simple.so.0");
        if (library == nullptr)
            return nullptr;
        static PulseFunctions found;
        found.open = reinterpret_cast<decltype(found.open)>(SharedLibrarySymbol(library, "pa_simple_new"));
        found.write = reinterpret_cast<decltype(found.write)>(SharedLibrarySymbol(library, "pa_simple_write"));
        found.latency
            = reinterpret_cast<decltype(found.latency)>(SharedLibrarySymbol(library, "pa_simple_get_latency"));
        found.close = reinterpret_cast<decltype(found.close)>(SharedLibrarySymbol(library, "pa_simple_free"));
        if (!found.open || !found.write || !found.latency || !found.close)
            return nullptr;
        return &found;
    }();
    return functions;
}

std::optional<pa_sample_format_t> SampleFormat(int bitsPerSample)
{
    switch (bitsPerSample) {
    case 8:
        return PA_SAMPLE_U8;
    case 16:
        return PA_SAMPLE_S16LE;
    case 24:
        return PA_SAMPLE_S24LE;
    case 32:
        return PA_SAMPLE_S32LE;
    }
    return std::nullopt;
}

// How much is written at a time, and how often the thread looks whether it should stop or
// start over.
constexpr auto kSlice = std::chrono::milliseconds(20);
// How long the owner waits for the thread when it goes; a server that hangs keeps the thread,
// never the program.
constexpr auto kStopWait = std::chrono::milliseconds(300);

} // namespace

// Shared by the owner and its thread: a thread left behind keeps it (and the sound) alive.
struct WaveSound::Playback
{
    explicit Playback(std::string bytes)
        : wave(std::move(bytes))
    { }

    const std::string wave;
    std::mutex mutex;
    std::condition_variable changed;
    int asked = 0; // plays asked for; a play in progress starts over when it grows
    bool stopping = false;
    bool ended = false; // the thread is through

    // Another play was asked for, or the owner is going.
    bool Interrupted(int seen)
    {
        const std::lock_guard lock(mutex);
        return stopping || asked != seen;
    }

    void PlayOnce(const PulseFunctions& pulse, const WaveFormat& format, int seen)
    {
        const pa_sample_spec spec { *SampleFormat(format.bitsPerSample), format.sampleRate,
            std::uint8_t(format.channels) };
        int error = 0;
        pa_simple* stream = pulse.open(
            nullptr, "Skysail Paste", PA_STREAM_PLAYBACK, nullptr, "chime", &spec, nullptr, nullptr, &error);
        if (stream == nullptr)
            return; // no sound server: no chime
        const std::size_t frame = std::size_t(format.channels) * std::size_t(format.bitsPerSample / 8);
        const std::size_t slice = std::max<std::size_t>(
            frame, std::size_t(format.sampleRate) * frame * kSlice.count() / 1000 / frame * frame);
        bool cut = false;
        for (std::size_t at = 0; at < format.dataSize; at += slice) {
            if (Interrupted(seen)) {
                cut = true;
                break;
            }
            const std::size_t count = std::min(slice, format.dataSize - at);
            if (pulse.write(stream, wave.data() + format.dataStart + at, count, &error) < 0) {
                cut = true;
                break;
            }
        }
        // Until the server has played what it holds; closing drops whatever it has not.
        while (!cut && !Interrupted(seen)) {
            const pa_usec_t left = pulse.latency(stream, &error);
            if (left == pa_usec_t(-1) || left == 0)
                break;
            std::this_thread::sleep_for(std::min<std::chrono::microseconds>(std::chrono::microseconds(left), kSlice));
        }
        pulse.close(stream);
    }

    void Run(WaveFormat format)
    {
        const PulseFunctions* pulse = Pulse();
        int seen = 0;
        for (;;) {
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stopping || asked != seen; });
                if (stopping)
                    break;
                seen = asked;
            }
            if (pulse != nullptr)
                PlayOnce(*pulse, format, seen);
        }
        {
            const std::lock_guard lock(mutex);
            ended = true;
        }
        changed.notify_all();
    }
};

WaveSound::WaveSound(std::string wave)
    : m_wave(std::move(wave))
{ }

WaveSound::~WaveSound()
{
    if (!m_playback)
        return;
    std::unique_lock lock(m_playback->mutex);
    m_playback->stopping = true;
    m_playback->changed.notify_all();
    m_playback->changed.wait_for(lock, kStopWait, [this] { return m_playback->ended; });
}

bool WaveSound::Play()
{
    const std::optional<WaveFormat> format = ReadWaveFormat(m_wave);
    if (!format || !SampleFormat(format->bitsPerSample))
        return false;
    if (!m_playback) {
        m_playback = std::make_shared<Playback>(m_wave);
        // Detached: it ends by itself once told to stop, or stays with a hung server without
        // holding anyone up; what it uses it shares.
        std::thread([playback = m_playback, format = *format] { playback->Run(format); }).detach();
    }
    {
        const std::lock_guard lock(m_playback->mutex);
        ++m_playback->asked;
    }
    m_playback->changed.notify_all();
    return true;
}

} // namespace skysail
