/*
 * Keeps the tray icon for as long as it is wanted: the constructor tries to show it, and while no
 * tray exists a timer retries at the given interval (three seconds by default) until one appears
 * or Remove ends it. Clicks become signals, and the handed-over menu is attached whenever an icon
 * exists.
 */
#include "ui/tray_icon.h"

#include "ui/badges.h"

#include <QCursor>
#include <QMenu>

namespace skysail {

using namespace std::chrono_literals;

TrayIcon::TrayIcon(QObject* parent)
    : TrayIcon(&QSystemTrayIcon::isSystemTrayAvailable, 3s, parent)
{ }

TrayIcon::TrayIcon(TrayCheck trayAvailable, std::chrono::milliseconds retryInterval, QObject* parent)
    : QObject(parent)
    , m_trayAvailable(std::move(trayAvailable))
{
    m_retry.setInterval(retryInterval);
    connect(&m_retry, &QTimer::timeout, this, &TrayIcon::TryShow);
    TryShow();
    if (!m_icon)
        m_retry.start();
}

TrayIcon::~TrayIcon()
{
    Remove();
}

void TrayIcon::TryShow()
{
    // After Remove no retry can bring the icon back, and an existing icon is never made twice.
    if (m_removed || m_icon || !m_trayAvailable())
        return;
    m_retry.stop();
    m_icon = new QSystemTrayIcon(TrayIconPicture(), this);
    m_icon->setToolTip(QStringLiteral("云帆快贴"));
    connect(m_icon, &QSystemTrayIcon::activated, this, &TrayIcon::OnActivated);
    // A menu set before the tray appeared is attached here, since SetMenu then had no icon to give
    // it to.
    m_icon->setContextMenu(m_menu);
    m_icon->show();
}

void TrayIcon::Remove()
{
    m_removed = true;
    m_retry.stop();
    if (!m_icon)
        return;
    m_icon->hide();
    delete m_icon;
    m_icon = nullptr;
}

void TrayIcon::SetMenu(QMenu* menu)
{
    m_menu = menu;
    if (m_icon)
        m_icon->setContextMenu(menu);
}

void TrayIcon::ShowNotice(const QString& title, const QString& body, bool failed)
{
    // Emitted first, so listeners hear of every notice even when no icon is visible.
    emit NoticeAsked(title, body);
    if (m_icon && m_icon->isVisible())
        m_icon->showMessage(title, body, failed ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
}

bool TrayIcon::IsShown() const
{
    return m_icon && m_icon->isVisible();
}

void TrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        emit ShowMainRequested();
        break;
    case QSystemTrayIcon::Context:
        if (!m_menu)
            emit MenuRequested(QCursor::pos());
        break;
    case QSystemTrayIcon::DoubleClick:
        // Its first click has already shown the main window.
    case QSystemTrayIcon::MiddleClick:
    case QSystemTrayIcon::Unknown:
        break;
    }
}

} // namespace skysail
