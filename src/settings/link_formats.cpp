/*
 * Turns uploaded links into clipboard text. Copy-all and copy-one wrap each row in the chosen
 * format's markup. MarkdownImageText builds a Markdown picture whose name and link cannot close it
 * early.
 */
#include "settings/link_formats.h"

namespace skysail {

QString CopyAllText(const QStringList& rows, LinkFormat format)
{
    QString text;
    for (const QString& row : rows) {
        switch (format) {
        case LinkFormat::Plain:
            text += row + QStringLiteral("\r\n");
            break;
        case LinkFormat::Html:
            text += QStringLiteral("<img src=\"") + row + QStringLiteral("\" />\r\n");
            break;
        case LinkFormat::Ubb:
            text += QStringLiteral("[img]") + row + QStringLiteral("[/img]\r\n");
            break;
        }
    }
    return text;
}

QString CopyOneText(const QString& row, LinkFormat format)
{
    switch (format) {
    case LinkFormat::Plain:
        return row;
    case LinkFormat::Html:
        return QStringLiteral("<img src=\"") + row + QStringLiteral("\"/>");
    case LinkFormat::Ubb:
        return QStringLiteral("[IMG]") + row + QStringLiteral(".jpg[/IMG]");
    }
    // Reached only for a value outside the three named formats, which then comes back bare.
    return row;
}

QString MarkdownImageText(const QString& name, const QString& link)
{
    QString alt;
    alt.reserve(name.size());
    for (const QChar c : name) {
        // Example: the name "a[1]" becomes the alt text "a\[1\]", so its bracket cannot close the
        // alt part.
        if (c == u'[' || c == u']' || c == u'\\')
            alt += u'\\';
        // A line break would end the paragraph the picture stands in.
        alt += c == u'\r' || c == u'\n' ? QChar(u' ') : c;
    }
    const bool bracketed = link.contains(u'(') || link.contains(u')') || link.contains(u' ') || link.contains(u'<')
        || link.contains(u'>');
    QString target = link;
    // Example: "x (1).png" becomes "<x (1).png>". A "<" or ">" inside the link is percent-encoded
    // first, so it cannot end the angle brackets.
    if (bracketed)
        target = u'<' + QString(link).replace(u'<', QStringLiteral("%3C")).replace(u'>', QStringLiteral("%3E")) + u'>';
    return QStringLiteral("![") + alt + QStringLiteral("](") + target + u')';
}

} // namespace skysail
