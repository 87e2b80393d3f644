// A name server that never answers, for the tests that stop, close and quit while a host name
// is being resolved. Preloaded (LD_PRELOAD) into a probe: getaddrinfo for any name under
// "stuck.invalid" blocks for good, after writing one byte to the descriptor named by
// SKYSAIL_STUCK_RESOLVER_FD, so the probe knows a lookup has begun. Other names are resolved
// as usual.
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <netdb.h>
#include <unistd.h>

namespace {

bool IsStuck(const char* node)
{
    static const char kSuffix[] = "stuck.invalid";
    const size_t length = std::strlen(node);
    return length >= sizeof(kSuffix) - 1 && std::strcmp(node + length - (sizeof(kSuffix) - 1), kSuffix) == 0;
}

} // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    if (node != nullptr && IsStuck(node)) {
        if (const char* fd = std::getenv("SKYSAIL_STUCK_RESOLVER_FD")) {
            const ssize_t wrote = write(std::atoi(fd), "r", 1);
            (void)wrote;
        }
        for (;;)
            sleep(3600);
    }
    using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return real != nullptr ? real(node, service, hints, result) : EAI_FAIL;
}
