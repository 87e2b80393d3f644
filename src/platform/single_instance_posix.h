#pragma once

#include <string>

namespace skysail {

// The variable that names another folder for the marks: tests, and a deliberate second
// setup, set it. No login tool does, unlike XDG_RUNTIME_DIR.
inline constexpr const char* kRuntimeFolderVariable = "SKYSAIL_RUNTIME_DIR";

// Opens the folder that holds the single-instance marks and returns its descriptor
// (O_DIRECTORY, close-on-exec), or -1. In this order: chosenDir, when it is usable; the
// user's runtime folder systemRoot + "/" + uid (/run/user/<uid>), when it is usable; else
// fallbackParent + "/skysail-" + uid, created 0700 when missing. Usable: an absolute path to
// a real folder (not a symlink) owned by us and closed to group and others; a folder others
// can write into would let them hold the mark for us, or plant a link where the lock file
// goes. XDG_RUNTIME_DIR is not asked: ssh, sudo and cron set it otherwise or not at all, and
// a copy started there must still find the first. When `chosen` is given, it receives the
// folder's path (left alone on failure).
int OpenPrivateRuntimeFolder(const char* chosenDir, const std::string& systemRoot, const std::string& fallbackParent,
    std::string* chosen = nullptr);

} // namespace skysail
