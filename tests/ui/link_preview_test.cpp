#include "ui/link_list.h"

#include "support/loopback_server.h"
#include "support/picture_fixtures.h"
#include "support/qt_printers.h"
#include "support/recording_prompts.h"
#include "ui/background.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace skysail {
namespace {

using test::CapturedRequest;
using test::Connection;
using test::HttpReply;
using test::LoopbackServer;

// The link list with a visible preview box beside it, as the main window has them.
class LinkPreview : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window.resize(600, 400);
        auto* layout = new QVBoxLayout(&m_window);
        m_preview = new QLabel(&m_window);
        m_preview->setFixedSize(160, 128);
        m_links = new LinkList(
            m_prompts,
            [] {
                return std::array<bool, 3> { true, false, false };
            },
            m_preview, &m_window);
        layout->addWidget(m_links);
        layout->addWidget(m_preview);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }

    // Clicks the row with this text where it is drawn, and waits for the preview to settle.
    bool ClickRow(const QString& text)
    {
        const QList<QTreeWidgetItem*> found = m_links->findItems(text, Qt::MatchExactly);
        if (found.size() != 1)
            return false;
        m_links->scrollToItem(found.first());
        QSignalSpy shown(m_links, &LinkList::PreviewShown);
        QTest::mouseClick(m_links->viewport(), Qt::LeftButton, {}, m_links->visualItemRect(found.first()).center());
        return shown.count() > 0 || shown.wait(20000);
    }

    QWidget m_window;
    test::RecordingPrompts m_prompts;
    QLabel* m_preview = nullptr;
    LinkList* m_links = nullptr;
};

// Whatever a link's server sends, the box shows a picture fitted into it or stays empty; a
// picture bomb or an endless reply costs no more than the budget. Each hostile row follows
// a good one, so that an empty box means the row emptied it.
TEST_F(LinkPreview, ShowsOnlyAPictureWithinItsBudget)
{
    QImage red(320, 200, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QByteArray png = test::Encode(red, "png");
    LoopbackServer site([&](const CapturedRequest& request, Connection& connection) {
        if (request.target == "/red.png") {
            connection.Send(HttpReply(200, { "Content-Type: image/png" }, png));
        } else if (request.target == "/bomb.png") {
            // 28 megapixels in a few bytes: under Qt's own limit, over the preview's budget.
            connection.Send(HttpReply(200, { "Content-Type: image/png" }, test::GifClaiming(7000, 4000)));
        } else if (request.target == "/page.png") {
            connection.Send(HttpReply(200, {}, "<html>not a picture</html>"));
        } else {
            // A picture followed by a hundred mebibytes, past the cap: sent until the client
            // hangs up, and never shown cut off as if it were whole.
            connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 104857600\r\n\r\n" + png);
            const QByteArray chunk(1024 * 1024, 'x');
            for (int i = 0; i < 100; ++i)
                connection.Send(chunk);
        }
    });
    const QString good = site.UrlText("/red.png");
    const QString hostile[] = { site.UrlText("/bomb.png"), site.UrlText("/page.png"), site.UrlText("/huge.png") };
    for (const QString& row : hostile)
        m_links->InsertTop(row);
    m_links->InsertTop(good);

    for (const QString& row : hostile) {
        SCOPED_TRACE(row.toStdString());
        ASSERT_TRUE(ClickRow(good));
        const QImage seen = m_preview->pixmap().toImage();
        EXPECT_EQ(seen.size(), QSize(160, 100));
        EXPECT_EQ(seen.pixelColor(80, 50), QColor(Qt::red));
        ASSERT_TRUE(ClickRow(row));
        EXPECT_TRUE(m_preview->pixmap().isNull());
    }
}

// Rows hold error texts too, and a row could name a file or another scheme: only http(s)
// addresses are fetched.
TEST_F(LinkPreview, FetchesOnlyWebAddresses)
{
    QImage red(32, 32, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QByteArray png = test::Encode(red, "png");
    LoopbackServer site(LoopbackServer::Canned(HttpReply(200, { "Content-Type: image/png" }, png)));
    const QString good = site.UrlText("/red.png");
    const QString port = QString::number(site.Port());
    const QString others[] = {
        QStringLiteral("file:///etc/hostname"),
        QStringLiteral("ftp://127.0.0.1:%1/red.png").arg(port),
        QStringLiteral("127.0.0.1:%1/red.png").arg(port),
        QStringLiteral("上传失败：连接被拒绝"),
    };
    for (const QString& row : others)
        m_links->InsertTop(row);
    m_links->InsertTop(good);

    for (const QString& row : others) {
        SCOPED_TRACE(row.toStdString());
        ASSERT_TRUE(ClickRow(good));
        ASSERT_FALSE(m_preview->pixmap().isNull());
        const std::size_t asked = site.Requests().size();
        ASSERT_TRUE(ClickRow(row));
        EXPECT_TRUE(m_preview->pixmap().isNull());
        EXPECT_EQ(site.Requests().size(), asked);
    }
}

// An object that can tell how many connections watch its end.
class Watched : public QObject
{
public:
    int Watchers() const { return receivers(SIGNAL(destroyed(QObject*))); }
};

// Every run used to leave a connection on its window's end, one per preview click, for as
// long as the window lived.
TEST(RunInBackgroundTest, LeavesNoConnectionBehindOnceItsWorkIsDone)
{
    Watched context;
    const int before = context.Watchers();
    int done = 0;
    for (int i = 0; i < 20; ++i) {
        RunInBackground<int>(
            &context, std::make_shared<CancelToken>(), [i](std::shared_ptr<const CancelToken>) { return i; },
            [&done](int) { ++done; });
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return done == 20; }, 10000));
    EXPECT_EQ(context.Watchers(), before);
}

} // namespace
} // namespace skysail
