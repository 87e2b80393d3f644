#include "platform/listen_socket.h"

#include <winsock2.h>

namespace skysail {

// SO_EXCLUSIVEADDRUSE: no other program may bind the address while we listen on it, not
// even one that asks for SO_REUSEADDR.
void SetListenOptions(std::intptr_t socket)
{
    const BOOL yes = TRUE;
    setsockopt(
        static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof(yes));
}

} // namespace skysail
