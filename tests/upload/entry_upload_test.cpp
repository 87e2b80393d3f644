/*
 * Tests UploadEntry against a loopback SM upload service, checking both the row text it returns
 * and the image bytes that actually reached the service. The fixture creates files in a temporary
 * folder and points the SM upload endpoint at the loopback server. That server keeps every request
 * across all cases, so each case counts the requests before its call and inspects only the ones
 * that arrive after. Local entries cover regular, oversized and non-regular files. Downloaded
 * entries are served by a second loopback server whose replies vary by path.
 */
#include "upload/entry_upload.h"

#include "services/image_prep.h"
#include "support/loopback_server.h"
#include "support/multipart_reader.h"
#include "support/qt_printers.h"
#include "support/special_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace skysail {
namespace {

using test::CapturedRequest;
using test::Connection;
using test::HttpReply;
using test::LoopbackServer;

// The link in every canned reply, so a case that expects it as its row means the upload went
// through.
constexpr const char* kLink = "https://i.sm.test/x.png";

// Context whose HTTPS check always passes, whose failed badge does nothing, and whose watermark is
// whatever the test stores in the public field.
class PlainContext final : public ServiceContext
{
public:
    bool HttpsChecked() override { return true; }
    WatermarkSnapshot Watermark() override { return watermark; }
    void ShowFailedBadge() override { }

    WatermarkSnapshot watermark;
};

// An SM service on loopback: every upload gets the same link; what was uploaded is kept.
class EntryUpload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Every SM upload in these tests goes to the loopback server, never off the machine.
        m_endpoints.smUploadUrl = m_sm.UrlText("/api/upload");
    }

    QString File(const QString& name, const QByteArray& bytes) const
    {
        QFile file(m_dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // Resize sets the file's length without the test writing the bytes, so the 2 GiB case needs no
    // real data.
    QString Sparse(const QString& name, qint64 size) const
    {
        QFile file(m_dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
        return file.fileName();
    }

    // The image bytes of each upload that reached the service.
    QList<QByteArray> Uploaded() const { return test::FirstPartContents(m_sm.Requests()); }

    QTemporaryDir m_dir;
    // The server answers every request with JSON whose data.url is kLink.
    LoopbackServer m_sm { LoopbackServer::Canned(
        HttpReply(200, { "Content-Type: application/json" }, QByteArray(R"({"data":{"url":")") + kLink + "\"}}")) };
    Endpoints m_endpoints = DefaultEndpoints();
    PlainContext m_context;
};

// Only regular files are read, and only up to the cap; what is no regular file reads as an
// unreadable file (empty bytes for the client) at once, never blocking on a FIFO or reading
// /dev/zero without end.
TEST_F(EntryUpload, LocalFilesAreReadOnlyWhenRegularAndWithinTheCap)
{
    const QString fifo = test::MakeNonRegularEntry(m_dir.path(), QStringLiteral("fifo.png"));
    ASSERT_FALSE(fifo.isEmpty());
    const QString folder = m_dir.filePath(QStringLiteral("a.png"));
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("a.png")));
    const QString zero = m_dir.filePath(QStringLiteral("zero.png"));
    // The /dev/zero case is added below only where this link could be made.
    const bool hasZero = test::LinkToEndlessDevice(zero);
    struct Case
    {
        const char* what;
        QString path;
        bool watermark;
        QString row;
        std::optional<QByteArray> uploaded;
    };
    // Oversized files fail before any upload, and the row gives the size in MB: 2 GiB shows as
    // 2048 MB, while 64 MiB plus one byte shows as 65 MB, so the figure is rounded up. A folder
    // reads as empty bytes, just like a FIFO.
    std::vector<Case> cases = {
        { "a picture", File(QStringLiteral("p.png"), "PNGDATA"), false, kLink, QByteArray("PNGDATA") },
        { "2 GiB", Sparse(QStringLiteral("big.png"), 2LL << 30), false, "上传失败：文件过大（2048 MB）", {} },
        { "a byte over 64 MiB", Sparse(QStringLiteral("over.png"), (64LL << 20) + 1), false,
            "上传失败：文件过大（65 MB）", {} },
        { "a FIFO, watermark on", fifo, true, kEmptyImageError, {} },
        { "a FIFO, watermark off", fifo, false, kLink, QByteArray() },
        { "a folder", folder, false, kLink, QByteArray() },
    };
    if (hasZero)
        cases.push_back({ "a link to /dev/zero", zero, false, kLink, QByteArray() });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The server's request list only grows, so this count marks where this case's uploads
        // begin.
        const std::size_t before = m_sm.Requests().size();
        // Only the FIFO cases depend on this setting: with the watermark on, the empty bytes yield
        // kEmptyImageError and nothing is posted; with it off, they are posted as they are.
        m_context.watermark = { c.watermark ? kOn : kOff, BuiltInWatermark() };
        // False says c.path is a local file; the download test passes true for a web address.
        EXPECT_EQ(UploadEntry(HostKind::SM, c.path, false, m_context, m_endpoints), c.row);
        const QList<QByteArray> uploaded = Uploaded().mid(qsizetype(before));
        // An empty optional means no upload at all, while an empty QByteArray means one upload
        // with no bytes.
        EXPECT_EQ(uploaded.size(), c.uploaded ? 1 : 0);
        // If the size check already failed, this guard keeps first() from being called on an empty
        // list.
        if (c.uploaded && !uploaded.isEmpty()) {
            EXPECT_EQ(uploaded.first(), *c.uploaded);
        }
    }
}

// With the watermark off a download is posted as it came: only a picture may be, and only
// one within the download cap. An address from a web page could name a router's page.
TEST_F(EntryUpload, OnlyADownloadedPictureIsPosted)
{
    // The PNG signature plus four bytes, twelve bytes in all.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + "rest";
    const QByteArray gif = "GIF89a....";
    // The routes show that the Content-Type header does not decide the outcome: /g has none and is
    // posted, while /router.png claims image/png, carries HTML and is refused.
    LoopbackServer site([&](const CapturedRequest& request, Connection& connection) {
        if (request.target == "/p.png")
            connection.Send(HttpReply(200, { "Content-Type: image/png" }, png));
        else if (request.target == "/g")
            connection.Send(HttpReply(200, {}, gif));
        else if (request.target == "/router.png")
            connection.Send(HttpReply(200, { "Content-Type: image/png" }, "<html>admin: secret</html>"));
        else if (request.target == "/empty.png")
            connection.Send(HttpReply(200));
        else
            connection.Send(HttpReply(200, {}, png + QByteArray(kMaxPictureReplyBytes, 'x')));
    });
    struct Case
    {
        const char* path;
        QString row;
        std::optional<QByteArray> uploaded;
    };
    const Case cases[] = {
        { "/p.png", kLink, png },
        { "/g", kLink, gif },
        { "/router.png", "下载失败：不是图片", {} },
        { "/empty.png", "下载失败：不是图片", {} },
        { "/huge.png", "下载失败：服务器回复过大", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::size_t before = m_sm.Requests().size();
        // True marks the entry as a web address, so UploadEntry downloads it before posting.
        EXPECT_EQ(UploadEntry(HostKind::SM, site.UrlText(c.path), true, m_context, m_endpoints), c.row);
        const QList<QByteArray> uploaded = Uploaded().mid(qsizetype(before));
        EXPECT_EQ(uploaded.size(), c.uploaded ? 1 : 0);
        if (c.uploaded && !uploaded.isEmpty()) {
            EXPECT_EQ(uploaded.first(), *c.uploaded);
        }
    }
}

} // namespace
} // namespace skysail
