#pragma once

#include "api/api_request.h"
#include "settings/ini_file.h"
#include "settings/settings_folder.h"

#include <QByteArray>
#include <QList>

namespace skysail {

// The local API's switch and settings: section [Api] of the services file.
//
//   [Api]
//   Enabled=1                     anything else, or no key: off
//   Port=36677                    1 to 65535; anything else: 36677
//   Key=…                         when set, every request must carry ?key=…
//   Origins=app://obsidian.md …   the web views allowed to ask, separated by spaces;
//                                 replaces the built-in list when given
struct ApiSettings
{
    bool enabled = false;
    int port = kDefaultApiPort;
    QByteArray key;
    QList<QByteArray> allowedOrigins = DefaultAllowedOrigins();
};

inline const QString kApiSection = QStringLiteral("Api");

ApiSettings ReadApiSettings(const IniFile& file);
ApiPolicy PolicyOf(const ApiSettings& settings);

// What the status label says when the port cannot be had (it has room for little more),
// and the whole of it, for the label's tooltip.
inline const QString kPortTakenStatus = QStringLiteral("  |   状态：端口被占用");
QString PortTakenDetail(int port);

} // namespace skysail
