#pragma once

#include "ui/float_face.h"

#include <QList>
#include <QPoint>
#include <QStringList>
#include <QUrl>

class QMimeData;
class QWidget;

namespace skysail::test {

// The float window as the main window sees it: every badge and call written down.
class RecordingFloat final : public FloatFace
{
public:
    void ShowBadge(Badge badge) override { badges.append(badge); }
    void SetItemVisible(FloatItem item, bool visible) override { items[static_cast<int>(item)] = visible; }
    void SetHostMark(HostKind host, bool on) override { hostMarks[static_cast<int>(host)] = on; }
    void SetFormatMark(LinkFormat format, bool on) override { formatMarks[static_cast<int>(format)] = on; }
    void Open() override { ++opened; }

    QList<Badge> badges;
    bool items[2] = { true, true };
    bool hostMarks[3] = {};
    bool formatMarks[3] = {};
    int opened = 0;
};

// Drags the data over the widget and drops it there, as a file manager or a browser would:
// the enter first (a drop without an accepted enter is ignored), then the drop. Whether the
// widget took the drop.
bool DropOn(QWidget& target, const QMimeData& data, QPoint at = QPoint(10, 10));
// The same with local files.
bool DropFilesOn(QWidget& target, const QStringList& paths, QPoint at = QPoint(10, 10));

} // namespace skysail::test
