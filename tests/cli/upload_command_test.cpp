/*
 * Drives the upload command in-process against three loopback servers standing in for the SM,
 * Upload and Sinaimg services, checking printed links, exit codes, error texts and that the
 * settings folder is left as it was. Each fake service echoes the uploaded bytes into its link, so
 * an output line shows which argument produced it. The UploadCommand fixture builds the servers in
 * SetUp, and Run rewrites the services file from the current addresses before every call and
 * passes it with --config, so a test may replace a server or address between runs. SavedSettings
 * adds helpers that write settings and snapshot the folder, and the last two tests start the built
 * executable.
 */
#include "cli/upload_command.h"

#include "settings/settings_keys.h"
#include "support/loopback_server.h"
#include "support/multipart_reader.h"
#include "support/platform_skip.h"
#include "support/qt_printers.h"
#include "support/special_files.h"
#include "support/stand_in.h"
#include "upload/service_check.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace skysail {
namespace {

using test::CapturedRequest;
using test::Connection;
using test::HttpReply;
using test::LoopbackServer;

// The file part of an upload as the service got it.
QByteArray UploadedImage(const CapturedRequest& request)
{
    // Takes the first part with a file name; returns "?" when there is none or the body does not
    // parse.
    const auto parts = test::ReadMultipart(request.Header("Content-Type"), request.body);
    if (parts) {
        for (const test::FormPart& part : *parts) {
            if (part.fileName)
                return part.content;
        }
    }
    return "?";
}

LoopbackServer::Handler Json(std::function<QByteArray(const CapturedRequest&)> body)
{
    // body is captured by value, so the handler keeps its own copy of the function.
    return [body](const CapturedRequest& request, Connection& connection) {
        connection.Send(HttpReply(200, { "Content-Type: application/json" }, body(request)));
    };
}

// Each service names its link after the uploaded bytes, so a line shows which argument it
// belongs to. An image called "bad" fails on every service.
LoopbackServer::Handler SmService()
{
    return [](const CapturedRequest& request, Connection& connection) {
        QByteArray image = UploadedImage(request);
        // A picture's bytes cannot stand in a link: name it after its hash.
        if (!std::all_of(image.begin(), image.end(), [](char c) { return std::isalnum(static_cast<uchar>(c)); }))
            image = QCryptographicHash::hash(image, QCryptographicHash::Md5).toHex();
        // The check comes after hashing, so only an upload whose bytes are exactly "bad" fails.
        if (image == "bad") {
            connection.Send(HttpReply(502));
            return;
        }
        connection.Send(HttpReply(
            200, { "Content-Type: application/json" }, R"({"data":{"url":"https://i.sm.test/)" + image + R"(.png"}})"));
    };
}

struct Outcome
{
    // Stays -1 until Run stores the real exit code.
    int code = -1;
    std::string out;
    std::string err;
};

QString Text(const std::string& bytes)
{
    // Decodes as UTF-8 so non-ASCII messages and paths compare as QString.
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string Args(const QStringList& arguments)
{
    return arguments.join(QLatin1Char(' ')).toStdString();
}

class UploadCommand : public ::testing::Test
{
public:
    void SetUp() override
    {
        // The servers are rebuilt for each test, so request counts start at zero.
        m_sm = std::make_unique<LoopbackServer>(SmService());
        m_upload = std::make_unique<LoopbackServer>(Json([](const CapturedRequest& request) {
            // This service's form ends its file part with an extra line end.
            return R"({"success_image":[{"url":")" + UploadedImage(request).chopped(2) + R"(.png"}]})";
        }));
        // One server plays the Sinaimg relay and its upload host.
        m_sinaimg = std::make_unique<LoopbackServer>(Json([](const CapturedRequest& request) -> QByteArray {
            if (request.target == "/api/hosts")
                return R"({"hosts":["http://127.0.0.1:1/"]})";
            // Every other request is answered with the uploaded bytes as wbpid, which the expected
            // links show after /large/.
            return R"({"wbpid":")" + UploadedImage(request) + R"("})";
        }));
        // Kept as separate fields so a test can point a service elsewhere before Run rewrites the
        // services file.
        m_smAddress = m_sm->Url("/api/upload?inajax=1&ssl=1");
        m_uploadAddress = m_upload->Url("/image_upload");
    }

    // The services file every run is given (--config), pointing at this test's servers; kept
    // out of the settings folder, which the command must leave as it found it.
    void WriteServices() const
    {
        QFile file(m_servicesFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Lines end in CR LF, INI-style, with one section per service.
        file.write("[Sinaimg]\r\nHostListUrl=" + m_sinaimg->Url("/api/hosts") + "\r\nUploadPort="
            + QByteArray::number(m_sinaimg->Port()) + "\r\nImageHost=img.test\r\n[SM]\r\nUploadUrl=" + m_smAddress
            + "\r\n[Upload]\r\nUploadUrl=" + m_uploadAddress + "\r\nSiteHost=up.test\r\n");
    }

    QString File(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    Outcome Run(const QStringList& arguments)
    {
        std::ostringstream out;
        std::ostringstream err;
        Outcome outcome;
        WriteServices();
        // --config comes first, so a test's own arguments follow it and can still be checked for
        // order.
        outcome.code = RunUploadCommand(QStringList { "--config", m_servicesFile } + arguments, out, err, m_setup);
        outcome.out = out.str();
        outcome.err = err.str();
        return outcome;
    }

    std::size_t Uploads() const
    {
        // Includes the Sinaimg host-list request, so zero means no request of any kind reached a
        // service.
        return m_sm->Requests().size() + m_upload->Requests().size() + m_sinaimg->Requests().size();
    }

    QTemporaryDir m_dir;
    // The settings folder is left missing unless a test writes a setting into it.
    QString m_settingsRoot = m_dir.filePath(QStringLiteral("Documents/Skysail"));
    // Built from m_settingsRoot, declared just above; member order matters here.
    UploadCommandSetup m_setup { SettingsFolder(m_settingsRoot) };
    QString m_servicesFile = m_dir.filePath(QStringLiteral("services-under-test.ini"));
    QByteArray m_smAddress;
    QByteArray m_uploadAddress;
    // Held by unique_ptr so a test can swap in a different server partway through.
    std::unique_ptr<LoopbackServer> m_sm;
    std::unique_ptr<LoopbackServer> m_upload;
    std::unique_ptr<LoopbackServer> m_sinaimg;
};

// ---------------------------------------------------------------- links

TEST_F(UploadCommand, PrintsOneLinkPerArgumentInTheChosenFormat)
{
    const QString one = File(QStringLiteral("one.png"), "one");
    const QString two = File(QStringLiteral("two.png"), "two");
    const QString dash = File(QStringLiteral("-dash.png"), "dash");
    // Service names match case-insensitively ("SINAIMG"), values may follow '=' or a space,
    // --https changes only the scheme, and several files give their lines in argument order.
    const struct
    {
        QStringList arguments;
        const char* out;
    } cases[] = {
        // SM gives https links; without --https they become http, as in the window.
        { { "--service", "sm", one }, "http://i.sm.test/one.png\n" },
        { { "--service", "sm", "--https", "--format", "html", one }, "<img src=\"https://i.sm.test/one.png\" />\n" },
        { { "--service=upload", "--format=ubb", one, two },
            "[img]http://up.test/one.png[/img]\n"
            "[img]http://up.test/two.png[/img]\n" },
        { { "--https", "--service", "SINAIMG", "--format", "plain", two, one },
            "https://img.test/large/two\n"
            "https://img.test/large/one\n" },
        { { "--service", "sm", "--", dash }, "http://i.sm.test/dash.png\n" },
    };
    for (const auto& c : cases) {
        const Outcome outcome = Run(c.arguments);
        EXPECT_EQ(outcome.code, kExitAllLinked) << Args(c.arguments);
        EXPECT_EQ(outcome.out, c.out) << Args(c.arguments);
        EXPECT_EQ(outcome.err, "") << Args(c.arguments);
    }
}

TEST_F(UploadCommand, EditorFormsAreTheCopyAllPiecesWithoutLineEnds)
{
    const QString link = QStringLiteral("https://i.test/a.png");
    // The editor pieces carry no trailing line end, unlike each line the command prints.
    EXPECT_EQ(EditorLinkText(link, LinkFormat::Plain), link);
    EXPECT_EQ(EditorLinkText(link, LinkFormat::Html), QStringLiteral("<img src=\"https://i.test/a.png\" />"));
    EXPECT_EQ(EditorLinkText(link, LinkFormat::Ubb), QStringLiteral("[img]https://i.test/a.png[/img]"));
}

TEST_F(UploadCommand, AProgressLinePerArgumentGoesToStandardErrorOnly)
{
    const QString one = File(QStringLiteral("one.png"), "one");
    const QString two = File(QStringLiteral("two.png"), "two");
    // showProgress is a setup field, not an option; with it, each argument gets a numbered line on
    // standard error before its upload.
    m_setup.showProgress = true;
    const Outcome outcome = Run({ "--service", "sm", one, two });
    EXPECT_EQ(outcome.code, kExitAllLinked);
    EXPECT_EQ(outcome.out, "http://i.sm.test/one.png\nhttp://i.sm.test/two.png\n");
    EXPECT_EQ(Text(outcome.err),
        QStringLiteral("skysail-upload: uploading 1/2: %1\nskysail-upload: uploading 2/2: %2\n").arg(one, two));
}

// ---------------------------------------------------------------- addresses

TEST_F(UploadCommand, AnAddressIsDownloadedAndItsBytesUploaded)
{
    // Only /pic.png is a picture; any other path gets a 404 HTML page.
    LoopbackServer images([](const CapturedRequest& request, Connection& connection) {
        if (request.target == "/pic.png")
            connection.Send(HttpReply(200, { "Content-Type: image/gif" }, "GIF89aPICTURE"));
        else
            connection.Send(HttpReply(404, {}, "<html>not here</html>"));
    });
    const QString file = File(QStringLiteral("local.png"), "local");
    const Outcome outcome = Run({ "--service", "sm", images.UrlText("/pic.png"), images.UrlText("/gone.png"), file });
    EXPECT_EQ(outcome.code, kExitSomeFailed);
    // The GIF bytes are all letters and digits, so SmService names the link after them directly;
    // the 404 leaves an empty middle line.
    EXPECT_EQ(outcome.out, "http://i.sm.test/GIF89aPICTURE.png\n\nhttp://i.sm.test/local.png\n");
    EXPECT_TRUE(Text(outcome.err).contains(images.UrlText("/gone.png") + QStringLiteral(": 下载失败：HTTP 404")))
        << outcome.err;
    ASSERT_EQ(m_sm->Requests().size(), 2u); // the failed download was not uploaded
    EXPECT_EQ(UploadedImage(m_sm->Requests()[0]), "GIF89aPICTURE");
    // Both addresses were fetched, though only one was uploaded.
    EXPECT_EQ(images.Requests().size(), 2u);
}

TEST_F(UploadCommand, OnlyHttpAndHttpsArgumentsAreAddresses)
{
    EXPECT_TRUE(IsAddressArgument(QStringLiteral("http://a/b.png")));
    EXPECT_TRUE(IsAddressArgument(QStringLiteral("HTTPS://a/b.png")));
    EXPECT_FALSE(IsAddressArgument(QStringLiteral("ftp://a/b.png")));
    // A single slash after the scheme is not an address.
    EXPECT_FALSE(IsAddressArgument(QStringLiteral("http:/a.png")));
    EXPECT_FALSE(IsAddressArgument(QStringLiteral("./http://a.png")));
}

// ---------------------------------------------------------------- failures

// The line count always equals the argument count; what went wrong is on standard error.
TEST_F(UploadCommand, AFailedArgumentGetsAnEmptyLineAndItsReasonOnStandardError)
{
    const QString good = File(QStringLiteral("good.png"), "good");
    const QString bad = File(QStringLiteral("bad.png"), "bad");
    const Outcome outcome = Run({ "--service", "sm", good, bad, good });
    EXPECT_EQ(outcome.code, kExitSomeFailed);
    // The same file twice gives two identical links; only the failed middle argument's line is
    // empty.
    EXPECT_EQ(outcome.out, "http://i.sm.test/good.png\n\nhttp://i.sm.test/good.png\n");
    // The reason names the argument as given, after the program prefix, and only the failed
    // argument appears.
    EXPECT_EQ(Text(outcome.err), QStringLiteral("skysail-upload: %1: 上传失败：服务器返回 HTTP 502\n").arg(bad));
}

// A service may answer with an error text that carries no failure mark, or with something
// that only looks like a link: neither may pass for one.
TEST_F(UploadCommand, ErrorTextsFromTheServiceAreFailuresWithTheirReason)
{
    const QString file = File(QStringLiteral("a.png"), "a");
    // A 200 reply with an error text fails with that text; a non-200 status adds the HTTP code; a
    // link holding a line break is shown with a space and the reason; a non-http link is shown
    // alone; an empty object gets the missing-address message.
    const struct
    {
        QByteArray reply;
        const char* err;
    } cases[] = {
        { HttpReply(200, {}, R"({"error":"Image upload repeated limit"})"), "Image upload repeated limit" },
        { HttpReply(413, {}, R"({"error":"File is too large"})"), "File is too large (服务器返回 HTTP 413)" },
        { HttpReply(200, {}, R"({"data":{"url":"https://i.sm.test/a.png\nsee you"}})"),
            "https://i.sm.test/a.png see you (not a usable link: it holds quotes, brackets, spaces or control "
            "characters)" },
        { HttpReply(200, {}, R"({"data":{"url":"ftp://i.sm.test/a.png"}})"), "ftp://i.sm.test/a.png" },
        { HttpReply(200, {}, "{}"), "上传失败：服务器的回复中没有图片地址" },
    };
    for (const auto& c : cases) {
        // A fresh canned server for each case; Run rewrites the services file, so the new address
        // is the one used.
        m_sm = std::make_unique<LoopbackServer>(LoopbackServer::Canned(c.reply));
        m_smAddress = m_sm->Url("/api/upload");
        const Outcome outcome = Run({ "--service", "sm", "--https", file });
        EXPECT_EQ(outcome.code, kExitSomeFailed) << c.err;
        // One argument, one empty line.
        EXPECT_EQ(outcome.out, "\n") << c.err;
        EXPECT_EQ(Text(outcome.err), QStringLiteral("skysail-upload: %1: %2\n").arg(file, QString::fromUtf8(c.err)));
    }
}

TEST_F(UploadCommand, AServiceThatCannotBeReachedFailsEveryArgument)
{
    quint16 closedPort = 0;
    {
        // The server is destroyed at the end of the block, leaving a port that nothing listens on.
        LoopbackServer gone(LoopbackServer::Canned({}));
        closedPort = gone.Port();
    }
    m_uploadAddress = "http://127.0.0.1:" + QByteArray::number(closedPort) + "/image_upload";
    const QString file = File(QStringLiteral("a.png"), "a");
    const Outcome outcome = Run({ "--service", "upload", file, file });
    EXPECT_EQ(outcome.code, kExitSomeFailed);
    // Two arguments give two empty lines.
    EXPECT_EQ(outcome.out, "\n\n");
    // The Upload client words every failure the same; the transport says what happened.
    EXPECT_EQ(Text(outcome.err).count(QStringLiteral(": 上传文件失败 (连接被拒绝)\n")), 2) << outcome.err;
}

// ---------------------------------------------------------------- the services file

// Without --config the settings folder's Services.ini says where the services are; --config
// names another file instead, which then must exist.
TEST_F(UploadCommand, TheFoldersServicesFileOrTheOneNamedIsUsed)
{
    const QString file = File(QStringLiteral("abc"), "abc");
    // Unlike Run, this passes no --config, so the settings folder's own file is read when none is
    // named.
    const auto run = [&](const QStringList& arguments) {
        std::ostringstream out;
        std::ostringstream err;
        Outcome outcome;
        outcome.code = RunUploadCommand(arguments, out, err, m_setup);
        outcome.out = out.str();
        outcome.err = err.str();
        return outcome;
    };
    WriteServices();
    SettingsFolder(m_settingsRoot).EnsureSettingsFolder();
    // The copy makes the folder's Services.ini point at this test's servers.
    ASSERT_TRUE(QFile::copy(m_servicesFile, SettingsFolder(m_settingsRoot).ServicesPath()));
    Outcome outcome = run({ "--service", "sm", file });
    EXPECT_EQ(outcome.out, "http://i.sm.test/abc.png\n") << outcome.err;
    EXPECT_EQ(m_sm->Requests().size(), 1u);

    const QString other = m_dir.filePath(QStringLiteral("other.ini"));
    QFile otherFile(other);
    ASSERT_TRUE(otherFile.open(QIODevice::WriteOnly));
    otherFile.write("[SM]\r\nUploadUrl=" + m_upload->Url("/not-sm") + "\r\n");
    otherFile.close();
    // This file sends SM uploads to the Upload server, whose reply SM cannot read, so the argument
    // fails, yet the request lands at /not-sm.
    outcome = run({ "--service", "sm", "--config=" + other, file });
    EXPECT_EQ(outcome.code, kExitSomeFailed);
    EXPECT_EQ(m_sm->Requests().size(), 1u);
    ASSERT_EQ(m_upload->Requests().size(), 1u);
    EXPECT_EQ(m_upload->Requests()[0].target, "/not-sm");

    const QString missing = m_dir.filePath(QStringLiteral("missing.ini"));
    // A named services file that does not exist is bad usage.
    outcome = run({ "--config", missing, file });
    EXPECT_EQ(outcome.code, kExitBadUsage);
    EXPECT_TRUE(Text(outcome.err).startsWith(QStringLiteral("skysail-upload: no such services file: ") + missing));
    // --config with no value after it is bad usage too.
    outcome = run({ file, "--config" });
    EXPECT_EQ(outcome.code, kExitBadUsage);
    // One upload from the first run and one from the second; neither bad-usage run sent anything.
    EXPECT_EQ(Uploads(), 2u);
}

// A service whose address cannot be used fails each of its arguments with the key, and
// sends nothing; the other services are untouched by it.
TEST_F(UploadCommand, AnUnusableAddressFailsOnlyItsService)
{
    // Port 99999 is beyond the 16-bit port range, so the address is unusable before any connection
    // is tried.
    m_smAddress = "http://127.0.0.1:99999/api/upload";
    const QString file = File(QStringLiteral("abc"), "abc");
    Outcome outcome = Run({ "--service", "sm", file, file });
    EXPECT_EQ(outcome.code, kExitSomeFailed);
    EXPECT_EQ(outcome.out, "\n\n");
    // Each failure names the unusable key as section.key.
    EXPECT_EQ(Text(outcome.err).count(QStringLiteral(": 上传失败：服务地址无效（SM.UploadUrl）\n")), 2) << outcome.err;
    EXPECT_EQ(Uploads(), 0u);

    // The Upload service's address is fine, so it still links in the same setup.
    outcome = Run({ "--service", "upload", file });
    EXPECT_EQ(outcome.code, kExitAllLinked) << outcome.err;
    EXPECT_EQ(outcome.out, "http://up.test/abc.png\n");
}

// --show-config lists every key with the value in force and where it came from, says what
// fails, uploads nothing, and exits 1 when anything is unusable.
TEST_F(UploadCommand, ShowConfigSaysWhereEachAddressCameFrom)
{
    const QString file = File(QStringLiteral("abc"), "abc");
    // The file argument is not uploaded; --show-config only reports.
    Outcome outcome = Run({ "--show-config", file });
    EXPECT_EQ(outcome.code, kExitAllLinked) << outcome.err;
    const QString shown = Text(outcome.out);
    // Keys absent from the file show the build default; Domain is derived from UploadUrl's host,
    // here 127.0.0.1.
    const QString expected[] = {
        QStringLiteral("services file: ") + m_servicesFile + QStringLiteral(" (read)\n[Sinaimg]\n"),
        QStringLiteral("  HostListUrl = ") + m_sinaimg->UrlText("/api/hosts") + QStringLiteral(" (file)\n"),
        QStringLiteral("  SiteRoot = ") + DefaultEndpoints().sinaimgSiteRoot
            + QStringLiteral(" (build default)\n[SM]\n"),
        QStringLiteral("  Domain = 127.0.0.1 (file: the host of UploadUrl)\n"),
        QStringLiteral("  UploadUrl = ") + QString::fromLatin1(m_smAddress) + QStringLiteral(" (file)\n"),
        QStringLiteral("  SiteHost = up.test (file)\n"),
        QStringLiteral("[Feedback]\n  Url = ") + DefaultEndpoints().feedbackHost + QStringLiteral(" (build default)\n"),
    };
    for (const QString& part : expected)
        EXPECT_TRUE(shown.contains(part)) << part.toStdString() << "\nin:\n" << outcome.out;
    // With every address usable, no line mentions failure.
    EXPECT_FALSE(shown.contains(QStringLiteral("fail")));

    // A scheme other than http or https makes the key unusable and the exit code 1.
    m_uploadAddress = "gopher://up.test/";
    outcome = Run({ "--show-config" });
    EXPECT_EQ(outcome.code, kExitSomeFailed);
    EXPECT_TRUE(Text(outcome.out)
                    .contains(QStringLiteral(
                        "  UploadUrl = gopher://up.test/ (file, unusable: 须以 http:// 或 https:// 开头)\n")))
        << outcome.out;
    EXPECT_TRUE(
        Text(outcome.out).contains(QStringLiteral("  uploads fail: 上传失败：服务地址无效（Upload.UploadUrl）\n")))
        << outcome.out;
    EXPECT_EQ(Uploads(), 0u);
}

// A link goes into the editor's document: whatever could end the address there (a quote in
// HTML, a bracket in UBB) or hide in it makes it no link, whatever the format.
TEST_F(UploadCommand, ALinkThatCouldCarryMarkupIsNoLink)
{
    const QString file = File(QStringLiteral("a.png"), "a");
    // As the service's JSON carries them.
    const char* const links[] = {
        R"(https://i.sm.test/a.png\"onerror=\"alert(1))",
        "https://i.sm.test/a.png'x",
        "https://i.sm.test/<b>.png",
        "https://i.sm.test/a.png[/img][url=x]",
        "https://i.sm.test/a.png)![x](https://elsewhere.test/y.png",
        "https://i.sm.test/a b.png",
        R"(https://i.sm.test/a\tb.png)",
        R"(https://i.sm.test/a\u0007.png)",
        R"(https://i.sm.test/a\u202e.png)",
    };
    for (const char* link : links) {
        SCOPED_TRACE(link);
        m_sm = std::make_unique<LoopbackServer>(
            LoopbackServer::Canned(HttpReply(200, {}, QByteArray(R"({"data":{"url":")") + link + "\"}}")));
        m_smAddress = m_sm->Url("/api/upload");
        // The same rejection must hold for every output format, not only the ones with markup.
        for (const char* format : { "plain", "html", "ubb", "markdown" }) {
            const Outcome outcome = Run({ "--service", "sm", "--https", "--format", format, file });
            EXPECT_EQ(outcome.code, kExitSomeFailed);
            EXPECT_EQ(outcome.out, "\n");
            EXPECT_TRUE(Text(outcome.err).contains(QStringLiteral("not a usable link"))) << outcome.err;
            EXPECT_EQ(outcome.err.find('\x07'), std::string::npos);
        }
    }
}

// Names that look like options are files after "--", as the editor commands in the README
// pass them.
TEST_F(UploadCommand, FilesNamedLikeOptionsAreFilesAfterTheEndOfOptions)
{
    File(QStringLiteral("--help"), "help");
    File(QStringLiteral("--https"), "tls");
    const QString before = QDir::currentPath();
    // The names are relative, so the working folder moves to m_dir for this run.
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    const Outcome outcome = Run({ "--service", "sm", "--", "--help", "--https" });
    // Restored before any expectation, so a failed check does not leave the process in m_dir.
    QDir::setCurrent(before);
    EXPECT_EQ(outcome.code, kExitAllLinked) << outcome.err;
    // "--https" after "--" is a file, so the links stay http.
    EXPECT_EQ(outcome.out, "http://i.sm.test/help.png\nhttp://i.sm.test/tls.png\n");
}

// A server that trickles a byte at a time never trips the stall time-out; the argument's
// deadline ends it, and the next argument still gets its turn.
TEST_F(UploadCommand, EachArgumentEndsAtItsDeadline)
{
    // Declared before the server so it outlives the handler that reads it.
    std::atomic<bool> stop = false;
    LoopbackServer trickle([&stop](const CapturedRequest&, Connection& connection) {
        // The declared length is far larger than what arrives, so the download never completes by
        // itself.
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\nGIF89a");
        while (!stop.load()) {
            // One byte every 50 ms keeps the connection from ever looking stalled.
            connection.Send("x");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const QString file = File(QStringLiteral("a.png"), "a");
    // 1500 ms per argument; the message reports it as 1.5 s.
    m_setup.argumentDeadline = std::chrono::milliseconds(1500);
    const Outcome outcome = Run({ "--service", "sm", trickle.UrlText("/slow.png"), file });
    // Ends the handler's loop once the command has returned.
    stop = true;
    EXPECT_EQ(outcome.code, kExitSomeFailed);
    // The slow address gets an empty line; the file after it still uploads.
    EXPECT_EQ(outcome.out, "\nhttp://i.sm.test/a.png\n");
    EXPECT_EQ(Text(outcome.err),
        QStringLiteral("skysail-upload: %1: no link within 1.5 s\n").arg(trickle.UrlText("/slow.png")));
}

// ---------------------------------------------------------------- bad usage

TEST_F(UploadCommand, BadUsageEndsWithCodeTwoBeforeAnythingIsUploaded)
{
    const QString file = File(QStringLiteral("a.png"), "a");
    const QString missing = m_dir.filePath(QStringLiteral("missing.png"));
    // Read whole, these would hold the command forever or fill its memory.
    const QString fifo = test::MakeNonRegularEntry(m_dir.path(), QStringLiteral("fifo.png"));
    ASSERT_FALSE(fifo.isEmpty());
    const QString zero = m_dir.filePath(QStringLiteral("zero.png"));
    // hasZero is false where no such link can be made, and that case is then left out.
    const bool hasZero = test::LinkToEndlessDevice(zero);
    const QString big = m_dir.filePath(QStringLiteral("big.png"));
    {
        QFile sparse(big);
        // 2LL << 30 is 2147483648 bytes, a sparse file that the message reports as 2048 MB.
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly) && sparse.resize(2LL << 30));
    }
    // The ESC byte in the name comes out as U+FFFD in the message.
    const QString escape = m_dir.filePath(QStringLiteral("\x1b[2J.png"));
    struct Case
    {
        QStringList arguments;
        QString message;
    };
    // Every case fails before any upload; in the missing-file case the first file exists, yet the
    // run still stops.
    std::vector<Case> cases = {
        { {}, "no file or address to upload" },
        { { "--https", "--service", "sm" }, "no file or address to upload" },
        { { "--bogus", file }, "unknown option: --bogus" },
        { { file, "-x" }, "unknown option: -x" },
        { { "--https=1", file }, "unknown option: --https=1" },
        { { "--service", "flickr", file }, "unknown service 'flickr'" },
        { { "--format=bbcode", file }, "unknown format 'bbcode'" },
        { { file, "--service" }, "option --service needs a value" },
        { { "--format", "--https", file }, "option --format needs a value" },
        { { "--service", "sm", file, missing }, "no such file: " + missing },
        { { "--service", "sm", m_dir.path() }, "not a file: " + m_dir.path() },
        { { "--service", "sm", "" }, "no such file: " },
        { { "--service", "sm", fifo }, "not a file: " + fifo },
        { { "--service", "sm", file, big }, "文件过大（2048 MB）: " + big },
        // A terminal escape in a name is shown, not obeyed.
        { { "--service", "sm", escape },
            QStringLiteral("no such file: ") + m_dir.path() + QStringLiteral("/\uFFFD[2J.png") },
    };
    if (hasZero)
        cases.push_back({ { "--service", "sm", zero }, "not a file: " + zero });
    for (const auto& c : cases) {
        const Outcome outcome = Run(c.arguments);
        EXPECT_EQ(outcome.code, kExitBadUsage) << Args(c.arguments);
        EXPECT_EQ(outcome.out, "") << Args(c.arguments);
        EXPECT_TRUE(Text(outcome.err).startsWith(QStringLiteral("skysail-upload: ") + c.message)) << outcome.err;
        // Each usage error also points at --help.
        EXPECT_TRUE(Text(outcome.err).contains(QStringLiteral("--help"))) << outcome.err;
    }
    EXPECT_EQ(Uploads(), 0u);
}

TEST_F(UploadCommand, HelpAndVersionGoToStandardOutputAndWinWhereTheyStand)
{
    // --help wins over the unknown option after it.
    const Outcome help = Run({ "--service", "sm", "--help", "--bogus" });
    EXPECT_EQ(help.code, kExitAllLinked);
    EXPECT_EQ(Text(help.out), UploadUsageText() + QLatin1Char('\n'));
    for (const char* option :
        { "--service", "--format", "--https", "--config", "--show-config", "--help", "--version" })
        EXPECT_TRUE(Text(help.out).contains(QString::fromLatin1(option))) << option;
    EXPECT_EQ(help.err, "");

    // --version ignores the missing file named after it.
    const Outcome version = Run({ "--version", "missing.png" });
    EXPECT_EQ(version.code, kExitAllLinked);
    EXPECT_EQ(version.out, "skysail-upload 1.2\n");

    // An unknown option before --help is reported first, so the run is bad usage.
    EXPECT_EQ(Run({ "--bogus", "--help" }).code, kExitBadUsage);
    EXPECT_EQ(Uploads(), 0u);
}

// ---------------------------------------------------------------- settings

class SavedSettings : public UploadCommand
{
public:
    void Save(const QString& section, const QString& key, const QString& value)
    {
        // The folder is created only when a test saves a setting.
        SettingsFolder(m_settingsRoot).EnsureSettingsFolder();
        ASSERT_TRUE(SettingsFolder(m_settingsRoot).WriteSetting(section, key, value));
    }

    // Every file in the settings folder with its bytes and time stamp. The stamps are set
    // far back first, so a rewrite in the same millisecond still shows.
    struct Snapshot
    {
        QStringList names;
        std::vector<QByteArray> bytes;
        std::vector<QDateTime> modified;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot Freeze()
    {
        Snapshot snapshot;
        const QDir folder(m_settingsRoot);
        // Hidden entries count too, so any extra file in the folder would show up.
        snapshot.names = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        for (const QString& name : snapshot.names) {
            QFile file(folder.filePath(name));
            // Opened read-write since setFileTime acts on an open file.
            EXPECT_TRUE(file.open(QIODevice::ReadWrite));
            snapshot.bytes.push_back(file.readAll());
            // Every file gets the same far-past stamp, so any rewrite changes lastModified.
            const QDateTime old = QDateTime::fromSecsSinceEpoch(1000000000);
            EXPECT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
            snapshot.modified.push_back(old);
        }
        return snapshot;
    }
    Snapshot Now() const
    {
        Snapshot snapshot;
        const QDir folder(m_settingsRoot);
        snapshot.names = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        for (const QString& name : snapshot.names) {
            QFile file(folder.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            snapshot.bytes.push_back(file.readAll());
            // Compared with the stamp Freeze set; an untouched file still carries it.
            snapshot.modified.push_back(QFileInfo(folder.filePath(name)).lastModified());
        }
        return snapshot;
    }
};

TEST_F(SavedSettings, WithoutAnyTheServiceIsSinaimgAndTheFormatPlainAndNoFolderIsMade)
{
    const Outcome outcome = Run({ File(QStringLiteral("a.png"), "a") });
    EXPECT_EQ(outcome.code, kExitAllLinked);
    EXPECT_EQ(outcome.out, "http://img.test/large/a\n");
    // Not even the Documents folder is created.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("Documents"))));
}

// The first key that reads exactly "开启" counts, in the settings' own order of services and
// formats; the options win over them. Nothing in the folder changes.
TEST_F(SavedSettings, TheSavedServiceAndFormatAreReadAndNeverWritten)
{
    // "1" is not the on value, so Sinaimg does not count though it comes first.
    Save(kHostSection, HostKey(HostKind::Sinaimg), QStringLiteral("1"));
    Save(kHostSection, HostKey(HostKind::SM), kOn);
    Save(kHostSection, HostKey(HostKind::Upload), kOn);
    Save(kFormatSection, FormatKey(LinkFormat::Plain), kOff);
    Save(kFormatSection, FormatKey(LinkFormat::Ubb), kOn);
    // Ubb and Html are both on and Html is expected, so the settings' order, not the saving order,
    // decides.
    Save(kFormatSection, FormatKey(LinkFormat::Html), kOn);
    const QString file = File(QStringLiteral("a.png"), "a");
    const Snapshot before = Freeze();
    // Only the settings file is in the folder.
    ASSERT_EQ(before.names, QStringList({ kSettingsFileName }));

    const struct
    {
        QStringList arguments;
        const char* out;
    } cases[] = {
        { { file }, "<img src=\"http://i.sm.test/a.png\" />\n" },
        { { "--format", "plain", file }, "http://i.sm.test/a.png\n" },
        { { "--service", "upload", file }, "<img src=\"http://up.test/a.png\" />\n" },
    };
    for (const auto& c : cases) {
        const Outcome outcome = Run(c.arguments);
        EXPECT_EQ(outcome.code, kExitAllLinked) << Args(c.arguments);
        EXPECT_EQ(outcome.out, c.out) << Args(c.arguments);
    }
    // Same names, bytes and stamps: the command read the settings without writing any of them.
    EXPECT_EQ(Now(), before);
}

QByteArray Png()
{
    // A 40×30 solid picture to stamp.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// With the saved switch on, uploads are stamped and re-encoded as JPEG; a missing watermark
// file means the built-in mark, which is not written to the folder.
TEST_F(SavedSettings, TheSavedWatermarkSwitchStampsUploadsWithoutWritingTheMark)
{
    const QByteArray png = Png();
    const QString file = File(QStringLiteral("a.png"), png);
    Save(kHostSection, HostKey(HostKind::SM), kOn);
    Save(kWatermarkSection, kWatermarkKey, kOff);
    // Only resets the stamps; this snapshot is not compared.
    Freeze();
    ASSERT_EQ(Run({ file }).code, kExitAllLinked);
    ASSERT_EQ(m_sm->Requests().size(), 1u);
    // With the switch off, the PNG is sent byte for byte.
    EXPECT_EQ(UploadedImage(m_sm->Requests()[0]), png);

    Save(kWatermarkSection, kWatermarkKey, kOn);
    // Taken after switching on, so only the command's own writes could differ.
    const Snapshot before = Freeze();
    ASSERT_EQ(Run({ file }).code, kExitAllLinked);
    ASSERT_EQ(m_sm->Requests().size(), 2u);
    // The stamped upload begins with the JPEG marker bytes.
    EXPECT_TRUE(UploadedImage(m_sm->Requests()[1]).startsWith("\xFF\xD8\xFF"));
    EXPECT_EQ(Now(), before);
    // The built-in mark is never saved as a file.
    EXPECT_FALSE(QFileInfo::exists(SettingsFolder(m_settingsRoot).WatermarkPath()));
}

TEST_F(SavedSettings, ASavedWatermarkPictureIsTheOneStamped)
{
    const QString file = File(QStringLiteral("a.png"), Png());
    Save(kWatermarkSection, kWatermarkKey, kOn);
    // Writes the given mark, uploads, and returns the bytes SM received last.
    const auto stamped = [&](const QByteArray& mark) {
        QFile watermark(SettingsFolder(m_settingsRoot).WatermarkPath());
        EXPECT_TRUE(watermark.open(QIODevice::WriteOnly));
        watermark.write(mark);
        watermark.close();
        EXPECT_EQ(Run({ "--service", "sm", file }).code, kExitAllLinked);
        return UploadedImage(m_sm->Requests().back());
    };
    QImage white(8, 8, QImage::Format_RGB32);
    white.fill(Qt::white);
    QByteArray whitePng;
    QBuffer buffer(&whitePng);
    buffer.open(QIODevice::WriteOnly);
    // Each call writes its mark before it runs, so the order in which the two arguments below are
    // evaluated does not matter.
    white.save(&buffer, "PNG");
    // A white mark and the built-in one (an empty file) leave different pictures behind.
    EXPECT_NE(stamped(whitePng), stamped(QByteArray()));
}

// ---------------------------------------------------------------- the executable

// Text as a console program writes it: lines end in CR LF on Windows.
QByteArray Lines(QByteArray text)
{
    // replace changes the text in place, which the by-value parameter allows.
    return test::OnWindows() ? text.replace("\n", "\r\n") : text;
}

// The built program itself, with an empty home: its exit codes, and nothing created there.
TEST(UploadExecutable, ExitCodesAndAnUntouchedHome)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    LoopbackServer images(LoopbackServer::Canned(HttpReply(404, {}, "<html>not here</html>")));
    const QString gone = images.UrlText("/gone.png");
    // Standard error is a pipe here, so no progress line comes before the failure.
    const QByteArray goneError = "skysail-upload: " + gone.toUtf8() + ": 下载失败：HTTP 404\n";
    const struct
    {
        QStringList arguments;
        int code;
        QByteArray out;
        QByteArray err;
    } cases[] = {
        { { gone }, 1, "\n", goneError },
        { { "--version" }, 0, "skysail-upload 1.2\n", "" },
        { { "--bogus" }, 2, "", "skysail-upload: unknown option: --bogus\n" },
        { { "no-such-file.png" }, 2, "", "skysail-upload: no such file: no-such-file.png\n" },
        { {}, 2, "", "skysail-upload: no file or address to upload\n" },
    };
    for (const auto& c : cases) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // An empty temporary HOME shows whether the program creates anything there.
        environment.insert(QStringLiteral("HOME"), home.path());
        // The program must run without any display setting.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(home.path());
        process.start(QStringLiteral(SKYSAIL_UPLOAD_EXECUTABLE), c.arguments);
        // A 30 s bound makes a hung program fail the test instead of blocking it.
        ASSERT_TRUE(process.waitForFinished(30000)) << Args(c.arguments);
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), c.code) << Args(c.arguments);
        EXPECT_EQ(process.readAllStandardOutput(), Lines(c.out));
        const QByteArray err = process.readAllStandardError();
        // For bad usage only the start is compared, since more text follows; other codes are
        // compared whole below.
        EXPECT_TRUE(err.startsWith(Lines(c.err))) << err.toStdString();
        if (c.code != kExitBadUsage) {
            EXPECT_EQ(err, Lines(c.err));
        }
    }
    // Nothing at all may be left in HOME.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// The installed command as make demo's stand-ins leave it: a services file in the settings
// folder of its home, and a link from every service.
TEST(UploadExecutable, UploadsToEveryStandInThroughTheServicesFileInItsHome)
{
    SKIP_ON_WINDOWS("the settings folder is not under HOME there, and the Python stand-in cannot be driven from Wine");
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString settings = home.filePath(QStringLiteral("Documents/Skysail"));
    test::StandIn standIn(settings + QStringLiteral("/") + kServicesFileName);
    ASSERT_TRUE(standIn.Running()) << "scripts/stand-in-services did not start";
    const QString picture = home.filePath(QStringLiteral("a.png"));
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(TestPicture());
    file.close();

    for (const char* service : { "sinaimg", "sm", "upload" }) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(SKYSAIL_UPLOAD_EXECUTABLE), { "--service", service, picture });
        ASSERT_TRUE(process.waitForFinished(30000)) << service;
        EXPECT_EQ(process.exitCode(), kExitAllLinked) << service << process.readAllStandardError().toStdString();
        EXPECT_TRUE(process.readAllStandardOutput().startsWith(standIn.Base().toUtf8() + '/')) << service;
    }
}

} // namespace
} // namespace skysail
