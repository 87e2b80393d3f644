// The local API's upload side in the program: a request's entries run as a pass of the
// window's, waiting for a pass that runs, and the pass's rows make the answer.
#include "api/pass_uploads.h"

#include "api/api_server.h"
#include "support/api_client.h"
#include "support/event_wait.h"
#include "support/loopback_server.h"
#include "support/multipart_reader.h"
#include "support/qt_printers.h"
#include "support/rows_view.h"
#include "support/test_files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace skysail {
namespace {

using test::ApiPost;
using test::CapturedRequest;
using test::Connection;
using test::HttpReply;
using test::ListBody;
using test::LoopbackServer;
using test::PendingRequest;
using test::SendRequest;
using test::WaitFor;

// Rows carry an entry index, a host and a text that is either a link or a reason. Per entry only
// the first row's link is kept. A failing row on any service fails the whole answer with the first
// failure's text, and text with a space is not taken as a link. A stopped pass and a pass with no
// rows each get a fixed message.
TEST(OutcomeOfPass, EachEntrysFirstLinkOrTheFirstFailure)
{
    const QString a = QStringLiteral("https://i.example/a.png");
    const QString b = QStringLiteral("https://i.example/b.png");
    const QString c = QStringLiteral("http://sm.example/c.png");
    const auto row = [](int entry, HostKind host, const QString& text) { return PassRow { entry, host, text }; };
    const struct
    {
        const char* what;
        PassOutcome pass;
        int entries;
        ApiOutcome expected;
    } cases[] = {
        { "one service", { false, { row(0, HostKind::SM, a), row(1, HostKind::SM, b) } }, 2, { true, { a, b }, {} } },
        { "two services: the first one's link",
            { false,
                { row(0, HostKind::Sinaimg, a), row(0, HostKind::SM, c), row(1, HostKind::Sinaimg, b),
                    row(1, HostKind::SM, c) } },
            2, { true, { a, b }, {} } },
        { "a failed entry",
            { false, { row(0, HostKind::SM, a), row(1, HostKind::SM, QStringLiteral("下载失败：HTTP 404")) } }, 2,
            { false, {}, QStringLiteral("下载失败：HTTP 404") } },
        { "the first of two failures",
            { false,
                { row(0, HostKind::SM, QStringLiteral("File is not an image.")),
                    row(1, HostKind::SM, QStringLiteral("上传失败：连接被拒绝")) } },
            2, { false, {}, QStringLiteral("File is not an image.") } },
        { "a failure on the second service only",
            { false, { row(0, HostKind::Sinaimg, a), row(0, HostKind::SM, QStringLiteral("上传失败：超时")) } }, 1,
            { false, {}, QStringLiteral("上传失败：超时") } },
        { "an address with a space is no link",
            { false, { row(0, HostKind::SM, QStringLiteral("https://i.example/a b")) } }, 1,
            { false, {}, QStringLiteral("https://i.example/a b") } },
        { "stopped", { true, {} }, 1, { false, {}, QStringLiteral("图片上传任务已被停止") } },
        { "no service ticked", { false, {} }, 1, { false, {}, QStringLiteral("没有选择图床") } },
    };
    for (const auto& c : cases) {
        const ApiOutcome outcome = OutcomeOfPass(c.pass, c.entries);
        EXPECT_EQ(outcome.ok, c.expected.ok) << c.what;
        EXPECT_EQ(outcome.links, c.expected.links) << c.what;
        EXPECT_EQ(outcome.message, c.expected.message) << c.what;
    }
}

// The program's upload side over loopback: an SM service that names each link after the
// bytes it got, and holds every upload while the test keeps its gate shut.
class PassUploadsTest : public ::testing::Test
{
protected:
    // Only the second of the three host flags is ticked. Every upload in these tests arrives at
    // m_sm, where they are counted.
    PassUploadsTest() { m_view.hosts = { false, true, false }; }

    void SetUp() override { ASSERT_TRUE(m_server.Start(m_policy)); }
    // Opens the gate, so a ServeSm still waiting returns before the fixture is torn down.
    void TearDown() override { Hold(false); }

    // The flag is changed under the lock and waiters are woken after it is released. Without the
    // notify, a waiting ServeSm would sit until its 20 s cap.
    void Hold(bool held)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_held = held;
        }
        m_changed.notify_all();
    }

    // Runs for each request m_sm gets. While the gate is shut it waits, but for at most 20 s, and
    // then answers anyway.
    void ServeSm(const CapturedRequest& request, Connection& connection)
    {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return !m_held; });
        }
        // The link is named after the first multipart part's content, the file's bytes: a file
        // holding "one" yields a link ending in /one. "?" is used when no part is read.
        const auto parts = test::ReadMultipart(request.Header("Content-Type"), request.body);
        const QByteArray name = parts && !parts->isEmpty() ? parts->first().content : QByteArray("?");
        connection.Send(HttpReply(
            200, { "Content-Type: application/json" }, R"({"data":{"url":"https://i.sm.test/)" + name + R"("}})"));
    }

    QString File(const QString& name, const QByteArray& bytes) { return test::WriteTestFile(m_dir, name, bytes); }

    HttpRequest Post(std::optional<QByteArray> body) const
    {
        return ApiPost(m_server.Port(), "/upload", std::move(body));
    }

    QTemporaryDir m_dir;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    // Members are built in order, so the mutex, condition and flag exist before m_sm can call
    // ServeSm.
    LoopbackServer m_sm { [this](const CapturedRequest& request, Connection& connection) {
        ServeSm(request, connection);
    } };
    // Built after m_sm, so its URL can point the SM upload at it.
    Endpoints m_endpoints = [this] {
        Endpoints endpoints = DefaultEndpoints();
        endpoints.smUploadUrl = m_sm.UrlText("/api/upload?inajax=1&ssl=1");
        return endpoints;
    }();
    test::RowsView m_view;
    IntakeState m_intake;
    // Each of passes, uploads and server takes the members above it, so it is built after them and
    // destroyed before them.
    UploadPasses m_passes { m_view, m_intake, m_endpoints };
    QString m_clipboard;
    // The clipboard is read as a file path; an empty string means no picture.
    PassUploads m_uploads { m_passes, [this] { return m_clipboard; } };
    ApiPolicy m_policy;
    ApiServer m_server { m_uploads };
};

TEST_F(PassUploadsTest, AListRunsAsAPassWithItsRowsInTheLinkList)
{
    const HttpResult result
        = SendRequest(Post(ListBody({ File(QStringLiteral("1.png"), "one"), File(QStringLiteral("2.jpg"), "two") })));
    EXPECT_EQ(
        result.body, QByteArray(R"({"success": true, "result": ["http://i.sm.test/one", "http://i.sm.test/two"]})"));
    // The view lists the rows in reverse of entry order, while the answer keeps entry order.
    EXPECT_EQ(m_view.rows, QStringList({ "http://i.sm.test/two", "http://i.sm.test/one" }));
    EXPECT_EQ(m_view.badge, Badge::Done);
}

// As a drop on the float window: the request's pass waits for the running one, then runs.
TEST_F(PassUploadsTest, ARequestDuringAPassWaitsForIt)
{
    // The gate is shut so the window's own pass stays in its first upload.
    Hold(true);
    m_intake.pendingImages = { File(QStringLiteral("window.png"), "window") };
    m_passes.StartPass();
    ASSERT_TRUE(WaitFor([&] { return m_sm.Requests().size() == 1; }));

    PendingRequest request(Post(ListBody({ File(QStringLiteral("api.png"), "api") })));
    // The request's pass is queued behind the running one, and none of its upload has reached
    // m_sm.
    ASSERT_TRUE(WaitFor([&] { return m_passes.WaitingPasses() == 1; }));
    EXPECT_FALSE(request.Done());
    EXPECT_EQ(m_sm.Requests().size(), 1u);

    Hold(false);
    EXPECT_EQ(request.Result().body, QByteArray(R"({"success": true, "result": ["http://i.sm.test/api"]})"));
    EXPECT_EQ(m_sm.Requests().size(), 2u);
    // After both passes, only the request's row is left in the view.
    EXPECT_EQ(m_view.rows, QStringList({ "http://i.sm.test/api" }));
}

TEST_F(PassUploadsTest, AnEmptyBodyUploadsTheClipboardsPicture)
{
    // With nothing on the clipboard the answer fails and no upload is made.
    const HttpResult none = SendRequest(Post(QByteArray()));
    EXPECT_EQ(none.body, QByteArray(R"({"success": false, "message": "剪贴板中没有图片"})"));
    EXPECT_TRUE(m_sm.Requests().empty());

    m_clipboard = File(QStringLiteral("pasted.png"), "pasted");
    const HttpResult pasted = SendRequest(Post(QByteArray()));
    EXPECT_EQ(pasted.body, QByteArray(R"({"success": true, "result": ["http://i.sm.test/pasted"]})"));
}

TEST_F(PassUploadsTest, AFailedRowOrAStopIsTheAnswersReason)
{
    Hold(true);
    // The gate is shut, so the pass is still uploading when it is stopped.
    PendingRequest stopped(Post(ListBody({ File(QStringLiteral("a.png"), "a") })));
    ASSERT_TRUE(WaitFor([&] { return m_sm.Requests().size() == 1; }));
    m_passes.StopPass();
    EXPECT_EQ(stopped.Result().body, QByteArray(R"({"success": false, "message": "图片上传任务已被停止"})"));
    // Lets the held ServeSm return.
    Hold(false);

    quint16 closedPort = 0;
    {
        // A listener opened and destroyed at once leaves a port with nothing listening, so the
        // upload meets a refused connection.
        LoopbackServer gone(LoopbackServer::Canned({}));
        closedPort = gone.Port();
    }
    m_endpoints.smUploadUrl = QStringLiteral("http://127.0.0.1:%1/api/upload").arg(closedPort);
    // A new UploadPasses and server are built on the changed endpoints, sharing m_view, so the
    // failure row shows there too.
    UploadPasses passes(m_view, m_intake, m_endpoints);
    PassUploads uploads(passes, [] { return QString(); });
    ApiServer server(uploads);
    ASSERT_TRUE(server.Start(m_policy));
    const HttpResult failed
        = SendRequest(ApiPost(server.Port(), "/upload", ListBody({ File(QStringLiteral("b.png"), "b") })));
    EXPECT_EQ(failed.body, QByteArray(R"({"success": false, "message": "上传失败：连接被拒绝"})"));
    // The reason from the answer is also the row shown in the view.
    EXPECT_EQ(m_view.rows, QStringList({ QStringLiteral("上传失败：连接被拒绝") }));
}

} // namespace
} // namespace skysail
