#include "platform/single_instance.h"

#include <windows.h>

namespace skysail {

namespace {

std::wstring WideFromUtf8(const std::string& text)
{
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

} // namespace

SingleInstanceMark::SingleInstanceMark(std::string_view name)
{
    const std::wstring wideName = WideFromUtf8(SingleInstanceSafeName(name));
    if (wideName.empty())
        return;
    // "Local\" keeps the mark within this logon's session. Creating and learning whether the
    // event already existed is one call, so two copies started together cannot both win.
    const std::wstring objectName = L"Local\\" + wideName;
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, objectName.c_str());
    const DWORD error = GetLastError();
    if (!event) {
        // Refused (a copy of another account, or another kind of object under that name):
        // nobody of ours holds it, so this copy runs unguarded rather than not at all.
        return;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(event);
        m_state = State::TakenElsewhere;
        return;
    }
    // Never signalled or waited on: its existence is the mark, and the system closes the
    // handle when the process ends.
    m_state = State::Held;
    m_native = reinterpret_cast<std::intptr_t>(event);
}

void SingleInstanceMark::Release() noexcept
{
    if (m_state == State::Held)
        CloseHandle(reinterpret_cast<HANDLE>(m_native));
    m_state = State::Unavailable;
    m_native = 0;
}

} // namespace skysail
