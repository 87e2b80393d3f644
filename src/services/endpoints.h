#pragma once

#include "settings/kinds.h"

#include <QString>
#include <QStringList>

#include <array>

namespace skysail {

// Where the three image services live. The defaults come from the build (CMake cache
// variables, placeholders under .example until a packager sets the real hosts); the services
// file in the settings folder overrides them (services/service_config). Every client takes
// the table as an argument, so tests point it at loopback servers.
struct Endpoints
{
    // Sinaimg: the relay names the current upload host; the client posts to that host on
    // sinaimgUploadPort and builds links on the image server.
    QString sinaimgHostListUrl; // http://relay/api/hosts
    int sinaimgUploadPort = 672;
    QString sinaimgImageHost; // links: http(s)://host/large/<pid>
    QString sinaimgSiteRoot; // Referer, http, ending in "/"

    QString smUploadUrl; // https://domain/api/upload?inajax=1&ssl=1
    QString smSiteRoot; // Referer, https, ending in "/"

    QString uploadUrl; // https://domain/image_upload
    QString uploadSiteHost; // links: http(s)://host/<path>
    QString uploadSiteRoot; // Referer, https, ending in "/"

    // The feedback server: a host name, or a whole root with its scheme such as
    // http://127.0.0.1:8080. Empty when the services file names an unusable one.
    QString feedbackHost;

    // What the SM and Upload services are called on screen (the SM radio button, the float
    // window's menu). Their settings keys stay the build's domain names (HostKey), so a saved
    // choice survives a change of name.
    QString smDomain;
    QString uploadDomain;

    // Extra request header lines per service ("Name: value", already checked), sent with
    // every request of that service; by HostKind.
    std::array<QStringList, 3> headers;
    // By HostKind: the services file's key whose value is unusable ("SM.UploadUrl"), empty
    // when the service's addresses are fine. Such a service fails each upload; the others work.
    std::array<QString, 3> invalidKey;

    const QStringList& Headers(HostKind host) const { return headers[static_cast<size_t>(host)]; }
    const QString& InvalidKey(HostKind host) const { return invalidKey[static_cast<size_t>(host)]; }

    bool operator==(const Endpoints&) const = default;
};

// The table as built.
Endpoints DefaultEndpoints();

// The services' domain names as built, which double as their settings keys.
QString SmDomain();
QString UploadDomain();

// The feedback server's root without a trailing "/": feedbackHost as it stands when it names
// a scheme, else plain HTTP on that host. The two addresses of the feedback window hang off it.
QString FeedbackRoot(const Endpoints& endpoints);
QString FeedbackCaptchaUrl(const QString& feedbackRoot); // root + "/code.php?act=yes"
QString FeedbackSubmitUrl(const QString& feedbackRoot); // root + "/add_do.php"

} // namespace skysail
