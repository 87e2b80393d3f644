#pragma once

#include <string_view>

namespace skysail {

// Creates the folder and every missing folder above it. True when the folder exists afterwards.
// UTF-16, so that Windows gets the wide-character API and POSIX the UTF-8 file name.
bool CreateFolders(std::u16string_view path);

} // namespace skysail
