// The services file in the running program: the ways to the 图床设置 window, the file
// changing on disk while the window runs, and the real window uploading to the stand-ins
// through nothing but a services file.
#include "services/service_config_watcher.h"
#include "settings/settings_keys.h"
#include "support/event_wait.h"
#include "support/loopback_server.h"
#include "support/platform_skip.h"
#include "support/qt_printers.h"
#include "support/recording_prompts.h"
#include "support/stand_in.h"
#include "support/test_files.h"
#include "support/window_helpers.h"
#include "ui/float_window.h"
#include "ui/link_list.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/service_settings_window.h"
#include "upload/service_check.h"
#include "upload/upload_passes.h"

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace skysail {
namespace {

using test::CapturedRequest;
using test::Connection;
using test::HttpReply;
using test::LoopbackServer;
using test::WaitFor;

class ServicesInTheProgram : public ::testing::Test
{
protected:
    SettingsFolder Folder() const { return SettingsFolder(m_dir.filePath(QStringLiteral("Skysail"))); }

    Program& Make()
    {
        m_program.reset();
        m_program = std::make_unique<Program>(Folder(), m_prompts);
        m_program->Main().show();
        return *m_program;
    }

    // As an editor saves: a new file renamed over the old.
    void WriteServices(const QByteArray& bytes) const
    {
        Folder().EnsureSettingsFolder();
        test::ReplaceFile(Folder().ServicesPath(), bytes);
    }

    QString Picture(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(TestPicture());
        return path;
    }

    // The pass a float drop starts, run to its end; its one row.
    QString UploadThroughTheFloatWindow(const QString& file)
    {
        QSignalSpy finished(&m_program->Main().Passes(), &UploadPasses::PassFinished);
        EXPECT_TRUE(test::DropFilesOn(m_program->Float(), { file }));
        EXPECT_TRUE(WaitFor([&] { return finished.count() == 1; }, 30000));
        return m_program->Main().Links()->Rows().value(0);
    }

    // Presses the right button where `target` shows in the main window, on whatever is there.
    void RightPressOn(QWidget* target, QPoint inTarget)
    {
        MainWindow& main = m_program->Main();
        const QPoint at = target->mapTo(&main, inTarget);
        QWidget* under = main.childAt(at);
        ASSERT_NE(under, nullptr);
        QTest::mousePress(under, Qt::RightButton, Qt::NoModifier, under->mapFrom(&main, at));
    }

    QList<ServiceSettingsWindow*> OpenWindows() const
    {
        QList<ServiceSettingsWindow*> open;
        for (ServiceSettingsWindow* window : m_program->Main().findChildren<ServiceSettingsWindow*>()) {
            if (window->isVisible())
                open.append(window);
        }
        return open;
    }

    // Closes what is open and lets it go (it deletes itself on close).
    void CloseWindows()
    {
        for (ServiceSettingsWindow* window : OpenWindows())
            window->reject();
        ASSERT_TRUE(WaitFor([&] { return m_program->Main().findChildren<ServiceSettingsWindow*>().isEmpty(); }));
    }

    QTemporaryDir m_dir;
    test::RecordingPrompts m_prompts;
    std::unique_ptr<Program> m_program;
};

// A right press anywhere on the service group — its frame or one of its buttons — and the
// float window's (and tray's) menu item open the window, modal, a new one each time that
// reads the file anew. A left press on the group opens nothing.
TEST_F(ServicesInTheProgram, TheGroupsRightPressAndTheMenuItemOpenANewWindowEachTime)
{
    Make();
    MainWindow& main = m_program->Main();
    auto* group = main.findChild<QGroupBox*>(QStringLiteral("分组框2"));
    ASSERT_NE(group, nullptr);

    QTest::mousePress(group, Qt::LeftButton, Qt::NoModifier, QPoint(group->width() - 4, group->height() - 6));
    EXPECT_TRUE(OpenWindows().isEmpty());

    const std::function<void()> openings[] = {
        [&] { RightPressOn(group, QPoint(group->width() - 4, group->height() - 6)); },
        [&] {
            QRadioButton* sm = main.HostButton(HostKind::SM);
            RightPressOn(sm, sm->rect().center());
        },
        [&] { m_program->Float().findChild<QAction*>(QStringLiteral("图床设置"))->trigger(); },
    };
    int n = 0;
    for (const auto& open : openings) {
        SCOPED_TRACE(n);
        const QByteArray address = "http://sm" + QByteArray::number(++n) + ".test/up";
        WriteServices("[SM]\r\nUploadUrl=" + address + "\r\n");
        open();
        const QList<ServiceSettingsWindow*> windows = OpenWindows();
        ASSERT_EQ(windows.size(), 1);
        EXPECT_TRUE(windows[0]->isModal() || windows[0]->windowModality() != Qt::NonModal);
        EXPECT_EQ(windows[0]->findChild<QLineEdit*>(QStringLiteral("编辑框_SM_UploadUrl"))->text(),
            QString::fromLatin1(address));
        CloseWindows();
    }
    // The radio button kept its place: the right press chose nothing.
    EXPECT_TRUE(main.HostButton(HostKind::Sinaimg)->isChecked());
}

// The file edited while the window runs: the names on screen follow at once, the next
// upload goes to the new address, and the saved choice of service stays under the build's
// key, so it is there whatever the name and after a restart.
TEST_F(ServicesInTheProgram, AChangeOnDiskWhileTheWindowRunsMovesTheNextUploads)
{
    LoopbackServer sm([](const CapturedRequest&, Connection& connection) {
        connection.Send(HttpReply(200, {}, R"({"data":{"url":"http://pics.mine.test/a.png"}})"));
    });
    Make();
    MainWindow& main = m_program->Main();
    QAction* smItem = m_program->Float().findChild<QAction*>(HostKey(HostKind::SM));
    ASSERT_NE(smItem, nullptr);
    EXPECT_EQ(main.HostButton(HostKind::SM)->text(), DefaultEndpoints().smDomain);
    QTest::mouseClick(main.HostButton(HostKind::SM), Qt::LeftButton);

    WriteServices("[SM]\r\nDomain=pics.mine.test\r\nUploadUrl=" + sm.Url("/api/upload") + "\r\n");
    ASSERT_TRUE(WaitFor([&] { return main.HostButton(HostKind::SM)->text() == QStringLiteral("pics.mine.test"); }));
    EXPECT_EQ(smItem->text(), QStringLiteral("pics.mine.test"));
    EXPECT_EQ(
        UploadThroughTheFloatWindow(Picture(QStringLiteral("a.png"))), QStringLiteral("http://pics.mine.test/a.png"));
    EXPECT_EQ(sm.Requests().size(), 1u);
    EXPECT_EQ(Folder().ReadSetting(kHostSection, HostKey(HostKind::SM)), kOn);

    m_program.reset();
    Make();
    EXPECT_EQ(m_program->Main().HostButton(HostKind::SM)->text(), QStringLiteral("pics.mine.test"));
    EXPECT_TRUE(m_program->Main().HostButton(HostKind::SM)->isChecked());
    EXPECT_TRUE(m_program->Float().HostMarked(HostKind::SM));

    // A value that cannot be used: that service's rows say which key, nothing is sent.
    WriteServices(
        "[SM]\r\nDomain=pics.mine.test\r\nUploadUrl=" + sm.Url("/api/upload") + "\r\nHeader1=Host: evil.test\r\n");
    ASSERT_TRUE(WaitFor([&] { return !m_program->Services().Config().Usable(); }));
    EXPECT_EQ(UploadThroughTheFloatWindow(Picture(QStringLiteral("b.png"))),
        QStringLiteral("上传失败：服务地址无效（SM.Header1）"));
    EXPECT_EQ(sm.Requests().size(), 1u);

    QFile::remove(Folder().ServicesPath());
    ASSERT_TRUE(
        WaitFor([&] { return m_program->Main().HostButton(HostKind::SM)->text() == DefaultEndpoints().smDomain; }));
}

// Saving the window reaches the program at once, without waiting for the folder's watch.
TEST_F(ServicesInTheProgram, SavingTheWindowTakesEffectAtOnce)
{
    Make();
    m_program->OpenServiceSettings();
    const QList<ServiceSettingsWindow*> windows = OpenWindows();
    ASSERT_EQ(windows.size(), 1);
    windows[0]->findChild<QLineEdit*>(QStringLiteral("编辑框_SM_Domain"))->setText(QStringLiteral("saved.test"));
    QTest::mouseClick(windows[0]->findChild<QPushButton*>(QStringLiteral("按钮_保存")), Qt::LeftButton);
    EXPECT_EQ(m_program->Main().HostButton(HostKind::SM)->text(), QStringLiteral("saved.test"));
}

// What make demo does, as a test: the stand-ins write a services file into the settings
// folder, and the program as built uploads to each of them from its window.
TEST_F(ServicesInTheProgram, TheWindowUploadsToEveryStandInThroughItsServicesFile)
{
    SKIP_ON_WINDOWS("Wine hands a Linux child no pipes, so the Python stand-in cannot be driven from here");
    Folder().EnsureSettingsFolder();
    test::StandIn standIn(Folder().ServicesPath());
    ASSERT_TRUE(standIn.Running()) << "scripts/stand-in-services did not start";
    Make();
    MainWindow& main = m_program->Main();
    ASSERT_TRUE(m_program->Services().Config().fileFound);
    int n = 0;
    for (HostKind host : kAllHosts) {
        SCOPED_TRACE(static_cast<int>(host));
        QTest::mouseClick(main.HostButton(host), Qt::LeftButton);
        const QString row = UploadThroughTheFloatWindow(Picture(QStringLiteral("%1.png").arg(++n)));
        EXPECT_TRUE(row.startsWith(standIn.Base() + u'/')) << row.toStdString();
    }
}

} // namespace
} // namespace skysail
