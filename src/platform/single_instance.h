#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace skysail {

// The name of the mark that one running copy of the program holds.
inline constexpr std::string_view kSingleInstanceName = "Skysail Paste";

// A named mark, private to the user's logon, that at most one holder has at a time.
// Taking it is one atomic step (no check-then-create gap), and the system drops it when the
// holder's process ends, however it ends. The object holds the mark for its lifetime;
// keep it alive as long as the program runs.
//
// Windows: a named event in the logon's local namespace. POSIX: an flock on a file in the
// user's private runtime folder, /run/user/<uid>, whatever XDG_RUNTIME_DIR says. Plain standard types only, so that
// both sides build without Qt.
class SingleInstanceMark
{
public:
    enum class State
    {
        // This object holds the mark.
        Held,
        // Another holder (another process, or another object here) has it.
        TakenElsewhere,
        // The mark could not be set up (no private folder, the system refused); nobody is
        // known to hold it, and this object does not either.
        Unavailable,
    };

    // The name is UTF-8; tests pass their own so they never meet a running program.
    explicit SingleInstanceMark(std::string_view name = kSingleInstanceName);
    ~SingleInstanceMark();

    SingleInstanceMark(SingleInstanceMark&& other) noexcept;
    SingleInstanceMark& operator=(SingleInstanceMark&& other) noexcept;
    SingleInstanceMark(const SingleInstanceMark&) = delete;
    SingleInstanceMark& operator=(const SingleInstanceMark&) = delete;

    State GetState() const { return m_state; }
    bool IsHeld() const { return m_state == State::Held; }

private:
    void Release() noexcept;

    State m_state = State::Unavailable;
    // The open file descriptor (POSIX) or event handle (Windows); meaningful only while held.
    std::intptr_t m_native = 0;
};

// The name as it may appear in a file name or kernel object name: path separators and NUL
// become "_", so that no name reaches outside the folder or namespace it belongs in.
std::string SingleInstanceSafeName(std::string_view name);

} // namespace skysail
