#include "cli/upload_command.h"

#include "cli/config_report.h"
#include "history/history_store.h"
#include "history/history_writer.h"
#include "platform/regular_file_qt.h"
#include "services/image_prep.h"
#include "services/service_config.h"
#include "services/service_context.h"
#include "settings/link_formats.h"
#include "settings/settings_keys.h"
#include "settings/startup_settings.h"
#include "settings/watermark_state.h"
#include "upload/entry_upload.h"
#include "upload/failure_text.h"
#include "upload/recorded_upload.h"

#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>

namespace skysail {
namespace {

const QString kCommandName = QStringLiteral("skysail-upload");

void WriteLine(std::ostream& stream, const QString& text)
{
    stream << text.toStdString() << '\n';
    // Editors may read the output as it comes; a line held back in a buffer helps nobody.
    stream.flush();
}

// File names and service texts may hold terminal escapes: shown, never obeyed.
QString Harmless(QString text)
{
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QChar::ReplacementCharacter;
    }
    return text;
}

void Complain(std::ostream& err, const QString& message)
{
    WriteLine(err, kCommandName + QStringLiteral(": ") + Harmless(message));
}

// Line breaks in a service's error text would break the one-line-per-failure promise.
QString OneLine(QString text)
{
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return text.trimmed();
}

std::optional<HostKind> HostByName(const QString& name)
{
    const QString n = name.toLower();
    if (n == QLatin1String("sinaimg"))
        return HostKind::Sinaimg;
    if (n == QLatin1String("sm"))
        return HostKind::SM;
    if (n == QLatin1String("upload"))
        return HostKind::Upload;
    return std::nullopt;
}

std::optional<LinkFormat> FormatByName(const QString& name)
{
    const QString n = name.toLower();
    if (n == QLatin1String("plain"))
        return LinkFormat::Plain;
    if (n == QLatin1String("html"))
        return LinkFormat::Html;
    if (n == QLatin1String("ubb"))
        return LinkFormat::Ubb;
    return std::nullopt;
}

// Characters that would end the address inside an editor's HTML, UBB or Markdown: a link
// from a service that holds one could carry its own attributes (a.png"onerror="...).
bool IsMarkupCharacter(QChar c)
{
    return c == u'"' || c == u'\'' || c == u'<' || c == u'>' || c == u'[' || c == u']' || c == u'(' || c == u')'
        || c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
}

// A row is a link only when it starts as an address and holds nothing but address
// characters; anything else is an error text, whether or not the client marked it as one.
bool IsLink(const QString& row)
{
    return IsLinkRow(row) && std::none_of(row.begin(), row.end(), IsMarkupCharacter);
}

// The first key that reads "开启", in the settings' own order, as the window picks its
// radio buttons; none gives the window's fallback.
HostKind SavedHost(const SavedChoices& saved)
{
    for (HostKind host : kAllHosts) {
        if (saved.HostOn(host))
            return host;
    }
    return HostKind::Sinaimg;
}

LinkFormat SavedFormat(const SavedChoices& saved)
{
    for (LinkFormat format : kAllFormats) {
        if (saved.FormatOn(format))
            return format;
    }
    return LinkFormat::Plain;
}

// The saved switch and picture. A missing or empty watermark file means the built-in
// picture, as the window would have it after start-up, but kept in memory: this command
// never writes to the settings folder.
WatermarkSnapshot SavedWatermark(const SettingsFolder& folder)
{
    WatermarkSnapshot watermark;
    watermark.switchText = folder.ReadSetting(kWatermarkSection, kWatermarkKey);
    if (!watermark.IsEnabled())
        return watermark;
    watermark.picture = ReadRegularFile(folder.WatermarkPath(), kMaxWatermarkFileBytes);
    if (watermark.picture.isEmpty()) {
        watermark.picture = BuiltInWatermark();
        CheckImage(watermark.picture);
    }
    return watermark;
}

// The clients' view of the command line: a fixed HTTPS choice and watermark, no badge to
// show, and the first failed request of each entry kept to explain an error text.
class CommandContext final : public ServiceContext
{
public:
    CommandContext(bool https, WatermarkSnapshot watermark)
        : m_https(https)
        , m_watermark(std::move(watermark))
        , m_cancel(std::make_shared<CancelToken>())
    { }

    bool HttpsChecked() override { return m_https; }
    WatermarkSnapshot Watermark() override { return m_watermark; }
    void ShowFailedBadge() override { }
    InetRequestControl RequestControl() override
    {
        InetRequestControl control;
        control.cancel = m_cancel;
        control.onOutcome = [this](const RequestOutcome& outcome) {
            if (outcome.Failed() && !m_failure)
                m_failure = outcome;
        };
        return control;
    }

    // A fresh token for the entry, which its deadline cancels.
    std::shared_ptr<CancelToken> BeginEntry()
    {
        m_failure.reset();
        m_cancel = std::make_shared<CancelToken>();
        return m_cancel;
    }
    const std::optional<RequestOutcome>& Failure() const { return m_failure; }

private:
    bool m_https;
    WatermarkSnapshot m_watermark;
    std::shared_ptr<CancelToken> m_cancel;
    std::optional<RequestOutcome> m_failure;
};

// Cancels one argument's requests (and its file read) once its time is up.
class Deadline
{
public:
    Deadline(std::shared_ptr<CancelToken> token, std::chrono::milliseconds limit)
        : m_thread([this, token = std::move(token), limit] {
            std::unique_lock lock(m_mutex);
            if (!m_changed.wait_for(lock, limit, [this] { return m_over; })) {
                m_expired = true;
                token->Cancel();
            }
        })
    { }
    ~Deadline()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_over = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    bool Expired()
    {
        const std::lock_guard lock(m_mutex);
        return m_expired;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_over = false;
    bool m_expired = false;
    std::thread m_thread; // last: it uses the members above
};

// What stops the command before any upload: a file argument that is not there to read, is
// no regular file (a FIFO would hold the command forever), or is larger than an upload may be.
QString EntryProblem(const QString& entry)
{
    if (IsAddressArgument(entry))
        return {};
    RegularFile file;
    switch (OpenRegularFile(file, entry)) {
    case FileReadStatus::Ok:
        if (file.Size() > kMaxUploadFileBytes)
            return FileTooLargeReason(file.Size()) + QStringLiteral(": ") + entry;
        return {};
    case FileReadStatus::Missing:
        return QStringLiteral("no such file: ") + entry;
    case FileReadStatus::NotRegular:
        return QStringLiteral("not a file: ") + entry;
    case FileReadStatus::TooLarge:
    case FileReadStatus::Unreadable:
    case FileReadStatus::Cancelled:
        break;
    }
    return QStringLiteral("cannot read file: ") + entry;
}

// A link as printed: in the chosen format, or as a Markdown picture named after its source.
QString LinkLine(const QString& link, const QString& name, LinkFormat format, bool markdown)
{
    return markdown ? MarkdownImageText(name, link) : EditorLinkText(link, format);
}

bool IsCount(const QString& argument)
{
    return !argument.isEmpty()
        && std::all_of(argument.begin(), argument.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// --history: the newest links first, as many as asked for, without touching the file.
int PrintHistory(
    int count, LinkFormat format, bool markdown, std::ostream& out, std::ostream& err, const UploadCommandSetup& setup)
{
    if (setup.historyPath.isEmpty())
        return kExitAllLinked;
    HistoryStore store(setup.historyPath);
    const bool opened = store.Open(false);
    for (const HistoryNotice& notice : store.TakeNotices())
        Complain(err, QStringLiteral("history: ") + notice.text);
    if (!opened) {
        if (store.LastError().isEmpty())
            return kExitAllLinked; // nothing recorded yet
        Complain(err, QStringLiteral("cannot read the history: ") + store.LastError());
        return kExitSomeFailed;
    }
    int printed = 0;
    const bool read = store.ForEach({}, [&](const HistoryRecord& record) {
        if (record.unreadable)
            return true;
        WriteLine(out, LinkLine(record.link, record.name, format, markdown));
        return ++printed < count;
    });
    if (read)
        return kExitAllLinked;
    Complain(err, QStringLiteral("cannot read the history: ") + store.LastError());
    return kExitSomeFailed;
}

QString FailureDetails(const QString& row, const std::optional<RequestOutcome>& failure)
{
    QString details = OneLine(row);
    if (IsAddressArgument(row) && !IsLink(row)) {
        return details
            + QStringLiteral(" (not a usable link: it holds quotes, brackets, spaces or control characters)");
    }
    const bool explained = row.startsWith(kUploadFailedPrefix) || row.startsWith(kDownloadFailedPrefix);
    if (failure && !explained) {
        const QString reason = FailureReason(*failure);
        details = details.isEmpty() ? reason : details + QStringLiteral(" (") + reason + QLatin1Char(')');
    }
    return details.isEmpty() ? QStringLiteral("no link") : details;
}

} // namespace

bool IsAddressArgument(const QString& argument)
{
    return argument.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || argument.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QString EditorLinkText(const QString& link, LinkFormat format)
{
    switch (format) {
    case LinkFormat::Plain:
        return link;
    case LinkFormat::Html:
        return QStringLiteral("<img src=\"") + link + QStringLiteral("\" />");
    case LinkFormat::Ubb:
        return QStringLiteral("[img]") + link + QStringLiteral("[/img]");
    }
    return link;
}

ParsedCommandLine ParseUploadCommandLine(const QStringList& arguments)
{
    ParsedCommandLine parsed;
    UploadOptions& options = parsed.options;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // "-" alone is a file name like any other; "--" ends the options.
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            options.entries.append(argument);
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            options.help = true;
            return parsed;
        }
        if (argument == QLatin1String("--version")) {
            options.version = true;
            return parsed;
        }
        if (argument == QLatin1String("--https")) {
            options.https = true;
            continue;
        }
        if (argument == QLatin1String("--show-config")) {
            options.showConfig = true;
            continue;
        }
        if (argument == QLatin1String("--history") || argument.startsWith(QLatin1String("--history="))) {
            QString count;
            if (argument.contains(QLatin1Char('=')))
                count = argument.mid(argument.indexOf(QLatin1Char('=')) + 1);
            else if (i + 1 < arguments.size() && IsCount(arguments[i + 1]))
                count = arguments[++i];
            bool number = true;
            options.history = count.isNull() ? kDefaultHistoryCount : count.toInt(&number);
            if (!number || *options.history < 1) {
                parsed.error = QStringLiteral("--history needs a count of 1 or more, not '%1'").arg(count);
                return parsed;
            }
            continue;
        }

        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? argument : argument.left(equals);
        if (name != QLatin1String("--service") && name != QLatin1String("--format")
            && name != QLatin1String("--config")) {
            parsed.error = QStringLiteral("unknown option: ") + argument;
            return parsed;
        }
        QString value;
        if (equals >= 0) {
            value = argument.mid(equals + 1);
        } else if (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1String("--"))) {
            value = arguments[++i];
        } else {
            parsed.error = QStringLiteral("option %1 needs a value").arg(name);
            return parsed;
        }
        if (name == QLatin1String("--config")) {
            if (value.isEmpty()) {
                parsed.error = QStringLiteral("option --config needs a file");
                return parsed;
            }
            options.servicesFile = value;
        } else if (name == QLatin1String("--service")) {
            options.host = HostByName(value);
            if (!options.host) {
                parsed.error = QStringLiteral("unknown service '%1' (use sinaimg, sm or upload)").arg(value);
                return parsed;
            }
        } else {
            options.markdown = value.toLower() == QLatin1String("markdown");
            options.format = FormatByName(value);
            if (!options.format && !options.markdown) {
                parsed.error = QStringLiteral("unknown format '%1' (use plain, html, ubb or markdown)").arg(value);
                return parsed;
            }
        }
    }
    return parsed;
}

QString UploadUsageText()
{
    return QStringLiteral("Usage: skysail-upload [options] FILE_OR_ADDRESS...\n"
                          "Uploads each image file or http(s) address in order and prints one line per argument\n"
                          "on standard output: its link, or an empty line when it failed (the reason goes to\n"
                          "standard error). Addresses are downloaded first.\n"
                          "\n"
                          "Options:\n"
                          "  --service sinaimg|sm|upload  image service (default: the one saved in the settings)\n"
                          "  --format plain|html|ubb|markdown\n"
                          "                               link format (default: the saved one); markdown\n"
                          "                               prints ![file name](link)\n"
                          "  --https                      links start with https://\n"
                          "  --config FILE                the services file to use instead of the settings\n"
                          "                               folder's Services.ini\n"
                          "  --show-config                print the service addresses in force and where each\n"
                          "                               came from (build default or file), then exit\n"
                          "  --history [N]                print the last N links uploaded (default 10),\n"
                          "                               newest first, instead of uploading\n"
                          "  -h, --help                   show this text\n"
                          "  --version                    show the version\n"
                          "  --                           what follows is files and addresses, even names\n"
                          "                               that start with a dash\n"
                          "\n"
                          "The saved watermark switch and picture apply. Settings are read, never written;\n"
                          "every link is added to the upload history that the window shows.\n"
                          "Files must be regular files of at most 64 MiB; each argument gets 120 s.\n"
                          "Exit status: 0 when every argument got a link, 1 when any failed, 2 for bad usage.\n"
                          "--show-config exits with 1 when the services file holds an unusable value.");
}

QString UploadVersionText()
{
    return kCommandName + QLatin1Char(' ') + QStringLiteral(SKYSAIL_VERSION);
}

int RunUploadCommand(
    const QStringList& arguments, std::ostream& out, std::ostream& err, const UploadCommandSetup& setup)
{
    const ParsedCommandLine parsed = ParseUploadCommandLine(arguments);
    const UploadOptions& options = parsed.options;
    const auto badUsage = [&err](const QString& message) {
        Complain(err, message);
        WriteLine(err, QStringLiteral("Try 'skysail-upload --help' for more information."));
        return kExitBadUsage;
    };
    if (!parsed.error.isEmpty())
        return badUsage(parsed.error);
    if (options.help) {
        WriteLine(out, UploadUsageText());
        return kExitAllLinked;
    }
    if (options.version) {
        WriteLine(out, UploadVersionText());
        return kExitAllLinked;
    }
    if (options.history && !options.entries.isEmpty())
        return badUsage(QStringLiteral("--history takes no file or address"));
    if (options.history) {
        const LinkFormat format = options.format.value_or(SavedFormat(ReadSavedChoices(setup.settings)));
        return PrintHistory(*options.history, format, options.markdown, out, err, setup);
    }
    const QString servicesPath = options.servicesFile.value_or(setup.settings.ServicesPath());
    // A file named on the command line is meant to be used: its absence is a typo, not a
    // wish for the build's addresses.
    if (options.servicesFile && !QFileInfo::exists(servicesPath))
        return badUsage(QStringLiteral("no such services file: ") + servicesPath);
    const ServiceConfig services = ReadServiceConfig(servicesPath, setup.endpoints);
    if (options.showConfig) {
        WriteLine(out, ServiceConfigReport(services));
        return services.Usable() ? kExitAllLinked : kExitSomeFailed;
    }
    if (options.entries.isEmpty())
        return badUsage(QStringLiteral("no file or address to upload"));
    // Every argument is checked before the first upload: half a batch uploaded and then a
    // typo reported would leave the editor with links it cannot pair.
    for (const QString& entry : options.entries) {
        if (const QString problem = EntryProblem(entry); !problem.isEmpty())
            return badUsage(problem);
    }

    const SavedChoices saved = ReadSavedChoices(setup.settings);
    const HostKind host = options.host.value_or(SavedHost(saved));
    const LinkFormat format = options.format.value_or(SavedFormat(saved));
    CommandContext context(options.https, SavedWatermark(setup.settings));

    // The writer's notices come from its thread; they are printed once every record is in.
    std::unique_ptr<HistoryWriter> history;
    std::mutex noticesMutex;
    QStringList notices;
    if (!setup.historyPath.isEmpty()) {
        history = std::make_unique<HistoryWriter>(setup.historyPath);
        QObject::connect(
            history.get(), &HistoryWriter::Noticed, history.get(),
            [&](const QString& text) {
                const std::lock_guard lock(noticesMutex);
                notices.append(text);
            },
            Qt::DirectConnection);
    }

    int code = kExitAllLinked;
    const qsizetype count = options.entries.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QString& entry = options.entries[i];
        if (setup.showProgress)
            Complain(err, QStringLiteral("uploading %1/%2: %3").arg(i + 1).arg(count).arg(entry));
        const bool address = IsAddressArgument(entry);
        QString row;
        bool late = false;
        {
            Deadline deadline(context.BeginEntry(), setup.argumentDeadline);
            row = UploadAndRecord(host, entry, address, context, services.endpoints, history.get());
            late = deadline.Expired();
        }
        // A link that came back is printed even at the deadline: it is in the history too.
        if (IsLink(row)) {
            WriteLine(out, LinkLine(row, EntryName(entry, address), format, options.markdown));
            continue;
        }
        WriteLine(out, QString());
        const QString details = late
            ? QStringLiteral("no link within %1 s").arg(double(setup.argumentDeadline.count()) / 1000)
            : FailureDetails(row, context.Failure());
        Complain(err, entry + QStringLiteral(": ") + details);
        code = kExitSomeFailed;
    }
    history.reset(); // writes what is still queued
    for (const QString& notice : notices)
        Complain(err, QStringLiteral("history: ") + notice);
    return code;
}

} // namespace skysail
