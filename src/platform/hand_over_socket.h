#pragma once

#include <string>
#include <string_view>

namespace skysail {

// Where the copy that holds the single-instance mark `name` listens for the requests of later
// copies ("Open with" files, --clipboard), in UTF-8; "" when there is no safe place.
//
// POSIX: a socket file in the user's private runtime folder (the one that holds the mark),
// so only the same user can reach it. Windows: a pipe name carrying the user's name; the
// server takes only that user's connections.
std::string HandOverSocketName(std::string_view name);

} // namespace skysail
