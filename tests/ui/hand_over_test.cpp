#include "ui/hand_over.h"

#include "platform/hand_over_socket.h"
#include "platform/single_instance.h"
#include "support/instance_probe.h"
#include "support/loopback_server.h"
#include "support/platform_skip.h"
#include "support/qt_printers.h"
#include "support/recording_prompts.h"
#include "support/special_files.h"
#include "ui/launch.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "upload/upload_passes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace skysail {
namespace {

using namespace std::chrono_literals;

QString MakeFile(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("pixels");
    return path;
}

TEST(LaunchArguments, FilesOrTheClipboard)
{
    QTemporaryDir dir;
    const QString a = MakeFile(dir, QStringLiteral("a.png"));
    const QString dash = MakeFile(dir, QStringLiteral("-d.png"));
    const QString deep = MakeFile(dir, QStringLiteral("图片/c.jpg"));
    const struct
    {
        QStringList arguments;
        QStringList files;
        bool clipboard;
        const char* error; // the start of it
    } cases[] = {
        { {}, {}, false, "" },
        { { "a.png" }, { a }, false, "" },
        { { a, "图片/c.jpg" }, { a, deep }, false, "" },
        { { "图片/../a.png" }, { a }, false, "" },
        { { QUrl::fromLocalFile(deep).toString() }, { deep }, false, "" },
        { { "--", "-d.png" }, { dash }, false, "" },
        { { "--clipboard" }, {}, true, "" },
        { { "-d.png" }, {}, false, "skysail-paste: unknown option -d.png" },
        { { "--bogus" }, {}, false, "skysail-paste: unknown option --bogus" },
        { { "missing.png" }, {}, false, "skysail-paste: not a file: missing.png" },
        { { "a.png", "图片" }, {}, false, "skysail-paste: not a file: 图片" },
        { { "" }, {}, false, "skysail-paste: not a file: " },
        { { "--clipboard", "a.png" }, {}, false, "skysail-paste: --clipboard takes no files" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const LaunchArguments launch = ParseLaunchArguments(c.arguments, dir.path());
        if (*c.error != '\0') {
            EXPECT_TRUE(launch.error.startsWith(QString::fromUtf8(c.error))) << launch.error.toStdString();
            continue;
        }
        EXPECT_TRUE(launch.error.isEmpty()) << launch.error.toStdString();
        EXPECT_EQ(launch.files, c.files);
        EXPECT_EQ(launch.clipboard, c.clipboard);
        const std::optional<HandOverRequest> request = LaunchRequest(launch);
        ASSERT_EQ(request.has_value(), c.clipboard || !c.files.isEmpty());
        if (request) {
            EXPECT_EQ(
                request->kind, c.clipboard ? HandOverRequest::Kind::UploadClipboard : HandOverRequest::Kind::OpenFiles);
            EXPECT_EQ(request->paths, c.files);
        }
    }
}

// The running copy's socket, fed by hand: only a whole, well-formed message naming regular
// files is taken; anything else is dropped without a word, and the server serves on.
class HandOverServerTest : public ::testing::Test
{
protected:
    HandOverServerTest()
    {
        m_server.SetDeadline(300ms);
        EXPECT_TRUE(m_server.Listen(m_name));
    }

    // Sends the bytes on a connection of its own; the answer byte, or '\0' when the server
    // closed the line without one.
    char Send(const QByteArray& bytes, bool closeAfter = false)
    {
        QLocalSocket socket;
        socket.connectToServer(m_name);
        EXPECT_TRUE(socket.waitForConnected(2000));
        socket.write(bytes);
        socket.flush();
        if (closeAfter)
            socket.disconnectFromServer();
        QByteArray answer;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                answer += socket.readAll();
                return !answer.isEmpty() || socket.state() == QLocalSocket::UnconnectedState;
            },
            5000))
            << "the server neither answered nor closed the line";
        answer += socket.readAll();
        return answer.isEmpty() ? '\0' : answer.at(0);
    }
    QByteArray Message(const QStringList& paths) { return EncodeHandOver({ HandOverRequest::Kind::OpenFiles, paths }); }

    test::ScopedRuntimeFolder m_runtime;
    QString m_name = QString::fromStdString(HandOverSocketName(test::UniqueMarkName("handover")));
    QTemporaryDir m_dir;
    HandOverServer m_server;
    QSignalSpy m_received { &m_server, &HandOverServer::RequestReceived };
};

TEST_F(HandOverServerTest, TakesAGoodMessageAndTellsItOnceTheConnectionIsDone)
{
    const QStringList files = { MakeFile(m_dir, QStringLiteral("a.png")), MakeFile(m_dir, QStringLiteral("b c.jpg")) };
    EXPECT_EQ(Send(Message(files)), kHandOverTaken);
    ASSERT_TRUE(m_received.wait(2000) || m_received.count() == 1);
    ASSERT_EQ(m_received.count(), 1);
    EXPECT_EQ(m_received.at(0).at(0).value<HandOverRequest>().paths, files);

    EXPECT_EQ(Send(EncodeHandOver({ HandOverRequest::Kind::UploadClipboard, {} })), kHandOverTaken);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_received.count() == 2; }, 2000));
    EXPECT_EQ(m_received.at(1).at(0).value<HandOverRequest>().kind, HandOverRequest::Kind::UploadClipboard);

    // The socket file is the user's alone (a Windows pipe has no file mode: the logon's own).
    SKIP_ON_WINDOWS("a local socket there is a named pipe, with no file mode to look at");
    struct stat info
    {
    };
    ASSERT_EQ(stat(QFile::encodeName(m_server.FullName()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST_F(HandOverServerTest, DropsAnythingElseAndServesOn)
{
    const QString file = MakeFile(m_dir, QStringLiteral("a.png"));
    const QString fifo = test::MakeNonRegularEntry(m_dir.path(), QStringLiteral("fifo.png"));
    ASSERT_FALSE(fifo.isEmpty());
    const QByteArray good = Message({ file });
    char bigLength[4];
    qToBigEndian<quint32>(0x7FFFFFFF, bigLength);
    const struct
    {
        const char* what;
        QByteArray bytes;
        bool closeAfter;
        char answer;
    } cases[] = {
        { "garbage", "hello, running copy", false, '\0' },
        { "a huge length", QByteArray("SKYSAIL\x01", 8) + QByteArray(bigLength, 4), false, '\0' },
        { "a message cut short, then silence", good.first(good.size() - 3), false, '\0' },
        { "a message cut short, then gone", good.first(good.size() - 3), true, '\0' },
        { "two messages at once", good + good, false, '\0' },
        { "nothing at all", {}, false, '\0' },
        { "a missing file", Message({ m_dir.filePath(QStringLiteral("gone.png")) }), false, kHandOverRefused },
        { "a folder", Message({ m_dir.path() }), false, kHandOverRefused },
        { "a FIFO among files", Message({ file, fifo }), false, kHandOverRefused },
        { "a device", Message({ QStringLiteral("/dev/zero") }), false, kHandOverRefused },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Send(c.bytes, c.closeAfter), c.answer);
    }
    QTest::qWait(50); // what was taken would be told by now
    EXPECT_EQ(m_received.count(), 0);

    EXPECT_EQ(Send(good), kHandOverTaken);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_received.count() == 1; }, 2000));
}

// A sender that floods the server with connections gets no more than a few at a time, and
// once they are gone (the deadline ends them) the server answers again.
TEST_F(HandOverServerTest, HoldsOnlyAFewConnectionsAtOnce)
{
    std::vector<std::unique_ptr<QLocalSocket>> silent;
    for (int i = 0; i < HandOverServer::kMaxConnections + 4; ++i) {
        silent.push_back(std::make_unique<QLocalSocket>());
        silent.back()->connectToServer(m_name);
        ASSERT_TRUE(silent.back()->waitForConnected(2000));
    }
    const auto connected = [&] {
        return std::count_if(silent.begin(), silent.end(),
            [](const auto& socket) { return socket->state() == QLocalSocket::ConnectedState; });
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected() <= HandOverServer::kMaxConnections; }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return connected() == 0; }, 5000)) << "the deadline must end them";
    EXPECT_EQ(Send(Message({ MakeFile(m_dir, QStringLiteral("a.png")) })), kHandOverTaken);
}

TEST(HandOverClient, NobodyListeningIsUnreachableWithinTheDeadline)
{
    const test::ScopedRuntimeFolder runtime;
    const QString name = QString::fromStdString(HandOverSocketName(test::UniqueMarkName("nobody")));
    EXPECT_EQ(HandOver(name, { HandOverRequest::Kind::UploadClipboard, {} }, 300ms), HandOverResult::Unreachable);
    EXPECT_EQ(HandOverLaunch({ true, {}, {} }, name, 300ms), std::nullopt);
    EXPECT_EQ(HandOverLaunch({}, name, 300ms), std::nullopt); // a plain start has nothing to hand over
}

// The running copy takes a request, its own arguments' or another copy's, as a drop on the
// float window: listed with full paths, uploaded at once, the main window left hidden.
TEST(TakeRequest, FilesGoUpAsAFloatDrop)
{
    QTemporaryDir dir;
    test::RecordingPrompts prompts;
    test::LoopbackServer sm([](const test::CapturedRequest&, test::Connection& connection) {
        connection.Send(test::HttpReply(200, {}, R"({"data":{"url":"https://i.sm.test/up.png"}})"));
    });
    Endpoints endpoints = DefaultEndpoints();
    endpoints.smUploadUrl = sm.UrlText("/api/upload");
    Program program(SettingsFolder(dir.filePath(QStringLiteral("Skysail"))), prompts, endpoints);
    program.Main().Select(HostKind::SM, SelectionSource::RadioButton);
    QSignalSpy finished(&program.Main().Passes(), &UploadPasses::PassFinished);

    TakeRequest(program,
        { HandOverRequest::Kind::OpenFiles,
            { MakeFile(dir, QStringLiteral("a.png")), MakeFile(dir, QStringLiteral("b.gif")) } });
    EXPECT_EQ(program.Intake().pendingImages.size(), 2);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(sm.Requests().size(), 2u);
    EXPECT_FALSE(program.Main().isVisible());
    EXPECT_TRUE(prompts.messages.isEmpty());
}

// The real program, started as a later copy while this test holds the mark and listens as
// the running copy would.
class LaterCopy : public ::testing::Test
{
protected:
    LaterCopy()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("SKYSAIL_RUNTIME_DIR"), QString::fromStdString(m_runtime.Path()));
        // Qt complains on standard error without one.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(m_runtime.Path()));
        m_environment = environment;
    }

    std::unique_ptr<QProcess> Start(const QStringList& arguments, const QString& workingFolder = {})
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(m_environment);
        process->setWorkingDirectory(workingFolder.isEmpty() ? m_home.path() : workingFolder);
        process->start(QStringLiteral(SKYSAIL_PASTE_EXECUTABLE), arguments);
        EXPECT_TRUE(process->waitForStarted(5000));
        return process;
    }
    // Runs events (the in-test server needs them) until the program ends; its exit code, or
    // -1 when it still runs after ten seconds (it sits on a message box).
    static int Finish(QProcess& process)
    {
        if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000)) {
            process.kill();
            process.waitForFinished(2000);
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    test::ScopedRuntimeFolder m_runtime;
    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
    const QString m_socket = QString::fromStdString(HandOverSocketName(kSingleInstanceName));
};

TEST_F(LaterCopy, HandsItsArgumentsToTheRunningCopyAndEndsQuietly)
{
    SingleInstanceMark mark;
    ASSERT_TRUE(mark.IsHeld());
    HandOverServer server;
    ASSERT_TRUE(server.Listen(m_socket));
    QSignalSpy received(&server, &HandOverServer::RequestReceived);
    const QString a = MakeFile(m_home, QStringLiteral("图片/a.png"));
    const QString b = MakeFile(m_home, QStringLiteral("b.jpg"));

    // Relative to the later copy's own working folder.
    auto files = Start({ QStringLiteral("a.png"), b }, QFileInfo(a).path());
    EXPECT_EQ(Finish(*files), 0);
    EXPECT_TRUE(files->readAllStandardError().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 1; }, 2000));
    EXPECT_EQ(received.at(0).at(0).value<HandOverRequest>(),
        (HandOverRequest { HandOverRequest::Kind::OpenFiles, { a, b } }));

    auto clipboard = Start({ QStringLiteral("--clipboard") });
    EXPECT_EQ(Finish(*clipboard), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 2; }, 2000));
    EXPECT_EQ(received.at(1).at(0).value<HandOverRequest>().kind, HandOverRequest::Kind::UploadClipboard);

    // A bad argument ends it before it looks for the running copy.
    auto missing = Start({ QStringLiteral("missing.png") });
    EXPECT_EQ(Finish(*missing), 2);
    EXPECT_TRUE(missing->readAllStandardError().contains("not a file: missing.png"));
    QTest::qWait(50);
    EXPECT_EQ(received.count(), 2);
}

// A copy that was killed leaves its socket file behind (POSIX; a Windows pipe goes with its
// process); the next copy takes the mark, listens there all the same, and takes the requests
// of the copies after it.
TEST_F(LaterCopy, ASocketLeftByAKilledCopyBlocksNothing)
{
    const auto listening = [&] {
        QLocalSocket probe;
        probe.connectToServer(m_socket);
        return probe.waitForConnected(100);
    };
    auto killed = Start({});
    ASSERT_TRUE(QTest::qWaitFor(listening, 10000));
    killed->kill();
    EXPECT_EQ(Finish(*killed), -1);
    if (!test::OnWindows()) {
        ASSERT_TRUE(QFileInfo::exists(m_socket)); // left behind
    }

    auto running = Start({});
    // Listening once a connection gets through (a file left behind proves nothing); only
    // then may the later copy come, or it could take the mark first.
    ASSERT_TRUE(QTest::qWaitFor(listening, 10000));
    // The clipboard, not files: the real program would upload files to its real services.
    auto later = Start({ QStringLiteral("--clipboard") });
    EXPECT_EQ(Finish(*later), 0) << later->readAllStandardError().toStdString();
    EXPECT_EQ(running->state(), QProcess::Running);
    running->terminate();
    Finish(*running);
}

} // namespace
} // namespace skysail
