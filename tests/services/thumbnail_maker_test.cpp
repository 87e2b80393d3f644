#include "services/thumbnail_maker.h"

#include "support/exif_fixture.h"
#include "support/picture_fixtures.h"
#include "support/special_files.h"
#include "support/test_files.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

namespace skysail {
namespace {

const QColor kPhoto(200, 40, 40); // the picture itself
const QColor kEmbedded(40, 160, 60); // its EXIF thumbnail
const QColor kCached(40, 60, 200); // the desktop's cached thumbnail

QImage Filled(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QByteArray Jpeg(const QImage& image)
{
    return test::Encode(image, "jpeg", 95);
}

bool Near(QColor seen, QColor expected)
{
    return std::abs(seen.red() - expected.red()) <= 12 && std::abs(seen.green() - expected.green()) <= 12
        && std::abs(seen.blue() - expected.blue()) <= 12;
}

// Which of the three a thumbnail was made from, by its colour in the middle.
QString Source(const ReadPicture& read)
{
    if (read.image.isNull())
        return QStringLiteral("none");
    const QColor middle = read.image.pixelColor(read.image.width() / 2, read.image.height() / 2);
    if (Near(middle, kPhoto))
        return QStringLiteral("photo");
    if (Near(middle, kEmbedded))
        return QStringLiteral("embedded");
    if (Near(middle, kCached))
        return QStringLiteral("cached");
    return QStringLiteral("other");
}

class ThumbnailMaker : public ::testing::Test
{
protected:
    QString File(const QString& name, const QByteArray& bytes) { return test::WriteTestFile(m_dir, name, bytes); }
    QString CacheFolder() const { return m_dir.filePath(QStringLiteral("thumbnails")); }
    // A cached thumbnail as a file manager writes it: a PNG named by the MD5 of the URI,
    // with the URI and the file's modification time in its text chunks.
    QString Cache(const QString& path, const char* folder, QSize size, qint64 mtime, const QString& uri = {},
        const QByteArray& png = {})
    {
        const QString theUri = uri.isEmpty() ? QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded()) : uri;
        QDir(CacheFolder()).mkpath(QString::fromLatin1(folder));
        const QString name
            = QString::fromLatin1(QCryptographicHash::hash(theUri.toUtf8(), QCryptographicHash::Md5).toHex());
        const QString cached
            = CacheFolder() + u'/' + QString::fromLatin1(folder) + u'/' + name + QStringLiteral(".png");
        if (!png.isEmpty()) {
            QFile file(cached);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(png);
            return cached;
        }
        QImage image = Filled(size, kCached);
        image.setText(QStringLiteral("Thumb::URI"), theUri);
        image.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
        EXPECT_TRUE(image.save(cached, "PNG"));
        return cached;
    }
    static qint64 MTime(const QString& path) { return QFileInfo(path).lastModified().toSecsSinceEpoch(); }
    QStringList CacheFiles() const
    {
        QStringList files;
        QDirIterator it(
            CacheFolder(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        files.sort();
        return files;
    }

    QTemporaryDir m_dir;
};

// A photo's own EXIF thumbnail stands in for it when it is at least as large as the box's
// picture and of the photo's shape; otherwise the photo is decoded.
TEST_F(ThumbnailMaker, UsesTheEmbeddedThumbnailWhenItIsLargeEnoughAndOfTheRightShape)
{
    const QByteArray photo = Jpeg(Filled({ 1600, 1200 }, kPhoto));
    const QByteArray wide = Jpeg(Filled({ 1800, 1200 }, kPhoto));
    const QByteArray small = Jpeg(Filled({ 160, 120 }, kEmbedded));
    const struct
    {
        const char* name;
        QByteArray bytes;
        int side;
        const char* source;
        QSize size;
    } cases[] = {
        { "a box the thumbnail covers", test::WithExif(photo, { 1, small }), 100, "embedded", { 100, 75 } },
        { "the thumbnail's own size", test::WithExif(photo, { 1, small }), 160, "embedded", { 160, 120 } },
        { "a box larger than the thumbnail", test::WithExif(photo, { 1, small }), 200, "photo", { 200, 150 } },
        { "a 4:3 thumbnail of a 3:2 photo", test::WithExif(wide, { 1, small }), 100, "photo", { 100, 66 } },
        { "no thumbnail", test::WithExif(photo, { 1, {} }), 100, "photo", { 100, 75 } },
        { "a thumbnail that is no picture", test::WithExif(photo, { 1, QByteArray("\xFF\xD8\xFF\xE0 broken", 12) }),
            100, "photo", { 100, 75 } },
        { "a thumbnail claiming 20000 x 20000", test::WithExif(photo, { 1, test::ClaimSize(small, 20000, 20000) }), 100,
            "photo", { 100, 75 } },
        { "a picture smaller than the box", test::WithExif(Jpeg(Filled({ 90, 60 }, kPhoto)), { 1, small }), 100,
            "photo", { 90, 60 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = File(QStringLiteral("photo.jpg"), c.bytes);
        const ReadPicture read = MakeThumbnail(path, c.side, CacheFolder());
        EXPECT_EQ(read.refusal, PictureRefusal::None);
        EXPECT_EQ(Source(read).toStdString(), c.source);
        EXPECT_EQ(read.image.size(), c.size);
        const ReadPicture fromBytes = MakeThumbnailFromBytes(c.bytes, c.side);
        EXPECT_EQ(Source(fromBytes), Source(read));
        EXPECT_EQ(fromBytes.image.size(), read.image.size());
    }
}

// A photo taken with the camera turned: stored 400 x 300 with a white corner at its top left,
// shown 300 x 400. Orientation 6 turns it a quarter clockwise, so the corner shows at the top
// right; 8 a quarter anticlockwise, to the bottom left. The same whether the thumbnail comes
// from the embedded one or from the photo.
TEST_F(ThumbnailMaker, TurnsRotatedPhotosUpright)
{
    const auto cornered = [](QSize size) {
        QImage image = Filled(size, Qt::black);
        for (int y = 0; y < size.height() / 2; ++y)
            for (int x = 0; x < size.width() / 2; ++x)
                image.setPixelColor(x, y, Qt::white);
        return image;
    };
    const QByteArray stored = Jpeg(cornered({ 400, 300 }));
    const QByteArray embedded = Jpeg(cornered({ 160, 120 }));
    const struct
    {
        int orientation;
        QPoint corner; // where the white corner shows, in a 0..1 square
    } cases[] = { { 1, { 0, 0 } }, { 6, { 1, 0 } }, { 8, { 0, 1 } }, { 3, { 1, 1 } } };
    for (const auto& c : cases) {
        for (const bool withThumbnail : { false, true }) {
            SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << (withThumbnail ? ", embedded" : ""));
            const QByteArray bytes = test::WithExif(stored, { c.orientation, withThumbnail ? embedded : QByteArray() });
            const ReadPicture read = MakeThumbnail(File(QStringLiteral("turned.jpg"), bytes), 100, CacheFolder());
            ASSERT_EQ(read.refusal, PictureRefusal::None);
            const bool turned = c.orientation >= 5;
            EXPECT_EQ(read.image.size(), turned ? QSize(75, 100) : QSize(100, 75));
            const QImage& image = read.image;
            for (int qx : { 0, 1 })
                for (int qy : { 0, 1 }) {
                    const QColor seen = image.pixelColor(
                        image.width() / 4 + qx * image.width() / 2, image.height() / 4 + qy * image.height() / 2);
                    const bool white = QPoint(qx, qy) == c.corner;
                    EXPECT_EQ(seen.lightness() > 128, white) << "quarter " << qx << "," << qy;
                }
        }
    }
}

// Every EXIF orientation against its definition: where each shown pixel comes from in the
// stored picture (W x H; the shown one is H x W for 5 to 8).
TEST(Upright, UndoesEachOfTheEightOrientations)
{
    const int w = 3;
    const int h = 2;
    QImage stored(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            stored.setPixel(x, y, qRgb(10 + 40 * x, 10 + 100 * y, 0));
    const std::function<QPoint(int, int)> from[] = {
        [](int x, int y) { return QPoint(x, y); }, [](int x, int y) { return QPoint(w - 1 - x, y); },
        [](int x, int y) { return QPoint(w - 1 - x, h - 1 - y); }, [](int x, int y) { return QPoint(x, h - 1 - y); },
        [](int x, int y) { return QPoint(y, x); }, // 5: row 0 on the left, column 0 on top
        [](int x, int y) { return QPoint(y, h - 1 - x); }, // 6: row 0 on the right, column 0 on top
        [](int x, int y) { return QPoint(w - 1 - y, h - 1 - x); }, // 7: row 0 right, column 0 at the foot
        [](int x, int y) { return QPoint(w - 1 - y, x); }, // 8: row 0 on the left, column 0 at the foot
    };
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const QImage shown = Upright(stored, orientation);
        ASSERT_EQ(shown.size(), orientation >= 5 ? QSize(h, w) : QSize(w, h));
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                EXPECT_EQ(shown.pixel(x, y), stored.pixel(from[orientation - 1](x, y))) << x << "," << y;
    }
}

// The desktop's cache (freedesktop.org): a thumbnail at least as large as the box's picture,
// made from the file as it is now, stands in for it; anything else is passed over. Nothing is
// ever written there.
TEST_F(ThumbnailMaker, TakesTheDesktopsCachedThumbnailWhenItIsValid)
{
    const QString path = File(QStringLiteral("a photo; one.jpg"), Jpeg(Filled({ 1600, 1200 }, kPhoto)));
    const qint64 mtime = MTime(path);
    const QString glib
        = QStringLiteral("file://") + QString::fromLatin1(QFile::encodeName(path).toPercentEncoding("/!$&'()*+,:=@~"));
    const QByteArray bomb = test::ClaimSize(test::Encode(Filled({ 16, 16 }, kCached), "png"), 20000, 20000);
    const struct
    {
        const char* name;
        std::function<void()> fill;
        int side;
        const char* source;
        QSize size;
    } cases[] = {
        { "nothing cached", [] {}, 100, "photo", { 100, 75 } },
        { "normal",
            [&] {
                Cache(path, "normal", { 128, 96 }, mtime);
            },
            100, "cached", { 100, 75 } },
        { "by GLib's URI",
            [&] {
                Cache(path, "normal", { 128, 96 }, mtime, glib);
            },
            100, "cached", { 100, 75 } },
        { "large for a larger box",
            [&] {
                Cache(path, "large", { 256, 192 }, mtime);
            },
            200, "cached", { 200, 150 } },
        { "normal is too small for a larger box",
            [&] {
                Cache(path, "normal", { 128, 96 }, mtime);
            },
            200, "photo", { 200, 150 } },
        { "made before the file changed",
            [&] {
                Cache(path, "normal", { 128, 96 }, mtime - 60);
            },
            100, "photo", { 100, 75 } },
        { "another file's",
            [&] {
                Cache(path, "normal", { 128, 96 }, mtime, QStringLiteral("file:///elsewhere.jpg"));
            },
            100, "photo", { 100, 75 } },
        { "a picture bomb", [&] { Cache(path, "normal", {}, mtime, {}, bomb); }, 100, "photo", { 100, 75 } },
        { "no picture", [&] { Cache(path, "normal", {}, mtime, {}, "not a png"); }, 100, "photo", { 100, 75 } },
        { "a pipe",
            [&] {
                const QString cached = Cache(path, "normal", { 128, 96 }, mtime);
                QFile::remove(cached);
                // Windows has no FIFOs: there the cached file is merely gone.
                if (test::HasPosixFiles()) {
                    ASSERT_TRUE(test::MakeFifo(cached));
                }
            },
            100, "photo", { 100, 75 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(CacheFolder()).removeRecursively();
        c.fill();
        const QStringList before = CacheFiles();
        const ReadPicture read = MakeThumbnail(path, c.side, CacheFolder());
        EXPECT_EQ(read.refusal, PictureRefusal::None);
        EXPECT_EQ(Source(read).toStdString(), c.source);
        EXPECT_EQ(read.image.size(), c.size);
        EXPECT_EQ(CacheFiles(), before) << "nothing written to the cache";
    }
}

// The names a file has in the cache: GLib's escaping, and Qt's fully encoded form where that
// differs (it leaves ";", "[" and "]" alone).
TEST(ThumbnailUris, EscapeAsGlibAndQtDo)
{
    EXPECT_EQ(ThumbnailUris(QStringLiteral("/home/u/a b/图.jpg")),
        QStringList { QStringLiteral("file:///home/u/a%20b/%E5%9B%BE.jpg") });
    EXPECT_EQ(ThumbnailUris(QStringLiteral("/p/(1)!$&'*+,=@~:x.jpg")),
        QStringList { QStringLiteral("file:///p/(1)!$&'*+,=@~:x.jpg") });
    EXPECT_EQ(ThumbnailUris(QStringLiteral("/p/a;b#c%d?e[f].jpg")),
        (QStringList { QStringLiteral("file:///p/a%3Bb%23c%25d%3Fe%5Bf%5D.jpg"),
            QStringLiteral("file:///p/a;b%23c%25d%3Fe[f].jpg") }));
}

} // namespace
} // namespace skysail
