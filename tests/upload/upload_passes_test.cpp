/*
 * Tests UploadPasses by driving its passes against RecordingPassView and loopback SM servers whose
 * links echo the uploaded bytes, so each row shows which file it came from. Each test either
 * starts a pass from IntakeState or hands in a PassOrder, pumps the event loop until PassFinished
 * or a stop, and then compares the exact sequence of recorded view calls and rows. Entering,
 * Leaving and Stopping hold the call sequences the pass makes around its entries, so a change in
 * their order shows up here. Other tests cover the slot shared by passes: a second StartPass
 * waits, StopPass frees the slot at once, and a cancelled order never begins.
 */
#include "upload/upload_passes.h"

#include "services/image_prep.h"
#include "settings/settings_keys.h"
#include "settings/watermark_state.h"
#include "support/event_wait.h"
#include "support/loopback_server.h"
#include "support/multipart_reader.h"
#include "support/qt_printers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <random>

namespace skysail {
namespace {

using test::RunEventsFor;
using test::WaitFor;

using test::CapturedRequest;
using test::Connection;
using test::HttpReply;
using test::LoopbackServer;

// Gives the label used in recorded calls; a value outside the three cases gives an empty string.
QString Name(HostKind host)
{
    switch (host) {
    case HostKind::Sinaimg:
        return QStringLiteral("Sinaimg");
    case HostKind::SM:
        return QStringLiteral("SM");
    case HostKind::Upload:
        return QStringLiteral("Upload");
    }
    return {};
}

QString Name(Badge badge)
{
    // The table is indexed by the enum's integer value, so its order has to follow Badge's values
    // one for one.
    static const char* const names[] = { "Drop", "Uploading", "Done", "Failed", "Stopped" };
    return QString::fromLatin1(names[static_cast<int>(badge)]);
}

QString Name(PassControl control)
{
    // Indexed by PassControl's value, like the Badge table above.
    static const char* const names[] = { "ClearButton", "WatermarkButton", "DropTarget", "AddImagesItem" };
    return QString::fromLatin1(names[static_cast<int>(control)]);
}

QString Flag(bool on)
{
    // The leading space lets callers append it straight after a name, e.g. "Enable SM" +
    // Flag(false) gives "Enable SM 0".
    return on ? QStringLiteral(" 1") : QStringLiteral(" 0");
}

// The screen as the pass sees it: every call is written down in order; reads answer from
// the fields. Calls arrive on the UI thread (the test's thread), as on the real screen.
class RecordingPassView final : public PassView
{
public:
    void SetUploadCaption(const QString& text) override { Record(QStringLiteral("UploadCaption ") + text); }
    void SetStatusText(const QString& text) override { Record(QStringLiteral("Status ") + text); }
    void SetHintText(const QString& text) override { Record(QStringLiteral("Hint ") + text); }
    void SetHintVisible(bool visible) override { Record(QStringLiteral("HintVisible") + Flag(visible)); }
    void ShowBadge(Badge badge) override { Record(QStringLiteral("Badge ") + Name(badge)); }
    void SetHostButtonEnabled(HostKind host, bool enabled) override
    {
        Record(QStringLiteral("Enable ") + Name(host) + Flag(enabled));
    }
    void SetControlEnabled(PassControl control, bool enabled) override
    {
        Record(QStringLiteral("Enable ") + Name(control) + Flag(enabled));
    }
    void SetFloatItemVisible(FloatItem item, bool visible) override
    {
        Record(QStringLiteral("FloatItem ") + (item == FloatItem::Add ? "Add" : "Hosts") + Flag(visible));
    }
    void ClearLinkRows() override
    {
        Record(QStringLiteral("ClearLinks"));
        rows.clear();
    }
    void InsertLinkRow(const QString& text) override
    {
        Record(QStringLiteral("Row ") + text);
        // Prepending keeps `rows` top first, so the last inserted link is rows[0], as TopLinkRow
        // reads it.
        rows.prepend(text);
    }
    QString TopLinkRow() override
    {
        Record(QStringLiteral("TopRow"));
        // value(0) gives an empty string when no row exists yet.
        return rows.value(0);
    }
    int FileRowCount() override
    {
        Record(QStringLiteral("FileRows"));
        return fileRows;
    }
    bool HostChecked(HostKind host) override
    {
        Record(QStringLiteral("Host? ") + Name(host));
        // Indexed by HostKind's value; with the default array only SM is ticked, so a pass uploads
        // to SM alone.
        return hosts[static_cast<size_t>(host)];
    }
    bool NetworkModeChecked() override
    {
        Record(QStringLiteral("Network?"));
        return network;
    }
    bool HttpsChecked() override
    {
        Record(QStringLiteral("Https?"));
        return https;
    }
    void PlayCompletionSound() override { Record(QStringLiteral("Sound")); }
    void Wait(int milliseconds) override { Record(QStringLiteral("Wait ") + QString::number(milliseconds)); }

    void Record(const QString& call)
    {
        // Every view call must come on the application's main thread; a call made from a worker
        // thread fails here with the call named.
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread()) << call.toStdString();
        calls.append(call);
        // onCall lets a test act in the middle of a pass, e.g. change intake or endpoints when the
        // first row arrives.
        if (onCall)
            onCall(call);
    }

    QStringList calls;
    QStringList rows; // top first
    int fileRows = 0;
    bool network = false;
    bool https = true;
    std::array<bool, 3> hosts { false, true, false }; // SM
    std::function<void(const QString&)> onCall;
};

QStringList Entering()
{
    // The exact calls a pass makes on entering its running state; tests compare whole call lists,
    // so both the content and the order matter.
    return { "UploadCaption 停  止", "Status   |   状态：正在上传", "Badge Uploading", "ClearLinks",
        "Enable ClearButton 0", "Enable Sinaimg 0", "Enable SM 0", "Enable Upload 0", "Enable WatermarkButton 0",
        "HintVisible 1", "Enable DropTarget 0", "Enable AddImagesItem 0", "FloatItem Add 0", "FloatItem Hosts 0" };
}

QStringList Leaving(const char* badge)
{
    // The pass reads the top row just before it shows its badge, which is why a failure row on top
    // leads to "Badge Failed". The hint is hidden only after the recorded 1000 ms wait.
    return { "Enable Sinaimg 1", "Enable SM 1", "Enable Upload 1", "Enable WatermarkButton 1", "Enable ClearButton 1",
        "Enable DropTarget 1", "Enable AddImagesItem 1", "FloatItem Add 1", "FloatItem Hosts 1", "Sound", "TopRow",
        QStringLiteral("Badge ") + badge, "UploadCaption 上  传", "Status   |   状态：上传完成",
        "Hint 图片上传任务已结束", "Wait 1000", "HintVisible 0" };
}

QStringList Stopping()
{
    // Unlike Leaving, there is no sound, no top-row read and no "HintVisible 0" here; the hint is
    // hidden later, after the stop-hint delay.
    return { "UploadCaption 上  传", "Enable Sinaimg 1", "Enable SM 1", "Enable Upload 1", "Enable WatermarkButton 1",
        "Enable ClearButton 1", "Enable DropTarget 1", "Enable AddImagesItem 1", "FloatItem Add 1", "FloatItem Hosts 1",
        "Badge Stopped", "Status   |   状态：已停止", "Hint 图片上传任务已被停止" };
}

// An SM service on loopback that names each link after the uploaded bytes, so rows show
// which image they belong to.
LoopbackServer::Handler SmNamingLinksAfterTheImage(std::function<void(int)> beforeReply = {})
{
    // The counter is shared by every copy of the handler and is atomic because the handler may run
    // off the test thread.
    auto count = std::make_shared<std::atomic<int>>(0);
    return [count, beforeReply](const CapturedRequest& request, Connection& connection) {
        // n is the 1-based number of the request, so beforeReply can hold back only a chosen
        // upload.
        const int n = ++*count;
        if (beforeReply)
            beforeReply(n);
        const auto parts = test::ReadMultipart(request.Header("Content-Type"), request.body);
        // Falls back to "?" when the body is not multipart or has no parts.
        const QByteArray content = parts && !parts->isEmpty() ? parts->first().content : QByteArray("?");
        connection.Send(HttpReply(200, { "Content-Type: application/json" },
            R"({"data":{"url":"https://i.sm.test/)" + content + R"(.png"}})"));
    };
}

class UploadPass : public ::testing::Test
{
public:
    // The watermark switch is a stored setting, so it is reset on both sides to keep tests
    // independent.
    void SetUp() override { SetWatermarkSwitch(kOff); }
    void TearDown() override { SetWatermarkSwitch(kOff); }

    void ServeSm(LoopbackServer::Handler handler)
    {
        m_sm = std::make_unique<LoopbackServer>(std::move(handler));
        // Only the SM address points at loopback; the other endpoints keep their defaults.
        m_endpoints.smUploadUrl = m_sm->UrlText("/api/upload?inajax=1&ssl=1");
    }

    UploadPasses& Passes()
    {
        // Built lazily so a test can set up the server and endpoints first; clearing m_passes
        // makes the next call build a fresh object with the endpoints current at that moment.
        if (!m_passes) {
            m_passes = std::make_unique<UploadPasses>(m_view, m_intake, m_endpoints);
            // A 50 ms stop hint lets the delayed "HintVisible 0" arrive within the tests' short
            // event runs.
            m_passes->SetStopHintMilliseconds(50);
            QObject::connect(m_passes.get(), &UploadPasses::PassFinished, [this] { ++m_finished; });
        }
        return *m_passes;
    }

    QString File(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    bool RunToEnd(int passes = 1)
    {
        // m_finished counts every PassFinished since the object was built, so `passes` is a
        // running total, not a count of new passes.
        return WaitFor([&] { return m_finished >= passes; });
    }

    QTemporaryDir m_dir;
    Endpoints m_endpoints = DefaultEndpoints();
    std::unique_ptr<LoopbackServer> m_sm;
    RecordingPassView m_view;
    IntakeState m_intake;
    std::unique_ptr<UploadPasses> m_passes;
    int m_finished = 0;
};

TEST_F(UploadPass, AnEmptyPassShowsItsRunningStateAndEndsDone)
{
    Passes().StartPass();
    ASSERT_TRUE(RunToEnd());
    // Even with no entries, the pass goes through its full enter and leave sequences, with nothing
    // in between.
    EXPECT_EQ(m_view.calls, Entering() + Leaving("Done"));
    EXPECT_FALSE(Passes().LockHeld());
}

TEST_F(UploadPass, ThreeLocalFilesToSmGiveThreeRowsNewestFirst)
{
    ServeSm(SmNamingLinksAfterTheImage());
    m_intake.pendingImages = { File("1.png", "one"), File("2.png", "two"), File("3.png", "three") };
    m_view.fileRows = 3;
    Passes().StartPass();
    ASSERT_TRUE(RunToEnd());

    QStringList expected = Entering();
    const char* const names[] = { "one", "two", "three" };
    for (int i = 1; i <= 3; ++i) {
        // Per file: the network box and file-row count are read again, each host box is asked but
        // only SM uploads, and https is read before the upload.
        expected += { "Network?", "FileRows", ProgressText(3, i), "Host? Sinaimg", "Host? SM", "Network?", "Https?",
            QStringLiteral("Row https://i.sm.test/%1.png").arg(QString::fromLatin1(names[i - 1])), "Host? Upload" };
        // The element at size-7 is the third of the nine just appended, the progress text, which
        // the view receives as a hint.
        expected[expected.size() - 7].prepend(QStringLiteral("Hint "));
    }
    expected += Leaving("Done");
    EXPECT_EQ(m_view.calls, expected);
    EXPECT_EQ(m_view.rows,
        QStringList({ "https://i.sm.test/three.png", "https://i.sm.test/two.png", "https://i.sm.test/one.png" }));
}

// A file that cannot be read goes to the client as empty bytes; with the watermark on, the
// client's own error row holds a failure mark, so the pass ends failed.
TEST_F(UploadPass, AMissingFileLastEndsWithTheClientsErrorAndTheFailedBadge)
{
    ServeSm(SmNamingLinksAfterTheImage());
    SetWatermarkSwitch(kOn);
    m_intake.pendingImages = { m_dir.filePath(QStringLiteral("gone.png")) };
    Passes().StartPass();
    ASSERT_TRUE(RunToEnd());
    // The client's own error text becomes the row; no request reached the server, so empty bytes
    // are turned away before sending.
    EXPECT_EQ(m_view.rows, QStringList({ kEmptyImageError }));
    EXPECT_TRUE(m_view.calls.contains(QStringLiteral("Badge Failed")));
    EXPECT_EQ(m_sm->Requests().size(), 0u);
}

// Only a 2xx reply holds an image: a redirect (not followed) or an error page is never
// uploaded, its row says why, and the pass goes on. N is the number of entries here.
TEST_F(UploadPass, NetworkEntriesUploadOnlyWhatDownloaded)
{
    ServeSm(SmNamingLinksAfterTheImage());
    LoopbackServer images([](const CapturedRequest& request, Connection& connection) {
        if (request.target == "/ok.png")
            connection.Send(HttpReply(200, { "Content-Type: image/gif" }, "GIF89a-bytes"));
        else if (request.target == "/moved")
            connection.Send(HttpReply(302, { "Location: /ok.png" }, "<html>moved</html>"));
        else
            connection.Send(HttpReply(404, {}, "<html>not here</html>"));
    });
    m_view.network = true;
    m_view.fileRows = 9;
    // The empty address gets "地址无效" without any request. Rows come out reversed, so the last
    // entry's row is on top.
    m_intake.pendingImages
        = { images.UrlText("/ok.png"), images.UrlText("/moved"), images.UrlText("/missing"), QString() };
    Passes().StartPass();
    ASSERT_TRUE(RunToEnd());

    EXPECT_EQ(m_view.rows,
        QStringList({ "下载失败：地址无效", "下载失败：HTTP 404", "下载失败：HTTP 302",
            "https://i.sm.test/GIF89a-bytes.png" }));
    EXPECT_TRUE(m_view.calls.contains(QStringLiteral("Hint ") + ProgressText(4, 4)));
    // In network mode the file-row count is never read.
    EXPECT_FALSE(m_view.calls.contains(QStringLiteral("FileRows")));
    ASSERT_EQ(m_sm->Requests().size(), 1u);
    // Three requests: the three non-empty addresses, with no follow-up request to the redirect's
    // Location.
    EXPECT_EQ(images.Requests().size(), 3u); // the redirect was not followed
    // Six calls from the end is the badge in Leaving; it is Failed because the top row is a
    // failure row.
    EXPECT_EQ(m_view.calls.mid(m_view.calls.size() - 6, 1), QStringList({ "Badge Failed" }));
}

// A client that got nothing back leaves no empty row that would pass for a success.
TEST_F(UploadPass, AnEmptyClientResultBecomesAFailureRowWithItsReason)
{
    // Destroying the server frees its port, so, unless something else takes that port, connecting
    // there is refused.
    quint16 closedPort = 0;
    {
        LoopbackServer gone(LoopbackServer::Canned({}));
        closedPort = gone.Port();
    }
    const QString file = File("a.png", "a");
    const struct
    {
        std::function<void(UploadPass&)> serve;
        const char* row;
    } cases[] = {
        { [closedPort](UploadPass& t) {
             t.m_endpoints.smUploadUrl = QStringLiteral("http://127.0.0.1:%1/api/upload").arg(closedPort);
         },
            "上传失败：连接被拒绝" },
        { [](UploadPass& t) { t.ServeSm(LoopbackServer::Canned(HttpReply(502))); }, "上传失败：服务器返回 HTTP 502" },
        { [](UploadPass& t) { t.ServeSm(LoopbackServer::Canned(HttpReply(200, {}, "{}"))); },
            "上传失败：服务器的回复中没有图片地址" },
    };
    for (const auto& c : cases) {
        // Each case needs a new UploadPasses built with the endpoints that its `serve` sets.
        m_passes.reset();
        m_finished = 0;
        m_view.calls.clear();
        c.serve(*this);
        m_intake.pendingImages = { file };
        Passes().StartPass();
        ASSERT_TRUE(RunToEnd()) << c.row;
        EXPECT_EQ(m_view.rows, QStringList({ QString::fromUtf8(c.row) }));
        EXPECT_TRUE(m_view.calls.contains(QStringLiteral("Badge Failed"))) << c.row;
    }
}

TEST_F(UploadPass, StopEndsThePassAtOnceAndNothingOfItFollows)
{
    // The second upload hangs until the server goes away: only the stop can end it.
    ServeSm([](const CapturedRequest& request, Connection& connection) {
        // Only the second file's upload stalls; the other two get links at once.
        if (request.body.contains("two"))
            connection.Stall();
        else
            SmNamingLinksAfterTheImage()(request, connection);
    });
    m_intake.pendingImages = { File("1.png", "one"), File("2.png", "two"), File("3.png", "three") };
    m_view.fileRows = 3;
    Passes().StartPass();
    ASSERT_TRUE(WaitFor([&] { return m_sm->Requests().size() == 2; }));
    // After the second request has arrived, the events are run so the first file's row is surely
    // in before the stop.
    RunEventsFor(50);
    const qsizetype before = m_view.calls.size();

    Passes().StopPass();
    // StopPass works synchronously: the slot is free and the stop calls are recorded before it
    // returns.
    EXPECT_FALSE(Passes().LockHeld());
    EXPECT_EQ(m_view.calls.mid(before), Stopping());
    // Enough time for the 50 ms stop-hint hide, and for any late result of the stalled upload, to
    // show up if it leaked.
    RunEventsFor(400);
    // Only the stop's own hiding of its message; no row, badge or sound of the stopped pass
    // arrives.
    EXPECT_EQ(m_view.calls.mid(before), Stopping() + QStringList({ "HintVisible 0" }));
    EXPECT_EQ(m_view.rows, QStringList({ "https://i.sm.test/one.png" }));
    // A stopped pass never emits PassFinished.
    EXPECT_EQ(m_finished, 0);

    // The next pass takes the free slot and runs to its end.
    m_intake.pendingImages = { File("4.png", "four") };
    Passes().StartPass();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(m_view.rows, QStringList({ "https://i.sm.test/four.png" }));
}

TEST_F(UploadPass, ASecondPassWaitsAndTakesThePendingImagesOfItsOwnStart)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    // Only the first upload blocks; the 10 s cap keeps a broken test from hanging forever.
    ServeSm(SmNamingLinksAfterTheImage([&](int n) {
        if (n != 1)
            return;
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return released; });
    }));
    m_intake.pendingImages = { File("a.png", "first") };
    Passes().StartPass();
    ASSERT_TRUE(WaitFor([&] { return m_sm->Requests().size() == 1; }));
    Passes().StartPass();
    // The second start has no slot yet, so it is queued rather than run.
    EXPECT_EQ(Passes().WaitingPasses(), 1);
    // Intake after both starts, while the first pass runs: the second pass gets this.
    m_intake.pendingImages = { File("b.png", "second"), File("c.png", "third") };
    {
        const std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();

    ASSERT_TRUE(RunToEnd(2));
    EXPECT_EQ(m_view.rows, QStringList({ "https://i.sm.test/third.png", "https://i.sm.test/second.png" }));
    // The second pass entered its running state only after the first one's last step.
    const qsizetype firstEnd = m_view.calls.indexOf(QStringLiteral("HintVisible 0"));
    // The search starts at index 1 to skip the first pass's caption at index 0; Entering begins
    // with the caption, so the second pass entered right after the first one's final call.
    EXPECT_EQ(m_view.calls.indexOf(QStringLiteral("UploadCaption 停  止"), 1), firstEnd + 1);
}

TEST_F(UploadPass, IntakeDuringAPassDoesNotReachIt)
{
    ServeSm(SmNamingLinksAfterTheImage());
    m_intake.pendingImages = { File("1.png", "one"), File("2.png", "two") };
    m_view.network = false;
    // If the pass read intake live, the bogus address set after the first row would appear among
    // the rows; the pass keeps the list it had at its start.
    m_view.onCall = [this](const QString& call) {
        if (call.startsWith(QStringLiteral("Row ")))
            m_intake.pendingImages = { QStringLiteral("http://127.0.0.1:1/x.png") };
    };
    Passes().StartPass();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(m_view.rows, QStringList({ "https://i.sm.test/two.png", "https://i.sm.test/one.png" }));
}

// The local API's passes: entries handed in, each fetched or read by its own kind whatever
// the network box says, counted in the progress text, and the rows handed back in order.
TEST_F(UploadPass, EntriesHandedInGoByTheirOwnKindAndComeBackInOrder)
{
    ServeSm(SmNamingLinksAfterTheImage());
    LoopbackServer images(LoopbackServer::Canned(HttpReply(200, { "Content-Type: image/gif" }, "GIF89a-fetched")));
    m_view.network = false;
    m_view.fileRows = 7;
    m_intake.pendingImages = { File("pending.png", "pending") };
    std::optional<PassOutcome> outcome;
    PassOrder order;
    order.entries = { File("1.png", "one"), images.UrlText("/a.png") };
    order.ended = [&](const PassOutcome& ended) {
        // `ended` must be called exactly once per order.
        EXPECT_FALSE(outcome.has_value()) << "told twice";
        outcome = ended;
    };
    Passes().StartPass(std::move(order));
    ASSERT_TRUE(RunToEnd());

    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->stopped);
    // Each PassRow holds the entry's position in order.entries, the host and the link, in entry
    // order, although the view shows them newest first.
    const QList<PassRow> expected = { { 0, HostKind::SM, QStringLiteral("https://i.sm.test/one.png") },
        { 1, HostKind::SM, QStringLiteral("https://i.sm.test/GIF89a-fetched.png") } };
    EXPECT_EQ(outcome->rows, expected);
    EXPECT_EQ(m_view.rows, QStringList({ "https://i.sm.test/GIF89a-fetched.png", "https://i.sm.test/one.png" }));
    EXPECT_TRUE(m_view.calls.contains(QStringLiteral("Hint ") + ProgressText(2, 2)));
    // An order's entries go by their own kind, so the network box is never asked and the file-row
    // count is never read.
    EXPECT_FALSE(m_view.calls.contains(QStringLiteral("Network?")));
    EXPECT_FALSE(m_view.calls.contains(QStringLiteral("FileRows")));
    EXPECT_EQ(images.Requests().size(), 1u);
    // The pending image is neither uploaded nor cleared by an order's pass.
    EXPECT_EQ(m_intake.pendingImages.size(), 1); // intake is left for the next pass of its own
}

TEST_F(UploadPass, AnOrderStoppedOrGivenUpIsToldSo)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    // Every upload waits until released.
    ServeSm(SmNamingLinksAfterTheImage([&](int) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return released; });
    }));
    const auto release = [&](bool on) {
        {
            const std::lock_guard lock(mutex);
            released = on;
        }
        changed.notify_all();
    };
    QList<PassOutcome> outcomes;
    const auto orderOf = [&](QStringList entries, std::shared_ptr<const CancelToken> dropped = {}) {
        PassOrder order;
        order.entries = std::move(entries);
        // The callback captures `outcomes` by reference, so it must not outlive this test.
        order.ended = [&](const PassOutcome& outcome) { outcomes.append(outcome); };
        order.dropped = std::move(dropped);
        return order;
    };

    // Stopped while it runs.
    Passes().StartPass(orderOf({ File("a.png", "first") }));
    ASSERT_TRUE(WaitFor([&] { return m_sm->Requests().size() == 1; }));
    Passes().StopPass();
    // The stopped order is told at once, inside StopPass, with no rows.
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_TRUE(outcomes[0].stopped);
    EXPECT_TRUE(outcomes[0].rows.isEmpty());
    // Releasing lets the blocked handler return, so the server's thread is not left waiting.
    release(true);
    RunEventsFor(100);

    // Given up while it waits for the slot: it never begins.
    release(false);
    m_intake.pendingImages = { File("b.png", "second") };
    Passes().StartPass();
    ASSERT_TRUE(WaitFor([&] { return m_sm->Requests().size() == 2; }));
    auto dropped = std::make_shared<CancelToken>();
    Passes().StartPass(orderOf({ File("c.png", "third") }, dropped));
    EXPECT_EQ(Passes().WaitingPasses(), 1);
    // Cancelled while still queued: it is told it stopped, and it never sends a request (the count
    // stays at 2).
    dropped->Cancel();
    release(true);
    // Only the intake pass counts toward m_finished; the order stopped earlier never finished.
    ASSERT_TRUE(RunToEnd());
    RunEventsFor(100);
    ASSERT_EQ(outcomes.size(), 2);
    EXPECT_TRUE(outcomes[1].stopped);
    EXPECT_EQ(Passes().WaitingPasses(), 0);
    EXPECT_FALSE(Passes().LockHeld());
    EXPECT_EQ(m_sm->Requests().size(), 2u);
}

// New addresses (the services file changed) reach the passes that start afterwards; the
// pass that runs keeps the ones it started with, also when its slot was taken later.
TEST_F(UploadPass, NewAddressesWaitForTheNextPass)
{
    ServeSm(SmNamingLinksAfterTheImage());
    LoopbackServer moved(SmNamingLinksAfterTheImage());
    Endpoints elsewhere = m_endpoints;
    elsewhere.smUploadUrl = moved.UrlText("/api/upload");
    m_view.fileRows = 2;
    m_intake.pendingImages = { File("1.png", "one"), File("2.png", "two") };
    m_view.onCall = [&](const QString& call) {
        // Checking m_finished limits the switch to the first pass, which must keep uploading to
        // the old server.
        if (call.startsWith(QStringLiteral("Row ")) && m_finished == 0)
            Passes().SetEndpoints(elsewhere);
    };
    Passes().StartPass();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(m_view.rows, QStringList({ "https://i.sm.test/two.png", "https://i.sm.test/one.png" }));
    EXPECT_EQ(m_sm->Requests().size(), 2u);
    EXPECT_EQ(moved.Requests().size(), 0u);

    m_intake.pendingImages = { File("3.png", "three") };
    Passes().StartPass();
    ASSERT_TRUE(RunToEnd(2));
    EXPECT_EQ(m_sm->Requests().size(), 2u);
    // The pass started after SetEndpoints uploads to the moved server only.
    EXPECT_EQ(moved.Requests().size(), 1u);
}

// Many passes against a slow service, each stopped at a random moment: a stopped pass never
// reaches the view again, the slot is free after every stop, and the last pass runs through.
TEST_F(UploadPass, StressStoppingAtRandomMoments)
{
    // Seeded generators make the server delays and the stop moments the same on every run.
    auto random = std::make_shared<std::mt19937>(20261212);
    // Requests may come from more than one thread, so draws from the shared generator are
    // serialised.
    auto randomMutex = std::make_shared<std::mutex>();
    ServeSm(SmNamingLinksAfterTheImage([random, randomMutex](int) {
        int delay = 0;
        {
            const std::lock_guard lock(*randomMutex);
            delay = std::uniform_int_distribution<int>(0, 15)(*random);
        }
        QThread::msleep(delay);
    }));
    const QStringList files = { File("1.png", "one"), File("2.png", "two"), File("3.png", "three") };
    m_view.fileRows = 3;
    std::mt19937 pace(7);
    for (int round = 0; round < 100; ++round) {
        m_intake.pendingImages = files;
        Passes().StartPass();
        // Stops after 0 to 25 ms of events, at any point in the pass, possibly after the pass has
        // already finished.
        RunEventsFor(std::uniform_int_distribution<int>(0, 25)(pace));
        Passes().StopPass();
        ASSERT_FALSE(Passes().LockHeld()) << round;
        const qsizetype stoppedAt = m_view.calls.size();
        RunEventsFor(std::uniform_int_distribution<int>(0, 5)(pace));
        for (const QString& call : m_view.calls.mid(stoppedAt))
            ASSERT_EQ(call, QStringLiteral("HintVisible 0")) << "round " << round;
        m_view.calls.clear();
    }
    const int finishedBefore = m_finished; // a pass may have run through before its stop
    m_intake.pendingImages = files;
    Passes().StartPass();
    ASSERT_TRUE(RunToEnd(finishedBefore + 1));
    EXPECT_EQ(m_view.rows.size(), 3);
    // The final pass, with nothing stopping it, ends with the full Done sequence.
    EXPECT_EQ(m_view.calls.mid(m_view.calls.size() - Leaving("Done").size()), Leaving("Done"));
}

} // namespace
} // namespace skysail
