#include "platform/hand_over_socket.h"

#include "platform/single_instance.h"
#include "platform/single_instance_posix.h"

#include <cstdlib>

#include <unistd.h>

namespace skysail {

std::string HandOverSocketName(std::string_view name)
{
    std::string folder;
    const int opened = OpenPrivateRuntimeFolder(std::getenv("XDG_RUNTIME_DIR"), "/tmp", &folder);
    if (opened < 0)
        return {};
    close(opened);
    return folder + "/" + SingleInstanceSafeName(name) + ".socket";
}

} // namespace skysail
