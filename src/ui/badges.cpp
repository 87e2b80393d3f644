/*
 * Maps each badge to its compiled-in resource and loads stored pictures through QPixmapCache,
 * keyed by the name actually read, so a plain picture and its @2x twin are cached apart.
 */
#include "ui/badges.h"

#include <QFile>
#include <QImageReader>
#include <QPixmapCache>
#include <QString>

namespace skysail {
namespace {

QString BadgeResource(Badge badge)
{
    switch (badge) {
    case Badge::Drop:
        return QStringLiteral(":/badge_drop.png");
    case Badge::Uploading:
        return QStringLiteral(":/badge_uploading.png");
    case Badge::Done:
        return QStringLiteral(":/badge_done.png");
    case Badge::Failed:
        return QStringLiteral(":/badge_failed.png");
    case Badge::Stopped:
        return QStringLiteral(":/badge_stopped.png");
    }
    // Reached only for a value outside the enum; an empty name, from which no picture is read.
    return {};
}

} // namespace

QPixmap StoredPicture(const QString& resource, qreal devicePixelRatio)
{
    QString name = resource;
    qreal ratio = 1;
    if (devicePixelRatio > 1) {
        const qsizetype dot = resource.lastIndexOf(u'.');
        const QString twin = resource.left(dot) + QStringLiteral("@2x") + resource.mid(dot);
        if (QFile::exists(twin)) {
            name = twin;
            ratio = 2;
        }
    }
    QPixmap picture;
    if (QPixmapCache::find(name, &picture))
        return picture;
    // The format is the text after the last dot, e.g. "png"; auto-detection is off so no other
    // plugin is asked.
    QImageReader reader(name, name.section(u'.', -1).toLatin1());
    reader.setAutoDetectImageFormat(false);
    picture = QPixmap::fromImage(reader.read());
    // Ratio 2 for the twin makes Qt draw it at the plain picture's logical size.
    picture.setDevicePixelRatio(ratio);
    QPixmapCache::insert(name, picture);
    return picture;
}

QPixmap BadgePicture(Badge badge, qreal devicePixelRatio)
{
    return StoredPicture(BadgeResource(badge), devicePixelRatio);
}

QIcon TrayIconPicture()
{
    return QIcon(StoredPicture(QStringLiteral(":/tray.ico")));
}

} // namespace skysail
