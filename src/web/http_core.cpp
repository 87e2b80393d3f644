#include "web/http_core.h"

#include "web/curl_library.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>

namespace skysail {
namespace {

// How long the transfer loop waits for socket activity before it looks at the cancel token.
constexpr int kPollMilliseconds = 100;

using Clock = std::chrono::steady_clock;

// Reached only once a handle holds the library, or after HttpLibrary() said it is there.
const CurlFunctions& Curl()
{
    return *HttpLibrary();
}

struct Transfer
{
    const HttpRequest& request;
    HttpResult& result;
    qint64 headerBytes = 0;
    bool tooLarge = false;
    // The stall clock: reset whenever a byte moves either way.
    Clock::time_point lastActivity = Clock::now();
    curl_off_t sent = 0;
    curl_off_t received = 0;
};

// The library's own low-speed check averages over several seconds, so it notices a stall
// late after a burst; this one counts from the last byte that moved.
int OnProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent)
{
    auto* transfer = static_cast<Transfer*>(user);
    if (received != transfer->received || sent != transfer->sent) {
        transfer->received = received;
        transfer->sent = sent;
        transfer->lastActivity = Clock::now();
    }
    return 0;
}

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (transfer->result.body.size() + static_cast<qint64>(bytes) > transfer->request.maxBodyBytes) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->result.body.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

// Keeps the header block of the last reply only: a status line starts a new block, which
// also drops the blocks of followed redirects, of "100 Continue" and of a proxy's CONNECT.
size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    transfer->headerBytes += static_cast<qint64>(bytes);
    if (transfer->headerBytes > kMaxReplyHeaderBytes) {
        transfer->tooLarge = true;
        return 0;
    }
    QByteArray line(data, static_cast<qsizetype>(bytes));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    HttpResult& result = transfer->result;
    if (line.startsWith("HTTP/")) {
        result.rawHeaders.clear();
        result.headersComplete = false;
    }
    if (line.isEmpty()) {
        result.headersComplete = true;
        return bytes;
    }
    result.rawHeaders.append(line).append("\r\n");
    return bytes;
}

bool IsHeaderNamed(const QByteArray& line, const char* name)
{
    const qsizetype length = qstrlen(name);
    return line.size() > length && qstrnicmp(line.constData(), name, length) == 0
        && (line[length] == ':' || line[length] == ';');
}

bool HasHeader(const QList<QByteArray>& lines, const char* name)
{
    for (const QByteArray& line : lines) {
        if (IsHeaderNamed(line, name))
            return true;
    }
    return false;
}

// The library reads "Name:" with nothing after it as "drop the header"; "Name;" is its way
// of sending a header with an empty value.
QByteArray ForLibrary(const QByteArray& line)
{
    const qsizetype colon = line.indexOf(':');
    if (line.mid(colon + 1).trimmed().isEmpty())
        return line.left(colon) + ';';
    return line;
}

bool IsSendable(const QByteArray& line)
{
    return line.indexOf(':') > 0 && !line.contains('\r') && !line.contains('\n') && !line.contains('\0');
}

struct SlistDeleter
{
    void operator()(curl_slist* list) const { Curl().slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

bool Append(Slist& list, const QByteArray& line)
{
    curl_slist* grown = Curl().slist_append(list.get(), line.constData());
    if (grown == nullptr)
        return false;
    list.release();
    list.reset(grown);
    return true;
}

} // namespace

QByteArray EncodeUrlForWire(const QString& url)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char c : url.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x7F || byte <= 0x20 || byte == 0x7F)
            out.append('%').append(hex[byte >> 4]).append(hex[byte & 0xF]);
        else
            out.append(c);
    }
    return out;
}

bool IsRequestableUrl(const QByteArray& url)
{
    if (HttpLibrary() == nullptr)
        return false;
    CURLU* parsed = Curl().url();
    if (parsed == nullptr)
        return false;
    bool ok = Curl().url_set(parsed, CURLUPART_URL, url.constData(), 0) == CURLUE_OK;
    char* scheme = nullptr;
    if (ok && Curl().url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
        ok = qstricmp(scheme, "http") == 0 || qstricmp(scheme, "https") == 0;
        Curl().free(scheme);
    } else {
        ok = false;
    }
    Curl().url_cleanup(parsed);
    return ok;
}

namespace {

HttpFailure FailureOf(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return HttpFailure::None;
    case CURLE_URL_MALFORMAT:
        return HttpFailure::BadUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_PROXY:
        return HttpFailure::Connect;
    case CURLE_SEND_ERROR:
        return HttpFailure::Send;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpFailure::Timeout;
    case CURLE_UNSUPPORTED_PROTOCOL: // an HTTP/0.9 reply, or a redirect to another scheme
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_BAD_CONTENT_ENCODING:
        return HttpFailure::BadReply;
    case CURLE_OUT_OF_MEMORY: // also what the library says to a header line over its own limit
        return HttpFailure::TooLarge;
    case CURLE_ABORTED_BY_CALLBACK:
        return HttpFailure::Cancelled;
    default:
        return HttpFailure::Receive;
    }
}

ConnectFailure ConnectFailureOf(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return ConnectFailure::Resolve;
    case CURLE_COULDNT_CONNECT:
        return ConnectFailure::Refused;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return ConnectFailure::Certificate;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
        return ConnectFailure::Tls;
    default:
        return ConnectFailure::Other;
    }
}

// Applies every option of the request; the step of the first refused one, or None.
HttpSetupStep Configure(CURL* curl, const HttpRequest& request, Transfer& transfer, Slist& headers)
{
    const auto ok = [](CURLcode code) { return code == CURLE_OK; };

    if (!ok(Curl().easy_setopt(curl, CURLOPT_URL, request.url.constData()))
        || !ok(Curl().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https"))
        || !ok(Curl().easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L))
        // An empty proxy also keeps the library from taking one from the environment.
        || !ok(Curl().easy_setopt(curl, CURLOPT_PROXY, request.proxy.constData()))
        || !ok(Curl().easy_setopt(curl, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP)))
        || !ok(Curl().easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, request.verifyTls ? 1L : 0L))
        || !ok(Curl().easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, request.verifyTls ? 2L : 0L)))
        return HttpSetupStep::Target;

    // QUICK_EXIT: a transfer removed while its name is still being resolved leaves the
    // resolver thread to end on its own instead of waiting for it, so a cancel never waits
    // on a name server that does not answer.
    bool methodOk = ok(Curl().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L))
        && ok(Curl().easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L))
        && ok(Curl().easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
    if (request.body) {
        methodOk = methodOk
            && ok(Curl().easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body->size())))
            && ok(Curl().easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->constData()));
        if (request.method != "POST")
            methodOk = methodOk && ok(Curl().easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.constData()));
    } else if (request.method == "HEAD") {
        methodOk = methodOk && ok(Curl().easy_setopt(curl, CURLOPT_NOBODY, 1L));
    } else {
        methodOk = methodOk && ok(Curl().easy_setopt(curl, CURLOPT_HTTPGET, 1L));
        if (request.method != "GET")
            methodOk = methodOk && ok(Curl().easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.constData()));
    }
    if (!methodOk)
        return HttpSetupStep::Method;

    if (!ok(Curl().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count())))
        || !ok(Curl().easy_setopt(curl, CURLOPT_NOPROGRESS, 0L))
        || !ok(Curl().easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress))
        || !ok(Curl().easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer)))
        return HttpSetupStep::Timeouts;

    if (!request.user.isEmpty()
        && (!ok(Curl().easy_setopt(curl, CURLOPT_USERNAME, request.user.constData()))
            || !ok(Curl().easy_setopt(curl, CURLOPT_PASSWORD, request.password.constData()))
            || !ok(Curl().easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_BASIC)))))
        return HttpSetupStep::Credentials;
    if (!request.proxyUser.isEmpty()
        && (!ok(Curl().easy_setopt(curl, CURLOPT_PROXYUSERNAME, request.proxyUser.constData()))
            || !ok(Curl().easy_setopt(curl, CURLOPT_PROXYPASSWORD, request.proxyPassword.constData()))
            || !ok(Curl().easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC)))))
        return HttpSetupStep::Credentials;

    // Redirects are followed hop by hop in PerformRequest, where each target is vetted.
    if (!ok(Curl().easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L)))
        return HttpSetupStep::Redirects;

    bool headersOk = true;
    for (const QByteArray& line : request.headerLines) {
        if (IsSendable(line))
            headersOk = headersOk && Append(headers, ForLibrary(line));
    }
    // Keep the library's own lines off the wire: only what the client gave goes out.
    if (!HasHeader(request.headerLines, "Accept"))
        headersOk = headersOk && Append(headers, "Accept:");
    if (!HasHeader(request.headerLines, "Expect"))
        headersOk = headersOk && Append(headers, "Expect:");
    if (request.body && !HasHeader(request.headerLines, "Content-Type"))
        headersOk = headersOk && Append(headers, "Content-Type:");
    if (!headersOk || !ok(Curl().easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get()))
        || !ok(Curl().easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader))
        || !ok(Curl().easy_setopt(curl, CURLOPT_HEADERDATA, &transfer))
        || !ok(Curl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody))
        || !ok(Curl().easy_setopt(curl, CURLOPT_WRITEDATA, &transfer)))
        return HttpSetupStep::Headers;
    return HttpSetupStep::None;
}

// Drives the transfer in short polls so that a cancel or a stall is seen promptly even
// while the peer is silent.
CURLcode Run(CURLM* multi, CURL* curl, Transfer& transfer, bool& cancelled)
{
    const CancelToken* cancel = transfer.request.cancel.get();
    const auto stallTimeout = transfer.request.stallTimeout;
    bool stalled = false;
    if (Curl().multi_add_handle(multi, curl) != CURLM_OK)
        return CURLE_FAILED_INIT;
    int running = 1;
    while (running > 0) {
        if (Curl().multi_perform(multi, &running) != CURLM_OK)
            break;
        if (running == 0)
            break;
        if (cancel != nullptr && cancel->IsCancelled()) {
            cancelled = true;
            break;
        }
        if (stallTimeout.count() > 0 && Clock::now() - transfer.lastActivity > stallTimeout) {
            stalled = true;
            break;
        }
        if (Curl().multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr) != CURLM_OK)
            break;
    }
    CURLcode code = CURLE_FAILED_INIT;
    int queued = 0;
    while (CURLMsg* message = Curl().multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
            code = message->data.result;
    }
    Curl().multi_remove_handle(multi, curl);
    if (cancelled)
        return CURLE_ABORTED_BY_CALLBACK;
    return stalled ? CURLE_OPERATION_TIMEDOUT : code;
}

} // namespace

HttpHandle::HttpHandle()
    : m_easy(HttpLibrary() != nullptr ? Curl().easy_init() : nullptr)
    , m_multi(HttpLibrary() != nullptr ? Curl().multi_init() : nullptr)
{ }

HttpHandle::~HttpHandle()
{
    if (m_multi != nullptr)
        Curl().multi_cleanup(static_cast<CURLM*>(m_multi));
    if (m_easy != nullptr)
        Curl().easy_cleanup(static_cast<CURL*>(m_easy));
}

namespace {

// One request without following anything; `redirect` receives the absolute target of a
// redirect reply, or stays empty.
HttpResult PerformHop(const HttpRequest& request, CURL* curl, CURLM* multi, QByteArray& redirect)
{
    HttpResult result;
    Curl().easy_reset(curl);

    Transfer transfer { request, result };
    Slist headers;
    result.failedStep = Configure(curl, request, transfer, headers);
    if (result.failedStep != HttpSetupStep::None) {
        result.failure = HttpFailure::Setup;
        return result;
    }
    if (request.cancel && request.cancel->IsCancelled()) {
        result.failure = HttpFailure::Cancelled;
        return result;
    }

    bool cancelled = false;
    transfer.lastActivity = Clock::now();
    const CURLcode code = Run(multi, curl, transfer, cancelled);

    long status = 0;
    Curl().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    result.status = static_cast<int>(status);
    long requestBytes = 0;
    Curl().easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &requestBytes);
    curl_off_t uploaded = 0;
    Curl().easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    result.requestSent = requestBytes > 0 && (!request.body || uploaded >= request.body->size());
    char* target = nullptr;
    if (Curl().easy_getinfo(curl, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target != nullptr)
        redirect = target;

    result.failure = transfer.tooLarge ? HttpFailure::TooLarge : FailureOf(code);
    if (result.failure == HttpFailure::Connect)
        result.connectFailure = ConnectFailureOf(code);
    if (result.failure == HttpFailure::TooLarge)
        result.body.clear(); // a cut-off body is of no use to anyone
    // Keep no reference to the request's buffers in a handle that outlives this call.
    Curl().easy_setopt(curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    Curl().easy_setopt(curl, CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr));
    return result;
}

constexpr int kMaxRedirects = 10;

bool IsFollowedStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Scheme, host and port, lower-cased, with the port made explicit.
QByteArray OriginOf(const QByteArray& url)
{
    CURLU* parsed = Curl().url();
    if (parsed == nullptr)
        return {};
    QByteArray origin;
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (Curl().url_set(parsed, CURLUPART_URL, url.constData(), 0) == CURLUE_OK
        && Curl().url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
        && Curl().url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK
        && Curl().url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
        origin = QByteArray(scheme).toLower() + "://" + QByteArray(host).toLower() + ':' + port;
    Curl().free(scheme);
    Curl().free(host);
    Curl().free(port);
    Curl().url_cleanup(parsed);
    return origin;
}

bool IsHttps(const QByteArray& origin)
{
    return origin.startsWith("https://");
}

// The next hop as browsers make it: 303 turns everything but HEAD into a GET, 301 and 302
// turn a POST into one; 307 and 308 repeat the request. Credentials and cookies the caller
// gave for the first host do not travel to another one.
void PrepareNextHop(HttpRequest& hop, int status, const QByteArray& target, const QByteArray& firstOrigin)
{
    if ((status == 303 && hop.method != "HEAD") || ((status == 301 || status == 302) && hop.method == "POST")) {
        hop.method = "GET";
        hop.body.reset();
    }
    hop.url = target;
    if (OriginOf(target) != firstOrigin) {
        hop.user.clear();
        hop.password.clear();
        hop.headerLines.removeIf([](const QByteArray& line) {
            return IsHeaderNamed(line, "Authorization") || IsHeaderNamed(line, "Cookie");
        });
    }
}

} // namespace

HttpResult PerformRequest(const HttpRequest& request, HttpHandle* handle)
{
    HttpResult result;
    if (HttpLibrary() == nullptr) {
        result.failure = HttpFailure::Setup;
        result.failedStep = HttpSetupStep::Session;
        return result;
    }
    if (!IsRequestableUrl(request.url)) {
        result.failure = HttpFailure::BadUrl;
        return result;
    }
    std::optional<HttpHandle> ownHandle;
    if (handle == nullptr)
        handle = &ownHandle.emplace();
    if (!handle->Valid()) {
        result.failure = HttpFailure::Setup;
        result.failedStep = HttpSetupStep::Session;
        return result;
    }

    auto* curl = static_cast<CURL*>(handle->m_easy);
    auto* multi = static_cast<CURLM*>(handle->m_multi);
    HttpRequest hop = request;
    const QByteArray firstOrigin = OriginOf(request.url);
    QByteArray origin = firstOrigin;
    for (int redirects = 0;; ++redirects) {
        QByteArray target;
        result = PerformHop(hop, curl, multi, target);
        result.redirectsFollowed = redirects;
        if (!request.followRedirects || !result.Ok() || target.isEmpty() || !IsFollowedStatus(result.status))
            return result;
        const QByteArray targetOrigin = OriginOf(target);
        // Leaving TLS would send the body and its cookies in the clear: the redirect reply
        // stands as the answer instead.
        if (IsHttps(origin) && !targetOrigin.startsWith("https://") && targetOrigin.startsWith("http://"))
            return result;
        // A redirect that cannot be followed leaves no reply to hand back.
        if (!IsRequestableUrl(target) || redirects == kMaxRedirects) {
            result.failure = HttpFailure::BadReply;
            result.body.clear();
            result.rawHeaders.clear();
            result.headersComplete = false;
            return result;
        }
        PrepareNextHop(hop, result.status, target, firstOrigin);
        origin = targetOrigin;
    }
}

} // namespace skysail
