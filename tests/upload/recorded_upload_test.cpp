/*
 * Runs one full UploadPasses pass against a loopback SM service with a HistoryWriter attached. It
 * checks the rows shown and the history records read back through HistoryStore. It also tests the
 * helpers that decide whether a row is a link, name an entry, and map hosts to and from service
 * ids.
 */
#include "upload/recorded_upload.h"

#include "history/history_store.h"
#include "history/history_writer.h"
#include "settings/watermark_state.h"
#include "support/event_wait.h"
#include "support/loopback_server.h"
#include "support/multipart_reader.h"
#include "support/qt_printers.h"
#include "support/rows_view.h"
#include "upload/upload_passes.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace skysail {
namespace {

using test::CapturedRequest;
using test::Connection;
using test::HttpReply;
using test::LoopbackServer;

// Every link a pass brings back is in the history, with what it was made from; an error row
// is not.
TEST(RecordedUpload, APassLeavesARecordForEveryLink)
{
    // With the watermark off, the service receives each file's own bytes, which it uses to choose
    // its reply.
    SetWatermarkSwitch(kOff);
    LoopbackServer sm([](const CapturedRequest& request, Connection& connection) {
        const auto parts = test::ReadMultipart(request.Header("Content-Type"), request.body);
        const QByteArray content = parts && !parts->isEmpty() ? parts->first().content : QByteArray();
        if (content == "bad") {
            connection.Send(HttpReply(200, { "Content-Type: application/json" }, R"({"error":"文件格式错误"})"));
            return;
        }
        connection.Send(HttpReply(200, { "Content-Type: application/json" },
            R"({"data":{"url":"https://i.sm.test/)" + content + R"(.png"}})"));
    });
    Endpoints endpoints = DefaultEndpoints();
    endpoints.smUploadUrl = sm.UrlText("/api/upload?inajax=1&ssl=1");

    QTemporaryDir dir;
    const auto file = [&dir](const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    };
    const QString history = dir.filePath(QStringLiteral("history.sqlite3"));
    test::RowsView view; // SM ticked, file mode
    view.TickOnly(HostKind::SM);
    view.https = true;
    view.fileRows = 0;
    IntakeState intake;
    // 二.png holds "two", so its link ends in two.png while its record keeps the file's own name.
    intake.pendingImages = { file(QStringLiteral("one.png"), "one"), file(QStringLiteral("bad.png"), "bad"),
        file(QStringLiteral("二.png"), "two") };
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    {
        // The inner scope ends the writer and passes before HistoryStore opens the same file, and
        // WaitUntilIdle lets queued writes land first.
        HistoryWriter writer(history);
        UploadPasses passes(view, intake, endpoints);
        passes.SetHistory(&writer);
        passes.SetStopHintMilliseconds(10);
        int finished = 0;
        QObject::connect(&passes, &UploadPasses::PassFinished, [&finished] { ++finished; });
        passes.StartPass();
        // Waits until exactly one PassFinished has been seen.
        ASSERT_TRUE(test::WaitFor([&finished] { return finished == 1; }));
        ASSERT_TRUE(writer.WaitUntilIdle(30000));
    }
    // Rows come out in reverse order of pendingImages. The error row is the service's error text,
    // not a link.
    EXPECT_EQ(view.rows, QStringList({ "https://i.sm.test/two.png", "文件格式错误", "https://i.sm.test/one.png" }));

    HistoryStore store(history);
    ASSERT_TRUE(store.Open(false));
    const HistoryPage page = store.ReadPage({}, 0, 10);
    // Two records for three files, since the error row leaves none.
    ASSERT_EQ(page.rows.size(), 2u);
    // The first record on the page belongs to the last file uploaded, and its time is no earlier
    // than the other's.
    const HistoryRecord& two = page.rows[0];
    const HistoryRecord& one = page.rows[1];
    EXPECT_EQ(two.name, QStringLiteral("二.png"));
    EXPECT_EQ(two.source, intake.pendingImages[2]);
    EXPECT_EQ(two.link, QStringLiteral("https://i.sm.test/two.png"));
    EXPECT_EQ(two.service, QStringLiteral("sm"));
    // Three bytes, the length of "two".
    EXPECT_EQ(two.byteSize, 3);
    EXPECT_EQ(one.link, QStringLiteral("https://i.sm.test/one.png"));
    EXPECT_GE(one.time, before);
    EXPECT_LE(one.time, two.time);
}

TEST(RecordedUpload, OnlyAWebAddressWithAHostIsALink)
{
    // The scheme must be http or https in any case, a host must be present, and the row may
    // contain no space or line break.
    const struct
    {
        const char* row;
        bool link;
    } cases[] = {
        { "https://i.sm.test/a.png", true },
        { "HTTP://IMG.TEST/large/abc", true },
        { "http://files.test/files/a.png", true }, // a failure mark for the badge, still a link
        { "http://127.0.0.1:8080/a", true },
        { "https:///a.png", false },
        { "ftp://i.test/a.png", false },
        { "上传失败：连接被拒绝", false },
        { "http://i.test/a b.png", false },
        { "http://i.test/a.png\nmore", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsLinkRow(QString::fromUtf8(c.row)), c.link) << c.row;
}

TEST(RecordedUpload, AnEntryIsNamedAfterItsFileOrTheLastPartOfItsAddress)
{
    EXPECT_EQ(EntryName(QStringLiteral("/home/a/图片/截图 1.png"), false), QStringLiteral("截图 1.png"));
    // The last path segment is percent-decoded and the query dropped; with no segment left, the
    // host names the entry.
    EXPECT_EQ(EntryName(QStringLiteral("https://x.test/p/%E7%8C%AB.jpg?size=2"), true), QStringLiteral("猫.jpg"));
    EXPECT_EQ(EntryName(QStringLiteral("https://x.test/"), true), QStringLiteral("x.test"));
    // Each host's service id maps back to that host. An unknown id gives no host, and ServiceLabel
    // shows the id itself.
    for (HostKind host : { HostKind::Sinaimg, HostKind::SM, HostKind::Upload })
        EXPECT_EQ(HostByServiceId(ServiceId(host)), host);
    EXPECT_EQ(HostByServiceId(QStringLiteral("flickr")), std::nullopt);
    EXPECT_EQ(ServiceLabel(QStringLiteral("flickr")), QStringLiteral("flickr"));
}

} // namespace
} // namespace skysail
