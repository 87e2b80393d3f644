#pragma once

#include <memory>

namespace skysail {

// The chime at the end of a pass. The audio back end is loaded on the first play, not at
// start, and where no output device exists the chime is skipped without a word. Windows
// plays it through the system's sound call (completion_sound_win.cpp), elsewhere through
// Qt Multimedia (completion_sound_posix.cpp).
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
    struct Player;
    std::unique_ptr<Player> m_player;
    bool m_checked = false;
};

} // namespace skysail
