/*
 * Tests the main window's upload pass and its link list by clicking real widgets. The window's SM
 * upload address points at a loopback server whose replies the test can hold back. The fixture
 * builds and shows the window on first use, so every test shares one set-up path. A test holds the
 * server, clicks, and waits for a request or for `PassFinished`; while the pass is stuck there it
 * checks the button caption, labels, enabled states and the float window's record, then releases
 * and checks the end state.
 */
#include "ui/main_window.h"

#include "support/event_wait.h"
#include "support/loopback_server.h"
#include "support/qt_printers.h"
#include "support/recording_prompts.h"
#include "support/window_helpers.h"
#include "ui/link_list.h"
#include "upload/upload_passes.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace skysail {
namespace {

using test::WaitFor;

using test::CapturedRequest;
using test::Connection;
using test::HttpReply;
using test::LoopbackServer;

// An SM service whose uploads wait while the test holds them back.
class HeldSm
{
public:
    // The handler runs while a request waits for its reply. It blocks until `Release`, so a test
    // can look at the window mid-pass.
    HeldSm()
        : server([this](const CapturedRequest&, Connection& connection) {
            std::unique_lock lock(m_mutex);
            // Waits at most ten seconds, then replies anyway, so a test that never releases cannot
            // stall the server for good. The predicate returns at once when nothing is held and
            // covers spurious wakeups.
            m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return !m_holding; });
            // The counter is raised under the lock, so replies are numbered 1, 2 and so on in the
            // order they are sent. The link sits at `data.url` in the JSON.
            connection.Send(HttpReply(
                200, {}, R"({"data":{"url":"https://i.sm.test/)" + QByteArray::number(++m_count) + R"(.png"}})"));
        })
    { }
    // Releases on destruction so any held handler replies now instead of waiting out its ten
    // seconds.
    ~HeldSm() { Release(); }
    void Hold()
    {
        const std::lock_guard lock(m_mutex);
        m_holding = true;
    }
    void Release()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_holding = false;
        }
        // Notifies after the lock is dropped, so woken handlers can take the mutex at once.
        m_changed.notify_all();
    }

    LoopbackServer server;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false;
    int m_count = 0;
};

// `m_sm` is declared first, so it is destroyed last, after the window that sends uploads to it.
class MainWindowPass : public ::testing::Test
{
protected:
    MainWindow& Window()
    {
        if (!m_window) {
            // Only the SM upload address is redirected; every other endpoint keeps its default.
            Endpoints endpoints = DefaultEndpoints();
            endpoints.smUploadUrl = m_sm.server.UrlText("/api/upload");
            m_window = std::make_unique<MainWindow>(
                SettingsFolder(m_dir.filePath(QStringLiteral("Skysail"))), m_prompts, m_intake, &m_float, endpoints);
            // Shown at once so `isVisible` checks in the tests mean something.
            m_window->show();
        }
        return *m_window;
    }
    template <typename T> T* Find(const char* name)
    {
        T* found = Window().findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString Caption() { return Find<QPushButton>("超级按钮_上传")->text(); }
    QString File(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("picture bytes of " + name.toUtf8());
        return path;
    }
    // Aims at the centre of the row's rectangle in the viewport. A right button gets only a press,
    // because the press is the event that copies all rows.
    void ClickRow(int row, Qt::MouseButton button)
    {
        LinkList* list = Window().Links();
        const QRect place = list->visualItemRect(list->topLevelItem(row));
        if (button == Qt::RightButton)
            QTest::mousePress(list->viewport(), button, Qt::NoModifier, place.center());
        else
            QTest::mouseClick(list->viewport(), button, Qt::NoModifier, place.center());
    }

    HeldSm m_sm;
    QTemporaryDir m_dir;
    test::RecordingPrompts m_prompts;
    IntakeState m_intake;
    test::RecordingFloat m_float;
    std::unique_ptr<MainWindow> m_window;
};

// The idle and running states of the window follow the pass, from the upload button on.
TEST_F(MainWindowPass, TheUploadButtonRunsAWholePass)
{
    QTest::mouseClick(Find<QRadioButton>("单选框_SM"), Qt::LeftButton);
    EXPECT_TRUE(m_float.hostMarks[static_cast<int>(HostKind::SM)]);
    // Two pending images, with matching rows added by hand to the file list.
    m_intake.pendingImages = { File(QStringLiteral("a.png")), File(QStringLiteral("b.png")) };
    auto* files = Find<QTreeWidget>("超级列表框_文件列表框");
    files->addTopLevelItem(new QTreeWidgetItem(QStringList { "a.png" }));
    files->addTopLevelItem(new QTreeWidgetItem(QStringList { "b.png" }));
    // Held before the click, so the first upload waits and the second is not yet sent.
    m_sm.Hold();
    QSignalSpy finished(&Window().Passes(), &UploadPasses::PassFinished);

    QTest::mouseClick(Find<QPushButton>("超级按钮_上传"), Qt::LeftButton);
    // Exactly one request has arrived, so the pass is on picture 1 of 2, as the hint text expects.
    ASSERT_TRUE(WaitFor([&] { return m_sm.server.Requests().size() == 1; }));
    EXPECT_EQ(Caption(), QStringLiteral("停  止"));
    EXPECT_EQ(Find<QLabel>("透明标签_状态")->text(), QStringLiteral("  |   状态：正在上传"));
    EXPECT_TRUE(Find<QLabel>("透明标签_上传提示")->isVisible());
    EXPECT_EQ(Find<QLabel>("透明标签_上传提示")->text(), QStringLiteral("请稍等，共2张图片，正在上传第1张图片"));
    // During a pass the service choice, clear, watermark and drop target are disabled; the format
    // and option boxes stay usable.
    for (const char* name :
        { "超级按钮_清空", "超级按钮_水印", "单选框_偷揉图床", "单选框_SM", "单选框_Upload", "拖放对象1" })
        EXPECT_FALSE(Find<QWidget>(name)->isEnabled()) << name;
    EXPECT_FALSE(Find<QAction>("添加图片")->isEnabled());
    for (const char* name : { "单选框_纯链接", "选择框_网络图片", "选择框1", "选择框_HTTPS" })
        EXPECT_TRUE(Find<QWidget>(name)->isEnabled()) << name;
    EXPECT_FALSE(m_float.items[0]);
    EXPECT_FALSE(m_float.items[1]);

    m_sm.Release();
    ASSERT_TRUE(WaitFor([&] { return finished.size() == 1; }));
    EXPECT_EQ(Caption(), QStringLiteral("上  传"));
    EXPECT_EQ(Find<QLabel>("透明标签_状态")->text(), QStringLiteral("  |   状态：上传完成"));
    EXPECT_EQ(Find<QLabel>("透明标签_上传提示")->text(), QStringLiteral("图片上传任务已结束"));
    EXPECT_FALSE(Find<QLabel>("透明标签_上传提示")->isVisible());
    // Each reply carries an https link, yet the rows read http. The second reply is on top.
    EXPECT_EQ(Window().Links()->Rows(), QStringList({ "http://i.sm.test/2.png", "http://i.sm.test/1.png" }));
    for (const char* name : { "超级按钮_清空", "超级按钮_水印", "单选框_SM", "拖放对象1" })
        EXPECT_TRUE(Find<QWidget>(name)->isEnabled()) << name;
    EXPECT_TRUE(m_float.items[0] && m_float.items[1]);
    EXPECT_EQ(m_float.badges, QList<Badge>({ Badge::Uploading, Badge::Done }));
    // The pass records exactly one wait of 1000.
    EXPECT_EQ(m_prompts.waits, QList<int>({ 1000 }));
}

TEST_F(MainWindowPass, TheUploadButtonNarrowsAWideAddressBoxFirst)
{
    auto* box = Window().findChild<QWidget*>(QStringLiteral("编辑框_网络图片"));
    QTest::mouseClick(Find<QCheckBox>("选择框_网络图片"), Qt::LeftButton);
    // Ticking the network box widens the address box to 681.
    ASSERT_EQ(box->width(), 681);
    QSignalSpy finished(&Window().Passes(), &UploadPasses::PassFinished);
    QTest::mouseClick(Find<QPushButton>("超级按钮_上传"), Qt::LeftButton);
    // The click narrows it back to 204, its laid-out width, before the pass starts.
    EXPECT_EQ(box->width(), 204);
    EXPECT_TRUE(finished.wait(5000)); // nothing pending: the empty pass
}

TEST_F(MainWindowPass, TheButtonStopsARunningPass)
{
    QTest::mouseClick(Find<QRadioButton>("单选框_SM"), Qt::LeftButton);
    m_intake.pendingImages = { File(QStringLiteral("a.png")), File(QStringLiteral("b.png")) };
    m_sm.Hold();
    QTest::mouseClick(Find<QPushButton>("超级按钮_上传"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return m_sm.server.Requests().size() == 1; }));

    // A second click while the first upload is held stops the pass.
    QTest::mouseClick(Find<QPushButton>("超级按钮_上传"), Qt::LeftButton);
    EXPECT_EQ(Caption(), QStringLiteral("上  传"));
    EXPECT_FALSE(Window().Passes().LockHeld());
    // Neither "正在上传" nor "上传完成": the pass did not finish.
    EXPECT_EQ(Find<QLabel>("透明标签_状态")->text(), QStringLiteral("  |   状态：已停止"));
    EXPECT_EQ(Find<QLabel>("透明标签_上传提示")->text(), QStringLiteral("图片上传任务已被停止"));
    EXPECT_TRUE(Find<QWidget>("超级按钮_清空")->isEnabled());
    EXPECT_EQ(m_float.badges.last(), Badge::Stopped);
    // The held upload now gets its reply. The test waits up to 3000 ms for the hint to hide, then
    // 100 ms more for any late row.
    m_sm.Release();
    EXPECT_TRUE(WaitFor([&] { return !Find<QLabel>("透明标签_上传提示")->isVisible(); }, 3000));
    QTest::qWait(100);
    EXPECT_TRUE(Window().Links()->Rows().isEmpty()); // the stopped upload's row never comes
}

TEST_F(MainWindowPass, ClicksCopyOneRowAndRightPressesCopyAllInTheCheckedFormat)
{
    LinkList* links = Window().Links();
    // Each insert goes on top, so the rows read a, b, c: row 1 is "b" and row 2 is "c".
    for (const char* row : { "c", "b", "a" })
        links->InsertTop(QString::fromLatin1(row));

    // A right press with no row selected copies nothing and says nothing.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    // With three short rows, the point (200, 300) lies below every row, so no row is under the
    // press.
    QTest::mousePress(links->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(200, 300));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_TRUE(m_prompts.messages.isEmpty());

    const struct
    {
        const char* button;
        const char* one; // row "b"
        const char* all;
    } cases[] = {
        { "单选框_纯链接", "b", "a\r\nb\r\nc\r\n" },
        { "单选框_HTML", "<img src=\"b\"/>", "<img src=\"a\" />\r\n<img src=\"b\" />\r\n<img src=\"c\" />\r\n" },
        { "单选框_UBB", "[IMG]b.jpg[/IMG]", "[img]a[/img]\r\n[img]b[/img]\r\n[img]c[/img]\r\n" },
    };
    // For each format: a left click copies only its row, a right press copies every row followed
    // by CRLF and gives one information message. The expected single-row and all-row strings
    // differ in form.
    for (const auto& c : cases) {
        QTest::mouseClick(Find<QRadioButton>(c.button), Qt::LeftButton);
        ClickRow(1, Qt::LeftButton);
        EXPECT_EQ(QApplication::clipboard()->text(), QString::fromLatin1(c.one)) << c.button;
        m_prompts.messages.clear();
        ClickRow(2, Qt::RightButton);
        EXPECT_EQ(QApplication::clipboard()->text(), QString::fromLatin1(c.all)) << c.button;
        ASSERT_EQ(m_prompts.messages.size(), 1);
        EXPECT_EQ(m_prompts.messages[0].text, QStringLiteral("全部链接已复制到剪辑版"));
        EXPECT_EQ(m_prompts.messages[0].icon, PromptIcon::Information);
    }
    // The float window's copy: everything, quietly; an empty list leaves the clipboard.
    m_prompts.messages.clear();
    // Uses the last checked format, UBB, and shows no message. On an empty list the clipboard
    // keeps its old text.
    Window().CopyAllQuietly();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("[img]a[/img]\r\n[img]b[/img]\r\n[img]c[/img]\r\n"));
    links->clear();
    Window().CopyAllQuietly();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("[img]a[/img]\r\n[img]b[/img]\r\n[img]c[/img]\r\n"));
    EXPECT_TRUE(m_prompts.messages.isEmpty());
}

TEST_F(MainWindowPass, ThePreviewShowsTheClickedLinksPicture)
{
    // 320 by 200 red, kept in aspect when fitted into the 160 by 128 box: both sides halve, giving
    // 160 by 100 with centre (80, 50).
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    // Only `/red.png` gets the picture; any other path gets a 404 with an HTML body.
    LoopbackServer pictures([png](const CapturedRequest& request, Connection& connection) {
        if (request.target == "/red.png")
            connection.Send(HttpReply(200, { "Content-Type: image/png" }, png));
        else
            connection.Send(HttpReply(404, {}, "<html>gone</html>"));
    });
    LinkList* links = Window().Links();
    links->InsertTop(pictures.UrlText("/gone.png"));
    // Inserted last, so the red picture is row 0 and the missing one is row 1.
    links->InsertTop(pictures.UrlText("/red.png"));
    auto* preview = Find<QLabel>("图片框_预览图");

    ClickRow(0, Qt::LeftButton); // preview box hidden: nothing is fetched
    QTest::qWait(100);
    EXPECT_EQ(pictures.Requests().size(), 0u);

    // Ticking this box shows the preview, and only then does a click fetch.
    QTest::mouseClick(Find<QCheckBox>("选择框1"), Qt::LeftButton);
    QSignalSpy shown(links, &LinkList::PreviewShown);
    ClickRow(0, Qt::LeftButton);
    ASSERT_TRUE(shown.wait(5000));
    const QImage seen = preview->pixmap().toImage();
    EXPECT_EQ(seen.size(), QSize(160, 100)); // fitted into the 160 by 128 box
    EXPECT_EQ(seen.pixelColor(80, 50), QColor(Qt::red));

    // The 404 body does not decode as an image, so the preview pixmap is null.
    ClickRow(1, Qt::LeftButton); // an error page is no picture: the box empties
    ASSERT_TRUE(shown.wait(5000));
    EXPECT_TRUE(preview->pixmap().isNull());
}

} // namespace
} // namespace skysail
