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

// The widget that a drag over that point of the window goes to, as Qt picks it: the widget
// under the point or the nearest parent that takes drops; null when none does.
QWidget* DropTargetAt(QWidget& window, QPoint at);

// Drags the data over that point of the window and drops it there, as a file manager or a
// browser would, to the widget Qt hands it to (DropTargetAt; a refused enter goes on to its
// parents): the enter first, a move, then the drop (a drop without an accepted enter and
// move never comes). Whether it was taken.
bool DropOn(QWidget& window, const QMimeData& data, QPoint at = QPoint(10, 10));
// The same with local files.
bool DropFilesOn(QWidget& window, const QStringList& paths, QPoint at = QPoint(10, 10));

} // namespace skysail::test
