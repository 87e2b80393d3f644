#include "ui/background.h"
#include "ui/main_window.h"
#include "ui/pasted_pictures.h"
#include "ui/program.h"
#include "ui/prompts.h"
#include "ui/single_instance_guard.h"

#include <QApplication>

#include <curl/curl.h>

int main(int argc, char* argv[])
{
    // Before any thread exists: libcurl's global set-up is not thread-safe.
    curl_global_init(CURL_GLOBAL_ALL);

    QApplication app(argc, argv);
    QApplication::setApplicationName(skysail::kProgramName);
    // The program lives in the float window and the tray until 退出, whatever is closed.
    QApplication::setQuitOnLastWindowClosed(false);

    skysail::WidgetPrompts prompts;
    // First of all: a second copy says so and ends here, before any window, tray icon or
    // settings file is touched. The mark is held until main returns.
    const skysail::InstanceCheck instance = skysail::EnsureSingleInstance(prompts);
    if (instance.exitCode) {
        curl_global_cleanup();
        return *instance.exitCode;
    }

    skysail::PrunePastedPictures();
    int code = 0;
    {
        skysail::Program program { skysail::SettingsFolder(), prompts };
        prompts.SetParent(&program.Main());
        program.Main().show();
        code = app.exec();
        prompts.SetParent(nullptr);
    } // the windows go first: a pass still running is stopped and its worker ends
    // Fetches still running (a preview, a captcha) are cancelled with their windows and end
    // within a moment. The library goes only when no thread is left inside it; otherwise the
    // process ends without its clean-up, which is harmless.
    if (skysail::WaitForBackgroundWork(2000))
        curl_global_cleanup();
    return code;
}
