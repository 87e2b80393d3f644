/*
 * Answers the user queries on POSIX: the name from the password entry of the effective user, the
 * folder from $HOME.
 */
#include "platform/user_name.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace skysail {

std::string UserName()
{
    const long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return {};
    return found->pw_name;
}

std::string UserSettingsFolder()
{
    const char* home = std::getenv("HOME");
    std::string path = home && *home ? home : "/";
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // A bare "/" is emptied so that the root gives "/Documents/Skysail" rather than a doubled
    // slash.
    if (path == "/")
        path.clear();
    return path + "/Documents/Skysail";
}

bool SettingsFolderFollowsDesktop()
{
    return true;
}

} // namespace skysail
