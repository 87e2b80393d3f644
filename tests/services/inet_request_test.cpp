#include "services/inet_request.h"

#include "support/loopback_server.h"
#include "support/platform_skip.h"

#include <gtest/gtest.h>

namespace skysail {
namespace {

using test::CapturedRequest;
using test::Connection;
using test::HttpReply;
using test::LoopbackServer;

// The User-Agent sent when the caller's headers name none; tests compare it byte for byte with
// what the server records.
const QByteArray kDefaultAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; Rvn4; .NET CLR 2.0.50727; .NET "
                                 "CLR 3.0.04506.648; .NET CLR 3.5.21022)";

// The caller's variables of one call, with recognisable starting values.
struct Call
{
    QString cookies;
    // The "old-" values let AnAddressThatCannotBeRequestedLeavesEveryOutputAlone prove that
    // nothing was written. A completed exchange overwrites them.
    QString returnedCookies = QStringLiteral("old-returned");
    QString extraHeaders;
    QString redirect = QStringLiteral("old-redirect");
    QByteArray bodyBytes;
    QString rawHeaders = QStringLiteral("old-raw");
    // Carries the cancel token and stallTimeout used by the cancel and broken-server tests.
    InetRequestControl control;

    // By default Run makes a GET (method 0; method 1 is POST) with no body and no proxy, and does
    // not follow redirects.
    QByteArray Run(const QString& url, int method = 0, const QString& bodyText = {}, bool noRedirect = true,
        const std::optional<QString>& proxy = std::nullopt)
    {
        // Every field is passed by reference, so whatever InetRequest writes back lands in this
        // Call for the assertions.
        return InetRequest(url, method, bodyText, cookies, returnedCookies, extraHeaders, redirect, noRedirect,
            bodyBytes, proxy, rawHeaders, control);
    }
};

TEST(InetRequestTest, GetWithoutExtraHeadersSendsExactlyTheDefaults)
{
    LoopbackServer server(LoopbackServer::Canned(HttpReply(200, {}, "hello")));
    const QString url = server.UrlText("/path?q=1");
    Call call;
    EXPECT_EQ(call.Run(url), "hello");

    ASSERT_EQ(server.Requests().size(), 1u);
    const CapturedRequest request = server.Requests().front();
    EXPECT_EQ(request.requestLine, "GET /path?q=1 HTTP/1.1");
    // The exact order on the wire: Host, User-Agent, then the defaults. Referer defaults to the
    // request's own url, and Content-Type is sent even on a GET without a body.
    const QList<QByteArray> expected { "Host: 127.0.0.1:" + QByteArray::number(server.Port()),
        "User-Agent: " + kDefaultAgent, "Referer: " + url.toLatin1(), "Accept: */*", "Accept-Language: zh-cn",
        "Content-Type: application/x-www-form-urlencoded" };
    EXPECT_EQ(request.headerLines, expected);
    EXPECT_TRUE(request.body.isEmpty());
    // extraHeaders comes back as the completed header block, CRLF-joined with no trailing CRLF. It
    // holds neither Host nor User-Agent.
    EXPECT_EQ(call.extraHeaders,
        "Referer: " + url
            + "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded");
}

TEST(InetRequestTest, CompletesTheCallersHeadersCaseSensitivelyButFindsTheAgentInAnyCase)
{
    struct Case
    {
        QString extraHeaders;
        QString cookies;
        QString completed; // %1 stands for the url
        QByteArray agent;
        // How many header lines name the agent in any letter case; every case expects exactly one.
        int agentLines;
    };
    // First case: Referer and Content-Type are present, so only Accept and Accept-Language are
    // appended. Second: the lowercase "accept" does not count as Accept, so the default is still
    // appended. Yet "user-agent" is found in any case, its value is trimmed to "Custom/1", and no
    // default agent is sent. Third: cookies become a final Cookie line.
    const Case cases[] = {
        { "Referer: r\r\nContent-Type: text/plain", {},
            "Referer: r\r\nContent-Type: text/plain\r\nAccept: */*\r\nAccept-Language: zh-cn", kDefaultAgent, 1 },
        { "accept: text/x\r\nuser-agent:  Custom/1 ", {},
            "accept: text/x\r\nuser-agent:  Custom/1 \r\nReferer: %1\r\nAccept: */*\r\nAccept-Language: "
            "zh-cn\r\nContent-Type: application/x-www-form-urlencoded",
            "Custom/1", 1 },
        { {}, "a=1; b=2",
            "Referer: %1\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: "
            "application/x-www-form-urlencoded\r\nCookie: a=1; b=2",
            kDefaultAgent, 1 },
        // The name inside another header's value still names the agent, and the request
        // carries it on a line of its own.
        { "X-Note: see User-Agent: Quoted/2\r\nReferer: r\r\nContent-Type: t", {},
            "X-Note: see User-Agent: Quoted/2\r\nReferer: r\r\nContent-Type: t\r\nAccept: */*\r\nAccept-Language: "
            "zh-cn",
            "Quoted/2", 1 },
    };
    for (const Case& c : cases) {
        LoopbackServer server(LoopbackServer::Canned(HttpReply(200)));
        const QString url = server.UrlText("/x");
        Call call;
        call.extraHeaders = c.extraHeaders;
        call.cookies = c.cookies;
        call.Run(url);
        // Substitutes the url for %1 and prints the input headers when the check fails.
        EXPECT_EQ(call.extraHeaders, QString(c.completed).replace(QStringLiteral("%1"), url))
            << c.extraHeaders.toStdString();
        ASSERT_EQ(server.Requests().size(), 1u);
        const CapturedRequest request = server.Requests().front();
        EXPECT_EQ(request.Header("User-Agent"), c.agent);
        const auto names = request.HeaderNames();
        EXPECT_EQ(std::count_if(names.begin(), names.end(),
                      [](const QByteArray& name) { return name.compare("User-Agent", Qt::CaseInsensitive) == 0; }),
            c.agentLines);
        if (!c.cookies.isEmpty()) {
            EXPECT_EQ(request.Header("Cookie"), c.cookies.toLatin1());
        }
    }
}

TEST(InetRequestTest, PostSendsTheBodyExactlyAndKeepsItInTheCallersBytes)
{
    LoopbackServer server(LoopbackServer::Canned(HttpReply(200)));
    Call call;
    // bodyText is encoded into bodyBytes. The expected bytes hold the Chinese character as two GBK
    // bytes, 8 bytes in all, which matches the Content-Length of 8 checked below.
    call.Run(server.UrlText("/upload"), 1, QStringLiteral("a=1&b=中"));
    const QByteArray gbkBody = "a=1&b=\xD6\xD0";
    EXPECT_EQ(call.bodyBytes, gbkBody);

    // A large body goes out at once, without the library waiting for "100 Continue".
    call.bodyBytes = QByteArray(3 * 1024 * 1024, 'x');
    // A NUL in the middle shows the body is sent by its length, not as a C string.
    call.bodyBytes[12345] = '\0';
    const QByteArray big = call.bodyBytes;
    call.Run(server.UrlText("/upload"), 1, QStringLiteral("ignored"));

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].requestLine, "POST /upload HTTP/1.1");
    EXPECT_EQ(requests[0].body, gbkBody);
    EXPECT_EQ(requests[0].Header("Content-Length"), "8");
    EXPECT_EQ(requests[1].body, big);
    EXPECT_EQ(call.bodyBytes, big);
    for (const CapturedRequest& request : requests) {
        // No request asks for a compressed reply, and none waits for an interim reply before
        // sending its body.
        EXPECT_TRUE(request.Header("Expect").isEmpty());
        EXPECT_TRUE(request.Header("Accept-Encoding").isEmpty());
    }
}

TEST(InetRequestTest, ScansTheReplyForLocationAndCookiesAndMergesThem)
{
    // Location carries surrounding spaces; two Set-Cookie lines use the usual case and one is
    // lowercase.
    const QByteArray reply = HttpReply(302,
        { "Location:  /next ", "Set-Cookie: sid=2; Path=/", "Set-Cookie: lang=deleted; Path=/", "set-cookie: lower=1" },
        "moved");
    LoopbackServer server(LoopbackServer::Canned(reply));
    Call call;
    call.cookies = QStringLiteral("sid=1; lang=en");
    EXPECT_EQ(call.Run(server.UrlText("/a"), 0, {}, true), "moved");
    EXPECT_EQ(server.Requests().size(), 1u); // not followed
    // The Location value is stored trimmed, and with noRedirect set it is not followed.
    EXPECT_EQ(call.redirect, "/next");
    // Only the two correctly cased Set-Cookie lines count: each keeps its name=value without
    // attributes, joined by ";" with no space. "lower=1" is dropped.
    EXPECT_EQ(call.returnedCookies, "sid=2;lang=deleted");
    // Merge: sid=1 is replaced by sid=2, and lang is removed because its returned value is
    // "deleted". The result is "sid=2".
    EXPECT_EQ(call.cookies, "sid=2");
    // rawHeaders is the status line and headers up to the last header's CRLF, without the blank
    // line.
    EXPECT_EQ(call.rawHeaders, QString::fromLatin1(reply.left(reply.indexOf("\r\n\r\n") + 2)));
}

TEST(InetRequestTest, WithoutLocationTheRedirectAddressIsTheRawHeaderBlock)
{
    LoopbackServer server(LoopbackServer::Canned(HttpReply(200, { "X-One: 1" }, "ok")));
    Call call;
    call.cookies = QStringLiteral("a=1;b=2");
    call.Run(server.UrlText());
    // The block includes the Content-Length that HttpReply added.
    EXPECT_EQ(call.rawHeaders, "HTTP/1.1 200 OK\r\nX-One: 1\r\nContent-Length: 2\r\n");
    // With no Location in the reply, redirect receives the raw header block.
    EXPECT_EQ(call.redirect, call.rawHeaders);
    EXPECT_EQ(call.returnedCookies, "");
    // Even with nothing returned, cookies are rewritten with "; " between pairs, so "a=1;b=2"
    // becomes "a=1; b=2".
    EXPECT_EQ(call.cookies, "a=1; b=2");
}

TEST(InetRequestTest, FollowsRedirectsIncludingToHttpsButKeepsCertificateChecks)
{
    SKIP_ON_WINDOWS("the TLS loopback server is built on OpenSSL, which the Windows build lacks");
    LoopbackServer tls(LoopbackServer::Canned(HttpReply(200, {}, "secret")), LoopbackServer::Transport::Tls);
    // /start redirects to the relative /middle, which answers "arrived". Any other target gets a
    // 301 to the TLS server.
    LoopbackServer server([&](const CapturedRequest& request, Connection& connection) {
        if (request.target == "/start")
            connection.Send(HttpReply(302, { "Location: /middle" }));
        else if (request.target == "/middle")
            connection.Send(HttpReply(200, {}, "arrived"));
        else
            connection.Send(HttpReply(301, { "Location: " + tls.Url("/final") }));
    });
    Call call;
    // With noRedirect false, the 302 is followed to /middle.
    EXPECT_EQ(call.Run(server.UrlText("/start"), 0, {}, false), "arrived");
    EXPECT_TRUE(call.rawHeaders.startsWith("HTTP/1.1 200 OK")); // the last reply's block

    // The certificate is made out to another host and signed by no one we trust.
    EXPECT_EQ(call.Run(server.UrlText("/secure"), 0, {}, false), "");
    EXPECT_EQ(tls.AcceptedConnections(), 1);
    // The TLS server accepted a connection but received no request: nothing was sent over the
    // unverified connection.
    EXPECT_TRUE(tls.Requests().empty());
}

TEST(InetRequestTest, ProxyServesHttpAddressesOnly)
{
    LoopbackServer proxy(LoopbackServer::Canned(HttpReply(200, {}, "via proxy")));
    const QString proxyAddress = QStringLiteral("127.0.0.1:%1").arg(proxy.Port());
    Call call;
    // For an http address the proxy gets the absolute url in the request line, and Host comes from
    // that url.
    EXPECT_EQ(call.Run(QStringLiteral("http://img.example:8080/a.png"), 0, {}, true, proxyAddress), "via proxy");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests().front().requestLine, "GET http://img.example:8080/a.png HTTP/1.1");
    EXPECT_EQ(proxy.Requests().front().Header("Host"), "img.example:8080");

    // The skip comes after the http half, so that half still runs on Windows.
    SKIP_ON_WINDOWS("the TLS loopback server is built on OpenSSL, which the Windows build lacks");
    LoopbackServer tls(LoopbackServer::Canned(HttpReply(200)), LoopbackServer::Transport::Tls);

    // An https address bypasses the proxy: the proxy's count stays at 1, and the TLS server is
    // reached directly.
    call.Run(tls.UrlText("/b"), 0, {}, true, proxyAddress);
    EXPECT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(tls.AcceptedConnections(), 1);
}

TEST(InetRequestTest, AnAddressThatCannotBeRequestedLeavesEveryOutputAlone)
{
    // An empty host, a port above 65535, and a host containing a space.
    for (const QString& url :
        { QStringLiteral("http:///path"), QStringLiteral("http://host:99999/"), QStringLiteral("http://bad host/") }) {
        Call call;
        call.cookies = QStringLiteral("a = 1");
        call.extraHeaders = QStringLiteral("X: 1");
        // Even a POST with a body leaves bodyBytes empty, because the body is not encoded before
        // the address is refused.
        EXPECT_EQ(call.Run(url, 1, QStringLiteral("body")), QByteArray()) << url.toStdString();
        EXPECT_EQ(call.cookies, "a = 1");
        EXPECT_EQ(call.returnedCookies, "old-returned");
        EXPECT_EQ(call.extraHeaders, "X: 1");
        EXPECT_EQ(call.redirect, "old-redirect");
        EXPECT_TRUE(call.bodyBytes.isEmpty());
        EXPECT_EQ(call.rawHeaders, "old-raw");
        QString cookies, returned, headers, redirect, raw;
        QByteArray bytes;
        // The text variant returns an empty string for the same addresses.
        EXPECT_EQ(InetRequestText(url, 0, {}, cookies, returned, headers, redirect, false, bytes, {}, raw), "");
    }
}

TEST(InetRequestTest, BrokenServersGiveAnEmptyReply)
{
    // In order: no answer; half a body then silence; half a body then a reset; no HTTP status
    // line; a header block over 2 MiB.
    const std::function<void(Connection&)> behaviours[] = {
        [](Connection& c) { c.Stall(); }, // never answers
        [](Connection& c) {
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial");
            c.Stall();
        },
        [](Connection& c) {
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial");
            c.Reset();
        },
        [](Connection& c) { c.Send("garbage\r\n\r\nbody"); },
        [](Connection& c) { c.Send("HTTP/1.1 200 OK\r\n" + QByteArray(2 * 1024 * 1024, 'h') + "\r\n\r\n"); },
    };
    for (const auto& behaviour : behaviours) {
        LoopbackServer server([&](const CapturedRequest&, Connection& c) { behaviour(c); });
        Call call;
        call.cookies = QStringLiteral("a=1");
        // A one-second stall limit keeps the stalling cases short.
        call.control.stallTimeout = std::chrono::seconds(1);
        EXPECT_EQ(call.Run(server.UrlText()), QByteArray());
        // After a failed exchange, cookies are kept and redirect matches rawHeaders. Unlike with
        // an unusable address, returnedCookies is emptied.
        EXPECT_EQ(call.cookies, "a=1");
        EXPECT_EQ(call.redirect, call.rawHeaders);
        EXPECT_EQ(call.returnedCookies, "");
    }
}

TEST(InetRequestTest, CancelAbortsATransferInFlight)
{
    LoopbackServer server([](const CapturedRequest&, Connection& c) { c.Stall(); });
    auto cancel = std::make_shared<CancelToken>();
    Call call;
    call.control.cancel = cancel;
    // A 100-second stall limit means only the cancel can end this call within the test.
    call.control.stallTimeout = std::chrono::seconds(100);
    std::thread canceller([&] {
        // Waiting until the server has recorded the request makes the cancel land on a transfer
        // that is in flight.
        server.WaitForRequests(1);
        cancel->Cancel();
    });
    EXPECT_EQ(call.Run(server.UrlText()), QByteArray());
    canceller.join();
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(InetRequestTest, TextIsTheUtf8ReplyInTheSystemCodePage)
{
    LoopbackServer server(LoopbackServer::Canned(HttpReply(200, {}, "{\"msg\":\"中文 \xF0\x9F\x98\x80\"}")));
    QString cookies, returned, headers, redirect, raw;
    QByteArray bytes;
    // The Chinese characters survive, while the four-byte character becomes "?".
    EXPECT_EQ(InetRequestText(server.UrlText(), 0, {}, cookies, returned, headers, redirect, false, bytes, {}, raw),
        QStringLiteral("{\"msg\":\"中文 ?\"}"));
}

TEST(UrlRoutinesTest, SplitAddressesAsTheRequestDoes)
{
    struct Case
    {
        QString url;
        QString host;
        QString hostWithPort;
        int port;
        QString path;
    };
    // The host is lowercased. The port defaults to 443 for https and to 80 with no scheme, and is
    // 0 when it is not a number. hostWithPort keeps the port text as written and omits it when
    // absent. The path defaults to "/" and keeps its case and query.
    const Case cases[] = {
        { "https://IMG.Example.COM:8443/Up/Load?a=B", "img.example.com", "img.example.com:8443", 8443, "/Up/Load?a=B" },
        { "https://img.example.com", "img.example.com", "img.example.com", 443, "/" },
        { "http://relay.example:672/v1/upload", "relay.example", "relay.example:672", 672, "/v1/upload" },
        { "img.example/a.png", "img.example", "img.example", 80, "/a.png" },
        { "HTTP://x.example:abc/", "x.example", "x.example:abc", 0, "/" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UrlHost(c.url), c.host) << c.url.toStdString();
        EXPECT_EQ(UrlHost(c.url, false, true), c.hostWithPort) << c.url.toStdString();
        EXPECT_EQ(UrlPort(c.url), c.port) << c.url.toStdString();
        EXPECT_EQ(UrlPath(c.url), c.path) << c.url.toStdString();
    }
    // With both flags set, a.b.example.com is reduced to its last two labels and keeps its port.
    EXPECT_EQ(UrlHost(QStringLiteral("http://a.b.example.com:80/"), true, true), "example.com:80");
}

} // namespace
} // namespace skysail
