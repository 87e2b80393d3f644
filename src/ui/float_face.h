#pragma once

#include "settings/kinds.h"
#include "upload/pass_view.h"

namespace skysail {

// What the main window asks of the float window: its badge, its two menu items that a
// pass withdraws, its six check marks, and to be opened.
class FloatFace
{
public:
    virtual ~FloatFace() = default;
    virtual void ShowBadge(Badge badge) = 0;
    virtual void SetItemVisible(FloatItem item, bool visible) = 0;
    virtual void SetHostMark(HostKind host, bool on) = 0;
    virtual void SetFormatMark(LinkFormat format, bool on) = 0;
    virtual void Open() = 0;
};

} // namespace skysail
