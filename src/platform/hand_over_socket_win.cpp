#include "platform/hand_over_socket.h"

#include "platform/single_instance.h"
#include "platform/user_name.h"

namespace skysail {

// Pipe names are machine-wide: the user's name keeps two users' copies apart.
std::string HandOverSocketName(std::string_view name)
{
    return SingleInstanceSafeName(std::string(name) + " " + UserName());
}

} // namespace skysail
