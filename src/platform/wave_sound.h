#pragma once

#include <string>

namespace skysail {

// A WAV file played from memory through the system's own sound call (Windows: PlaySound,
// asynchronously). The system reads the bytes while it plays, so the object keeps them and
// stops the sound before it lets them go. Windows only: elsewhere the window plays its chime
// through Qt Multimedia.
class WaveSound
{
public:
    explicit WaveSound(std::string wave);
    ~WaveSound();
    WaveSound(const WaveSound&) = delete;
    WaveSound& operator=(const WaveSound&) = delete;

    // Starts the sound and returns at once; a sound still playing is cut short. False when
    // the system would not play it (no output device, not a WAV file).
    bool Play();

private:
    std::string m_wave;
};

} // namespace skysail
