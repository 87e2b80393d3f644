#pragma once

#include <cstdint>

namespace skysail {

// Options for the local upload API's listening socket (a descriptor on POSIX, a SOCKET on
// Windows): the address can be bound again at once after the program restarts (a closed
// connection's wait does not hold it), but never while another program listens there, so
// that a taken port is found out instead of shared.
void SetListenOptions(std::intptr_t socket);

} // namespace skysail
