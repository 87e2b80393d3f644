#pragma once

#include "upload/hand_over_message.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace skysail {

class Program;

// skysail-paste [--clipboard | FILE...]
struct LaunchArguments
{
    bool clipboard = false;
    QStringList files; // absolute and clean
    QString error; // a usage error, for standard error; the program then ends with 2
};

// Reads the arguments after the program's name (Qt has taken its own). Relative files are
// taken from the working folder, "file:" URLs as their local files, and "--" ends the
// options. Every file must be a regular file: a missing one is an error, not a silent skip.
LaunchArguments ParseLaunchArguments(const QStringList& arguments, const QString& workingFolder);

// What the arguments ask of a running copy; nothing for a plain start.
std::optional<HandOverRequest> LaunchRequest(const LaunchArguments& launch);

// A later copy: hands its request to the running copy at the socket. The exit code when
// that copy answered (0 taken, 1 refused), or nothing when there is no request or nobody
// answered, and the copy says "already running" as ever.
std::optional<int> HandOverLaunch(const LaunchArguments& launch, const QString& socketName,
    std::chrono::milliseconds deadline = std::chrono::seconds(5));

// The running copy takes a request, its own arguments' or a later copy's.
void TakeRequest(Program& program, const HandOverRequest& request);

inline const QString kLaunchUsage = QStringLiteral("usage: skysail-paste [--clipboard | FILE...]");

} // namespace skysail
