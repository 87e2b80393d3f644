#include "ui/program.h"

#include "history/history_store.h"
#include "history/history_writer.h"
#include "services/service_config_watcher.h"
#include "ui/clipboard_upload.h"
#include "ui/display_platform.h"
#include "ui/feedback_window.h"
#include "ui/float_window.h"
#include "ui/history_window.h"
#include "ui/main_window.h"
#include "ui/pass_notifier.h"
#include "ui/prompts.h"
#include "ui/service_settings_window.h"
#include "ui/tray_icon.h"
#include "ui/watermark_window.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>

namespace skysail {

Program::Program(SettingsFolder folder, Prompts& prompts, Endpoints defaults)
    : m_folder(folder)
    , m_prompts(prompts)
    , m_services(std::make_unique<ServiceConfigWatcher>(folder.ServicesPath(), std::move(defaults)))
    , m_float(std::make_unique<FloatWindow>(folder))
    , m_tray(std::make_unique<TrayIcon>())
{
    m_main = std::make_unique<MainWindow>(folder, prompts, m_intake, m_float.get(), m_services->Config().endpoints);
    ApplyServices();
    // The start-up step has made the settings folder, which can be watched from now on.
    m_services->Reload();
    connect(m_services.get(), &ServiceConfigWatcher::Changed, this, &Program::ApplyServices);

    FloatWindow* floatWindow = m_float.get();
    MainWindow* main = m_main.get();
    connect(floatWindow, &FloatWindow::FilesDropped, this, &Program::OpenFiles);
    connect(floatWindow, &FloatWindow::AddRequested, main, &MainWindow::AddFromDialog);
    connect(floatWindow, &FloatWindow::CopyAllRequested, main, &MainWindow::CopyAllQuietly);
    connect(floatWindow, &FloatWindow::HostChosen, main,
        [main](HostKind host) { main->Select(host, SelectionSource::MenuItem); });
    connect(floatWindow, &FloatWindow::FormatChosen, main,
        [main](LinkFormat format) { main->Select(format, SelectionSource::MenuItem); });
    connect(floatWindow, &FloatWindow::ShowMainRequested, this, &Program::ShowMain);
    connect(floatWindow, &FloatWindow::QuitRequested, this, &Program::Quit);
    connect(main, &MainWindow::WatermarkRequested, this, &Program::OpenWatermarkWindow);
    connect(main, &MainWindow::FeedbackRequested, this, &Program::OpenFeedbackWindow);
    connect(main, &MainWindow::HistoryRequested, this, &Program::OpenHistoryWindow);
    connect(floatWindow, &FloatWindow::HistoryRequested, this, &Program::OpenHistoryWindow);
    connect(main, &MainWindow::ServiceSettingsRequested, this, &Program::OpenServiceSettings);
    connect(floatWindow, &FloatWindow::ServiceSettingsRequested, this, &Program::OpenServiceSettings);
    connect(m_tray.get(), &TrayIcon::ShowMainRequested, this, &Program::ShowMain);
    // Every tray shows the float window's menu itself, status-notifier trays included.
    m_tray->SetMenu(floatWindow->Menu());
    m_notifier = std::make_unique<PassNotifier>(*main, *m_tray);

    if (const QString status = PlacementStatus(QGuiApplication::platformName()); !status.isEmpty()) {
        if (auto* label = main->findChild<QLabel*>(QStringLiteral("透明标签_状态")))
            label->setText(status);
    }
}

// The main window goes first: its passes may still hold on to the float window.
Program::~Program()
{
    delete m_history;
    m_notifier.reset();
    m_main.reset();
    m_tray.reset();
    m_float.reset();
}

void Program::ShowMain()
{
    if (m_main->isMinimized())
        m_main->showNormal();
    m_main->show();
    m_main->raise();
    m_main->activateWindow();
}

void Program::OpenFiles(const QStringList& paths)
{
    m_main->TakeFloatDrop(paths.join(QStringLiteral("\r\n")));
}

void Program::UploadClipboard()
{
    switch (skysail::UploadClipboard(*m_main, QGuiApplication::clipboard()->mimeData())) {
    case ClipboardTake::Started:
        m_notifier->ExpectClipboardPass();
        break;
    case ClipboardTake::Busy:
        m_tray->ShowNotice(kProgramName, kClipboardBusyNotice, true);
        break;
    case ClipboardTake::Nothing:
        m_tray->ShowNotice(kProgramName, kClipboardEmptyNotice, true);
        break;
    }
}

void Program::OpenWatermarkWindow()
{
    auto* window = new WatermarkWindow(m_folder, m_prompts, m_intake, m_main.get());
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &WatermarkWindow::SwitchChanged, m_main.get(), &MainWindow::SetWatermarkCaption);
    window->open();
}

void Program::OpenFeedbackWindow()
{
    auto* window = new FeedbackWindow(FeedbackRoot(m_services->Config().endpoints), m_feedbackCookies, m_main.get());
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->open();
}

void Program::OpenHistoryWindow()
{
    if (m_history == nullptr) {
        MainWindow* main = m_main.get();
        const auto formats = [main] {
            return std::array<bool, 3> { main->FormatButton(LinkFormat::Plain)->isChecked(),
                main->FormatButton(LinkFormat::Html)->isChecked(), main->FormatButton(LinkFormat::Ubb)->isChecked() };
        };
        m_history = new HistoryWindow(HistoryFilePath(m_folder.FolderPath()), m_prompts, formats);
        m_history->setAttribute(Qt::WA_DeleteOnClose);
        // Records land on the writer's thread; the list reads them again on this one.
        connect(
            &main->History(), &HistoryWriter::Recorded, m_history.data(), &HistoryWindow::Reload, Qt::QueuedConnection);
    }
    if (m_history->isMinimized())
        m_history->showNormal();
    m_history->show();
    m_history->raise();
    m_history->activateWindow();
}

HistoryWindow* Program::History() const
{
    return m_history.data();
}

void Program::OpenServiceSettings()
{
    auto* window = new ServiceSettingsWindow(m_folder.ServicesPath(), m_services->Defaults(), m_main.get());
    window->setAttribute(Qt::WA_DeleteOnClose);
    // At once, not a moment later when the folder's watch has settled.
    connect(window, &ServiceSettingsWindow::Saved, m_services.get(), &ServiceConfigWatcher::Reload);
    window->open();
}

void Program::ApplyServices()
{
    const Endpoints& endpoints = m_services->Config().endpoints;
    m_main->SetEndpoints(endpoints);
    m_float->SetHostCaption(HostKind::SM, endpoints.smDomain);
    m_float->SetHostCaption(HostKind::Upload, endpoints.uploadDomain);
}

void Program::Quit()
{
    m_tray->Remove();
    // exit(), not quit(): quit() asks the windows first, and the main window refuses to
    // close (closing only hides it). exit() also ends any wait running its own event loop.
    QCoreApplication::exit(0);
}

} // namespace skysail
