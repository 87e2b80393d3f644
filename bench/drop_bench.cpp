// A drop of 100 twelve-megapixel JPEGs on the main window (offscreen): the time from the drop
// until the file list has been painted with every row and thumbnail, and the longest time the
// event loop went without turning meanwhile (a 1 ms timer on the UI thread, the largest gap
// between its ticks). Floors, measured in the same run: the same 100 thumbnails made by
// FileIntake::Thumbnail in a plain loop, and the least a thumbnail of these files can cost,
// a TurboJPEG decode at 1/8 scale; the longest single Thumbnail call is the floor of the gap
// as long as intake makes its thumbnails on the UI thread.
//
//   drop_bench [--runs=5] [--photos=DIR]
//
// The photos are made once into DIR (default: a folder under the temporary folder, kept for
// the next run; about 0.5 GB).
#include "ui/file_intake.h"
#include "ui/main_window.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kPhotos = 100;
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Prompts that never block: a wait returns at once, events run as the real prompts run them.
class QuickPrompts final : public skysail::Prompts
{
public:
    void Message(const QString& text, skysail::PromptIcon, const std::optional<QString>&) override
    {
        messages.append(text);
    }
    QStringList OpenFiles(const QString&, const QString&) override { return {}; }
    QString OpenFile(const QString&, const QString&) override { return {}; }
    QString SaveFile(const QString&, const QString&, const QString&) override { return {}; }
    bool Ask(const QString&, const std::optional<QString>&) override { return false; }
    void Wait(int) override { }
    void HandleEvents() override { QCoreApplication::processEvents(); }

    QStringList messages;
};

// Gradients, soft shapes and sensor-like noise; each photo shifted and re-grained so that no
// two are alike. Made once: the folder is reused when it already holds all of them.
QStringList Photos(const QString& folder)
{
    QDir dir(folder);
    dir.mkpath(QStringLiteral("."));
    QStringList paths;
    for (int n = 0; n < kPhotos; ++n)
        paths.append(dir.filePath(QStringLiteral("photo%1.jpg").arg(n, 3, 10, QLatin1Char('0'))));
    const QString stamp = dir.filePath(QStringLiteral("complete"));
    if (QFile::exists(stamp))
        return paths;

    std::printf("making %d photos of %d x %d in %s ...\n", kPhotos, kWidth, kHeight, qPrintable(folder));
    std::fflush(stdout);
    QImage base(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(base.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            const double dx = x - 2600.0;
            const double dy = y - 1200.0;
            const double sun = dx * dx + dy * dy < 500.0 * 500.0 ? 60.0 : 0.0;
            const double wave = 30.0 * std::sin(x / 97.0) * std::cos(y / 131.0);
            row[x] = qRgb(std::clamp(int(70 + 120.0 * y / kHeight + sun + wave), 0, 255),
                std::clamp(int(110 + 60.0 * x / kWidth + sun * 0.8 - wave), 0, 255),
                std::clamp(int(180 - 100.0 * y / kHeight + wave * 0.5), 0, 255));
        }
    }
    std::mt19937 random(99);
    QImage photo(kWidth, kHeight, QImage::Format_RGB32);
    tjhandle handle = tjInitCompress();
    for (int n = 0; n < kPhotos; ++n) {
        // Roughly normal grain (a sum of uniforms) from a fast generator, and a shift.
        quint32 state = random();
        const auto grain = [&state] {
            int sum = 0;
            for (int k = 0; k < 3; ++k) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                sum += int(state & 15);
            }
            return sum - 22;
        };
        const int shift = n * 17;
        for (int y = 0; y < kHeight; ++y) {
            const auto* from = reinterpret_cast<const QRgb*>(base.constScanLine(y));
            auto* to = reinterpret_cast<QRgb*>(photo.scanLine(y));
            for (int x = 0; x < kWidth; ++x) {
                const QRgb p = from[(x + shift) % kWidth];
                to[x] = qRgb(std::clamp(qRed(p) + grain(), 0, 255), std::clamp(qGreen(p) + grain(), 0, 255),
                    std::clamp(qBlue(p) + grain(), 0, 255));
            }
        }
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        tjCompress2(handle, photo.constBits(), kWidth, int(photo.bytesPerLine()), kHeight, TJPF_BGRX, &jpeg, &size,
            TJSAMP_420, 90, 0);
        QFile file(paths[n]);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(reinterpret_cast<const char*>(jpeg), qint64(size)) != qint64(size))
            qFatal("cannot write %s", qPrintable(paths[n]));
        tjFree(jpeg);
    }
    tjDestroy(handle);
    QFile(stamp).open(QIODevice::WriteOnly);
    return paths;
}

// CPU time of the process: on a busy machine it moves far less than the wall clock.
double ProcessCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The least a thumbnail of these files costs: read, and decode at 1/8 scale.
double TurboFloorMs(const QStringList& paths)
{
    QElapsedTimer timer;
    timer.start();
    tjhandle handle = tjInitDecompress();
    std::vector<unsigned char> pixels;
    for (const QString& path : paths) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        const auto* source = reinterpret_cast<const unsigned char*>(bytes.constData());
        int width = 0, height = 0, subsampling = 0, colourSpace = 0;
        tjDecompressHeader3(handle, source, (unsigned long)bytes.size(), &width, &height, &subsampling, &colourSpace);
        const int w = (width + 7) / 8, h = (height + 7) / 8;
        pixels.resize(size_t(w) * h * 4);
        tjDecompress2(handle, source, (unsigned long)bytes.size(), pixels.data(), w, 0, h, TJPF_BGRX, TJFLAG_FASTDCT);
    }
    tjDestroy(handle);
    return double(timer.nsecsElapsed()) / 1e6;
}

// The thumbnails alone, made as intake makes them; also the longest single one.
double ThumbnailFloorMs(const QStringList& paths, double& longestMs)
{
    longestMs = 0;
    QElapsedTimer timer;
    timer.start();
    for (const QString& path : paths) {
        const qint64 before = timer.nsecsElapsed();
        const QImage thumbnail = skysail::FileIntake::Thumbnail(path);
        if (thumbnail.isNull())
            qFatal("no thumbnail for %s", qPrintable(path));
        longestMs = std::max(longestMs, double(timer.nsecsElapsed() - before) / 1e6);
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

// Watches the file list's viewport for the first paint that shows every row.
class ShownProbe final : public QObject
{
public:
    ShownProbe(QTreeWidget* list, int rows, const skysail::FileIntake& intake)
        : m_list(list)
        , m_rows(rows)
        , m_intake(intake)
    {
        list->viewport()->installEventFilter(this);
    }

    bool shown = false;
    qint64 shownNs = 0;
    const QElapsedTimer* clock = nullptr;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Every row, and every thumbnail landed on its row (they are made off the UI thread).
        if (event->type() == QEvent::Paint && !shown && m_list->topLevelItemCount() == m_rows
            && m_intake.PendingThumbnails() == 0) {
            // Noted once this paint is through.
            QTimer::singleShot(0, this, [this] {
                if (!shown) {
                    shown = true;
                    shownNs = clock->nsecsElapsed();
                }
            });
        }
        return false;
    }

private:
    QTreeWidget* m_list;
    int m_rows;
    const skysail::FileIntake& m_intake;
};

struct DropFigures
{
    double shownMs = 0;
    double longestGapMs = 0;
    double returnedMs = 0; // the drop handler gave control back
    int ticks = 0;
};

DropFigures Drop(skysail::MainWindow& window, QTreeWidget* list, const QStringList& paths)
{
    list->clear();
    QCoreApplication::processEvents();
    ShownProbe probe(list, int(paths.size()), window.Intake());
    // The last thumbnail may land on a row scrolled out of sight: paint once more then.
    const QMetaObject::Connection repaint = QObject::connect(
        &window.Intake(), &skysail::FileIntake::ThumbnailsReady, list, [list] { list->viewport()->update(); });
    QElapsedTimer clock;
    probe.clock = &clock;

    DropFigures figures;
    qint64 lastTick = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        figures.longestGapMs = std::max(figures.longestGapMs, double(now - lastTick) / 1e6);
        lastTick = now;
        ++figures.ticks;
    });

    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    const QPointF at(400, 300);

    bool returned = false;
    clock.start();
    ticker.start();
    QTimer::singleShot(0, &window, [&] {
        // As a real drag arrives: entered, moved over, dropped.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &enter);
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &move);
        QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &drop);
        figures.returnedMs = double(clock.nsecsElapsed()) / 1e6;
        returned = true;
    });
    while (!(returned && probe.shown) && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ticker.stop();
    QObject::disconnect(repaint);
    delete data;
    if (!probe.shown)
        qFatal("the file list never showed all %d rows (%d rows, handler back: %d, %d ticks)", int(paths.size()),
            list->topLevelItemCount(), int(returned), figures.ticks);
    figures.shownMs = double(probe.shownNs) / 1e6;
    return figures;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = std::max(1, Flag(QStringLiteral("runs"), QStringLiteral("5")).toInt());
    const QString folder
        = Flag(QStringLiteral("photos"), QDir::temp().filePath(QStringLiteral("skysail_drop_bench_photos")));
    const QStringList paths = Photos(folder);
    qint64 bytes = 0;
    for (const QString& path : paths)
        bytes += QFileInfo(path).size();
    std::printf("inputs: %d JPEGs of %d x %d, %.1f MB each on average\n", kPhotos, kWidth, kHeight,
        double(bytes) / kPhotos / 1e6);

    QTemporaryDir settings;
    QuickPrompts prompts;
    skysail::IntakeState intake;
    skysail::MainWindow window(skysail::SettingsFolder(settings.path()), prompts, intake);
    window.show();
    auto* list = window.findChild<QTreeWidget*>(QStringLiteral("超级列表框_文件列表框"));
    if (list == nullptr)
        qFatal("no file list in the main window");
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();

    // A first pass over the files: page cache and decoder set up, not counted.
    double longest = 0;
    ThumbnailFloorMs(paths, longest);

    std::vector<double> shown, gaps, turbo, thumbs, longestThumbs, dropCpu, turboCpu, thumbsCpu;
    for (int run = 1; run <= runs; ++run) {
        const double cpu0 = ProcessCpuMs();
        const double turboMs = TurboFloorMs(paths);
        const double cpu1 = ProcessCpuMs();
        const double thumbMs = ThumbnailFloorMs(paths, longest);
        const double cpu2 = ProcessCpuMs();
        const DropFigures drop = Drop(window, list, paths);
        const double cpu3 = ProcessCpuMs();
        turboCpu.push_back(cpu1 - cpu0);
        thumbsCpu.push_back(cpu2 - cpu1);
        dropCpu.push_back(cpu3 - cpu2);
        if (!prompts.messages.isEmpty() || intake.pendingImages.size() != paths.size())
            qFatal("the drop was refused: %s", qPrintable(prompts.messages.join(QLatin1Char(' '))));
        std::printf("run %d: shown after %.0f ms (handler back after %.0f ms), longest gap %.1f ms over %d ticks; "
                    "thumbnails alone %.0f ms (longest %.1f ms), 1/8 decode alone %.0f ms\n",
            run, drop.shownMs, drop.returnedMs, drop.longestGapMs, drop.ticks, thumbMs, longest, turboMs);
        std::fflush(stdout);
        shown.push_back(drop.shownMs);
        gaps.push_back(drop.longestGapMs);
        turbo.push_back(turboMs);
        thumbs.push_back(thumbMs);
        longestThumbs.push_back(longest);
    }

    std::printf("\nmedian of %d runs:\n", runs);
    std::printf("all rows and thumbnails shown: %.0f ms (goal <= 2000 ms) = %.2fx the thumbnails alone (%.0f ms) "
                "= %.2fx a bare 1/8-scale decode (%.0f ms)\n",
        Median(shown), Median(shown) / Median(thumbs), Median(thumbs), Median(shown) / Median(turbo), Median(turbo));
    std::printf("CPU time: drop %.0f ms, thumbnails alone %.0f ms (%.2fx), 1/8-scale decode alone %.0f ms (%.2fx)\n",
        Median(dropCpu), Median(thumbsCpu), Median(dropCpu) / Median(thumbsCpu), Median(turboCpu),
        Median(dropCpu) / Median(turboCpu));
    std::printf("longest the event loop was blocked: %.1f ms (goal <= 100 ms) = %.2fx the longest single thumbnail "
                "(%.1f ms)\n",
        Median(gaps), Median(gaps) / Median(longestThumbs), Median(longestThumbs));
    return 0;
}
