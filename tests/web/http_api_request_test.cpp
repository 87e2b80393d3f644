/*
 * Drives HttpApiRequest against a LoopbackServer that records each request and answers with a
 * canned or scripted reply, then checks both what went out on the wire and what came back through
 * the option struct's output pointers. The cases cover the default header block and how caller
 * lines replace it, cookie sending and merging, charset decoding of the body, the numbered status
 * message for each failing step, cancellation through a shared CancelToken, proxy use, and
 * PercentEncode. Outputs a failed call might touch start with sentinel values so the test can see
 * which ones were written.
 */
#include "web/http_api_request.h"

#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace skysail {
namespace {

using test::CapturedRequest;
using test::Connection;
using test::HttpReply;
using test::LoopbackServer;

// The six default lines, in the order they follow Host and any caller lines; the tests below index
// into this list to pick the defaults that survive a caller's own line.
const QList<QByteArray> kDefaults {
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)",
    "Accept: text/html, application/xhtml+xml, */*", "Accept-Encoding: gbk, GB2312", "Accept-Language: zh-cn",
    "Content-Type: application/x-www-form-urlencoded", "Cache-Control: no-cache"
};

TEST(HttpApiRequestTest, PostSendsTheDefaultsTheCookiesAndMergesTheReplyCookies)
{
    // Two cookies in mixed-case Set-Cookie lines plus a lowercase location, to show that each is
    // found without regard to case and that the names come back as Set-Cookie in returnedHeaders.
    LoopbackServer server(LoopbackServer::Canned(
        HttpReply(200, { "Set-Cookie: a=1; path=/", "set-cookie: b=2", "location: /next" }, "<p>谢谢</p>")));
    // b=0 is sent as it is but replaced by the reply's b=2 in the merge; sid=9 has no counterpart
    // in the reply and survives.
    QString cookies = QStringLiteral("sid=9; b=0");
    QString returnedCookies, location, statusText, returnedHeaders;
    QByteArray body;
    // Method 1 selects POST, as the request line checked below shows.
    const QString text = HttpApiRequest(server.UrlText("/feedback"),
        { .method = 1,
            .postText = QStringLiteral("msg=%E4"),
            .cookies = &cookies,
            .returnedCookies = &returnedCookies,
            .returnedHeaders = &returnedHeaders,
            .location = &location,
            .statusText = &statusText,
            .body = &body });

    ASSERT_EQ(server.Requests().size(), 1u);
    const CapturedRequest sent = server.Requests().front();
    EXPECT_EQ(sent.requestLine, "POST /feedback HTTP/1.1");
    QList<QByteArray> expected { "Host: 127.0.0.1:" + QByteArray::number(server.Port()) };
    expected += kDefaults;
    // The caller's cookie string goes out unchanged after the defaults, and Content-Length counts
    // the seven bytes of msg=%E4, which the call sends without encoding it again.
    expected += { "Cookie: sid=9; b=0", "Content-Length: 7" };
    EXPECT_EQ(sent.headerLines, expected);
    EXPECT_EQ(sent.body, "msg=%E4");

    EXPECT_EQ(statusText, "200 OK");
    EXPECT_TRUE(returnedHeaders.startsWith("HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n"));
    EXPECT_EQ(location, "/next");
    // The merge lists the reply's cookies first, then the untouched sid=9, and writes the same
    // text back through the cookies pointer.
    EXPECT_EQ(returnedCookies, "a=1; b=2; sid=9");
    EXPECT_EQ(cookies, "a=1; b=2; sid=9");
    // body keeps the bytes exactly as received, whatever charset the returned text was decoded
    // with.
    EXPECT_EQ(body, "<p>\xE8\xB0\xA2\xE8\xB0\xA2</p>"); // raw bytes
    // Without a declared charset the bytes are read as GBK.
    EXPECT_EQ(text, QStringLiteral("<p>璋㈣阿</p>"));
}

TEST(HttpApiRequestTest, CallerLinesKeepTheirsAndTheSearchesFollowTheirCaseRules)
{
    // The reply carries nothing; only the sent header block matters here.
    LoopbackServer server(LoopbackServer::Canned(HttpReply(200)));
    HttpApiRequest(
        server.UrlText(), { .headers = QStringLiteral("user-agent: Mine/1\r\ncontent-type: text/plain\r\nAccept:x") });
    const CapturedRequest sent = server.Requests().front();
    // Lowercase user-agent suppresses the default User-Agent, while lowercase content-type and
    // Accept:x without a space leave their defaults in place; caller lines come right after Host.
    const QList<QByteArray> expected { "Host: 127.0.0.1:" + QByteArray::number(server.Port()), "user-agent: Mine/1",
        "content-type: text/plain", "Accept:x", kDefaults[1], kDefaults[2], kDefaults[3], kDefaults[4], kDefaults[5] };
    EXPECT_EQ(sent.headerLines, expected);
}

TEST(HttpApiRequestTest, DecodesTheDeclaredCharset)
{
    struct Case
    {
        QByteArray page;
        QString text;
    };
    // Each page is the whole reply body. A four-byte UTF-8 sequence comes out as a single ?, a NUL
    // byte ends the decoded text while body keeps the tail, and an unknown charset falls back to
    // GBK; body always equals the page bytes.
    const Case cases[] = {
        { "<meta charset=\"utf-8\"><p>\xE4\xB8\xAD\xF0\x9F\x98\x80</p>",
            QStringLiteral("<meta charset=\"utf-8\"><p>中?</p>") },
        { "<meta charset=gbk><p>\xD6\xD0</p>", QStringLiteral("<meta charset=gbk><p>中</p>") },
        { "<p>\xD6\xD0</p>\0tail", QStringLiteral("<p>中</p>") },
        { "<meta charset=big5>\xA4\xA4", QStringLiteral("<meta charset=big5>中") },
        { "<meta charset=no-such-set>\xD6\xD0", QStringLiteral("<meta charset=no-such-set>中") },
    };
    for (const Case& c : cases) {
        LoopbackServer server(LoopbackServer::Canned(HttpReply(200, {}, c.page)));
        QByteArray body;
        EXPECT_EQ(HttpApiRequest(server.UrlText(), { .body = &body }), c.text) << c.page.constData();
        EXPECT_EQ(body, c.page);
    }
}

TEST(HttpApiRequestTest, EachFailedStepHasItsNumberedMessage)
{
    // The port of a server destroyed at the end of the block, so connecting to it fails.
    quint16 closedPort;
    {
        LoopbackServer gone(LoopbackServer::Canned({}));
        closedPort = gone.Port();
    }
    // Takes the request and never answers, which with the one-second timeout gives 712.
    LoopbackServer silent([](const CapturedRequest&, Connection& c) { c.Stall(); });
    // A followed redirect whose next hop cannot be reached: the call failed, so nothing of
    // the intermediate reply (its cookie, its Location) may leak into the outputs.
    LoopbackServer redirector(LoopbackServer::Canned(HttpReply(302,
        { "Set-Cookie: hop=1", "Location: http://127.0.0.1:" + QByteArray::number(closedPort) + "/next" }, "hop")));
    // A redirect to a scheme the call cannot follow is reported like an unanswered request.
    LoopbackServer toFtp(LoopbackServer::Canned(HttpReply(302, { "Set-Cookie: hop=1", "Location: ftp://127.0.0.1/" })));
    // Sends the headers and part of a 99-byte body, then resets, so a reply exists but reading it
    // fails with 713.
    LoopbackServer cutOff([](const CapturedRequest&, Connection& c) {
        c.Send("HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nContent-Length: 99\r\n\r\n<p>half");
        c.Reset();
    });
    struct Case
    {
        QString url;
        QString headers;
        QString message;
        QString text;
    };
    // 701 for an address that does not parse or is not http, 710 for a caller header line without
    // a colon, 711 when the connection cannot be made, 712 when no usable reply arrives, 713 when
    // a reply was cut off; only 713 returns text, the partial body.
    const Case cases[] = {
        { "not a url", {}, "701 解析URL地址失败!", "" },
        { "ftp://127.0.0.1/", {}, "701 解析URL地址失败!", "" },
        { silent.UrlText(), "no colon", "710 设置协议头失败!", "" },
        { QStringLiteral("http://127.0.0.1:%1/").arg(closedPort), {}, "711 发送请求失败!", "" },
        { silent.UrlText(), {}, "712 服务器未响应!", "" },
        { redirector.UrlText(), {}, "712 服务器未响应!", "" },
        { toFtp.UrlText(), {}, "712 服务器未响应!", "" },
        { cutOff.UrlText(), {}, "713 读取数据失败!", "<p>half" },
    };
    for (const Case& c : cases) {
        QString statusText = QStringLiteral("untouched");
        QString cookies = QStringLiteral("x=1");
        QString location = QStringLiteral("untouched");
        QString returnedHeaders = QStringLiteral("untouched");
        QByteArray body = "untouched";
        EXPECT_EQ(HttpApiRequest(c.url,
                      { .cookies = &cookies,
                          .headers = c.headers,
                          .returnedHeaders = &returnedHeaders,
                          .timeoutSeconds = 1,
                          .location = &location,
                          .statusText = &statusText,
                          .body = &body }),
            c.text)
            << c.url.toStdString();
        EXPECT_EQ(statusText, c.message);
        EXPECT_EQ(location, "untouched");
        // returnedHeaders and body are written only when a reply arrived, which is exactly the row
        // whose text is not empty.
        EXPECT_EQ(returnedHeaders == "untouched", c.text.isEmpty());
        EXPECT_EQ(body == "untouched", c.text.isEmpty());
        // Only a reply that arrived (713) merges its cookies.
        EXPECT_EQ(cookies, c.text.isEmpty() ? "x=1" : "a=1; x=1");
    }
    // Of the two rows aimed at silent, only the 712 row reached it; the 710 row stopped before
    // sending.
    EXPECT_EQ(silent.Requests().size(), 1u); // the bad header line sent nothing
}

TEST(HttpApiRequestTest, ACancelledRequestEndsAtOnceWithNothingTaken)
{
    // A reply whose body never finishes, so that only the token can end the request early.
    LoopbackServer slow([](const CapturedRequest&, Connection& c) {
        c.Send("HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nContent-Length: 99\r\n\r\n<p>half");
        c.Stall();
    });
    // Held by shared_ptr so this thread can cancel a call running on the request thread.
    auto cancel = std::make_shared<CancelToken>();
    QString cookies = QStringLiteral("x=1");
    QString statusText;
    QString text = QStringLiteral("untouched");
    std::thread request([&] {
        text = HttpApiRequest(
            slow.UrlText(), { .cookies = &cookies, .timeoutSeconds = 30, .statusText = &statusText, .cancel = cancel });
    });
    // Cancelling only once the server has the request puts the cancel in the middle of the body
    // read rather than before sending.
    ASSERT_TRUE(slow.WaitForRequests(1));
    const auto started = std::chrono::steady_clock::now();
    cancel->Cancel();
    request.join();
    // Five seconds against the thirty-second timeout shows the token, not the timeout, ended the
    // call.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(text, "") << "the half body is not passed off as the reply";
    EXPECT_EQ(cookies, "x=1");
    // The exact step number is not asserted, only that a 71x message was written.
    EXPECT_TRUE(statusText.startsWith("71")) << statusText.toStdString();
}

TEST(HttpApiRequestTest, ProxyGetsBothSchemesWithBasicCredentials)
{
    LoopbackServer proxy(LoopbackServer::Canned(HttpReply(200, {}, "ok")));
    // The target host is never resolved: the proxy at the loopback port receives the request with
    // the full URL as its target.
    EXPECT_EQ(HttpApiRequest(QStringLiteral("http://feedback.example/f?a=1"),
                  { .proxy = QStringLiteral("127.0.0.1:%1").arg(proxy.Port()),
                      .proxyUser = QStringLiteral("u"),
                      .proxyPassword = QStringLiteral("p") }),
        "ok");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests().front().target, "http://feedback.example/f?a=1");
    EXPECT_EQ(proxy.Requests().front().Header("Proxy-Authorization"), "Basic " + QByteArray("u:p").toBase64());
}

TEST(PercentEncodeTest, EncodesEveryUtf8Byte)
{
    // Even letters are escaped, with uppercase hex digits.
    EXPECT_EQ(PercentEncode(QStringLiteral("ab")), "%61%62");
    EXPECT_EQ(PercentEncode(QStringLiteral("/")), "%2F");
    // A non-ASCII character becomes its three UTF-8 bytes, each escaped.
    EXPECT_EQ(PercentEncode(QStringLiteral("中")), "%E4%B8%AD");
    EXPECT_EQ(PercentEncode(QString()), "");
}

} // namespace
} // namespace skysail
