/*
 * Declares the table of libcurl entry points the program calls and the per-system way to fill it.
 * One X-macro list names each function once. CurlFunctions turns that list into one pointer member
 * per name, and each FindCurlFunctions expands the same list to load or link them, so a name added
 * to the list gets both its member and its lookup. HttpLibrary fills the table once and returns it
 * only when filling and curl_global_init both succeeded.
 */
#pragma once

#include "web/http_core.h"

#include <curl/curl.h>

namespace skysail {

// The libcurl functions the program calls, by their names without "curl_".
#define SKYSAIL_CURL_FUNCTIONS(X)                                                                                      \
    X(global_init)                                                                                                     \
    X(global_cleanup)                                                                                                  \
    X(version_info)                                                                                                    \
    X(easy_init)                                                                                                       \
    X(easy_cleanup)                                                                                                    \
    X(easy_reset)                                                                                                      \
    X(easy_setopt)                                                                                                     \
    X(easy_getinfo)                                                                                                    \
    X(multi_init)                                                                                                      \
    X(multi_cleanup)                                                                                                   \
    X(multi_add_handle)                                                                                                \
    X(multi_remove_handle)                                                                                             \
    X(multi_perform)                                                                                                   \
    X(multi_poll)                                                                                                      \
    X(multi_info_read)                                                                                                 \
    X(slist_append)                                                                                                    \
    X(slist_free_all)                                                                                                  \
    X(url)                                                                                                             \
    X(url_set)                                                                                                         \
    X(url_get)                                                                                                         \
    X(url_cleanup)                                                                                                     \
    X(free)

// Each member has the exact type of the libcurl function whose name is "curl_" plus the member's
// name, so calls through it are type-checked like direct calls; every pointer starts out null.
struct CurlFunctions
{
// For example, X(easy_init) expands to a member easy_init of type decltype(&::curl_easy_init),
// initialised to nullptr.
#define SKYSAIL_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
    // One member for each name in the list, in the list's order; the helper macro is undefined
    // afterwards so other files can expand the list with their own.
    SKYSAIL_CURL_FUNCTIONS(SKYSAIL_CURL_MEMBER)
#undef SKYSAIL_CURL_MEMBER
};

// libcurl, set up the first time a request needs it (see HttpLibraryStarted). nullptr when it
// cannot be loaded or set up; every request then fails in its set-up.
const CurlFunctions* HttpLibrary();

// Fills in every function, false when one is missing. Per system: loaded at run time
// (curl_library_posix.cpp) or linked (curl_library_win.cpp).
bool FindCurlFunctions(CurlFunctions& functions);

} // namespace skysail
