/*
 * Builds a plain-text report of the service configuration, one item per line joined with newlines.
 * It opens with whether the services file was found, read or unusable. Then, for each section, it
 * lists that section's fields with their values and origins, its header lines, and the failure its
 * uploads would meet.
 */
#include "cli/config_report.h"

#include "upload/failure_text.h"

namespace skysail {
namespace {

QString FileLine(const ServiceConfig& config)
{
    QString state;
    if (!config.fileFound)
        state = QStringLiteral("not found, the build's addresses apply");
    else if (!config.fileProblem.isEmpty())
        state = QStringLiteral("unusable: ") + config.fileProblem;
    else
        state = QStringLiteral("read");
    return QStringLiteral("services file: ") + config.path + QStringLiteral(" (") + state + u')';
}

} // namespace

QString ServiceConfigReport(const ServiceConfig& config)
{
    QStringList lines { FileLine(config) };
    for (ServiceSection section : kAllServiceSections) {
        lines.append(u'[' + SectionName(section) + u']');
        for (size_t i = 0; i < kServiceFieldCount; ++i) {
            const ServiceField& field = kServiceFields[i];
            // kServiceFields lists the fields of every section, so each section's pass skips the
            // others' fields while index i stays aligned with problems, file.fields and origins.
            if (field.section != section)
                continue;
            const QString key = QStringLiteral("  ") + QLatin1String(field.key) + QStringLiteral(" = ");
            // An unusable file value is shown as the file wrote it, with its reason, instead of
            // the value in force.
            if (!config.problems[i].isEmpty())
                lines.append(
                    key + config.file.fields[i] + QStringLiteral(" (file, unusable: ") + config.problems[i] + u')');
            else
                lines.append(key + FieldValue(config.endpoints, field) + QStringLiteral(" (")
                    + OriginText(config.origins[i]) + u')');
        }
        const std::optional<HostKind> host = HostOf(section);
        // A section without a host has no header lines or invalid key, so it reports only a
        // missing feedback address.
        if (!host) {
            if (config.endpoints.feedbackHost.isEmpty())
                lines.append(QStringLiteral("  feedback requests fail: no usable server address"));
            continue;
        }
        for (const HeaderLine& header : config.headerLines[static_cast<size_t>(*host)]) {
            lines.append(QStringLiteral("  ") + header.key + QStringLiteral(" = ") + header.text
                + (header.problem.isEmpty() ? QStringLiteral(" (file)")
                                            : QStringLiteral(" (file, unusable: ") + header.problem + u')'));
        }
        if (const QString& invalid = config.endpoints.InvalidKey(*host); !invalid.isEmpty())
            lines.append(QStringLiteral("  uploads fail: ") + InvalidAddressText(invalid));
    }
    return lines.join(u'\n');
}

} // namespace skysail
