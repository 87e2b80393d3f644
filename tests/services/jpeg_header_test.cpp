/*
 * Tests ReadJpegHeader on JPEGs that Qt encodes from a gradient, some with an EXIF segment added
 * by test::WithExif. The first test checks size, progressive flag, orientation, the thumbnail's
 * byte range and headerEnd. The second overwrites single EXIF fields in place, at offsets computed
 * from the little-endian layout, or cuts the bytes short. It expects untrusted values to be
 * dropped and headerEnd never to pass the end of the bytes.
 */
#include "services/jpeg_header.h"

#include "support/exif_fixture.h"
#include "support/picture_fixtures.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

namespace skysail {
namespace {

// Encodes in memory. progressive selects progressive scans so the header's progressive flag can be
// checked; a write failure is reported but bytes are still returned.
QByteArray Jpeg(int width, int height, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(test::Gradient(width, height)));
    return bytes;
}

// The EXIF segment's TIFF bytes within a JPEG made by WithExif, to spoil them in place.
qsizetype TiffStart(const QByteArray& jpeg)
{
    // Adding 6 skips the "Exif" signature and its two NULs. With no EXIF segment, indexOf gives -1
    // and the result is 5, so this is used only on WithExif output.
    return jpeg.indexOf(QByteArray("Exif\0\0", 6)) + 6;
}

void Put32(QByteArray& bytes, qsizetype at, quint32 value)
{
    // Little-endian writes match the layout WithExif builds when its byte-order field is false.
    qToLittleEndian(value, bytes.data() + at);
}

TEST(JpegHeader, ReadsSizeOrientationAndTheEmbeddedThumbnail)
{
    const QByteArray photo = Jpeg(320, 240);
    const QByteArray thumbnail = Jpeg(160, 120);
    const struct
    {
        const char* name;
        QByteArray bytes;
        int orientation;
        bool hasThumbnail;
    } cases[] = {
        { "no EXIF", photo, 1, false },
        { "orientation 6, little-endian", test::WithExif(photo, { 6, thumbnail, false }), 6, true },
        { "orientation 8, big-endian", test::WithExif(photo, { 8, thumbnail, true }), 8, true },
        { "orientation alone", test::WithExif(photo, { 3, {}, false }), 3, false },
        { "thumbnail alone", test::WithExif(photo, { 0, thumbnail, true }), 1, true },
        { "orientation 9 is none", test::WithExif(photo, { 9, {}, false }), 1, false },
        { "orientation 0 is none", test::WithExif(photo, { 0, {}, false }), 1, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JpegHeader header = ReadJpegHeader(c.bytes);
        EXPECT_TRUE(header.jpeg);
        EXPECT_EQ(header.size, QSize(320, 240));
        EXPECT_FALSE(header.progressive);
        EXPECT_EQ(header.orientation, c.orientation);
        if (c.hasThumbnail) {
            ASSERT_EQ(header.thumbnailSize, thumbnail.size());
            // thumbnailStart and thumbnailSize must slice exactly the embedded thumbnail's bytes.
            EXPECT_EQ(c.bytes.mid(header.thumbnailStart, header.thumbnailSize), thumbnail);
        } else {
            EXPECT_EQ(header.thumbnailSize, 0);
        }
        // headerEnd lies past the two-byte start marker and within the buffer.
        EXPECT_GT(header.headerEnd, 2);
        EXPECT_LE(header.headerEnd, c.bytes.size());
    }
    EXPECT_TRUE(ReadJpegHeader(Jpeg(64, 48, true)).progressive);
}

// Outside bytes: a directory or thumbnail that points anywhere but inside the segment, a
// segment cut off, a head that ends before the frame. Nothing is read past the bytes, and
// what cannot be trusted is not reported.
TEST(JpegHeader, TakesNothingFromSpoiledOrCutOffBytes)
{
    const QByteArray photo = Jpeg(320, 240);
    const QByteArray thumbnail = Jpeg(160, 120);
    const QByteArray good = test::WithExif(photo, { 6, thumbnail, false });
    const qsizetype tiff = TiffStart(good);
    // 8 TIFF header bytes + 2 count bytes + 2 entries × 12 + 4 next-IFD bytes = 38.
    const qsizetype ifd1 = 8 + 2 + 2 * 12 + 4; // after IFD0's orientation and resolution unit
    const qsizetype offsetValue = tiff + ifd1 + 2 + 12 + 8; // the second IFD1 entry's value
    // Into IFD1: past its 2-byte count and two 12-byte entries, then 8 bytes of tag, type and
    // count reach the third entry's value.
    const qsizetype lengthValue = tiff + ifd1 + 2 + 24 + 8;
    const auto spoiled = [&good](const std::function<void(QByteArray&)>& spoil) {
        QByteArray bytes = good;
        spoil(bytes);
        return bytes;
    };
    const struct
    {
        const char* name;
        QByteArray bytes;
        int orientation;
        bool hasThumbnail;
        QSize size;
    } cases[] = {
        { "thumbnail offset past the segment", spoiled([&](QByteArray& b) { Put32(b, offsetValue, 0x7FFFFFF0); }), 6,
            false, { 320, 240 } },
        { "thumbnail length past the segment", spoiled([&](QByteArray& b) { Put32(b, lengthValue, 0xFFFFFFFF); }), 6,
            false, { 320, 240 } },
        { "thumbnail inside the header", spoiled([&](QByteArray& b) { Put32(b, offsetValue, 2); }), 6, false,
            { 320, 240 } },
        { "IFD1 pointing back at IFD0", spoiled([&](QByteArray& b) { Put32(b, tiff + ifd1 - 4, 8); }), 6, false,
            { 320, 240 } },
        { "IFD0 past the segment", spoiled([&](QByteArray& b) { Put32(b, tiff + 4, 0x7FFFFFFF); }), 1, false,
            { 320, 240 } },
        { "an IFD0 of 65535 entries",
            spoiled([&](QByteArray& b) { qToLittleEndian(quint16(0xFFFF), b.data() + tiff + 8); }), 1, false,
            { 320, 240 } },
        { "orientation stored as a long",
            spoiled([&](QByteArray& b) { qToLittleEndian(quint16(4), b.data() + tiff + 8 + 2 + 2); }), 1, true,
            { 320, 240 } },
        { "a thumbnail that is no JPEG",
            spoiled([&](QByteArray& b) { qToLittleEndian(quint16(1), b.data() + tiff + ifd1 + 2 + 8); }), 6, false,
            { 320, 240 } },
        { "neither II nor MM", spoiled([&](QByteArray& b) { b[tiff] = 'X'; }), 1, false, { 320, 240 } },
        { "the segment cut off", good.left(tiff + 30), 1, false, {} },
        // The thumbnail has a frame of its own: the photo's is the last.
        { "the head before the frame", good.left(good.lastIndexOf("\xFF\xC0")), 6, true, {} },
        { "a segment length of 1", spoiled([&](QByteArray& b) {
             // Bytes 4 and 5 are the first segment's length after the start marker and segment
             // marker. A value of 1 is shorter than the length field itself.
             b[4] = 0;
             b[5] = 1;
         }),
            1, false, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JpegHeader header = ReadJpegHeader(c.bytes);
        EXPECT_TRUE(header.jpeg);
        EXPECT_EQ(header.orientation, c.orientation);
        EXPECT_EQ(header.thumbnailSize > 0, c.hasThumbnail);
        if (header.thumbnailSize > 0) {
            EXPECT_EQ(c.bytes.mid(header.thumbnailStart, header.thumbnailSize), thumbnail);
        }
        EXPECT_EQ(header.size, c.size);
        EXPECT_LE(header.headerEnd, c.bytes.size());
    }
    // Empty bytes, a bare start marker and a PNG all give no valid size, and the PNG is not even
    // flagged as a JPEG.
    for (const QByteArray& other :
        { QByteArray(), QByteArray("\xFF\xD8", 2), test::Encode(test::Gradient(8, 8), "png") })
        EXPECT_FALSE(ReadJpegHeader(other).size.isValid());
    EXPECT_FALSE(ReadJpegHeader(test::Encode(test::Gradient(8, 8), "png")).jpeg);
}

} // namespace
} // namespace skysail
