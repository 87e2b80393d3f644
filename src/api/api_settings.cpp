/*
 * Turns section [Api] of an IniFile into two shapes and back: ApiSettings, parsed and checked,
 * which PolicyOf hands to the server as its policy, and ApiFileValues, the text the settings
 * window edits. ApiFileEntries writes the window's values back as IniEntry items. The Check
 * functions give the reason a typed value cannot be used, empty when it can. Origins listed in the
 * file replace the built-in list only when at least one is given.
 */
#include "api/api_settings.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace skysail {
namespace {

const QString kEnabledKey = QStringLiteral("Enabled");
const QString kPortKey = QStringLiteral("Port");
const QString kKeyKey = QStringLiteral("Key");
const QString kOriginsKey = QStringLiteral("Origins");

// As browsers send an origin: lower case, no trailing "/".
QByteArray NormalOrigin(QString origin)
{
    while (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    return origin.toLower().toUtf8();
}

QStringList FileOrigins(const IniFile& file)
{
    // Runs of spaces give no empty items, so a missing or blank value yields an empty list.
    return file.Read(kApiSection, kOriginsKey).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

ApiSettings ReadApiSettings(const IniFile& file)
{
    ApiSettings settings;
    settings.enabled = file.Read(kApiSection, kEnabledKey).trimmed() == QLatin1String("1");
    bool ok = false;
    const int port = file.Read(kApiSection, kPortKey).trimmed().toInt(&ok);
    // A value that is not a number, or is out of range, leaves the default port: "70000" or "abc"
    // both keep kDefaultApiPort. kMinApiPort is not applied here, only in the window.
    if (ok && port >= 1 && port <= 65535)
        settings.port = port;
    settings.key = file.Read(kApiSection, kKeyKey).trimmed().toUtf8();
    const QStringList origins = FileOrigins(file);
    // The built-in list set by ApiSettings stays unless the file names at least one origin.
    if (!origins.isEmpty()) {
        settings.allowedOrigins.clear();
        for (const QString& origin : origins)
            settings.allowedOrigins.append(NormalOrigin(origin));
    }
    return settings;
}

ApiPolicy PolicyOf(const ApiSettings& settings)
{
    ApiPolicy policy;
    policy.port = settings.port;
    policy.key = settings.key;
    policy.allowedOrigins = settings.allowedOrigins;
    return policy;
}

ApiFileValues ReadApiFileValues(const IniFile& file)
{
    ApiFileValues values;
    values.enabled = file.Read(kApiSection, kEnabledKey).trimmed() == QLatin1String("1");
    values.port = file.Read(kApiSection, kPortKey).trimmed();
    values.key = file.Read(kApiSection, kKeyKey).trimmed();
    values.origins = FileOrigins(file);
    // The window shows the built-in list when the file has none, so saving it unchanged compares
    // equal to the defaults in ApiFileEntries and is written back as none.
    if (values.origins.isEmpty()) {
        for (const QByteArray& origin : DefaultAllowedOrigins())
            values.origins.append(QString::fromUtf8(origin));
    }
    return values;
}

QList<IniEntry> ApiFileEntries(const ApiFileValues& values)
{
    QList<QByteArray> origins;
    QStringList written;
    for (const QString& origin : values.origins) {
        // Blank items, such as an emptied row, are dropped from both lists.
        if (origin.trimmed().isEmpty())
            continue;
        // Normalized only for the comparison below; the file gets the trimmed text as typed, kept
        // in `written`.
        origins.append(NormalOrigin(origin.trimmed()));
        written.append(origin.trimmed());
    }
    // An allow-list: its order means nothing.
    QList<QByteArray> defaults = DefaultAllowedOrigins();
    std::sort(defaults.begin(), defaults.end());
    std::sort(origins.begin(), origins.end());
    // Sorted and deduplicated so that order, case, trailing slashes and repeats do not matter: the
    // defaults typed in another order, one of them twice, still count as the built-in list.
    origins.erase(std::unique(origins.begin(), origins.end()), origins.end());
    // Origins equal to the built-in set are written as an empty value, so the file follows the
    // built-in list if it changes.
    return {
        { kApiSection, kEnabledKey, values.enabled ? QStringLiteral("1") : QStringLiteral("0") },
        { kApiSection, kPortKey, values.port.trimmed() },
        { kApiSection, kKeyKey, values.key.trimmed() },
        { kApiSection, kOriginsKey, origins == defaults ? QString() : written.join(QLatin1Char(' ')) },
    };
}

QString CheckApiPort(const QString& port)
{
    // Empty means the default port and is accepted.
    if (port.isEmpty())
        return {};
    bool ok = false;
    const int number = port.toInt(&ok);
    const bool digits = std::all_of(port.begin(), port.end(), [](QChar c) { return c.isDigit(); });
    // Both checks must hold: every character a digit and a conversion in range. "80" fails the
    // range, "8o80" fails the digits.
    if (!digits || !ok || number < kMinApiPort || number > 65535)
        return QStringLiteral("端口须是 %1 到 65535 之间的数").arg(kMinApiPort);
    return {};
}

QString CheckApiKey(const QString& key)
{
    // The pattern allows zero characters, so an empty key (no key asked for) passes; the length is
    // checked after.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._~-]*$"));
    if (!plain.match(key).hasMatch())
        return QStringLiteral("密钥只能用字母、数字和 - _ . ~");
    if (key.size() > 128)
        return QStringLiteral("密钥最长 128 个字符");
    return {};
}

QString CheckApiOrigin(const QString& origin)
{
    static const QRegularExpression shape(QStringLiteral("^[a-z][a-z0-9+.-]*://[^/?#@\\s*]+/*$"));
    if (origin.contains(QRegularExpression(QStringLiteral("\\s"))))
        return QStringLiteral("不能含空格");
    if (origin.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("来源 null 任何沙箱里的网页都能发出，不能放行");
    if (origin.contains(QLatin1Char('*')))
        return QStringLiteral("不能用通配符，请逐个写出来源");
    if (!shape.match(origin.toLower()).hasMatch())
        return QStringLiteral("须是 协议://主机 或 协议://主机:端口，如 app://obsidian.md");
    return {};
}

QString NewApiKey()
{
    // Six 32-bit words are 24 random bytes from the system generator; their URL-safe base64 is 32
    // characters with no padding, all within the set CheckApiKey accepts.
    std::array<quint32, 6> words {};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), sizeof(words));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString PortTakenDetail(int port)
{
    return QStringLiteral("上传接口的端口%1已被占用，接口未开启").arg(port);
}

} // namespace skysail
