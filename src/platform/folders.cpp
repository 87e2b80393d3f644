#include "platform/folders.h"

#include <filesystem>
#include <system_error>

namespace skysail {

// std::filesystem is the platform call on both sides.
bool CreateFolders(std::u16string_view path)
{
    if (path.empty())
        return false;
    const std::filesystem::path target(path);
    std::error_code error;
    std::filesystem::create_directories(target, error);
    return std::filesystem::is_directory(target, error);
}

} // namespace skysail
