// The services file comes from disk and may hold anything: its values decide where requests
// go and which header lines they carry. Reading any bytes must not crash, and whatever the
// reading lets through must pass the same checks the window applies as a value is typed, so
// no line break or scheme other than http(s) ever reaches a request.
#include "services/service_config.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const skysail::ServiceConfig config
        = skysail::ApplyServiceValues(skysail::ParseServiceFile(input), skysail::DefaultEndpoints());
    for (size_t i = 0; i < skysail::kServiceFieldCount; ++i) {
        const skysail::ServiceField& field = skysail::kServiceFields[i];
        if (config.origins[i] == skysail::FieldOrigin::File
            && !skysail::CheckFieldValue(field.kind, skysail::FieldValue(config.endpoints, field)).isEmpty())
            std::abort();
    }
    for (const QStringList& lines : config.endpoints.headers) {
        for (const QString& line : lines) {
            if (!skysail::CheckHeaderLine(line).isEmpty() || line.contains(QLatin1Char('\r'))
                || line.contains(QLatin1Char('\n')))
                std::abort();
        }
    }
    // The same bytes as one value of each kind.
    const QString text = QString::fromUtf8(input);
    for (skysail::FieldKind kind : { skysail::FieldKind::Address, skysail::FieldKind::SiteRoot,
             skysail::FieldKind::HostPort, skysail::FieldKind::Port, skysail::FieldKind::Name }) {
        if (skysail::CheckFieldValue(kind, text).isEmpty()
            && (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))))
            std::abort();
    }
    return 0;
}
