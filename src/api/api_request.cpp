#include "api/api_request.h"

#include "upload/intake_rules.h"
#include "web/http_core.h"

#include <QDir>

#include <nlohmann/json.hpp>

#include <string>

namespace skysail {

namespace {

using Json = nlohmann::json;

ApiAnswer Refusal(int status, const QString& message)
{
    return { status, FailureBody(message) };
}

// The values of every header by that name, names compared without case.
QList<QByteArray> HeaderValues(const ApiFields& headers, const char* name)
{
    QList<QByteArray> values;
    for (const auto& [field, value] : headers)
        if (field.compare(name, Qt::CaseInsensitive) == 0)
            values.append(value.trimmed());
    return values;
}

QList<QByteArray> QueryValues(const ApiFields& query, const char* name)
{
    QList<QByteArray> values;
    for (const auto& [field, value] : query)
        if (field == name)
            values.append(value);
    return values;
}

// Every byte compared whatever the first difference, so the time taken does not tell how much
// of a guess was right.
bool SameKey(const QByteArray& given, const QByteArray& key)
{
    unsigned char difference = given.size() == key.size() ? 0 : 1;
    for (qsizetype i = 0; i < key.size(); ++i)
        difference |= static_cast<unsigned char>(key[i] ^ (i < given.size() ? given[i] : '\0'));
    return difference == 0;
}

// "127.0.0.1:36677" or "localhost:36677" for our port. A page that has its own host name
// resolve to 127.0.0.1 (DNS rebinding) sends its own name here, and is refused with it.
bool IsOurHost(const QByteArray& host, int port)
{
    const QByteArray lower = host.toLower();
    const qsizetype colon = lower.lastIndexOf(':');
    const QByteArray name = colon < 0 ? lower : lower.left(colon);
    if (name != "127.0.0.1" && name != "localhost")
        return false;
    if (colon < 0)
        return port == 80;
    bool ok = false;
    const QByteArray portText = lower.mid(colon + 1);
    const int given = portText.toInt(&ok);
    return ok && !portText.startsWith('+') && !portText.startsWith('-') && given == port;
}

// The media type before any parameter, lower case: "application/json; charset=utf-8" is
// "application/json".
QByteArray MediaType(const QByteArray& contentType)
{
    const qsizetype semicolon = contentType.indexOf(';');
    return (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
}

// A charset parameter other than UTF-8 would make the body something else than we read.
bool IsJsonType(const QByteArray& contentType)
{
    if (MediaType(contentType) != "application/json")
        return false;
    const QList<QByteArray> parameters = contentType.split(';');
    for (qsizetype i = 1; i < parameters.size(); ++i) {
        const QByteArray parameter = parameters[i].trimmed().toLower();
        if (parameter.startsWith("charset=")) {
            QByteArray charset = parameter.mid(8);
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
            if (charset != "utf-8" && charset != "utf8")
                return false;
        }
    }
    return true;
}

// Digits only: "+5", "5 5" and "0x5" are not lengths.
std::optional<qint64> ParseLength(const QByteArray& text)
{
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Reads {"list": ["…", …]} as the parser goes, keeping only the list's strings: whatever
// else the object holds is skipped however deep it is, and nothing nests on the stack.
class ListReader
{
public:
    std::optional<QStringList> Result() const
    {
        return m_failed || !m_sawList ? std::nullopt : std::optional<QStringList>(m_entries);
    }

    bool null() { return Scalar(); }
    bool boolean(bool) { return Scalar(); }
    bool number_integer(Json::number_integer_t) { return Scalar(); }
    bool number_unsigned(Json::number_unsigned_t) { return Scalar(); }
    bool number_float(Json::number_float_t, const Json::string_t&) { return Scalar(); }
    bool binary(Json::binary_t&) { return Fail(); }
    bool string(Json::string_t& value)
    {
        if (InList()) {
            m_entries.append(QString::fromStdString(value));
            return true;
        }
        return Scalar();
    }
    bool start_object(std::size_t)
    {
        if (m_depth == 0) {
            m_depth = 1;
            return true;
        }
        return Open();
    }
    bool start_array(std::size_t)
    {
        if (m_depth == 1 && m_listNext) {
            m_listNext = false;
            m_inList = true;
            m_depth = 2;
            return true;
        }
        return Open();
    }
    bool end_object()
    {
        --m_depth;
        return true;
    }
    bool end_array()
    {
        if (InList())
            m_inList = false;
        --m_depth;
        return true;
    }
    bool key(Json::string_t& name)
    {
        if (m_depth == 1 && name == "list") {
            if (m_sawList)
                return Fail(); // two lists: which one was meant is anyone's guess
            m_sawList = true;
            m_listNext = true;
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return Fail(); }

private:
    bool InList() const { return m_inList && m_depth == 2; }
    // Anything but a string in the list, a list that is not an array, or a root that is not
    // an object, refuses the body.
    bool Scalar()
    {
        if (m_depth == 0 || InList() || (m_depth == 1 && m_listNext))
            return Fail();
        return true;
    }
    bool Open()
    {
        if (InList() || (m_depth == 1 && m_listNext))
            return Fail();
        ++m_depth;
        return true;
    }
    bool Fail()
    {
        m_failed = true;
        return false;
    }

    QStringList m_entries;
    std::size_t m_depth = 0;
    bool m_listNext = false; // the key "list" was read at the top, its value comes next
    bool m_inList = false;
    bool m_sawList = false;
    bool m_failed = false;
};

std::optional<QStringList> ReadList(const QByteArray& body)
{
    // The parser takes a NUL byte for the end of its input and would not see what follows.
    if (body.contains('\0'))
        return std::nullopt;
    ListReader reader;
    const bool parsed = Json::sax_parse(body.constBegin(), body.constEnd(), &reader, Json::input_format_t::json, true);
    if (!parsed)
        return std::nullopt;
    return reader.Result();
}

std::string Quoted(const QString& text)
{
    return Json(text.toStdString()).dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool HasControlCharacter(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

bool IsSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

} // namespace

std::optional<ApiAnswer> CheckApiHead(const ApiRequest& request, const ApiPolicy& policy)
{
    // Browsers send Origin with every POST and every cross-site request; the editors' own
    // views are on the list, plugins that run outside a view send none.
    const QList<QByteArray> origins = HeaderValues(request.headers, "Origin");
    if (origins.size() > 1 || (origins.size() == 1 && !policy.allowedOrigins.contains(origins[0].toLower())))
        return Refusal(403, kForeignOrigin);
    const QList<QByteArray> hosts = HeaderValues(request.headers, "Host");
    if (hosts.size() > 1 || (hosts.size() == 1 && !IsOurHost(hosts[0], policy.port)))
        return Refusal(403, kForeignHost);

    // OPTIONS too: a preflight gets no Access-Control-Allow-* header, so a page's browser
    // never sends the request it asked about.
    if (request.method != "POST")
        return Refusal(405, kWrongMethod);
    const bool upload = request.path == "/upload";
    if (!upload && request.path != "/heartbeat")
        return Refusal(404, kNoSuchPath);

    if (!policy.key.isEmpty()) {
        const QList<QByteArray> keys = QueryValues(request.query, "key");
        if (keys.size() != 1 || !SameKey(keys[0], policy.key))
            return Refusal(403, kWrongKey);
    }

    // The body's framing: its length known up front and within bounds, and not compressed
    // (a small compressed body can unpack to any size).
    const QList<QByteArray> encodings = HeaderValues(request.headers, "Content-Encoding");
    for (const QByteArray& encoding : encodings)
        if (encoding.toLower() != "identity")
            return Refusal(415, kEncodedBody);
    const QList<QByteArray> transfers = HeaderValues(request.headers, "Transfer-Encoding");
    if (transfers.size() > 1 || (transfers.size() == 1 && transfers[0].toLower() != "chunked"))
        return Refusal(501, kBadTransfer);
    const QList<QByteArray> lengths = HeaderValues(request.headers, "Content-Length");
    if (lengths.size() > 1 || (lengths.size() == 1 && !transfers.isEmpty()))
        return Refusal(400, kBadLength);
    if (lengths.size() == 1) {
        const std::optional<qint64> length = ParseLength(lengths[0]);
        if (!length)
            return Refusal(400, kBadLength);
        if (*length > policy.maxBodyBytes)
            return Refusal(413, TooLargeText(policy.maxBodyBytes));
    }

    // A page's form or text/plain fetch needs no preflight: its type alone refuses it, even
    // with an empty body.
    if (upload) {
        const QList<QByteArray> types = HeaderValues(request.headers, "Content-Type");
        if (types.size() > 1 || (types.size() == 1 && !IsJsonType(types[0])))
            return Refusal(415, kNotJson);
    }
    return std::nullopt;
}

ApiDecision DecideApiRequest(const ApiRequest& request, const ApiPolicy& policy)
{
    ApiDecision decision;
    if (std::optional<ApiAnswer> refusal = CheckApiHead(request, policy)) {
        decision.answer = std::move(*refusal);
        return decision;
    }
    if (request.body.size() > policy.maxBodyBytes) {
        decision.answer = Refusal(413, TooLargeText(policy.maxBodyBytes));
        return decision;
    }
    if (request.path == "/heartbeat") {
        decision.answer = { 200, HeartbeatBody() };
        return decision;
    }
    if (request.body.isEmpty()) {
        decision.work = ApiWork::UploadClipboard;
        return decision;
    }
    if (HeaderValues(request.headers, "Content-Type").isEmpty()) {
        decision.answer = Refusal(415, kNotJson);
        return decision;
    }

    const std::optional<QStringList> entries = ReadList(request.body);
    if (!entries) {
        decision.answer = Refusal(400, kBadJson);
        return decision;
    }
    if (entries->isEmpty()) {
        decision.answer = Refusal(400, kEmptyList);
        return decision;
    }
    if (entries->size() > policy.maxEntries) {
        decision.answer = Refusal(400, TooManyEntriesText(policy.maxEntries));
        return decision;
    }
    for (const QString& entry : *entries) {
        if (const QString refusal = EntryRefusal(entry); !refusal.isEmpty()) {
            decision.answer = Refusal(400, refusal);
            return decision;
        }
    }
    decision.work = ApiWork::UploadEntries;
    decision.entries = *entries;
    return decision;
}

QString EntryRefusal(const QString& entry)
{
    if (entry.isEmpty())
        return QStringLiteral("list 中有空的条目");
    if (HasControlCharacter(entry))
        return QStringLiteral("条目中有控制字符：") + entry.simplified();
    if (IsAddressEntry(entry))
        return IsRequestableUrl(EncodeUrlForWire(entry)) ? QString() : QStringLiteral("地址无效：") + entry;
    // Two separators up front name a network share (or a device on Windows): opening one
    // would reach out to another machine.
    if (!QDir::isAbsolutePath(entry) || (entry.size() >= 2 && IsSeparator(entry[0]) && IsSeparator(entry[1])))
        return QStringLiteral("不是 http(s) 地址，也不是本机文件的完整路径：") + entry;
    const QString name = FileNameOf(entry);
    if (!name.contains(QLatin1Char('.')) || !IsAcceptedExtension(ExtensionOf(name)))
        return QStringLiteral("不是可上传的图片文件：") + entry;
    return QString();
}

QString TooLargeText(qsizetype maxBodyBytes)
{
    return QStringLiteral("请求体超过 %1 字节").arg(maxBodyBytes);
}

QString TooManyEntriesText(qsizetype maxEntries)
{
    return QStringLiteral("一次最多上传 %1 张图片").arg(maxEntries);
}

QByteArray SuccessBody(const QStringList& links)
{
    std::string body = R"({"success": true, "result": [)";
    for (qsizetype i = 0; i < links.size(); ++i) {
        if (i > 0)
            body += ", ";
        body += Quoted(links[i]);
    }
    body += "]}";
    return QByteArray::fromStdString(body);
}

QByteArray FailureBody(const QString& message)
{
    return QByteArray::fromStdString(R"({"success": false, "message": )" + Quoted(message) + "}");
}

QByteArray HeartbeatBody()
{
    return R"({"success": true, "result": "alive"})";
}

QList<QByteArray> DefaultAllowedOrigins()
{
    // Obsidian's window, and VS Code's workbench.
    return { "app://obsidian.md", "vscode-file://vscode-app" };
}

} // namespace skysail
