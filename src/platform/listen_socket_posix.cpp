#include "platform/listen_socket.h"

#include <sys/socket.h>

namespace skysail {

// SO_REUSEADDR and no SO_REUSEPORT: Linux lets a second socket of the same user bind the
// same address when both ask for SO_REUSEPORT, and would then share the connections out.
void SetListenOptions(std::intptr_t socket)
{
    const int yes = 1;
    setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

} // namespace skysail
