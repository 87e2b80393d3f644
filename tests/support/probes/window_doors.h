#pragma once

// The doors of the windows for the hostile-input probe: each takes one file once, as a person
// would, and then runs the pass that file leads to, if any. What the door showed, on one line:
//
//   file CAPTION / REASON links ROWS     (a drop, a paste: the first file row, the reason its
//                                         tooltip gives or "-", the link rows after the pass)
//   message TEXT, or taken WxH           (the watermark choice)

#include "services/endpoints.h"

#include <QString>

#include <string>

namespace skysail::probe {

std::string DropOnMainWindow(const QString& path, const QString& home, const Endpoints& endpoints);
std::string DropOnFloatWindow(const QString& path, const QString& home, const Endpoints& endpoints);
std::string PasteOnMainWindow(const QString& path, const QString& home, const Endpoints& endpoints);
std::string ChooseWatermark(const QString& path, const QString& home);

} // namespace skysail::probe
