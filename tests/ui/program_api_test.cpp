// The local upload API in the running program: off until the services file turns it on,
// a request's entries uploaded as a pass of the main window, the clipboard's picture as
// Ctrl+V takes it, a taken port shown in the status, and the server following [Api] as the
// 图床设置 window saves it or the file changes on disk.
#include "ui/program.h"

#include "api/api_service.h"
#include "api/api_settings.h"
#include "history/history_store.h"
#include "history/history_writer.h"
#include "services/service_config_watcher.h"
#include "support/api_client.h"
#include "support/event_wait.h"
#include "support/loopback_server.h"
#include "support/qt_printers.h"
#include "support/recording_prompts.h"
#include "support/test_files.h"
#include "ui/float_window.h"
#include "ui/link_list.h"
#include "ui/main_window.h"
#include "ui/service_settings_window.h"
#include "upload/upload_passes.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace skysail {
namespace {

using test::ApiPost;
using test::CapturedRequest;
using test::Connection;
using test::HttpReply;
using test::ListBody;
using test::LoopbackServer;
using test::SendRequest;
using test::WaitFor;

class ProgramApi : public ::testing::Test
{
protected:
    SettingsFolder Folder() const { return SettingsFolder(m_dir.filePath(QStringLiteral("Skysail"))); }

    void TurnOn(int port, const QString& key = {})
    {
        Folder().EnsureSettingsFolder();
        const IniFile services(QDir(Folder().FolderPath()).filePath(kServicesFileName));
        ASSERT_TRUE(services.Write(kApiSection, QStringLiteral("Enabled"), QStringLiteral("1")));
        ASSERT_TRUE(services.Write(kApiSection, QStringLiteral("Port"), QString::number(port)));
        ASSERT_TRUE(services.Write(kApiSection, QStringLiteral("Key"), key));
    }

    Program& Make()
    {
        Endpoints endpoints = DefaultEndpoints();
        endpoints.smUploadUrl = m_sm.UrlText("/api/upload");
        m_program = std::make_unique<Program>(Folder(), m_prompts, endpoints);
        m_program->Main().HostButton(HostKind::SM)->click();
        m_program->Main().FinishStartup(); // as a moment after the window's first paint
        return *m_program;
    }

    QString File(const QString& name) { return test::WriteTestFile(m_dir, name, "bytes of " + name.toUtf8()); }

    static int FreePort(int other = 0)
    {
        for (;;) {
            const LoopbackServer probe(LoopbackServer::Canned({}));
            if (probe.Port() != other)
                return probe.Port();
        }
    }

    // As an editor saves: a new file renamed over the old.
    void WriteServices(const QByteArray& bytes) const
    {
        Folder().EnsureSettingsFolder();
        test::ReplaceFile(Folder().ServicesPath(), bytes);
    }

    // Opens 图床设置 as its menu item does, lets `edit` work on it with the tab named
    // `tab` in view, and presses 保存 where it shows.
    void SaveSettings(const QString& tab, const std::function<void(ServiceSettingsWindow&)>& edit)
    {
        m_program->OpenServiceSettings();
        ServiceSettingsWindow* window = nullptr;
        for (ServiceSettingsWindow* open : m_program->Main().findChildren<ServiceSettingsWindow*>()) {
            if (open->isVisible())
                window = open;
        }
        ASSERT_NE(window, nullptr);
        QTabBar* bar = window->findChild<QTabWidget*>(QStringLiteral("选择夹_图床"))->tabBar();
        for (int i = 0; i < bar->count(); ++i) {
            if (bar->tabText(i) == tab)
                QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(i).center());
        }
        ASSERT_EQ(bar->tabText(bar->currentIndex()), tab);
        edit(*window);
        ClickIn(*window, window->findChild<QPushButton*>(QStringLiteral("按钮_保存")));
        EXPECT_EQ(window->result(), QDialog::Accepted);
        ASSERT_TRUE(WaitFor([&] { return m_program->Main().findChildren<ServiceSettingsWindow*>().isEmpty(); }));
    }

    // A click where the widget shows, delivered to whatever is there.
    static void ClickIn(QWidget& window, QWidget* target, std::optional<QPoint> inTarget = std::nullopt)
    {
        ASSERT_NE(target, nullptr);
        const QPoint at = target->mapTo(&window, inTarget.value_or(target->rect().center()));
        QWidget* under = window.childAt(at);
        ASSERT_TRUE(under == target || target->isAncestorOf(under));
        QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier, under->mapFrom(&window, at));
    }

    static void TickApi(ServiceSettingsWindow& window)
    {
        auto* box = window.findChild<QCheckBox*>(QStringLiteral("选择框_Api_Enabled"));
        ASSERT_NE(box, nullptr);
        ClickIn(window, box, QPoint(8, box->height() / 2));
    }

    static void TypePort(ServiceSettingsWindow& window, int port)
    {
        auto* edit = window.findChild<QLineEdit*>(QStringLiteral("编辑框_Api_Port"));
        ASSERT_NE(edit, nullptr);
        ClickIn(window, edit);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QString::number(port));
    }

    static bool Refused(int port)
    {
        const HttpResult result = SendRequest(ApiPost(port, "/heartbeat"));
        return result.connectFailure == ConnectFailure::Refused;
    }

    QTemporaryDir m_dir;
    test::RecordingPrompts m_prompts;
    LoopbackServer m_sm { [](const CapturedRequest&, Connection& connection) {
        connection.Send(HttpReply(200, {}, R"({"data":{"url":"https://i.sm.test/up.png"}})"));
    } };
    std::unique_ptr<Program> m_program;
};

TEST_F(ProgramApi, IsOffUntilTheServicesFileTurnsItOn)
{
    Make();
    EXPECT_EQ(m_program->Api(), nullptr) << "nothing of the server made or loaded";
    m_program.reset();

    const int port = FreePort();
    TurnOn(port);
    Make();
    ASSERT_NE(m_program->Api(), nullptr);
    ASSERT_TRUE(m_program->Api()->Running());
    EXPECT_EQ(m_program->Api()->Port(), port);
    EXPECT_EQ(SendRequest(ApiPost(port, "/heartbeat")).body, HeartbeatBody());
}

// The server's threads are no part of the window's first look: it listens once the window
// has been painted.
TEST_F(ProgramApi, ListensOnceTheWindowHasBeenPainted)
{
    const int port = FreePort();
    TurnOn(port);
    Endpoints endpoints = DefaultEndpoints();
    m_program = std::make_unique<Program>(Folder(), m_prompts, endpoints);
    EXPECT_EQ(m_program->Api(), nullptr);

    m_program->Main().show();
    for (int waited = 0; waited < 5000 && m_program->Api() == nullptr; waited += 10)
        QTest::qWait(10);
    ASSERT_NE(m_program->Api(), nullptr);
    ASSERT_TRUE(m_program->Api()->Running());
    EXPECT_EQ(SendRequest(ApiPost(port, "/heartbeat")).body, HeartbeatBody());
}

// An editor's request is a pass of the main window: its row in the link list, the float
// window's badge, its record in the history, and the link in the answer.
TEST_F(ProgramApi, AnEditorsListIsUploadedAsAPassOfTheWindow)
{
    const int port = FreePort();
    TurnOn(port, QStringLiteral("k3y"));
    Make();
    const QByteArray list = ListBody({ File(QStringLiteral("a.png")) });
    EXPECT_EQ(SendRequest(ApiPost(port, "/upload", list)).status, 403);
    EXPECT_TRUE(m_sm.Requests().empty());

    QSignalSpy recorded(&m_program->Main().History(), &HistoryWriter::Recorded);
    const HttpResult result = SendRequest(ApiPost(port, "/upload?key=k3y", list));
    EXPECT_EQ(result.body, QByteArray(R"({"success": true, "result": ["http://i.sm.test/up.png"]})"));
    EXPECT_EQ(m_program->Main().Links()->Rows(), QStringList({ "http://i.sm.test/up.png" }));
    EXPECT_EQ(m_program->Float().CurrentBadge(), Badge::Done);
    ASSERT_EQ(m_sm.Requests().size(), 1u);
    EXPECT_TRUE(m_sm.Requests()[0].body.contains("bytes of a.png"));
    EXPECT_TRUE(m_prompts.messages.isEmpty());

    // The writer thread may have told it already, while the request was answered.
    ASSERT_TRUE(!recorded.isEmpty() || recorded.wait(10000));
    HistoryStore store(HistoryFilePath(Folder().FolderPath()));
    ASSERT_TRUE(store.Open(false));
    QList<HistoryRecord> records;
    store.ForEach({}, [&](const HistoryRecord& record) {
        records.append(record);
        return true;
    });
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].link, QStringLiteral("http://i.sm.test/up.png"));
    EXPECT_EQ(records[0].source, m_dir.filePath(QStringLiteral("a.png")));
    EXPECT_EQ(records[0].service, QStringLiteral("sm"));
}

TEST_F(ProgramApi, AnEmptyBodyUploadsTheClipboardsPicture)
{
    const int port = FreePort();
    TurnOn(port);
    Make();
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QApplication::clipboard()->setImage(picture);

    const HttpResult result = SendRequest(ApiPost(port, "/upload"));
    EXPECT_EQ(result.body, QByteArray(R"({"success": true, "result": ["http://i.sm.test/up.png"]})"));
    ASSERT_EQ(m_sm.Requests().size(), 1u);
    EXPECT_TRUE(m_sm.Requests()[0].body.contains("\x89PNG\r\n")) << "a PNG, as Ctrl+V saves a picture";
}

TEST_F(ProgramApi, ATakenPortIsShownAndTheProgramRunsOn)
{
    const LoopbackServer other(LoopbackServer::Canned(HttpReply(200)));
    TurnOn(other.Port());
    Make();
    ASSERT_NE(m_program->Api(), nullptr);
    EXPECT_FALSE(m_program->Api()->Running());
    auto* status = m_program->Main().findChild<QLabel*>(QStringLiteral("透明标签_状态"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), QStringLiteral("  |   状态：端口被占用"));
    EXPECT_EQ(status->toolTip(), QStringLiteral("上传接口的端口%1已被占用，接口未开启").arg(other.Port()));
    EXPECT_TRUE(m_program->Float().isVisible());
}

// Saving the window applies [Api] at once: on, on another port, off; and so does the file
// changed on disk, a new key on the same port included.
TEST_F(ProgramApi, TheSettingsWindowAndTheFileMoveTheServer)
{
    Make();
    ASSERT_EQ(m_program->Api(), nullptr);
    const int first = FreePort();
    const int second = FreePort(first);
    const QString tab = QStringLiteral("上传接口");

    SaveSettings(tab, [&](ServiceSettingsWindow& window) {
        TickApi(window);
        TypePort(window, first);
    });
    EXPECT_EQ(SendRequest(ApiPost(first, "/heartbeat")).body, HeartbeatBody());

    SaveSettings(tab, [&](ServiceSettingsWindow& window) { TypePort(window, second); });
    EXPECT_EQ(SendRequest(ApiPost(second, "/heartbeat")).body, HeartbeatBody());
    EXPECT_TRUE(Refused(first));

    SaveSettings(tab, [&](ServiceSettingsWindow& window) { TickApi(window); });
    EXPECT_TRUE(Refused(second));
    EXPECT_FALSE(m_program->Api()->Running());

    const QByteArray on = "[Api]\r\nEnabled=1\r\nPort=" + QByteArray::number(first) + "\r\nKey=";
    WriteServices(on + "one\r\n");
    ASSERT_TRUE(WaitFor([&] { return m_program->Api()->Port() == first; }));
    EXPECT_EQ(SendRequest(ApiPost(first, "/heartbeat")).status, 403);
    EXPECT_EQ(SendRequest(ApiPost(first, "/heartbeat?key=one")).body, HeartbeatBody());
    WriteServices(on + "two\r\n");
    ASSERT_TRUE(WaitFor([&] { return SendRequest(ApiPost(first, "/heartbeat?key=one")).status == 403; }));
    EXPECT_EQ(SendRequest(ApiPost(first, "/heartbeat?key=two")).body, HeartbeatBody());
    EXPECT_TRUE(m_prompts.messages.isEmpty());
}

// A save that leaves [Api] as it was restarts nothing, so a port that was taken stays
// reported and is not tried again; a change to [Api] tries it, and the status stops saying
// it is taken.
TEST_F(ProgramApi, OnlyAChangeToTheApiSectionRestartsTheServer)
{
    auto other = std::make_unique<LoopbackServer>(LoopbackServer::Canned(HttpReply(200)));
    const int port = other->Port();
    TurnOn(port);
    Make();
    auto* status = m_program->Main().findChild<QLabel*>(QStringLiteral("透明标签_状态"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), kPortTakenStatus);
    other.reset();

    SaveSettings(QStringLiteral("SM"), [](ServiceSettingsWindow& window) {
        window.findChild<QLineEdit*>(QStringLiteral("编辑框_SM_Domain"))->setText(QStringLiteral("saved.test"));
    });
    EXPECT_EQ(m_program->Main().HostButton(HostKind::SM)->text(), QStringLiteral("saved.test"));
    EXPECT_FALSE(m_program->Api()->Running());
    EXPECT_EQ(status->text(), kPortTakenStatus);

    SaveSettings(QStringLiteral("上传接口"), [](ServiceSettingsWindow& window) {
        window.findChild<QLineEdit*>(QStringLiteral("编辑框_Api_Key"))->setText(QStringLiteral("k"));
    });
    ASSERT_TRUE(m_program->Api()->Running());
    EXPECT_EQ(SendRequest(ApiPost(port, "/heartbeat?key=k")).body, HeartbeatBody());
    EXPECT_EQ(status->text(), kStatusWaiting);
}

} // namespace
} // namespace skysail
