/*
 * Checks HttpObjectRequest, which fetches a resource and returns its body as bytes while filling
 * optional outputs for status, headers and cookies. Against LoopbackServer the tests fix the
 * default GET and its header lines, how caller header text is cleaned and completed, the shape of
 * the returned headers and the cookie merge, redirect following and its stop from HTTPS to HTTP,
 * proxy authorisation, and that a failed transfer empties every output.
 */
#include "web/http_object_request.h"

#include "support/loopback_server.h"
#include "support/platform_skip.h"

#include <gtest/gtest.h>

namespace skysail {
namespace {

using test::CapturedRequest;
using test::Connection;
using test::HttpReply;
using test::LoopbackServer;

// The User-Agent value sent when the caller gives none.
const QByteArray kAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

TEST(HttpObjectRequestTest, OnlyTheUrlSendsAGetWithTheFiveDefaults)
{
    LoopbackServer server(LoopbackServer::Canned(HttpReply(200, {}, "picture")));
    const QString url = server.UrlText("/captcha.png");
    EXPECT_EQ(HttpObjectRequest(url), "picture");
    ASSERT_EQ(server.Requests().size(), 1u);
    const CapturedRequest sent = server.Requests().front();
    EXPECT_EQ(sent.requestLine, "GET /captcha.png HTTP/1.1");
    // Defaults in this order after Host; the Referer is the requested URL itself.
    const QList<QByteArray> expected { "Host: 127.0.0.1:" + QByteArray::number(server.Port()), "Accept: */*",
        "Referer: " + url.toLatin1(), "Accept-Language: zh-cn", "User-Agent: " + kAgent,
        "Content-Type: application/x-www-form-urlencoded" };
    EXPECT_EQ(sent.headerLines, expected);
}

TEST(HttpObjectRequestTest, CompletesHeadersWithCaseAndSendsEachLineOnce)
{
    struct Case
    {
        QString headers;
        int method;
        QList<QByteArray> firstLines; // after Host, before the defaults that follow
        QByteArray requestLine;
        int lineCount; // Host and Content-Length included
    };
    const Case cases[] = {
        { "Accept: image/png", 0, { "Accept: image/png" }, "GET / HTTP/1.1", 6 },
        { "accept: image/png\r\n\r\nnot a header\r\n X-A : 1 \r\n: nameless", 7,
            { "accept: image/png", "X-A: 1", "Accept: */*" }, "GET / HTTP/1.1", 8 },
        { {}, 1, { "Accept: */*" }, "POST / HTTP/1.1", 7 },
    };
    for (const Case& c : cases) {
        LoopbackServer server(LoopbackServer::Canned(HttpReply(200)));
        HttpObjectRequest(server.UrlText(), { .method = c.method, .headers = c.headers });
        ASSERT_EQ(server.Requests().size(), 1u);
        const CapturedRequest sent = server.Requests().front();
        EXPECT_EQ(sent.requestLine, c.requestLine);
        // Only the lines between Host and the remaining defaults are compared, in order.
        EXPECT_EQ(sent.headerLines.mid(1, c.firstLines.size()), c.firstLines) << c.headers.toStdString();
        EXPECT_EQ(sent.headerLines.size(), c.lineCount) << c.headers.toStdString();
        EXPECT_EQ(sent.Header("User-Agent"), kAgent);
    }
}

TEST(HttpObjectRequestTest, ReturnsHeadersStatusAndCookiesAndMergesWhenCookiesArePassed)
{
    // A 404 with a body, to show the body is returned whatever the status.
    const QByteArray reply
        = HttpReply(404, { "Set-Cookie: a=1; path=/", "set-cookie: b=2", "X-Other: set-cookie-like" }, "not here");
    LoopbackServer server(LoopbackServer::Canned(reply));
    // The stale text is replaced, not appended to.
    QString returnedCookies = QStringLiteral("stale");
    QString returnedHeaders;
    int status = -1;
    EXPECT_EQ(HttpObjectRequest(server.UrlText(),
                  { .returnedCookies = &returnedCookies, .returnedHeaders = &returnedHeaders, .status = &status }),
        "not here");
    EXPECT_EQ(status, 404);
    // These returned headers start with the first header line; no status line is included.
    EXPECT_EQ(returnedHeaders,
        "Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\nX-Other: Set-Cookie-like\r\nContent-Length: 8\r\n");
    EXPECT_EQ(returnedCookies, "a=1; b=2; X-Other: Set-Cookie-like");

    QString cookies = QStringLiteral("b=0; z=9");
    // With cookies passed, the caller's string is sent unchanged and the reply's cookies are
    // merged into it: b=2 replaces b=0 and z=9 stays at the end.
    HttpObjectRequest(server.UrlText(), { .cookies = &cookies, .returnedCookies = &returnedCookies });
    EXPECT_EQ(server.Requests().back().Header("Cookie"), "b=0; z=9");
    EXPECT_EQ(returnedCookies, "a=1; b=2; X-Other:Set-Cookie-like; z=9");
    EXPECT_EQ(cookies, returnedCookies);

    cookies = QStringLiteral("z=9");
    HttpObjectRequest(
        server.UrlText(), { .cookies = &cookies, .returnedCookies = &returnedCookies, .mergeCookies = false });
    EXPECT_EQ(cookies, "z=9");
    EXPECT_EQ(returnedCookies, "a=1; b=2; X-Other: Set-Cookie-like");
}

TEST(HttpObjectRequestTest, RedirectsAndCertificatesForOtherHosts)
{
    SKIP_ON_WINDOWS("the TLS loopback server is built on OpenSSL, which the Windows build lacks");
    LoopbackServer tls(LoopbackServer::Canned(HttpReply(200, {}, "over tls")), LoopbackServer::Transport::Tls);
    LoopbackServer server(LoopbackServer::Canned(HttpReply(302, { "Location: " + tls.Url("/final") }, "own body")));
    int status = 0;
    // noRedirect returns the 302's own status and body, and the TLS server is never contacted.
    EXPECT_EQ(HttpObjectRequest(server.UrlText(), { .status = &status, .noRedirect = true }), "own body");
    EXPECT_EQ(status, 302);
    EXPECT_TRUE(tls.Requests().empty());

    // By default the redirect is followed from plain http to https on another port with no verify
    // option given.
    EXPECT_EQ(HttpObjectRequest(server.UrlText(), { .status = &status }), "over tls");
    EXPECT_EQ(status, 200);
    ASSERT_EQ(tls.Requests().size(), 1u);
    // The Location path is what arrives at the TLS server.
    EXPECT_EQ(tls.Requests().front().target, "/final");
}

TEST(HttpObjectRequestTest, NeverFollowsARedirectFromHttpsToHttp)
{
    // The form and its cookies would otherwise go out again in the clear.
    SKIP_ON_WINDOWS("the TLS loopback server is built on OpenSSL, which the Windows build lacks");
    LoopbackServer plain(LoopbackServer::Canned(HttpReply(200, {}, "in the clear")));
    LoopbackServer tls(LoopbackServer::Canned(HttpReply(307, { "Location: " + plain.Url("/steal") }, "moved")),
        LoopbackServer::Transport::Tls);
    QString cookies = QStringLiteral("sid=1");
    QString returnedHeaders;
    int status = 0;
    // A POST with cookies over TLS whose reply redirects to plain http.
    EXPECT_EQ(HttpObjectRequest(tls.UrlText("/form"),
                  { .method = 1,
                      .postText = QStringLiteral("secret=1"),
                      .cookies = &cookies,
                      .returnedHeaders = &returnedHeaders,
                      .status = &status }),
        "moved");
    // The 307 ends the call: its status, body and Location header are what the caller gets.
    EXPECT_EQ(status, 307);
    EXPECT_TRUE(returnedHeaders.contains("Location: " + plain.UrlText("/steal")));
    EXPECT_EQ(tls.Requests().size(), 1u);
    // Zero connections: the plain server is not even connected to.
    EXPECT_EQ(plain.AcceptedConnections(), 0);
    EXPECT_TRUE(plain.Requests().empty());
}

TEST(HttpObjectRequestTest, ProxyCredentialsOnlyWithBasicAuth)
{
    LoopbackServer proxy(LoopbackServer::Canned(HttpReply(200, {}, "proxied")));
    const QString proxyAddress = QStringLiteral("127.0.0.1:%1").arg(proxy.Port());
    EXPECT_EQ(
        HttpObjectRequest(QStringLiteral("http://img.example/a.png"),
            { .proxy = proxyAddress, .proxyUser = QStringLiteral("user"), .proxyPassword = QStringLiteral("pw") }),
        "proxied");
    // proxyBasicAuth 0 leaves out Proxy-Authorization even though a proxy user is given.
    HttpObjectRequest(QStringLiteral("http://img.example/b.png"),
        { .proxy = proxyAddress, .proxyUser = QStringLiteral("user"), .proxyBasicAuth = 0 });
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The proxy receives the absolute URL; the image host is never resolved.
    EXPECT_EQ(requests[0].target, "http://img.example/a.png");
    EXPECT_EQ(requests[0].Header("Proxy-Authorization"), "Basic " + QByteArray("user:pw").toBase64());
    EXPECT_TRUE(requests[1].Header("Proxy-Authorization").isEmpty());
}

TEST(HttpObjectRequestTest, ANetworkFailureEmptiesTheOutputs)
{
    LoopbackServer server([](const CapturedRequest&, Connection& c) {
        // Promises 50 bytes, sends 4 and resets, so the headers were complete but the transfer
        // failed.
        c.Send("HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nContent-Length: 50\r\n\r\nhalf");
        c.Reset();
    });
    QString cookies = QStringLiteral("keep=1");
    QString returnedCookies = QStringLiteral("x");
    QString returnedHeaders = QStringLiteral("x");
    int status = 7;
    EXPECT_EQ(HttpObjectRequest(server.UrlText(),
                  { .cookies = &cookies,
                      .returnedCookies = &returnedCookies,
                      .returnedHeaders = &returnedHeaders,
                      .status = &status,
                      .timeoutSeconds = 1 }),
        QByteArray());
    // Every output is emptied, status is set to 0, and the caller's cookies are not merged with
    // the a=1 that did arrive.
    EXPECT_EQ(returnedCookies, "");
    EXPECT_EQ(returnedHeaders, "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(cookies, "keep=1");
}

} // namespace
} // namespace skysail
