#pragma once

#include "upload/pass_view.h"

#include <QIcon>
#include <QPixmap>

namespace skysail {

// The stored picture of each badge (104 by 25, with alpha), compiled in as a resource. At a
// device pixel ratio above 1 the picture drawn at twice the size (208 by 50, its own pixel
// ratio 2), so a scaled screen shows it sharp. A null pixmap only when the build lacks it.
QPixmap BadgePicture(Badge badge, qreal devicePixelRatio = 1);

// The tray icon's stored picture (one 32 by 32 image).
QIcon TrayIconPicture();

// A picture compiled into the program, read by the decoder its name says. Letting Qt guess
// the format would load every image plugin at start to ask each one, for nothing. Above a
// device pixel ratio of 1 its "@2x" twin where there is one.
QPixmap StoredPicture(const QString& resource, qreal devicePixelRatio = 1);

} // namespace skysail
