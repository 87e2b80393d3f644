#pragma once

#include "api/api_request.h"
#include "settings/ini_file.h"
#include "settings/settings_folder.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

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

    bool operator==(const ApiSettings&) const = default;
};

inline const QString kApiSection = QStringLiteral("Api");

ApiSettings ReadApiSettings(const IniFile& file);
ApiPolicy PolicyOf(const ApiSettings& settings);

// [Api] as the 图床设置 window edits it: the port and key as written (trimmed, empty when
// missing), and the origins in force, one per item (the built-in list when the file has none).
struct ApiFileValues
{
    bool enabled = false;
    QString port;
    QString key;
    QStringList origins;

    bool operator==(const ApiFileValues&) const = default;
};

ApiFileValues ReadApiFileValues(const IniFile& file);
// What SaveServiceFile writes for them. Origins that are the built-in list are written as
// none, so that the file goes on following the built-in list.
QList<IniEntry> ApiFileEntries(const ApiFileValues& values);

// Why a value cannot be used, in the user's words; empty when it can. The empty port (the
// default one) and the empty key (none asked for) can.
QString CheckApiPort(const QString& port);
QString CheckApiKey(const QString& key);
QString CheckApiOrigin(const QString& origin);
// A key nobody guesses, of characters that go into an address as they are.
QString NewApiKey();

inline constexpr int kMinApiPort = 1024; // what the window accepts; lower ones need rights

// What the status label says when the port cannot be had (it has room for little more),
// and the whole of it, for the label's tooltip.
inline const QString kPortTakenStatus = QStringLiteral("  |   状态：端口被占用");
QString PortTakenDetail(int port);
// And when the server itself cannot be loaded (a broken install).
inline const QString kApiMissingStatus = QStringLiteral("  |   状态：接口不可用");
inline const QString kApiMissingDetail = QStringLiteral("找不到上传接口的模块，接口未开启");

} // namespace skysail
