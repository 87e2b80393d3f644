#include "api/api_settings.h"

namespace skysail {

ApiSettings ReadApiSettings(const IniFile& file)
{
    ApiSettings settings;
    settings.enabled = file.Read(kApiSection, QStringLiteral("Enabled")).trimmed() == QLatin1String("1");
    bool ok = false;
    const int port = file.Read(kApiSection, QStringLiteral("Port")).trimmed().toInt(&ok);
    if (ok && port >= 1 && port <= 65535)
        settings.port = port;
    settings.key = file.Read(kApiSection, QStringLiteral("Key")).trimmed().toUtf8();
    const QStringList origins
        = file.Read(kApiSection, QStringLiteral("Origins")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!origins.isEmpty()) {
        settings.allowedOrigins.clear();
        for (QString origin : origins) {
            while (origin.endsWith(QLatin1Char('/')))
                origin.chop(1);
            settings.allowedOrigins.append(origin.toLower().toUtf8());
        }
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

QString PortTakenDetail(int port)
{
    return QStringLiteral("上传接口的端口%1已被占用，接口未开启").arg(port);
}

} // namespace skysail
