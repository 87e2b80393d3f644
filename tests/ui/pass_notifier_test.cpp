#include "ui/pass_notifier.h"

#include "support/loopback_server.h"
#include "support/qt_printers.h"
#include "support/recording_prompts.h"
#include "support/window_helpers.h"
#include "ui/clipboard_upload.h"
#include "ui/float_window.h"
#include "ui/link_list.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/prompts.h"
#include "ui/tray_icon.h"
#include "upload/upload_passes.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>

namespace skysail {
namespace {

using test::CapturedRequest;
using test::Connection;
using test::HttpReply;
using test::LoopbackServer;

TEST(PassNotice, SaysHowThePassWentFromItsRows)
{
    const struct
    {
        const char* what;
        QStringList rowsNewestFirst;
        std::optional<PassNotice> notice;
    } cases[] = {
        { "no rows", {}, std::nullopt },
        { "one link", { "http://i.test/a.png" }, PassNotice { "上传完成：1 张", "http://i.test/a.png", false } },
        { "the first link is the first picture's",
            { "http://i.test/c.png", "http://i.test/b.png", "http://i.test/a.png" },
            PassNotice { "上传完成：3 张", "http://i.test/a.png", false } },
        { "one failed of two", { "上传失败：连接被拒绝", "http://i.test/a.png" },
            PassNotice { "上传失败：1 张", "上传失败：连接被拒绝\n上传完成：1 张", true } },
        { "all failed, the first reason", { "下载失败：HTTP 404", "上传文件失败" },
            PassNotice { "上传失败：2 张", "上传文件失败", true } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<PassNotice> notice = NoticeForRows(c.rowsNewestFirst);
        ASSERT_EQ(notice.has_value(), c.notice.has_value());
        if (!notice)
            continue;
        EXPECT_EQ(notice->title, c.notice->title);
        EXPECT_EQ(notice->body, c.notice->body);
        EXPECT_EQ(notice->failed, c.notice->failed);
    }
}

// The program against an SM stand-in that links every upload, refuses the ones whose body
// holds "refuse", and serves a picture for every GET (the addresses of network mode).
class Desktop : public ::testing::Test
{
protected:
    Desktop()
    {
        Endpoints endpoints = DefaultEndpoints();
        endpoints.smUploadUrl = m_sm.UrlText("/api/upload");
        m_program = std::make_unique<Program>(
            SettingsFolder(m_dir.filePath(QStringLiteral("Skysail"))), m_prompts, endpoints);
        m_program->Main().Select(HostKind::SM, SelectionSource::RadioButton);
    }

    QString Picture(const QString& name, const QByteArray& marker = "pixels")
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(marker);
        return path;
    }
    // Copied files, as a file manager puts them on the clipboard.
    static QMimeData* CopiedFiles(const QStringList& paths)
    {
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        data->setUrls(urls);
        return data;
    }
    MainWindow& Main() { return m_program->Main(); }
    QStringList Rows() { return Main().Links()->Rows(); }
    // Runs events until the next pass finishes.
    bool PassFinishes()
    {
        QSignalSpy finished(&Main().Passes(), &UploadPasses::PassFinished);
        return finished.wait(10000);
    }

    QTemporaryDir m_dir;
    test::RecordingPrompts m_prompts;
    std::atomic<int> m_uploads = 0;
    LoopbackServer m_sm { [this](const CapturedRequest& request, Connection& connection) {
        if (request.method == "GET") {
            connection.Send(
                HttpReply(200, { "Content-Type: image/png" }, QByteArray("\x89PNG\r\n\x1a\n", 8) + "pixels"));
            return;
        }
        if (request.body.contains("refuse")) {
            connection.Send(HttpReply(200, {}, R"({"error":"上传失败：太大了"})"));
            return;
        }
        const int n = ++m_uploads;
        connection.Send(HttpReply(
            200, {}, QByteArray(R"({"data":{"url":"https://i.sm.test/)") + QByteArray::number(n) + R"(.png"}})"));
    } };
    std::unique_ptr<Program> m_program;
};

// A notification is asked for exactly when the pass ends while the main window is hidden or
// minimized; none while it is in front.
TEST_F(Desktop, NotifiesOnlyWhileTheMainWindowIsAway)
{
    enum class Shown
    {
        Hidden,
        Minimized,
        InFront
    };
    const struct
    {
        Shown shown;
        QByteArray marker;
        int notices;
        const char* title;
        const char* body;
    } cases[] = {
        { Shown::Hidden, "pixels", 1, "上传完成：1 张", "http://i.sm.test/1.png" },
        { Shown::InFront, "pixels", 0, "", "" },
        { Shown::Minimized, "refuse", 1, "上传失败：1 张", "上传失败：太大了" },
        { Shown::InFront, "refuse", 0, "", "" },
        { Shown::Minimized, "pixels", 1, "上传完成：1 张", "http://i.sm.test/3.png" },
    };
    int picture = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.shown));
        switch (c.shown) {
        case Shown::Hidden:
            Main().hide();
            break;
        case Shown::Minimized:
            Main().showMinimized();
            break;
        case Shown::InFront:
            m_program->ShowMain();
            break;
        }
        QSignalSpy asked(&m_program->Tray(), &TrayIcon::NoticeAsked);
        test::DropFilesOn(m_program->Float(), { Picture(QStringLiteral("p%1.png").arg(++picture), c.marker) });
        ASSERT_TRUE(PassFinishes());
        ASSERT_EQ(asked.count(), c.notices);
        if (c.notices == 1) {
            EXPECT_EQ(asked.at(0).at(0).toString(), QString::fromUtf8(c.title));
            EXPECT_EQ(asked.at(0).at(1).toString(), QString::fromUtf8(c.body));
        }
    }
}

TEST_F(Desktop, TheTrayCarriesTheFloatWindowsMenu)
{
    EXPECT_EQ(m_program->Tray().Menu(), m_program->Float().Menu());
    EXPECT_NE(m_program->Float().Menu()->findChild<QAction*>(QStringLiteral("退出")), nullptr);
}

// skysail-paste --clipboard: what the clipboard holds goes up, as Ctrl+V would take it in,
// and the links come back on the clipboard in the ticked format, told by a notification,
// also with the main window in front.
TEST_F(Desktop, TheClipboardGoesUpAndItsLinksComeBack)
{
    const QString a = Picture(QStringLiteral("a.png"));
    const QString b = Picture(QStringLiteral("b.jpg"));
    const auto picture = [] {
        auto* data = new QMimeData;
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::red);
        data->setImageData(image);
        return data;
    };
    const auto files = [&] { return CopiedFiles({ a, b }); };
    const auto addresses = [&] {
        auto* data = new QMimeData;
        data->setText(m_sm.UrlText("/x.png") + QStringLiteral("\n") + m_sm.UrlText("/y.png"));
        return data;
    };
    const struct
    {
        const char* what;
        std::function<QMimeData*()> data;
        LinkFormat format;
        bool inFront;
        int uploads;
        const char* clipboard;
        const char* firstLink;
    } cases[] = {
        { "a picture", picture, LinkFormat::Html, false, 1, "<img src=\"http://i.sm.test/1.png\" />\r\n",
            "http://i.sm.test/1.png" },
        { "copied files", files, LinkFormat::Plain, true, 2, "http://i.sm.test/3.png\r\nhttp://i.sm.test/2.png\r\n",
            "http://i.sm.test/2.png" },
        { "lines of addresses", addresses, LinkFormat::Ubb, false, 2,
            "[img]http://i.sm.test/5.png[/img]\r\n[img]http://i.sm.test/4.png[/img]\r\n", "http://i.sm.test/4.png" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.inFront)
            m_program->ShowMain();
        else
            Main().hide();
        Main().Select(c.format, SelectionSource::MenuItem);
        QApplication::clipboard()->setMimeData(c.data());
        QSignalSpy asked(&m_program->Tray(), &TrayIcon::NoticeAsked);
        const int before = m_uploads;

        m_program->UploadClipboard();
        EXPECT_TRUE(m_program->Notifier().ExpectsClipboardPass());
        ASSERT_TRUE(PassFinishes());

        ASSERT_EQ(m_uploads - before, c.uploads);
        EXPECT_EQ(Rows().size(), c.uploads);
        EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(c.clipboard));
        ASSERT_EQ(asked.count(), 1);
        EXPECT_EQ(asked.at(0).at(0).toString(), QStringLiteral("上传完成：%1 张").arg(c.uploads));
        EXPECT_EQ(asked.at(0).at(1).toString(), QString::fromUtf8(c.firstLink) + u'\n' + kLinksCopiedLine);
        EXPECT_FALSE(m_program->Notifier().ExpectsClipboardPass());
    }
    // The picture was kept among the pasted pictures and went up from there.
    EXPECT_EQ(m_sm.Requests().size(), 7u); // five uploads and the two addresses fetched
}

// What cannot go up is said by a notification, and the clipboard keeps what it held: text
// that is no address, a copied file that is no picture, a pass already running, and a pass
// in which every upload failed.
TEST_F(Desktop, TheClipboardStaysWhenNothingGoesUp)
{
    const auto text = [](const QString& t) {
        auto* data = new QMimeData;
        data->setText(t);
        return data;
    };
    Main().hide();

    for (QMimeData* data :
        { text(QStringLiteral("just words")), CopiedFiles({ Picture(QStringLiteral("notes.txt")) }) }) {
        const QString held = data->text();
        QApplication::clipboard()->setMimeData(data);
        QSignalSpy asked(&m_program->Tray(), &TrayIcon::NoticeAsked);
        m_program->UploadClipboard();
        ASSERT_EQ(asked.count(), 1);
        EXPECT_EQ(asked.at(0).at(1).toString(), kClipboardEmptyNotice);
        EXPECT_FALSE(Main().Passes().LockHeld());
        EXPECT_FALSE(m_program->Notifier().ExpectsClipboardPass());
        EXPECT_EQ(QApplication::clipboard()->text(), held);
    }

    // Busy: a float drop's pass runs.
    test::DropFilesOn(m_program->Float(), { Picture(QStringLiteral("running.png")) });
    ASSERT_TRUE(Main().Passes().LockHeld());
    QApplication::clipboard()->setMimeData(CopiedFiles({ Picture(QStringLiteral("later.png")) }));
    {
        QSignalSpy asked(&m_program->Tray(), &TrayIcon::NoticeAsked);
        m_program->UploadClipboard();
        ASSERT_EQ(asked.count(), 1);
        EXPECT_EQ(asked.at(0).at(1).toString(), kClipboardBusyNotice);
        EXPECT_FALSE(m_program->Notifier().ExpectsClipboardPass());
    }
    ASSERT_TRUE(PassFinishes()); // the float drop's, told as such
    EXPECT_EQ(m_uploads, 1);

    // Every upload failed: told, and the picture's file stays on the clipboard.
    const QString refused = Picture(QStringLiteral("refused.png"), "refuse");
    QApplication::clipboard()->setMimeData(CopiedFiles({ refused }));
    QSignalSpy asked(&m_program->Tray(), &TrayIcon::NoticeAsked);
    m_program->UploadClipboard();
    ASSERT_TRUE(PassFinishes());
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toString(), QStringLiteral("上传失败：1 张"));
    EXPECT_EQ(asked.at(0).at(1).toString(), QStringLiteral("上传失败：太大了"));
    EXPECT_EQ(QApplication::clipboard()->mimeData()->urls(), QList<QUrl>({ QUrl::fromLocalFile(refused) }));
}

// A clipboard pass that is stopped copies nothing, and the next pass is no longer taken for it.
TEST_F(Desktop, AStoppedClipboardPassIsForgotten)
{
    LoopbackServer hanging([](const CapturedRequest&, Connection& connection) { connection.Stall(); });
    Endpoints endpoints = DefaultEndpoints();
    endpoints.smUploadUrl = hanging.UrlText("/api/upload");
    m_program
        = std::make_unique<Program>(SettingsFolder(m_dir.filePath(QStringLiteral("Skysail"))), m_prompts, endpoints);
    m_program->Main().Select(HostKind::SM, SelectionSource::RadioButton);
    QApplication::clipboard()->setMimeData(CopiedFiles({ Picture(QStringLiteral("a.png")) }));

    m_program->UploadClipboard();
    ASSERT_TRUE(m_program->Notifier().ExpectsClipboardPass());
    // The pass steps through the UI thread: events must run while it gets to the request.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hanging.Requests().size() == 1; }, 10000));
    auto* upload = Main().findChild<QPushButton*>(QStringLiteral("超级按钮_上传"));
    QTest::mouseClick(upload, Qt::LeftButton); // 停  止
    EXPECT_FALSE(Main().Passes().LockHeld());
    EXPECT_FALSE(m_program->Notifier().ExpectsClipboardPass());
    EXPECT_EQ(QApplication::clipboard()->mimeData()->urls().size(), 1);
}

} // namespace
} // namespace skysail
