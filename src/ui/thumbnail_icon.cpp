#include "ui/thumbnail_icon.h"

#include "services/thumbnail_maker.h"

#include <QApplication>
#include <QCache>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <memory>

namespace skysail {
namespace {

// Unpacked thumbnails by key, in kilobytes: a hundred at the usual scale, more than any list
// shows at once at any scale.
constexpr int kUnpackedKb = 4 * 1024;

QCache<quint64, QPixmap>& Unpacked()
{
    // Never destroyed with the statics (pixmaps outlive no application): emptied as the
    // application goes.
    static QCache<quint64, QPixmap>* const cache = [] {
        auto* made = new QCache<quint64, QPixmap>(kUnpackedKb);
        qAddPostRoutine([] { Unpacked().clear(); });
        return made;
    }();
    return *cache;
}

int CostKb(const QPixmap& pixmap)
{
    return int(qint64(pixmap.width()) * pixmap.height() * 4 / 1024) + 1;
}

// Shared by an icon and its copies; its unpacked picture goes with the last of them.
struct Packed
{
    Packed(QByteArray bytes, int side, qreal ratio)
        : bytes(std::move(bytes))
        , side(side)
        , ratio(ratio)
    { }
    ~Packed() { Unpacked().remove(key); }
    Packed(const Packed&) = delete;
    Packed& operator=(const Packed&) = delete;

    QPixmap Picture() const
    {
        if (const QPixmap* kept = Unpacked().object(key))
            return *kept;
        QPixmap picture = QPixmap::fromImage(PaddedThumbnail(UnpackThumbnail(bytes), side));
        Unpacked().insert(key, new QPixmap(picture), CostKb(picture));
        return picture;
    }

    const QByteArray bytes;
    const int side; // device pixels
    const qreal ratio;
    const quint64 key = [] {
        static quint64 next = 0;
        return ++next;
    }();
};

class ThumbnailEngine final : public QIconEngine
{
public:
    explicit ThumbnailEngine(std::shared_ptr<const Packed> packed)
        : m_packed(std::move(packed))
    { }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int logical = qRound(m_packed->side / m_packed->ratio);
        return QSize(logical, logical).scaled(size.boundedTo(QSize(logical, logical)), Qt::KeepAspectRatio);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        QPixmap picture = m_packed->Picture();
        if (size.width() < picture.width() || size.height() < picture.height())
            picture = picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (mode != QIcon::Normal && QApplication::style() != nullptr) {
            // Selected and disabled rows tint it, as the style does for any icon.
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            picture = QApplication::style()->generatedIconPixmap(mode, picture, &option);
        }
        return picture;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatio() : 1;
        painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        const int logical = qRound(m_packed->side / m_packed->ratio);
        return { QSize(logical, logical) };
    }

    QIconEngine* clone() const override { return new ThumbnailEngine(m_packed); }
    QString key() const override { return QStringLiteral("skysail-thumbnail"); }
    bool isNull() override { return false; }

private:
    const std::shared_ptr<const Packed> m_packed;
};

} // namespace

QImage PaddedThumbnail(const QImage& picture, int side)
{
    QImage thumbnail(side, side, QImage::Format_ARGB32_Premultiplied);
    thumbnail.fill(Qt::transparent);
    if (!picture.isNull()) {
        // Palette, grey, 16-bit and CMYK pictures become plain colours before they are drawn.
        const QImage fitted = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&thumbnail);
        painter.drawImage((side - fitted.width()) / 2, (side - fitted.height()) / 2, fitted);
    }
    return thumbnail;
}

QIcon ThumbnailIcon(const QImage& picture, QByteArray packed, int side, qreal devicePixelRatio)
{
    auto shared = std::make_shared<const Packed>(std::move(packed), side, std::max<qreal>(devicePixelRatio, 1));
    const QPixmap made = QPixmap::fromImage(PaddedThumbnail(picture, side));
    Unpacked().insert(shared->key, new QPixmap(made), CostKb(made));
    return QIcon(new ThumbnailEngine(std::move(shared)));
}

} // namespace skysail
