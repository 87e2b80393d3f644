#include "services/picture_reader.h"

#include "platform/regular_file_qt.h"
#include "services/image_codecs.h"
#include "services/jpeg_header.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace skysail {
namespace {

ReadPicture Refused(PictureRefusal refusal, QSize fullSize = {})
{
    ReadPicture result;
    result.refusal = refusal;
    result.fullSize = fullSize;
    return result;
}

qint64 Pixels(QSize size)
{
    return size.isValid() ? qint64(size.width()) * size.height() : 0;
}

// Qt's GIF reader states the first frame's size but makes a picture of the logical screen,
// which the header gives separately: the larger of the two counts.
QSize GifCanvas(const QByteArray& bytes, QSize frame)
{
    if (bytes.size() < 10)
        return frame;
    const int width = uchar(bytes[6]) | uchar(bytes[7]) << 8;
    const int height = uchar(bytes[8]) | uchar(bytes[9]) << 8;
    return frame.expandedTo(QSize(width, height));
}

// What a scaled JPEG read decodes: libjpeg scales by M/8 (M from 1 to 8), the smallest M that
// still covers the target, and the reader then scales that to the target.
qint64 ScaledJpegPixels(QSize whole, QSize target)
{
    const double factor = std::min(double(whole.width()) / target.width(), double(whole.height()) / target.height());
    const qint64 eighths = std::clamp<qint64>(qint64(std::ceil(8 / factor)), 1, 8);
    const qint64 width = (whole.width() * eighths + 7) / 8;
    const qint64 height = (whole.height() * eighths + 7) / 8;
    return width * height + Pixels(target);
}

} // namespace

QSize Fitted(QSize size, QSize box)
{
    if (!box.isValid() || box.isEmpty() || (size.width() <= box.width() && size.height() <= box.height()))
        return size;
    return size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QByteArray PictureFormat(const QByteArray& bytes)
{
    return codecs::DetectFormat(bytes);
}

ReadPicture ReadPictureBytes(const QByteArray& bytes, const PictureBudget& budget, QSize fitInto)
{
    if (bytes.size() > budget.maxFileBytes)
        return Refused(PictureRefusal::TooLarge);
    const QByteArray format = codecs::DetectFormat(bytes);
    if (format.isEmpty() || !codecs::StructureIsSound(bytes, format))
        return Refused(PictureRefusal::NotAPicture);

    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return Refused(PictureRefusal::NotAPicture);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    QSize whole = reader.size();
    // Without a size in the header nothing can be known of the cost before decoding.
    if (!whole.isValid() || whole.isEmpty())
        return Refused(PictureRefusal::NotAPicture);
    if (format == "gif")
        whole = GifCanvas(bytes, whole);

    const QSize target = Fitted(whole, fitInto) != whole ? Fitted(whole, fitInto) : QSize();
    // Only the JPEG reader decodes scaled; the others (GIF among them) decode the whole picture
    // and scale it afterwards, so the whole picture counts.
    const bool scaledDecode = format == "jpeg" && target.isValid();
    qint64 cost = Pixels(whole) + Pixels(target);
    if (scaledDecode) {
        cost = ScaledJpegPixels(whole, target);
        // A progressive JPEG (arithmetic-coded ones included): libjpeg keeps the coefficients
        // of the whole picture, about as many bytes as its pixels, however small the picture
        // it decodes.
        if (ReadJpegHeader(bytes).progressive)
            cost = std::max(cost, Pixels(whole));
    }
    if (cost > budget.maxPixels)
        return Refused(PictureRefusal::TooLarge, whole);

    QImage image;
    // TurboJPEG straight at the scale, without the reader's detours; Qt's reader for what it
    // cannot decode (CMYK) or gives up on.
    if (scaledDecode)
        image = codecs::DecodeJpegScaled(bytes, target, budget.maxPixels);
    if (image.isNull()) {
        if (scaledDecode)
            reader.setScaledSize(target);
        if (!reader.read(&image) || image.isNull())
            return Refused(PictureRefusal::NotAPicture, whole);
    }
    // A reader may make another picture than its header said: the budget and the box hold
    // for it too.
    if (Pixels(image.size()) > budget.maxPixels)
        return Refused(PictureRefusal::TooLarge, whole);
    const QSize fitted = Fitted(image.size(), fitInto);
    if (image.size() != fitted) {
        // Qt scales a 1-bit picture as 1-bit and drops its palette (a red and blue picture
        // comes out black): plain colours first, for every palette and grey format alike.
        if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
            image = image.convertToFormat(
                image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    ReadPicture result;
    result.image = std::move(image);
    result.fullSize = whole;
    return result;
}

ReadPicture ReadPictureFile(const QString& path, const PictureBudget& budget, QSize fitInto)
{
    FileReadStatus status = FileReadStatus::Unreadable;
    const QByteArray bytes = ReadRegularFile(path, budget.maxFileBytes, &status);
    if (status == FileReadStatus::TooLarge)
        return Refused(PictureRefusal::TooLarge);
    if (status != FileReadStatus::Ok)
        return Refused(PictureRefusal::Unreadable);
    return ReadPictureBytes(bytes, budget, fitInto);
}

} // namespace skysail
