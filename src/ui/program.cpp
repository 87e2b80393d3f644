#include "ui/program.h"

#include "api/api_service.h"
#include "api/api_settings.h"
#include "api/pass_uploads.h"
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
#include "ui/pasted_pictures.h"
#include "ui/prompts.h"
#include "ui/service_settings_window.h"
#include "ui/tray_icon.h"
#include "ui/watermark_window.h"
#include "upload/upload_passes.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>

namespace skysail {

// The float window as the main window sees it, made when the main window's start-up step
// first opens it (or first needs it).
class Program::LateFloat final : public FloatFace
{
public:
    explicit LateFloat(Program& program)
        : m_program(program)
    { }

    void ShowBadge(Badge badge) override { m_program.MakeFloat().ShowBadge(badge); }
    void SetItemVisible(FloatItem item, bool visible) override { m_program.MakeFloat().SetItemVisible(item, visible); }
    void SetHostMark(HostKind host, bool on) override { m_program.MakeFloat().SetHostMark(host, on); }
    void SetFormatMark(LinkFormat format, bool on) override { m_program.MakeFloat().SetFormatMark(format, on); }
    void Open() override { m_program.MakeFloat().Open(); }

private:
    Program& m_program;
};

Program::Program(SettingsFolder folder, Prompts& prompts, Endpoints defaults)
    : m_folder(folder)
    , m_prompts(prompts)
    , m_services(std::make_unique<ServiceConfigWatcher>(folder.ServicesPath(), std::move(defaults)))
    , m_lateFloat(std::make_unique<LateFloat>(*this))
{
    m_main = std::make_unique<MainWindow>(folder, prompts, m_intake, m_lateFloat.get(), m_services->Config().endpoints);
    MakeFloat();
    ApplyServices();
    // The start-up step has made the settings folder, which can be watched from now on: once
    // the window shows (a change meanwhile is read then).
    m_main->AfterFirstPaint([this] { m_services->Reload(); });
    connect(m_services.get(), &ServiceConfigWatcher::Changed, this, &Program::ApplyServices);
    Wire();
}

FloatWindow& Program::MakeFloat()
{
    if (!m_float) {
        m_float = std::make_unique<FloatWindow>(m_folder);
        m_tray = std::make_unique<TrayIcon>();
    }
    return *m_float;
}

// Once both windows are there: the float window's and the tray icon's requests go to the
// main window.
void Program::Wire()
{
    FloatWindow* floatWindow = m_float.get();
    MainWindow* main = m_main.get();
    connect(floatWindow, &FloatWindow::FilesDropped, this, &Program::OpenFiles);
    connect(floatWindow, &FloatWindow::AddRequested, main, [main, floatWindow] { main->AddFromFloat(floatWindow); });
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

    // Editors' plugins upload through the main window's passes; the clipboard's picture is
    // saved as Ctrl+V saves it.
    m_apiUploads = std::make_unique<PassUploads>(main->Passes(), [] {
        const QImage picture = QGuiApplication::clipboard()->image();
        return picture.isNull() ? QString() : SavePastedPicture(picture);
    });
    // The server and its threads wait for the window to show: a plugin asking in that moment
    // finds the port closed, as it would a moment before the program started.
    main->AfterFirstPaint([this] {
        ApplyApi();
        connect(m_services.get(), &ServiceConfigWatcher::FileRead, this, &Program::ApplyApi);
    });
}

void Program::ApplyApi()
{
    ApiSettings api = ReadApiSettings(IniFile(m_folder.ServicesPath()));
    // The watch reads the file again after every save, and after edits elsewhere in it:
    // a restart would cut off an editor's upload for nothing.
    if (m_apiApplied == api)
        return;
    // Stop bounds its wait for a client still sending (ApiLimits::stopGrace), so this
    // never hangs the window on a slow sender.
    bool taken = false;
    if (api.enabled) {
        if (!m_api)
            m_api = MakeApiService(*m_apiUploads);
        taken = m_api == nullptr || !m_api->Start(PolicyOf(api));
    } else if (m_api) {
        m_api->Stop();
    }
    auto* status = m_main->findChild<QLabel*>(QStringLiteral("透明标签_状态"));
    if (taken && m_api == nullptr)
        m_main->ShowStatus(kApiMissingStatus, kApiMissingDetail);
    else if (taken)
        m_main->ShowStatus(kPortTakenStatus, PortTakenDetail(api.port));
    else if (status != nullptr && (status->text() == kPortTakenStatus || status->text() == kApiMissingStatus))
        m_main->ShowStatus(kStatusWaiting, QString()); // what it said is no longer so
    m_apiApplied = std::move(api);
}

// The local API first, whose requests wait on the main window's passes; then the main
// window: its passes may still hold on to the float window.
Program::~Program()
{
    m_api.reset();
    m_apiUploads.reset();
    delete m_history;
    m_notifier.reset();
    m_main.reset();
    m_tray.reset();
    m_float.reset();
}

void Program::ShowMain()
{
    m_main->Reveal();
}

void Program::OpenFiles(const QStringList& paths)
{
    m_main->TakeFloatDrop(paths);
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
    case ClipboardTake::NotSaved:
        m_tray->ShowNotice(kProgramName, kPasteNotSavedMessage, true);
        break;
    }
}

void Program::OpenWatermarkWindow()
{
    m_main->FinishStartup(); // the default watermark file, which the window shows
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
