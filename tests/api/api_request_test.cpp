// The local API's decisions on parsed requests: who may ask, what a body may hold, and the
// answers' exact bytes.
#include "api/api_request.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace skysail {
namespace {

// Must equal the port in the Host header that Post adds, so host checks pass by default; the
// "another port" case changes the header, not this value.
constexpr int kPort = 36677;

} // namespace

// Lets gtest print an ApiAnswer as status and body on failure; it sits in skysail rather than the
// unnamed namespace so that argument-dependent lookup on ApiAnswer finds it.
void PrintTo(const ApiAnswer& answer, std::ostream* out)
{
    *out << answer.status << " " << answer.body.toStdString();
}

namespace {

// The policy every test starts from: port kPort, the default origins, and a key only when one is
// passed.
ApiPolicy Policy(QByteArray key = {})
{
    ApiPolicy policy;
    policy.port = kPort;
    policy.key = std::move(key);
    policy.allowedOrigins = DefaultAllowedOrigins();
    return policy;
}

// A request as a plugin outside a web view sends it.
ApiRequest Post(QByteArray path = "/upload", QByteArray body = {}, ApiFields headers = {})
{
    ApiRequest request;
    request.method = "POST";
    request.path = std::move(path);
    // A Host header is added only when the caller gave none, so cases that test the host carry
    // exactly one; the caller's headers follow in their own order, so the caller's last header is
    // the request's last one, which LetsThePluginsThrough prints.
    const bool ownHost
        = std::any_of(headers.cbegin(), headers.cend(), [](const auto& header) { return header.first == "Host"; });
    if (!ownHost)
        request.headers.append(std::pair<QByteArray, QByteArray>("Host", "127.0.0.1:36677"));
    request.headers += headers;
    request.body = std::move(body);
    return request;
}

// An upload whose body is declared as JSON; DecideApiRequest refuses a body without this type with
// 415, as HeartbeatAndClipboardNeedNoBody shows.
ApiRequest JsonPost(QByteArray body)
{
    return Post("/upload", std::move(body), { { "Content-Type", "application/json" } });
}

// Exact bytes: a space after each colon and comma, one field besides success, and an empty list
// still written as [].
TEST(ApiAnswers, AreTheBytesThePluginsRead)
{
    EXPECT_EQ(SuccessBody({ QStringLiteral("http://i.example/a.png"), QStringLiteral("http://i.example/b.png") }),
        QByteArray(R"({"success": true, "result": ["http://i.example/a.png", "http://i.example/b.png"]})"));
    EXPECT_EQ(SuccessBody({ QStringLiteral("http://i.example/a.png") }),
        QByteArray(R"({"success": true, "result": ["http://i.example/a.png"]})"));
    EXPECT_EQ(SuccessBody({}), QByteArray(R"({"success": true, "result": []})"));
    EXPECT_EQ(HeartbeatBody(), QByteArray(R"({"success": true, "result": "alive"})"));
    // Quotes, backslashes and line breaks escaped; Chinese kept as UTF-8.
    EXPECT_EQ(FailureBody(QStringLiteral("上传失败：\"a\\b\"\n")),
        QByteArray(R"({"success": false, "message": "上传失败：\"a\\b\"\n"})"));
}

TEST(ApiHead, RefusesWhatAWebPageOrAStrangerSends)
{
    // Among the cases, an allowed origin next to a foreign one is still refused, a length that is
    // given with chunks, given twice or signed is 400, and 1048577 is one byte over the 1 MiB that
    // 1048576 in the allowed list stays within.
    const struct
    {
        const char* what;
        ApiRequest request;
        int status;
        QString message;
    } cases[] = {
        { "a page's origin", Post("/upload", {}, { { "Origin", "https://evil.example" } }), 403, kForeignOrigin },
        { "a null origin (sandboxed page, local file)", Post("/upload", {}, { { "Origin", "null" } }), 403,
            kForeignOrigin },
        { "an allowed origin next to a foreign one",
            Post("/upload", {}, { { "Origin", "app://obsidian.md" }, { "Origin", "https://evil.example" } }), 403,
            kForeignOrigin },
        { "a rebound host name", Post("/upload", {}, { { "Host", "evil.example:36677" } }), 403, kForeignHost },
        { "another port", Post("/upload", {}, { { "Host", "127.0.0.1:8080" } }), 403, kForeignHost },
        { "text/plain", Post("/upload", "{\"list\": []}", { { "Content-Type", "text/plain" } }), 415, kNotJson },
        { "a form", Post("/upload", "list=%2Fa.png", { { "Content-Type", "application/x-www-form-urlencoded" } }), 415,
            kNotJson },
        { "a multipart form", Post("/upload", "--x--", { { "Content-Type", "multipart/form-data; boundary=x" } }), 415,
            kNotJson },
        { "an empty form", Post("/upload", {}, { { "Content-Type", "text/plain;charset=UTF-8" } }), 415, kNotJson },
        { "JSON in another charset", Post("/upload", {}, { { "Content-Type", "application/json; charset=latin1" } }),
            415, kNotJson },
        { "a compressed body", Post("/upload", {}, { { "Content-Encoding", "gzip" } }), 415, kEncodedBody },
        { "a transfer other than chunked", Post("/upload", {}, { { "Transfer-Encoding", "gzip, chunked" } }), 501,
            kBadTransfer },
        { "a length and chunks", Post("/upload", {}, { { "Content-Length", "2" }, { "Transfer-Encoding", "chunked" } }),
            400, kBadLength },
        { "a signed length", Post("/upload", {}, { { "Content-Length", "+2" } }), 400, kBadLength },
        { "two lengths", Post("/upload", {}, { { "Content-Length", "2" }, { "Content-Length", "2" } }), 400,
            kBadLength },
        { "a body over 1 MiB", Post("/upload", {}, { { "Content-Length", "1048577" } }), 413,
            TooLargeText(1024 * 1024) },
        { "an unknown path", Post("/upload/"), 404, kNoSuchPath },
    };
    // Each refusal is checked twice: by the head check alone, and by the full decision, which must
    // stop at Answer instead of going on to an upload.
    for (const auto& c : cases) {
        const std::optional<ApiAnswer> refusal = CheckApiHead(c.request, Policy());
        ASSERT_TRUE(refusal.has_value()) << c.what;
        EXPECT_EQ(refusal->status, c.status) << c.what;
        EXPECT_EQ(refusal->body, FailureBody(c.message)) << c.what;
        // The whole decision refuses the same way.
        EXPECT_EQ(DecideApiRequest(c.request, Policy()).work, ApiWork::Answer) << c.what;
    }
}

// A preflight, allowed origin or not, gets no Access-Control-* header (the answer carries
// none at all), so the browser never sends the request it asked about.
TEST(ApiHead, AnswersNoPreflight)
{
    // Both an allowed and a foreign origin; only a refusal of 400 or above is required, not a
    // particular status.
    for (const QByteArray& origin : { QByteArray("app://obsidian.md"), QByteArray("https://evil.example") }) {
        ApiRequest preflight = Post();
        preflight.method = "OPTIONS";
        preflight.headers += { { "Origin", origin }, { "Access-Control-Request-Method", "POST" },
            { "Access-Control-Request-Headers", "content-type" } };
        const std::optional<ApiAnswer> refusal = CheckApiHead(preflight, Policy());
        ASSERT_TRUE(refusal.has_value()) << origin.toStdString();
        EXPECT_GE(refusal->status, 400);
    }
    ApiRequest get = Post("/heartbeat");
    get.method = "GET";
    // A GET on a known path is refused with 405, not 404.
    EXPECT_EQ(CheckApiHead(get, Policy()), ApiAnswer({ 405, FailureBody(kWrongMethod) }));
}

TEST(ApiHead, LetsThePluginsThrough)
{
    // These pass: localhost as host, a JSON type with a quoted charset in any case, a length of
    // exactly 1 MiB, chunked alone, and the identity encoding.
    const ApiRequest allowed[] = {
        Post(),
        Post("/heartbeat"),
        Post("/upload", {}, { { "Origin", "app://obsidian.md" } }),
        Post("/upload", {}, { { "Origin", "APP://OBSIDIAN.MD" } }), // origins compare without case
        Post("/upload", {}, { { "Origin", "vscode-file://vscode-app" } }),
        Post("/upload", {}, { { "Host", "localhost:36677" } }),
        Post("/upload", {}, { { "Content-Type", "Application/JSON; charset=\"UTF-8\"" } }),
        Post("/upload", {}, { { "Content-Length", "1048576" } }),
        Post("/upload", {}, { { "Transfer-Encoding", "chunked" } }),
        Post("/upload", {}, { { "Content-Encoding", "identity" } }),
        // The heartbeat does not care what its (ignored) body is.
        Post("/heartbeat", "x", { { "Content-Type", "text/plain" } }),
    };
    for (const ApiRequest& request : allowed) {
        const std::optional<ApiAnswer> refusal = CheckApiHead(request, Policy());
        // Post adds the caller's headers after Host, so the last header names the case; the
        // refusal body, if any, follows it.
        EXPECT_FALSE(refusal.has_value()) << request.headers.last().second.toStdString() << " "
                                          << (refusal ? refusal->body.toStdString() : std::string());
    }
}

TEST(ApiHead, AsksForTheKeyWhenOneIsSet)
{
    // The key travels in the query of a heartbeat.
    const auto withKey = [](ApiFields query) {
        ApiRequest request = Post("/heartbeat");
        request.query = std::move(query);
        return request;
    };
    const ApiAnswer wrongKey { 403, FailureBody(kWrongKey) };
    const ApiPolicy keyed = Policy("s3cret");
    // The key must match exactly: shorter, longer, other case, a repeated key and a capitalised
    // parameter name are all refused, while other parameters beside the right key are ignored.
    EXPECT_EQ(CheckApiHead(withKey({}), keyed), wrongKey);
    EXPECT_EQ(CheckApiHead(withKey({ { "key", "s3cre" } }), keyed), wrongKey);
    EXPECT_EQ(CheckApiHead(withKey({ { "key", "s3cret!" } }), keyed), wrongKey);
    EXPECT_EQ(CheckApiHead(withKey({ { "key", "S3CRET" } }), keyed), wrongKey);
    EXPECT_EQ(CheckApiHead(withKey({ { "key", "s3cret" }, { "key", "other" } }), keyed), wrongKey);
    EXPECT_EQ(CheckApiHead(withKey({ { "Key", "s3cret" } }), keyed), wrongKey);
    EXPECT_FALSE(CheckApiHead(withKey({ { "key", "s3cret" } }), keyed).has_value());
    EXPECT_FALSE(CheckApiHead(withKey({ { "other", "1" }, { "key", "s3cret" } }), keyed).has_value());
    // Without a key set, a key sent is ignored.
    EXPECT_FALSE(CheckApiHead(withKey({ { "key", "anything" } }), Policy()).has_value());
}

TEST(ApiDecision, HeartbeatAndClipboardNeedNoBody)
{
    // The heartbeat is answered in the decision itself with 200 and needs no body.
    const ApiDecision heartbeat = DecideApiRequest(Post("/heartbeat"), Policy());
    EXPECT_EQ(heartbeat.work, ApiWork::Answer);
    EXPECT_EQ(heartbeat.answer, ApiAnswer({ 200, HeartbeatBody() }));

    // An upload with no body, with or without the JSON type, means the clipboard.
    EXPECT_EQ(DecideApiRequest(Post(), Policy()).work, ApiWork::UploadClipboard);
    EXPECT_EQ(DecideApiRequest(JsonPost({}), Policy()).work, ApiWork::UploadClipboard);
    // A body without a type is not taken for JSON.
    EXPECT_EQ(DecideApiRequest(Post("/upload", R"({"list": ["/a.png"]})"), Policy()).answer,
        ApiAnswer({ 415, FailureBody(kNotJson) }));
}

TEST(ApiDecision, TakesTheListsEntriesInOrder)
{
    // Whitespace around the object, other members and a nested "list" deeper down are ignored;
    // only the top-level list is read, in order, with each address's case kept.
    const ApiDecision decision = DecideApiRequest(
        JsonPost(R"( {"list": ["/home/u/图 片/a.png", "https://i.example/b.gif?x=1", "HTTP://i.example/c"],)"
                 R"( "other": {"deep": [[[{"list": [1]}]]]}, "n": 5} )"),
        Policy());
    EXPECT_EQ(decision.work, ApiWork::UploadEntries) << decision.answer.body.toStdString();
    EXPECT_EQ(decision.entries,
        QStringList({ QStringLiteral("/home/u/图 片/a.png"), QStringLiteral("https://i.example/b.gif?x=1"),
            QStringLiteral("HTTP://i.example/c") }));
}

TEST(ApiDecision, RefusesBodiesThatAreNotAListOfStrings)
{
    // Every malformed body gets the same kBadJson message: wrong shape, wrong member name case, a
    // duplicate member, trailing text, a zero byte, bytes that are not UTF-8, a lone surrogate
    // escape, and 100000 levels of brackets, which must be refused without overflowing the stack.
    const QString badJson = kBadJson;
    const struct
    {
        QByteArray body;
        QString message;
    } cases[] = {
        { "{", badJson },
        { "not json", badJson },
        { "[\"/a.png\"]", badJson },
        { "\"/a.png\"", badJson },
        { "{}", badJson },
        { R"({"List": ["/a.png"]})", badJson },
        { R"({"list": "/a.png"})", badJson },
        { R"({"list": {"0": "/a.png"}})", badJson },
        { R"({"list": null})", badJson },
        { R"({"list": ["/a.png", 5]})", badJson },
        { R"({"list": ["/a.png", null]})", badJson },
        { R"({"list": [["/a.png"]]})", badJson },
        { R"({"list": [{"path": "/a.png"}]})", badJson },
        { R"({"list": ["/a.png"], "list": ["/b.png"]})", badJson },
        { R"({"list": ["/a.png"]} {})", badJson },
        { QByteArray(R"({"list": ["/a.png"]})") + QByteArray(1, '\0'), badJson },
        { "{\"list\": [\"/a\xff.png\"]}", badJson }, // not UTF-8
        { R"({"list": ["/a\ud800.png"]})", badJson }, // a lone surrogate
        { QByteArray(100000, '[') + QByteArray(100000, ']'), badJson }, // deep, not a stack overflow
        { R"({"list": []})", kEmptyList },
        { R"({"list": ["ftp://i.example/a.png"]})",
            QStringLiteral("不是 http(s) 地址，也不是本机文件的完整路径：ftp://i.example/a.png") },
    };
    // All of them are answered with 400 and no work; the first 60 bytes of the body name the
    // failing case.
    for (const auto& c : cases) {
        const ApiDecision decision = DecideApiRequest(JsonPost(c.body), Policy());
        EXPECT_EQ(decision.work, ApiWork::Answer) << c.body.left(60).toStdString();
        EXPECT_EQ(decision.answer, ApiAnswer({ 400, FailureBody(c.message) })) << c.body.left(60).toStdString();
    }

    // At most maxEntries, and a body within maxBodyBytes.
    ApiPolicy small = Policy();
    // With maxEntries 2, three entries are refused with TooManyEntriesText(2) and two pass.
    small.maxEntries = 2;
    EXPECT_EQ(DecideApiRequest(JsonPost(R"({"list": ["/a.png", "/b.png", "/c.png"]})"), small).answer,
        ApiAnswer({ 400, FailureBody(TooManyEntriesText(2)) }));
    EXPECT_EQ(DecideApiRequest(JsonPost(R"({"list": ["/a.png", "/b.png"]})"), small).work, ApiWork::UploadEntries);
    // The body {"list": ["/a.png"]} is 20 bytes, over the limit of 10, so the answer is 413 with
    // TooLargeText(10).
    small.maxBodyBytes = 10;
    EXPECT_EQ(DecideApiRequest(JsonPost(R"({"list": ["/a.png"]})"), small).answer,
        ApiAnswer({ 413, FailureBody(TooLargeText(10)) }));
}

TEST(ApiEntries, OnlyWebAddressesAndFullPathsToPictures)
{
    // Accepted: absolute paths ending in one of the six picture extensions, spaces and Chinese
    // included, and http or https addresses in any case, with query and fragment.
    for (const char* ok : { "/home/u/a.png", "/a.jpg", "/x/y.jpeg", "/x/y.gif", "/x/y.bmp", "/x/y.webp",
             "/x/a b/图片.png", "http://i.example/a", "https://i.example/a.png?x=1#y", "HTTPS://I.EXAMPLE/A" })
        EXPECT_EQ(EntryRefusal(QString::fromUtf8(ok)), QString()) << ok;

    const QString notAPath = QStringLiteral("不是 http(s) 地址，也不是本机文件的完整路径：");
    const QString notAPicture = QStringLiteral("不是可上传的图片文件：");
    // Refused as not a path: relative and home paths, file:, ftp:, script and network-share forms;
    // refused as not a picture: an upper-case extension, none at all, a trailing slash; an address
    // with no host or with a space is invalid.
    const struct
    {
        const char* entry;
        QString reason;
    } refused[] = {
        { "a.png", notAPath },
        { "./a.png", notAPath },
        { "~/a.png", notAPath },
        { "file:///home/u/a.png", notAPath },
        { "ftp://i.example/a.png", notAPath },
        { "javascript:alert(1)", notAPath },
        { "//server/share/a.png", notAPath },
        { "\\\\server\\share\\a.png", notAPath },
        { "/home/u/a.PNG", notAPicture }, // extensions as intake compares them: exactly
        { "/home/u/a.txt", notAPicture },
        { "/home/u/png", notAPicture }, // no extension at all
        { "/home/u/a.png/", notAPicture },
        { "/etc/passwd", notAPicture },
        { "http://", QStringLiteral("地址无效：") },
        { "http://a b/a.png", QStringLiteral("地址无效：") },
    };
    // A refusal message is its reason followed by the entry itself.
    for (const auto& c : refused) {
        const QString entry = QString::fromUtf8(c.entry);
        EXPECT_EQ(EntryRefusal(entry), c.reason + entry) << c.entry;
    }
    // An empty entry has its own message, without the entry appended.
    EXPECT_EQ(EntryRefusal(QString()), QStringLiteral("list 中有空的条目"));
    // Control characters, a line break in a path or CR LF in an address, are refused; only the
    // start of the message is checked.
    EXPECT_TRUE(EntryRefusal(QStringLiteral("/a\n.png")).startsWith(QStringLiteral("条目中有控制字符")));
    EXPECT_TRUE(
        EntryRefusal(QStringLiteral("http://i.example/\r\nX: y")).startsWith(QStringLiteral("条目中有控制字符")));
}

} // namespace
} // namespace skysail
