// The local upload API in the running program: off until the services file turns it on,
// a request's entries uploaded as a pass of the main window, the clipboard's picture as
// Ctrl+V takes it, and a taken port shown in the status.
#include "ui/program.h"

#include "api/api_server.h"
#include "api/api_settings.h"
#include "history/history_store.h"
#include "history/history_writer.h"
#include "support/api_client.h"
#include "support/loopback_server.h"
#include "support/qt_printers.h"
#include "support/recording_prompts.h"
#include "support/test_files.h"
#include "ui/float_window.h"
#include "ui/link_list.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>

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
        return *m_program;
    }

    QString File(const QString& name) { return test::WriteTestFile(m_dir, name, "bytes of " + name.toUtf8()); }

    static int FreePort()
    {
        const LoopbackServer probe(LoopbackServer::Canned({}));
        return probe.Port();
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
    EXPECT_FALSE(m_program->Api().Running());
    m_program.reset();

    const int port = FreePort();
    TurnOn(port);
    Make();
    ASSERT_TRUE(m_program->Api().Running());
    EXPECT_EQ(m_program->Api().Port(), port);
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
    EXPECT_FALSE(m_program->Api().Running());
    auto* status = m_program->Main().findChild<QLabel*>(QStringLiteral("透明标签_状态"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), QStringLiteral("  |   状态：端口被占用"));
    EXPECT_EQ(status->toolTip(), QStringLiteral("上传接口的端口%1已被占用，接口未开启").arg(other.Port()));
    EXPECT_TRUE(m_program->Float().isVisible());
}

} // namespace
} // namespace skysail
