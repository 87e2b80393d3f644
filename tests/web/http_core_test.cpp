/*
 * Exercises PerformRequest, which takes an HttpRequest of method, URL, raw header lines, body,
 * credentials, proxy, limits and cancel token, and returns an HttpResult with status, raw headers,
 * body, a failure kind and flags for how far the exchange got. Each test runs it against a
 * LoopbackServer whose handler decides how the peer behaves, then inspects both the captured
 * requests and the result. The tests pin which lines are sent, when a body travels, how broken
 * peers map to HttpFailure values, how redirects treat method, body, credentials and TLS, and that
 * a shared HttpHandle reuses one connection.
 */
#include "web/http_core.h"

#include "support/loopback_server.h"
#include "support/platform_skip.h"

#include <gtest/gtest.h>

#include <thread>

namespace skysail {
namespace {

using test::CapturedRequest;
using test::Connection;
using test::HttpReply;
using test::LoopbackServer;

TEST(HttpCoreTest, SendsExactlyTheGivenLinesInOrder)
{
    LoopbackServer server(LoopbackServer::Canned(HttpReply(200, { "X-Reply: 1" }, "body")));
    HttpRequest request;
    request.method = "POST";
    // The path with .. and the %41 escape must reach the server byte for byte, neither normalised
    // nor decoded.
    request.url = server.Url("/a/../b?x=%41");
    // The line without a colon and the one with an embedded newline are dropped; the rest keep
    // their order and exact spacing, an empty value included.
    request.headerLines = { "Z-Last: 1", "x-empty:", "no colon here", "Evil: a\nInjected: b", "A-First:  two  words" };
    // Five bytes with an embedded NUL, so the sent body must take its length from the array and
    // not stop at the NUL.
    request.body = QByteArray("k=v\0z", 5);
    const HttpResult result = PerformRequest(request);

    ASSERT_TRUE(result.Ok());
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "body");
    // rawHeaders holds the status line and every reply header, each ending in CRLF, but not the
    // blank line that closes the block.
    EXPECT_EQ(result.rawHeaders, "HTTP/1.1 200 OK\r\nX-Reply: 1\r\nContent-Length: 4\r\n");
    ASSERT_EQ(server.Requests().size(), 1u);
    const CapturedRequest sent = server.Requests().front();
    EXPECT_EQ(sent.requestLine, "POST /a/../b?x=%41 HTTP/1.1");
    // Host comes first and Content-Length last, around the caller's lines.
    const QList<QByteArray> expected { "Host: 127.0.0.1:" + QByteArray::number(server.Port()), "Z-Last: 1",
        "x-empty:", "A-First:  two  words", "Content-Length: 5" };
    EXPECT_EQ(sent.headerLines, expected);
    EXPECT_EQ(sent.body, QByteArray("k=v\0z", 5));
}

TEST(HttpCoreTest, HeadAndGetCarryNoBody)
{
    LoopbackServer server(LoopbackServer::Canned(HttpReply(200, {}, "abc")));
    // One handle for both calls, so the second can reuse the first's connection.
    HttpHandle handle;
    for (const QByteArray& method : { QByteArray("HEAD"), QByteArray("GET") }) {
        HttpRequest request;
        request.method = method;
        request.url = server.Url();
        const HttpResult result = PerformRequest(request, &handle);
        EXPECT_TRUE(result.Ok());
        // HEAD yields an empty body even though the canned reply carries abc.
        EXPECT_EQ(result.body, method == "HEAD" ? "" : "abc");
    }
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "HEAD");
    // A GET without a body sends no Content-Length line at all.
    EXPECT_TRUE(requests[1].Header("Content-Length").isEmpty());
    // One accepted connection for two requests shows the handle kept it open between calls.
    EXPECT_EQ(server.AcceptedConnections(), 1); // the caller's handle kept the connection
}

TEST(HttpCoreTest, CredentialsGoToTheServerAndToTheProxyAsBasic)
{
    LoopbackServer proxy(LoopbackServer::Canned(HttpReply(200, {}, "proxied")));
    HttpRequest request;
    request.url = "http://target.example/p";
    request.proxy = "127.0.0.1:" + QByteArray::number(proxy.Port());
    request.proxyUser = "pu";
    // The password holds a colon and is encoded as given, joined to the user by one more colon.
    request.proxyPassword = "pp:x";
    request.user = "su";
    request.password = "sp";
    const HttpResult result = PerformRequest(request);
    EXPECT_EQ(result.body, "proxied");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    const CapturedRequest sent = proxy.Requests().front();
    // Through a proxy the target is the absolute URL, and the target host is never resolved
    // locally.
    EXPECT_EQ(sent.target, "http://target.example/p");
    EXPECT_EQ(sent.Header("Proxy-Authorization"), "Basic " + QByteArray("pu:pp:x").toBase64());
    // Server credentials go out as Basic Authorization next to the proxy's, each built from its
    // own pair.
    EXPECT_EQ(sent.Header("Authorization"), "Basic " + QByteArray("su:sp").toBase64());
}

TEST(HttpCoreTest, BrokenServersEndInADefinedFailure)
{
    struct Case
    {
        const char* what;
        std::function<void(Connection&)> behaviour;
        HttpFailure failure;
        bool headersComplete;
    };
    // Declares 100 bytes but sends 7, so the headers are complete and the body is not.
    const QByteArray partial = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial";
    QByteArray manyHeaders = "HTTP/1.1 200 OK\r\n";
    // 4000 lines of 312 bytes each, about 1.25 MB in all: no single line is long, only the block
    // as a whole.
    for (int i = 0; i < 4000; ++i)
        manyHeaders += "X-Filler: " + QByteArray(300, 'a') + "\r\n";
    // headersComplete is true only where a full header block arrived before the failure, so the
    // two Timeout rows differ in it. The single 300000-byte line never ends with CRLF, and the
    // 5000-byte body exceeds the 4096 cap set below.
    const Case cases[] = {
        { "silent", [](Connection& c) { c.Stall(); }, HttpFailure::Timeout, false },
        { "stalls mid-body",
            [&](Connection& c) {
                c.Send(partial);
                c.Stall();
            },
            HttpFailure::Timeout, true },
        { "resets mid-body",
            [&](Connection& c) {
                c.Send(partial);
                c.Reset();
            },
            HttpFailure::Receive, true },
        { "resets before replying", [](Connection& c) { c.Reset(); }, HttpFailure::Receive, false },
        { "garbage status line", [](Connection& c) { c.Send("SSH-2.0-x\r\n\r\n"); }, HttpFailure::BadReply, false },
        { "header line without colon", [](Connection& c) { c.Send("HTTP/1.1 200 OK\r\nbroken\r\n\r\n"); },
            HttpFailure::BadReply, false },
        { "one huge header line", [](Connection& c) { c.Send("HTTP/1.1 200 OK\r\nX: " + QByteArray(300000, 'h')); },
            HttpFailure::TooLarge, false },
        { "huge header block", [&](Connection& c) { c.Send(manyHeaders); }, HttpFailure::TooLarge, false },
        { "body over the cap", [](Connection& c) { c.Send(HttpReply(200, {}, QByteArray(5000, 'b'))); },
            HttpFailure::TooLarge, true },
    };
    for (const Case& c : cases) {
        LoopbackServer server([&](const CapturedRequest&, Connection& connection) { c.behaviour(connection); });
        HttpRequest request;
        request.url = server.Url();
        // A one-second stall limit keeps the silent rows short.
        request.stallTimeout = std::chrono::seconds(1);
        // No row may hand back more than this cap, as the last check in the loop asserts.
        request.maxBodyBytes = 4096;
        const HttpResult result = PerformRequest(request);
        EXPECT_EQ(result.failure, c.failure) << c.what;
        // requestSent is true in every row, since each server reads the request before it
        // misbehaves.
        EXPECT_TRUE(result.requestSent) << c.what;
        EXPECT_EQ(result.headersComplete, c.headersComplete) << c.what;
        EXPECT_LE(result.body.size(), 4096) << c.what;
    }
}

TEST(HttpCoreTest, RedirectsKeepOrDropTheBodyByStatusAndNeverLeaveTls)
{
    // Answers /to/NNN with a redirect of status NNN to /final and echoes method and body on any
    // other path, so the result shows what reached /final.
    LoopbackServer plain([](const CapturedRequest& request, Connection& c) {
        if (request.target.startsWith("/to/"))
            c.Send(HttpReply(request.target.mid(4).toInt(), { "Location: /final" }, "hop"));
        else
            c.Send(HttpReply(200, {}, request.method + " " + request.body));
    });
    struct Case
    {
        int status;
        QByteArray method;
        QByteArray arrives; // the method and body that reach /final
    };
    // 301, 302 and 303 turn a POST into a GET without body, and 303 does the same to a PUT; 307
    // and 308 keep method and body, and 302 keeps a PUT as it is.
    const Case cases[] = {
        { 301, "POST", "GET " },
        { 302, "POST", "GET " },
        { 303, "POST", "GET " },
        { 303, "PUT", "GET " },
        { 307, "POST", "POST form" },
        { 308, "PUT", "PUT form" },
        { 302, "PUT", "PUT form" },
    };
    for (const Case& c : cases) {
        HttpRequest request;
        request.method = c.method;
        request.url = plain.Url("/to/" + QByteArray::number(c.status));
        request.body = QByteArray("form");
        const HttpResult result = PerformRequest(request);
        EXPECT_TRUE(result.Ok()) << c.status << c.method.constData();
        EXPECT_EQ(result.body, c.arrives) << c.status << c.method.constData();
    }

    // From TLS to plain http the redirect reply itself is the answer: the body must not go
    // out unencrypted, not even the request line.
    SKIP_ON_WINDOWS("the TLS loopback server is built on OpenSSL, which the Windows build lacks");
    // Counts taken now so the plain server's traffic from the table above does not count.
    const std::size_t plainBefore = plain.Requests().size();
    const int connectionsBefore = plain.AcceptedConnections();
    LoopbackServer tls(LoopbackServer::Canned(HttpReply(307, { "Location: " + plain.Url("/final") }, "moved")),
        LoopbackServer::Transport::Tls);
    HttpRequest request;
    request.method = "POST";
    request.url = tls.Url("/upload");
    request.body = QByteArray("secret");
    // The loopback TLS server's certificate is not checked.
    request.verifyTls = false;
    const HttpResult result = PerformRequest(request);
    EXPECT_TRUE(result.Ok());
    // The 307 itself is the result: status, body and raw headers come from the TLS server, and the
    // plain server sees neither a request nor a connection.
    EXPECT_EQ(result.status, 307);
    EXPECT_EQ(result.body, "moved");
    EXPECT_TRUE(result.rawHeaders.startsWith("HTTP/1.1 307 "));
    EXPECT_TRUE(result.headersComplete);
    EXPECT_EQ(plain.Requests().size(), plainBefore);
    EXPECT_EQ(plain.AcceptedConnections(), connectionsBefore);
}

TEST(HttpCoreTest, CredentialsAndCookiesStayWithTheFirstHost)
{
    LoopbackServer other(LoopbackServer::Canned(HttpReply(200, {}, "other")));
    // /start redirects to /same on this server; any other path redirects to the other server.
    LoopbackServer first([&](const CapturedRequest& request, Connection& c) {
        if (request.target == "/start")
            c.Send(HttpReply(302, { "Location: /same" }));
        else
            c.Send(HttpReply(302, { "Location: " + other.Url("/elsewhere") }));
    });
    HttpRequest request;
    request.url = first.Url("/start");
    // Cookie is given as a plain header line yet is still dropped once the redirect leaves the
    // first host, while X-Kept follows to every hop.
    request.headerLines = { "Cookie: sid=1", "X-Kept: 1" };
    request.user = "u";
    request.password = "p";
    const HttpResult result = PerformRequest(request);
    EXPECT_EQ(result.body, "other");
    ASSERT_EQ(first.Requests().size(), 2u);
    EXPECT_EQ(first.Requests()[1].Header("Cookie"), "sid=1");
    EXPECT_FALSE(first.Requests()[1].Header("Authorization").isEmpty());
    ASSERT_EQ(other.Requests().size(), 1u);
    EXPECT_TRUE(other.Requests()[0].Header("Cookie").isEmpty());
    EXPECT_TRUE(other.Requests()[0].Header("Authorization").isEmpty());
    EXPECT_EQ(other.Requests()[0].Header("X-Kept"), "1");
}

TEST(HttpCoreTest, FailsBeforeSendingOnBadAddressesAndClosedPorts)
{
    HttpRequest request;
    // An unsupported scheme, text without a scheme and an empty URL all fail before any connection
    // is tried.
    for (const QByteArray& url : { QByteArray("ftp://127.0.0.1/"), QByteArray("no scheme"), QByteArray("") }) {
        request.url = url;
        EXPECT_EQ(PerformRequest(request).failure, HttpFailure::BadUrl) << url.constData();
    }
    quint16 closedPort;
    {
        LoopbackServer gone(LoopbackServer::Canned({}));
        closedPort = gone.Port();
    }
    // A port nothing listens on, since its server was destroyed just above.
    request.url = "http://127.0.0.1:" + QByteArray::number(closedPort) + "/";
    const HttpResult result = PerformRequest(request);
    EXPECT_EQ(result.failure, HttpFailure::Connect);
    // requestSent stays false when the connection could not be made.
    EXPECT_FALSE(result.requestSent);
}

TEST(HttpCoreTest, CancelEndsASilentTransfer)
{
    LoopbackServer server([](const CapturedRequest&, Connection& c) { c.Stall(); });
    auto cancel = std::make_shared<CancelToken>();
    HttpRequest request;
    request.url = server.Url();
    // With a stall limit of 100 seconds only the cancel can end the call in time.
    request.stallTimeout = std::chrono::seconds(100);
    request.cancel = cancel;
    std::thread canceller([&] {
        // Cancelling after the server holds the request puts the cancel in the wait for a reply.
        server.WaitForRequests(1);
        cancel->Cancel();
    });
    EXPECT_EQ(PerformRequest(request).failure, HttpFailure::Cancelled);
    canceller.join();
    // The token stays cancelled, so the next call with it fails at once without sending, as the
    // single captured request shows.
    EXPECT_EQ(PerformRequest(request).failure, HttpFailure::Cancelled); // already set: nothing is sent
    EXPECT_EQ(server.Requests().size(), 1u);
}

} // namespace
} // namespace skysail
