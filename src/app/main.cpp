#include "platform/hand_over_socket.h"
#include "platform/process_setup.h"
#include "ui/app_setup.h"
#include "ui/background.h"
#include "ui/display_platform.h"
#include "ui/hand_over.h"
#include "ui/launch.h"
#include "ui/main_window.h"
#include "ui/pasted_pictures.h"
#include "ui/program.h"
#include "ui/prompts.h"
#include "ui/single_instance_guard.h"
#include "ui/startup_steps.h"
#include "web/http_core.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    skysail::PrepareProcess();

    skysail::ApplyDisplayPlatform();
    QApplication app(argc, argv);
    skysail::SetUpApplication(app);

    const skysail::LaunchArguments launch
        = skysail::ParseLaunchArguments(QApplication::arguments().mid(1), QDir::currentPath());
    if (!launch.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(launch.error));
        return 2;
    }

    skysail::WidgetPrompts prompts;
    const QString socketName = QString::fromStdString(skysail::HandOverSocketName(skysail::kSingleInstanceName));
    // First of all: a second copy hands its files or --clipboard to the running one, or says
    // "already running", and ends here, before any window, tray icon or settings file is
    // touched. The mark is held until main returns.
    const skysail::InstanceCheck instance = skysail::EnsureSingleInstance(prompts, skysail::kSingleInstanceMarkName,
        skysail::kAlreadyRunningMessage, [&] { return skysail::HandOverLaunch(launch, socketName); });
    if (instance.exitCode)
        return *instance.exitCode;

    int code = 0;
    {
        skysail::StartupSteps later;
        later.Add([] { skysail::PrunePastedPictures(); });
        skysail::Program program { skysail::SettingsFolder(), prompts };
        prompts.SetParent(&program.Main());
        // Only the holder of the mark listens: a socket a killed copy left behind is its own.
        // A later copy tries again for a while, so the window may show first.
        skysail::HandOverServer server;
        if (instance.mark.IsHeld())
            later.Add([&server, &socketName] { server.Listen(socketName); });
        QObject::connect(&server, &skysail::HandOverServer::RequestReceived, &program,
            [&program](const skysail::HandOverRequest& request) { skysail::TakeRequest(program, request); });
        // Started for files or the clipboard, the program works from the float window, as a
        // drop on it does; the main window shows on a plain start.
        if (const std::optional<skysail::HandOverRequest> request = skysail::LaunchRequest(launch))
            QTimer::singleShot(0, &program, [&program, request] { skysail::TakeRequest(program, *request); });
        else
            program.Main().show();
        code = app.exec();
        prompts.SetParent(nullptr);
    } // the windows go first: a pass still running is stopped and its worker ends
    // Fetches still running (a preview, a captcha) are cancelled with their windows and end
    // within a moment. The library goes only when it was set up at all (by the first request)
    // and no thread is left inside it; otherwise the process ends without its clean-up,
    // which is harmless.
    if (skysail::WaitForBackgroundWork(2000))
        skysail::CleanUpHttpLibrary();
    return code;
}
