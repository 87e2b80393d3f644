#include "platform/hand_over_socket.h"

#include "platform/single_instance.h"
#include "platform/single_instance_posix.h"

#include <cstdlib>

#include <unistd.h>

namespace skysail {

std::string HandOverSocketName(std::string_view name)
{
    // Beside the single-instance mark: whoever holds it owns the socket.
    std::string folder;
    const int opened = OpenPrivateRuntimeFolder(std::getenv(kRuntimeFolderVariable), "/run/user", "/tmp", &folder);
    if (opened < 0)
        return {};
    close(opened);
    return folder + "/" + SingleInstanceSafeName(name) + ".socket";
}

} // namespace skysail
