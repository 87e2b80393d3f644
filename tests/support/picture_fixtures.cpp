/*
 * Makes test pictures without committed files. Gradient gives an image, Encode turns it into file
 * bytes, and ClaimSize rewrites such bytes to claim another size. The three Claiming functions
 * write tiny files from scratch. Failures are non-fatal gtest expectations, so each function still
 * returns its bytes.
 */
#include "support/picture_fixtures.h"

#include "services/image_prep.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>

#include <gtest/gtest.h>

namespace skysail::test {

QImage Gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Integer division keeps channels in 0–254: width 4 gives red values 0, 63, 127 and 191.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 128));
    return image;
}

QByteArray Encode(const QImage& image, const char* format, int quality)
{
    if (qstrcmp(format, "gif") == 0) {
        QByteArray gif;
        // A GIF is made by passing the PNG bytes to ConvertImage in kModeGif.
        EXPECT_TRUE(ConvertImage(Encode(image, "png"), kModeGif, gif));
        return gif;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A quality of -1 leaves the writer's default.
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
    return bytes;
}

quint32 Crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFF;
    for (char c : bytes) {
        crc ^= uchar(c);
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is XORed in only in that case.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

QByteArray ClaimSize(QByteArray picture, int width, int height)
{
    if (picture.startsWith("\x89PNG")) {
        // After the 8-byte signature, the IHDR type is at 12, with width at 16 and height at 20;
        // its CRC at 29 covers the 17 bytes of type and data.
        qToBigEndian(quint32(width), picture.data() + 16);
        qToBigEndian(quint32(height), picture.data() + 20);
        qToBigEndian(Crc32(picture.mid(12, 17)), picture.data() + 29);
    } else if (picture.startsWith("GIF8")) {
        qToLittleEndian(quint16(width), picture.data() + 6);
        qToLittleEndian(quint16(height), picture.data() + 8);
        // The first ',' byte is taken as the image descriptor; its width and height follow the
        // left and top positions, at +5 and +7.
        const int frame = int(picture.indexOf(','));
        EXPECT_GT(frame, 0);
        qToLittleEndian(quint16(width), picture.data() + frame + 5);
        qToLittleEndian(quint16(height), picture.data() + frame + 7);
    } else if (picture.startsWith("BM")) {
        qToLittleEndian(qint32(width), picture.data() + 18);
        qToLittleEndian(qint32(height), picture.data() + 22);
    } else {
        // In SOF0, the marker is followed by length and precision, then height at +5 and width at
        // +7.
        const int sof = int(picture.indexOf("\xFF\xC0"));
        EXPECT_GT(sof, 0);
        qToBigEndian(quint16(height), picture.data() + sof + 5);
        qToBigEndian(quint16(width), picture.data() + sof + 7);
    }
    return picture;
}

QByteArray GifClaiming(int width, int height)
{
    QByteArray gif("GIF89a");
    gif.append(QByteArray(7, '\0'));
    qToLittleEndian(quint16(width), gif.data() + 6);
    qToLittleEndian(quint16(height), gif.data() + 8);
    gif[10] = char(0x80); // a global palette of two colours
    gif.append(QByteArray::fromHex("000000ffffff"));
    QByteArray frame(10, '\0');
    frame[0] = ',';
    qToLittleEndian(quint16(width), frame.data() + 5);
    qToLittleEndian(quint16(height), frame.data() + 7);
    gif.append(frame);
    // Code size 2; codes of three bits: clear (4), colour 0, end (5).
    gif.append(QByteArray::fromHex("0202440100"));
    gif.append(';');
    return gif;
}

QByteArray RleBmpClaiming(int width, int height)
{
    constexpr int kPalette = 2 * 4;
    // 54 bytes of file and info header, then two 4-byte palette entries; with the end marker the
    // file is 64 bytes.
    QByteArray bmp(54 + kPalette, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    qToLittleEndian(quint32(54 + kPalette), bmp.data() + 10);
    qToLittleEndian(quint32(40), bmp.data() + 14);
    qToLittleEndian(qint32(width), bmp.data() + 18);
    qToLittleEndian(qint32(height), bmp.data() + 22);
    qToLittleEndian(quint16(1), bmp.data() + 26);
    qToLittleEndian(quint16(8), bmp.data() + 28);
    qToLittleEndian(quint32(1), bmp.data() + 30); // BI_RLE8
    qToLittleEndian(quint32(2), bmp.data() + 46); // colours used
    bmp.append(QByteArray::fromHex("0001")); // end of bitmap
    // The file size at offset 2 is written last, once all data is appended.
    qToLittleEndian(quint32(bmp.size()), bmp.data() + 2);
    return bmp;
}

QByteArray BmpHeaderClaiming(int width, int height)
{
    QByteArray bmp(54, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    qToLittleEndian(quint32(54), bmp.data() + 10);
    qToLittleEndian(quint32(40), bmp.data() + 14);
    qToLittleEndian(qint32(width), bmp.data() + 18);
    qToLittleEndian(qint32(height), bmp.data() + 22);
    qToLittleEndian(quint16(1), bmp.data() + 26);
    qToLittleEndian(quint16(24), bmp.data() + 28);
    // Compression stays 0 from the zero fill, so the 4096 bytes are raw rows: at width 1000 each
    // row takes 3000 bytes, so barely one row exists.
    bmp.append(QByteArray(4096, '\x7F'));
    qToLittleEndian(quint32(bmp.size()), bmp.data() + 2);
    return bmp;
}

} // namespace skysail::test
