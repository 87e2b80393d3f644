#pragma once

#include "services/picture_reader.h"

#include <QString>

namespace skysail {

// What one thumbnail may cost. Only JPEG decodes scaled: a PNG, GIF or BMP is decoded whole
// and scaled afterwards, so the budget is for the whole picture. 40 megapixels (160 MB while
// it lasts) takes any camera's picture and an 8K screenshot; a picture bomb is refused from
// its header. A file over the upload's own cap is not read at all.
inline constexpr PictureBudget kThumbnailBudget { 40'000'000, 64LL * 1024 * 1024 };

// The desktop's thumbnail cache as freedesktop.org lays it out ($XDG_CACHE_HOME/thumbnails,
// else ~/.cache/thumbnails), which file managers fill.
QString DesktopThumbnailFolder();

// The picture in the file fitted into a `side` by `side` box (device pixels), upright as its
// EXIF orientation says, made the cheapest way the file allows:
// - the desktop's cached thumbnail of the file, when one at least as large as the box's
//   picture is there and its Thumb::MTime says it was made from the file as it is now (none is
//   ever written);
// - a photo's own EXIF thumbnail, when it is at least that large and of the photo's shape;
// - else the picture itself, a JPEG decoded scaled (at 1/8 for a photo).
// Everything read is outside input and goes through the picture reader within a budget:
// kThumbnailBudget for the picture, small ones for a cached or embedded thumbnail. `fullSize`
// is the picture's own size where the header was read (not for a cached thumbnail). Safe on
// any thread. An empty `cacheFolder` skips the cache.
ReadPicture MakeThumbnail(const QString& path, int side, const QString& cacheFolder = DesktopThumbnailFolder());

// The same from a picture's bytes (no cache): its EXIF thumbnail or the picture scaled, upright.
ReadPicture MakeThumbnailFromBytes(const QByteArray& bytes, int side);

// The picture as it is shown, EXIF orientation 1 to 8 undone (6 turns it a quarter clockwise).
QImage Upright(const QImage& image, int orientation);

// A thumbnail kept small while it is not shown: a JPEG of a few kilobytes (a PNG when it has
// transparency), and back.
QByteArray PackThumbnail(const QImage& image);
QImage UnpackThumbnail(const QByteArray& packed);

// The URIs the desktop's cache names a file by (the MD5 of one of them is the thumbnail's
// name): GLib's escaping, which the cache's rules follow, and Qt's fully encoded form where that
// differs (for file managers built on Qt).
QStringList ThumbnailUris(const QString& absolutePath);

} // namespace skysail
