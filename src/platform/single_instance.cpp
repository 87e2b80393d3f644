/*
 * The destructor and moves of SingleInstanceMark, plus the name cleaning that both platforms use
 * for lock files, sockets and event names. A move hands over the descriptor or handle and leaves
 * the source Unavailable, so only one object ever closes it.
 */
#include "platform/single_instance.h"

#include <utility>

namespace skysail {

std::string SingleInstanceSafeName(std::string_view name)
{
    // An empty name would leave Windows a bare namespace prefix and POSIX a hidden file.
    if (name.empty())
        return "_";
    std::string safe(name);
    for (char& c : safe) {
        // For example, "a/b\c" becomes "a_b_c".
        if (c == '/' || c == '\\' || c == '\0')
            c = '_';
    }
    return safe;
}

SingleInstanceMark::~SingleInstanceMark()
{
    Release();
}

SingleInstanceMark::SingleInstanceMark(SingleInstanceMark&& other) noexcept
    : m_state(std::exchange(other.m_state, State::Unavailable))
    , m_native(std::exchange(other.m_native, 0))
{ }

SingleInstanceMark& SingleInstanceMark::operator=(SingleInstanceMark&& other) noexcept
{
    if (this != &other) {
        // Any mark this object holds is closed first rather than lost when it is overwritten.
        Release();
        m_state = std::exchange(other.m_state, State::Unavailable);
        m_native = std::exchange(other.m_native, 0);
    }
    return *this;
}

} // namespace skysail
