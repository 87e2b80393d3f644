/*
 * Answers the user queries on Windows: the account name comes from GetUserNameW and is converted
 * to UTF-8, and the fixed settings path is built from it.
 */
#include "platform/user_name.h"

#include <windows.h>

#include <lmcons.h>

namespace skysail {

std::string UserName()
{
    wchar_t name[UNLEN + 1] = {};
    DWORD size = UNLEN + 1;
    if (!GetUserNameW(name, &size) || size <= 1)
        return {};
    // size counts the terminating zero.
    const int length = static_cast<int>(size - 1);
    // The first call measures the UTF-8 byte count; the second fills a string of exactly that
    // size.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, name, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return {};
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name, length, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

std::string UserSettingsFolder()
{
    return WindowsSettingsFolderOf(UserName());
}

bool SettingsFolderFollowsDesktop()
{
    return false;
}

} // namespace skysail
