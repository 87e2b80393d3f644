#include "history/history_thumbnail.h"

#include "history/history_record.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>

namespace skysail {
namespace {

// A picture this big is recorded without a thumbnail rather than decoded: its pixels
// alone would take 160 MB.
constexpr qint64 kMaxPixels = 40'000'000;
constexpr int kJpegQuality = 75;

QByteArray EncodeThumbnail(const QImage& picture)
{
    QImage flat(picture.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, picture);
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!flat.save(&buffer, "JPEG", kJpegQuality))
        return {};
    return jpeg;
}

} // namespace

PictureFacts ReadPictureFacts(const QByteArray& bytes)
{
    PictureFacts facts;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return facts;
    facts.width = size.width();
    facts.height = size.height();
    if (static_cast<qint64>(size.width()) * size.height() > kMaxPixels)
        return facts;
    const QSize box(kThumbnailSide, kThumbnailSide);
    const QSize target = size.width() > kThumbnailSide || size.height() > kThumbnailSide
        ? size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1))
        : size;
    // The JPEG reader decodes straight at a fraction of the size; the others decode whole
    // (within the pixel budget above) and are scaled after.
    if (reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(target);
    QImage picture = reader.read();
    if (picture.isNull())
        return facts;
    if (picture.size() != target)
        picture = picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    facts.thumbnail = EncodeThumbnail(picture);
    return facts;
}

} // namespace skysail
