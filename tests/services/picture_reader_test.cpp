/*
 * Tests ReadPictureBytes and ReadPictureFile against a PictureBudget. A picture is recognised by
 * its content and either refused with one PictureRefusal or decoded and fitted into an optional
 * box while keeping its aspect ratio. Fixtures forge headers that claim huge sizes, so refusals
 * can be checked without ever spending that memory. Check compares the refusal by name so failures
 * print readably, along with fullSize and image size. It also requires an image exactly when
 * nothing was refused.
 */
#include "services/picture_reader.h"

#include "support/picture_fixtures.h"
#include "support/qt_printers.h"
#include "support/special_files.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace skysail {
namespace {

using test::ClaimSize;
using test::Encode;
using test::Gradient;

// Gives gtest a printable name; "?" covers any value outside the four enumerators.
const char* Name(PictureRefusal refusal)
{
    switch (refusal) {
    case PictureRefusal::None:
        return "None";
    case PictureRefusal::Unreadable:
        return "Unreadable";
    case PictureRefusal::NotAPicture:
        return "NotAPicture";
    case PictureRefusal::TooLarge:
        return "TooLarge";
    }
    return "?";
}

// A single colour keeps even a 3000 × 3000 encoding small.
QImage Solid(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(40, 120, 200));
    return image;
}

QByteArray ProgressiveJpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

// 4'000'000 is the pixel budget the comments call 4 megapixels; maxFileBytes is 8 MiB, or
// 8,388,608 bytes.
constexpr PictureBudget kBudget { 4'000'000, 8 * 1024 * 1024 };

struct Case
{
    const char* what;
    QByteArray bytes;
    QSize fitInto;
    PictureRefusal refusal;
    QSize fullSize; // when the header could be read
    QSize imageSize; // when read
};

QSize ImageSize(const ReadPicture& read)
{
    // A null image maps to an invalid QSize, so refused cases compare equal to {}.
    return read.image.isNull() ? QSize() : read.image.size();
}

void Check(const Case& c, const ReadPicture& read)
{
    EXPECT_STREQ(Name(read.refusal), Name(c.refusal));
    EXPECT_EQ(read.fullSize, c.fullSize);
    EXPECT_EQ(ImageSize(read), c.imageSize);
    EXPECT_EQ(read.image.isNull(), c.refusal != PictureRefusal::None);
}

TEST(ReadPictureBytes, ReadsEveryAcceptedFormatFromItsContentAndFitsItIntoTheBox)
{
    const QImage wide = Gradient(400, 200);
    // 400 × 200 into 100 × 100 scales by 0.25 to 100 × 50. Into 50 × 200 the width limits it to 50
    // × 25. A 1000 × 1000 box does not enlarge it, and an empty box keeps the whole size. 2000 × 2
    // into 100 would be 0.1 pixel high, so it is kept at 1.
    const Case cases[] = {
        { "PNG", Encode(wide, "png"), {}, PictureRefusal::None, { 400, 200 }, { 400, 200 } },
        { "JPEG, scaled", Encode(wide, "jpeg"), { 100, 100 }, PictureRefusal::None, { 400, 200 }, { 100, 50 } },
        { "GIF, scaled", Encode(wide, "gif"), { 100, 100 }, PictureRefusal::None, { 400, 200 }, { 100, 50 } },
        { "BMP", Encode(wide, "bmp"), { 50, 200 }, PictureRefusal::None, { 400, 200 }, { 50, 25 } },
        { "WebP", Encode(wide, "webp"), { 1000, 1000 }, PictureRefusal::None, { 400, 200 }, { 400, 200 } },
        { "TIFF", Encode(wide, "tiff"), {}, PictureRefusal::None, { 400, 200 }, { 400, 200 } },
        { "a thin line is kept a pixel high", Encode(Gradient(2000, 2), "png"), { 100, 100 }, PictureRefusal::None,
            { 2000, 2 }, { 100, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Check(c, ReadPictureBytes(c.bytes, kBudget, c.fitInto));
    }
}

// A few hundred bytes that claim gigabytes of pixels are refused from their header; nothing
// is decoded. Before, the GIF of 12000 × 12000 cost 576 MB for each reader that took it.
TEST(ReadPictureBytes, RefusesPicturesOverTheBudgetBeforeDecodingThem)
{
    const QByteArray png = Encode(Gradient(16, 16), "png");
    const QByteArray jpeg = Encode(Gradient(16, 16), "jpeg");
    const QByteArray gif = test::GifClaiming(12000, 12000);
    ASSERT_LT(gif.size(), 100);
    // 12000 × 12000 is 144 million pixels, far over 4 million. The forged BMP header has no rows,
    // so it is NotAPicture with no fullSize. One byte over maxFileBytes is TooLarge before the
    // content is looked at.
    const Case cases[] = {
        { "GIF claiming 12000 x 12000", gif, { 100, 100 }, PictureRefusal::TooLarge, { 12000, 12000 }, {} },
        { "PNG claiming 12000 x 12000", ClaimSize(png, 12000, 12000), { 100, 100 }, PictureRefusal::TooLarge,
            { 12000, 12000 }, {} },
        { "run-length BMP claiming 12000 x 12000", test::RleBmpClaiming(12000, 12000), { 100, 100 },
            PictureRefusal::TooLarge, { 12000, 12000 }, {} },
        { "JPEG claiming 65500 x 65500, even scaled", ClaimSize(jpeg, 65500, 65500), { 100, 100 },
            PictureRefusal::TooLarge, { 65500, 65500 }, {} },
        // Its rows are not there: refused before the reader is asked for the size.
        { "BMP header claiming 12000 x 12000", test::BmpHeaderClaiming(12000, 12000), { 100, 100 },
            PictureRefusal::NotAPicture, {}, {} },
        { "over the byte budget", QByteArray(kBudget.maxFileBytes + 1, 'x'), {}, PictureRefusal::TooLarge, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Check(c, ReadPictureBytes(c.bytes, kBudget, c.fitInto));
    }
}

// 3000 × 3000 is over a budget of 4 megapixels. Only the JPEG reader decodes scaled, so only a
// baseline JPEG fits when a box is given; a progressive one keeps every coefficient of the
// whole picture, and GIF and PNG are decoded whole whatever the box.
TEST(ReadPictureBytes, OnlyAScaledJpegDecodeEscapesTheWholeSize)
{
    // 3000 × 3000 is 9,000,000 pixels, more than twice the budget.
    const QImage big = Solid(3000, 3000);
    const QSize whole(3000, 3000);
    const Case cases[] = {
        { "baseline JPEG into a box", Encode(big, "jpeg"), { 100, 100 }, PictureRefusal::None, whole, { 100, 100 } },
        { "baseline JPEG whole", Encode(big, "jpeg"), {}, PictureRefusal::TooLarge, whole, {} },
        { "progressive JPEG into a box", ProgressiveJpeg(big), { 100, 100 }, PictureRefusal::TooLarge, whole, {} },
        { "GIF into a box", test::GifClaiming(3000, 3000), { 100, 100 }, PictureRefusal::TooLarge, whole, {} },
        { "PNG into a box", ClaimSize(Encode(Solid(30, 30), "png"), 3000, 3000), { 100, 100 }, PictureRefusal::TooLarge,
            whole, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Check(c, ReadPictureBytes(c.bytes, kBudget, c.fitInto));
    }
}

// Qt's GIF reader may state a smaller size than the picture it makes, which is the logical
// screen the header declares: the screen counts for the budget, and the picture is fitted.
TEST(ReadPictureBytes, AGifScreenLargerThanItsStatedSizeCountsAndIsFitted)
{
    // Found by the fuzzer: a screen of 49356 x 30 with a frame of 46 x 46 far below it; the
    // reader says 46 x 30.
    const QByteArray wide = QByteArray::fromBase64("R0lGODlhzMAeAOBgAAAAAP///ywAAODgLgAuAAACAkQBADvgLgA=");
    // Starts from a real 46 × 46 GIF and overwrites the logical screen's width and height, the
    // little-endian fields after the 6-byte signature.
    QByteArray tall = test::GifClaiming(46, 46);
    qToLittleEndian(quint16(12000), tall.data() + 6);
    qToLittleEndian(quint16(12000), tall.data() + 8);
    const Case cases[] = {
        { "a wide screen", wide, { 100, 100 }, PictureRefusal::None, { 49356, 30 }, { 100, 1 } },
        { "a screen of 12000 x 12000", tall, { 100, 100 }, PictureRefusal::TooLarge, { 12000, 12000 }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Check(c, ReadPictureBytes(c.bytes, kBudget, c.fitInto));
    }
}

TEST(ReadPictureBytes, RefusesWhatIsNoPictureOrIsCutShort)
{
    const QImage picture = Gradient(64, 48);
    const QByteArray png = Encode(picture, "png");
    const QByteArray bmp = Encode(picture, "bmp");
    const QByteArray gif = Encode(picture, "gif");
    // The 13 bytes kept from the GIF are its signature and logical screen descriptor, which end
    // before any frame.
    const Case cases[] = {
        { "empty", {}, {}, PictureRefusal::NotAPicture, {}, {} },
        { "text", "<html>not a picture</html>", {}, PictureRefusal::NotAPicture, {}, {} },
        { "a format nobody asked for", Encode(picture, "ppm"), {}, PictureRefusal::NotAPicture, {}, {} },
        { "PNG cut in half", png.left(png.size() / 2), {}, PictureRefusal::NotAPicture, {}, {} },
        { "BMP cut in half", bmp.left(bmp.size() / 2), {}, PictureRefusal::NotAPicture, {}, {} },
        { "GIF without a frame", gif.left(13), {}, PictureRefusal::NotAPicture, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Check(c, ReadPictureBytes(c.bytes, kBudget, c.fitInto));
    }
}

TEST(ReadPictureFile, ReadsOnlyRegularFilesWithinTheByteBudget)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&dir](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // Content decides, not the name: a GIF named .png is read.
    const QString gifNamedPng = write(QStringLiteral("a.png"), Encode(Gradient(40, 20), "gif"));
    // Refused by the byte budget, whatever the content.
    const QString big = write(QStringLiteral("big.png"), QByteArray(kBudget.maxFileBytes + 1, 'x'));
    const QString fifo = test::MakeNonRegularEntry(dir.path(), QStringLiteral("fifo.png"));
    ASSERT_FALSE(fifo.isEmpty());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.png")));
    struct FileCase
    {
        const char* what;
        QString path;
        PictureRefusal refusal;
        QSize imageSize;
    };
    // A non-regular entry, a folder and a missing path are all Unreadable, with no image.
    const FileCase cases[] = {
        { "a GIF named .png", gifNamedPng, PictureRefusal::None, { 40, 20 } },
        { "over the byte budget", big, PictureRefusal::TooLarge, {} },
        { "a FIFO (a device on Windows)", fifo, PictureRefusal::Unreadable, {} },
        { "a folder", dir.filePath(QStringLiteral("folder.png")), PictureRefusal::Unreadable, {} },
        { "missing", dir.filePath(QStringLiteral("missing.png")), PictureRefusal::Unreadable, {} },
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadPicture read = ReadPictureFile(c.path, kBudget);
        EXPECT_STREQ(Name(read.refusal), Name(c.refusal));
        EXPECT_EQ(ImageSize(read), c.imageSize);
    }
}

} // namespace
} // namespace skysail
