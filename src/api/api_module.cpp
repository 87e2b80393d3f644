// The module the Linux program loads when the services file turns the local API on: the
// server with its HTTP library, which nothing else in the program links.
#include "api/api_server.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT skysail::ApiService* SkysailMakeApiService(skysail::ApiUploads& uploads)
{
    return new skysail::ApiServer(uploads);
}
