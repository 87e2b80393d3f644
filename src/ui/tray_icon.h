#pragma once

#include <QObject>
#include <QPoint>
#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>
#include <functional>

namespace skysail {

// The tray icon, tooltip "云帆快贴". It only reports clicks; the owner shows the main window or
// pops up the float window's menu. Where no system tray exists yet (a desktop still starting,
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

signals:
    void ShowMainRequested(); // left click
    void MenuRequested(QPoint globalPos); // right click or the context-menu key

public slots:
    void OnActivated(QSystemTrayIcon::ActivationReason reason);

private:
    void TryShow();

    TrayCheck m_trayAvailable;
    QTimer m_retry;
    QSystemTrayIcon* m_icon = nullptr;
    bool m_removed = false;
};

} // namespace skysail
