#include "api/api_server.h"

#include "api/http_guards.h"
#include "platform/listen_socket.h"
#include "platform/regular_file_qt.h"
#include "upload/intake_rules.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace skysail {

namespace {

using Clock = std::chrono::steady_clock;

ApiRequest Converted(const httplib::Request& request, QByteArray body = {})
{
    ApiRequest converted;
    converted.method = QByteArray::fromStdString(request.method);
    converted.path = QByteArray::fromStdString(request.path);
    for (const auto& [name, value] : request.params)
        converted.query.append({ QByteArray::fromStdString(name), QByteArray::fromStdString(value) });
    for (const auto& [name, value] : request.headers)
        converted.headers.append({ QByteArray::fromStdString(name), QByteArray::fromStdString(value) });
    converted.body = std::move(body);
    return converted;
}

void Fill(httplib::Response& response, const ApiAnswer& answer)
{
    response.status = answer.status;
    response.set_content(answer.body.toStdString(), "application/json");
}

// A body follows the header block only with a length or a chunked transfer. Without either
// the library would read until the client closes; the protocol says there is no body.
bool HasBody(const httplib::Request& request)
{
    return request.has_header("Transfer-Encoding")
        || (request.has_header("Content-Length") && request.get_header_value("Content-Length") != "0");
}

// Why a file named in a list is refused: "" when it is a regular file that opens.
QString FileRefusal(FileReadStatus status)
{
    switch (status) {
    case FileReadStatus::Ok:
        return {};
    case FileReadStatus::Missing:
        return QStringLiteral("文件不存在：");
    case FileReadStatus::NotRegular:
        return QStringLiteral("不是普通文件：");
    default:
        return QStringLiteral("文件无法读取：");
    }
}

ApiAnswer Answer(int status, const QString& message)
{
    return { status, FailureBody(message) };
}

} // namespace

// All that the server's threads use. It lives as long as the last of them: a connection
// still being read when Stop gave up waiting keeps it, and ends on its own.
struct ApiServer::Core
{
    // Waiting for one upload's outcome.
    struct Waiting
    {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<ApiOutcome> outcome;
        const std::shared_ptr<CancelToken> abandoned = std::make_shared<CancelToken>();
    };

    Core(ApiServer* context, ApiUploads* uploads, const ApiLimits& limits, ApiPolicy policy)
        : context(context)
        , uploads(uploads)
        , limits(limits)
        , policy(std::move(policy))
    { }

    void Configure();
    ApiAnswer Serve(const ApiRequest& request);
    ApiAnswer Upload(ApiJob job);
    bool TakeTurn(quint64 ticket, Clock::time_point deadline);
    void EndTurn(quint64 ticket);
    void BeginStop();

    ApiServer* const context; // posted to only before BeginStop
    ApiUploads* const uploads; // used only on the UI thread, by what was posted
    const ApiLimits limits;
    ApiPolicy policy; // its port is set before the first connection
    httplib::Server server;

    // One request at a time, in the order they came.
    std::mutex mutex;
    std::condition_variable turn;
    std::deque<quint64> queue;
    quint64 nextTicket = 0;
    std::shared_ptr<Waiting> current; // the request whose upload runs
    bool stopping = false;

    std::mutex endMutex;
    std::condition_variable ended;
    bool listenerEnded = false;
};

void ApiServer::Core::Configure()
{
    // Every limit set here, none left to the library's defaults: one request per connection,
    // each read within readTimeout (the first byte included), bodies of at most maxBodyBytes.
    const int maxConnections = limits.maxConnections;
    server.new_task_queue = [maxConnections] { return new BoundedPool(maxConnections); };
    server.set_keep_alive_max_count(1);
    server.set_keep_alive_timeout(std::chrono::ceil<std::chrono::seconds>(limits.readTimeout).count());
    server.set_read_timeout(limits.readTimeout);
    server.set_write_timeout(limits.writeTimeout);
    server.set_payload_max_length(static_cast<size_t>(policy.maxBodyBytes));
    server.set_idle_interval(0, 0);
    server.set_tcp_nodelay(true);
    server.set_socket_options([](socket_t socket) { SetListenOptions(static_cast<std::intptr_t>(socket)); });

    // "Expect: 100-continue" is answered before anything else is called: a refused request
    // is refused before its body is sent.
    server.set_expect_100_continue_handler([this](const httplib::Request& request, httplib::Response& response) {
        if (const std::optional<ApiAnswer> refusal = CheckApiHead(Converted(request), policy)) {
            Fill(response, *refusal);
            return refusal->status;
        }
        return 100;
    });
    // Refusals without reading the body; a request without one is served here too.
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        if (ConnectionAge() > limits.headerTimeout) {
            Fill(response, Answer(408, kRequestTooSlow));
            return httplib::Server::HandlerResponse::Handled;
        }
        if (const std::optional<ApiAnswer> refusal = CheckApiHead(Converted(request), policy)) {
            Fill(response, *refusal);
            return httplib::Server::HandlerResponse::Handled;
        }
        if (HasBody(request))
            return httplib::Server::HandlerResponse::Unhandled;
        Fill(response, Serve(Converted(request)));
        return httplib::Server::HandlerResponse::Handled;
    });
    // The body through a receiver of ours, which stops at maxBodyBytes whatever the framing
    // (the library's own reading has no bound for chunked bodies) and at bodyTimeout.
    server.Post(".*",
        [this](
            const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& readContent) {
            const Clock::time_point deadline = Clock::now() + limits.bodyTimeout;
            QByteArray body;
            bool tooLarge = false;
            bool tooSlow = false;
            const bool read = readContent([&](const char* data, size_t length) {
                tooSlow = Clock::now() > deadline;
                tooLarge = body.size() + static_cast<qsizetype>(length) > policy.maxBodyBytes;
                if (tooSlow || tooLarge)
                    return false;
                body.append(data, static_cast<qsizetype>(length));
                return true;
            });
            if (tooLarge)
                Fill(response, Answer(413, TooLargeText(policy.maxBodyBytes)));
            else if (tooSlow || Clock::now() > deadline)
                Fill(response, Answer(408, kRequestTooSlow));
            else if (!read)
                Fill(response, Answer(400, kBadRequest));
            else
                Fill(response, Serve(Converted(request, std::move(body))));
        });
    // What the library refuses by itself (a malformed request line, an address too long)
    // gets an answer of the same shape.
    server.set_error_handler(
        httplib::Server::HandlerWithResponse([this](const httplib::Request&, httplib::Response& response) {
            if (!response.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            const QString message = response.status == 413 ? TooLargeText(policy.maxBodyBytes) : kBadRequest;
            response.set_content(FailureBody(message).toStdString(), "application/json");
            return httplib::Server::HandlerResponse::Handled;
        }));
}

ApiAnswer ApiServer::Core::Serve(const ApiRequest& request)
{
    const ApiDecision decision = DecideApiRequest(request, policy);
    if (decision.work == ApiWork::Answer)
        return decision.answer;
    ApiJob job;
    job.clipboard = decision.work == ApiWork::UploadClipboard;
    job.entries = decision.entries;
    // The decision looks at an entry's shape only; what is on the disk is looked at here
    // (opened, never read), and again when the pass reads it.
    for (const QString& entry : job.entries) {
        if (IsAddressEntry(entry))
            continue;
        RegularFile file;
        if (const QString refusal = FileRefusal(OpenRegularFile(file, entry)); !refusal.isEmpty())
            return Answer(400, refusal + entry);
    }
    return Upload(std::move(job));
}

ApiAnswer ApiServer::Core::Upload(ApiJob job)
{
    const Clock::time_point deadline = Clock::now() + limits.requestDeadline;
    quint64 ticket = 0;
    {
        const std::lock_guard lock(mutex);
        ticket = ++nextTicket;
    }
    if (!TakeTurn(ticket, deadline)) {
        const std::lock_guard lock(mutex);
        return stopping ? Answer(503, kServerStopped) : Answer(504, kUploadTimedOut);
    }

    const auto waiting = std::make_shared<Waiting>();
    job.abandoned = waiting->abandoned;
    {
        const std::lock_guard lock(mutex);
        if (!stopping) {
            current = waiting;
            QMetaObject::invokeMethod(
                context,
                [uploads = uploads, job, waiting] {
                    if (waiting->abandoned->IsCancelled())
                        return;
                    uploads->Upload(job, [waiting](const ApiOutcome& outcome) {
                        {
                            const std::lock_guard lock(waiting->mutex);
                            waiting->outcome = outcome;
                        }
                        waiting->done.notify_all();
                    });
                },
                Qt::QueuedConnection);
        }
    }

    std::optional<ApiOutcome> outcome;
    {
        std::unique_lock lock(waiting->mutex);
        waiting->done.wait_until(
            lock, deadline, [&] { return waiting->outcome.has_value() || waiting->abandoned->IsCancelled(); });
        outcome = waiting->outcome;
    }
    waiting->abandoned->Cancel();
    bool stopped = false;
    {
        const std::lock_guard lock(mutex);
        stopped = stopping;
        if (current == waiting)
            current.reset();
    }
    EndTurn(ticket);

    if (!outcome)
        return stopped ? Answer(503, kServerStopped) : Answer(504, kUploadTimedOut);
    return { 200, outcome->ok ? SuccessBody(outcome->links) : FailureBody(outcome->message) };
}

bool ApiServer::Core::TakeTurn(quint64 ticket, Clock::time_point deadline)
{
    std::unique_lock lock(mutex);
    queue.push_back(ticket);
    const bool mine = turn.wait_until(lock, deadline, [&] { return stopping || queue.front() == ticket; }) && !stopping;
    if (!mine) {
        std::erase(queue, ticket);
        turn.notify_all();
    }
    return mine;
}

void ApiServer::Core::EndTurn(quint64 ticket)
{
    {
        const std::lock_guard lock(mutex);
        std::erase(queue, ticket);
    }
    turn.notify_all();
}

void ApiServer::Core::BeginStop()
{
    {
        const std::lock_guard lock(mutex);
        stopping = true;
        if (current) {
            current->abandoned->Cancel();
            const std::lock_guard waitingLock(current->mutex);
            current->done.notify_all();
        }
    }
    turn.notify_all();
}

ApiServer::ApiServer(ApiUploads& uploads, ApiLimits limits, QObject* parent)
    : QObject(parent)
    , m_uploads(uploads)
    , m_limits(limits)
{ }

ApiServer::~ApiServer()
{
    Stop();
}

int ApiServer::Port() const
{
    return m_core ? m_core->policy.port : 0;
}

bool ApiServer::Start(ApiPolicy policy)
{
    Stop();
    auto core = std::make_shared<Core>(this, &m_uploads, m_limits, std::move(policy));
    core->Configure();
    const std::string host = "127.0.0.1";
    if (core->policy.port == 0)
        core->policy.port = core->server.bind_to_any_port(host);
    else if (!core->server.bind_to_port(host, core->policy.port))
        return false;
    if (core->policy.port <= 0)
        return false;

    m_core = core;
    m_listener = std::thread([core] {
        core->server.listen_after_bind();
        {
            const std::lock_guard lock(core->endMutex);
            core->listenerEnded = true;
        }
        core->ended.notify_all();
    });
    return true;
}

void ApiServer::Stop()
{
    if (!m_core)
        return;
    const std::shared_ptr<Core> core = std::move(m_core);
    core->BeginStop();
    // The library's stop does nothing until its listening loop has begun.
    const auto listening = [&core] {
        const std::lock_guard lock(core->endMutex);
        return core->listenerEnded || core->server.is_running();
    };
    while (!listening())
        std::this_thread::yield();
    core->server.stop();
    // A client in the middle of sending keeps its connection until it has sent its request
    // or a read times out: the library offers no way to cut a connection from outside. The
    // listener then ends by itself, and the core with it.
    std::unique_lock lock(core->endMutex);
    if (core->ended.wait_for(lock, m_limits.stopGrace, [&] { return core->listenerEnded; }))
        m_listener.join();
    else
        m_listener.detach();
}

} // namespace skysail
