#pragma once

#include "upload/pass_view.h"

#include <QIcon>
#include <QPixmap>

namespace skysail {

// The stored picture of each badge (104 by 25, with alpha), compiled in as a resource.
// A null pixmap only when the build lacks the resource.
QPixmap BadgePicture(Badge badge);

// The tray icon's stored picture (one 32 by 32 image).
QIcon TrayIconPicture();

// A picture compiled into the program, read by the decoder its name says. Letting Qt guess
// the format would load every image plugin at start to ask each one, for nothing.
QPixmap StoredPicture(const QString& resource);

} // namespace skysail
