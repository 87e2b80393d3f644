#pragma once

#include "api/api_request.h"
#include "api/api_uploads.h"

#include <memory>

namespace skysail {

// The local upload API as the program holds it: the server behind an interface, so that the
// program can load it, with its HTTP library, only when the services file turns it on.
// Debian's build of that library sets up OpenSSL as it loads, several MB the program would
// otherwise carry from its first moment.
class ApiService
{
public:
    virtual ~ApiService() = default; // stops it

    // Binds 127.0.0.1 on policy.port (0: any free port) and starts serving; false, and
    // nothing started, when the port cannot be had. A running server is stopped first.
    // On the UI thread.
    virtual bool Start(ApiPolicy policy) = 0;
    // Stops listening and answers every waiting request at once; ApiUploads is not called
    // again. On the UI thread.
    virtual void Stop() = 0;
    virtual bool Running() const = 0;
    // The port served, 0 when not running.
    virtual int Port() const = 0;
};

// A server that hands uploads to `uploads`, which must outlive it: linked into the program
// (Windows, the tests) or loaded from the module installed beside it (the Linux program);
// nullptr when the module cannot be loaded.
std::unique_ptr<ApiService> MakeApiService(ApiUploads& uploads);

} // namespace skysail
