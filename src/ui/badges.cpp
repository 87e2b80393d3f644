#include "ui/badges.h"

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

QPixmap BadgePicture(Badge badge)
{
    // QPixmap's file constructor goes through QPixmapCache, so repeated calls do not decode again.
    return QPixmap(BadgeResource(badge));
}

QIcon TrayIconPicture()
{
    return QIcon(QStringLiteral(":/tray.ico"));
}

} // namespace skysail
