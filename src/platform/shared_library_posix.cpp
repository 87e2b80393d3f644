#include "platform/shared_library.h"

#include <dlfcn.h>

namespace skysail {

void* LoadSharedLibrary(const char* fileName)
{
    // Bound at once, so that a missing function shows here and not half-way through a
    // request; kept to itself, so that none of its names stand in for the program's.
    return dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
}

void* SharedLibrarySymbol(void* library, const char* name)
{
    return library != nullptr ? dlsym(library, name) : nullptr;
}

} // namespace skysail
