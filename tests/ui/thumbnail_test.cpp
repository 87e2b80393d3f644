#include "ui/file_intake.h"

#include "support/picture_fixtures.h"
#include "support/qt_printers.h"
#include "support/special_files.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <functional>

namespace skysail {
namespace {

// Every picture below is 300 by 200: the left half one colour, the right half another. Its
// thumbnail is 100 by 67, centred, so (25, 50) lies in the left half and (75, 50) in the right.
constexpr int kWidth = 300;
constexpr int kHeight = 200;

bool LeftHalf(int x)
{
    return x < kWidth / 2;
}

QByteArray Be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray Chunk(const char* type, const QByteArray& data)
{
    const QByteArray typed = QByteArray(type) + data;
    return Be32(quint32(data.size())) + typed + Be32(test::Crc32(typed));
}

// A PNG written field by field, in any colour type and depth: Qt's writer makes only a few of
// them. `row(y)` gives the filtered-free bytes of one row.
QByteArray Png(int colourType, int bitDepth, const QByteArray& palette, const std::function<QByteArray(int)>& row)
{
    QByteArray header = Be32(kWidth) + Be32(kHeight);
    header += char(bitDepth);
    header += char(colourType);
    header += QByteArray(3, '\0'); // deflate, adaptive filtering, no interlace
    QByteArray raw;
    for (int y = 0; y < kHeight; ++y)
        raw += '\0' + row(y); // filter type 0 on every row
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    png += Chunk("IHDR", header);
    if (!palette.isEmpty())
        png += Chunk("PLTE", palette);
    png += Chunk("IDAT", qCompress(raw).mid(4)); // qCompress puts the length before the zlib stream
    png += Chunk("IEND", {});
    return png;
}

// Palette indices 0 (left) and 1 (right) packed at the given depth; the palette starts red,
// blue and is filled up to its size with grey.
QByteArray PalettePng(int bitDepth)
{
    QByteArray palette("\xFF\x00\x00\x00\x00\xFF", 6);
    for (int i = 2; i < (1 << bitDepth); ++i)
        palette += QByteArray(3, char(i));
    return Png(3, bitDepth, palette, [bitDepth](int) {
        QByteArray bytes((kWidth * bitDepth + 7) / 8, '\0');
        for (int x = 0; x < kWidth; ++x) {
            const int index = LeftHalf(x) ? 0 : 1;
            const int bit = x * bitDepth;
            bytes[bit / 8] = char(uchar(bytes[bit / 8]) | index << (8 - bitDepth - bit % 8));
        }
        return bytes;
    });
}

// One pixel's bytes per half, repeated along the row.
QByteArray Halves(const QByteArray& left, const QByteArray& right)
{
    QByteArray bytes;
    for (int x = 0; x < kWidth; ++x)
        bytes += LeftHalf(x) ? left : right;
    return bytes;
}

QImage HalvesImage(QRgb left, QRgb right, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(kWidth, kHeight, format);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            image.setPixel(x, y, LeftHalf(x) ? left : right);
    return image;
}

QByteArray Progressive(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

// A four-channel JPEG as print software writes it (Adobe's inverted CMYK, stored as YCCK):
// ink (255 - C) etc.; with K at 255 the left half is red and the right half blue.
QByteArray CmykJpeg()
{
    QByteArray cmyk;
    for (int y = 0; y < kHeight; ++y)
        cmyk += Halves(QByteArray("\xFF\x00\x00\xFF", 4), QByteArray("\x00\x00\xFF\xFF", 4));
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int failed = tjCompress2(handle, reinterpret_cast<const unsigned char*>(cmyk.constData()), kWidth, 0, kHeight,
        TJPF_CMYK, &out, &size, TJSAMP_444, 95, 0);
    EXPECT_EQ(failed, 0) << tjGetErrorStr2(handle);
    const QByteArray jpeg(reinterpret_cast<const char*>(out), qsizetype(size));
    tjFree(out);
    tjDestroy(handle);
    return jpeg;
}

// Two frames, red then blue over the whole screen, in LZW codes of 3 bits: a clear code
// before every two pixels keeps the code size from growing.
QByteArray AnimatedGif()
{
    QByteArray gif("GIF89a", 6);
    QByteArray screen(7, '\0');
    qToLittleEndian(quint16(kWidth), screen.data());
    qToLittleEndian(quint16(kHeight), screen.data() + 2);
    screen[4] = char(0x81); // a global colour table of 4 entries
    gif += screen + QByteArray("\xFF\x00\x00\x00\x00\xFF\x00\x00\x00\x00\x00\x00", 12);
    gif += QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int index : { 0, 1 }) {
        gif += QByteArray("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8); // 0.1 s per frame
        QByteArray descriptor(10, '\0');
        descriptor[0] = ',';
        qToLittleEndian(quint16(kWidth), descriptor.data() + 5);
        qToLittleEndian(quint16(kHeight), descriptor.data() + 7);
        gif += descriptor + char(2); // minimum code size
        QByteArray codes;
        quint32 pending = 0;
        int bits = 0;
        const auto put = [&](int code) {
            pending |= quint32(code) << bits;
            for (bits += 3; bits >= 8; bits -= 8, pending >>= 8)
                codes += char(pending & 0xFF);
        };
        for (int pixel = 0; pixel < kWidth * kHeight; ++pixel) {
            if (pixel % 2 == 0)
                put(4); // clear
            put(index);
        }
        put(5); // end of information
        if (bits > 0)
            codes += char(pending & 0xFF);
        for (qsizetype at = 0; at < codes.size(); at += 255) {
            const QByteArray block = codes.mid(at, 255);
            gif += char(block.size()) + block;
        }
        gif += '\0';
    }
    return gif + ';';
}

// A bottom-up BMP with a 40-byte header at 8 (palette red, blue), 24 or 32 bits per pixel.
QByteArray Bmp(int bitsPerPixel)
{
    const int rowSize = (kWidth * bitsPerPixel / 8 + 3) / 4 * 4;
    const QByteArray palette = bitsPerPixel == 8 ? QByteArray("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8) : QByteArray();
    const int offset = 54 + int(palette.size());
    QByteArray header(54, '\0');
    header[0] = 'B';
    header[1] = 'M';
    qToLittleEndian(quint32(offset + rowSize * kHeight), header.data() + 2);
    qToLittleEndian(quint32(offset), header.data() + 10);
    qToLittleEndian(quint32(40), header.data() + 14);
    qToLittleEndian(qint32(kWidth), header.data() + 18);
    qToLittleEndian(qint32(kHeight), header.data() + 22);
    qToLittleEndian(quint16(1), header.data() + 26);
    qToLittleEndian(quint16(bitsPerPixel), header.data() + 28);
    qToLittleEndian(quint32(bitsPerPixel == 8 ? 2 : 0), header.data() + 46);
    QByteArray row;
    switch (bitsPerPixel) {
    case 8:
        row = Halves(QByteArray(1, '\0'), QByteArray(1, '\1'));
        break;
    case 24: // blue, green, red
        row = Halves(QByteArray("\x00\x00\xFF", 3), QByteArray("\xFF\x00\x00", 3));
        break;
    default:
        row = Halves(QByteArray("\x00\x00\xFF\x00", 4), QByteArray("\xFF\x00\x00\x00", 4));
        break;
    }
    row.append(QByteArray(rowSize - row.size(), '\0'));
    return header + palette + row.repeated(kHeight);
}

bool Near(QColor seen, QColor expected, int tolerance)
{
    return std::abs(seen.red() - expected.red()) <= tolerance && std::abs(seen.green() - expected.green()) <= tolerance
        && std::abs(seen.blue() - expected.blue()) <= tolerance
        && std::abs(seen.alpha() - expected.alpha()) <= tolerance;
}

std::string Text(QColor colour)
{
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha())
        .toStdString();
}

class Thumbnails : public ::testing::Test
{
protected:
    QString File(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir m_dir;
};

// Each format and depth shows the picture's own colours, fitted and centred; a palette
// picture must not come out in the black and white of a 1-bit palette.
TEST_F(Thumbnails, ShowThePicturesColoursInEveryFormatAndDepth)
{
    const QColor red(255, 0, 0);
    const QColor blue(0, 0, 255);
    const struct
    {
        const char* name;
        QByteArray bytes;
        QColor left;
        QColor right;
        int tolerance;
    } cases[] = {
        { "palette1.png", PalettePng(1), red, blue, 0 },
        { "palette2.png", PalettePng(2), red, blue, 0 },
        { "palette4.png", PalettePng(4), red, blue, 0 },
        { "palette8.png", PalettePng(8), red, blue, 0 },
        { "grey.png", Png(0, 8, {}, [](int) { return Halves(QByteArray(1, char(60)), QByteArray(1, char(200))); }),
            QColor(60, 60, 60), QColor(200, 200, 200), 0 },
        { "grey-alpha.png",
            Png(4, 8, {}, [](int) { return Halves(QByteArray("\x3C\xFF", 2), QByteArray("\xC8\x80", 2)); }),
            QColor(60, 60, 60), QColor(200, 200, 200, 128), 2 },
        { "rgb16.png",
            Png(2, 16, {},
                [](int) {
                    return Halves(QByteArray("\x80\x80\x40\x40\x20\x20", 6), QByteArray("\x10\x10\xA0\xA0\xF0\xF0", 6));
                }),
            QColor(128, 64, 32), QColor(16, 160, 240), 1 },
        { "rgba.png",
            Png(6, 8, {},
                [](int) { return Halves(QByteArray("\xFF\x00\x00\xFF", 4), QByteArray("\x00\xFF\x00\x80", 4)); }),
            red, QColor(0, 255, 0, 128), 2 },
        { "progressive.jpg", Progressive(HalvesImage(qRgb(200, 60, 40), qRgb(40, 80, 200))), QColor(200, 60, 40),
            QColor(40, 80, 200), 12 },
        { "cmyk.jpg", CmykJpeg(), red, blue, 12 },
        { "animated.gif", AnimatedGif(), red, red, 0 }, // the first frame
        { "palette8.bmp", Bmp(8), red, blue, 0 },
        { "rgb24.bmp", Bmp(24), red, blue, 0 },
        { "rgb32.bmp", Bmp(32), red, blue, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PictureRefusal refusal = PictureRefusal::TooLarge;
        const QImage thumbnail = FileIntake::Thumbnail(File(QString::fromLatin1(c.name), c.bytes), 1, &refusal);
        EXPECT_EQ(refusal, PictureRefusal::None);
        ASSERT_EQ(thumbnail.size(), QSize(100, 100));
        EXPECT_TRUE(Near(thumbnail.pixelColor(25, 50), c.left, c.tolerance)) << Text(thumbnail.pixelColor(25, 50));
        EXPECT_TRUE(Near(thumbnail.pixelColor(75, 50), c.right, c.tolerance)) << Text(thumbnail.pixelColor(75, 50));
        EXPECT_EQ(thumbnail.pixelColor(50, 5).alpha(), 0); // the band above the 100 by 67 picture
    }
}

// A refused file gives a clear thumbnail at once and says why: no regular file (a FIFO
// would block the worker, and 退出 with it), no picture, or a picture over the thumbnail's
// budget, however few bytes claim it.
TEST_F(Thumbnails, RefuseWhatTheyCannotShowAtOnceAndSayWhy)
{
    const QString fifo = test::MakeNonRegularEntry(m_dir.path(), QStringLiteral("pipe.png"));
    ASSERT_FALSE(fifo.isEmpty());
    const struct
    {
        QString path;
        PictureRefusal refusal;
    } cases[] = {
        { fifo, PictureRefusal::Unreadable },
        { m_dir.path(), PictureRefusal::Unreadable },
        { m_dir.filePath(QStringLiteral("missing.png")), PictureRefusal::Unreadable },
        { File(QStringLiteral("words.png"), "no picture at all"), PictureRefusal::NotAPicture },
        { File(QStringLiteral("bomb.png"), test::GifClaiming(12000, 12000)), PictureRefusal::TooLarge },
        { File(QStringLiteral("bomb.jpg"), test::ClaimSize(test::Encode(test::Gradient(16, 16), "png"), 20000, 20000)),
            PictureRefusal::TooLarge },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        PictureRefusal refusal = PictureRefusal::None;
        const QImage thumbnail = FileIntake::Thumbnail(c.path, 1, &refusal);
        EXPECT_EQ(refusal, c.refusal);
        ASSERT_EQ(thumbnail.size(), QSize(100, 100));
        EXPECT_EQ(thumbnail.pixelColor(50, 50).alpha(), 0);
    }
}

// At a device pixel ratio of 2 the thumbnail has twice the pixels: a picture of one-pixel
// stripes that fits exactly keeps every stripe instead of a blur.
TEST_F(Thumbnails, AreMadeAtTheDevicePixelRatio)
{
    QImage stripes(200, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QString path = File(QStringLiteral("stripes.png"), test::Encode(stripes, "png"));

    const QImage sharp = FileIntake::Thumbnail(path, 2);
    EXPECT_EQ(sharp.size(), QSize(200, 200));
    EXPECT_EQ(sharp.devicePixelRatio(), 2);
    EXPECT_EQ(sharp.pixelColor(100, 100), QColor(Qt::black));
    EXPECT_EQ(sharp.pixelColor(101, 100), QColor(Qt::white));

    const QImage at150 = FileIntake::Thumbnail(path, 1.5);
    EXPECT_EQ(at150.size(), QSize(150, 150));
    EXPECT_EQ(at150.devicePixelRatio(), 1.5);
}

} // namespace
} // namespace skysail
