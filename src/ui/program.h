#pragma once

#include "api/api_settings.h"
#include "services/endpoints.h"
#include "settings/settings_folder.h"
#include "ui/feedback_cookies.h"
#include "upload/intake_rules.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace skysail {

class ApiService;
class FloatWindow;
class HistoryWindow;
class MainWindow;
class PassNotifier;
class PassUploads;
class Prompts;
class ServiceConfigWatcher;
class TrayIcon;

// The windows of one running program and what ties them together: the float window's
// and the tray icon's requests go to the main window, the local upload API's to its
// passes, and 退出 ends the program with exit code 0. It owns the program-wide values the windows share (PendingImages
// and LastDroppedExtension); main owns it.
class Program final : public QObject
{
    Q_OBJECT

public:
    // Creates the main window, whose start-up step makes the settings folder, hides the
    // preview and takes drops, and then opens the float window: the float window and the
    // tray icon are made there, before the main window reads the settings for itself. The
    // services file in the folder overrides `defaults` (the build's addresses), now and
    // whenever it changes.
    Program(SettingsFolder folder, Prompts& prompts, Endpoints defaults = DefaultEndpoints());
    ~Program() override;

    MainWindow& Main() const { return *m_main; }
    FloatWindow& Float() const { return *m_float; }
    TrayIcon& Tray() const { return *m_tray; }
    // The local upload API; nullptr until the services file has turned it on.
    ApiService* Api() const { return m_api.get(); }
    ServiceConfigWatcher& Services() const { return *m_services; }
    IntakeState& Intake() { return m_intake; }

    PassNotifier& Notifier() const { return *m_notifier; }

    void ShowMain();
    // Files handed to the program ("Open with", its command line, another copy): taken in
    // and uploaded as a drop on the float window takes them.
    void OpenFiles(const QStringList& paths);
    // skysail-paste --clipboard: uploads what the clipboard holds and puts the links back
    // on it, with a notification; or says by a notification why not.
    void UploadClipboard();
    // The watermark and feedback windows, modal over the main window. They return at once;
    // each opening is a new window that deletes itself when closed.
    void OpenWatermarkWindow();
    void OpenFeedbackWindow();
    // 上传历史, one window: opening it again brings it to the front.
    void OpenHistoryWindow();
    HistoryWindow* History() const;
    // 图床设置, modal over the main window in the same way.
    void OpenServiceSettings();
    // Removes the tray icon and ends the event loop with exit code 0, at once, whatever runs.
    void Quit();

private:
    class LateFloat;
    FloatWindow& MakeFloat();
    void Wire();
    // The services file said something new: the next passes, the names on screen, feedback.
    void ApplyServices();
    // The local API as [Api] of the services file has it now: restarted (or stopped) when
    // that section changed since the last time, left alone otherwise.
    void ApplyApi();

    SettingsFolder m_folder;
    Prompts& m_prompts;
    IntakeState m_intake;
    FeedbackCookies m_feedbackCookies;
    std::unique_ptr<ServiceConfigWatcher> m_services;
    std::unique_ptr<FloatWindow> m_float;
    std::unique_ptr<TrayIcon> m_tray;
    std::unique_ptr<LateFloat> m_lateFloat; // the main window's view of the float window
    std::unique_ptr<MainWindow> m_main;
    QPointer<HistoryWindow> m_history;
    std::unique_ptr<PassNotifier> m_notifier;
    std::unique_ptr<PassUploads> m_apiUploads;
    std::unique_ptr<ApiService> m_api;
    std::optional<ApiSettings> m_apiApplied;
};

} // namespace skysail
