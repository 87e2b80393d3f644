#include "web/curl_library.h"

#include <atomic>
#include <mutex>

namespace skysail {
namespace {

std::once_flag g_setUp;
CurlFunctions g_functions;
bool g_ready = false; // written once, inside g_setUp
std::atomic<bool> g_started { false };

} // namespace

const CurlFunctions* HttpLibrary()
{
    // The global set-up of the libcurl Debian ships is thread-safe; call_once keeps it to one
    // call and makes every other thread wait for it.
    std::call_once(g_setUp, [] {
        if (!FindCurlFunctions(g_functions) || g_functions.global_init(CURL_GLOBAL_ALL) != CURLE_OK)
            return;
        g_ready = true;
        g_started = true;
    });
    return g_ready ? &g_functions : nullptr;
}

bool HttpLibraryStarted()
{
    return g_started;
}

void CleanUpHttpLibrary()
{
    if (g_started.exchange(false))
        g_functions.global_cleanup();
}

} // namespace skysail
