#include "services/thumbnail_maker.h"

#include "platform/regular_file_qt.h"
#include "services/image_codecs.h"
#include "services/jpeg_header.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTransform>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <string_view>

namespace skysail {
namespace {

// A cached thumbnail is at most 1024 pixels across (xx-large); a PNG of that is a few MB.
constexpr PictureBudget kCachedBudget { 1024 * 1024, 8 * 1024 * 1024 };
// An EXIF thumbnail lives inside one JPEG segment, 64 KiB at most; 160 x 120 is usual, a few
// phones store 640 x 480.
constexpr PictureBudget kEmbeddedBudget { 1024 * 1024, 64 * 1024 };
// Where a photo's EXIF segment and frame header are: right after the start, nearly always
// within the first 64 KiB (the EXIF segment can be no longer), and seldom past 256.
constexpr qint64 kHeadBytes = 256 * 1024;

// The cache's sizes, smallest first: the largest side of the thumbnails in each folder.
const struct
{
    const char* folder;
    int side;
} kCacheSizes[] = { { "normal", 128 }, { "large", 256 }, { "x-large", 512 }, { "xx-large", 1024 } };

ReadPicture Refused(PictureRefusal refusal)
{
    ReadPicture result;
    result.refusal = refusal;
    return result;
}

QImage ScaledTo(const QImage& image, QSize size)
{
    return image.size() == size ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool SameShape(QSize a, QSize b)
{
    // Within 2 %: a 160 x 120 thumbnail with black bands above and below a 3:2 photo is not it.
    const qint64 cross = qint64(a.width()) * b.height() - qint64(a.height()) * b.width();
    return std::abs(cross) * 50 <= qint64(a.width()) * b.height();
}

std::optional<ReadPicture> FromCache(const QString& path, qint64 fileSize, int side, const QString& cacheFolder)
{
    const QFileInfo file(path);
    const QString absolute = file.absoluteFilePath();
    const QString mtime = QString::number(file.lastModified().toSecsSinceEpoch());
    const QDir folder(cacheFolder);
    for (const QString& uri : ThumbnailUris(absolute)) {
        const QString name
            = QString::fromLatin1(QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex()) + ".png";
        for (const auto& size : kCacheSizes) {
            if (size.side < side)
                continue;
            const QString cached = folder.filePath(QLatin1String(size.folder) + u'/' + name);
            if (!QFileInfo::exists(cached))
                continue;
            const ReadPicture read = ReadPictureFile(cached, kCachedBudget);
            if (read.refusal != PictureRefusal::None)
                continue;
            // Made from the file as it is now, and for this file: a stale or foreign one is
            // passed over (and left for its owner to replace).
            const QString madeFrom = read.image.text(QStringLiteral("Thumb::URI"));
            const QString stated = read.image.text(QStringLiteral("Thumb::Size"));
            if (read.image.text(QStringLiteral("Thumb::MTime")) != mtime || (!madeFrom.isEmpty() && madeFrom != uri)
                || (!stated.isEmpty() && stated != QString::number(fileSize)))
                continue;
            // A thumbnail smaller than its folder's size is the whole picture; otherwise the
            // picture is at least as large, and only the shape is known.
            const QSize target = Fitted(read.image.size(), QSize(side, side));
            ReadPicture result;
            result.image = ScaledTo(read.image, target);
            return result;
        }
    }
    return std::nullopt;
}

std::optional<ReadPicture> FromExif(const QByteArray& bytes, const JpegHeader& header, int side)
{
    if (header.thumbnailSize == 0 || !header.size.isValid())
        return std::nullopt;
    const QSize target = Fitted(header.size, QSize(side, side));
    if (target == header.size) // a small picture: decoding it costs no more
        return std::nullopt;
    const ReadPicture embedded
        = ReadPictureBytes(bytes.mid(header.thumbnailStart, header.thumbnailSize), kEmbeddedBudget);
    if (embedded.refusal != PictureRefusal::None)
        return std::nullopt;
    const QSize size = embedded.image.size();
    if (size.width() < target.width() || size.height() < target.height() || !SameShape(size, header.size))
        return std::nullopt;
    ReadPicture result;
    result.image = ScaledTo(embedded.image, target);
    result.fullSize = header.size;
    return result;
}

// The EXIF thumbnail, else the picture scaled, upright; `complete` says whether `bytes` is
// the whole file (when not, only the EXIF thumbnail is tried).
std::optional<ReadPicture> FromBytes(const QByteArray& bytes, int side, bool complete)
{
    const JpegHeader header = ReadJpegHeader(bytes);
    std::optional<ReadPicture> result = header.jpeg ? FromExif(bytes, header, side) : std::nullopt;
    if (!result && complete)
        result = ReadPictureBytes(bytes, kThumbnailBudget, QSize(side, side));
    if (result && result->refusal == PictureRefusal::None && header.orientation != 1)
        result->image = Upright(result->image, header.orientation);
    return result;
}

// GLib's g_filename_to_uri: letters, digits and !$&'()*+,-./:=@_~ as they are, every other
// byte of the UTF-8 path as %XX.
QString GlibUri(const QString& absolutePath)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray uri = "file://";
    for (const char c : absolutePath.toUtf8()) {
        const auto byte = uchar(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || (byte != 0 && std::string_view("!$&'()*+,-./:=@_~").find(char(byte)) != std::string_view::npos);
        if (plain)
            uri += char(byte);
        else
            uri.append('%').append(hex[byte >> 4]).append(hex[byte & 15]);
    }
    return QString::fromLatin1(uri);
}

} // namespace

QString DesktopThumbnailFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/thumbnails");
}

QStringList ThumbnailUris(const QString& absolutePath)
{
    QStringList uris { GlibUri(absolutePath) };
    const QString qt = QString::fromLatin1(QUrl::fromLocalFile(absolutePath).toEncoded());
    if (qt != uris.first())
        uris.append(qt);
    return uris;
}

QImage Upright(const QImage& image, int orientation)
{
    // Mirrored first, then turned a quarter clockwise, as EXIF numbers them.
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.mirrored(true, true);
    case 4:
        return image.mirrored(false, true);
    case 5:
        return image.mirrored(false, true).transformed(QTransform().rotate(90));
    case 6:
        return image.transformed(QTransform().rotate(90));
    case 7:
        return image.mirrored(true, false).transformed(QTransform().rotate(90));
    case 8:
        return image.transformed(QTransform().rotate(270));
    default:
        return image;
    }
}

QByteArray PackThumbnail(const QImage& image)
{
    if (image.isNull())
        return {};
    bool opaque = true;
    if (image.hasAlphaChannel()) {
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < argb.height() && opaque; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            opaque = std::all_of(row, row + argb.width(), [](QRgb pixel) { return qAlpha(pixel) == 255; });
        }
    }
    if (opaque)
        return codecs::EncodeJpegRgb32(image.convertToFormat(QImage::Format_RGB32), 90);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, "PNG") ? png : QByteArray();
}

QImage UnpackThumbnail(const QByteArray& packed)
{
    if (codecs::LooksLikeJpeg(packed))
        return codecs::DecodeJpegScaled(packed, QSize(65535, 65535), kEmbeddedBudget.maxPixels); // whole
    return QImage::fromData(packed, "PNG");
}

ReadPicture MakeThumbnailFromBytes(const QByteArray& bytes, int side)
{
    if (side < 1)
        return Refused(PictureRefusal::NotAPicture);
    if (bytes.size() > kThumbnailBudget.maxFileBytes)
        return Refused(PictureRefusal::TooLarge);
    return *FromBytes(bytes, side, true);
}

ReadPicture MakeThumbnail(const QString& path, int side, const QString& cacheFolder)
{
    if (side < 1)
        return Refused(PictureRefusal::NotAPicture);
    RegularFile file;
    if (OpenRegularFile(file, path) != FileReadStatus::Ok)
        return Refused(PictureRefusal::Unreadable);
    const qint64 size = file.Size();
    if (size > kThumbnailBudget.maxFileBytes)
        return Refused(PictureRefusal::TooLarge);
    if (!cacheFolder.isEmpty()) {
        if (std::optional<ReadPicture> cached = FromCache(path, size, side, cacheFolder))
            return *cached;
    }

    // The head first: a photo's EXIF thumbnail spares reading the rest.
    QByteArray bytes;
    FileReadStatus status = ReadMoreOfRegularFile(file, bytes, kHeadBytes, kThumbnailBudget.maxFileBytes);
    if (status == FileReadStatus::Ok && bytes.size() == kHeadBytes) {
        if (std::optional<ReadPicture> embedded = FromBytes(bytes, side, false))
            return *embedded;
        status = ReadMoreOfRegularFile(file, bytes, kThumbnailBudget.maxFileBytes + 1, kThumbnailBudget.maxFileBytes);
    }
    if (status == FileReadStatus::TooLarge)
        return Refused(PictureRefusal::TooLarge);
    if (status != FileReadStatus::Ok)
        return Refused(PictureRefusal::Unreadable);
    return *FromBytes(bytes, side, true);
}

} // namespace skysail
