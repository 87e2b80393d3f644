/*
 * Builds the file list widget and, on each viewport resize, narrows its one visible column to fit
 * the viewport, so the list needs no sideways scrolling.
 */
#include "ui/file_list.h"

#include "ui/plain_header.h"

#include <QEvent>

#include <algorithm>

namespace skysail {

FileList::FileList(int thumbnailSize, QWidget* parent)
    : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("超级列表框_文件列表框"));
    setHeader(new PlainHeader(this));
    setColumnCount(2);
    setHeaderLabels({ QStringLiteral("文件列表"), QString() });
    setColumnWidth(0, kColumnWidth);
    setColumnHidden(1, true);
    setIconSize(QSize(thumbnailSize, thumbnailSize));
    setRootIsDecorated(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setWordWrap(true);
    setTextElideMode(Qt::ElideMiddle);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// If the viewport is 180 pixels wide, the column becomes min(195, 180) = 180; at 210 pixels it
// stays 195.
bool FileList::viewportEvent(QEvent* event)
{
    // The vertical scroll bar comes and goes with the rows, and the viewport with it.
    if (event->type() == QEvent::Resize)
        setColumnWidth(0, std::min(kColumnWidth, viewport()->width()));
    return QTreeWidget::viewportEvent(event);
}

} // namespace skysail
