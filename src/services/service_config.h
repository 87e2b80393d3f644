#pragma once

#include "services/endpoints.h"
#include "settings/ini_file.h"
#include "settings/kinds.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <string_view>

namespace skysail {

// The services file (Services.ini in the settings folder): where the image services and the
// feedback server live when the user wants other addresses than the build's. The settings
// file's own INI layout, one section per service:
//
//   [Sinaimg]  HostListUrl, UploadPort, ImageHost, SiteRoot, Header1 … Header16
//   [SM]       Domain, UploadUrl, SiteRoot, Header1 … Header16
//   [Upload]   Domain, UploadUrl, SiteHost, SiteRoot, Header1 … Header16
//   [Feedback] Url
//
// A key that is missing or empty keeps the build's value, so an absent or empty file changes
// nothing. The file is outside input: a value that cannot be used makes its service fail
// each upload ("服务地址无效（SM.UploadUrl）") and never falls back to the build's address,
// which could be a public service the user meant to avoid; the other services work.

enum class ServiceSection
{
    Sinaimg,
    SM,
    Upload,
    Feedback,
};

inline constexpr ServiceSection kAllServiceSections[]
    = { ServiceSection::Sinaimg, ServiceSection::SM, ServiceSection::Upload, ServiceSection::Feedback };

// What a value must look like.
enum class FieldKind
{
    Address, // http:// or https://, a host, an optional port and a path
    SiteRoot, // an Address ending in "/"
    HostPort, // a host name with an optional :port
    Port, // 1 to 65535
    Name, // a host name (with an optional :port): what the service is called on screen
};

struct ServiceField
{
    ServiceSection section;
    const char* key;
    FieldKind kind;
};

// Every key but the header lines, in the order the file, the dialog and --show-config list them.
inline constexpr std::array<ServiceField, 12> kServiceFields = { {
    { ServiceSection::Sinaimg, "HostListUrl", FieldKind::Address },
    { ServiceSection::Sinaimg, "UploadPort", FieldKind::Port },
    { ServiceSection::Sinaimg, "ImageHost", FieldKind::HostPort },
    { ServiceSection::Sinaimg, "SiteRoot", FieldKind::SiteRoot },
    { ServiceSection::SM, "Domain", FieldKind::Name },
    { ServiceSection::SM, "UploadUrl", FieldKind::Address },
    { ServiceSection::SM, "SiteRoot", FieldKind::SiteRoot },
    { ServiceSection::Upload, "Domain", FieldKind::Name },
    { ServiceSection::Upload, "UploadUrl", FieldKind::Address },
    { ServiceSection::Upload, "SiteHost", FieldKind::HostPort },
    { ServiceSection::Upload, "SiteRoot", FieldKind::SiteRoot },
    { ServiceSection::Feedback, "Url", FieldKind::Address },
} };
inline constexpr size_t kServiceFieldCount = kServiceFields.size();

// The place of a key in kServiceFields; kServiceFieldCount when there is no such key.
constexpr size_t FieldIndex(ServiceSection section, std::string_view key)
{
    for (size_t i = 0; i < kServiceFieldCount; ++i) {
        if (kServiceFields[i].section == section && key == kServiceFields[i].key)
            return i;
    }
    return kServiceFieldCount;
}

// Header lines are keys Header1 to Header16 of an image service's section, in number order.
inline constexpr int kMaxHeaderLines = 16;
// A services file is a few hundred bytes; anything past this is not one.
inline constexpr qint64 kMaxServicesFileBytes = 256 * 1024;

QString SectionName(ServiceSection section); // "Sinaimg", "SM", "Upload", "Feedback"
// The image service a section belongs to; none for the feedback server.
std::optional<HostKind> HostOf(ServiceSection section);
ServiceSection SectionOf(HostKind host);
QString HeaderKey(int number); // "Header1" …
// How a key is named in messages: "SM.UploadUrl".
QString QualifiedKey(ServiceSection section, const QString& key);

// The value in force for a field, as the file would hold it; and the other way round.
QString FieldValue(const Endpoints& endpoints, const ServiceField& field);
void SetFieldValue(Endpoints& endpoints, const ServiceField& field, const QString& value);

// Why a value cannot be used, in the user's words; empty when it can (the empty value, which
// means the build's, is fine).
QString CheckFieldValue(FieldKind kind, const QString& value);
// The same for one extra header line ("Authorization: Bearer …").
QString CheckHeaderLine(const QString& line);

// The file's values as written, trimmed; empty where a key is missing.
struct ServiceFileValues
{
    std::array<QString, kServiceFieldCount> fields;
    // By HostKind: line n-1 is key HeaderN, empty where that key is missing.
    std::array<QStringList, 3> headers;

    bool operator==(const ServiceFileValues&) const = default;
};

enum class FieldOrigin
{
    Build, // the build's default
    File, // the services file
    FileUploadUrl, // a name made from the host of the file's UploadUrl
};

struct HeaderLine
{
    QString key; // "Header3"
    QString text;
    QString problem; // empty when it can be sent

    bool operator==(const HeaderLine&) const = default;
};

// The services file read over the build's addresses.
struct ServiceConfig
{
    QString path;
    bool fileFound = false;
    // Set when the file exists but cannot be used at all (too large, not a file, unreadable):
    // then every service fails, as with a bad key.
    QString fileProblem;
    ServiceFileValues file;
    Endpoints endpoints; // in force
    std::array<FieldOrigin, kServiceFieldCount> origins {};
    std::array<QString, kServiceFieldCount> problems; // by field, empty when usable
    std::array<QList<HeaderLine>, 3> headerLines; // by HostKind, as the file has them

    // No problem anywhere.
    bool Usable() const;
    bool operator==(const ServiceConfig&) const = default;
};

// The values of a services file's text (GBK, as the settings file).
ServiceFileValues ParseServiceFile(const QByteArray& text);
// What the values make of `defaults`: the endpoints in force, where each value came from and
// what is wrong with any of them. Path and fileFound are left empty.
ServiceConfig ApplyServiceValues(const ServiceFileValues& values, const Endpoints& defaults);

// Reads the file at path over `defaults`. Never fails: an absent file gives the defaults, and
// whatever is wrong with the file is written down in the result. Reads at most
// kMaxServicesFileBytes and only regular files, so a huge, binary or endless file costs no
// more than that.
ServiceConfig ReadServiceConfig(const QString& path, const Endpoints& defaults = DefaultEndpoints());

// What kServiceFields' values read as in --show-config: "build default", "file", …
QString OriginText(FieldOrigin origin);

// Writes the values into the file at path, atomically (a new file renamed over the old), and
// keeps every other line of it. An empty value removes the key's effect (the key is written
// empty when the file had it, left out otherwise). False when nothing was written: the file is
// unreadable, a value holds a line break, or the folder cannot be written. A file too large to
// be a services file is replaced. `more` holds the values of other sections kept in the same
// file (the local API's), written in the same step after the services'.
bool SaveServiceFile(const QString& path, const ServiceFileValues& values, const QList<IniEntry>& more = {});

} // namespace skysail
