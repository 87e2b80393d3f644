#pragma once

#include <QTreeWidget>

namespace skysail {

// The file list 超级列表框_文件列表框: one row per file taken in, its name beside a 100 by 100
// thumbnail, and a hidden second column with the full path of a float-window drop. Long
// names wrap beside the thumbnail, where there is room for several lines, and what still does
// not fit is cut in the middle (the numbers that tell photos of one series apart are at the
// end). The column is 195 pixels wide, narrower only when the vertical scroll bar leaves less:
// the list never scrolls sideways.
class FileList final : public QTreeWidget
{
    Q_OBJECT

public:
    explicit FileList(int thumbnailSize, QWidget* parent = nullptr);

    static constexpr int kColumnWidth = 195;

protected:
    bool viewportEvent(QEvent* event) override;
};

} // namespace skysail
