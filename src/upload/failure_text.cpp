/*
 * Turns a request's outcome into a short reason the user can read, and a byte count into a size
 * text rounded up to whole mebibytes. FailureReason decides first by the failure kind, then by the
 * kind of connect failure. Only a request that did not fail falls through to its HTTP status.
 */
#include "upload/failure_text.h"

namespace skysail {

QString FailureReason(const RequestOutcome& outcome)
{
    const QString host = QString::fromUtf8(outcome.host);
    // HttpFailure::None breaks out so that the status below decides the text; every other failure
    // kind returns from inside this switch.
    switch (outcome.failure) {
    case HttpFailure::None:
        break;
    case HttpFailure::BadUrl:
        return host.isEmpty() ? QStringLiteral("地址无效") : QStringLiteral("地址无效：") + host;
    case HttpFailure::Setup:
        return QStringLiteral("请求无法发出");
    case HttpFailure::Connect:
        // Only a resolve failure names the host on its own; None and Other fall through to the
        // general "无法连接" followed by the host.
        switch (outcome.connectFailure) {
        case ConnectFailure::Resolve:
            return QStringLiteral("无法解析主机 ") + host;
        case ConnectFailure::Refused:
            return QStringLiteral("连接被拒绝");
        case ConnectFailure::Certificate:
            return QStringLiteral("证书无效");
        case ConnectFailure::Tls:
            return QStringLiteral("安全连接失败");
        case ConnectFailure::None:
        case ConnectFailure::Other:
            break;
        }
        return QStringLiteral("无法连接 ") + host;
    case HttpFailure::Send:
    case HttpFailure::Receive:
        return QStringLiteral("连接中断");
    case HttpFailure::Timeout:
        return QStringLiteral("连接超时");
    case HttpFailure::BadReply:
        return QStringLiteral("服务器回复有误");
    case HttpFailure::TooLarge:
        return QStringLiteral("服务器回复过大");
    case HttpFailure::Cancelled:
        return QStringLiteral("已取消");
    }
    // With no failure, status 0 means no reply arrived. A non-2xx status is shown by its number. A
    // 2xx reply that still gave nothing means the reply held no image address.
    if (outcome.status == 0)
        return QStringLiteral("没有收到回复");
    if (outcome.status < 200 || outcome.status > 299)
        return QStringLiteral("服务器返回 HTTP ") + QString::number(outcome.status);
    return QStringLiteral("服务器的回复中没有图片地址");
}

QString FileTooLargeReason(qint64 bytes)
{
    constexpr qint64 kMebibyte = 1024 * 1024;
    // Adding one mebibyte less a byte rounds up: 1 byte gives 1 MB, and 67108865 bytes, one over
    // kMaxUploadFileBytes, gives 65 MB.
    return QStringLiteral("文件过大（%1 MB）").arg((bytes + kMebibyte - 1) / kMebibyte);
}

} // namespace skysail
