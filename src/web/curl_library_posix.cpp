/*
 * Fills the libcurl table at run time by loading the shared library named by SKYSAIL_CURL_LIBRARY
 * and looking up each listed symbol in it.
 */
#include "web/curl_library.h"

#include "platform/shared_library.h"

namespace skysail {

bool FindCurlFunctions(CurlFunctions& functions)
{
    void* library = LoadSharedLibrary(SKYSAIL_CURL_LIBRARY);
    if (library == nullptr)
        return false;
// Each expansion looks up "curl_" plus the name and returns false at the first missing symbol,
// leaving later members null.
#define SKYSAIL_CURL_FIND(name)                                                                                        \
    functions.name = reinterpret_cast<decltype(functions.name)>(SharedLibrarySymbol(library, "curl_" #name));          \
    if (functions.name == nullptr)                                                                                     \
        return false;
    SKYSAIL_CURL_FUNCTIONS(SKYSAIL_CURL_FIND)
#undef SKYSAIL_CURL_FIND
    return true;
}

} // namespace skysail
