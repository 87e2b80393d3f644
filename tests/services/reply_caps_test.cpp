#include "services/inet_request.h"
#include "web/http_api_request.h"
#include "web/http_object_request.h"

#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace skysail {
namespace {

using test::CapturedRequest;
using test::Connection;
using test::HttpReply;
using test::LoopbackServer;

// What a client made of a reply: the body it handed back and how it said the request ended.
struct Taken
{
    QByteArray body;
    std::optional<RequestOutcome> outcome;
};

using Client = std::function<Taken(const QString& url)>;

Taken ByInetRequest(const QString& url)
{
    Taken taken;
    QString cookies, returnedCookies, headers, redirect, rawHeaders;
    QByteArray bodyBytes;
    InetRequestControl control;
    control.onOutcome = [&taken](const RequestOutcome& o) { taken.outcome = o; };
    taken.body = InetRequest(
        url, 0, {}, cookies, returnedCookies, headers, redirect, true, bodyBytes, std::nullopt, rawHeaders, control);
    return taken;
}

Taken ByObjectRequest(const QString& url, std::optional<qint64> cap)
{
    Taken taken;
    HttpObjectParams params { .timeoutSeconds = 5,
        .onOutcome = [&taken](const RequestOutcome& o) { taken.outcome = o; } };
    if (cap)
        params.maxBodyBytes = *cap;
    taken.body = HttpObjectRequest(url, params);
    return taken;
}

Taken ByApiRequest(const QString& url)
{
    Taken taken;
    QByteArray body;
    HttpApiRequest(url,
        { .timeoutSeconds = 5, .body = &body, .onOutcome = [&taken](const RequestOutcome& o) { taken.outcome = o; } });
    taken.body = body;
    return taken;
}

// Each use has its own cap: the services' JSON and HTML answers and the captcha a mebibyte,
// pictures 32 MiB. A reply one byte over fails as too large and hands back nothing, never a
// cut-off body that would pass for the whole reply.
TEST(ReplyCaps, EachClientTakesUpToItsCapAndRefusesAByteMore)
{
    LoopbackServer server([](const CapturedRequest& request, Connection& connection) {
        const qint64 size = request.target.mid(1).toLongLong();
        connection.Send(HttpReply(200, {}, QByteArray(size, 'x')));
    });
    struct Case
    {
        const char* what;
        Client client;
        qint64 cap;
    };
    const Case cases[] = {
        { "service replies", ByInetRequest, kMaxTextReplyBytes },
        { "a page or captcha", [](const QString& url) { return ByObjectRequest(url, std::nullopt); },
            kMaxTextReplyBytes },
        { "a picture", [](const QString& url) { return ByObjectRequest(url, kMaxPictureReplyBytes); },
            kMaxPictureReplyBytes },
        { "the feedback form's answer", ByApiRequest, kMaxTextReplyBytes },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Taken whole = c.client(server.UrlText("/" + QByteArray::number(c.cap)));
        EXPECT_EQ(whole.body.size(), c.cap);
        ASSERT_TRUE(whole.outcome.has_value());
        EXPECT_FALSE(whole.outcome->Failed());

        const Taken over = c.client(server.UrlText("/" + QByteArray::number(c.cap + 1)));
        EXPECT_TRUE(over.body.isEmpty());
        ASSERT_TRUE(over.outcome.has_value());
        EXPECT_EQ(over.outcome->failure, HttpFailure::TooLarge);
    }
}

} // namespace
} // namespace skysail
