#pragma once

#include "services/endpoints.h"
#include "settings/kinds.h"
#include "web/http_core.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace skysail {

// The 图床设置 window's 测试: one tiny picture sent to one service through the same path
// a pass takes (file, client, failure texts), with the given addresses, no watermark and plain
// http links. Blocks its thread; returns the row a pass would show: the link, or the reason.
QString SendTestPicture(HostKind host, const Endpoints& endpoints, std::shared_ptr<const CancelToken> cancel = {});

// The picture it sends: a small PNG every service takes.
QByteArray TestPicture();

} // namespace skysail
