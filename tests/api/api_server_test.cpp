// The local API over loopback, with a real HTTP client (libcurl) and a raw one, against a
// stand-in for the upload side: what reaches the upload side, the exact answers, and the
// bounds a client cannot get past.
#include "api/api_server.h"

#include "support/api_client.h"

#include "support/event_wait.h"
#include "support/loopback_server.h"
#include "support/pending_request.h"
#include "support/qt_printers.h"
#include "support/raw_client.h"
#include "support/test_files.h"
#include "web/http_core.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace skysail {
namespace {

using namespace std::chrono_literals;
using test::ListBody;
using test::PendingRequest;
using test::RawClient;
using test::RunEventsFor;
using test::WaitFor;

// The upload side: records each job and answers it at once with `respond`, or holds it
// until the test calls Finish.
class FakeUploads final : public ApiUploads
{
public:
    // Every call is recorded in jobs before it is answered, so a test can see what reached the
    // upload side even when the answer comes at once. With respond unset, the callback is parked
    // in held for Finish.
    void Upload(const ApiJob& job, std::function<void(const ApiOutcome&)> done) override
    {
        jobs.append(job);
        if (respond)
            done(respond(job));
        else
            held.append(std::move(done));
    }

    // The index counts held callbacks, which matches the position in jobs only while respond stays
    // unset. Held is never trimmed, so a callback can still be run after the server has stopped or
    // abandoned its request; the tests below do exactly that to show a late outcome goes nowhere.
    void Finish(int index, const ApiOutcome& outcome) { held[index](outcome); }

    // When set, it decides each outcome synchronously inside Upload; tests assign it after Start
    // and before sending.
    std::function<ApiOutcome(const ApiJob&)> respond;
    QList<ApiJob> jobs;
    QList<std::function<void(const ApiOutcome&)>> held;
};

// Builds a successful outcome: ok is true, the links are given and the message is empty. The
// server answers it as {"success": true, "result": [...]}.
ApiOutcome Links(QStringList links)
{
    return { true, std::move(links), {} };
}

class ApiServerTest : public ::testing::Test
{
protected:
    // Default limits and an empty key mean no key is asked for. A failed ASSERT here only returns
    // from this helper, so the calling test goes on and fails at its own checks.
    void Start(ApiLimits limits = {}, QByteArray key = {})
    {
        // The server is given m_uploads; m_uploads is declared before m_server, so it is destroyed
        // after it.
        m_server = std::make_unique<ApiServer>(m_uploads, limits);
        ApiPolicy policy;
        policy.key = std::move(key);
        policy.allowedOrigins = DefaultAllowedOrigins();
        ASSERT_TRUE(m_server->Start(policy));
        ASSERT_GT(m_server->Port(), 0);
    }

    // The default body is an empty array, which differs from std::nullopt; the clipboard test
    // sends both kinds.
    HttpRequest Post(const QByteArray& target, std::optional<QByteArray> body = QByteArray(),
        QList<QByteArray> headers = { "Content-Type: application/json" }) const
    {
        return test::ApiPost(m_server->Port(), target, std::move(body), std::move(headers));
    }

    static HttpResult Send(const HttpRequest& request) { return test::SendRequest(request); }

    // Every file holds the same bytes; only its path matters here, because FakeUploads never reads
    // it.
    QString File(const QString& name) { return test::WriteTestFile(m_dir, name, "picture bytes"); }

    // Members are destroyed in reverse order: first the server, then the upload side, and the
    // directory with its test files last.
    QTemporaryDir m_dir;
    FakeUploads m_uploads; // outlives the server
    std::unique_ptr<ApiServer> m_server;
};

TEST_F(ApiServerTest, HeartbeatAnswersAliveWithNoCorsHeaders)
{
    Start();
    // Sent with no headers at all, so this also shows that heartbeat needs no JSON content type.
    const HttpResult result = Send(Post("/heartbeat", QByteArray(), {}));
    ASSERT_TRUE(result.Ok());
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, QByteArray(R"({"success": true, "result": "alive"})"));
    // CRLF on both sides makes the search match a whole header line, not part of another header.
    EXPECT_TRUE(result.rawHeaders.contains("\r\nContent-Type: application/json\r\n"))
        << result.rawHeaders.toStdString();
    EXPECT_FALSE(result.rawHeaders.contains("Access-Control")) << result.rawHeaders.toStdString();
    EXPECT_TRUE(m_uploads.jobs.isEmpty());
}

TEST_F(ApiServerTest, AListIsHandedOverInOrderAndAnsweredWithItsLinks)
{
    Start();
    // Numbers the links from 1 by entry position, so the exact body below checks both the count
    // and the order of the entries that reached the upload side.
    m_uploads.respond = [](const ApiJob& job) {
        QStringList links;
        for (qsizetype i = 0; i < job.entries.size(); ++i)
            links.append(QStringLiteral("http://i.example/") + QString::number(i + 1) + QStringLiteral(".png"));
        return Links(links);
    };
    // A non-ASCII file name, a web address and a plain file. The equality on entries below shows
    // that each one passes through unchanged and in order.
    const QStringList entries = { File(QStringLiteral("图 1.png")), QStringLiteral("https://w.example/a.gif"),
        File(QStringLiteral("b.jpg")) };
    const HttpResult result = Send(Post("/upload", ListBody(entries)));
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body,
        QByteArray(R"({"success": true, "result": ["http://i.example/1.png", "http://i.example/2.png", )"
                   R"("http://i.example/3.png"]})"));
    ASSERT_EQ(m_uploads.jobs.size(), 1);
    EXPECT_FALSE(m_uploads.jobs[0].clipboard);
    EXPECT_EQ(m_uploads.jobs[0].entries, entries);
}

TEST_F(ApiServerTest, AFailedUploadIsAnsweredWithItsReason)
{
    Start();
    m_uploads.respond = [](const ApiJob&) { return ApiOutcome { false, {}, QStringLiteral("File is not an image.") }; };
    const HttpResult result = Send(Post("/upload", ListBody({ File(QStringLiteral("a.png")) })));
    // The failure is told in the body; the status stays 200.
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, QByteArray(R"({"success": false, "message": "File is not an image."})"));
}

TEST_F(ApiServerTest, AnEmptyBodyUploadsTheClipboard)
{
    Start();
    m_uploads.respond = [](const ApiJob&) { return Links({ QStringLiteral("http://i.example/pasted.png") }); };
    // With a JSON type and Content-Length: 0, and with neither (curl -X POST).
    for (const QList<QByteArray>& headers :
        { QList<QByteArray> { "Content-Type: application/json" }, QList<QByteArray> {} }) {
        // Headers and body kind are paired on each pass: the JSON header goes with an empty body,
        // and no headers go with no body.
        const std::optional<QByteArray> body = headers.isEmpty() ? std::nullopt : std::optional(QByteArray());
        const HttpResult result = Send(Post("/upload", body, headers));
        EXPECT_EQ(result.body, QByteArray(R"({"success": true, "result": ["http://i.example/pasted.png"]})"));
    }
    // Both requests become jobs. The first check shows the clipboard flag, the second that no
    // entries are passed.
    ASSERT_EQ(m_uploads.jobs.size(), 2);
    EXPECT_TRUE(m_uploads.jobs[0].clipboard);
    EXPECT_TRUE(m_uploads.jobs[1].entries.isEmpty());
}

TEST_F(ApiServerTest, RefusedRequestsNeverReachTheUploadSide)
{
    Start();
    // A directory whose name ends in .png, so it is refused by a check on the file's kind, not by
    // one on its extension.
    QDir(m_dir.path()).mkdir(QStringLiteral("folder.png"));
    const QString missing = m_dir.filePath(QStringLiteral("missing.png"));
    const QString folder = m_dir.filePath(QStringLiteral("folder.png"));
    const QByteArray list = ListBody({ File(QStringLiteral("a.png")) });
    // Each case's expected body comes from FailureBody, so messages are compared exactly,
    // including the path the server appends to them.
    const struct
    {
        const char* what;
        HttpRequest request;
        int status;
        QString message;
    } cases[] = {
        { "a page's origin",
            Post("/upload", list, { "Content-Type: application/json", "Origin: https://evil.example" }), 403,
            kForeignOrigin },
        { "text/plain", Post("/upload", list, { "Content-Type: text/plain;charset=UTF-8" }), 415, kNotJson },
        { "a form", Post("/upload", "list=a", { "Content-Type: application/x-www-form-urlencoded" }), 415, kNotJson },
        { "a body without a type", Post("/upload", list, {}), 415, kNotJson },
        { "a missing file", Post("/upload", ListBody({ missing })), 400, QStringLiteral("文件不存在：") + missing },
        { "a folder", Post("/upload", ListBody({ folder })), 400, QStringLiteral("不是普通文件：") + folder },
        { "a relative path", Post("/upload", ListBody({ QStringLiteral("a.png") })), 400,
            QStringLiteral("不是 http(s) 地址，也不是本机文件的完整路径：a.png") },
        { "a GET",
            [&] {
                // Built through Post and then switched to GET, so it differs from an accepted
                // heartbeat only in its method.
                HttpRequest get = Post("/heartbeat", std::nullopt, {});
                get.method = "GET";
                return get;
            }(),
            405, kWrongMethod },
    };
    for (const auto& c : cases) {
        const HttpResult result = Send(c.request);
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.body, FailureBody(c.message)) << c.what;
    }
    // Not one of the refusals, whatever its status, created a job.
    EXPECT_TRUE(m_uploads.jobs.isEmpty());
}

// A page that asks whether it may POST JSON gets no Access-Control-* header, so its browser
// never sends the request; the answer is a refusal either way.
TEST_F(ApiServerTest, APreflightIsNotAnswered)
{
    Start();
    // Two different origins both get no Access-Control header, so the result does not hang on
    // which origin asked.
    for (const QByteArray& origin : { QByteArray("https://evil.example"), QByteArray("app://obsidian.md") }) {
        HttpRequest preflight = Post("/upload", std::nullopt,
            { "Origin: " + origin, "Access-Control-Request-Method: POST",
                "Access-Control-Request-Headers: content-type" });
        preflight.method = "OPTIONS";
        const HttpResult result = Send(preflight);
        // Ok holds even though the status is 400 or more, so it reports that an HTTP answer
        // arrived, not that it was a success.
        ASSERT_TRUE(result.Ok()) << origin.toStdString();
        EXPECT_GE(result.status, 400) << origin.toStdString();
        EXPECT_FALSE(result.rawHeaders.contains("Access-Control")) << result.rawHeaders.toStdString();
    }
}

TEST_F(ApiServerTest, AKeyIsAskedForWhenSet)
{
    Start({}, "s3cret");
    m_uploads.respond = [](const ApiJob&) { return Links({ QStringLiteral("http://i.example/1.png") }); };
    const QByteArray list = ListBody({ File(QStringLiteral("a.png")) });
    // No key, a wrong key, one a character short and one in other case are all refused, so the key
    // must match in full and in case.
    for (const QByteArray& target : { QByteArray("/upload"), QByteArray("/upload?key=wrong"),
             QByteArray("/upload?key=s3cre"), QByteArray("/upload?key=S3CRET") }) {
        const HttpResult result = Send(Post(target, list));
        EXPECT_EQ(result.status, 403) << target.toStdString();
        EXPECT_EQ(result.body, FailureBody(kWrongKey)) << target.toStdString();
    }
    EXPECT_TRUE(m_uploads.jobs.isEmpty());
    EXPECT_EQ(Send(Post("/upload?key=s3cret", list)).body,
        QByteArray(R"({"success": true, "result": ["http://i.example/1.png"]})"));
    EXPECT_EQ(Send(Post("/heartbeat?key=s3cret", QByteArray(), {})).status, 200);
    // Heartbeat is guarded by the key too once a key is set.
    EXPECT_EQ(Send(Post("/heartbeat", QByteArray(), {})).status, 403);
}

// A refused request with "Expect: 100-continue" is refused before its body is sent.
TEST_F(ApiServerTest, ARefusalComesBeforeTheBody)
{
    Start();
    RawClient client(static_cast<quint16>(m_server->Port()));
    ASSERT_TRUE(client.Connected());
    // Declares 100 bytes of body but sends none, so any answer can come only from the headers.
    ASSERT_TRUE(client.Send("POST /upload HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_server->Port())
        + "\r\nOrigin: https://evil.example\r\n"
          "Content-Type: application/json\r\nContent-Length: 100\r\nExpect: 100-continue\r\n\r\n"));
    const RawClient::Received received = client.Receive(5000ms);
    EXPECT_TRUE(received.bytes.startsWith("HTTP/1.1 403 ")) << received.bytes.toStdString();
    EXPECT_TRUE(received.bytes.endsWith(FailureBody(kForeignOrigin))) << received.bytes.toStdString();
    // The server also closes the line instead of waiting for the 100 declared bytes.
    EXPECT_TRUE(received.closed);
}

TEST_F(ApiServerTest, BodiesOverOneMebibyteAreCutOff)
{
    Start();
    m_uploads.respond = [](const ApiJob&) { return Links({ QStringLiteral("http://i.example/1.png") }); };
    const QByteArray list = ListBody({ File(QStringLiteral("a.png")) });
    QByteArray padded = list;
    // Spaces after the opening bracket keep the JSON valid while padding it to exactly 1 MiB. For
    // example, an 80-byte list gets 1048496 spaces, making 1048576.
    padded.insert(1, QByteArray(1024 * 1024 - list.size(), ' '));
    ASSERT_EQ(padded.size(), 1024 * 1024);
    EXPECT_EQ(Send(Post("/upload", padded)).status, 200) << "exactly 1 MiB is still taken";

    // One more space: 1048577 bytes, one byte over the limit.
    padded.insert(1, ' ');
    const HttpResult declared = Send(Post("/upload", padded));
    EXPECT_NE(declared.status, 200);
    // Status 0 means no answer was read, because the server hung up during the send.
    if (declared.status != 0) { // or the line was closed while the body was still being sent
        EXPECT_EQ(declared.body, FailureBody(TooLargeText(1024 * 1024)));
    }

    // Chunks carry no length up front: the server stops reading at the limit and hangs up,
    // so most of 64 MiB of chunks never get through.
    RawClient client(static_cast<quint16>(m_server->Port()));
    client.Send("POST /upload HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_server->Port())
        + "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
    // Each chunk is 65536 spaces headed by its size in hex, 10000; 1024 chunks would make 64 MiB.
    const QByteArray chunk = QByteArray::number(64 * 1024, 16) + "\r\n" + QByteArray(64 * 1024, ' ') + "\r\n";
    int sent = 0;
    // The loop ends at the first failed send, so a count under 1024 shows the server stopped
    // taking bytes.
    while (sent < 1024 && client.Send(chunk))
        ++sent;
    EXPECT_LT(sent, 1024);
    const RawClient::Received received = client.Receive(5000ms);
    EXPECT_TRUE(received.closed);
    // Only the 1 MiB request became a job; neither the oversized one nor the chunked one did.
    EXPECT_EQ(m_uploads.jobs.size(), 1);
}

TEST_F(ApiServerTest, SlowRequestsAreCutOff)
{
    ApiLimits limits;
    // The read timeout bounds each wait for more bytes; the header and body timeouts bound the
    // whole header block and the whole body. Small values let each case below end within seconds.
    limits.readTimeout = 400ms;
    limits.headerTimeout = 600ms;
    limits.bodyTimeout = 600ms;
    Start(limits);
    m_uploads.respond = [](const ApiJob&) { return Links({ QStringLiteral("http://i.example/1.png") }); };
    const QByteArray head = "POST /upload HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_server->Port())
        + "\r\nContent-Type: application/json\r\n";
    const QByteArray body = ListBody({ File(QStringLiteral("a.png")) });
    const QByteArray whole = head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    // Index just past the blank line that ends the headers.
    const qsizetype headEnd = whole.indexOf("\r\n\r\n") + 4;
    const QByteArray tooSlow = "HTTP/1.1 408 ";

    // Half a header block, then nothing: the connection ends unanswered once a read times out.
    {
        RawClient client(static_cast<quint16>(m_server->Port()));
        // The first 20 bytes, then silence past the 400 ms read timeout; the test checks only for
        // a close with no success.
        client.Send(whole.left(20));
        const RawClient::Received received = client.Receive(10000ms);
        EXPECT_TRUE(received.closed);
        EXPECT_FALSE(received.bytes.contains("200 OK")) << received.bytes.toStdString();
    }
    // A header block trickled a few bytes at a time, each in time, too slow in all.
    {
        RawClient client(static_cast<quint16>(m_server->Port()));
        // Eight bytes every 60 ms keeps each gap under 400 ms. A head of about 100 bytes takes
        // about 13 pieces, near 780 ms, which is past the 600 ms header limit.
        for (qsizetype at = 0; at < headEnd; at += 8) {
            client.Send(whole.mid(at, std::min<qsizetype>(8, headEnd - at)));
            std::this_thread::sleep_for(60ms);
        }
        client.Send(whole.mid(headEnd));
        const RawClient::Received received = client.Receive(10000ms);
        EXPECT_TRUE(received.bytes.startsWith(tooSlow)) << received.bytes.toStdString();
        EXPECT_TRUE(received.bytes.endsWith(FailureBody(kRequestTooSlow))) << received.bytes.toStdString();
    }
    // The same for the body.
    {
        RawClient client(static_cast<quint16>(m_server->Port()));
        client.Send(whole.left(headEnd));
        // Two bytes every 60 ms: a body over 20 bytes already takes longer than the 600 ms body
        // limit.
        for (qsizetype at = headEnd; at < whole.size(); at += 2) {
            client.Send(whole.mid(at, 2));
            std::this_thread::sleep_for(60ms);
        }
        const RawClient::Received received = client.Receive(10000ms);
        EXPECT_TRUE(received.bytes.startsWith(tooSlow)) << received.bytes.toStdString();
    }
    // A body that stops part way.
    {
        RawClient client(static_cast<quint16>(m_server->Port()));
        // The full headers and 5 body bytes, then silence until the read timeout ends the
        // connection.
        client.Send(whole.left(headEnd + 5));
        const RawClient::Received received = client.Receive(10000ms);
        EXPECT_TRUE(received.closed);
        EXPECT_FALSE(received.bytes.contains("200 OK")) << received.bytes.toStdString();
    }
    // None of the four slow requests became a job.
    EXPECT_TRUE(m_uploads.jobs.isEmpty());
    // And the server serves on.
    EXPECT_EQ(Send(Post("/upload", body)).status, 200);
}

TEST_F(ApiServerTest, AtMostEightConnectionsAreServedAtOnce)
{
    ApiLimits limits;
    // A long read timeout, so the eight silent connections are not dropped while the ninth waits.
    limits.readTimeout = 20s;
    Start(limits);
    const auto port = static_cast<quint16>(m_server->Port());
    std::vector<std::unique_ptr<RawClient>> idle;
    // Eight connections that never send, holding every place.
    for (int i = 0; i < 8; ++i)
        idle.push_back(std::make_unique<RawClient>(port));

    RawClient ninth(port);
    ASSERT_TRUE(ninth.Send("POST /heartbeat HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_server->Port())
        + "\r\nContent-Length: 0\r\n\r\n"));
    // Nothing arrives within 500 ms: the ninth request, though fully sent, is not served.
    EXPECT_TRUE(ninth.Receive(500ms).bytes.isEmpty()) << "served while eight others held every place";
    // Closing one connection frees a place, and the ninth's waiting request is then answered.
    idle.front()->Close();
    const RawClient::Received received = ninth.Receive(10000ms);
    EXPECT_TRUE(received.bytes.endsWith(HeartbeatBody())) << received.bytes.toStdString();
}

TEST_F(ApiServerTest, UploadsRunOneAtATimeInTheOrderTheyCame)
{
    Start();
    const QString first = File(QStringLiteral("1.png"));
    const QString second = File(QStringLiteral("2.png"));
    PendingRequest a(Post("/upload", ListBody({ first })));
    // Respond is unset, so the first job is held in the fake until Finish.
    ASSERT_TRUE(WaitFor([&] { return m_uploads.jobs.size() == 1; }));
    PendingRequest b(Post("/upload", ListBody({ second })));
    // 300 ms of events would be enough for the second job to arrive if uploads were not run one at
    // a time.
    RunEventsFor(300);
    EXPECT_EQ(m_uploads.jobs.size(), 1) << "the second upload began before the first ended";
    EXPECT_FALSE(a.Done());

    m_uploads.Finish(0, Links({ QStringLiteral("http://i.example/1.png") }));
    EXPECT_EQ(a.Result().body, QByteArray(R"({"success": true, "result": ["http://i.example/1.png"]})"));
    // The second job begins only once the first has been answered.
    ASSERT_TRUE(WaitFor([&] { return m_uploads.jobs.size() == 2; }));
    EXPECT_EQ(m_uploads.jobs[1].entries, QStringList({ second }));
    m_uploads.Finish(1, Links({ QStringLiteral("http://i.example/2.png") }));
    EXPECT_EQ(b.Result().body, QByteArray(R"({"success": true, "result": ["http://i.example/2.png"]})"));
}

TEST_F(ApiServerTest, ARequestPastItsDeadlineIsAnsweredAndItsUploadAbandoned)
{
    ApiLimits limits;
    // No respond is set, so the job is held and Send blocks until the deadline gives the 504.
    limits.requestDeadline = 500ms;
    Start(limits);
    const QByteArray list = ListBody({ File(QStringLiteral("a.png")) });
    const HttpResult result = Send(Post("/upload", list));
    EXPECT_EQ(result.status, 504);
    EXPECT_EQ(result.body, QByteArray(R"({"success": false, "message": "上传超时"})"));

    // The upload side is told not to begin it if it has not yet; a late outcome goes nowhere.
    ASSERT_EQ(m_uploads.jobs.size(), 1);
    // The job carries a cancellation token, which the server has set by the time it answers.
    EXPECT_TRUE(m_uploads.jobs[0].abandoned->IsCancelled());
    // Running the held callback after the 504 changes nothing, and the next request gets its own
    // answer, so the abandoned job no longer holds up the queue.
    m_uploads.Finish(0, Links({ QStringLiteral("http://i.example/late.png") }));
    m_uploads.respond = [](const ApiJob&) { return Links({ QStringLiteral("http://i.example/next.png") }); };
    EXPECT_EQ(
        Send(Post("/upload", list)).body, QByteArray(R"({"success": true, "result": ["http://i.example/next.png"]})"));
}

TEST_F(ApiServerTest, StopAnswersWaitingRequestsAndClosesThePort)
{
    Start();
    // Post reads the port from m_server, so the port is kept here for the request after Stop.
    const int port = m_server->Port();
    PendingRequest waiting(Post("/upload", ListBody({ File(QStringLiteral("a.png")) })));
    ASSERT_TRUE(WaitFor([&] { return m_uploads.jobs.size() == 1; }));
    m_server->Stop();
    EXPECT_FALSE(m_server->Running());
    EXPECT_EQ(waiting.Result().status, 503);
    EXPECT_EQ(waiting.Result().body, QByteArray(R"({"success": false, "message": "上传接口已关闭"})"));
    m_uploads.Finish(0, Links({ QStringLiteral("http://i.example/late.png") }));

    HttpRequest again = Post("/heartbeat", QByteArray(), {});
    // The URL is rewritten with the saved port.
    again.url = "http://127.0.0.1:" + QByteArray::number(port) + "/heartbeat";
    // A connect failure shows nothing listens on the port any more.
    EXPECT_EQ(Send(again).failure, HttpFailure::Connect);
}

TEST_F(ApiServerTest, ATakenPortIsReportedAndTheOtherServerKeepsIt)
{
    Start();
    FakeUploads otherUploads;
    // Default limits; it shares nothing with the first server but the port it asks for.
    ApiServer second(otherUploads);
    ApiPolicy policy;
    policy.port = m_server->Port();
    EXPECT_FALSE(second.Start(policy));
    EXPECT_FALSE(second.Running());
    // After a failed start the port reads 0.
    EXPECT_EQ(second.Port(), 0);
    // The first server still answers on its port.
    EXPECT_EQ(Send(Post("/heartbeat", QByteArray(), {})).body, HeartbeatBody());

    // Nor is a port taken by another program shared.
    test::LoopbackServer other(test::LoopbackServer::Canned(test::HttpReply(200)));
    policy.port = other.Port();
    EXPECT_FALSE(second.Start(policy));
}

} // namespace
} // namespace skysail
