#include "web/text_utils.h"

#include "platform/gbk_codec.h"

#include <QHash>
#include <QtEndian>

namespace skysail {
namespace {

const QString kQuotePlaceholder = QStringLiteral("#引号");

QChar FoldAscii(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') ? QChar(u + (u'a' - u'A')) : c;
}

bool MatchesAt(const QString& text, qsizetype at, const QString& marker, bool caseSensitive)
{
    if (text.size() - at < marker.size())
        return false;
    for (qsizetype i = 0; i < marker.size(); ++i) {
        const QChar a = text[at + i];
        const QChar b = marker[i];
        if (a == b)
            continue;
        if (caseSensitive || FoldAscii(a) != FoldAscii(b))
            return false;
    }
    return true;
}

// Position of marker at or after `from`, stepping over whole characters; -1 when absent.
qsizetype FindMarker(const QString& text, const QString& marker, qsizetype from, bool caseSensitive)
{
    for (qsizetype at = from; at + marker.size() <= text.size(); ++at) {
        if (at > 0 && at < text.size() && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate())
            continue;
        if (MatchesAt(text, at, marker, caseSensitive))
            return at;
    }
    return -1;
}

// Index of the first whole character at or after the 0-based GBK byte offset; -1 when the text
// is shorter. Each character (a surrogate pair is one) encodes as one GBK character, "?"
// included, so the encoded bytes can be walked in step with the text.
qsizetype IndexAtGbkOffset(const QString& text, qsizetype offset)
{
    const QByteArray gbk = GbkEncode(text);
    qsizetype byte = 0;
    qsizetype index = 0;
    while (byte < offset && index < text.size()) {
        byte += byte < gbk.size() ? GbkCharLength(static_cast<unsigned char>(gbk[byte])) : 1;
        const bool pair = text[index].isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate();
        index += pair ? 2 : 1;
    }
    return byte < offset ? -1 : index;
}

// Joins a base character with the combining marks after it, one at a time, as long as the
// result is a single character that GBK holds; nothing else is rewritten, so compatibility
// ideographs and the like keep their own code points. A mark that does not join stays
// behind the character and becomes "?" like anything else GBK lacks.
QString ComposeMarks(const QString& text)
{
    QString out;
    out.reserve(text.size());
    QHash<char16_t, bool> inGbk; // each encoder call opens a converter: ask once per character
    const auto held = [&](QChar c) {
        const auto found = inGbk.constFind(c.unicode());
        return found != inGbk.cend() ? *found : *inGbk.insert(c.unicode(), GbkEncode(QStringView(&c, 1)) != "?");
    };
    qsizetype i = 0;
    while (i < text.size()) {
        QChar current = text[i++];
        while (i < text.size() && text[i].isMark() && !current.isSurrogate()) {
            const QString composed = (QString(current) + text[i]).normalized(QString::NormalizationForm_C);
            if (composed.size() != 1 || !held(composed[0]))
                break;
            current = composed[0];
            ++i;
        }
        out += current;
    }
    return out;
}

QByteArray UpToZero(const QByteArray& text)
{
    const qsizetype zero = text.indexOf('\0');
    return zero < 0 ? text : text.left(zero);
}

QByteArray WithZeroUnit(const QString& text)
{
    QByteArray wide = ToUtf16Bytes(text);
    wide.append(2, '\0');
    return wide;
}

QString UpToZeroUnit(const QString& text)
{
    const qsizetype zero = text.indexOf(QChar(0));
    return zero < 0 ? text : text.left(zero);
}

// Decodes with the named code page; an unknown code page decodes nothing, as the Windows
// call fails on one.
bool Decode(const QByteArray& text, int codePage, QString& out)
{
    switch (codePage) {
    case kCodePageSystem:
    case kCodePageGbk:
        out = GbkDecode(text);
        return true;
    case kCodePageUtf8:
        out = QString::fromUtf8(text);
        return true;
    default:
        return false;
    }
}

bool Encode(const QString& text, int codePage, QByteArray& out)
{
    switch (codePage) {
    case kCodePageSystem:
    case kCodePageGbk:
        out = GbkEncode(text);
        return true;
    case kCodePageUtf8:
        out = text.toUtf8();
        return true;
    default:
        return false;
    }
}

} // namespace

QString TextBetween(const QString& text, const QString& left, const QString& right, int start, bool caseSensitive)
{
    QString leftMarker = left;
    QString rightMarker = right;
    leftMarker.replace(kQuotePlaceholder, QStringLiteral("\""));
    rightMarker.replace(kQuotePlaceholder, QStringLiteral("\""));

    // start is a 1-based position in the text's GBK bytes; a search never begins on the
    // second byte of a character, so one that lands there starts at the next character.
    const qsizetype from = start > 1 ? IndexAtGbkOffset(text, start - 1) : 0;
    if (from < 0)
        return {};
    const qsizetype leftAt = FindMarker(text, leftMarker, from, caseSensitive);
    if (leftAt < 0)
        return {};
    const qsizetype p = leftAt + leftMarker.size();
    const qsizetype rightAt = FindMarker(text, rightMarker, p, caseSensitive);
    if (rightAt < 0)
        return {};
    return text.mid(p, rightAt - p);
}

QByteArray ToUtf16Bytes(const QString& text)
{
    QByteArray wide(text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(text.utf16(), text.size(), wide.data());
    return wide;
}

QString FromUtf16Bytes(const QByteArray& wide)
{
    const qsizetype units = wide.size() / 2;
    QString text(units, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(wide.constData(), units, text.data());
    return text;
}

QByteArray Utf8BytesToText(const QByteArray& bytes)
{
    return Utf16ToGbkText(Utf8BytesToUtf16(bytes));
}

QByteArray Utf8BytesToUtf16(const QByteArray& bytes)
{
    return ToUtf16Bytes(QString::fromUtf8(bytes));
}

QByteArray Utf16ToGbkText(const QByteArray& wide)
{
    return UpToZero(GbkEncode(ComposeMarks(FromUtf16Bytes(wide))));
}

QByteArray TextToUtf16(const QByteArray& text)
{
    const QByteArray gbk = UpToZero(text);
    if (gbk.isEmpty())
        return {};
    return WithZeroUnit(GbkDecode(gbk));
}

QByteArray MultiByteToUtf16(const QByteArray& text, int codePage, bool useCodePage)
{
    const QByteArray source = UpToZero(text);
    if (source.isEmpty())
        return {};
    QString decoded;
    if (!Decode(source, useCodePage ? codePage : kCodePageUtf8, decoded))
        return {};
    return WithZeroUnit(decoded);
}

QByteArray Utf16ToMultiByte(const QByteArray& wide, int codePage, bool useCodePage)
{
    const QString source = UpToZeroUnit(FromUtf16Bytes(wide));
    if (source.isEmpty())
        return {};
    QByteArray encoded;
    if (!Encode(source, useCodePage ? codePage : kCodePageSystem, encoded))
        return {};
    return UpToZero(encoded);
}

QByteArray Utf8TextToGbk(const QByteArray& text)
{
    return Utf16ToMultiByte(MultiByteToUtf16(text, 0, false), kCodePageGbk, true);
}

QByteArray GbkTextToUtf8(const QByteArray& text)
{
    return Utf16ToMultiByte(MultiByteToUtf16(text, kCodePageGbk, true), kCodePageUtf8, true);
}

} // namespace skysail
