#include "ui/float_window.h"

#include "settings/startup_settings.h"

#include "settings/settings_keys.h"
#include "ui/badges.h"
#include "ui/display_platform.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QUrl>

namespace skysail {
namespace {

constexpr int kWidth = 105;
constexpr int kHeight = 26;
constexpr int kRightGap = 80; // between the window's right edge and the screen's
constexpr int kTop = 250;

// The badges have transparent rounded corners; an opaque backing keeps the face the same on
// every desktop, with or without a compositor.
const QColor kFaceBacking = Qt::white;

// The local paths of a drop, or nothing when the drop carries anything but local files
// (a link dragged from a browser is no file to take in).
QStringList LocalPaths(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls())
        return {};
    QStringList paths;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile() || url.toLocalFile().isEmpty())
            return {};
        paths.append(QDir::toNativeSeparators(url.toLocalFile()));
    }
    return paths;
}

QAction* AddNamedAction(QMenu* menu, const QString& caption)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(caption);
    return action;
}

QMenu* AddNamedMenu(QMenu* menu, const QString& caption)
{
    QMenu* submenu = menu->addMenu(caption);
    submenu->setObjectName(caption);
    submenu->menuAction()->setObjectName(caption);
    return submenu;
}

} // namespace

FloatWindow::FloatWindow(const SettingsFolder& folder, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | FloatWindowExtraFlags())
{
    setObjectName(QStringLiteral("FloatWindow"));
    setFixedSize(kWidth, kHeight);
    ShowBadge(Badge::Drop);
    BuildMenu();

    PlaceOnPrimaryScreen();
    setAcceptDrops(true);
    LoadMarks(folder);
}

void FloatWindow::PlaceOnPrimaryScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Wayland places windows itself; the program says so in its status instead.
    if (!screen || !PlatformPlacesWindows(QGuiApplication::platformName()))
        return;
    // Relative to the primary screen's own corner, which is the desktop's origin on Windows
    // but need not be elsewhere.
    const QRect area = screen->geometry();
    move(area.x() + area.width() - width() - kRightGap, area.y() + kTop);
}

void FloatWindow::BuildMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("菜单"));

    m_addAction = AddNamedAction(m_menu, QStringLiteral("添加"));
    connect(m_addAction, &QAction::triggered, this, &FloatWindow::AddRequested);
    connect(AddNamedAction(m_menu, QStringLiteral("复制")), &QAction::triggered, this, &FloatWindow::CopyAllRequested);

    // The check marks only show the choice: a click puts the mark back as it was and asks for
    // the selection, which then sets every mark of the group.
    m_hostMenu = AddNamedMenu(m_menu, QStringLiteral("图床"));
    for (HostKind host : kAllHosts) {
        QAction* action = AddNamedAction(m_hostMenu, HostKey(host));
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, action, host](bool checked) {
            action->setChecked(!checked);
            emit HostChosen(host);
        });
        m_hostActions[static_cast<int>(host)] = action;
    }

    QMenu* formatMenu = AddNamedMenu(m_menu, QStringLiteral("格式"));
    for (LinkFormat format : kAllFormats) {
        QAction* action = AddNamedAction(formatMenu, FormatKey(format));
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, action, format](bool checked) {
            action->setChecked(!checked);
            emit FormatChosen(format);
        });
        m_formatActions[static_cast<int>(format)] = action;
    }

    connect(AddNamedAction(m_menu, QStringLiteral("图床设置")), &QAction::triggered, this,
        &FloatWindow::ServiceSettingsRequested);
    connect(
        AddNamedAction(m_menu, QStringLiteral("上传历史")), &QAction::triggered, this, &FloatWindow::HistoryRequested);
    connect(AddNamedAction(m_menu, QStringLiteral("退出")), &QAction::triggered, this, &FloatWindow::QuitRequested);
}

void FloatWindow::LoadMarks(const SettingsFolder& folder)
{
    const SavedChoices saved = ReadSavedChoices(folder);
    bool anyHost = false;
    for (HostKind host : kAllHosts) {
        SetHostMark(host, saved.HostOn(host));
        anyHost = anyHost || saved.HostOn(host);
    }
    bool anyFormat = false;
    for (LinkFormat format : kAllFormats) {
        SetFormatMark(format, saved.FormatOn(format));
        anyFormat = anyFormat || saved.FormatOn(format);
    }
    // Shown only, like the main window's defaults: nothing is written back.
    if (!anyHost)
        SetHostMark(HostKind::Sinaimg, true);
    if (!anyFormat)
        SetFormatMark(LinkFormat::Plain, true);
}

void FloatWindow::Open()
{
    show();
    raise();
}

void FloatWindow::ShowBadge(Badge badge)
{
    m_badge = badge;
    update();
}

void FloatWindow::SetItemVisible(FloatItem item, bool visible)
{
    switch (item) {
    case FloatItem::Add:
        m_addAction->setVisible(visible);
        break;
    case FloatItem::Hosts:
        m_hostMenu->menuAction()->setVisible(visible);
        break;
    }
}

void FloatWindow::SetHostMark(HostKind host, bool on)
{
    m_hostActions[static_cast<int>(host)]->setChecked(on);
}

void FloatWindow::SetFormatMark(LinkFormat format, bool on)
{
    m_formatActions[static_cast<int>(format)]->setChecked(on);
}

void FloatWindow::SetHostCaption(HostKind host, const QString& caption)
{
    m_hostActions[static_cast<int>(host)]->setText(caption);
}

bool FloatWindow::HostMarked(HostKind host) const
{
    return m_hostActions[static_cast<int>(host)]->isChecked();
}

bool FloatWindow::FormatMarked(LinkFormat format) const
{
    return m_formatActions[static_cast<int>(format)]->isChecked();
}

void FloatWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kFaceBacking);
    // The picture for the device painted on: twice the pixels on a scaled screen, smoothly
    // fitted at 150 %.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(0, 0, 104, 25), BadgePicture(m_badge, painter.device()->devicePixelRatioF()));
}

void FloatWindow::mousePressEvent(QMouseEvent* event)
{
    const QPoint global = event->globalPosition().toPoint();
    if (event->button() == Qt::RightButton) {
        // popup, not exec: the menu must never hold up the caller's event handling.
        m_menu->popup(global);
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        m_leftPressed = true;
        m_dragging = false;
        m_pressGlobal = global;
        m_pressWindowPos = pos();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void FloatWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_leftPressed || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint offset = event->globalPosition().toPoint() - m_pressGlobal;
    // A hand that shakes while clicking must not nudge the window.
    if (!m_dragging && offset.manhattanLength() >= QApplication::startDragDistance())
        m_dragging = true;
    if (m_dragging)
        move(m_pressWindowPos + offset);
    event->accept();
}

void FloatWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_leftPressed = false;
        m_dragging = false;
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void FloatWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // The double click replaces the second press; nothing of it may start a drag.
        m_leftPressed = false;
        m_dragging = false;
        emit ShowMainRequested();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void FloatWindow::closeEvent(QCloseEvent* event)
{
    // With the main window hidden and no tray, this window is the only way back into the
    // program: Alt+F4 or the window manager must not take it away. 退出 ends the program.
    event->ignore();
}

void FloatWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (LocalPaths(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void FloatWindow::dragMoveEvent(QDragMoveEvent* event)
{
    if (LocalPaths(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void FloatWindow::dropEvent(QDropEvent* event)
{
    const QStringList paths = LocalPaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit FilesDropped(paths);
}

} // namespace skysail
