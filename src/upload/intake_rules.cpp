#include "upload/intake_rules.h"

#include <QStringView>

namespace skysail {

QStringList SplitLines(const QString& text)
{
    QStringList pieces;
    const QStringView view(text);
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = view.indexOf(u"\r\n", from);
        if (at < 0)
            break;
        pieces.append(view.mid(from, at - from).toString());
        from = at + 2;
    }
    if (from < view.size())
        pieces.append(view.mid(from).toString());
    return pieces;
}

QString ExtensionOf(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot < 0 ? path : path.mid(dot + 1);
}

bool IsAcceptedExtension(const QString& extension)
{
    static const QStringList kAccepted = { QStringLiteral("jpg"), QStringLiteral("bmp"), QStringLiteral("png"),
        QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("jpeg") };
    return kAccepted.contains(extension, Qt::CaseSensitive);
}

QString FileNameOf(const QString& path)
{
#ifdef Q_OS_WIN
    constexpr char16_t kSeparator = u'\\';
#else
    constexpr char16_t kSeparator = u'/';
#endif
    const qsizetype at = path.lastIndexOf(kSeparator);
    return at < 0 ? path : path.mid(at + 1);
}

bool IsAddressEntry(const QString& entry)
{
    return entry.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || entry.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

} // namespace skysail
