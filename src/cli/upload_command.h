#pragma once

#include "services/endpoints.h"
#include "settings/kinds.h"
#include "settings/settings_folder.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <iosfwd>
#include <optional>

namespace skysail {

// Exit codes of skysail-upload.
inline constexpr int kExitAllLinked = 0;
inline constexpr int kExitSomeFailed = 1;
inline constexpr int kExitBadUsage = 2;

// Where the command reads its saved choices and where its services live. The executable
// passes the real settings folder and the built endpoints; tests pass their own. The
// services file (the folder's, or --config) overrides the endpoints.
struct UploadCommandSetup
{
    SettingsFolder settings;
    Endpoints endpoints = DefaultEndpoints();
    // A progress line per argument on the error stream (the executable sets it when standard
    // error is a terminal, so editors reading the output never see them).
    bool showProgress = false;
    // What one argument may take, download and upload together: an editor waits for its line,
    // and a server trickling a byte a minute never trips a stall time-out.
    std::chrono::milliseconds argumentDeadline { std::chrono::seconds(120) };
    // The history file every link is recorded in, and --history reads; none when empty.
    QString historyPath = {};
};

// The parsed command line. Options left out stay empty and are taken from the settings.
struct UploadOptions
{
    std::optional<HostKind> host;
    std::optional<LinkFormat> format;
    bool markdown = false; // --format markdown: ![name](link)
    std::optional<int> history; // --history [N]: print the last N links instead of uploading
    bool https = false;
    std::optional<QString> servicesFile; // --config: another services file than the folder's
    bool showConfig = false;
    bool help = false;
    bool version = false;
    QStringList entries; // files and addresses, in the order given
};

// The options, or the message that says what is wrong with them. --help and --version take
// effect where they stand: what follows them is not looked at.
struct ParsedCommandLine
{
    UploadOptions options;
    QString error; // empty when the command line is usable
};
ParsedCommandLine ParseUploadCommandLine(const QStringList& arguments);

// True for an argument that is downloaded rather than read: http:// or https://, any case.
bool IsAddressArgument(const QString& argument);

// The link as an editor pastes it: the copy-all forms of one row, without the line end.
QString EditorLinkText(const QString& link, LinkFormat format);

// How many links --history prints when no count follows it.
inline constexpr int kDefaultHistoryCount = 10;

QString UploadUsageText();
QString UploadVersionText();

// The whole command: arguments without the program name. Writes exactly one line per
// argument to `out` (its link in the chosen format, or an empty line when it failed, so
// callers can pair lines with arguments) and every failure, usage error and progress line to
// `err`, all in UTF-8, with control characters (terminal escapes among them) shown as U+FFFD.
// A link goes out only when it holds nothing an editor's document would take for markup:
// no quotes, brackets of any kind, whitespace or control characters. Checks every argument
// before it uploads any. Never writes settings.
int RunUploadCommand(
    const QStringList& arguments, std::ostream& out, std::ostream& err, const UploadCommandSetup& setup);

} // namespace skysail
