// The upload history with 100,000 records: how soon the history window shows its first rows,
// how soon a search shows its results after each key, what recording one upload costs the
// pass, and how big the file is. Floors, measured in the same run: a bare QTableView over a
// QStandardItemModel of the same rows, shown and painted (what any list window costs), the
// same table's reset and repaint (what any new list costs), and the bytes of the records
// themselves (what any file of them holds).
//
//   history_bench [--runs=5] [--records=100000] [--file=PATH]
//
// The file is made once at PATH (default: under the temporary folder, kept for the next run;
// about 40 MB), with thumbnails of photo-like and screenshot-like pictures made by the
// program's own thumbnailer.
#include "history/history_schema.h"
#include "history/history_store.h"
#include "history/history_thumbnail.h"
#include "history/history_writer.h"
#include "ui/history_model.h"
#include "ui/history_window.h"
#include "ui/prompts.h"
#include "upload/recorded_upload.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using namespace skysail;

// Every dialog answers at once with an empty or negative result and each message is dropped, so
// the history window never waits on a user; HandleEvents still runs pending events as a wait
// would.
class QuietPrompts final : public Prompts
{
public:
    void Message(const QString&, PromptIcon, const std::optional<QString>&) override { }
    QStringList OpenFiles(const QString&, const QString&) override { return {}; }
    QString OpenFile(const QString&, const QString&) override { return {}; }
    QString SaveFile(const QString&, const QString&, const QString&) override { return {}; }
    bool Ask(const QString&, const std::optional<QString>&) override { return false; }
    void Wait(int) override { }
    void HandleEvents() override { QCoreApplication::processEvents(); }
};

// Returns the text after the first argument starting with --name=, or the fallback when none does;
// --runs=3 gives "3" for "runs", while a bare --runs without '=' never matches.
QString Flag(const QString& name, const QString& fallback)
{
    const QString prefix = QStringLiteral("--") + name + QLatin1Char('=');
    for (const QString& argument : QCoreApplication::arguments())
        if (argument.startsWith(prefix))
            return argument.mid(prefix.size());
    return fallback;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // Takes values[size/2] after sorting: the middle for odd counts, the upper of the two middles
    // for even ones, so {4, 1, 3, 2} sorts to {1, 2, 3, 4} and gives 3; an empty list gives 0.
    return values.empty() ? 0 : values[values.size() / 2];
}

QByteArray Encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The image is written into memory, not to disk, at the quality 85 passed to QImage::save.
    image.save(&buffer, format, 85);
    return bytes;
}

// Photos (smooth light, fine noise) and screenshots (flat panels, lines of "text").
std::vector<QByteArray> Pictures()
{
    // A fixed seed makes the same eight pictures on every run, so the payload FillFile counts
    // matches a file kept from an earlier run.
    std::mt19937 random(7);
    std::vector<QByteArray> pictures;
    // Even indices are photos saved as JPEG, odd ones screenshots saved as PNG: four of each.
    for (int i = 0; i < 8; ++i) {
        QImage image(1600, 1000, QImage::Format_RGB32);
        QPainter painter(&image);
        if (i % 2 == 0) {
            QLinearGradient light(0, 0, 1600, 1000);
            // The hue steps 47 degrees per picture and wraps at 360: picture 4 runs from hue 188
            // to 278.
            light.setColorAt(0, QColor::fromHsv((i * 47) % 360, 120, 230));
            light.setColorAt(1, QColor::fromHsv((i * 47 + 90) % 360, 200, 60));
            painter.fillRect(image.rect(), light);
            // Four thousand small circles of random colour, place and radius (0 to 29 px) stand
            // for fine detail over the gradient.
            for (int n = 0; n < 4000; ++n) {
                painter.setPen(QColor::fromHsv(int(random() % 360), 80, int(random() % 256)));
                painter.drawEllipse(
                    QPoint(int(random() % 1600), int(random() % 1000)), int(random() % 30), int(random() % 30));
            }
        } else {
            painter.fillRect(image.rect(), QColor(0xF3, 0xF5, 0xF8));
            painter.fillRect(0, 0, 1600, 60, QColor::fromHsv((i * 53) % 360, 160, 180));
            painter.fillRect(0, 60, 260, 940, QColor(0xE4, 0xE9, 0xEF));
            // Forty dark bars, 10 px high every 22 px from y = 100, starting at x = 300 with
            // widths of 300 to 1,199 px.
            for (int line = 0; line < 40; ++line)
                painter.fillRect(300, 100 + line * 22, 300 + int(random() % 900), 10, QColor(0x40, 0x48, 0x52));
        }
        // The painter is ended before the image is encoded, so all drawing has reached the image
        // when it is saved.
        painter.end();
        pictures.push_back(Encoded(image, i % 2 == 0 ? "JPEG" : "PNG"));
    }
    return pictures;
}

QString RandomText(std::mt19937& random, int length)
{
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    QString text;
    for (int i = 0; i < length; ++i)
        text += letters[int(random() % letters.size())];
    return text;
}

// A record as users make them: camera and screenshot names, Chinese ones too, from a
// Windows pictures folder, on the three services.
HistoryRecord MakeRecord(std::mt19937& random, qint64 time)
{
    static const QStringList stems = { "截图", "微信图片", "IMG", "DSC", "photo", "screenshot", "屏幕截图", "未命名",
        "banner", "logo", "头像", "壁纸", "design", "draft" };
    static const QStringList endings = { ".png", ".jpg", ".gif", ".jpeg" };
    HistoryRecord record;
    record.time = time;
    // A name such as stem_YYYYnnnn.ext: a year from 2015 to 2024, then a number from 1000 to 9999.
    record.name = stems[int(random() % stems.size())] + QLatin1Char('_') + QString::number(2015 + random() % 10)
        + QString::number(1000 + random() % 9000) + endings[int(random() % endings.size())];
    record.source = QStringLiteral("C:\\Users\\张三\\Pictures\\") + record.name;
    // One of three services, equally likely, each with its own link shape and length, so records
    // differ in size.
    switch (random() % 3) {
    case 0:
        record.service = QStringLiteral("sm");
        record.link = QStringLiteral("https://i.sm.example/%1/%2/%3/%4.png")
                          .arg(2019 + random() % 6)
                          .arg(1 + random() % 12, 2, 10, QLatin1Char('0'))
                          .arg(1 + random() % 28, 2, 10, QLatin1Char('0'))
                          .arg(RandomText(random, 13));
        break;
    case 1:
        record.service = QStringLiteral("sinaimg");
        record.link = QStringLiteral("http://image.sinaimg.example/large/") + RandomText(random, 32);
        break;
    default:
        record.service = QStringLiteral("upload");
        record.link = QStringLiteral("http://upload.example/") + RandomText(random, 20) + QStringLiteral(".jpg");
        break;
    }
    // From 20,000 to 3,019,999 bytes; the dimensions are those of the pictures the thumbnails come
    // from.
    record.byteSize = 20000 + random() % 3000000;
    record.width = 1600;
    record.height = 1000;
    return record;
}

struct Filled
{
    // Serves as the floor for the file size: main divides the file's bytes by it.
    qint64 payload = 0; // the bytes of the records' values the file holds
    double thumbnailAverage = 0;
};

Filled FillFile(const QString& path, int records)
{
    // One thumbnail per picture from the program's own thumbnailer; records take them in turn,
    // record i getting thumbnail i % 8.
    std::vector<QByteArray> thumbnails;
    for (const QByteArray& picture : Pictures())
        thumbnails.push_back(ReadPictureFacts(picture).thumbnail);
    Filled filled;
    for (const QByteArray& thumbnail : thumbnails)
        filled.thumbnailAverage += double(thumbnail.size()) / thumbnails.size();

    // Checked before the store is made; an existing file is only measured: records are still
    // generated so the payload is counted, but Add is skipped, which assumes that file was filled
    // with the same seed and count.
    const bool exists = QFileInfo::exists(path);
    HistoryStore::Options options;
    // Filling is not durable, unlike the one durable transaction per record that WriteOneRecord
    // times.
    options.durable = false;
    HistoryStore store(path, options);
    std::mt19937 random(11);
    // Records are ten minutes (600,000 ms) apart and the newest is ten minutes old; with 100,000
    // records the oldest is about 694 days back.
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - qint64(records) * 600000;
    for (int i = 0; i < records; ++i) {
        HistoryRecord record = MakeRecord(random, start + qint64(i) * 600000);
        record.thumbnail = thumbnails[size_t(i) % thumbnails.size()];
        // Per record: 8 bytes of time, the UTF-8 bytes of four strings, and 3 × 4 bytes for three
        // numbers.
        filled.payload += 8 + record.service.toUtf8().size() + record.source.toUtf8().size()
            + record.link.toUtf8().size() + record.name.toUtf8().size() + 3 * 4;
        // Only the newest kKeptThumbnails records count their thumbnail bytes in the payload.
        if (i >= records - kKeptThumbnails)
            filled.payload += record.thumbnail.size();
        // Any result other than Added stops the bench with the store's own error.
        if (!exists && store.Add(record) != AddResult::Added)
            qFatal("cannot fill %s: %s", qPrintable(path), qPrintable(store.LastError()));
    }
    return filled;
}

// Runs events until the view's viewport has painted once more.
double UntilPainted(QAbstractItemView& view, const std::function<void()>& act)
{
    // Notes any paint of the viewport and lets the event through.
    struct Watch : QObject
    {
        bool painted = false;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                painted = true;
            return false;
        }
    } watch;
    view.viewport()->installEventFilter(&watch);
    QElapsedTimer timer;
    timer.start();
    act();
    // Runs events in slices of up to 5 ms until a paint is seen; the time covers the action and
    // all the work queued before that paint.
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = timer.nsecsElapsed() / 1e6;
    // Removed before the watch goes out of scope with this function.
    view.viewport()->removeEventFilter(&watch);
    return ms;
}

void Type(QWidget* target, const QString& key)
{
    // Key_unknown with the typed text lets a character with no key code, such as a Chinese one,
    // reach the line edit as text.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, key);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, key);
    QApplication::sendEvent(target, &release);
}

// The floor: the same first page of rows in a bare table.
std::unique_ptr<QStandardItemModel> BareModel(const QString& path)
{
    HistoryStore store(path);
    store.Open(false);
    auto model = std::make_unique<QStandardItemModel>(0, 5);
    // The first kPageSize rows for an empty filter at offset 0, in five columns: thumbnail, name,
    // service, time and link.
    for (const HistoryRecord& record : store.ReadPage({}, 0, HistoryModel::kPageSize).rows) {
        QList<QStandardItem*> row;
        auto* picture = new QStandardItem;
        // Each row's thumbnail is read from the store and decoded here, so the floor pays the
        // decode too.
        picture->setData(QPixmap::fromImage(QImage::fromData(store.Thumbnail(record.id))), Qt::DecorationRole);
        row << picture << new QStandardItem(record.name) << new QStandardItem(record.service)
            << new QStandardItem(QDateTime::fromMSecsSinceEpoch(record.time).toString())
            << new QStandardItem(record.link);
        model->appendRow(row);
    }
    return model;
}

// Set by main to a scratch file before the benchmarks run; both benchmarks write to it.
QString g_recordPath;

// What recording one upload adds to the pass: the record made and queued; the writer's
// thread does the rest.
void RecordOneUpload(benchmark::State& state)
{
    const QByteArray picture = Pictures().front();
    HistoryWriter writer(g_recordPath);
    const QString link = QStringLiteral("https://i.sm.example/2024/05/01/5f3a9c1b2d4e6.png");
    const QString entry = QStringLiteral("C:\\Users\\张三\\Pictures\\截图_20240501.png");
    for (auto _ : state) {
        RecordUpload(writer, HostKind::SM, entry, false, link, picture);
        // Only the RecordUpload call is timed; waiting for the writer outside the timing keeps
        // each iteration from queueing behind the last.
        state.PauseTiming();
        writer.WaitUntilIdle(60000);
        state.ResumeTiming();
    }
}
BENCHMARK(RecordOneUpload)->Unit(benchmark::kMicrosecond)->Iterations(200);

// The writer's own time per record (thumbnail of a 1600 x 1000 picture, one durable
// transaction), which the pass never waits for.
void WriteOneRecord(benchmark::State& state)
{
    const QByteArray picture = Pictures().front();
    HistoryWriter writer(g_recordPath);
    const QString link = QStringLiteral("https://i.sm.example/2024/05/01/5f3a9c1b2d4e6.png");
    // Here the wait is timed: each iteration is the call plus the writer finishing that record.
    for (auto _ : state) {
        RecordUpload(writer, HostKind::SM, QStringLiteral("a.jpg"), false, link, picture);
        writer.WaitUntilIdle(60000);
    }
}
BENCHMARK(WriteOneRecord)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char** argv)
{
    // Offscreen unless a platform was chosen, so the bench runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = std::max(1, Flag(QStringLiteral("runs"), QStringLiteral("5")).toInt());
    const int records = std::max(1, Flag(QStringLiteral("records"), QStringLiteral("100000")).toInt());
    // The default path carries the record count, so each count keeps a file of its own.
    const QString path = Flag(QStringLiteral("file"),
        QDir::temp().filePath(QStringLiteral("skysail_history_bench/history-%1.sqlite3").arg(records)));
    QElapsedTimer fillTimer;
    // Covers the pictures, thumbnails and generated records, even when the file already exists.
    fillTimer.start();
    const Filled filled = FillFile(path, records);
    {
        // Folds the journal into the file, as the last connection to close does.
        HistoryStore store(path);
        // The store is closed as this scope ends, before the file's size is read below.
        store.Open(false);
    }
    // Any bytes still in the write-ahead file count towards the size too.
    const qint64 fileBytes = QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
    std::printf("file: %d records (made or checked in %.1f s), thumbnails %.0f bytes on average\n", records,
        fillTimer.elapsed() / 1000.0, filled.thumbnailAverage);
    std::printf("file size: %.1f MB (goal <= 40 MB) = %.2fx the bytes of the records it holds (%.1f MB)\n\n",
        fileBytes / 1e6, double(fileBytes) / filled.payload, filled.payload / 1e6);
    std::fflush(stdout);

    QuietPrompts prompts;
    const auto formats = [] { return std::array<bool, 3> { true, false, false }; };
    std::vector<double> open, bareOpen;
    const QStringList typed = { "截", "图", "_", "2", "0", "1", "9" };
    const QStringList rare = { "z", "q", "9", "x" };
    // One series of timings per key: seven typed keys then four rare ones, in the order the report
    // below walks them.
    std::vector<std::vector<double>> keys(size_t(typed.size() + rare.size()));
    std::vector<double> bareReset;
    for (int run = 0; run < runs; ++run) {
        {
            std::unique_ptr<HistoryWindow> window;
            QTableView* table = nullptr;
            QElapsedTimer timer;
            timer.start();
            // A new window each run; the timer already runs, so the open time includes making the
            // window.
            window = std::make_unique<HistoryWindow>(path, prompts, formats);
            table = window->findChild<QTableView*>(QStringLiteral("历史列表"));
            // From the click: the window made, its first page read, shown and painted.
            UntilPainted(*table, [&] { window->show(); });
            open.push_back(timer.nsecsElapsed() / 1e6);
            auto* search = window->findChild<QLineEdit*>(QStringLiteral("搜索框"));
            search->setFocus();
            size_t k = 0;
            for (const QString& key : typed)
                keys[k++].push_back(UntilPainted(*table, [&] { Type(search, key); }));
            // The rare keys start from an empty box; the clear itself is not timed.
            search->clear();
            for (const QString& key : rare)
                keys[k++].push_back(UntilPainted(*table, [&] { Type(search, key); }));
        }
        {
            QElapsedTimer timer;
            timer.start();
            // Timed from reading the store to the first paint, as the window's open is.
            std::unique_ptr<QStandardItemModel> model = BareModel(path);
            QTableView table;
            table.resize(900, 480);
            table.setModel(model.get());
            UntilPainted(table, [&] { table.show(); });
            bareOpen.push_back(timer.nsecsElapsed() / 1e6);
            // Detaching and reattaching the model makes the table reset and repaint, the least any
            // new list of results costs.
            bareReset.push_back(UntilPainted(table, [&] {
                table.setModel(nullptr);
                table.setModel(model.get());
            }));
        }
        std::printf("run %d: first rows after %.1f ms (bare table %.1f ms)\n", run + 1, open.back(), bareOpen.back());
        std::fflush(stdout);
    }

    std::printf("\nmedian of %d runs:\n", runs);
    std::printf("window shows its first rows: %.1f ms (goal <= 150 ms) = %.2fx a bare table of the same rows "
                "(%.1f ms)\n",
        Median(open), Median(open) / Median(bareOpen), Median(bareOpen));
    const double floor = Median(bareReset);
    double worst = 0;
    QString typedSoFar;
    // A second index that follows the same order in which keys was filled.
    size_t k = 0;
    for (const QStringList* list : { &typed, &rare }) {
        // Restarts the shown search for the rare keys, as the box was cleared; the third typed
        // line shows the first three keys joined.
        typedSoFar.clear();
        for (const QString& key : *list) {
            typedSoFar += key;
            const double ms = Median(keys[k++]);
            worst = std::max(worst, ms);
            std::printf("search \"%s\": results shown %.1f ms after the key = %.2fx a bare table's reset "
                        "(%.1f ms)\n",
                qPrintable(typedSoFar), ms, ms / floor, floor);
        }
    }
    std::printf("slowest key: %.1f ms (goal <= 50 ms)\n\n", worst);
    std::fflush(stdout);

    // The scratch folder is removed when main returns, after the benchmarks have run.
    QTemporaryDir scratch;
    g_recordPath = scratch.filePath(QStringLiteral("history.sqlite3"));
    // The library takes its own flags from argv; the bench's own flags were read above.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("recording one upload costs the pass the RecordOneUpload time (goal <= 2 ms)\n");
    return 0;
}
