#include "history/history_thumbnail.h"

#include "history/history_record.h"
#include "services/picture_reader.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

namespace skysail {
namespace {

// A picture over this is recorded without a thumbnail rather than decoded (a JPEG counts at
// the reduced scale it is decoded at).
constexpr PictureBudget kThumbnailBudget { 40'000'000, qint64(1) << 30 };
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
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kJpegQuality);
    // Huffman tables made for the picture: a third off a thumbnail this small, where the
    // standard tables are half the file.
    writer.setOptimizedWrite(true);
    if (!writer.write(flat))
        return {};
    return jpeg;
}

} // namespace

PictureFacts ReadPictureFacts(const QByteArray& bytes)
{
    PictureFacts facts;
    const ReadPicture picture = ReadPictureBytes(bytes, kThumbnailBudget, QSize(kThumbnailSide, kThumbnailSide));
    if (picture.fullSize.isValid()) {
        facts.width = picture.fullSize.width();
        facts.height = picture.fullSize.height();
    }
    if (!picture.image.isNull())
        facts.thumbnail = EncodeThumbnail(picture.image);
    return facts;
}

} // namespace skysail
