/*
 * Checks picture preparation: OverlayWatermark stamps a 24-bit bottom-up BMP mark on a 24-bit
 * bottom-up BMP image while leaving out a key colour, CheckImage turns an accepted picture into
 * such a BMP or empties the buffer, ConvertImage encodes into a mode's format, and
 * PrepareForUpload gives a stamped JPEG or an error text. Fixtures are hand-written BMPs with a
 * 54-byte header, read back by BmpPixel; other formats are decoded with Qt's readers for
 * comparison. The last tests cover the built-in watermark and when EnsureDefaultWatermark writes
 * the watermark file again.
 */
#include "services/image_prep.h"

#include "settings/watermark_state.h"
#include "support/picture_fixtures.h"
#include "support/special_files.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace skysail {
namespace {

using test::ClaimSize;
using test::Encode;
using test::Gradient;

// --- Fixtures, written here byte by byte so that they do not depend on the code under test.

using PixelFn = std::function<QRgb(int x, int y)>;

int RowSize(int width)
{
    // Rows of a 24-bit BMP are padded to a multiple of 4 bytes: width 7 gives 21 bytes, rounded up
    // to 24.
    return (3 * width + 3) / 4 * 4;
}

void PutU16(QByteArray& bytes, int offset, quint16 value)
{
    qToLittleEndian(value, bytes.data() + offset);
}

void PutU32(QByteArray& bytes, int offset, quint32 value)
{
    qToLittleEndian(value, bytes.data() + offset);
}

// A 24-bit bottom-up BMP; pixel (x, y) counts from the top-left corner.
QByteArray MakeBmp(int width, int height, const PixelFn& pixel, int bitsPerPixel = 24)
{
    const int bytesPerPixel = bitsPerPixel / 8;
    // Only 24 and 32 bits are used here; a 32-bit row is 4 × width and never needs padding.
    const int rowSize = (bytesPerPixel * width + 3) / 4 * 4;
    // 54 bytes of headers: a 14-byte file header and a 40-byte info header, whose size goes at 14;
    // pixels start at offset 10's value, width and height sit at 18 and 22, planes at 26, depth at
    // 28.
    QByteArray bmp(54 + rowSize * height, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    PutU32(bmp, 2, quint32(bmp.size()));
    PutU32(bmp, 10, 54);
    PutU32(bmp, 14, 40);
    PutU32(bmp, 18, quint32(width));
    PutU32(bmp, 22, quint32(height));
    PutU16(bmp, 26, 1);
    PutU16(bmp, 28, quint16(bitsPerPixel));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb colour = pixel(x, y);
            // Row y from the top is stored at height - 1 - y, since a positive height means
            // bottom-up.
            char* p = bmp.data() + 54 + (height - 1 - y) * rowSize + bytesPerPixel * x;
            p[0] = char(qBlue(colour));
            p[1] = char(qGreen(colour));
            p[2] = char(qRed(colour));
            // 32-bit pixels get an opaque fourth byte.
            if (bytesPerPixel == 4)
                p[3] = char(0xFF);
        }
    }
    return bmp;
}

// The same picture with its rows stored top-down, as the negative height says.
QByteArray TopDown(const QByteArray& bmp)
{
    const int width = qFromLittleEndian<qint32>(bmp.constData() + 18);
    const int height = qFromLittleEndian<qint32>(bmp.constData() + 22);
    // RowSize assumes 24 bits, so TopDown is only for 24-bit input.
    const int rowSize = RowSize(width);
    QByteArray flipped = bmp;
    for (int row = 0; row < height; ++row)
        std::memcpy(
            flipped.data() + 54 + row * rowSize, bmp.constData() + 54 + (height - 1 - row) * rowSize, size_t(rowSize));
    // A negative height is BMP's mark of top-down rows.
    PutU32(flipped, 22, quint32(-height));
    return flipped;
}

QByteArray SolidBmp(int width, int height, QRgb colour)
{
    return MakeBmp(width, height, [colour](int, int) { return colour; });
}

// Pixel (x, y) from the top of a 24-bit bottom-up BMP with its pixels at offset 54.
QRgb BmpPixel(const QByteArray& bmp, int x, int y)
{
    const int width = qFromLittleEndian<qint32>(bmp.constData() + 18);
    const int height = qFromLittleEndian<qint32>(bmp.constData() + 22);
    // Assumes 24 bits and pixels at offset 54, as MakeBmp and CheckImage's results have.
    const auto* p = reinterpret_cast<const uchar*>(bmp.constData()) + 54 + (height - 1 - y) * RowSize(width) + 3 * x;
    return qRgb(p[2], p[1], p[0]);
}

int BitsPerPixel(const QByteArray& bmp)
{
    // 0 for buffers too short to hold the depth field at bytes 28 and 29.
    return bmp.size() >= 30 ? qFromLittleEndian<quint16>(bmp.constData() + 28) : 0;
}

QSize BmpSize(const QByteArray& bmp)
{
    // Height is kept signed, so a top-down result would show as negative.
    return { qFromLittleEndian<qint32>(bmp.constData() + 18), qFromLittleEndian<qint32>(bmp.constData() + 22) };
}

// The independent decoder: Qt's own readers (libjpeg for JPEG, not TurboJPEG's encode path).
QImage Decode(const QByteArray& bytes)
{
    return QImage::fromData(bytes);
}

bool Near(QRgb a, QRgb b, int tolerance)
{
    // Colour channels only; alpha is not compared.
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

constexpr QRgb kGrey = 0xFF808080;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kMarkInk = 0xFF203040;

// --- OverlayWatermark

// A 100 × 50 mark: its left half ink, its right half white (the key colour), with distinct
// corner pixels so that placement and orientation show.
QRgb MarkPixel(int x, int y)
{
    if (x == 0 && y == 0)
        return qRgb(255, 0, 0);
    if (x == 99 && y == 49)
        return qRgb(0, 0, 255);
    // Column 99 is ink as well, so the mark's right edge shows in the output.
    return x < 50 || x == 99 ? kMarkInk : kWhite;
}

TEST(OverlayWatermark, PlacesTheMarkTwentyPixelsFromTheBottomRightAndSkipsWhite)
{
    // 400 × 300 image, 100 × 50 mark, 20-pixel margin: the mark's left is 400 - 20 - 100 = 280 and
    // its top 300 - 20 - 50 = 230, so mark (0,0) lands at (280,230) and (99,49) at (379,279).
    const QByteArray image = SolidBmp(400, 300, kGrey);
    const QByteArray mark = MakeBmp(100, 50, MarkPixel);
    const QByteArray out = OverlayWatermark(image, mark);

    ASSERT_EQ(out.size(), image.size());
    // The headers are copied unchanged; only pixel rows differ.
    EXPECT_EQ(out.left(54), image.left(54));
    EXPECT_EQ(BmpPixel(out, 280, 230), qRgb(255, 0, 0));
    EXPECT_EQ(BmpPixel(out, 379, 279), qRgb(0, 0, 255));
    EXPECT_EQ(BmpPixel(out, 300, 250), kMarkInk);
    EXPECT_EQ(BmpPixel(out, 350, 250), kGrey) << "white mark pixels leave the image as it was";
    // One pixel past each edge of the mark stays grey.
    for (const QPoint outside : { QPoint(279, 230), QPoint(280, 229), QPoint(380, 279), QPoint(379, 280) })
        EXPECT_EQ(BmpPixel(out, outside.x(), outside.y()), kGrey) << outside.x() << "," << outside.y();
    EXPECT_EQ(BmpPixel(image, 280, 230), kGrey) << "the input is not touched";
}

TEST(OverlayWatermark, ClipsAndPlacesAsAsked)
{
    // Each mark pixel's red is its column, so the expected colour shows which mark column landed
    // where.
    const PixelFn ink = [](int x, int) { return qRgb(x, 10, 20); }; // column number in red
    struct Case
    {
        const char* name;
        QSize image;
        QSize mark;
        std::optional<int> left;
        std::optional<int> top;
        QRect covered; // where the mark lands, in image pixels
        QPoint markOrigin; // which mark pixel lands at covered.topLeft()
    };
    // Given left and top replace the corner placement; negative values become 0 and whatever
    // passes the image edge is dropped, so left 390 on a 400-wide image keeps 400 - 390 = 10 of 30
    // columns.
    const Case cases[] = {
        { "mark larger than the image", { 40, 30 }, { 100, 50 }, {}, {}, { 0, 0, 40, 30 }, { 0, 0 } },
        { "only the first 10 of 30 columns fit", { 400, 300 }, { 30, 20 }, 390, 5, { 390, 5, 10, 20 }, { 0, 0 } },
        { "negative left and top become 0", { 50, 40 }, { 10, 10 }, -7, -3, { 0, 0, 10, 10 }, { 0, 0 } },
        { "bottom rows clipped", { 50, 40 }, { 10, 10 }, 3, 35, { 3, 35, 10, 5 }, { 0, 0 } },
        { "left past the right edge stamps nothing", { 50, 40 }, { 10, 10 }, 60, 0, {}, { 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray image = SolidBmp(c.image.width(), c.image.height(), kGrey);
        const QByteArray out = OverlayWatermark(image, MakeBmp(c.mark.width(), c.mark.height(), ink), c.left, c.top);
        ASSERT_EQ(out.size(), image.size());
        for (int y = 0; y < c.image.height(); ++y) {
            for (int x = 0; x < c.image.width(); ++x) {
                // Inside the covered rectangle, the expected colour is the mark pixel at the same
                // offset from markOrigin; outside, the untouched grey.
                const QRgb expected = c.covered.contains(x, y)
                    ? ink(x - c.covered.left() + c.markOrigin.x(), y - c.covered.top() + c.markOrigin.y())
                    : kGrey;
                ASSERT_EQ(BmpPixel(out, x, y), expected) << x << "," << y;
            }
        }
    }
}

TEST(OverlayWatermark, KeyColourIsLeftOutAndWhiteIsStampedWhenAnotherKeyIsGiven)
{
    const QByteArray image = SolidBmp(8, 8, kGrey);
    const QByteArray mark = MakeBmp(2, 1, [](int x, int) { return x == 0 ? kMarkInk : kWhite; });
    // The key packs red + 256 × green + 65536 × blue: kMarkInk (0x20, 0x30, 0x40) gives 32 + 12288
    // + 4194304 = 4206624.
    const int inkKey = qRed(kMarkInk) + 256 * qGreen(kMarkInk) + 65536 * qBlue(kMarkInk);
    const QByteArray out = OverlayWatermark(image, mark, 0, 0, inkKey);
    EXPECT_EQ(BmpPixel(out, 0, 0), kGrey);
    // With ink as the key, white is an ordinary colour and gets stamped.
    EXPECT_EQ(BmpPixel(out, 1, 0), kWhite);
}

TEST(OverlayWatermark, RefusesBitmapsItCannotTrust)
{
    const QByteArray good = SolidBmp(10, 6, kGrey);
    // A copy of the good bitmap with one 32-bit header field overwritten.
    auto patched = [&](int offset, quint32 value) {
        QByteArray bmp = good;
        PutU32(bmp, offset, value);
        return bmp;
    };
    struct Case
    {
        const char* name;
        QByteArray bmp;
    };
    // Each bad bitmap must make the stamp give an empty result whether it comes as image or as
    // mark.
    const Case cases[] = {
        { "32 bits per pixel",
            MakeBmp(
                10, 6, [](int, int) { return kGrey; }, 32) },
        { "empty", QByteArray() },
        { "header only", good.left(54) },
        { "truncated pixels", good.left(good.size() - 1) },
        { "top-down (negative height)", patched(22, quint32(-6)) },
        { "zero height", patched(22, 0) },
        { "zero width", patched(18, 0) },
        { "width larger than the data", patched(18, 11) },
        { "height larger than the data", patched(22, 7) },
        { "huge width", patched(18, 0x7FFFFFFF) },
        { "data offset past the end", patched(10, quint32(good.size())) },
        { "data offset inside the headers", patched(10, 20) },
        { "data offset above 64 KiB (would wrap in 16 bits)", patched(10, 0x10036) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(OverlayWatermark(c.bmp, good).isEmpty()) << "as image";
        EXPECT_TRUE(OverlayWatermark(good, c.bmp).isEmpty()) << "as mark";
    }
    // The good bitmap passes, so the refusals come from the forged fields alone.
    EXPECT_FALSE(OverlayWatermark(good, good).isEmpty()) << "the good one passes";
}

// --- CheckImage

TEST(CheckImage, LeavesA24BitBmpByteForByte)
{
    // 7 columns give 21-byte rows padded to 24, so the odd width exercises padding.
    const QByteArray odd = MakeBmp(7, 3, [](int x, int y) { return qRgb(x * 30, y * 80, 5); });
    // Also a bare header that only just holds the depth field: the check reads no further.
    for (const QByteArray& bmp : { odd, odd.left(30) }) {
        QByteArray bytes = bmp;
        // CheckImage works in place; an already 24-bit bottom-up BMP comes back identical.
        CheckImage(bytes);
        EXPECT_EQ(bytes, bmp);
    }
}

TEST(CheckImage, TurnsATopDown24BitBmpBottomUp)
{
    const QByteArray bottomUp = MakeBmp(7, 3, [](int x, int y) { return qRgb(x * 30, y * 80, 5); });
    QByteArray bytes = TopDown(bottomUp);
    CheckImage(bytes);
    ASSERT_TRUE(bytes.startsWith("BM"));
    EXPECT_EQ(BitsPerPixel(bytes), 24);
    EXPECT_EQ(BmpSize(bytes), QSize(7, 3));
    // Rows come back in bottom-up order, byte for byte as MakeBmp wrote them.
    EXPECT_EQ(bytes.mid(54), bottomUp.mid(54));
    // And it stamps like any other.
    EXPECT_EQ(BmpPixel(OverlayWatermark(bytes, SolidBmp(1, 1, kMarkInk), 6, 0), 6, 0), kMarkInk);
}

TEST(CheckImage, TurnsEveryAcceptedFormatIntoA24BitBottomUpBmp)
{
    // One fully transparent pixel at (4,2) shows how transparency is flattened.
    QImage withHole = Gradient(9, 5).convertToFormat(QImage::Format_ARGB32);
    withHole.setPixel(4, 2, qRgba(0, 0, 0, 0));
    QImage indexed = Gradient(9, 5).convertToFormat(QImage::Format_Indexed8);
    QFile animated(QStringLiteral(SKYSAIL_FIXTURES_DIR "/animated.gif"));
    ASSERT_TRUE(animated.open(QIODevice::ReadOnly));
    struct Case
    {
        const char* name;
        QByteArray bytes;
        int tolerance; // per channel, against the source picture
        // A null expected image skips the pixel comparison; those cases are checked one by one
        // after the loop.
        QImage expected;
    };
    // JPEG is lossy, so its pixels may differ by up to 12 per channel; the lossless ones must
    // match exactly.
    const Case cases[] = {
        { "JPEG", Encode(Gradient(66, 48), "jpeg", 100), 12, Gradient(66, 48) },
        { "PNG with transparency (laid on white)", Encode(withHole, "png"), 0, QImage() },
        { "8-bit BMP", Encode(indexed, "bmp"), 0, indexed },
        { "32-bit BMP",
            MakeBmp(
                9, 5, [](int x, int y) { return qRgb(x, y, 7); }, 32),
            0, QImage() },
        { "WebP (lossless)", Encode(Gradient(9, 5), "webp", 100), 0, Gradient(9, 5) },
        { "TIFF", Encode(Gradient(9, 5), "tiff"), 0, Gradient(9, 5) },
        { "animated GIF (first frame)", animated.readAll(), 0, QImage() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = c.bytes;
        CheckImage(bytes);
        ASSERT_TRUE(bytes.startsWith("BM"));
        EXPECT_EQ(BitsPerPixel(bytes), 24);
        const QSize size = BmpSize(bytes);
        // A positive height means the result is bottom-up.
        ASSERT_GT(size.height(), 0) << "bottom-up";
        // Exactly headers plus padded rows: nothing trails the pixels.
        EXPECT_EQ(qsizetype(54 + RowSize(size.width()) * size.height()), bytes.size());
        if (!c.expected.isNull()) {
            ASSERT_EQ(size, c.expected.size());
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    ASSERT_TRUE(Near(BmpPixel(bytes, x, y), c.expected.pixel(x, y), c.tolerance)) << x << "," << y;
        }
    }

    // The transparent hole becomes white, while its neighbour keeps the gradient colour.
    QByteArray png = Encode(withHole, "png");
    CheckImage(png);
    EXPECT_EQ(BmpPixel(png, 4, 2), kWhite);
    EXPECT_EQ(BmpPixel(png, 3, 2), Gradient(9, 5).pixel(3, 2));

    QByteArray bmp32 = MakeBmp(
        9, 5, [](int x, int y) { return qRgb(x, y, 7); }, 32);
    CheckImage(bmp32);
    // The 32-bit source's last pixel comes through in 24 bits unchanged.
    EXPECT_EQ(BmpPixel(bmp32, 8, 4), qRgb(8, 4, 7));

    // Rewound because the case table already read the file to its end.
    animated.seek(0);
    QByteArray gif = animated.readAll();
    CheckImage(gif);
    EXPECT_EQ(BmpSize(gif), QSize(6, 4));
    EXPECT_EQ(BmpPixel(gif, 5, 3), qRgb(255, 0, 0)) << "the first frame is red, the second blue";
}

// Qt's limit guards every reader in the program (thumbnails, previews, the captcha); raised
// for preparation, it left them all without one.
const int g_qtAllocationLimit = QImageReader::allocationLimit(); // before any test decodes

TEST(CheckImage, LeavesQtsOwnAllocationLimitAlone)
{
    QByteArray bytes = Encode(Gradient(32, 32), "png");
    CheckImage(bytes);
    ASSERT_FALSE(bytes.isEmpty());
    QByteArray gif = Encode(Gradient(32, 32), "gif");
    // A conversion must leave the limit as it found it as well.
    ASSERT_TRUE(ConvertImage(gif, kModePng, gif));
    EXPECT_EQ(QImageReader::allocationLimit(), g_qtAllocationLimit);
}

TEST(CheckImage, EmptiesWhatIsNoPictureOrClaimsAHugeOne)
{
    const QByteArray png = Encode(Gradient(16, 16), "png");
    const QByteArray jpeg = Encode(Gradient(16, 16), "jpeg");
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    // Each must leave an empty buffer: nothing decodable, cut short, or a header claiming a size
    // over the budget.
    const Case cases[] = {
        { "empty", QByteArray() },
        { "text", QByteArray("hello, this is not a picture") },
        { "\"BM\" alone", QByteArray("BM") },
        { "60000 x 60000 PNG header", ClaimSize(png, 60000, 60000) },
        { "60000 x 60000 JPEG header", ClaimSize(jpeg, 60000, 60000) },
        { "12000 x 12000 PNG header (its work buffers pass the budget)", ClaimSize(png, 12000, 12000) },
        { "PNG signature only", png.left(8) },
        { "JPEG start only", jpeg.left(3) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = c.bytes;
        CheckImage(bytes);
        EXPECT_TRUE(bytes.isEmpty());
    }
}

TEST(CheckImage, DamagedDataGivesNothingOrAWholePicture)
{
    QFile animated(QStringLiteral(SKYSAIL_FIXTURES_DIR "/animated.gif"));
    ASSERT_TRUE(animated.open(QIODevice::ReadOnly));
    const QByteArray pictures[] = {
        Encode(Gradient(64, 48), "jpeg"),
        Encode(Gradient(64, 48), "png"),
        Encode(Gradient(64, 48), "webp"),
        animated.readAll(),
    };
    for (const QByteArray& picture : pictures) {
        // Three truncation lengths, and separately a scrambled whole copy, whatever keep is, with
        // every 7th byte from a third of the way in XORed.
        for (const double keep : { 0.3, 0.6, 0.9 }) {
            for (const bool scramble : { false, true }) {
                QByteArray bytes = picture.left(qsizetype(picture.size() * keep));
                if (scramble) {
                    bytes = picture;
                    for (qsizetype i = bytes.size() / 3; i < bytes.size(); i += 7)
                        bytes[i] = char(bytes[i] ^ 0x5A);
                }
                SCOPED_TRACE(picture.left(4).toHex().toStdString() + " keep " + std::to_string(keep));
                CheckImage(bytes);
                // Either empty or a complete, consistent BMP: the size must match the header's
                // dimensions.
                if (!bytes.isEmpty()) {
                    ASSERT_TRUE(bytes.startsWith("BM"));
                    const QSize size = BmpSize(bytes);
                    EXPECT_EQ(qsizetype(54 + RowSize(size.width()) * size.height()), bytes.size());
                }
            }
        }
    }
}

// --- ConvertImage

TEST(ConvertImage, EncodesEveryModeIntoItsFormat)
{
    // Colours vary with position, so the sampled corners and centre catch flips and shifts.
    const QByteArray bmp = MakeBmp(20, 10, [](int x, int y) { return qRgb(x * 12, y * 25, 90); });
    struct Case
    {
        int mode;
        QByteArray magic;
        int tolerance;
    };
    // Tolerances follow each encoder's loss: exact for BMP, TIFF and PNG, looser for GIF's palette
    // and for JPEG.
    const Case cases[] = {
        { kModeBmp, "BM", 0 },
        { kModeJpeg, "\xFF\xD8", 24 },
        { kModeGif, "GIF8", 16 },
        { kModeTiff, "", 0 }, // II* or MM*
        { kModePng, "\x89PNG", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Preset so that a success must overwrite it.
        QByteArray output = "before";
        ASSERT_TRUE(ConvertImage(bmp, c.mode, output));
        EXPECT_TRUE(output.startsWith(c.magic));
        const QImage decoded = Decode(output);
        ASSERT_EQ(decoded.size(), QSize(20, 10));
        for (const QPoint at : { QPoint(0, 0), QPoint(19, 0), QPoint(10, 5), QPoint(19, 9) })
            EXPECT_TRUE(Near(decoded.pixel(at), BmpPixel(bmp, at.x(), at.y()), c.tolerance)) << at.x() << "," << at.y();
    }
    QByteArray jpeg;
    // The source need not be a BMP: a PNG converts too.
    ASSERT_TRUE(ConvertImage(Encode(Gradient(20, 10), "png"), kModeJpeg, jpeg));
    EXPECT_TRUE(jpeg.startsWith("\xFF\xD8"));
}

TEST(ConvertImage, RefusesAForgedHeaderBeforeAllocatingItsPixels)
{
    // 79 bytes claiming 2,492,416 × 3 pixels stored top-down: every conversion used to decode
    // tens of megabytes of made-up rows from it (kept in the fuzz corpus with its mode byte).
    const QByteArray forged = QByteArray::fromBase64("Qk3GAAIvADYAAAABAAAoAAAAAAgmAP3///8BABgAAAAAAJAAzJeXl5eXl5eXl5eX"
                                                     "l5eXlxgAAAAAAJAAzJeXl5eXl5eXlwAzzAAzzAAAAA==");
    // Confirms the fixture decoded whole before it is used.
    ASSERT_EQ(forged.size(), 79);
    // Every mode from kModeBmp to kModePng refuses it and leaves the output untouched.
    for (int mode = kModeBmp; mode <= kModePng; ++mode) {
        QByteArray output = "untouched";
        EXPECT_FALSE(ConvertImage(forged, mode, output)) << mode;
        EXPECT_EQ(output, "untouched");
    }
    QByteArray image = forged;
    // Preparation reports it as no picture.
    EXPECT_EQ(PrepareForUpload(image, SolidBmp(4, 4, kGrey)), kEmptyImageError);
    // The same claim at 32 bits per pixel goes to the general decoder.
    QByteArray deeper = forged;
    // Only the depth field at offset 28 changes; the forged dimensions stay.
    PutU16(deeper, 28, 32);
    CheckImage(deeper);
    EXPECT_TRUE(deeper.isEmpty());
}

TEST(ConvertImage, FailsWithoutTouchingTheOutput)
{
    const QByteArray bmp = SolidBmp(4, 4, kGrey);
    struct Case
    {
        const char* name;
        QByteArray source;
        int mode;
    };
    // A source too short or undecodable, and modes 0 and 6, must each fail without writing output.
    const Case cases[] = {
        { "2-byte source", QByteArray("BM"), kModeJpeg },
        { "empty source", QByteArray(), kModePng },
        { "undecodable source", QByteArray("definitely not an image, just text"), kModeJpeg },
        { "truncated JPEG header", Encode(Gradient(8, 8), "jpeg").left(20), kModePng },
        { "mode 0", bmp, 0 },
        { "mode 6", bmp, 6 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray output = "unchanged";
        EXPECT_FALSE(ConvertImage(c.source, c.mode, output));
        EXPECT_EQ(output, "unchanged");
    }
}

TEST(ConvertImage, FlattenLaysTransparencyOnWhite)
{
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(qRgba(0, 0, 0, 0));
    picture.setPixel(1, 1, qRgba(200, 10, 10, 255));
    const QByteArray png = Encode(picture, "png");
    // Formats that keep alpha: without flatten the corner stays transparent, with it the corner
    // turns white.
    for (const int mode : { kModePng, kModeGif, kModeTiff }) {
        SCOPED_TRACE(mode);
        QByteArray kept;
        QByteArray flat;
        ASSERT_TRUE(ConvertImage(png, mode, kept));
        ASSERT_TRUE(ConvertImage(png, mode, flat, { .fileName = {}, .flatten = true }));
        EXPECT_EQ(qAlpha(Decode(kept).pixel(0, 0)), 0);
        EXPECT_TRUE(Near(Decode(flat).pixel(0, 0), kWhite, 8)); // GIF's quantiser keeps 5 bits
        EXPECT_TRUE(Near(Decode(flat).pixel(1, 1), qRgb(200, 10, 10), 16));
    }
    QByteArray jpeg;
    ASSERT_TRUE(ConvertImage(png, kModeJpeg, jpeg));
    // JPEG has no alpha, so even without flatten the transparent area comes out white.
    EXPECT_TRUE(Near(Decode(jpeg).pixel(12, 12), kWhite, 8)) << "JPEG is always laid on white";
}

TEST(ConvertImage, WritesTheFileUnderTheModesExtension)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray bmp = SolidBmp(4, 4, kGrey);
    struct Case
    {
        int mode;
        QString name;
        QString written;
    };
    // The mode's extension is added unless the name already has one the case accepts: "out" gains
    // ".png" and "photo.jpeg" gains ".jpg", while "pic.PNG" and "scan.TIFF" stay.
    const Case cases[] = {
        { kModePng, QStringLiteral("out"), QStringLiteral("out.png") },
        { kModePng, QStringLiteral("pic.PNG"), QStringLiteral("pic.PNG") },
        { kModeJpeg, QStringLiteral("photo.jpeg"), QStringLiteral("photo.jpeg.jpg") },
        { kModeTiff, QStringLiteral("scan.TIFF"), QStringLiteral("scan.TIFF") },
        { kModeBmp, QStringLiteral("plain"), QStringLiteral("plain.bmp") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written.toStdString());
        QByteArray output;
        ASSERT_TRUE(ConvertImage(bmp, c.mode, output, { .fileName = dir.filePath(c.name) }));
        QFile written(dir.filePath(c.written));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // The file holds exactly the bytes returned in output.
        EXPECT_EQ(written.readAll(), output);
    }
    // One file per case and no more.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), qsizetype(std::size(cases)));

    QByteArray output;
    // A blank name writes no file, yet the conversion still succeeds.
    EXPECT_TRUE(ConvertImage(bmp, kModePng, output, { .fileName = QStringLiteral("  ") }));
    EXPECT_TRUE(output.startsWith("\x89PNG")) << "a blank name writes no file";

    output = "unchanged";
    // The folder does not exist, so writing fails and the whole conversion reports false.
    EXPECT_FALSE(ConvertImage(bmp, kModePng, output, { .fileName = dir.filePath(QStringLiteral("missing/dir/out")) }));
    EXPECT_EQ(output, "unchanged") << "a file that cannot be written is reported";
}

TEST(EncoderClsid, ParsesTheIdentifierText)
{
    // Braced identifier text becomes a QUuid; text that is not one gives a null QUuid.
    const QUuid jpeg = EncoderClsid(QStringLiteral("{557CF401-1A04-11D3-9A73-0000F81EF32E}"));
    EXPECT_EQ(jpeg, QUuid(0x557CF401, 0x1A04, 0x11D3, 0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E));
    EXPECT_TRUE(EncoderClsid(QStringLiteral("not an id")).isNull());
}

// --- PrepareForUpload

TEST(PrepareForUpload, StampsTheMarkAndGivesAJpeg)
{
    const QByteArray mark = MakeBmp(100, 50, MarkPixel);
    const QImage photo = Gradient(400, 300);
    // A JPEG source and a PNG source both come out as JPEG.
    for (const char* format : { "jpeg", "png" }) {
        SCOPED_TRACE(format);
        QByteArray image = Encode(photo, format, 95);
        EXPECT_EQ(PrepareForUpload(image, mark), QString());
        ASSERT_TRUE(image.startsWith("\xFF\xD8"));
        const QImage result = Decode(image);
        ASSERT_EQ(result.size(), photo.size());
        // Inside the mark's solid parts (away from its edges, where JPEG blurs colours).
        EXPECT_TRUE(Near(result.pixel(300, 255), kMarkInk, 16));
        // (360,255) lies in the mark's white half, within x 280-379 and y 230-279, so the photo
        // shows through.
        EXPECT_TRUE(Near(result.pixel(360, 255), photo.pixel(360, 255), 16)) << "white left out";
        EXPECT_TRUE(Near(result.pixel(100, 100), photo.pixel(100, 100), 16));
    }
}

TEST(PrepareForUpload, ReportsNoPictureAndNeverSendsAnEmptyImage)
{
    // On failure the buffer is emptied too, so an error never comes with bytes that could be sent.
    QByteArray nothing = "not a picture";
    EXPECT_EQ(PrepareForUpload(nothing, SolidBmp(4, 4, kGrey)), kEmptyImageError);
    EXPECT_TRUE(nothing.isEmpty());

    // A 24-bit BMP whose rows are cut off passes the check unread, yet cannot be stamped.
    QByteArray truncated = SolidBmp(40, 30, kGrey).left(200);
    EXPECT_EQ(PrepareForUpload(truncated, SolidBmp(4, 4, kGrey)), kEmptyImageError);
    EXPECT_TRUE(truncated.isEmpty());

    // A watermark that is no picture cannot be stamped: the upload is refused, not sent bare.
    for (const QByteArray& badMark : { QByteArray(), QByteArray("garbage"), SolidBmp(40, 30, kGrey).left(100) }) {
        QByteArray image = SolidBmp(40, 30, kGrey);
        EXPECT_EQ(PrepareForUpload(image, badMark), kBadWatermarkError);
        EXPECT_TRUE(image.isEmpty());
    }
    EXPECT_TRUE(kBadWatermarkError.contains(u'误')) << "the pass must end with the failure badge";
}

TEST(PrepareForUpload, TurnsATopDownBmpAndStampsIt)
{
    const QImage gradient = Gradient(400, 300);
    // Rows check: (100,20) is near the top, where flipped rows would show the gradient's bottom
    // instead.
    QByteArray image = TopDown(MakeBmp(400, 300, [&gradient](int x, int y) { return gradient.pixel(x, y); }));
    EXPECT_EQ(PrepareForUpload(image, MakeBmp(100, 50, MarkPixel)), QString());
    ASSERT_TRUE(image.startsWith("\xFF\xD8"));
    const QImage result = Decode(image);
    ASSERT_EQ(result.size(), QSize(400, 300));
    EXPECT_TRUE(Near(result.pixel(300, 255), kMarkInk, 16));
    EXPECT_TRUE(Near(result.pixel(100, 20), gradient.pixel(100, 20), 16)) << "rows in their order";
}

TEST(PrepareForUpload, StampsAWatermarkFileOfAnotherFormat)
{
    const QImage photo = Gradient(400, 300);
    const QByteArray bmpMark = MakeBmp(100, 50, MarkPixel);
    // Decoded back to a QImage so the same mark can be written as PNG and as 32-bit BMP.
    QImage markImage = Decode(bmpMark);
    for (const char* format : { "png", "bmp32" }) {
        SCOPED_TRACE(format);
        const QByteArray mark = QByteArrayView(format) == "png"
            ? Encode(markImage, "png", 100)
            : Encode(markImage.convertToFormat(QImage::Format_ARGB32), "bmp", 100);
        QByteArray image = Encode(photo, "png", 100);
        EXPECT_EQ(PrepareForUpload(image, mark), QString());
        EXPECT_TRUE(Near(Decode(image).pixel(300, 255), kMarkInk, 16));
    }
}

// --- Default watermark

TEST(DefaultWatermark, IsAPalettePngThatBecomesTheWatermarkFile)
{
    const QByteArray builtIn = BuiltInWatermark();
    const QImage png = QImage::fromData(builtIn, "PNG");
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.size(), QSize(273, 80));
    EXPECT_EQ(png.format(), QImage::Format_Indexed8);
    // Indexed with an alpha channel: transparency lives in the palette.
    EXPECT_TRUE(png.hasAlphaChannel());
    // White is the key colour: an opaque white pixel would silently never be stamped.
    int opaqueWhite = 0;
    int opaque = 0;
    for (int y = 0; y < png.height(); ++y) {
        for (int x = 0; x < png.width(); ++x) {
            const QRgb pixel = png.pixel(x, y);
            opaque += qAlpha(pixel) == 255;
            opaqueWhite += qAlpha(pixel) == 255 && (pixel & 0xFFFFFF) == 0xFFFFFF;
            EXPECT_TRUE(qAlpha(pixel) == 0 || qAlpha(pixel) == 255) << "hard edges only: the stamp cannot blend";
        }
    }
    EXPECT_EQ(opaqueWhite, 0);
    // At least a tenth of 273 × 80, that is 2184 pixels, must be opaque, so the mark is not almost
    // empty.
    EXPECT_GT(opaque, 273 * 80 / 10);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const SettingsFolder folder(dir.path());
    // Clears the current picture, so the match below shows that EnsureDefaultWatermark set it.
    SetWatermarkPicture({});
    const QByteArray picture = EnsureDefaultWatermark(folder);

    // Written as a 24-bit BMP of the PNG's size.
    EXPECT_TRUE(picture.startsWith("BM"));
    EXPECT_EQ(BitsPerPixel(picture), 24);
    EXPECT_EQ(BmpSize(picture), QSize(273, 80));
    EXPECT_EQ(WatermarkPicture(), picture);
    QFile file(folder.WatermarkPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), picture);
    // Transparent corners are white, so the stamp leaves them out; the letters are not.
    EXPECT_EQ(BmpPixel(picture, 0, 0), kWhite);
    EXPECT_NE(OverlayWatermark(SolidBmp(300, 100, kGrey), picture), SolidBmp(300, 100, kGrey));
    // On a 300 × 100 image the mark's left is 300 - 20 - 273 = 7 and its top 100 - 20 - 80 = 0, so
    // (7,0) is the mark's transparent corner and stays grey.
    EXPECT_EQ(BmpPixel(OverlayWatermark(SolidBmp(300, 100, kGrey), picture), 7, 0), kGrey);
}

// Only a missing or empty watermark file is made again: one that is there but cannot be
// read is the user's (a file without read permission, a link to a picture on a drive not
// mounted yet) and must survive a start.
TEST(DefaultWatermark, RecreatesTheFileOnlyWhenItIsMissingOrEmpty)
{
    struct Case
    {
        const char* what;
        std::function<void(const QString& path)> make;
        bool written;
    };
    const Case common[] = {
        { "missing", [](const QString&) {}, true },
        { "empty",
            [](const QString& path) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            },
            true },
        { "a dangling link",
            [](const QString& path) { ASSERT_TRUE(QFile::link(QStringLiteral("/nonexistent/mark.bmp"), path)); },
            false },
    };
    // A vector, so cases that need POSIX files can be added.
    std::vector<Case> cases(std::begin(common), std::end(common));
    // Windows has no mode bits to take the reading away with, and a folder there holds no FIFO.
    if (test::HasPosixFiles()) {
        cases.push_back({ "not readable",
            [](const QString& path) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("BM-the-users-mark");
                file.close();
                ASSERT_TRUE(file.setPermissions({}));
            },
            false });
        cases.push_back({ "a FIFO", [](const QString& path) { ASSERT_TRUE(test::MakeFifo(path)); }, false });
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const SettingsFolder folder(dir.path());
        c.make(folder.WatermarkPath());
        const QFileInfo before(folder.WatermarkPath());
        // Link target and size taken before, so a file that is kept can be shown untouched.
        const QString target = before.symLinkTarget();
        const qint64 size = before.size();

        // In every case the returned picture is also the current one, whether the file was written
        // or not.
        const QByteArray picture = EnsureDefaultWatermark(folder);
        EXPECT_EQ(WatermarkPicture(), picture);
        const QFileInfo after(folder.WatermarkPath());
        if (c.written) {
            QFile file(folder.WatermarkPath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), picture);
        } else {
            EXPECT_EQ(after.symLinkTarget(), target);
            EXPECT_EQ(after.size(), size);
            EXPECT_EQ(after.isFile(), before.isFile());
        }
        // Gives the owner read and write back, undoing the unreadable case, before the temporary
        // folder goes.
        QFile::setPermissions(folder.WatermarkPath(), QFile::ReadOwner | QFile::WriteOwner);
    }
}

} // namespace
} // namespace skysail
