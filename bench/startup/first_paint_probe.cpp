// Linked into a start-up probe next to its main(): when the first top-level widget has been
// painted, prints the moments of the start (CLOCK_MONOTONIC, comparable with the parent's
// clock), the peak and current resident memory and the resident memory of every mapping,
// then ends the process at once. The program's own main() stays untouched: the probe hooks
// in as QApplication is built.
#include <QApplication>
#include <QFile>
#include <QHash>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

long long NowNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Runs during static initialisation: every shared library is loaded and relocated by now.
const long long g_loadedNs = NowNs();
long long g_appNs = 0;

long StatusKb(const QByteArray& status, const char* field)
{
    for (const QByteArray& line : status.split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

// Resident kilobytes by mapping: a library by its file name, anonymous memory as "[anon]".
void PrintMappings()
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    QHash<QByteArray, long> byName;
    QByteArray current;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        if (line.at(0) >= 'A' && line.at(0) <= 'Z' && line.contains(':') && !line.contains('-')) {
            if (line.startsWith("Rss:"))
                byName[current] += line.mid(4).trimmed().split(' ').first().toLong();
            continue;
        }
        // A mapping's head: address perms offset dev inode [path]
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6) {
            const QByteArray path = fields.mid(5).join(' ');
            current = path.startsWith('/') ? path.mid(path.lastIndexOf('/') + 1) : path;
        } else {
            current = "[anon]";
        }
    }
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        if (it.value() > 0)
            std::printf("map %ld %s\n", it.value(), it.key().constData());
}

void Report()
{
    const long long paintedNs = NowNs();
    QFile file(QStringLiteral("/proc/self/status"));
    const QByteArray status = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    std::printf("loaded_ns %lld\napp_ns %lld\npainted_ns %lld\nhwm_kb %ld\nrss_kb %ld\n", g_loadedNs, g_appNs,
        paintedNs, StatusKb(status, "VmHWM:"), StatusKb(status, "VmRSS:"));
    PrintMappings();
    std::fflush(stdout);
    std::_Exit(0);
}

class FirstPaint final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->isWindow()) {
            m_seen = true;
            // Once this paint and its flush to the window are through.
            QTimer::singleShot(0, this, &Report);
        }
        return false;
    }

private:
    bool m_seen = false;
};

void InstallProbe()
{
    g_appNs = NowNs();
    QCoreApplication::instance()->installEventFilter(new FirstPaint(QCoreApplication::instance()));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallProbe)
