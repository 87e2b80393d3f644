#pragma once

// The codecs behind image preparation (private to services/): the 24-bit BMP layout, TurboJPEG
// straight to and from that layout, Qt's readers and writers for the other formats, giflib for
// GIF. Everything returns empty bytes or a null picture on failure.

#include <QByteArray>
#include <QImage>

class QImageReader;

#include <optional>

namespace skysail::codecs {

inline constexpr qint64 kBmpHeaderSize = 54; // file header (14) + BITMAPINFOHEADER (40)

// Bytes per pixel row: three per pixel, padded to a multiple of four.
inline constexpr qint64 BmpRowSize(qint64 width)
{
    return 3 * width + width % 4;
}

// Where the pixels of a 24-bit bottom-up BMP are, once its header fields have been checked
// against its length.
struct BmpLayout
{
    qint64 dataStart = 0;
    qint64 width = 0;
    qint64 height = 0;
    qint64 rowSize = 0;
    qint64 dataEnd = 0; // dataStart + rowSize × height, never past the end of the bytes
};

// The 16-bit bits-per-pixel field at offset 28; 0 when the bytes are too short to hold it.
int BmpBitsPerPixel(const QByteArray& bytes);
// The layout of a 24-bit BMP with positive width and height whose pixel rows lie inside the
// bytes and after the headers; nothing otherwise.
std::optional<BmpLayout> ReadBmp24Layout(const QByteArray& bytes);
inline constexpr qint64 kBmpBytesPerPixel = 3;
// Work buffers, in bytes per pixel, that conversions hold besides the decoded picture.
inline constexpr qint64 kToBmp24Work = 4 + kBmpBytesPerPixel; // a 32-bit copy and the BMP rows
inline constexpr qint64 kJpegEncodeWork = 3 + 3; // TurboJPEG's worst-case output and its copy
inline constexpr qint64 kFlattenWork = 4 + 4; // a premultiplied copy and the flat picture
inline constexpr qint64 kGifEncodeWork = 4 + 4 + 1; // a 32-bit copy, the planes and indices, output
inline constexpr qint64 kQtEncodeWork = 8; // the writers' own conversions and output

// Whether a picture of this size, at this many bytes per pixel all told, stays within
// kMaxDecodeBytes.
bool FitsBudget(qint64 width, qint64 height, qint64 bytesPerPixel);

// A 24-bit BMP stored top-down (negative height) turned into the bottom-up layout; empty when
// the bytes are no such BMP or its rows do not lie inside them.
QByteArray TopDownBmp24ToBottomUp(const QByteArray& bytes);
// A 24-bit bottom-up BMP of the given size with its headers written and the pixel bytes
// uninitialised (the caller fills every row, padding included). Empty when too large.
QByteArray NewBmp24(qint64 width, qint64 height);

bool LooksLikeJpeg(const QByteArray& bytes);

// JPEG to 24-bit BMP, decoded straight into the BMP's rows. Empty when TurboJPEG cannot
// decode it or it does not fit the budget at `bytesPerPixel` (the BMP's three and whatever
// the caller holds besides); `refused` then says whether it was the budget (no other decoder
// should try).
QByteArray DecodeJpegToBmp(const QByteArray& jpeg, qint64 bytesPerPixel, bool& refused);
// A JPEG decoded at the smallest of TurboJPEG's scales (M/8) that still covers `atLeast`, as
// RGB32; null when that is more than maxPixels or TurboJPEG cannot decode it (CMYK among
// others, which Qt's reader can).
QImage DecodeJpegScaled(const QByteArray& jpeg, QSize atLeast, qint64 maxPixels);
// An RGB32 picture as a JPEG (4:4:4) of that quality. Empty on failure.
QByteArray EncodeJpegRgb32(const QImage& image, int quality);
// JPEG (quality 75, 4:2:0) straight from bottom-up BGR rows. Empty on failure.
QByteArray EncodeJpegFromBgr(const uchar* bottomRow, qint64 width, qint64 height, qint64 rowSize);

// "bmp", "png", "jpeg", "gif", "webp" or "tiff", decided from the content; empty for anything
// else, so that outside bytes never reach the readers of formats nobody asked for (TGA, ICNS,
// MNG, ...).
QByteArray DetectFormat(const QByteArray& bytes);
// Whether bytes of that format may go to Qt's reader at all. An uncompressed BMP must hold all
// its rows (the reader allocates the whole picture from the header and makes up the missing
// rows), and every PNG chunk up to IEND must fit in the file (the PNG library allocates a
// chunk's declared length before it reads a byte of it).
bool StructureIsSound(const QByteArray& bytes, const QByteArray& format);
// Bytes per pixel of the picture a reader is about to produce; the widest Qt makes when the
// reader cannot say.
qint64 DecodedBytesPerPixel(const QImageReader& reader);

// Any picture Qt reads among BMP, PNG, JPEG, GIF (first frame), WebP and TIFF, when its
// pixels and `workBytesPerPixel` more for each fit the budget (and, for an uncompressed BMP,
// its rows are all there). Null otherwise.
QImage DecodeWithQt(const QByteArray& bytes, qint64 workBytesPerPixel);
// The picture as a 24-bit BMP, transparency laid on white.
QByteArray ImageToBmp24(const QImage& image);
// The pixels of a checked 24-bit BMP as a picture.
QImage BmpToImage(const QByteArray& bmp, const BmpLayout& layout);
// The picture with transparency laid on white.
QImage Flattened(const QImage& image);

// Through Qt's writers ("png", "tiff"). Empty on failure.
QByteArray EncodeWithQt(const QImage& image, const char* format);
// An 8-bit GIF made with giflib's quantiser; transparent pixels (alpha below half) get a
// colour of their own unless the picture was flattened. Empty on failure.
QByteArray EncodeGif(const QImage& image);

} // namespace skysail::codecs
