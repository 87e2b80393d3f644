#pragma once

#include "settings/settings_folder.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>

namespace skysail {

// The answer of PrepareForUpload for bytes that are no picture; the client returns it as its
// row text without sending anything.
inline const QString kEmptyImageError = QStringLiteral("检测到空字节，图片有误！");

// The answer of PrepareForUpload when the watermark picture cannot be stamped (empty, or no
// picture): the image is not uploaded unmarked. Holds "误", so the pass ends failed.
inline const QString kBadWatermarkError = QStringLiteral("水印图片有误，未上传");

// What one check or conversion may hold for a picture: its decoded pixels and every work
// buffer of the conversion together (a JPEG upload of a 24-bit BMP: the rows, the encoder's
// worst-case output and its copy, 9 bytes a pixel, so about 119 megapixels). The sizes come
// from the headers and are checked before anything is allocated; a picture past the budget is
// treated as no picture, so a forged header of a few bytes cannot make the program hold
// gigabytes. Pictures that go through Qt's readers (all but JPEG and 24-bit BMP) also stop at
// Qt's own limit (QImageReader::allocationLimit(), 128 MiB a picture in Qt 6.4), which is left
// as Qt sets it: it guards every other reader in the program as well.
inline constexpr qint64 kMaxDecodeBytes = 1024LL * 1024 * 1024;

// The key colour of the watermark: mark pixels of this colour (red + 256 × green +
// 65536 × blue) are left out.
inline constexpr int kWhiteKey = 0xFFFFFF;

// Output formats of ConvertImage.
inline constexpr int kModeBmp = 1;
inline constexpr int kModeJpeg = 2;
inline constexpr int kModeGif = 3;
inline constexpr int kModeTiff = 4;
inline constexpr int kModePng = 5;

// Leaves a bottom-up BMP with 24 bits per pixel as it is, turns a top-down one bottom-up, and
// turns any other picture (JPEG, PNG, GIF, WebP, TIFF, other BMP depths) into a 24-bit
// bottom-up BMP: transparency laid on white, the first frame of an animation. Bytes that do
// not decode, empty bytes, uncompressed BMPs whose rows are not all in the bytes, and pictures
// past kMaxDecodeBytes become empty bytes.
void CheckImage(QByteArray& bytes);

// A copy of `image` with the pixels of `mark` stamped in, both 24-bit BMPs; mark pixels of
// the key colour (white when not given) are skipped. By default the mark sits 20 pixels from
// the right and bottom edges; left and top count from the image's top-left corner, negative
// values become 0, and the mark is clipped to the image. Empty bytes when either picture is
// not a 24-bit bottom-up BMP whose headers agree with its length.
QByteArray OverlayWatermark(const QByteArray& image, const QByteArray& mark, std::optional<int> left = {},
    std::optional<int> top = {}, std::optional<int> key = {});

struct ConvertOptions
{
    // When not blank, the encoded bytes are also written to this file; the mode's extension
    // (".jpg", ".png", ...) is appended unless the name already ends in it, in any case.
    QString fileName;
    // Lay a transparent picture on white first (BMP and JPEG output always are).
    bool flatten = false;
};

// Re-encodes `source` as BMP (24-bit), JPEG (quality 75, 4:2:0), GIF (256 colours), TIFF or
// PNG, by mode 1 to 5. True and `output` replaced when it worked; false with `output` and the
// file left as they were when the source is shorter than 3 bytes, does not decode (past
// kMaxDecodeBytes included), the mode is none of the five, or the file cannot be written. `source` and `output` may be
// the same.
bool ConvertImage(const QByteArray& source, int mode, QByteArray& output, const ConvertOptions& options = {});
bool ConvertImage(const QByteArray& source, int mode, const ConvertOptions& options = {});

// The class identifier in `text` ("{557CF401-1A04-11D3-9A73-0000F81EF32E}"); null when the
// text is not one. Encoders are known by these identifiers, one per mode.
QUuid EncoderClsid(const QString& text);

// Watermarks an upload: CheckImage, the mark stamped in the bottom-right corner, re-encoded
// as JPEG. Empty text when done (the image then holds the JPEG, or the stamped BMP when the
// encoder failed). With the image left empty: kEmptyImageError when the image is no picture,
// kBadWatermarkError when the mark is empty or no picture (a mark of another format or depth
// is converted first). Takes the watermark picture as a parameter so callers pass their
// snapshot.
QString PrepareForUpload(QByteArray& image, const QByteArray& watermarkPicture);

// The built-in default watermark, a 273 × 80 PNG compiled into the program.
QByteArray BuiltInWatermark();

// Start-up, when no watermark could be read: the built-in picture through CheckImage becomes
// the program-wide WatermarkPicture, and the folder's watermark file when that is missing or
// empty (replaced whole; a failed write is silent). A file that is there but cannot be read
// (permissions, a dangling link, no regular file) is the user's and is left as it is.
// Returns the picture.
QByteArray EnsureDefaultWatermark(const SettingsFolder& folder);

} // namespace skysail
