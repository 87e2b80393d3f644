#pragma once

#include <QByteArray>
#include <QImage>

namespace skysail::test {

// Pictures made in the test, byte by byte or through Qt's writers, so that no large file is
// ever committed and no fixture depends on the code under test.

// A picture with some structure: gradients, so that JPEG keeps it recognisable.
QImage Gradient(int width, int height);
// Through Qt's writer of that format ("png", "jpeg", "webp", ...); "gif", which Qt cannot
// write, through the program's own GIF encoder.
QByteArray Encode(const QImage& image, const char* format, int quality = -1);
// The CRC of PNG chunks.
quint32 Crc32(const QByteArray& bytes);

// The same small PNG, JPEG (its first SOF0), GIF (screen and first frame) or BMP rewritten to
// claim another size; nothing else changes, so the pixels for it are missing.
QByteArray ClaimSize(QByteArray picture, int width, int height);

// A GIF of a few dozen bytes that claims width × height: a two-colour palette and one pixel
// of data. Qt's reader makes the whole screen before it decodes a pixel.
QByteArray GifClaiming(int width, int height);
// An 8-bit run-length BMP of a few hundred bytes that claims width × height and ends its data
// at once: its rows need not be present, and Qt's reader allocates them all.
QByteArray RleBmpClaiming(int width, int height);
// An uncompressed 24-bit BMP header that claims width × height with a few rows of data.
QByteArray BmpHeaderClaiming(int width, int height);

} // namespace skysail::test
