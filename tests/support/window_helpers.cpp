#include "support/window_helpers.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

namespace skysail::test {

QWidget* DropTargetAt(QWidget& window, QPoint at)
{
    // As Qt's own delivery: the widget under the point, or the nearest of its parents within
    // the window that takes drops.
    QWidget* widget = window.childAt(at);
    if (widget == nullptr)
        widget = &window;
    while (widget != nullptr && widget != &window && !widget->isWindow() && !widget->acceptDrops())
        widget = widget->parentWidget();
    return widget != nullptr && widget->acceptDrops() ? widget : nullptr;
}

bool DropOn(QWidget& window, const QMimeData& data, QPoint at)
{
    QWidget* target = DropTargetAt(window, at);
    if (target == nullptr)
        return false;
    const QPoint local = target->mapFrom(&window, at);
    // The enter goes to that widget; QApplication offers it to the parents in turn while it
    // is refused, and the one that accepts it gets the move and the drop (wherever they are
    // sent). A move that is refused ends the drag with a leave, and no drop comes.
    QDragEnterEvent enter(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    move.setDropAction(enter.dropAction());
    move.setAccepted(true);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted()) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(target, &leave);
        return false;
    }
    QDropEvent drop(QPointF(local), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

bool DropFilesOn(QWidget& window, const QStringList& paths, QPoint at)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);
    return DropOn(window, data, at);
}

} // namespace skysail::test
