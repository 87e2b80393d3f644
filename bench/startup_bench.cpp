// Start-up of the program against a bare Qt Widgets window showing the same Chinese text:
// the time from starting the process to the main window's first paint, and the peak
// resident memory then, both probes started alternately in the same run. The program probe
// is the program's own main() with a hook that reports at the first paint (see
// startup/first_paint_probe.cpp). Prints medians, then where the resident memory of the
// program goes beyond the floor's, mapping by mapping.
//
//   startup_bench [--runs=15] [--platform=offscreen] [--display=:12] [--mappings=25]
//
// --platform=xcb starts the probes on the X display given by --display (an Xvfb, say).
#include <QCoreApplication>
#include <QMap>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

long long NowNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

struct Start
{
    bool ok = false;
    double loadedMs = 0; // exec and dynamic loading done
    double appMs = 0; // QApplication built
    double paintedMs = 0; // first paint of the window flushed
    long hwmKb = 0;
    long rssKb = 0;
    QMap<QByteArray, long> mappings; // resident kB by library ("[anon]", "[heap]", ...)
};

// Starts the probe with a clean environment of our making and reads its report.
Start RunProbe(const char* program, const std::vector<std::string>& environment)
{
    Start start;
    int out[2];
    if (::pipe(out) != 0)
        return start;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> env;
    for (const std::string& entry : environment)
        env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);
    char* argv[] = { const_cast<char*>(program), nullptr };

    pid_t pid = 0;
    const long long spawnedNs = NowNs();
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return start;
    }

    QByteArray report;
    char buffer[65536];
    const long long deadline = NowNs() + 20'000'000'000LL;
    while (true) {
        pollfd waiting { out[0], POLLIN, 0 };
        const int left = int(std::max(0LL, (deadline - NowNs()) / 1'000'000));
        if (::poll(&waiting, 1, left) <= 0) {
            ::kill(pid, SIGKILL); // no paint within the time: counts as failed
            break;
        }
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        report.append(buffer, got);
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);

    const auto since = [spawnedNs](const QByteArray& ns) { return double(ns.toLongLong() - spawnedNs) / 1e6; };
    bool painted = false;
    for (const QByteArray& line : report.split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space < 0)
            continue;
        const QByteArray key = line.left(space);
        const QByteArray value = line.mid(space + 1);
        if (key == "loaded_ns")
            start.loadedMs = since(value);
        else if (key == "app_ns")
            start.appMs = since(value);
        else if (key == "painted_ns") {
            start.paintedMs = since(value);
            painted = true;
        } else if (key == "hwm_kb")
            start.hwmKb = value.toLong();
        else if (key == "rss_kb")
            start.rssKb = value.toLong();
        else if (key == "map") {
            const qsizetype split = value.indexOf(' ');
            start.mappings[value.mid(split + 1)] += value.left(split).toLong();
        }
    }
    start.ok = painted && start.hwmKb > 0;
    return start;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <typename F> double MedianOf(const std::vector<Start>& starts, F field)
{
    std::vector<double> values;
    for (const Start& start : starts)
        values.push_back(double(field(start)));
    return Median(values);
}

QString Flag(const QString& name, const QString& fallback)
{
    const QString prefix = QStringLiteral("--") + name + QLatin1Char('=');
    for (const QString& argument : QCoreApplication::arguments())
        if (argument.startsWith(prefix))
            return argument.mid(prefix.size());
    return fallback;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = std::max(1, Flag(QStringLiteral("runs"), QStringLiteral("15")).toInt());
    const QString platform = Flag(QStringLiteral("platform"), QStringLiteral("offscreen"));
    const QString display = Flag(QStringLiteral("display"), QStringLiteral(":12"));
    const int mappingLines = Flag(QStringLiteral("mappings"), QStringLiteral("25")).toInt();

    // The user's settings stay out of it: both probes start in a home of their own, the same
    // one for every run, so the program starts as it does on any day but the first.
    QTemporaryDir home;
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (text.rfind("QT_", 0) == 0 || text.rfind("HOME=", 0) == 0 || text.rfind("DISPLAY=", 0) == 0
            || text.rfind("WAYLAND_DISPLAY=", 0) == 0 || text.rfind("XDG_SESSION_TYPE=", 0) == 0)
            continue;
        environment.push_back(text);
    }
    environment.push_back("HOME=" + home.path().toStdString());
    environment.push_back("QT_QPA_PLATFORM=" + platform.toStdString());
    if (platform == QLatin1String("xcb"))
        environment.push_back("DISPLAY=" + display.toStdString());

    const char* const programs[] = { SKYSAIL_STARTUP_PROBE_BARE, SKYSAIL_STARTUP_PROBE_APP };
    // First starts fill the page cache and the program's settings folder; not counted.
    for (const char* program : programs)
        RunProbe(program, environment);

    std::vector<Start> bare, window;
    for (int run = 0; run < runs; ++run) {
        for (const char* program : programs) {
            const Start start = RunProbe(program, environment);
            if (!start.ok) {
                std::fprintf(stderr, "%s did not report a first paint\n", program);
                return 1;
            }
            (program == programs[0] ? bare : window).push_back(start);
        }
    }

    std::printf("platform %s, median of %d starts each\n", qPrintable(platform), runs);
    std::printf("%-14s %10s %12s %12s %10s %10s\n", "", "loaded ms", "QApp ms", "painted ms", "VmHWM MB", "VmRSS MB");
    const auto row = [](const char* name, const std::vector<Start>& starts) {
        std::printf("%-14s %10.1f %12.1f %12.1f %10.1f %10.1f\n", name,
            MedianOf(starts, [](const Start& s) { return s.loadedMs; }),
            MedianOf(starts, [](const Start& s) { return s.appMs; }),
            MedianOf(starts, [](const Start& s) { return s.paintedMs; }),
            MedianOf(starts, [](const Start& s) { return s.hwmKb; }) / 1024.0,
            MedianOf(starts, [](const Start& s) { return s.rssKb; }) / 1024.0);
    };
    row("bare window", bare);
    row("main window", window);

    const double paintBare = MedianOf(bare, [](const Start& s) { return s.paintedMs; });
    const double paintWindow = MedianOf(window, [](const Start& s) { return s.paintedMs; });
    const double hwmBare = MedianOf(bare, [](const Start& s) { return s.hwmKb; });
    const double hwmWindow = MedianOf(window, [](const Start& s) { return s.hwmKb; });
    std::printf("\nfirst paint: %.1f ms against %.1f ms for the bare window = %.2fx (goal <= 1.6x)\n", paintWindow,
        paintBare, paintWindow / paintBare);
    std::printf("peak resident memory: %.1f MB against %.1f MB for the bare window = %.2fx (goal <= 1.35x)\n",
        hwmWindow / 1024.0, hwmBare / 1024.0, hwmWindow / hwmBare);

    // Where the difference sits, at the moment of the first paint.
    QMap<QByteArray, bool> names;
    for (const auto* starts : { &bare, &window })
        for (const Start& start : *starts)
            for (auto it = start.mappings.cbegin(); it != start.mappings.cend(); ++it)
                names[it.key()] = true;
    struct Difference
    {
        QByteArray name;
        double bare;
        double window;
    };
    std::vector<Difference> differences;
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        const QByteArray& name = it.key();
        const auto kb = [&name](const Start& s) { return s.mappings.value(name); };
        differences.push_back({ name, MedianOf(bare, kb), MedianOf(window, kb) });
    }
    std::sort(differences.begin(), differences.end(),
        [](const Difference& a, const Difference& b) { return a.window - a.bare > b.window - b.bare; });
    std::printf("\nresident kB by mapping at the first paint, largest differences first:\n");
    std::printf("%-40s %10s %10s %10s\n", "mapping", "bare", "main", "extra");
    double shown = 0;
    for (int i = 0; i < int(differences.size()) && i < mappingLines; ++i) {
        const Difference& d = differences[size_t(i)];
        std::printf("%-40s %10.0f %10.0f %+10.0f\n", d.name.constData(), d.bare, d.window, d.window - d.bare);
        shown += d.window - d.bare;
    }
    double total = 0;
    for (const Difference& d : differences)
        total += d.window - d.bare;
    std::printf("%-40s %10s %10s %+10.0f\n", "(the rest)", "", "", total - shown);
    return 0;
}
