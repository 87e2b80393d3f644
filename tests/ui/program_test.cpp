/*
 * Drives the whole program through a Program built on a temporary settings folder, with prompts
 * that record their messages and hand out queued file choices, and a loopback server that answers
 * SM uploads with one fixed link. Each test builds the program through Make, or by hand when it
 * needs other endpoints, then acts as a user would: float window menu actions, drops on the float
 * window, or the main window's buttons. It then checks the main window's file list, link list and
 * pass lock, the float badge, the settings file and the clipboard. Uploads run asynchronously, so
 * tests wait on UploadPasses::PassFinished or poll with qWaitFor before looking at results.
 */
#include "ui/program.h"

#include "platform/gbk_codec.h"
#include "settings/settings_keys.h"
#include "support/loopback_server.h"
#include "support/platform_skip.h"
#include "support/qt_printers.h"
#include "support/recording_prompts.h"
#include "support/window_helpers.h"
#include "ui/feedback_window.h"
#include "ui/float_window.h"
#include "ui/link_list.h"
#include "ui/main_window.h"
#include "ui/tray_icon.h"
#include "ui/watermark_window.h"
#include "upload/upload_passes.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace skysail {
namespace {

using test::CapturedRequest;
using test::Connection;
using test::HttpReply;
using test::LoopbackServer;

// Members are destroyed in reverse order, so m_program goes before m_sm and m_dir, and the program
// never outlives the server or folder it uses.
class ProgramTest : public ::testing::Test
{
protected:
    SettingsFolder Folder() const { return SettingsFolder(m_dir.filePath(QStringLiteral("Skysail"))); }
    // Only the SM upload URL is moved to m_sm, so a test must select SM before any upload reaches
    // the loopback server.
    Program& Make()
    {
        Endpoints endpoints = DefaultEndpoints();
        endpoints.smUploadUrl = m_sm.UrlText("/api/upload");
        m_program = std::make_unique<Program>(Folder(), m_prompts, endpoints);
        return *m_program;
    }
    // Looks the action up by object name, and returns null when no action has that name.
    QAction* Action(const QString& name) { return m_program->Float().findChild<QAction*>(name); }
    QString File(const QString& name)
    {
        // In the system's own form, as the intake hands paths on (backslashes on Windows).
        const QString path = QDir::toNativeSeparators(m_dir.filePath(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The content names its file, so an upload body can be matched to the file it came from.
        file.write("bytes of " + name.toUtf8());
        return path;
    }
    void DropOnFloat(const QStringList& paths) { test::DropFilesOn(m_program->Float(), paths); }
    // Column 0 holds the shown file name and column 1 the full path, as AFloatDropUploadsAtOnce
    // compares them.
    QStringList FileRows(int column = 0)
    {
        auto* list = m_program->Main().findChild<QTreeWidget*>(QStringLiteral("超级列表框_文件列表框"));
        QStringList rows;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows.append(list->topLevelItem(i)->text(column));
        return rows;
    }
    // The settings file is GBK-encoded; an empty string means it could not be opened, as before
    // anything is saved.
    QString SettingsText() const
    {
        QFile file(Folder().FilePath());
        return file.open(QIODevice::ReadOnly) ? GbkDecode(file.readAll()) : QString();
    }

    QTemporaryDir m_dir;
    test::RecordingPrompts m_prompts;
    LoopbackServer m_sm { [](const CapturedRequest&, Connection& connection) {
        connection.Send(HttpReply(200, {}, R"({"data":{"url":"https://i.sm.test/up.png"}})"));
    } };
    std::unique_ptr<Program> m_program;
};

// Making the program is enough to show the float window, with no call to show the main window.
TEST_F(ProgramTest, StartUpOpensTheFloatWindowFromTheMainWindowsStep)
{
    Make();
    EXPECT_TRUE(m_program->Float().isVisible());
    EXPECT_FALSE(m_program->Main().isVisible()); // main shows it afterwards
    EXPECT_EQ(m_program->Float().CurrentBadge(), Badge::Drop);
}

// A float drop lists names with full paths and starts a pass by itself, the main window
// staying hidden; the pass withdraws 添加 and 图床 and puts them back.
TEST_F(ProgramTest, AFloatDropUploadsAtOnce)
{
    Make();
    m_program->Main().Select(HostKind::SM, SelectionSource::RadioButton);
    // The spy exists before the drop, so a pass that finishes at once is still counted.
    QSignalSpy finished(&m_program->Main().Passes(), &UploadPasses::PassFinished);
    const QString a = File(QStringLiteral("a.png"));
    const QString b = File(QStringLiteral("b.jpeg"));
    // visibleChanged fires on hide and on show, so two signals mean 添加 was withdrawn once and put
    // back once.
    QSignalSpy addToggled(Action(QStringLiteral("添加")), &QAction::visibleChanged);
    DropOnFloat({ a, b });
    EXPECT_EQ(FileRows(), QStringList({ "a.png", "b.jpeg" }));
    EXPECT_EQ(FileRows(1), QStringList({ a, b }));
    // The lock is already held when DropOnFloat returns, so the drop started the pass by itself.
    EXPECT_TRUE(m_program->Main().Passes().LockHeld());
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(addToggled.size(), 2); // withdrawn, then back
    EXPECT_TRUE(Action(QStringLiteral("添加"))->isVisible());
    EXPECT_TRUE(m_program->Float().Menu()->actions().at(2)->isVisible()); // 图床
    EXPECT_EQ(m_program->Main().Links()->Rows().size(), 2);
    EXPECT_EQ(m_program->Float().CurrentBadge(), Badge::Done);
    EXPECT_FALSE(m_program->Main().isVisible());
    EXPECT_TRUE(m_prompts.messages.isEmpty());
}

TEST_F(ProgramTest, AFloatDropWithAnyOtherFileUploadsNothingAndSaysNothing)
{
    Make();
    // After the mixed drop only a.png stays listed and nothing is queued; after the A.PNG drop the
    // list is empty, so the upper-case name is not taken either.
    for (const QStringList& names : { QStringList { "a.png", "notes.txt", "c.gif" }, QStringList { "A.PNG" } }) {
        QStringList paths;
        for (const QString& name : names)
            paths.append(File(name));
        DropOnFloat(paths);
        EXPECT_EQ(FileRows(), names.first() == QLatin1String("a.png") ? QStringList({ "a.png" }) : QStringList());
        EXPECT_TRUE(m_program->Intake().pendingImages.isEmpty());
        EXPECT_FALSE(m_program->Main().Passes().LockHeld());
    }
    // Gives any stray upload time to reach the server before zero requests are counted.
    QTest::qWait(100);
    EXPECT_EQ(m_sm.Requests().size(), 0u);
    EXPECT_TRUE(m_prompts.messages.isEmpty());
}

// The float window hands its drop on as the list of files it carried: a name holding CR LF
// is one name, refused, and nothing at all is uploaded.
TEST_F(ProgramTest, AFloatDropOfANameWithALineBreakUploadsNothing)
{
    SKIP_ON_WINDOWS("a Windows file name holds no line break, so no such file can be dropped");
    Make();
    m_program->Main().Select(HostKind::SM, SelectionSource::RadioButton);
    File(QStringLiteral("private.png"));
    // private.png exists beside it, so a name split at the line break would point at a real file.
    const QString tricky = File(QStringLiteral("holiday.png\r\nprivate.png"));
    DropOnFloat({ tricky });
    EXPECT_FALSE(m_program->Main().Passes().LockHeld());
    EXPECT_TRUE(m_program->Intake().pendingImages.isEmpty());
    // The control characters show as ␍␊ symbols with a note after the name, and the row is listed
    // without being queued.
    EXPECT_EQ(FileRows(), QStringList({ "holiday.png␍␊private.png（未收入：文件名含控制字符）" }));
    QTest::qWait(100);
    EXPECT_EQ(m_sm.Requests().size(), 0u);
}

// Dropped files are files: a ticked network box is unticked first.
TEST_F(ProgramTest, AFloatDropLeavesNetworkMode)
{
    Make();
    auto* mode = m_program->Main().findChild<QAbstractButton*>(QStringLiteral("选择框_网络图片"));
    // Ticking the box first puts the main window in network mode, which the drop must leave.
    mode->click();
    ASSERT_TRUE(mode->isChecked());
    QSignalSpy finished(&m_program->Main().Passes(), &UploadPasses::PassFinished);
    m_program->Main().Select(HostKind::SM, SelectionSource::RadioButton);
    DropOnFloat({ File(QStringLiteral("a.png")) });
    EXPECT_FALSE(mode->isChecked());
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(m_program->Main().Links()->Rows(), QStringList({ "http://i.sm.test/up.png" }));
}

// Whichever of the twelve places a choice is made in, one radio button, one mark and one
// "开启" per group name the same member.
TEST_F(ProgramTest, EverySelectionKeepsButtonsMarksAndSettingsInStep)
{
    Make();
    MainWindow& main = m_program->Main();
    FloatWindow& floatWindow = m_program->Float();
    // For every host and every format, exactly the expected member is checked as a radio button,
    // marked in the float window, and written as kOn, with all others kOff.
    const auto check = [&](HostKind host, LinkFormat format, const char* where) {
        for (HostKind h : kAllHosts) {
            EXPECT_EQ(main.HostButton(h)->isChecked(), h == host) << where;
            EXPECT_EQ(floatWindow.HostMarked(h), h == host) << where;
            EXPECT_EQ(Folder().ReadSetting(kHostSection, HostKey(h)), h == host ? kOn : kOff) << where;
        }
        for (LinkFormat f : kAllFormats) {
            EXPECT_EQ(main.FormatButton(f)->isChecked(), f == format) << where;
            EXPECT_EQ(floatWindow.FormatMarked(f), f == format) << where;
            EXPECT_EQ(Folder().ReadSetting(kFormatSection, FormatKey(f)), f == format ? kOn : kOff) << where;
        }
    };
    HostKind host = HostKind::Sinaimg;
    LinkFormat format = LinkFormat::Plain;
    // Each round chooses by menu, then by radio button a different host: Upload then Sinaimg, SM
    // then Sinaimg, Sinaimg then Upload, so each place sets each group at least once.
    for (HostKind h : { HostKind::Upload, HostKind::SM, HostKind::Sinaimg }) {
        Action(HostKey(h))->trigger();
        host = h;
        if (h == HostKind::Upload) // the format group is only written once chosen
            main.FormatButton(format)->click();
        check(host, format, "menu host");
        main.HostButton(h == HostKind::Sinaimg ? HostKind::Upload : HostKind::Sinaimg)->click();
        host = h == HostKind::Sinaimg ? HostKind::Upload : HostKind::Sinaimg;
        check(host, format, "radio host");
    }
    // Same pattern for formats: Ubb then Html, Html then Ubb, Plain then Ubb, ending on Ubb.
    for (LinkFormat f : { LinkFormat::Ubb, LinkFormat::Html, LinkFormat::Plain }) {
        Action(FormatKey(f))->trigger();
        format = f;
        check(host, format, "menu format");
        main.FormatButton(f == LinkFormat::Ubb ? LinkFormat::Html : LinkFormat::Ubb)->click();
        format = f == LinkFormat::Ubb ? LinkFormat::Html : LinkFormat::Ubb;
        check(host, format, "radio format");
    }
    // The host group's section comes first in the settings file.
    EXPECT_TRUE(SettingsText().startsWith(QStringLiteral("[图床选择]")));
}

TEST_F(ProgramTest, CopyCopiesEveryRowQuietlyAndLeavesTheClipboardForAnEmptyList)
{
    Make();
    QApplication::clipboard()->setText(QStringLiteral("mine"));
    Action(QStringLiteral("复制"))->trigger();
    // With an empty list, 复制 leaves the clipboard's earlier text untouched.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("mine"));
    m_program->Main().Select(LinkFormat::Html, SelectionSource::MenuItem);
    // InsertTop puts each row above the last, so c, b, a reads a, b, c from the top.
    for (const char* row : { "c", "b", "a" })
        m_program->Main().Links()->InsertTop(QString::fromLatin1(row));
    Action(QStringLiteral("复制"))->trigger();
    // Each row is wrapped in the HTML format and followed by CR LF, the last row included.
    EXPECT_EQ(QApplication::clipboard()->text(),
        QStringLiteral("<img src=\"a\" />\r\n<img src=\"b\" />\r\n<img src=\"c\" />\r\n"));
    EXPECT_TRUE(m_prompts.messages.isEmpty());
}

// 添加 brings the main window back, restored when it was minimised; the file names pass
// through the float window's own title, and the main window keeps its name in the task bar.
TEST_F(ProgramTest, AddShowsTheMainWindowAndTakesFilesThroughTheDialog)
{
    Make();
    m_program->Main().showMinimized();
    ASSERT_TRUE(m_program->Main().isMinimized());
    const QString a = File(QStringLiteral("a.png"));
    const QString b = File(QStringLiteral("b.gif"));
    // The recording prompts hand out these paths as the next file-open choice.
    m_prompts.nextFiles.append({ a, b });
    Action(QStringLiteral("添加"))->trigger();
    EXPECT_TRUE(m_program->Main().isVisible());
    EXPECT_FALSE(m_program->Main().isMinimized());
    EXPECT_EQ(FileRows(), QStringList({ "a.png", "b.gif" }));
    EXPECT_EQ(m_program->Main().windowTitle(), QStringLiteral("云帆快贴"));
    // The float title ends up with the last file chosen, b.gif.
    EXPECT_EQ(m_program->Float().windowTitle(), QStringLiteral("b.gif"));
    EXPECT_FALSE(m_program->Main().Passes().LockHeld()); // the user presses upload
}

// 退出 ends the event loop with 0 at once, also while an upload hangs, and the windows
// then come down without waiting for the request.
TEST_F(ProgramTest, QuitEndsWithZeroWhileAnUploadHangs)
{
    // The server stalls every request, so the pass never finishes by itself.
    LoopbackServer hanging([](const CapturedRequest&, Connection& connection) { connection.Stall(); });
    Endpoints endpoints = DefaultEndpoints();
    endpoints.smUploadUrl = hanging.UrlText("/api/upload");
    m_program = std::make_unique<Program>(Folder(), m_prompts, endpoints);
    m_program->Main().Select(HostKind::SM, SelectionSource::RadioButton);
    DropOnFloat({ File(QStringLiteral("a.png")) });
    // Waits until the request has arrived, so 退出 comes while the upload is in flight.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hanging.Requests().size() == 1; }, 10000));

    // Posted with a zero timer so it runs inside the exec started on the next line; triggered
    // before exec, there would be no event loop to end.
    QTimer::singleShot(0, [this] { Action(QStringLiteral("退出"))->trigger(); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(m_program->Tray().IsShown());
    EXPECT_FALSE(m_program->Tray().IsWaitingForTray());
    m_program.reset(); // stops the pass; its request is aborted rather than waited for
}

// 水印 and 反馈 open their windows modal over the main window, a new one each time.
TEST_F(ProgramTest, TheWatermarkAndFeedbackButtonsOpenTheirWindows)
{
    // Every request gets a 67 by 28 gray PNG and a session cookie, enough for the captcha fetch.
    LoopbackServer feedback([](const CapturedRequest&, Connection& connection) {
        QImage captcha(67, 28, QImage::Format_RGB32);
        captcha.fill(Qt::gray);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        captcha.save(&buffer, "PNG");
        connection.Send(HttpReply(200, { "Content-Type: image/png", "Set-Cookie: PHPSESSID=abc; path=/" }, png));
    });
    Endpoints endpoints = DefaultEndpoints();
    endpoints.feedbackHost = feedback.UrlText("");
    m_program = std::make_unique<Program>(Folder(), m_prompts, endpoints);
    MainWindow& main = m_program->Main();
    // The main window is shown so the mouse clicks reach its buttons.
    main.show();

    auto* watermarkButton = main.findChild<QPushButton*>(QStringLiteral("超级按钮_水印"));
    QTest::mouseClick(watermarkButton, Qt::LeftButton);
    auto* watermark = main.findChild<WatermarkWindow*>();
    ASSERT_NE(watermark, nullptr);
    EXPECT_TRUE(watermark->isVisible());
    EXPECT_TRUE(watermark->isModal());
    // Ticking 选择框1 turns the watermark on: the button gains its tick and the setting is written as
    // kOn at once.
    QTest::mouseClick(watermark->findChild<QCheckBox*>(QStringLiteral("选择框1")), Qt::LeftButton);
    EXPECT_EQ(watermarkButton->text(), QStringLiteral("水印[√]"));
    EXPECT_EQ(Folder().ReadSetting(kWatermarkSection, kWatermarkKey), kOn);
    watermark->close();
    // After close, no WatermarkWindow child is left, so the window is destroyed and the next click
    // makes a new one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return main.findChild<WatermarkWindow*>() == nullptr; }));

    QTest::mouseClick(main.findChild<QToolButton*>(QStringLiteral("反馈")), Qt::LeftButton);
    auto* window = main.findChild<FeedbackWindow*>();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    auto* captcha = window->findChild<QLabel*>(QStringLiteral("图片框_验证码"));
    ASSERT_NE(captcha, nullptr);
    // The captcha is fetched asynchronously, so the test polls until the label holds a pixmap.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !captcha->pixmap().isNull(); }, 5000));
    ASSERT_EQ(feedback.Requests().size(), 1u);
    EXPECT_EQ(feedback.Requests().at(0).target, "/code.php?act=yes");
    window->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return main.findChild<FeedbackWindow*>() == nullptr; }));
    // Once the modal window has gone, the main window takes input again.
    EXPECT_TRUE(main.isEnabled());
}

} // namespace
} // namespace skysail
