#pragma once

#include <string>
#include <string_view>

namespace skysail {

// Login name of the account the program runs under, in UTF-8; empty when the system cannot
// tell. Asked anew on every call: nothing is cached.
std::string UserName();

// The settings folder of that user on Windows: "C:\Users\" + name + "\Documents\Skysail".
// The drive and "Users" are literal; an empty name leaves the two separators side by side.
std::string WindowsSettingsFolderOf(std::string_view userName);

// The settings folder of the account the program runs under, in UTF-8. Windows:
// WindowsSettingsFolderOf(UserName()). POSIX: the home folder ($HOME, as every POSIX program
// takes it; the root folder when unset or empty; without a trailing "/") + "/Documents/Skysail".
std::string UserSettingsFolder();

// Whether the settings folder follows the desktop's own documents folder (POSIX, where
// user-dirs.dirs names it) rather than the fixed UserSettingsFolder() (Windows).
bool SettingsFolderFollowsDesktop();

} // namespace skysail
