#pragma once

#include "web/http_core.h"

#include <QString>

namespace skysail {

// A short reason, in the user's words, for a request that brought nothing usable:
// "无法解析主机 sm.example", "连接被拒绝", "连接超时", "证书无效", "服务器返回 HTTP 502"…
QString FailureReason(const RequestOutcome& outcome);

// The row of an image whose service client came back with nothing at all.
inline const QString kUploadFailedPrefix = QStringLiteral("上传失败：");
// The row of a network image that could not be downloaded; nothing was uploaded for it.
inline const QString kDownloadFailedPrefix = QStringLiteral("下载失败：");
// What came back from an address was something other than a picture.
inline const QString kNotAPictureReason = QStringLiteral("不是图片");

// A file refused for its size: "文件过大（N MB）", N in mebibytes, rounded up.
QString FileTooLargeReason(qint64 bytes);

// The row of an image for a service whose address in the services file is unusable:
// "上传失败：服务地址无效（SM.UploadUrl）".
inline QString InvalidAddressText(const QString& key)
{
    return kUploadFailedPrefix + QStringLiteral("服务地址无效（") + key + QStringLiteral("）");
}

} // namespace skysail
