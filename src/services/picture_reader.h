#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace skysail {

// What one use of a picture may cost: the pixels decoded (four bytes each) and the bytes read
// before decoding. Each place that shows a picture keeps its own budget; a picture over it is
// refused from its header, before a pixel is decoded.
struct PictureBudget
{
    qint64 maxPixels = 0;
    qint64 maxFileBytes = 0;
};

enum class PictureRefusal
{
    None,
    Unreadable, // the file is missing, no regular file, or cannot be read
    NotAPicture, // none of the accepted formats, or damaged beyond reading
    TooLarge, // over the budget, in bytes or in pixels
};

struct ReadPicture
{
    QImage image; // null unless refusal is None
    PictureRefusal refusal = PictureRefusal::None;
    QSize fullSize; // as the header states it, when it could be read (also when refused)
};

// A picture of `size` fitted into `box`, keeping its aspect and at least a pixel each way; never
// enlarged, and as it is for an invalid or empty box.
QSize Fitted(QSize size, QSize box);

// "bmp", "png", "jpeg", "gif", "webp" or "tiff" when the first bytes are one of the pictures
// the program accepts; empty otherwise.
QByteArray PictureFormat(const QByteArray& bytes);

// A picture from outside (a dropped file, a download, a captcha) within a budget. The format
// is decided from the content (BMP, PNG, JPEG, GIF, WebP, TIFF; the first frame of an
// animation), whatever the name says. The size in the header is checked against the budget
// before anything is decoded, and a header that states none is refused. With `fitInto` valid,
// a larger picture comes back scaled down into it, keeping its aspect; a JPEG is decoded
// scaled, so a photo far over the budget in whole pixels may still fit it. A smaller picture
// is never enlarged.
ReadPicture ReadPictureBytes(const QByteArray& bytes, const PictureBudget& budget, QSize fitInto = {});
// The same for a file, read only when it is a regular file within budget.maxFileBytes.
ReadPicture ReadPictureFile(const QString& path, const PictureBudget& budget, QSize fitInto = {});

} // namespace skysail
