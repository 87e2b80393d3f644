#include "cli/upload_command.h"

#include "history/history_store.h"
#include "support/loopback_server.h"
#include "support/multipart_reader.h"
#include "support/picture_fixtures.h"
#include "support/qt_printers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sstream>

namespace skysail {
namespace {

using test::CapturedRequest;
using test::Connection;
using test::HttpReply;
using test::LoopbackServer;

// An SM service that names each link after the size of the upload; "bad" fails.
LoopbackServer::Handler NamingService()
{
    return [](const CapturedRequest& request, Connection& connection) {
        // Only the last multipart part that carries a file name counts; if the body does not
        // parse, content stays empty and the link is named 0.
        const auto parts = test::ReadMultipart(request.Header("Content-Type"), request.body);
        QByteArray content;
        if (parts) {
            for (const test::FormPart& part : *parts) {
                if (part.fileName)
                    content = part.content;
            }
        }
        const QByteArray size = QByteArray::number(content.size());
        // The size is taken before this check, but "bad" never yields a link, only the 502.
        if (content == "bad") {
            connection.Send(HttpReply(502));
            return;
        }
        // The reply carries https; the recorded link is expected as http because no --https is
        // given.
        connection.Send(HttpReply(
            200, { "Content-Type: application/json" }, R"({"data":{"url":"https://i.sm.test/)" + size + R"(.png"}})"));
    };
}

class HistoryOption : public ::testing::Test
{
public:
    HistoryOption()
        : m_sm(NamingService())
    {
        // m_sm is already listening here, since the initializer list builds it before the body
        // runs.
        m_setup.endpoints.smUploadUrl = m_sm.UrlText("/api/upload?inajax=1&ssl=1");
        // The history file sits under the same temporary Documents folder as the settings, so
        // nothing outside m_dir is touched.
        m_setup.historyPath = HistoryFilePath(m_dir.filePath(QStringLiteral("Documents/Skysail")));
    }

    QString File(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value; a failed open still returns the path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    struct Outcome
    {
        int code;
        std::string out;
        std::string err;
    };
    Outcome Run(const QStringList& arguments)
    {
        std::ostringstream out;
        std::ostringstream err;
        const int code = RunUploadCommand(arguments, out, err, m_setup);
        return { code, out.str(), err.str() };
    }

    std::vector<HistoryRecord> Records()
    {
        HistoryStore store(m_setup.historyPath);
        std::vector<HistoryRecord> rows;
        // When the store cannot be opened, for example before anything was recorded, the result is
        // simply empty.
        if (store.Open(false))
            store.ForEach({}, [&rows](const HistoryRecord& record) {
                rows.push_back(record);
                return true;
            });
        return rows;
    }

    QTemporaryDir m_dir;
    LoopbackServer m_sm;
    // Declared after m_dir, whose path it uses; members are built in declaration order.
    UploadCommandSetup m_setup { SettingsFolder(m_dir.filePath(QStringLiteral("Documents/Skysail"))) };
};

TEST_F(HistoryOption, EveryLinkIsRecordedAndFailuresAreNot)
{
    // A 300×150 gradient encoded as PNG gives a real width, height and thumbnail to check.
    const QByteArray png = test::Encode(test::Gradient(300, 150), "png");
    // The CJK characters and the space in the name check that such names survive as the recorded
    // name and source.
    const QString picture = File(QStringLiteral("图 1.png"), png);
    const QString bad = File(QStringLiteral("bad.png"), "bad");
    const Outcome outcome = Run({ "--service", "sm", picture, bad });
    // One of two arguments failed, so the code is the partial-failure one, and only the success
    // gets a history row.
    EXPECT_EQ(outcome.code, kExitSomeFailed);

    const std::vector<HistoryRecord> rows = Records();
    ASSERT_EQ(rows.size(), 1u);
    const HistoryRecord& row = rows[0];
    EXPECT_EQ(row.service, QStringLiteral("sm"));
    EXPECT_EQ(row.source, picture);
    EXPECT_EQ(row.name, QStringLiteral("图 1.png"));
    // The expected link is the PNG's byte count, as the fake service names it, in http form.
    EXPECT_EQ(row.link, QStringLiteral("http://i.sm.test/%1.png").arg(png.size()));
    EXPECT_EQ(row.byteSize, png.size());
    EXPECT_EQ(row.width, 300);
    EXPECT_EQ(row.height, 150);
    HistoryStore store(m_setup.historyPath);
    ASSERT_TRUE(store.Open(false));
    // The thumbnail keeps the 2:1 shape of the 300×150 picture at 64 by 32.
    EXPECT_EQ(QImage::fromData(store.Thumbnail(row.id)).size(), QSize(64, 32));
}

TEST_F(HistoryOption, MarkdownNamesThePictureAfterItsFileOrAddress)
{
    // Brackets in the file name must come out backslash-escaped in the Markdown alt text.
    const QString one = File(QStringLiteral("one [1].png"), "one");
    // Four bytes that start as a JPEG: only a picture is uploaded from an address.
    LoopbackServer images(
        LoopbackServer::Canned(HttpReply(200, { "Content-Type: image/jpeg" }, QByteArray("\xFF\xD8\xFF\xE0", 4))));
    // The percent-encoded space in the address's last path segment becomes a plain space in the
    // Markdown name.
    const QString address = images.UrlText("/shots/cat%20b.png");
    const Outcome outcome = Run({ "--service", "sm", "--format", "markdown", one, address });
    EXPECT_EQ(outcome.code, kExitAllLinked) << outcome.err;
    // "one" is 3 bytes and the downloaded JPEG start is 4 bytes, hence 3.png and 4.png.
    EXPECT_EQ(outcome.out,
        "![one \\[1\\].png](http://i.sm.test/3.png)\n"
        "![cat b.png](http://i.sm.test/4.png)\n");
    EXPECT_EQ(Records().size(), 2u);
}

TEST_F(HistoryOption, HistoryPrintsTheNewestLinksInTheChosenFormat)
{
    // Checked over two runs: an empty history prints nothing, yet still exits with the success
    // code.
    EXPECT_EQ(Run({ "--history" }).out, "") << "no history yet";
    EXPECT_EQ(Run({ "--history" }).code, kExitAllLinked);

    QStringList files;
    // File fi holds 10 + i bytes, so sizes 11 through 22 make every link distinct.
    for (int i = 1; i <= 12; ++i)
        files.append(File(QStringLiteral("f%1.png").arg(i), QByteArray(10 + i, 'x')));
    ASSERT_EQ(Run(QStringList { "--service", "sm" } + files).code, kExitAllLinked);

    // Builds the expected output newest first: lines(12, 11, ...) gives the 22-byte link, then the
    // 21-byte one.
    const auto lines = [](int from, int to, const char* pattern) {
        std::string text;
        for (int i = from; i >= to; --i)
            text += QString::fromUtf8(pattern)
                        .replace(QStringLiteral("{size}"), QString::number(10 + i))
                        .replace(QStringLiteral("{n}"), QString::number(i))
                        .toStdString()
                + "\n";
        return text;
    };
    // Without a count, --history prints ten links (12 down to 3); a count beyond the number of
    // rows prints them all; the count may follow '=' or stand as the next argument, and --format
    // may come before or after it.
    const struct
    {
        QStringList arguments;
        std::string out;
    } cases[] = {
        { { "--history", "2" }, lines(12, 11, "http://i.sm.test/{size}.png") },
        { { "--history=1", "--format", "html" }, lines(12, 12, "<img src=\"http://i.sm.test/{size}.png\" />") },
        { { "--format", "markdown", "--history", "3" }, lines(12, 10, "![f{n}.png](http://i.sm.test/{size}.png)") },
        { { "--history" }, lines(12, 3, "http://i.sm.test/{size}.png") },
        { { "--history", "500" }, lines(12, 1, "http://i.sm.test/{size}.png") },
    };
    for (const auto& c : cases) {
        const Outcome outcome = Run(c.arguments);
        EXPECT_EQ(outcome.code, kExitAllLinked) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(outcome.out, c.out) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(outcome.err, "");
    }
    EXPECT_EQ(Records().size(), 12u) << "printing the history adds nothing to it";
}

TEST_F(HistoryOption, BadHistoryUsageEndsWithCodeTwo)
{
    // The file exists, so the fourth case fails only because --history takes no file argument.
    const QString file = File(QStringLiteral("a.png"), "a");
    // Zero, non-numbers, an empty value and a number too large for a count are all rejected, with
    // the offending text quoted.
    const struct
    {
        QStringList arguments;
        const char* message;
    } cases[] = {
        { { "--history", "0" }, "--history needs a count of 1 or more, not '0'" },
        { { "--history=abc" }, "--history needs a count of 1 or more, not 'abc'" },
        { { "--history=" }, "--history needs a count of 1 or more, not ''" },
        { { "--history", file }, "--history takes no file or address" },
        { { "--history", "99999999999" }, "--history needs a count of 1 or more, not '99999999999'" },
    };
    for (const auto& c : cases) {
        const Outcome outcome = Run(c.arguments);
        EXPECT_EQ(outcome.code, kExitBadUsage) << c.message;
        EXPECT_EQ(outcome.out, "");
        // rfind(prefix, 0) == 0 tests that err starts with the prefix; more text may follow.
        EXPECT_EQ(outcome.err.rfind(std::string("skysail-upload: ") + c.message, 0), 0u) << outcome.err;
    }
    EXPECT_TRUE(Records().empty());
    // No request reached the service, so usage is checked before any upload.
    EXPECT_EQ(m_sm.Requests().size(), 0u);
}

} // namespace
} // namespace skysail
