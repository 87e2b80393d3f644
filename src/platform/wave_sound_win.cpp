#include "platform/wave_sound.h"

#include <windows.h>

#include <mmsystem.h>

namespace skysail {

struct WaveSound::Playback
{
};

WaveSound::WaveSound(std::string wave)
    : m_wave(std::move(wave))
{ }

WaveSound::~WaveSound()
{
    // The system may still be reading m_wave: stop before it goes.
    PlaySoundW(nullptr, nullptr, 0);
}

bool WaveSound::Play()
{
    if (m_wave.empty())
        return false;
    // SND_NODEFAULT: a sound the system cannot play stays silent instead of the default beep.
    return PlaySoundW(reinterpret_cast<LPCWSTR>(m_wave.data()), nullptr, SND_MEMORY | SND_ASYNC | SND_NODEFAULT)
        != FALSE;
}

} // namespace skysail
