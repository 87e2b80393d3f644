#include "cli/upload_command.h"
#include "history/history_store.h"
#include "platform/console.h"
#include "platform/process_setup.h"
#include "web/http_core.h"

#include <QCoreApplication>

#include <iostream>

// The command-line uploader: no windows and no one-copy guard, so an editor can call it while
// the window runs. It reads the window's settings but never writes them.
int main(int argc, char* argv[])
{
    skysail::PrepareProcess();
    skysail::UseUtf8ConsoleOutput();

    int code = 0;
    {
        // Image plug-ins and the arguments in the system's own encoding come from here.
        QCoreApplication app(argc, argv);
        skysail::UploadCommandSetup setup;
        setup.showProgress = skysail::StandardErrorIsTerminal();
        setup.historyPath = skysail::HistoryFilePath(setup.settings.FolderPath());
        code = skysail::RunUploadCommand(QCoreApplication::arguments().mid(1), std::cout, std::cerr, setup);
    } // every upload has ended with the command
    skysail::CleanUpHttpLibrary();
    return code;
}
