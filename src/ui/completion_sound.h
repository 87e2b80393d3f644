#pragma once

#include <memory>

class QSoundEffect;

namespace skysail {

// The chime at the end of a pass. The audio back end is loaded on the first play, not at
// start, and where no output device exists the chime is skipped without a word.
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
    std::unique_ptr<QSoundEffect> m_effect;
    bool m_checked = false;
};

} // namespace skysail
