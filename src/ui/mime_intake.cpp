/*
 * Turns what a drop or the clipboard carries into what intake takes: local files become a list of
 * native paths, and http(s) addresses become one CR LF joined text for the network box.
 */
#include "ui/mime_intake.h"

#include <QDir>
#include <QMimeData>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace skysail {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

bool IsWebScheme(const QUrl& url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

} // namespace

QStringList LocalPathsOf(const QMimeData* data)
{
    QStringList paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths.append(QDir::toNativeSeparators(url.toLocalFile()));
    return paths;
}

QString WebAddressesOf(const QMimeData* data)
{
    QStringList addresses;
    for (const QUrl& url : data->urls())
        if (IsWebScheme(url))
            addresses.append(url.toString(QUrl::FullyEncoded));
    return addresses.join(kCrLf);
}

QString AddressLinesOf(const QString& text)
{
    // Splits at LF or CR LF and drops empty lines, so "a\r\n\r\nb" gives two lines.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\\r?\\n")), Qt::SkipEmptyParts);
    for (QString& line : lines)
        line = line.trimmed();
    // All or nothing: one line that is not a strict http(s) address with a host makes the result
    // "", and so does a text with no lines.
    const bool addresses = !lines.isEmpty() && std::all_of(lines.begin(), lines.end(), [](const QString& line) {
        const QUrl url(line, QUrl::StrictMode);
        return url.isValid() && !url.host().isEmpty() && IsWebScheme(url);
    });
    return addresses ? lines.join(kCrLf) : QString();
}

} // namespace skysail
