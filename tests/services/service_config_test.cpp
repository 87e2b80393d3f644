#include "services/service_config.h"

#include "services/service_context.h"
#include "settings/settings_folder.h"
#include "support/loopback_server.h"
#include "support/qt_printers.h"
#include "upload/entry_upload.h"
#include "upload/failure_text.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace skysail {
namespace {

using test::CapturedRequest;
using test::Connection;
using test::HttpReply;
using test::LoopbackServer;

// Build defaults that differ from anything a test file says, so that a value taken from the
// wrong place shows.
Endpoints Defaults()
{
    Endpoints e;
    e.sinaimgHostListUrl = QStringLiteral("http://relay.default.test/api/hosts");
    e.sinaimgUploadPort = 672;
    e.sinaimgImageHost = QStringLiteral("image.default.test");
    e.sinaimgSiteRoot = QStringLiteral("http://sinaimg.default.test/");
    e.smUploadUrl = QStringLiteral("https://sm.default.test/api/upload");
    e.smSiteRoot = QStringLiteral("https://sm.default.test/");
    e.uploadUrl = QStringLiteral("https://upload.default.test/image_upload");
    e.uploadSiteHost = QStringLiteral("upload.default.test");
    e.uploadSiteRoot = QStringLiteral("https://upload.default.test/");
    e.feedbackHost = QStringLiteral("http://feedback.default.test");
    e.smDomain = QStringLiteral("sm.default.test");
    e.uploadDomain = QStringLiteral("upload.default.test");
    return e;
}

size_t Index(ServiceSection section, const char* key)
{
    const size_t i = FieldIndex(section, key);
    EXPECT_LT(i, kServiceFieldCount) << key;
    return i;
}

class ServiceConfigTest : public ::testing::Test
{
protected:
    QString Path() const { return m_dir.filePath(kServicesFileName); }

    void Store(const QByteArray& bytes) const
    {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray Stored() const
    {
        QFile file(Path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    ServiceConfig Read() const { return ReadServiceConfig(Path(), Defaults()); }

    QTemporaryDir m_dir;
};

// ---------------------------------------------------------------- the file as a whole

// Nothing in the file, or nothing it can mean, changes nothing. A file that is there but
// cannot be a services file fails every service rather than quietly sending pictures to the
// build's services.
TEST_F(ServiceConfigTest, FilesThatSayNothingAndFilesThatCannotBeRead)
{
    QByteArray binary(4096, '\0');
    for (char& c : binary)
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    binary.replace('[', '(').replace('=', '-');
    const QByteArray tooLarge = "[SM]\r\nUploadUrl=http://127.0.0.1:9/x\r\n" + QByteArray(kMaxServicesFileBytes, ';');
    const QByteArray overlongLine = "[SM]\r\nUploadUrl=http://a.test/" + QByteArray(70 * 1024, 'x') + "\r\n";

    enum class Expect
    {
        Defaults,
        AllFail,
    };
    const struct
    {
        const char* name;
        std::optional<QByteArray> bytes; // none: no file
        bool folder = false; // a folder where the file should be
        Expect expect;
    } cases[] = {
        { "absent", std::nullopt, false, Expect::Defaults },
        { "empty", QByteArray(), false, Expect::Defaults },
        { "blank lines and comments", QByteArray("\r\n; nothing here\r\n\r\n[SM]\r\n"), false, Expect::Defaults },
        { "empty values", QByteArray("[SM]\r\nUploadUrl=\r\nDomain=  \r\n"), false, Expect::Defaults },
        { "unknown sections and keys",
            QByteArray("[Imgur]\r\nUploadUrl=http://x.test/\r\n[SM]\r\nUrl=http://x.test/\r\n"), false,
            Expect::Defaults },
        { "binary", binary, false, Expect::Defaults },
        // A line longer than any setting is no setting; the key stays missing.
        { "overlong line", overlongLine, false, Expect::Defaults },
        { "too large", tooLarge, false, Expect::AllFail },
        { "a folder", std::nullopt, true, Expect::AllFail },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_dir.path()).rmdir(kServicesFileName);
        QFile::remove(Path());
        if (c.bytes)
            Store(*c.bytes);
        if (c.folder) {
            ASSERT_TRUE(QDir(m_dir.path()).mkdir(kServicesFileName));
        }

        const ServiceConfig config = Read();
        EXPECT_EQ(config.fileFound, c.bytes.has_value() || c.folder);
        if (c.expect == Expect::Defaults) {
            EXPECT_EQ(config.endpoints, Defaults());
            EXPECT_TRUE(config.Usable());
            for (FieldOrigin origin : config.origins)
                EXPECT_EQ(origin, FieldOrigin::Build);
        } else {
            EXPECT_FALSE(config.Usable());
            EXPECT_FALSE(config.fileProblem.isEmpty());
            for (HostKind host : { HostKind::Sinaimg, HostKind::SM, HostKind::Upload })
                EXPECT_EQ(config.endpoints.InvalidKey(host), kServicesFileName);
            EXPECT_TRUE(FeedbackRoot(config.endpoints).isEmpty());
        }
    }
}

// A partial file moves only what it names; the rest stays the build's, and each value says
// where it came from.
TEST_F(ServiceConfigTest, APartialFileOverridesOnlyItsKeys)
{
    Store("[sm]\r\nUploadURL = http://127.0.0.1:8080/api/upload\r\n"
          "[Sinaimg]\r\nUploadPort=8672\r\n"
          "[Feedback]\r\nUrl=\"https://feedback.mine.test\"\r\n");
    const ServiceConfig config = Read();
    ASSERT_TRUE(config.Usable());

    Endpoints expected = Defaults();
    expected.smUploadUrl = QStringLiteral("http://127.0.0.1:8080/api/upload");
    expected.smDomain = QStringLiteral("127.0.0.1"); // named after where it now goes
    expected.sinaimgUploadPort = 8672;
    expected.feedbackHost = QStringLiteral("https://feedback.mine.test");
    EXPECT_EQ(config.endpoints, expected);

    for (size_t i = 0; i < kServiceFieldCount; ++i) {
        const ServiceField& field = kServiceFields[i];
        SCOPED_TRACE(QualifiedKey(field.section, QLatin1String(field.key)).toStdString());
        FieldOrigin origin = FieldOrigin::Build;
        if (i == Index(ServiceSection::SM, "UploadUrl") || i == Index(ServiceSection::Sinaimg, "UploadPort")
            || i == Index(ServiceSection::Feedback, "Url"))
            origin = FieldOrigin::File;
        if (i == Index(ServiceSection::SM, "Domain"))
            origin = FieldOrigin::FileUploadUrl;
        EXPECT_EQ(config.origins[i], origin);
    }
    EXPECT_EQ(FeedbackRoot(config.endpoints), QStringLiteral("https://feedback.mine.test"));
}

// The name on screen: the file's Domain when it gives one, else the host of the file's
// upload address, else the build's.
TEST_F(ServiceConfigTest, TheServicesNamesComeFromTheFile)
{
    const struct
    {
        const char* file;
        const char* sm;
        const char* upload;
    } cases[] = {
        { "", "sm.default.test", "upload.default.test" },
        { "[SM]\r\nDomain=img.mine.test\r\n", "img.mine.test", "upload.default.test" },
        { "[SM]\r\nDomain=img.mine.test\r\nUploadUrl=http://other.test/u\r\n", "img.mine.test", "upload.default.test" },
        { "[Upload]\r\nUploadUrl=http://Pics.Mine.Test:8080/u\r\n", "sm.default.test", "pics.mine.test" },
        // An unusable address names nothing.
        { "[SM]\r\nUploadUrl=ftp://files.test/\r\n", "sm.default.test", "upload.default.test" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Store(c.file);
        const ServiceConfig config = Read();
        EXPECT_EQ(config.endpoints.smDomain, QString::fromUtf8(c.sm));
        EXPECT_EQ(config.endpoints.uploadDomain, QString::fromUtf8(c.upload));
    }
}

// ---------------------------------------------------------------- values

TEST(ServiceValueCheck, EachKindTakesWhatItCanUseAndSaysWhyNot)
{
    const QString longAddress = QStringLiteral("http://a.test/") + QString(3000, u'x');
    const struct
    {
        FieldKind kind;
        QString value;
        const char* problem; // part of the reason; empty: usable
    } cases[] = {
        { FieldKind::Address, QStringLiteral(""), "" },
        { FieldKind::Address, QStringLiteral("http://127.0.0.1:8080/api/upload?inajax=1&ssl=1"), "" },
        { FieldKind::Address, QStringLiteral("HTTPS://img.example.org/up"), "" },
        { FieldKind::Address, QStringLiteral("http://host:65535/"), "" },
        { FieldKind::Address, QStringLiteral("ftp://files.test/up"), "http://" },
        { FieldKind::Address, QStringLiteral("file:///etc/passwd"), "http://" },
        { FieldKind::Address, QStringLiteral("javascript:alert(1)"), "http://" },
        { FieldKind::Address, QStringLiteral("img.example.org/up"), "http://" },
        { FieldKind::Address, QStringLiteral("http:///up"), "缺少主机名" },
        { FieldKind::Address, QStringLiteral("http://host:0/"), "端口" },
        { FieldKind::Address, QStringLiteral("http://host:99999/"), "端口" },
        { FieldKind::Address, QStringLiteral("http://host:99999999999999999999/"), "端口" },
        { FieldKind::Address, QStringLiteral("http://host:/"), "端口" },
        { FieldKind::Address, QStringLiteral("http://user:secret@host/"), "用户名" },
        { FieldKind::Address, QStringLiteral("http://ho st/"), "空格" },
        { FieldKind::Address, QStringLiteral("http://host/\r\nX-Evil: 1"), "控制字符" },
        { FieldKind::Address, QStringLiteral("http://host/\t"), "控制字符" },
        { FieldKind::Address, QStringLiteral("http://图床.test/"), "ASCII" },
        { FieldKind::Address, QStringLiteral("http://host/\"onload"), "\"" },
        { FieldKind::Address, QStringLiteral("http://host?x=1/"), "主机名" },
        { FieldKind::Address, QStringLiteral("http://[::1]:80/"), "主机名" },
        { FieldKind::Address, longAddress, "太长" },
        { FieldKind::SiteRoot, QStringLiteral("https://img.example.org/"), "" },
        { FieldKind::SiteRoot, QStringLiteral("https://img.example.org/app/"), "" },
        { FieldKind::SiteRoot, QStringLiteral("https://img.example.org"), "/ 结尾" },
        { FieldKind::SiteRoot, QStringLiteral("gopher://img.example.org/"), "http://" },
        { FieldKind::HostPort, QStringLiteral("img.example.org"), "" },
        { FieldKind::HostPort, QStringLiteral("127.0.0.1:47380"), "" },
        { FieldKind::HostPort, QStringLiteral("http://img.example.org"), "主机名" },
        { FieldKind::HostPort, QStringLiteral("img.example.org/path"), "主机名" },
        { FieldKind::HostPort, QStringLiteral("img.example.org:http"), "端口" },
        { FieldKind::HostPort, QStringLiteral(":80"), "缺少主机名" },
        { FieldKind::HostPort, QString(300, u'a'), "太长" },
        { FieldKind::Name, QStringLiteral("sm.mine.test"), "" },
        { FieldKind::Name, QStringLiteral("sm mine"), "主机名" },
        { FieldKind::Port, QStringLiteral("672"), "" },
        { FieldKind::Port, QStringLiteral("65535"), "" },
        { FieldKind::Port, QStringLiteral("0"), "端口" },
        { FieldKind::Port, QStringLiteral("65536"), "端口" },
        { FieldKind::Port, QStringLiteral("-1"), "端口" },
        { FieldKind::Port, QStringLiteral("1e3"), "端口" },
        { FieldKind::Port, QStringLiteral("99999999999999999999"), "端口" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.left(80).toStdString());
        const QString problem = CheckFieldValue(c.kind, c.value);
        if (*c.problem == '\0')
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        else
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.problem))) << problem.toStdString();
    }
}

// A header line can never end early and start another header or request, nor contradict
// what the client itself says about the body and the connection.
TEST(ServiceValueCheck, HeaderLinesAreOneHeaderEach)
{
    const struct
    {
        QString line;
        const char* problem;
    } cases[] = {
        { QStringLiteral("Authorization: Bearer abc.def"), "" },
        { QStringLiteral("X-Token:abc"), "" },
        { QStringLiteral("Cookie: session=1; theme=dark"), "" },
        { QStringLiteral("User-Agent: mine/1.0"), "" },
        { QStringLiteral("X-Tab: a\tb"), "" },
        { QStringLiteral("NoColon"), "名称: 值" },
        { QStringLiteral(": value"), "名称: 值" },
        { QStringLiteral("X Token: a"), "名称只能" },
        { QStringLiteral("X-Token: a\r\nHost: evil.test"), "控制字符" },
        { QStringLiteral("X-Token: a\rb"), "控制字符" },
        { QStringLiteral("X-Token: \rHost: evil.test"), "控制字符" },
        { QStringLiteral("X-Token: abc\r"), "控制字符" },
        { QStringLiteral("X-Token: a\nb"), "控制字符" },
        { QStringLiteral("X-Token: 令牌"), "ASCII" },
        { QStringLiteral("X-Token:"), "缺少值" },
        { QStringLiteral("Content-Length: 5"), "由程序自己发送" },
        { QStringLiteral("content-type: text/plain"), "由程序自己发送" },
        { QStringLiteral("Transfer-Encoding: chunked"), "由程序自己发送" },
        { QStringLiteral("Host: other.test"), "由程序自己发送" },
        { QStringLiteral("Referer: http://x.test/"), "由程序自己发送" },
        { QStringLiteral("X-Big: ") + QString(5000, u'a'), "太长" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.left(60).toStdString());
        const QString problem = CheckHeaderLine(c.line);
        if (*c.problem == '\0')
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        else
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.problem))) << problem.toStdString();
    }
}

// Every key, given a value it cannot use: its own service fails with that key, every other
// service keeps working with the addresses it had.
TEST_F(ServiceConfigTest, EachBadKeyFailsOnlyItsOwnService)
{
    const auto badValue = [](FieldKind kind) {
        switch (kind) {
        case FieldKind::Address:
        case FieldKind::SiteRoot:
            return QStringLiteral("ftp://elsewhere.test/");
        case FieldKind::HostPort:
        case FieldKind::Name:
            return QStringLiteral("bad host:1");
        case FieldKind::Port:
            return QStringLiteral("70000");
        }
        return QString();
    };
    for (const ServiceField& field : kServiceFields) {
        const QString key = QualifiedKey(field.section, QLatin1String(field.key));
        SCOPED_TRACE(key.toStdString());
        Store("[" + SectionName(field.section).toLatin1() + "]\r\n" + field.key + "=" + badValue(field.kind).toLatin1()
            + "\r\n[Upload]\r\nSiteHost=pics.mine.test\r\n");
        const ServiceConfig config = Read();
        EXPECT_FALSE(config.Usable());
        EXPECT_FALSE(config.problems[FieldIndex(field.section, field.key)].isEmpty());

        Endpoints expected = Defaults();
        // A second [Upload] section is never read: only the first of a name counts.
        if (field.section != ServiceSection::Upload)
            expected.uploadSiteHost = QStringLiteral("pics.mine.test");
        const std::optional<HostKind> broken = HostOf(field.section);
        if (broken)
            expected.invalidKey[static_cast<size_t>(*broken)] = key;
        else
            expected.feedbackHost.clear();
        EXPECT_EQ(config.endpoints, expected);
    }
}

// ---------------------------------------------------------------- on the wire

class ServicesOnTheWire : public ServiceConfigTest
{
protected:
    class Context final : public ServiceContext
    {
    public:
        bool HttpsChecked() override { return false; }
        WatermarkSnapshot Watermark() override { return {}; }
        void ShowFailedBadge() override { }
    };

    QString Picture()
    {
        const QString path = m_dir.filePath(QStringLiteral("a.png"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("picture bytes");
        return path;
    }

    QString Upload(HostKind host)
    {
        Context context;
        return UploadEntry(host, Picture(), false, context, Read().endpoints);
    }

    // Plays all three services: the Sinaimg relay names itself as the upload host.
    LoopbackServer m_server { [](const CapturedRequest& request, Connection& connection) {
        QByteArray body = R"({"data":{"url":"http://sm.test/a.png"},"wbpid":"pid1",)"
                          R"("success_image":[{"url":"a.png"}]})";
        if (request.target == "/api/hosts")
            body = R"({"hosts":["http://127.0.0.1:1/"]})";
        connection.Send(HttpReply(200, { "Content-Type: application/json" }, body));
    } };
};

// The extra lines go out with every request of their service, after the client's own lines,
// each once and as written; another service's lines never do.
TEST_F(ServicesOnTheWire, ExtraHeaderLinesGoWithTheirServicesRequests)
{
    const QByteArray base = m_server.Url("");
    Store("[Sinaimg]\r\nHostListUrl=" + base + "/api/hosts\r\nUploadPort=" + QByteArray::number(m_server.Port())
        + "\r\nHeader1=X-Relay-Token: r1\r\n"
          "[SM]\r\nUploadUrl="
        + base
        + "/api/upload\r\nHeader1=Authorization: Bearer s3cr3t\r\nHeader3=X-Second:  two \r\n"
          "[Upload]\r\nUploadUrl="
        + base + "/image_upload\r\n");

    EXPECT_EQ(Upload(HostKind::SM), QStringLiteral("http://sm.test/a.png"));
    ASSERT_EQ(m_server.Requests().size(), 1u);
    const CapturedRequest sm = m_server.Requests()[0];
    EXPECT_EQ(sm.Header("Authorization"), "Bearer s3cr3t");
    EXPECT_EQ(sm.Header("X-Second"), "two");
    EXPECT_EQ(sm.headerLines.count("Authorization: Bearer s3cr3t"), 1);
    const QList<QByteArray> names = sm.HeaderNames();
    EXPECT_LT(names.indexOf("Referer"), names.indexOf("Authorization"));
    EXPECT_LT(names.indexOf("Authorization"), names.indexOf("X-Second"));
    EXPECT_TRUE(sm.Header("X-Relay-Token").isEmpty());

    // The relay's host list and the upload it names both carry the Sinaimg line.
    EXPECT_TRUE(Upload(HostKind::Sinaimg).endsWith(QStringLiteral("/large/pid1")));
    ASSERT_EQ(m_server.Requests().size(), 3u);
    for (size_t i : { 1u, 2u }) {
        EXPECT_EQ(m_server.Requests()[i].Header("X-Relay-Token"), "r1") << m_server.Requests()[i].requestLine.data();
        EXPECT_TRUE(m_server.Requests()[i].Header("Authorization").isEmpty());
    }

    EXPECT_FALSE(Upload(HostKind::Upload).startsWith(kUploadFailedPrefix));
    ASSERT_EQ(m_server.Requests().size(), 4u);
    for (const char* name : { "Authorization", "X-Second", "X-Relay-Token" })
        EXPECT_TRUE(m_server.Requests()[3].Header(name).isEmpty()) << name;
}

// An unusable value stops its service before any request (no download, no upload), with the
// key in the row; the other services go where the file says.
TEST_F(ServicesOnTheWire, ABadAddressFailsOnlyItsOwnUploads)
{
    EXPECT_EQ(
        InvalidAddressText(QStringLiteral("SM.UploadUrl")), QStringLiteral("上传失败：服务地址无效（SM.UploadUrl）"));
    const QByteArray base = m_server.Url("");
    const struct
    {
        const char* sm; // the SM section's bad line
        const char* key;
    } cases[] = {
        { "UploadUrl=file:///etc/passwd", "SM.UploadUrl" },
        { "SiteRoot=http://sm.test", "SM.SiteRoot" },
        { "Header2=X-Injected: a\rHost: evil.test", "SM.Header2" },
        { "Header1=Content-Length: 0", "SM.Header1" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // The first of a key counts: the bad line goes first.
        Store("[SM]\r\n" + QByteArray(c.sm) + "\r\nUploadUrl=" + base + "/api/upload\r\n[Upload]\r\nUploadUrl=" + base
            + "/image_upload\r\n");
        const size_t before = m_server.Requests().size();
        EXPECT_EQ(Upload(HostKind::SM), InvalidAddressText(QString::fromUtf8(c.key)));
        EXPECT_EQ(m_server.Requests().size(), before);

        EXPECT_EQ(Upload(HostKind::Upload), QStringLiteral("http://upload.default.test/a.png"));
        EXPECT_EQ(m_server.Requests().size(), before + 1);
        EXPECT_EQ(m_server.Requests().back().target, "/image_upload");
    }
}

// ---------------------------------------------------------------- saving

TEST_F(ServiceConfigTest, SavingWritesWhatTheFieldsSayAndKeepsTheRestOfTheFile)
{
    Store("; my services\r\n[SM]\r\nDomain=old.test\r\nUploadUrl=http://old.test/u\r\n"
          "Header1=X-A: 1\r\nHeader2=X-B: 2\r\nHeader3=X-C: 3\r\nNote=kept\r\n\r\n[Other]\r\nkept=yes\r\n");
    ServiceFileValues values = Read().file;
    values.fields[Index(ServiceSection::SM, "Domain")].clear();
    values.fields[Index(ServiceSection::SM, "UploadUrl")] = QStringLiteral("http://new.test/u");
    values.fields[Index(ServiceSection::Upload, "SiteHost")] = QStringLiteral("pics.new.test");
    values.headers[static_cast<size_t>(HostKind::SM)] = { QStringLiteral("X-A: one") };
    values.headers[static_cast<size_t>(HostKind::Sinaimg)] = { QStringLiteral("X-S: s") };
    ASSERT_TRUE(SaveServiceFile(Path(), values));

    EXPECT_EQ(Stored().toStdString(),
        std::string("; my services\r\n[SM]\r\nDomain=\r\nUploadUrl=http://new.test/u\r\n"
                    "Header1=X-A: one\r\nHeader2=\r\nHeader3=\r\nNote=kept\r\n\r\n[Other]\r\nkept=yes\r\n"
                    "[Sinaimg]\r\nHeader1=X-S: s\r\n[Upload]\r\nSiteHost=pics.new.test\r\n"));
    const ServiceConfig reread = Read();
    EXPECT_EQ(reread.endpoints.smUploadUrl, QStringLiteral("http://new.test/u"));
    EXPECT_EQ(reread.endpoints.smDomain, QStringLiteral("new.test"));
    EXPECT_EQ(reread.endpoints.Headers(HostKind::SM), QStringList({ "X-A: one" }));
    EXPECT_EQ(reread.endpoints.Headers(HostKind::Sinaimg), QStringList({ "X-S: s" }));
    EXPECT_EQ(reread.endpoints.uploadSiteHost, QStringLiteral("pics.new.test"));
    // Replaced whole: nothing of the writing is left beside it.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList({ kServicesFileName }));
}

TEST_F(ServiceConfigTest, SavingNothingNewWritesAFileThatChangesNothing)
{
    ASSERT_TRUE(SaveServiceFile(Path(), ServiceFileValues {}));
    EXPECT_TRUE(QFile::exists(Path()));
    EXPECT_EQ(Stored(), QByteArray());
    EXPECT_EQ(Read().endpoints, Defaults());
}

TEST_F(ServiceConfigTest, ASaveThatCannotBeWrittenLeavesTheFileAsItWas)
{
    const QByteArray before = "[SM]\r\nUploadUrl=http://old.test/u\r\n";
    Store(before);
    ServiceFileValues values;
    values.fields[Index(ServiceSection::SM, "UploadUrl")] = QStringLiteral("http://new.test/u\r\n[Upload]");
    EXPECT_FALSE(SaveServiceFile(Path(), values));
    values = {};
    values.headers[0] = QStringList(kMaxHeaderLines + 1, QStringLiteral("X-A: 1"));
    EXPECT_FALSE(SaveServiceFile(Path(), values));
    EXPECT_EQ(Stored(), before);

    // A file too large to be a services file is replaced rather than kept around.
    Store(QByteArray(kMaxServicesFileBytes + 10, 'x'));
    values = {};
    values.fields[Index(ServiceSection::Feedback, "Url")] = QStringLiteral("http://fb.test");
    ASSERT_TRUE(SaveServiceFile(Path(), values));
    EXPECT_EQ(Stored(), "[Feedback]\r\nUrl=http://fb.test\r\n");
}

} // namespace
} // namespace skysail
