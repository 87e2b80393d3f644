/*
 * Turns the command line into a request and routes it. ParseLaunchArguments yields either the
 * clipboard flag or a list of absolute files. LaunchRequest maps that to a hand-over request.
 * HandOverLaunch sends the request over a local socket to a copy that is already running and turns
 * its answer into an exit code. TakeRequest is where the running copy acts on a request, whether
 * from its own arguments or from a later copy. Parsing stops at the first bad argument, and the
 * checks after the loop see only a fully read list.
 */
#include "ui/launch.h"

#include "ui/hand_over.h"
#include "ui/program.h"

#include <QDir>
#include <QUrl>

#include <cstdio>

namespace skysail {

LaunchArguments ParseLaunchArguments(const QStringList& arguments, const QString& workingFolder)
{
    LaunchArguments launch;
    // Cleared by the first "--". After it, every argument is a path, even one that starts with a
    // dash or with "file:".
    bool options = true;
    for (const QString& argument : arguments) {
        if (options && argument == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (options && argument == QLatin1String("--clipboard")) {
            launch.clipboard = true;
            continue;
        }
        // A lone "-" is not an option, so it falls through as a path. Any other dash argument
        // before "--" ends parsing with the usage line.
        if (options && argument.startsWith(u'-') && argument.size() > 1) {
            launch.error = QStringLiteral("skysail-paste: unknown option ") + argument + u'\n' + kLaunchUsage;
            return launch;
        }
        QString path = argument;
        if (options && argument.startsWith(QLatin1String("file:")))
            path = QUrl(argument).toLocalFile();
        // An empty path, such as a "file:" URL with no local file, is not resolved:
        // absoluteFilePath("") would return the working folder itself. So the soundness check sees
        // it empty.
        if (!path.isEmpty())
            path = QDir::cleanPath(QDir(workingFolder).absoluteFilePath(path));
        if (!IsHandOverPathSound(path)) {
            launch.error = QStringLiteral("skysail-paste: not a file: ") + argument;
            return launch;
        }
        launch.files.append(path);
    }
    // Runs only after the whole list is read. For example, "--clipboard a.png" fails here with the
    // usage line, not inside the loop.
    if (launch.clipboard && !launch.files.isEmpty())
        launch.error = QStringLiteral("skysail-paste: --clipboard takes no files\n") + kLaunchUsage;
    else if (launch.files.size() > kHandOverMaxPaths)
        launch.error = QStringLiteral("skysail-paste: at most %1 files at a time").arg(kHandOverMaxPaths);
    return launch;
}

std::optional<HandOverRequest> LaunchRequest(const LaunchArguments& launch)
{
    if (launch.clipboard)
        return HandOverRequest { HandOverRequest::Kind::UploadClipboard, {} };
    if (!launch.files.isEmpty())
        return HandOverRequest { HandOverRequest::Kind::OpenFiles, launch.files };
    return std::nullopt;
}

std::optional<int> HandOverLaunch(
    const LaunchArguments& launch, const QString& socketName, std::chrono::milliseconds deadline)
{
    const std::optional<HandOverRequest> request = LaunchRequest(launch);
    if (!request)
        return std::nullopt;
    // Unreachable falls out of the switch to nothing, so the caller starts normally as if no copy
    // were running.
    switch (HandOver(socketName, *request, deadline)) {
    case HandOverResult::Taken:
        return 0;
    case HandOverResult::Refused:
        std::fputs("skysail-paste: the running copy refused the files\n", stderr);
        return 1;
    case HandOverResult::Unreachable:
        break;
    }
    return std::nullopt;
}

void TakeRequest(Program& program, const HandOverRequest& request)
{
    switch (request.kind) {
    case HandOverRequest::Kind::OpenFiles:
        program.OpenFiles(request.paths);
        break;
    case HandOverRequest::Kind::UploadClipboard:
        program.UploadClipboard();
        break;
    }
}

} // namespace skysail
