#pragma once

#include <string>

namespace skysail {

// Opens the folder that holds the single-instance marks and returns its descriptor
// (O_DIRECTORY, close-on-exec), or -1. The folder is runtimeDir when that is an absolute path
// to a real folder (not a symlink) owned by us and closed to group and others; else
// fallbackParent + "/skysail-" + uid, created 0700 when missing and accepted only when it is
// a real folder owned by us and closed to others. A folder others can write into would let
// them hold the mark for us, or plant a link where the lock file goes. When `chosen` is
// given, it receives the folder's path (left alone on failure).
int OpenPrivateRuntimeFolder(const char* runtimeDir, const std::string& fallbackParent, std::string* chosen = nullptr);

} // namespace skysail
