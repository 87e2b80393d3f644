/*
 * Converts pictures between byte formats and QImage. A bottom-up 24-bit BMP is the common
 * uncompressed form: NewBmp24 writes its header, and TurboJPEG or any QImage fills its rows. Other
 * formats go through Qt's readers and writers, and GIF output goes through giflib. Sizes are
 * checked before allocating, with FitsBudget against kMaxDecodeBytes or with maxPixels for scaled
 * JPEGs. DetectFormat and StructureIsSound screen outside bytes before Qt reads them.
 */
#include "services/image_codecs.h"

#include "services/image_prep.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <gif_lib.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace skysail::codecs {

namespace {

// Little-endian read with no bounds check; callers compare the size against the header first.
quint32 ReadU32(const QByteArray& bytes, qint64 offset)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + offset;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

void WriteU16(uchar* p, quint32 value)
{
    p[0] = uchar(value);
    p[1] = uchar(value >> 8);
}

void WriteU32(uchar* p, quint32 value)
{
    WriteU16(p, value);
    WriteU16(p + 2, value >> 16);
}

struct TjDeleter
{
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjDeleter>;

// A decoder for these bytes, once TurboJPEG has read their header.
struct TurboJpeg
{
    TjHandle handle;
    // source and sourceSize point into the QByteArray given to Read, which must outlive Decode.
    const uchar* source = nullptr;
    unsigned long sourceSize = 0;
    int width = 0;
    int height = 0;
    int colourSpace = 0;

    // Opens a decompressor and reads only the header, filling width, height and colourSpace; false
    // if either step fails.
    bool Read(const QByteArray& jpeg)
    {
        handle.reset(tjInitDecompress());
        source = reinterpret_cast<const uchar*>(jpeg.constData());
        sourceSize = static_cast<unsigned long>(jpeg.size());
        int subsampling = 0;
        return handle
            && tjDecompressHeader3(handle.get(), source, sourceSize, &width, &height, &subsampling, &colourSpace) == 0;
    }
    // TurboJPEG cannot turn CMYK into RGB; Qt's reader can.
    bool Cmyk() const { return colourSpace == TJCS_CMYK || colourSpace == TJCS_YCCK; }
    // A warning (truncated or slightly corrupt data) still leaves a whole picture, the missing
    // part grey: kept, as a viewer would show it. LIMITSCANS: a forged progressive file could
    // otherwise keep the decoder busy for minutes.
    bool Decode(uchar* pixels, int scaledWidth, int pitch, int scaledHeight, int pixelFormat, int flags)
    {
        return tjDecompress2(handle.get(), source, sourceSize, pixels, scaledWidth, pitch, scaledHeight, pixelFormat,
                   flags | TJFLAG_LIMITSCANS)
            == 0
            || tjGetErrorCode(handle.get()) == TJERR_WARNING;
    }
};

} // namespace

// Reads the bits-per-pixel field from bytes 28 and 29; 0 for input too short to hold it.
int BmpBitsPerPixel(const QByteArray& bytes)
{
    if (bytes.size() < 30)
        return 0;
    return uchar(bytes[28]) | uchar(bytes[29]) << 8;
}

namespace {

// The layout with the height as stored: negative for rows stored top-down.
std::optional<BmpLayout> ReadAnyBmp24Layout(const QByteArray& bytes, bool& topDown)
{
    if (bytes.size() < kBmpHeaderSize || BmpBitsPerPixel(bytes) != 24)
        return std::nullopt;
    BmpLayout layout;
    // All 32 bits of the data offset: a large colour profile can push the pixels past 64 KiB.
    layout.dataStart = ReadU32(bytes, 10);
    // Read as signed: a stored height of -100 means 100 rows stored top-down.
    layout.width = qint32(ReadU32(bytes, 18));
    layout.height = qint32(ReadU32(bytes, 22));
    topDown = layout.height < 0;
    layout.height = std::abs(layout.height);
    if (layout.width <= 0 || layout.height <= 0 || layout.dataStart < kBmpHeaderSize)
        return std::nullopt;
    layout.rowSize = BmpRowSize(layout.width);
    const qint64 room = bytes.size() - layout.dataStart;
    // room < 0 catches a data offset past the end, and the division bounds height without
    // multiplying: rowSize 12 and room 100 allow at most 8 rows.
    if (room < 0 || layout.rowSize > room || layout.height > room / layout.rowSize)
        return std::nullopt;
    layout.dataEnd = layout.dataStart + layout.rowSize * layout.height;
    return layout;
}

} // namespace

// Gives a layout with a positive height, or nothing for anything but a well-sized bottom-up 24-bit
// file.
std::optional<BmpLayout> ReadBmp24Layout(const QByteArray& bytes)
{
    bool topDown = false;
    const auto layout = ReadAnyBmp24Layout(bytes, topDown);
    // Top-down rows would be misread by everything that walks the rows bottom-up.
    if (topDown)
        return std::nullopt;
    return layout;
}

// Rewrites a top-down 24-bit BMP as a fresh bottom-up one; empty when the input is bottom-up or
// not a readable 24-bit BMP.
QByteArray TopDownBmp24ToBottomUp(const QByteArray& bytes)
{
    bool topDown = false;
    const auto layout = ReadAnyBmp24Layout(bytes, topDown);
    if (!layout || !topDown)
        return {};
    QByteArray bmp = NewBmp24(layout->width, layout->height);
    if (bmp.isEmpty())
        return {};
    const char* from = bytes.constData() + layout->dataStart;
    char* to = bmp.data() + kBmpHeaderSize;
    // Source row r lands at row height - 1 - r: with 3 rows, source rows 0, 1 and 2 go to 2, 1 and
    // 0.
    for (qint64 row = 0; row < layout->height; ++row)
        std::memcpy(
            to + (layout->height - 1 - row) * layout->rowSize, from + row * layout->rowSize, size_t(layout->rowSize));
    return bmp;
}

// Checks width * height * bytesPerPixel <= kMaxDecodeBytes by division, so the product never
// overflows; any non-positive argument fails.
bool FitsBudget(qint64 width, qint64 height, qint64 bytesPerPixel)
{
    return width > 0 && height > 0 && bytesPerPixel > 0 && width <= kMaxDecodeBytes / bytesPerPixel / height;
}

// Allocates a bottom-up 24-bit BMP with a filled header and uninitialised rows, so callers must
// write every row, padding included; empty past the budget.
QByteArray NewBmp24(qint64 width, qint64 height)
{
    if (!FitsBudget(width, height, kBmpBytesPerPixel))
        return {};
    const qint64 imageSize = BmpRowSize(width) * height;
    QByteArray bmp(kBmpHeaderSize + imageSize, Qt::Uninitialized);
    auto* p = reinterpret_cast<uchar*>(bmp.data());
    std::memset(p, 0, kBmpHeaderSize);
    p[0] = 'B';
    p[1] = 'M';
    WriteU32(p + 2, quint32(bmp.size()));
    WriteU32(p + 10, quint32(kBmpHeaderSize));
    WriteU32(p + 14, 40);
    WriteU32(p + 18, quint32(width));
    WriteU32(p + 22, quint32(height));
    WriteU16(p + 26, 1); // planes
    WriteU16(p + 28, 24);
    // Compression, at bytes 30 to 33, stays 0 from the memset, which BmpRowsArePresent reads as
    // uncompressed RGB.
    WriteU32(p + 34, quint32(imageSize));
    WriteU32(p + 38, 2835); // 72 dots per inch, in dots per metre
    WriteU32(p + 42, 2835);
    return bmp;
}

// Checks the first three bytes only; a file that starts right may still fail to decode.
bool LooksLikeJpeg(const QByteArray& bytes)
{
    return bytes.size() >= 3 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8 && uchar(bytes[2]) == 0xFF;
}

// Decodes a JPEG straight into a new bottom-up BMP. refused is set only when the header's size
// exceeds the budget; CMYK files and decode failures return empty with refused false.
QByteArray DecodeJpegToBmp(const QByteArray& jpeg, qint64 bytesPerPixel, bool& refused)
{
    refused = false;
    TurboJpeg decoder;
    if (!decoder.Read(jpeg))
        return {};
    const int width = decoder.width;
    const int height = decoder.height;
    if (!FitsBudget(width, height, bytesPerPixel)) {
        refused = true;
        return {};
    }
    if (decoder.Cmyk())
        return {};

    QByteArray bmp = NewBmp24(width, height);
    if (bmp.isEmpty())
        return {};
    auto* pixels = reinterpret_cast<uchar*>(bmp.data()) + kBmpHeaderSize;
    const qint64 rowSize = BmpRowSize(width);
    // TJFLAG_BOTTOMUP writes the last picture row first, matching the BMP, and rowSize as the
    // pitch puts each row where the BMP expects it.
    if (!decoder.Decode(pixels, width, int(rowSize), height, TJPF_BGR, TJFLAG_BOTTOMUP))
        return {};
    // NewBmp24 leaves the pad bytes after 3 * width uninitialised, so each row's padding is zeroed
    // here.
    const qint64 padding = rowSize - 3 * qint64(width);
    if (padding > 0) {
        for (qint64 row = 0; row < height; ++row)
            std::memset(pixels + row * rowSize + 3 * qint64(width), 0, size_t(padding));
    }
    return bmp;
}

// Decodes at the smallest eighth scale that still covers atLeast; empty for an empty box, CMYK, a
// scaled size above maxPixels or a failed decode.
QImage DecodeJpegScaled(const QByteArray& jpeg, QSize atLeast, qint64 maxPixels)
{
    TurboJpeg decoder;
    if (!atLeast.isValid() || atLeast.isEmpty() || !decoder.Read(jpeg) || decoder.Cmyk())
        return {};
    const int width = decoder.width;
    const int height = decoder.height;
    // The smallest of the decoder's M/8 scales that still covers the box.
    int eighths = 8;
    // For a 4000x3000 picture and a 1000x700 box, 2/8 gives 1000x750, which still covers, while
    // 1/8 gives 500x375, so eighths ends at 2.
    while (eighths > 1) {
        const tjscalingfactor smaller { eighths - 1, 8 };
        if (TJSCALED(width, smaller) < atLeast.width() || TJSCALED(height, smaller) < atLeast.height())
            break;
        --eighths;
    }
    const tjscalingfactor scale { eighths, 8 };
    if (qint64(TJSCALED(width, scale)) * TJSCALED(height, scale) > maxPixels)
        return {};
    QImage image(TJSCALED(width, scale), TJSCALED(height, scale), QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // BGRX is RGB32's byte order on a little-endian machine; the decoder sets X to 0xFF.
    if (!decoder.Decode(image.bits(), image.width(), int(image.bytesPerLine()), image.height(), TJPF_BGRX, 0))
        return {};
    return image;
}

// Compresses an RGB32 image with 4:4:4 chroma at the given quality; any other format returns
// empty, so the caller must convert first.
QByteArray EncodeJpegRgb32(const QImage& image, int quality)
{
    TjHandle handle(tjInitCompress());
    if (!handle || image.format() != QImage::Format_RGB32)
        return {};
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    const int result = tjCompress2(handle.get(), image.constBits(), image.width(), int(image.bytesPerLine()),
        image.height(), TJPF_BGRX, &jpeg, &jpegSize, TJSAMP_444, quality, 0);
    QByteArray bytes;
    if (result == 0)
        bytes = QByteArray(reinterpret_cast<const char*>(jpeg), qsizetype(jpegSize));
    tjFree(jpeg);
    return bytes;
}

// Compresses BGR rows given bottom row first, as a BMP stores them, at quality 75 with 4:2:0
// subsampling; sides above 65535 are turned away first.
QByteArray EncodeJpegFromBgr(const uchar* bottomRow, qint64 width, qint64 height, qint64 rowSize)
{
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
        return {};
    TjHandle handle(tjInitCompress());
    if (!handle)
        return {};
    uchar* jpeg = nullptr;
    unsigned long jpegSize = 0;
    const int result = tjCompress2(handle.get(), bottomRow, int(width), int(rowSize), int(height), TJPF_BGR, &jpeg,
        &jpegSize, TJSAMP_420, 75, TJFLAG_BOTTOMUP);
    QByteArray bytes;
    if (result == 0 && jpeg)
        bytes = QByteArray(reinterpret_cast<const char*>(jpeg), qsizetype(jpegSize));
    tjFree(jpeg);
    return bytes;
}

namespace {

// Writes width pixels as packed B, G, R bytes and drops alpha; out must hold 3 * width bytes.
void OpaqueToBgr(const QRgb* in, uchar* out, qint64 width)
{
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        // In memory a QRgb is already B, G, R, A: take three bytes of each. This pass is most of
        // what a PNG upload costs beyond its decode and encode, so it copies four bytes a pixel
        // (the fourth is overwritten by the next pixel) and lets the compiler unroll it.
        for (qint64 x = 0; x + 1 < width; ++x)
            std::memcpy(out + 3 * x, in + x, 4);
        // The last pixel copies only three bytes so nothing lands past 3 * width: with width 2,
        // pixel 0 writes bytes 0 to 3 and pixel 1 writes bytes 3 to 5.
        if (width > 0)
            std::memcpy(out + 3 * (width - 1), in + width - 1, 3);
    } else {
        for (qint64 x = 0; x < width; ++x) {
            out[3 * x] = uchar(qBlue(in[x]));
            out[3 * x + 1] = uchar(qGreen(in[x]));
            out[3 * x + 2] = uchar(qRed(in[x]));
        }
    }
}

// Premultiplied colour over white is c + (255 - a).
void OnWhiteToBgr(const QRgb* in, uchar* out, qint64 width)
{
    for (qint64 x = 0; x < width; ++x) {
        // At alpha 128 with premultiplied red 100, lift is 127 and red becomes 227; min stops
        // rounding from passing 255.
        const int lift = 255 - qAlpha(in[x]);
        out[3 * x] = uchar(std::min(255, qBlue(in[x]) + lift));
        out[3 * x + 1] = uchar(std::min(255, qGreen(in[x]) + lift));
        out[3 * x + 2] = uchar(std::min(255, qRed(in[x]) + lift));
    }
}

quint32 ReadU16(const QByteArray& bytes, qint64 offset)
{
    return uchar(bytes[offset]) | quint32(uchar(bytes[offset + 1])) << 8;
}

} // namespace

// The one rule for what outside bytes are: every reader of pictures asks it.
QByteArray DetectFormat(const QByteArray& bytes)
{
    // Only leading signature bytes are compared, and an empty result means none matched.
    if (bytes.startsWith("BM"))
        return "bmp";
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (LooksLikeJpeg(bytes))
        return "jpeg";
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return "gif";
    // WebP shares the RIFF container, so the form type at bytes 8 to 11 is checked too.
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return "webp";
    if (bytes.startsWith(QByteArrayLiteral("II*\0")) || bytes.startsWith(QByteArrayLiteral("MM\0*")))
        return "tiff";
    return {};
}

namespace {

// An uncompressed BMP must hold all its rows. Qt's reader allocates the whole picture from
// the header alone and makes up the missing rows, so a header of a few bytes could claim
// hundreds of megabytes of pixels.
bool BmpRowsArePresent(const QByteArray& bytes)
{
    if (bytes.size() < kBmpHeaderSize || ReadU32(bytes, 14) < 40)
        return true; // the old core header: 16-bit sizes, nothing worth guarding
    const qint64 dataStart = ReadU32(bytes, 10);
    const qint64 width = qint32(ReadU32(bytes, 18));
    const qint64 height = std::abs(qint64(qint32(ReadU32(bytes, 22))));
    const qint64 bitsPerPixel = ReadU16(bytes, 28);
    const quint32 compression = ReadU32(bytes, 30);
    constexpr quint32 kRgb = 0;
    constexpr quint32 kBitFields = 3;
    if (compression != kRgb && compression != kBitFields)
        return true; // run-length data is decoded, and bounded by the budget
    // Unlike the cases above, a bad width or depth fails here, since its rows could not be
    // measured.
    if (width <= 0 || bitsPerPixel <= 0 || bitsPerPixel > 64)
        return false;
    // Rows are padded to whole 32-bit words: width 10 at 24 bits is 240 bits, rounded up to 256,
    // giving 32 bytes.
    const qint64 rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    const qint64 room = bytes.size() - dataStart;
    // room < 0 means the pixels start past the end; the division avoids multiplying a forged
    // height.
    return room >= 0 && height <= room / rowBytes;
}

quint32 ReadBigU32(const QByteArray& bytes, qint64 offset)
{
    return quint32(uchar(bytes[offset])) << 24 | quint32(uchar(bytes[offset + 1])) << 16
        | quint32(uchar(bytes[offset + 2])) << 8 | uchar(bytes[offset + 3]);
}

// Every PNG chunk up to IEND must fit in the file. The PNG library allocates a chunk's
// declared length before it reads a byte of it, so a few hundred bytes could make it ask
// for gigabytes.
bool PngChunksFit(const QByteArray& bytes)
{
    constexpr qint64 kSignature = 8;
    constexpr qint64 kFraming = 12; // length, type, CRC
    qint64 at = kSignature;
    while (at + kFraming <= bytes.size()) {
        const qint64 length = ReadBigU32(bytes, at);
        // The length is compared with the space left, so a huge length cannot move at past the
        // end: with 100 bytes and at 8, a chunk may declare at most 80.
        if (length > bytes.size() - at - kFraming)
            return false;
        if (bytes.mid(at + 4, 4) == "IEND")
            return true;
        at += kFraming + length;
    }
    return false; // cut off before IEND
}

} // namespace

// Bytes per pixel of what the reader will produce, from its announced format; 8 when it cannot
// tell, and at least 1, so a 1-bit image counts as 1.
qint64 DecodedBytesPerPixel(const QImageReader& reader)
{
    const QImage::Format format = reader.imageFormat();
    if (format == QImage::Format_Invalid)
        return 8;
    return std::max(1, QImage::toPixelFormat(format).bitsPerPixel() / 8);
}

bool StructureIsSound(const QByteArray& bytes, const QByteArray& format)
{
    if (format == "bmp")
        return BmpRowsArePresent(bytes);
    if (format == "png")
        return PngChunksFit(bytes);
    return true;
}

// Decodes detected formats through QImageReader, where workBytesPerPixel adds the caller's own
// per-pixel needs to the budget. The size is checked from the header and again on the result,
// since the header may not give one.
QImage DecodeWithQt(const QByteArray& bytes, qint64 workBytesPerPixel)
{
    const QByteArray format = DetectFormat(bytes);
    if (format.isEmpty() || !StructureIsSound(bytes, format))
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    // The reader is forced to the detected format with sniffing off, so Qt cannot pick a reader
    // the guards did not screen.
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    // An invalid size means the reader could not tell, so decoding goes ahead and the result is
    // checked instead.
    if (size.isValid() && !FitsBudget(size.width(), size.height(), DecodedBytesPerPixel(reader) + workBytesPerPixel))
        return {};
    QImage image;
    if (!reader.read(&image) || image.isNull()
        || !FitsBudget(image.width(), image.height(), std::max(1, image.depth() / 8) + workBytesPerPixel))
        return {};
    return image;
}

// Turns any QImage into a bottom-up 24-bit BMP, compositing transparent pixels onto white and
// copying opaque ones; empty for a null image, one over budget or a failed conversion.
QByteArray ImageToBmp24(const QImage& image)
{
    if (image.isNull())
        return {};
    const qint64 width = image.width();
    const qint64 height = image.height();
    QByteArray bmp = NewBmp24(width, height);
    if (bmp.isEmpty())
        return {};
    const bool alpha = image.hasAlphaChannel();
    // Premultiplied ARGB is what the c + (255 - a) rule expects; RGB32 is the layout OpaqueToBgr
    // copies from.
    const QImage source = image.convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (source.isNull())
        return {};
    const qint64 rowSize = BmpRowSize(width);
    auto* pixels = reinterpret_cast<uchar*>(bmp.data()) + kBmpHeaderSize;
    for (qint64 y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(int(y)));
        uchar* out = pixels + (height - 1 - y) * rowSize;
        if (alpha)
            OnWhiteToBgr(in, out, width);
        else
            OpaqueToBgr(in, out, width);
        std::memset(out + 3 * width, 0, size_t(rowSize - 3 * width));
    }
    return bmp;
}

// Copies a bottom-up 24-bit BMP's rows into a top-down BGR888 image; layout must come from
// ReadBmp24Layout on these same bytes.
QImage BmpToImage(const QByteArray& bmp, const BmpLayout& layout)
{
    QImage image(int(layout.width), int(layout.height), QImage::Format_BGR888);
    if (image.isNull())
        return {};
    const auto* pixels = reinterpret_cast<const uchar*>(bmp.constData()) + layout.dataStart;
    for (qint64 y = 0; y < layout.height; ++y)
        std::memcpy(
            image.scanLine(int(y)), pixels + (layout.height - 1 - y) * layout.rowSize, size_t(3 * layout.width));
    return image;
}

// Composites an image with alpha onto white in RGB32 by the premultiplied rule; images without
// alpha are returned as they are.
QImage Flattened(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    if (flat.isNull())
        return {};
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(flat.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int lift = 255 - qAlpha(in[x]);
            out[x] = qRgb(std::min(255, qRed(in[x]) + lift), std::min(255, qGreen(in[x]) + lift),
                std::min(255, qBlue(in[x]) + lift));
        }
    }
    return flat;
}

// Encodes into memory through QImageWriter; empty when the buffer cannot open or the writer fails.
QByteArray EncodeWithQt(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        return {};
    buffer.close();
    return bytes;
}

namespace {

// giflib's output callback: UserData is the QByteArray passed to EGifOpen, and returning length
// reports every byte as written.
int AppendToByteArray(GifFileType* gif, const GifByteType* data, int length)
{
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

} // namespace

// Writes a single-frame GIF quantised by giflib to at most 256 colours, with pixels below alpha
// 128 fully transparent through a reserved index; sides above 65535 are refused.
QByteArray EncodeGif(const QImage& image)
{
    if (image.isNull() || image.width() > 65535 || image.height() > 65535)
        return {};
    const unsigned width = unsigned(image.width());
    const unsigned height = unsigned(image.height());
    const size_t count = size_t(width) * height;
    // ARGB32 is not premultiplied, so the quantiser sees true colours even where alpha is low.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    std::vector<GifByteType> red(count), green(count), blue(count), indices(count);
    bool transparent = false;
    for (unsigned y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(int(y)));
        for (unsigned x = 0; x < width; ++x) {
            const size_t i = size_t(y) * width + x;
            red[i] = GifByteType(qRed(in[x]));
            green[i] = GifByteType(qGreen(in[x]));
            blue[i] = GifByteType(qBlue(in[x]));
            transparent = transparent || qAlpha(in[x]) < 128;
        }
    }
    // Index 255 is kept for transparency when the picture has any.
    GifColorType palette[256] = {};
    // With transparency the quantiser gets 255 colours, so its indices stop at 254 and 255 stays
    // free.
    int colours = transparent ? 255 : 256;
    if (GifQuantizeBuffer(width, height, &colours, red.data(), green.data(), blue.data(), indices.data(), palette)
        != GIF_OK)
        return {};
    constexpr GifByteType kTransparentIndex = 255;
    if (transparent) {
        // Transparent pixels are overwritten after quantising, so their colours still took part in
        // choosing the palette.
        for (unsigned y = 0; y < height; ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(int(y)));
            for (unsigned x = 0; x < width; ++x) {
                if (qAlpha(in[x]) < 128)
                    indices[size_t(y) * width + x] = kTransparentIndex;
            }
        }
    }

    QByteArray bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, AppendToByteArray, &error);
    if (!gif)
        return {};
    ColorMapObject* map = GifMakeMapObject(256, palette);
    bool ok = map != nullptr;
    // Passing true selects GIF89, which the transparency extension needs.
    EGifSetGifVersion(gif, transparent);
    ok = ok && EGifPutScreenDesc(gif, int(width), int(height), 8, 0, map) == GIF_OK;
    if (ok && transparent) {
        GraphicsControlBlock control {};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.TransparentColor = kTransparentIndex;
        GifByteType extension[4] = {};
        const size_t length = EGifGCBToExtension(&control, extension);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, int(width), int(height), false, nullptr) == GIF_OK;
    for (unsigned y = 0; ok && y < height; ++y)
        ok = EGifPutLine(gif, indices.data() + size_t(y) * width, int(width)) == GIF_OK;
    // The file is closed even after a failure, freeing giflib's state; ok then combines both
    // results.
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    GifFreeMapObject(map);
    return ok ? bytes : QByteArray();
}

} // namespace skysail::codecs
