#include "cli/upload_command.h"
#include "history/history_store.h"

#include <QCoreApplication>

#include <curl/curl.h>

#include <cstdio>
#include <iostream>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

bool ErrorIsTerminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

} // namespace

// The command-line uploader: no windows and no one-copy guard, so an editor can call it while
// the window runs. It reads the window's settings but never writes them.
int main(int argc, char* argv[])
{
    // Before any thread exists: libcurl's global set-up is not thread-safe.
    curl_global_init(CURL_GLOBAL_ALL);
#ifdef Q_OS_WIN
    // Links and messages go out as UTF-8; a console should show them as such.
    SetConsoleOutputCP(CP_UTF8);
#endif

    int code = 0;
    {
        // Image plug-ins and the arguments in the system's own encoding come from here.
        QCoreApplication app(argc, argv);
        skysail::UploadCommandSetup setup;
        setup.showProgress = ErrorIsTerminal();
        setup.historyPath = skysail::HistoryFilePath(setup.settings.FolderPath());
        code = skysail::RunUploadCommand(QCoreApplication::arguments().mid(1), std::cout, std::cerr, setup);
    }
    curl_global_cleanup();
    return code;
}
