// Drops of twelve-megapixel JPEGs on the main window (offscreen): the time from the drop until
// the file list has been painted with every row and thumbnail, and the longest time the event
// loop went without turning meanwhile (a 1 ms timer on the UI thread, the largest gap between
// its ticks). Two sets of 100 photos: with an EXIF thumbnail of 160 x 120 and orientation tags
// (a tenth turned a quarter each way), as phones and cameras write them, and the same photos
// without. The floor, measured in the same run: the least a thumbnail of these files costs, a
// TurboJPEG decode at 1/8 scale, spread over the machine's cores as intake spreads its own.
// Then the resident memory once the thumbnails of a drop of 1,000 (the EXIF photos, each ten
// times by another name) have landed, against a drop of 100.
//
//   drop_bench [--runs=5] [--photos=DIR]
//
// The photos are made once into DIR (default: a folder under the temporary folder, kept for
// the next run; about 0.7 GB), never in the repository.
#include "support/exif_fixture.h"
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
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPhotos = 100;
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kCopies = 10; // the drop of 1,000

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

// A tenth of the photos taken with the camera turned a quarter clockwise, a tenth anticlockwise.
int OrientationOf(int n)
{
    return n % 10 == 3 ? 6 : n % 10 == 7 ? 8 : 1;
}

QString Numbered(const QDir& dir, int n, int digits)
{
    return dir.filePath(QStringLiteral("photo%1.jpg").arg(n, digits, 10, QLatin1Char('0')));
}

QByteArray EncodeJpeg(tjhandle handle, const QImage& image, int quality)
{
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, image.constBits(), image.width(), int(image.bytesPerLine()), image.height(), TJPF_BGRX, &jpeg,
        &size, TJSAMP_420, quality, 0);
    const QByteArray bytes(reinterpret_cast<const char*>(jpeg), qsizetype(size));
    tjFree(jpeg);
    return bytes;
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

struct PhotoSets
{
    QStringList plain; // no EXIF
    QStringList exif; // the same with an EXIF thumbnail and orientation
    QStringList thousand; // the EXIF photos, ten names each
};

// Gradients, soft shapes and sensor-like noise; each photo shifted and re-grained so that no
// two are alike. Made once: the folder is reused when it already holds all of them.
PhotoSets Photos(const QString& folder)
{
    QDir root(folder);
    const QDir plainDir(root.filePath(QStringLiteral("plain")));
    const QDir exifDir(root.filePath(QStringLiteral("exif")));
    const QDir thousandDir(root.filePath(QStringLiteral("thousand")));
    for (const QDir& dir : { plainDir, exifDir, thousandDir })
        root.mkpath(dir.path());
    PhotoSets sets;
    for (int n = 0; n < kPhotos; ++n) {
        sets.plain.append(Numbered(plainDir, n, 3));
        sets.exif.append(Numbered(exifDir, n, 3));
    }
    for (int n = 0; n < kPhotos * kCopies; ++n)
        sets.thousand.append(Numbered(thousandDir, n, 4));
    const QString stamp = root.filePath(QStringLiteral("complete-2"));
    if (QFile::exists(stamp))
        return sets;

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
        const QByteArray jpeg = EncodeJpeg(handle, photo, 90);
        Write(sets.plain[n], jpeg);
        // As a camera makes its thumbnail: the photo scaled to 160 x 120, stored as it was taken.
        const QImage small = photo.scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        Write(sets.exif[n], skysail::test::WithExif(jpeg, { OrientationOf(n), EncodeJpeg(handle, small, 75) }));
    }
    tjDestroy(handle);
    for (int n = 0; n < kPhotos * kCopies; ++n) {
        QFile::remove(sets.thousand[n]);
        if (::link(
                QFile::encodeName(sets.exif[n % kPhotos]).constData(), QFile::encodeName(sets.thousand[n]).constData())
            != 0)
            qFatal("cannot link %s", qPrintable(sets.thousand[n]));
    }
    QFile(stamp).open(QIODevice::WriteOnly);
    return sets;
}

// CPU time of the process: on a busy machine it moves far less than the wall clock.
double ProcessCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

long ResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// The least a thumbnail of these files costs: read, and decode at 1/8 scale; on as many
// threads as the machine has cores, each taking the next file.
double TurboFloorMs(const QStringList& paths)
{
    QElapsedTimer timer;
    timer.start();
    std::atomic<int> next { 0 };
    const auto work = [&] {
        tjhandle handle = tjInitDecompress();
        std::vector<unsigned char> pixels;
        for (int i = next++; i < paths.size(); i = next++) {
            QFile file(paths[i]);
            file.open(QIODevice::ReadOnly);
            const QByteArray bytes = file.readAll();
            const auto* source = reinterpret_cast<const unsigned char*>(bytes.constData());
            int width = 0, height = 0, subsampling = 0, colourSpace = 0;
            tjDecompressHeader3(
                handle, source, (unsigned long)bytes.size(), &width, &height, &subsampling, &colourSpace);
            const int w = (width + 7) / 8, h = (height + 7) / 8;
            pixels.resize(size_t(w) * h * 4);
            tjDecompress2(handle, source, (unsigned long)bytes.size(), pixels.data(), w, 0, h, TJPF_BGRX, 0);
        }
        tjDestroy(handle);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < std::max(1, QThread::idealThreadCount()); ++t)
        threads.emplace_back(work);
    for (std::thread& thread : threads)
        thread.join();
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
    while (!(returned && probe.shown) && clock.elapsed() < 120000)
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

// The rows in the order of the drop, each with a thumbnail of its own photo's shape: upright
// (taller than wide) for the photos turned a quarter, wide for the others.
void CheckRows(QTreeWidget* list, const QStringList& paths)
{
    for (int i = 0; i < paths.size(); ++i) {
        QTreeWidgetItem* row = list->topLevelItem(i);
        if (row == nullptr || row->toolTip(0).section(u'\n', 0, 0) != paths[i])
            qFatal("row %d is not %s", i, qPrintable(paths[i]));
        const QImage icon = row->icon(0).pixmap(skysail::FileIntake::kThumbnailSize).toImage();
        int left = icon.width(), right = -1, top = icon.height(), bottom = -1;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                if (qAlpha(icon.pixel(x, y)) > 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        if (right < 0)
            qFatal("row %d has no thumbnail", i);
        const bool tall = bottom - top > right - left;
        const QString name = QFileInfo(paths[i]).fileName();
        const int n = name.mid(5, name.size() - 9).toInt() % kPhotos;
        const bool turned = paths[i].contains(QLatin1String("/plain/")) ? false : OrientationOf(n) != 1;
        if (tall != turned)
            qFatal("row %d (%s) shows %s", i, qPrintable(name), tall ? "on its side" : "unturned");
    }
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

struct SetFigures
{
    std::vector<double> shown, gaps, turbo, dropCpu, turboCpu;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = std::max(1, Flag(QStringLiteral("runs"), QStringLiteral("5")).toInt());
    const QString folder
        = Flag(QStringLiteral("photos"), QDir::temp().filePath(QStringLiteral("skysail_drop_bench_photos")));
    const PhotoSets sets = Photos(folder);
    qint64 bytes = 0;
    for (const QString& path : sets.plain)
        bytes += QFileInfo(path).size();
    std::printf("inputs: %d JPEGs of %d x %d, %.1f MB each on average; %d threads\n", kPhotos, kWidth, kHeight,
        double(bytes) / kPhotos / 1e6, QThread::idealThreadCount());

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

    // A first drop of each: page cache, decoder and fonts set up, not counted.
    for (const QStringList* paths : { &sets.exif, &sets.plain }) {
        Drop(window, list, *paths);
        CheckRows(list, *paths);
    }

    SetFigures exif, plain;
    for (int run = 1; run <= runs; ++run) {
        for (const auto& [name, paths, figures] :
            { std::tuple { "EXIF", &sets.exif, &exif }, std::tuple { "plain", &sets.plain, &plain } }) {
            const double cpu0 = ProcessCpuMs();
            const double turboMs = TurboFloorMs(*paths);
            const double cpu1 = ProcessCpuMs();
            const DropFigures drop = Drop(window, list, *paths);
            const double cpu2 = ProcessCpuMs();
            if (!prompts.messages.isEmpty() || intake.pendingImages.size() != paths->size())
                qFatal("the drop was refused: %s", qPrintable(prompts.messages.join(QLatin1Char(' '))));
            figures->turboCpu.push_back(cpu1 - cpu0);
            figures->dropCpu.push_back(cpu2 - cpu1);
            figures->shown.push_back(drop.shownMs);
            figures->gaps.push_back(drop.longestGapMs);
            figures->turbo.push_back(turboMs);
            std::printf("run %d, %-5s: shown after %.0f ms (handler back after %.0f ms), longest gap %.1f ms over %d "
                        "ticks; 1/8 decode %.0f ms\n",
                run, name, drop.shownMs, drop.returnedMs, drop.longestGapMs, drop.ticks, turboMs);
            std::fflush(stdout);
        }
    }

    // Memory: a drop of 100, then of 1,000, each measured once its thumbnails have landed.
    Drop(window, list, sets.exif);
    const long rss100 = ResidentKb();
    const DropFigures thousand = Drop(window, list, sets.thousand);
    const long rss1000 = ResidentKb();
    CheckRows(list, sets.thousand);

    std::printf("\nmedian of %d runs:\n", runs);
    std::printf("photos with an EXIF thumbnail: all rows and thumbnails shown after %.0f ms (goal <= 500 ms) = %.2fx "
                "a bare 1/8-scale decode on %d threads (%.0f ms)\n",
        Median(exif.shown), Median(exif.shown) / Median(exif.turbo), QThread::idealThreadCount(), Median(exif.turbo));
    std::printf("photos without: all rows and thumbnails shown after %.0f ms = %.2fx a bare 1/8-scale decode on %d "
                "threads (%.0f ms; goal <= 1.1x)\n",
        Median(plain.shown), Median(plain.shown) / Median(plain.turbo), QThread::idealThreadCount(),
        Median(plain.turbo));
    std::printf("CPU time: photos without: drop %.0f ms = %.2fx the 1/8-scale decode (%.0f ms); with EXIF: drop %.0f "
                "ms\n",
        Median(plain.dropCpu), Median(plain.dropCpu) / Median(plain.turboCpu), Median(plain.turboCpu),
        Median(exif.dropCpu));
    std::printf("longest the event loop was blocked: %.1f ms with EXIF, %.1f ms without (goal <= 100 ms)\n",
        Median(exif.gaps), Median(plain.gaps));
    std::printf("resident memory once the thumbnails have landed: drop of %d %.1f MB against a drop of %d %.1f MB = "
                "%.2fx (goal <= 1.2x); the %d shown after %.0f ms\n",
        kPhotos * kCopies, rss1000 / 1024.0, kPhotos, rss100 / 1024.0, double(rss1000) / double(rss100),
        kPhotos * kCopies, thousand.shownMs);
    return 0;
}
