/*
 * Text rules for intake: splitting text on CR LF, taking extensions and file names, telling
 * addresses from files, and refusing unsafe paths. VisibleText makes control characters printable
 * for display. None of these looks at the disk.
 */
#include "upload/intake_rules.h"

#include <QDir>
#include <QStringView>

#include <algorithm>

namespace skysail {

QStringList SplitLines(const QString& text)
{
    QStringList pieces;
    const QStringView view(text);
    qsizetype from = 0;
    for (;;) {
        // Only the pair CR LF splits. For example, "a\r\n\r\nb\r\n" gives "a", "", "b".
        const qsizetype at = view.indexOf(u"\r\n", from);
        if (at < 0)
            break;
        pieces.append(view.mid(from, at - from).toString());
        from = at + 2;
    }
    // The piece after the last pair is kept only when it is non-empty, so "" and "\r\n"-terminated
    // text add nothing more.
    if (from < view.size())
        pieces.append(view.mid(from).toString());
    return pieces;
}

namespace {

bool IsControl(QChar c)
{
    return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F);
}

} // namespace

QString UnsafePathReason(const QString& path)
{
    // Control characters are tested first, so a path that is both relative and holds a control
    // character reports the control character.
    if (std::any_of(path.begin(), path.end(), IsControl))
        return kControlCharacterReason;
    if (path.isEmpty() || QDir::isRelativePath(path))
        return kRelativePathReason;
    return {};
}

QString VisibleText(const QString& text)
{
    QString visible = text;
    for (QChar& c : visible) {
        if (c.unicode() < 0x20)
            c = QChar(0x2400 + c.unicode()); // the Control Pictures block: ␀ to ␟
        else if (c.unicode() == 0x7F)
            c = QChar(0x2421); // ␡
        else if (IsControl(c))
            c = QChar(0xFFFD);
    }
    return visible;
}

QString ExtensionOf(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    // Only the last dot counts: "archive.tar.gz" gives "gz", and "README" gives "README".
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
    // Windows takes "/" as well as "\": a path typed or handed over as "C:/x/a.png" is one.
    const qsizetype at = std::max(path.lastIndexOf(QDir::separator()), path.lastIndexOf(u'/'));
    return at < 0 ? path : path.mid(at + 1);
}

bool IsAddressEntry(const QString& entry)
{
    return entry.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || entry.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

} // namespace skysail
