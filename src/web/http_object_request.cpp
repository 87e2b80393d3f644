/*
 * Turns a request described the way a request object takes it (a method number, GBK text, headers
 * as one CR LF block, integer time-outs) into an HttpRequest, runs it with PerformRequest, and
 * maps the HttpResult back onto the caller's out pointers. CompleteHeaders fills in the missing
 * defaults before the block is split into header lines. After a success, the reply's header lines
 * are decoded without the status line and cookies are taken from them. After a failure, every out
 * pointer given is reset.
 */
#include "web/http_object_request.h"

#include "platform/gbk_codec.h"

#include <QUrl>

#include <optional>

namespace skysail {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Each default goes in only when the caller's lines lack its name (searched with case).
QString CompleteHeaders(const QString& headers, const QString& url)
{
    QString out = headers;
    if (!out.contains(QLatin1String("Accept:")))
        out += out.isEmpty() ? QStringLiteral("Accept: */*") : QStringLiteral("\r\nAccept: */*");
    if (!out.contains(QLatin1String("Referer:")))
        out += QStringLiteral("\r\nReferer: ") + url;
    if (!out.contains(QLatin1String("Accept-Language:")))
        out += QStringLiteral("\r\nAccept-Language: zh-cn");
    if (!out.contains(QLatin1String("User-Agent:")))
        out += QStringLiteral("\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
    if (!out.contains(QLatin1String("Content-Type:")))
        out += QStringLiteral("\r\nContent-Type: application/x-www-form-urlencoded");
    return out;
}

// The reply's header lines without the status line, each ending in CR LF.
QString HeaderLinesOf(const QByteArray& rawHeaders)
{
    const qsizetype firstEnd = rawHeaders.indexOf("\r\n");
    // With no CR LF there is at most a status line, so there are no header lines. For example,
    // "HTTP/1.1 200 OK\r\nA: b\r\n" gives "A: b\r\n".
    return GbkDecode(firstEnd < 0 ? QByteArray() : rawHeaders.mid(firstEnd + 2));
}

std::chrono::seconds ConnectAndStall(int timeoutSeconds, std::chrono::seconds& stall)
{
    using std::chrono::seconds;
    if (timeoutSeconds == -1) { // the request object's own: 60 s to connect, 30 s per receive
        stall = seconds(30);
        return seconds(60);
    }
    // Any other value sets both time-outs alike: 20 gives 20 s to connect and 20 s of stall, while
    // 0 or -5 gives 15 s each.
    stall = seconds(timeoutSeconds >= 1 ? timeoutSeconds : 15);
    return stall;
}

} // namespace

QByteArray HttpObjectRequest(const QString& url, const HttpObjectParams& params)
{
    std::optional<HttpHandle> ownHandle;
    // The optional keeps a fresh handle alive until the return, while a caller's handle keeps its
    // connections for the next request.
    HttpHandle* handle = params.requestObject != nullptr ? params.requestObject : &ownHandle.emplace();
    if (!handle->Valid())
        return {};

    static const char* const kMethods[] = { "GET", "POST", "HEAD" };
    const int method = params.method >= 0 && params.method <= 2 ? params.method : 0;

    HttpRequest request;
    request.method = kMethods[method];
    request.url = EncodeUrlForWire(url);
    request.connectTimeout = ConnectAndStall(params.timeoutSeconds, request.stallTimeout);
    if (!params.proxy.isEmpty()) {
        request.proxy = GbkEncode(params.proxy);
        if (!params.proxyUser.isEmpty() && params.proxyBasicAuth == 1) {
            request.proxyUser = GbkEncode(params.proxyUser);
            request.proxyPassword = GbkEncode(params.proxyPassword);
        }
    }
    request.followRedirects = !params.noRedirect;
    request.verifyTls = false; // untrusted issuer, wrong usage, other host name, out of date
    request.cancel = params.cancel;
    request.maxBodyBytes = params.maxBodyBytes;

    // The Cookie line goes ahead of all the caller's and default lines.
    if (params.cookies != nullptr && !params.cookies->isEmpty())
        request.headerLines.append("Cookie: " + GbkEncode(*params.cookies));
    // SkipEmptyParts drops the blank pieces a doubled or trailing CR LF leaves. Each kept line is
    // rebuilt as trimmed "name: value".
    for (const QString& line : CompleteHeaders(params.headers, url).split(kCrLf, Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue; // no name, no header
        const QString name = line.left(colon).trimmed();
        if (name.isEmpty())
            continue;
        request.headerLines.append(GbkEncode(name + QStringLiteral(": ") + line.mid(colon + 1).trimmed()));
    }
    // postBytes wins over postText. A POST always gets a body, even an empty one, so it is sent
    // with a Content-Length of 0. A HEAD never keeps one.
    if (!params.postBytes.isEmpty())
        request.body = params.postBytes;
    else if (!params.postText.isEmpty() || method == 1)
        request.body = GbkEncode(params.postText);
    if (method == 2)
        request.body.reset();

    const HttpResult result = PerformRequest(request, handle);
    // The outcome is reported before any out pointer is written. Its host comes from the address
    // as the caller wrote it, not the wire form.
    if (params.onOutcome) {
        QUrl parsed(url);
        params.onOutcome({ result.failure, result.connectFailure, result.status, parsed.host().toUtf8() });
    }
    // An error status is not a failure here: its body and headers come back as for 200.
    if (!result.Ok()) {
        if (params.returnedHeaders != nullptr)
            params.returnedHeaders->clear();
        if (params.returnedCookies != nullptr)
            params.returnedCookies->clear();
        if (params.status != nullptr)
            *params.status = 0;
        return {};
    }

    const QString headers = NormalizeSetCookie(HeaderLinesOf(result.rawHeaders));
    if (params.returnedHeaders != nullptr)
        *params.returnedHeaders = headers;
    if (params.status != nullptr)
        *params.status = result.status;
    QString cookies = CookiesFromHeaders(headers);
    // Merging needs the cookies the caller passed in, so a null cookies pointer leaves only the
    // reply's own cookies.
    if (params.mergeCookies && params.cookies != nullptr)
        cookies = MergeCookiesUnique(*params.cookies, cookies);
    if (params.returnedCookies != nullptr)
        *params.returnedCookies = cookies;
    return result.body;
}

} // namespace skysail
