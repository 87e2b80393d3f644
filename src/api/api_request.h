#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace skysail {

// The local upload API's decisions, apart from any socket: what a request asks for, whether
// it may, and the answers' exact bytes. The server feeds it what its HTTP library parsed.

using ApiFields = QList<std::pair<QByteArray, QByteArray>>;

struct ApiRequest
{
    QByteArray method;
    QByteArray path; // without the query
    ApiFields query; // decoded, in the order sent
    ApiFields headers; // names as sent, in the order sent
    QByteArray body;
};

// What a request may do, fixed while the server runs.
struct ApiPolicy
{
    int port = 0; // the port served, which the Host header must name
    QByteArray key; // empty: no key is asked for
    QList<QByteArray> allowedOrigins; // lower case, no trailing "/"
    qsizetype maxBodyBytes = 1024 * 1024;
    qsizetype maxEntries = 100;
};

struct ApiAnswer
{
    int status = 200;
    QByteArray body; // JSON, UTF-8

    friend bool operator==(const ApiAnswer&, const ApiAnswer&) = default;
};

enum class ApiWork
{
    Answer, // send `answer` now
    UploadEntries, // upload `entries` as a pass
    UploadClipboard, // upload the picture on the clipboard
};

struct ApiDecision
{
    ApiWork work = ApiWork::Answer;
    QStringList entries; // addresses and absolute paths, as sent
    ApiAnswer answer;
};

// The checks that need only the request line and headers, so that a refused request is
// answered before its body is read (or, with "Expect: 100-continue", sent). Nothing when
// the request may go on. The body and its content are not looked at.
std::optional<ApiAnswer> CheckApiHead(const ApiRequest& request, const ApiPolicy& policy);

// The whole decision: CheckApiHead, then the body.
ApiDecision DecideApiRequest(const ApiRequest& request, const ApiPolicy& policy);

QString TooLargeText(qsizetype maxBodyBytes);
QString TooManyEntriesText(qsizetype maxEntries);

// The answers, byte for byte as the editors' plugins read them.
QByteArray SuccessBody(const QStringList& links); // {"success": true, "result": ["…", …]}
QByteArray FailureBody(const QString& message); // {"success": false, "message": "…"}
QByteArray HeartbeatBody(); // {"success": true, "result": "alive"}

// Why an entry cannot be uploaded; "" when it is an http(s) address or an absolute local
// path with an accepted extension. The file itself is not looked at.
QString EntryRefusal(const QString& entry);

// The Origin values of the editors whose plugins speak this API from a web view.
QList<QByteArray> DefaultAllowedOrigins();

inline constexpr int kDefaultApiPort = 36677;

// The texts of the refusals.
inline const QString kForeignOrigin = QStringLiteral("拒绝：请求来自不在允许列表中的网页");
inline const QString kForeignHost = QStringLiteral("拒绝：请求的主机不是本机地址");
inline const QString kWrongMethod = QStringLiteral("只接受 POST 请求");
inline const QString kNoSuchPath = QStringLiteral("没有这个接口");
inline const QString kWrongKey = QStringLiteral("拒绝：密钥错误");
inline const QString kNotJson = QStringLiteral("请求体必须是 application/json");
inline const QString kEncodedBody = QStringLiteral("不接受压缩的请求体");
inline const QString kBadTransfer = QStringLiteral("不支持的传输编码");
inline const QString kBadLength = QStringLiteral("请求体长度无效");
inline const QString kBadJson = QStringLiteral("请求体不是 {\"list\": [...]} 形式的 JSON");
inline const QString kEmptyList = QStringLiteral("list 列表为空");

} // namespace skysail
