/*
 * Makes the server directly, as an ApiServer with default limits.
 */
#include "api/api_service.h"

#include "api/api_server.h"

namespace skysail {

std::unique_ptr<ApiService> MakeApiService(ApiUploads& uploads)
{
    return std::make_unique<ApiServer>(uploads);
}

} // namespace skysail
