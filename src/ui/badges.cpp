#include "ui/badges.h"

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
    }
    return {};
}

} // namespace

QPixmap StoredPicture(const QString& resource)
{
    QPixmap picture;
    if (QPixmapCache::find(resource, &picture))
        return picture;
    QImageReader reader(resource, resource.section(u'.', -1).toLatin1());
    reader.setAutoDetectImageFormat(false);
    picture = QPixmap::fromImage(reader.read());
    QPixmapCache::insert(resource, picture);
    return picture;
}

QPixmap BadgePicture(Badge badge)
{
    return StoredPicture(BadgeResource(badge));
}

QIcon TrayIconPicture()
{
    return QIcon(StoredPicture(QStringLiteral(":/tray.ico")));
}

} // namespace skysail
