/*
 * Reads, checks and writes the services file, which can move the image services and the feedback
 * host away from the build's endpoints. ReadServiceConfig reads the file once, whole.
 * ParseServiceFile pulls each field of kServiceFields and the numbered header lines out of their
 * sections as trimmed text. ApplyServiceValues checks each value, copies the sound ones over the
 * defaults, records where each field came from, and names in invalidKey the first key that spoils
 * each service. SaveServiceFile writes a ServiceFileValues back into the existing file text key by
 * key, and replaces the file only when every key could be written.
 */
#include "services/service_config.h"

#include "platform/regular_file_qt.h"
#include "settings/ini_file.h"
#include "settings/settings_folder.h"

#include <QSaveFile>

#include <algorithm>

namespace skysail {
namespace {

constexpr qsizetype kMaxAddressLength = 2048;
constexpr qsizetype kMaxHostLength = 253 + 6; // a DNS name and ":65535"
constexpr qsizetype kMaxHeaderLength = 4096;

// Parallel to kServiceFields; UploadPort, the one number, has none.
QString Endpoints::*const kTextMembers[] = {
    &Endpoints::sinaimgHostListUrl,
    nullptr,
    &Endpoints::sinaimgImageHost,
    &Endpoints::sinaimgSiteRoot,
    &Endpoints::smDomain,
    &Endpoints::smUploadUrl,
    &Endpoints::smSiteRoot,
    &Endpoints::uploadDomain,
    &Endpoints::uploadUrl,
    &Endpoints::uploadSiteHost,
    &Endpoints::uploadSiteRoot,
    &Endpoints::feedbackHost,
};
// A field added to kServiceFields without a matching entry here fails the build, instead of
// shifting every later field onto the wrong member.
static_assert(std::size(kTextMembers) == kServiceFieldCount);

// FieldValue and SetFieldValue take the result kServiceFieldCount to mean no such field.
size_t IndexOf(const ServiceField& field)
{
    return FieldIndex(field.section, field.key);
}

// Header names the clients write themselves: a second one would contradict the body or the
// transfer (the multipart boundary, the length) or the connection.
const char* const kReservedHeaders[] = { "Host", "Content-Length", "Content-Type", "Transfer-Encoding", "Connection",
    "Keep-Alive", "Proxy-Connection", "Upgrade", "TE", "Trailer", "Expect", "Referer" };

// At most five ASCII digits are accepted, so the value cannot overflow an int before the range
// check. Leading zeros pass ("00080" is 80), while "0", "65536", signs and spaces do not.
std::optional<int> ParsePort(QStringView text)
{
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    int port = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        port = port * 10 + (c.unicode() - u'0');
    }
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

// The explicit ranges keep out every non-ASCII letter or digit, which QChar's own letter tests
// would accept.
bool IsHostChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-';
}

QString TooLong(qsizetype most)
{
    return QStringLiteral("太长（最多 %1 个字符）").arg(most);
}

// Returns a message for the user, empty when the value is a host with an optional port. The host
// is everything before the first colon and the port everything after it, so "a:1:2" fails on the
// port "1:2", and a value that starts with a colon fails for its missing host.
QString CheckHostPort(const QString& value)
{
    if (value.size() > kMaxHostLength)
        return TooLong(kMaxHostLength);
    if (value.contains(QLatin1String("://")))
        return QStringLiteral("只写主机名（可带 :端口），不带 http://");
    const qsizetype colon = value.indexOf(u':');
    const QStringView host = QStringView(value).left(colon < 0 ? value.size() : colon);
    if (host.isEmpty())
        return QStringLiteral("缺少主机名");
    if (!std::all_of(host.begin(), host.end(), IsHostChar))
        return QStringLiteral("主机名只能含字母、数字、点和连字符");
    if (colon >= 0 && !ParsePort(QStringView(value).sliced(colon + 1)))
        return QStringLiteral("端口须是 1 到 65535 之间的数");
    return {};
}

// Where the host and port of an address end: the first "/" after the scheme, or its end.
QStringView Authority(const QString& address)
{
    const qsizetype from = address.indexOf(QLatin1String("://")) + 3;
    const qsizetype slash = address.indexOf(u'/', from);
    return QStringView(address).sliced(from, (slash < 0 ? address.size() : slash) - from);
}

// The characters are checked first, so every later step sees only printable ASCII without spaces,
// quotes, backslashes or angle brackets. A user or password part is refused before the host check
// ever sees the authority.
QString CheckAddress(const QString& value)
{
    if (value.size() > kMaxAddressLength)
        return TooLong(kMaxAddressLength);
    for (QChar c : value) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7F)
            return QStringLiteral("含有空格、控制字符或非 ASCII 字符");
        if (c == u'"' || c == u'\\' || c == u'<' || c == u'>')
            return QStringLiteral("含有不能用在地址里的字符 ") + c;
    }
    if (!value.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !value.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return QStringLiteral("须以 http:// 或 https:// 开头");
    const QString authority = Authority(value).toString();
    if (authority.contains(u'@'))
        return QStringLiteral("不能含用户名或密码");
    return CheckHostPort(authority);
}

} // namespace

// The section names as written in the file; reads, writes and QualifiedKey all go through this
// function.
QString SectionName(ServiceSection section)
{
    switch (section) {
    case ServiceSection::Sinaimg:
        return QStringLiteral("Sinaimg");
    case ServiceSection::SM:
        return QStringLiteral("SM");
    case ServiceSection::Upload:
        return QStringLiteral("Upload");
    case ServiceSection::Feedback:
        return QStringLiteral("Feedback");
    }
    return {};
}

// Each HostKind has the section of the same name. Feedback has no host, which HostOf reports as
// nullopt; that keeps the feedback host out of the arrays indexed by HostKind.
ServiceSection SectionOf(HostKind host)
{
    switch (host) {
    case HostKind::Sinaimg:
        return ServiceSection::Sinaimg;
    case HostKind::SM:
        return ServiceSection::SM;
    case HostKind::Upload:
        break;
    }
    return ServiceSection::Upload;
}

std::optional<HostKind> HostOf(ServiceSection section)
{
    switch (section) {
    case ServiceSection::Sinaimg:
        return HostKind::Sinaimg;
    case ServiceSection::SM:
        return HostKind::SM;
    case ServiceSection::Upload:
        return HostKind::Upload;
    case ServiceSection::Feedback:
        break;
    }
    return std::nullopt;
}

// Header keys are numbered from 1: HeaderKey(3) gives "Header3".
QString HeaderKey(int number)
{
    return QStringLiteral("Header") + QString::number(number);
}

// For example, QualifiedKey(ServiceSection::SM, "UploadUrl") gives "SM.UploadUrl", the form in
// which invalidKey names a key.
QString QualifiedKey(ServiceSection section, const QString& key)
{
    return SectionName(section) + u'.' + key;
}

QString FieldValue(const Endpoints& endpoints, const ServiceField& field)
{
    const size_t i = IndexOf(field);
    if (i == kServiceFieldCount)
        return {};
    // The port is the one field held as an int, so it is read back as its decimal text.
    if (kTextMembers[i] == nullptr)
        return QString::number(endpoints.sinaimgUploadPort);
    return endpoints.*kTextMembers[i];
}

void SetFieldValue(Endpoints& endpoints, const ServiceField& field, const QString& value)
{
    const size_t i = IndexOf(field);
    if (i == kServiceFieldCount)
        return;
    // A port that does not parse becomes 0; ApplyServiceValues calls this only with values that
    // CheckFieldValue has passed.
    if (kTextMembers[i] == nullptr)
        endpoints.sinaimgUploadPort = ParsePort(value).value_or(0);
    else
        endpoints.*kTextMembers[i] = value;
}

QString CheckFieldValue(FieldKind kind, const QString& value)
{
    // An empty value is never a problem: it leaves the build default in place.
    if (value.isEmpty())
        return {};
    switch (kind) {
    case FieldKind::Address:
        return CheckAddress(value);
    case FieldKind::SiteRoot: {
        const QString problem = CheckAddress(value);
        if (!problem.isEmpty())
            return problem;
        return value.endsWith(u'/') ? QString() : QStringLiteral("须以 / 结尾");
    }
    case FieldKind::HostPort:
    case FieldKind::Name:
        return CheckHostPort(value);
    case FieldKind::Port:
        return ParsePort(value) ? QString() : QStringLiteral("端口须是 1 到 65535 之间的数");
    }
    return {};
}

// Returns a message, empty when the line may be sent as written. "X-Token: abc" passes; "host: x"
// is refused as reserved whatever its case; "X-Token:" fails for its missing value.
QString CheckHeaderLine(const QString& line)
{
    if (line.size() > kMaxHeaderLength)
        return TooLong(kMaxHeaderLength);
    const qsizetype colon = line.indexOf(u':');
    // A colon at 0 means an empty name, and -1 means no colon at all.
    if (colon <= 0)
        return QStringLiteral("须写成“名称: 值”");
    const QString name = line.left(colon);
    // The name is an HTTP token; the value plain visible ASCII, so no line break can end the
    // line early and start a header (or a request) of its own.
    static const QString kTokenMarks = QStringLiteral("!#$%&'*+-.^_`|~");
    for (QChar c : name) {
        const bool alphanumeric = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (!alphanumeric && !kTokenMarks.contains(c))
            return QStringLiteral("名称只能含字母、数字和 !#$%&'*+-.^_`|~");
    }
    for (const char* reserved : kReservedHeaders) {
        if (name.compare(QLatin1String(reserved), Qt::CaseInsensitive) == 0)
            return name + QStringLiteral(" 由程序自己发送，不能在这里设置");
    }
    // Every character after the colon, spaces around the value included: a line break the
    // trimming would hide still ends the line on the wire.
    const QString rest = line.mid(colon + 1);
    if (rest.trimmed().isEmpty())
        return QStringLiteral("缺少值");
    // Tab is the one control character let through; anything else below space, and DEL or beyond,
    // is refused.
    for (QChar c : rest) {
        if ((c.unicode() < 0x20 && c != u'\t') || c.unicode() >= 0x7F)
            return QStringLiteral("值含有控制字符或非 ASCII 字符");
    }
    return {};
}

// The config is usable only when the file could be read and no field and no header line holds a
// problem.
bool ServiceConfig::Usable() const
{
    if (!fileProblem.isEmpty())
        return false;
    if (std::any_of(problems.begin(), problems.end(), [](const QString& p) { return !p.isEmpty(); }))
        return false;
    for (const auto& lines : headerLines) {
        if (std::any_of(lines.begin(), lines.end(), [](const HeaderLine& l) { return !l.problem.isEmpty(); }))
            return false;
    }
    return true;
}

ServiceConfig ReadServiceConfig(const QString& path, const Endpoints& defaults)
{
    ServiceConfig config;
    config.path = path;
    config.endpoints = defaults;
    // Read once, whole, and only when it is a regular file: a FIFO or a device named like
    // the services file must neither hang the program nor fill its memory.
    FileReadStatus status = FileReadStatus::Ok;
    const QByteArray text = ReadRegularFile(path, kMaxServicesFileBytes, &status);
    switch (status) {
    // A missing file is no problem: the defaults stand and fileFound stays false.
    case FileReadStatus::Missing:
        return config;
    case FileReadStatus::NotRegular:
        config.fileProblem = QStringLiteral("不是普通文件");
        break;
    case FileReadStatus::TooLarge:
        config.fileProblem = QStringLiteral("文件太大（超过 %1 KiB），不是图床设置").arg(kMaxServicesFileBytes / 1024);
        break;
    case FileReadStatus::Unreadable:
    case FileReadStatus::Cancelled:
        config.fileProblem = QStringLiteral("无法读取");
        break;
    case FileReadStatus::Ok:
        break;
    }
    // Every other status means something existed at the path, even when it could not be used.
    config.fileFound = true;
    if (!config.fileProblem.isEmpty()) {
        // A file that was meant to say where the pictures go, and cannot be read: sending them
        // to the build's services instead could put them where the user never wanted them.
        config.endpoints.invalidKey.fill(kServicesFileName);
        config.endpoints.feedbackHost.clear();
        return config;
    }

    // ApplyServiceValues builds a fresh config, so the path and fileFound are set again on it.
    ServiceConfig read = ApplyServiceValues(ParseServiceFile(text), defaults);
    read.path = path;
    read.fileFound = true;
    return read;
}

ServiceFileValues ParseServiceFile(const QByteArray& text)
{
    ServiceFileValues values;
    for (size_t i = 0; i < kServiceFieldCount; ++i) {
        const ServiceField& field = kServiceFields[i];
        // Only trimmed raw text is gathered here; every check happens in ApplyServiceValues.
        values.fields[i] = ReadIniValue(text, SectionName(field.section), QLatin1String(field.key)).trimmed();
    }
    for (HostKind host : { HostKind::Sinaimg, HostKind::SM, HostKind::Upload }) {
        QStringList& lines = values.headers[static_cast<size_t>(host)];
        // Header1 up to kMaxHeaderLines are read in order, and only trailing empty lines are
        // dropped, so a gap keeps its place. With Header1 and Header3 set, the list holds three
        // lines with an empty second one, and each line keeps its number when applied.
        for (int n = 1; n <= kMaxHeaderLines; ++n)
            lines.append(ReadIniValue(text, SectionName(SectionOf(host)), HeaderKey(n)).trimmed());
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
    }
    return values;
}

ServiceConfig ApplyServiceValues(const ServiceFileValues& values, const Endpoints& defaults)
{
    ServiceConfig config;
    config.file = values;
    config.endpoints = defaults;
    Endpoints& endpoints = config.endpoints;
    for (size_t i = 0; i < kServiceFieldCount; ++i) {
        const ServiceField& field = kServiceFields[i];
        const QString value = values.fields[i].trimmed();
        // An empty value keeps the build default and leaves the field's origin as it was.
        if (value.isEmpty())
            continue;
        config.problems[i] = CheckFieldValue(field.kind, value);
        // A value with a problem is recorded but not applied, so the default stays in the
        // endpoints; the service is failed further below.
        if (!config.problems[i].isEmpty())
            continue;
        SetFieldValue(endpoints, field, value);
        config.origins[i] = FieldOrigin::File;
    }
    // A service the file moves elsewhere without naming it is called after its new host, so
    // the radio button never names a place the pictures no longer go to.
    const auto nameFromAddress = [&](size_t nameIndex, size_t addressIndex, QString& name) {
        if (values.fields[nameIndex].trimmed().isEmpty() && config.origins[addressIndex] == FieldOrigin::File) {
            const QString authority = Authority(values.fields[addressIndex].trimmed()).toString();
            name = authority.section(u':', 0, 0).toLower();
            config.origins[nameIndex] = FieldOrigin::FileUploadUrl;
        }
    };
    nameFromAddress(
        FieldIndex(ServiceSection::SM, "Domain"), FieldIndex(ServiceSection::SM, "UploadUrl"), endpoints.smDomain);
    nameFromAddress(FieldIndex(ServiceSection::Upload, "Domain"), FieldIndex(ServiceSection::Upload, "UploadUrl"),
        endpoints.uploadDomain);

    for (HostKind host : { HostKind::Sinaimg, HostKind::SM, HostKind::Upload }) {
        const auto h = static_cast<size_t>(host);
        const QStringList& lines = values.headers[h];
        // n also counts blank lines, so each line keeps the Header key it was read from.
        for (qsizetype n = 1; n <= lines.size(); ++n) {
            const QString line = lines[n - 1].trimmed();
            if (line.isEmpty())
                continue;
            // More lines than keys: the ones past the last key could never be saved or read.
            const QString problem
                = n > kMaxHeaderLines ? QStringLiteral("最多 %1 行").arg(kMaxHeaderLines) : CheckHeaderLine(line);
            config.headerLines[h].append({ HeaderKey(static_cast<int>(n)), line, problem });
            // A line with a problem is listed along with that problem but is never sent.
            if (problem.isEmpty())
                endpoints.headers[h].append(line);
        }
    }

    // The first unusable key of each service, in file order, fails that service.
    for (size_t i = 0; i < kServiceFieldCount; ++i) {
        if (config.problems[i].isEmpty())
            continue;
        const ServiceField& field = kServiceFields[i];
        // A problem in a service's fields names the first such key in kServiceFields' order. A
        // problem in the Feedback section, which has no host, empties the feedback host instead.
        if (const std::optional<HostKind> host = HostOf(field.section)) {
            QString& invalid = endpoints.invalidKey[static_cast<size_t>(*host)];
            if (invalid.isEmpty())
                invalid = QualifiedKey(field.section, QLatin1String(field.key));
        } else {
            endpoints.feedbackHost.clear();
        }
    }
    // Header problems fail a service only when no field has done so already. The named key is
    // therefore the first bad field if there is one, otherwise the first bad header line.
    for (HostKind host : { HostKind::Sinaimg, HostKind::SM, HostKind::Upload }) {
        const auto h = static_cast<size_t>(host);
        for (const HeaderLine& line : config.headerLines[h]) {
            if (!line.problem.isEmpty() && endpoints.invalidKey[h].isEmpty())
                endpoints.invalidKey[h] = QualifiedKey(SectionOf(host), line.key);
        }
    }
    return config;
}

QString OriginText(FieldOrigin origin)
{
    switch (origin) {
    case FieldOrigin::Build:
        return QStringLiteral("build default");
    case FieldOrigin::File:
        return QStringLiteral("file");
    case FieldOrigin::FileUploadUrl:
        return QStringLiteral("file: the host of UploadUrl");
    }
    return {};
}

bool SaveServiceFile(const QString& path, const ServiceFileValues& values, const QList<IniEntry>& more)
{
    FileReadStatus status = FileReadStatus::Ok;
    QByteArray text = ReadRegularFile(path, kMaxServicesFileBytes, &status);
    // Never replace what could not be read, nor a folder or device by that name; a file too
    // large to be a services file is no loss.
    if (status == FileReadStatus::NotRegular || status == FileReadStatus::Unreadable
        || status == FileReadStatus::Cancelled)
        return false;

    // Writes one key into the text held in memory. An empty value for a key the file lacks adds
    // nothing, and any other value goes through WriteIniValue. When WriteIniValue fails, the whole
    // save fails before the file is touched.
    const auto put = [&text](const QString& section, const QString& key, const QString& value) {
        if (value.isEmpty() && ReadIniValue(text, section, key).isEmpty())
            return true; // nothing to say and nothing to take back
        const std::optional<QByteArray> next = WriteIniValue(text, section, key, value);
        if (next)
            text = *next;
        return next.has_value();
    };
    // Section by section, so that a new file reads in the window's order.
    for (ServiceSection section : kAllServiceSections) {
        for (size_t i = 0; i < kServiceFieldCount; ++i) {
            const ServiceField& field = kServiceFields[i];
            if (field.section == section
                && !put(SectionName(section), QLatin1String(field.key), values.fields[i].trimmed()))
                return false;
        }
        const std::optional<HostKind> host = HostOf(section);
        if (!host)
            continue;
        // Non-empty lines past kMaxHeaderLines have no key to be stored under, so the save is
        // refused rather than dropping them.
        const QStringList& lines = values.headers[static_cast<size_t>(*host)];
        if (std::any_of(lines.begin() + std::min<qsizetype>(lines.size(), kMaxHeaderLines), lines.end(),
                [](const QString& line) { return !line.trimmed().isEmpty(); }))
            return false;
        // Every numbered key is written, those past the list as empty, so a line that was removed
        // does not keep its old value in the file.
        for (int n = 1; n <= kMaxHeaderLines; ++n) {
            if (!put(SectionName(section), HeaderKey(n), n <= lines.size() ? lines[n - 1].trimmed() : QString()))
                return false;
        }
    }
    // more carries keys beyond the service fields; they are written the same way, after all the
    // sections.
    for (const IniEntry& entry : more) {
        if (!put(entry.section, entry.key, entry.value.trimmed()))
            return false;
    }

    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
        return false;
    return out.commit();
}

} // namespace skysail
