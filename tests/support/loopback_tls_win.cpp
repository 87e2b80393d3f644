#include "support/loopback_tls.h"

namespace skysail::test {

// The mingw-w64 prefix has no OpenSSL, and a Schannel server would need the certificate in
// the system's store: the TLS tests skip on Windows (SKIP_ON_WINDOWS) instead.
std::unique_ptr<TlsIdentity> MakeTlsIdentity(const char*)
{
    return nullptr;
}

} // namespace skysail::test
