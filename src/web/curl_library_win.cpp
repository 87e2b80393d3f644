/*
 * Fills the libcurl table with the addresses of the linked functions, so it always returns true.
 */
#include "web/curl_library.h"

namespace skysail {

bool FindCurlFunctions(CurlFunctions& functions)
{
#define SKYSAIL_CURL_LINKED(name) functions.name = &::curl_##name;
    SKYSAIL_CURL_FUNCTIONS(SKYSAIL_CURL_LINKED)
#undef SKYSAIL_CURL_LINKED
    return true;
}

} // namespace skysail
