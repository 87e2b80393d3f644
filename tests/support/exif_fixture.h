#pragma once

// Header-only, so that the drop benchmark makes its photos with it too.

#include <QByteArray>
#include <QtEndian>

namespace skysail::test {

struct ExifParts
{
    int orientation = 0; // 0: no orientation entry
    QByteArray thumbnail; // an embedded JPEG for IFD1; empty: no IFD1
    bool bigEndian = false; // "MM" instead of "II"
};

// A JPEG with an APP1 EXIF segment after its start: IFD0 with the orientation (first) and the
// resolution unit, IFD1 with the thumbnail (compression 6, offset and length), the thumbnail's
// bytes after the directories; as cameras write it.
inline QByteArray WithExif(const QByteArray& jpeg, const ExifParts& parts)
{
    const auto u16 = [&parts](quint16 value) {
        QByteArray bytes(2, '\0');
        if (parts.bigEndian)
            qToBigEndian(value, bytes.data());
        else
            qToLittleEndian(value, bytes.data());
        return bytes;
    };
    const auto u32 = [&parts](quint32 value) {
        QByteArray bytes(4, '\0');
        if (parts.bigEndian)
            qToBigEndian(value, bytes.data());
        else
            qToLittleEndian(value, bytes.data());
        return bytes;
    };
    // tag, type, count 1, and the value left-aligned in the four value bytes.
    const auto shortEntry
        = [&](quint16 tag, quint16 value) { return u16(tag) + u16(3) + u32(1) + u16(value) + u16(0); };
    const auto longEntry = [&](quint16 tag, quint32 value) { return u16(tag) + u16(4) + u32(1) + u32(value); };

    const int entries0 = parts.orientation != 0 ? 2 : 1;
    const quint32 ifd1 = parts.thumbnail.isEmpty() ? 0 : quint32(8 + 2 + 12 * entries0 + 4);
    QByteArray tiff = (parts.bigEndian ? QByteArray("MM") : QByteArray("II")) + u16(42) + u32(8);
    tiff += u16(quint16(entries0));
    if (parts.orientation != 0)
        tiff += shortEntry(0x0112, quint16(parts.orientation));
    tiff += shortEntry(0x0128, 2); // inches
    tiff += u32(ifd1);
    if (ifd1 != 0) {
        const quint32 data = ifd1 + 2 + 3 * 12 + 4;
        tiff += u16(3) + shortEntry(0x0103, 6) + longEntry(0x0201, data)
            + longEntry(0x0202, quint32(parts.thumbnail.size())) + u32(0);
        tiff += parts.thumbnail;
    }
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    segment += char((body.size() + 2) >> 8);
    segment += char((body.size() + 2) & 0xFF);
    return jpeg.left(2) + segment + body + jpeg.mid(2);
}

} // namespace skysail::test
