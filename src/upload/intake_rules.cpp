#include "upload/intake_rules.h"

#include <QDir>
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
    const qsizetype at = path.lastIndexOf(QDir::separator());
    return at < 0 ? path : path.mid(at + 1);
}

} // namespace skysail
