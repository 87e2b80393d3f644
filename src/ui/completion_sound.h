#pragma once

#include <memory>

namespace skysail {

class WaveSound;

// The chime at the end of a pass, played through the system's own sound service
// (platform/wave_sound.h). Nothing of it is loaded before the first play, and where no sound
// service or output device exists the chime is skipped without a word.
class CompletionSound
{
public:
    CompletionSound();
    ~CompletionSound();
    CompletionSound(const CompletionSound&) = delete;
    CompletionSound& operator=(const CompletionSound&) = delete;

    // Starts the chime and returns at once.
    void Play();

private:
    std::unique_ptr<WaveSound> m_sound;
};

} // namespace skysail
