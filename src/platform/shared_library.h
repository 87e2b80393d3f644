#pragma once

namespace skysail {

// A shared library loaded while the program runs rather than when it starts, for what only
// some runs need. It is never unloaded: a thread the program no longer waits for (a name
// lookup that never ends) may still be running its code. POSIX only: the Windows build links
// such libraries as usual.
//
// The library by the name the system's loader looks up ("libcurl.so.4"), loaded with every
// library it needs; nullptr when that fails. Loading one already loaded gives it again.
void* LoadSharedLibrary(const char* fileName);
// The address of a function or variable of a loaded library; nullptr when it has none.
void* SharedLibrarySymbol(void* library, const char* name);

} // namespace skysail
