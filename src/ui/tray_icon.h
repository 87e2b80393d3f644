#pragma once

#include <QObject>
#include <QPoint>
#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>
#include <functional>

class QMenu;

namespace skysail {

// The tray icon, tooltip "云帆快贴". It only reports clicks and carries the menu it is given;
// the owner shows the main window. Where no system tray exists yet (a desktop still starting,
// a desktop without one, headless runs) the program runs on without the icon and adds it as
// soon as a tray appears.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    // Whether a tray is there to take the icon; the platform's answer by default.
    using TrayCheck = std::function<bool()>;

    explicit TrayIcon(QObject* parent = nullptr);
    TrayIcon(TrayCheck trayAvailable, std::chrono::milliseconds retryInterval, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Takes the icon away for good (退出 does this before the program ends).
    void Remove();

    bool IsShown() const;
    // True while no tray has taken the icon yet and it is still wanted.
    bool IsWaitingForTray() const { return m_retry.isActive(); }
    QSystemTrayIcon* Icon() const { return m_icon; }

    // The icon's own menu (the float window's). A status-notifier tray (KDE, GNOME's
    // extension) shows only a menu handed to the icon, and never reports the right click.
    void SetMenu(QMenu* menu);
    QMenu* Menu() const { return m_menu; }

    // A desktop notification through the icon (the freedesktop service where the tray is a
    // status notifier, a balloon elsewhere). Nothing shows without a tray, but the request
    // is still reported.
    void ShowNotice(const QString& title, const QString& body, bool failed);

signals:
    void ShowMainRequested(); // left click
    // Right click or the context-menu key, while no menu was handed over (with one, the tray
    // shows it itself).
    void MenuRequested(QPoint globalPos);
    // Every notification asked for, whether or not a tray shows it.
    void NoticeAsked(const QString& title, const QString& body);

public slots:
    void OnActivated(QSystemTrayIcon::ActivationReason reason);

private:
    void TryShow();

    TrayCheck m_trayAvailable;
    QTimer m_retry;
    QSystemTrayIcon* m_icon = nullptr;
    QMenu* m_menu = nullptr;
    bool m_removed = false;
};

} // namespace skysail
