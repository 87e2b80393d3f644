#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>

namespace skysail {

// The picture centred on a clear `side` by `side` square (device pixels), as a row shows it.
QImage PaddedThumbnail(const QImage& picture, int side);

// A row's thumbnail as an icon that holds it packed (PackThumbnail: a few kilobytes for a
// photo, where the picture takes 40, or 160 at twice the scale) and unpacks it to paint, so
// that a list of thousands of photos stays small. The pictures painted last stay unpacked, a
// few megabytes for the whole program, and a new one starts among them exactly as it was
// made. `picture` is the thumbnail fitted into side x side device pixels; the icon shows it
// centred on that square at the device pixel ratio. UI thread only.
QIcon ThumbnailIcon(const QImage& picture, QByteArray packed, int side, qreal devicePixelRatio);

} // namespace skysail
