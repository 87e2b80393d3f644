/*
 * Builds a user's Windows settings path by joining fixed pieces around the given name.
 */
#include "platform/user_name.h"

namespace skysail {

std::string WindowsSettingsFolderOf(std::string_view userName)
{
    std::string path = "C:\\Users\\";
    path += userName;
    path += "\\Documents\\Skysail";
    return path;
}

} // namespace skysail
