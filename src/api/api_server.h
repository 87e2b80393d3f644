#pragma once

#include "api/api_request.h"
#include "api/api_service.h"
#include "api/api_uploads.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <thread>

namespace skysail {

// How much of the machine a client may hold. Nothing an editor's plugin sends comes near.
struct ApiLimits
{
    int maxConnections = 8; // served at once; more wait in the system's queue
    // Each read of a request waits at most readTimeout for its next bytes. A request whose
    // header block took longer than headerTimeout in all, or whose body took longer than
    // bodyTimeout, is refused (408) instead of served.
    std::chrono::milliseconds readTimeout { 5000 };
    std::chrono::milliseconds headerTimeout { 10000 };
    std::chrono::milliseconds bodyTimeout { 20000 };
    std::chrono::milliseconds writeTimeout { 5000 }; // for each write of the answer
    // From the end of the body to the answer, waiting for earlier requests and a running
    // pass included.
    std::chrono::milliseconds requestDeadline { 300000 };
    // How long Stop waits for connections still being read before it leaves them to end on
    // their own.
    std::chrono::milliseconds stopGrace { 1000 };
};

// The local upload API: an HTTP server on 127.0.0.1 for editors' image-upload plugins.
//
// It listens on a thread of its own and serves each connection on one of a few threads of
// its own. What a request may do is decided by DecideApiRequest; an upload is handed to the
// UI thread (the thread this object lives on), where ApiUploads runs it, one request at a
// time in the order they came, and the serving thread waits for the outcome until the
// request's deadline. ApiUploads must outlive this object.
class ApiServer final : public QObject, public ApiService
{
    Q_OBJECT

public:
    explicit ApiServer(ApiUploads& uploads, ApiLimits limits = {}, QObject* parent = nullptr);
    ~ApiServer() override; // stops it

    bool Start(ApiPolicy policy) override;
    void Stop() override;
    bool Running() const override { return m_core != nullptr; }
    int Port() const override;

private:
    struct Core;

    ApiUploads& m_uploads;
    const ApiLimits m_limits;
    std::shared_ptr<Core> m_core;
    std::thread m_listener;
};

// The answers the server gives of itself.
inline const QString kUploadTimedOut = QStringLiteral("上传超时");
inline const QString kServerStopped = QStringLiteral("上传接口已关闭");
inline const QString kRequestTooSlow = QStringLiteral("请求发送超时");
inline const QString kBadRequest = QStringLiteral("请求无效");

} // namespace skysail
