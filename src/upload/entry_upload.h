#pragma once

#include "services/endpoints.h"
#include "services/service_context.h"
#include "settings/kinds.h"

#include <QString>

namespace skysail {

// The services take a few megabytes; a local file over this is refused before it is read.
inline constexpr qint64 kMaxUploadFileBytes = 64LL * 1024 * 1024;

// One entry of a pass to one service, as the pass does it: the file read whole (one that is
// no regular file or cannot be read gives empty bytes), or the address downloaded (GET,
// redirects not followed, only a 2xx reply whose first bytes are a picture counts as an
// image), then handed to the service's client. Returns the row text: the client's text
// unchanged when it has one; "下载失败：" and the reason when the download brought no image,
// "上传失败：文件过大（N MB）" for a file over kMaxUploadFileBytes (nothing is uploaded then);
// "上传失败：" and the reason when the client came back with nothing at all; and, without any
// request, "上传失败：服务地址无效（<key>）" when the services file gave this service an
// unusable value. `uploaded`, when given, gets the bytes the service was sent (the prepared
// picture when watermarking is on).
QString UploadEntry(HostKind host, const QString& entry, bool network, ServiceContext& context,
    const Endpoints& endpoints, QByteArray* uploaded = nullptr);

} // namespace skysail
