/*
 * Reads what showing a JPEG needs from the segments before its first scan. ReadJpegHeader walks
 * the markers from the start of image and takes the size and the progressive flag from the
 * start-of-frame segment. It hands the first APP1 segment that starts with the EXIF signature to
 * ReadExif. ReadExif reads that TIFF structure through TiffReader, whose reads are bounds-checked,
 * and takes the orientation from IFD0 and the thumbnail's offset and length from IFD1. The
 * thumbnail offset from ReadExif counts from the start of the TIFF bytes, and ReadJpegHeader
 * shifts it to a position in the whole file.
 */
#include "services/jpeg_header.h"

namespace skysail {
namespace {

constexpr quint16 kOrientationTag = 0x0112;
constexpr quint16 kCompressionTag = 0x0103;
constexpr quint16 kThumbnailOffsetTag = 0x0201;
constexpr quint16 kThumbnailLengthTag = 0x0202;
constexpr quint16 kShort = 3;
constexpr quint16 kLong = 4;
constexpr quint16 kJpegCompression = 6; // "old-style" JPEG: the only kind a thumbnail is stored as
// No IFD of a camera or phone has more; beyond it the directory is taken as damaged.
constexpr int kMaxEntries = 1000;

// Reads the TIFF structure in either byte order; every read past the end gives 0 and says so.
class TiffReader
{
public:
    // An Ok reader needs at least the eight header bytes, an "II" (little-endian) or "MM"
    // (big-endian) mark, and then the value 42 read in that byte order. It keeps a reference to
    // bytes, so the array must outlive the reader.
    explicit TiffReader(const QByteArray& bytes)
        : m_bytes(bytes)
    {
        if (bytes.size() >= 8 && bytes.startsWith("II"))
            m_little = true;
        else if (bytes.size() >= 8 && bytes.startsWith("MM"))
            m_little = false;
        else
            m_ok = false;
        if (m_ok && U16(2) != 42)
            m_ok = false;
    }

    bool Ok() const { return m_ok; }
    qsizetype Size() const { return m_bytes.size(); }

    quint16 U16(qsizetype at) const
    {
        // Both bytes must lie inside the array: in a 10-byte array, position 8 is the last one
        // that can be read, and a negative position or one past 8 gives 0.
        if (at < 0 || at > m_bytes.size() - 2)
            return 0;
        const auto b0 = quint16(uchar(m_bytes[at]));
        const auto b1 = quint16(uchar(m_bytes[at + 1]));
        return m_little ? quint16(b0 | b1 << 8) : quint16(b0 << 8 | b1);
    }

    quint32 U32(qsizetype at) const
    {
        if (at < 0 || at > m_bytes.size() - 4)
            return 0;
        // Built from two U16 reads, so the byte order is handled in one place; in little-endian
        // order the high half is the second pair of bytes.
        const quint32 high = U16(m_little ? at + 2 : at);
        const quint32 low = U16(m_little ? at : at + 2);
        return high << 16 | low;
    }

    // An IFD's entries, when the directory lies whole within the bytes: how many (0 when not).
    int Entries(qsizetype at) const
    {
        // A directory starts no earlier than byte 8, after the header. It needs its two-byte
        // count, count entries of 12 bytes each, and the four-byte link to the next IFD. A count
        // of 3 at offset 8 therefore needs 42 bytes from there, so the array must hold at least 50
        // bytes.
        if (at < 8 || at > m_bytes.size() - 2)
            return 0;
        const int count = U16(at);
        if (count > kMaxEntries || 2 + qsizetype(count) * 12 + 4 > m_bytes.size() - at)
            return 0;
        return count;
    }

    // The value of a one-count SHORT or LONG entry (an offset in the file for IFD1's thumbnail).
    std::optional<quint32> Number(qsizetype entry) const
    {
        // Entry layout: the tag at +0, the type at +2, the count at +4 and the value at +8. A
        // count other than one, or any type other than SHORT or LONG, gives no value.
        const quint16 type = U16(entry + 2);
        if (U32(entry + 4) != 1)
            return std::nullopt;
        if (type == kShort)
            return U16(entry + 8);
        if (type == kLong)
            return U32(entry + 8);
        return std::nullopt;
    }

private:
    const QByteArray& m_bytes;
    bool m_little = true;
    bool m_ok = true;
};

bool IsStartOfFrame(uchar marker)
{
    // C0..CF but C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool IsProgressiveFrame(uchar marker)
{
    return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
}

} // namespace

ExifFacts ReadExif(const QByteArray& tiff)
{
    ExifFacts facts;
    const TiffReader reader(tiff);
    if (!reader.Ok())
        return facts;
    // IFD0's offset is the value at byte 4 of the TIFF header. An offset outside the bytes makes
    // Entries give 0, which keeps every default.
    const qsizetype ifd0 = reader.U32(4);
    const int entries0 = reader.Entries(ifd0);
    for (int i = 0; i < entries0; ++i) {
        const qsizetype entry = ifd0 + 2 + qsizetype(i) * 12;
        // Only a SHORT with a count of one is taken. A value outside 1 to 8 keeps the default, and
        // a later orientation entry overrides an earlier one.
        if (reader.U16(entry) == kOrientationTag && reader.U16(entry + 2) == kShort && reader.U32(entry + 4) == 1) {
            const int orientation = reader.U16(entry + 8);
            if (orientation >= 1 && orientation <= 8)
                facts.orientation = orientation;
        }
    }
    if (entries0 == 0)
        return facts;

    // IFD1, the thumbnail's directory, follows IFD0's entries; it may not point back.
    const qsizetype ifd1 = reader.U32(ifd0 + 2 + qsizetype(entries0) * 12);
    // An IFD1 offset of 0, or one past the end, already gives 0 entries through Entries.
    if (ifd1 == ifd0)
        return facts;
    const int entries1 = reader.Entries(ifd1);
    std::optional<quint32> offset;
    std::optional<quint32> length;
    // Without a compression entry the thumbnail counts as JPEG. An entry that is present must hold
    // exactly the JPEG value, and a malformed one gives nullopt, which also rejects the thumbnail.
    bool jpeg = true;
    for (int i = 0; i < entries1; ++i) {
        const qsizetype entry = ifd1 + 2 + qsizetype(i) * 12;
        switch (reader.U16(entry)) {
        case kThumbnailOffsetTag:
            offset = reader.Number(entry);
            break;
        case kThumbnailLengthTag:
            length = reader.Number(entry);
            break;
        case kCompressionTag:
            jpeg = reader.Number(entry) == kJpegCompression;
            break;
        default:
            break;
        }
    }
    // The thumbnail must start after the header, hold at least 4 bytes and lie whole within the
    // bytes. Comparing length with Size minus offset in 64 bits keeps the sum from overflowing.
    if (jpeg && offset && length && *offset >= 8 && *length >= 4 && *offset <= quint64(reader.Size())
        && *length <= quint64(reader.Size()) - *offset) {
        facts.thumbnailStart = qsizetype(*offset);
        facts.thumbnailSize = qsizetype(*length);
    }
    return facts;
}

JpegHeader ReadJpegHeader(const QByteArray& bytes)
{
    JpegHeader header;
    if (bytes.size() < 4 || uchar(bytes[0]) != 0xFF || uchar(bytes[1]) != 0xD8)
        return header;
    header.jpeg = true;
    bool exifSeen = false;
    qsizetype at = 2;
    // Each step needs a marker and a two-byte length ahead of it, so a segment that starts within
    // the last three bytes stops the walk.
    while (at + 4 <= bytes.size()) {
        if (uchar(bytes[at]) != 0xFF)
            break;
        const uchar marker = uchar(bytes[at + 1]);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) { // markers without a length
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) // end of image, or the first scan
            break;
        // The big-endian length counts its own two bytes but not the marker. At position 2 with a
        // length of 16, the body starts at 6 and holds 14 bytes, and the next marker is at 20.
        const qsizetype length = uchar(bytes[at + 2]) << 8 | uchar(bytes[at + 3]);
        if (length < 2)
            break;
        const qsizetype body = at + 4;
        const qsizetype bodySize = length - 2;
        if (IsStartOfFrame(marker)) {
            header.progressive = IsProgressiveFrame(marker);
            // Precision, then height and width.
            if (bodySize >= 5 && body + 5 <= bytes.size()) {
                const int height = uchar(bytes[body + 1]) << 8 | uchar(bytes[body + 2]);
                const int width = uchar(bytes[body + 3]) << 8 | uchar(bytes[body + 4]);
                if (width > 0 && height > 0)
                    header.size = QSize(width, height);
            }
            // The walk stops at the frame, so an EXIF segment placed after it is never read, and
            // headerEnd lands just past the frame.
            at = body + bodySize;
            break;
        }
        // EXIF is read only when the whole segment lies within the bytes; a truncated segment is
        // stepped over. exifSeen keeps a second EXIF segment from overriding the first.
        if (marker == 0xE1 && !exifSeen && bodySize >= 6 && body + bodySize <= bytes.size()
            && bytes.mid(body, 6) == QByteArray("Exif\0\0", 6)) {
            exifSeen = true;
            const qsizetype tiffStart = body + 6;
            const ExifFacts facts = ReadExif(bytes.mid(tiffStart, bodySize - 6));
            header.orientation = facts.orientation;
            if (facts.thumbnailSize > 0) {
                header.thumbnailStart = tiffStart + facts.thumbnailStart;
                header.thumbnailSize = facts.thumbnailSize;
            }
        }
        at = body + bodySize;
    }
    // at can run past the end when the last length reaches beyond the bytes, so headerEnd is
    // capped at their size.
    header.headerEnd = std::min(at, bytes.size());
    return header;
}

} // namespace skysail
