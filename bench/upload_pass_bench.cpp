// A 100-image upload pass to SM with watermarking on, against a loopback sink, next to its
// floor: the same 100 files read, stamped by PrepareForUpload, put in the SM form and posted
// by InetRequest one after another on one thread, with no pass around them. Prints the time
// per image of both and their ratio, and the resident memory after the 100th row against
// after the 10th (a pass must not keep anything of the images it is done with).
//
//   upload_pass_bench [--runs=5] [--images=100]
#include "loopback_sink.h"
#include "services/endpoints.h"
#include "services/image_prep.h"
#include "services/inet_request.h"
#include "services/multipart_templates.h"
#include "settings/watermark_state.h"
#include "upload/upload_passes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <curl/curl.h>
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
const QByteArray kLink = "https://x/y.png";

// Answers every request the way SM answers a good upload.
QByteArray SmReply()
{
    const QByteArray body = "{\"data\":{\"url\":\"" + kLink + "\"}}";
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

// Linux: kilobytes of a /proc/self/status field.
long StatusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Gradients, soft shapes and sensor-like noise, shifted and re-noised per picture so that
// no two files are alike: compresses about as a photo does.
std::vector<QByteArray> PhotoLikeJpegs(int count)
{
    std::mt19937 random(2024);
    std::normal_distribution<double> noise(0.0, 6.0);
    std::vector<int> grain(size_t(kWidth) * kHeight * 3 + 4096);
    for (int& g : grain)
        g = int(std::lround(noise(random)));

    std::vector<QByteArray> jpegs;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    tjhandle handle = tjInitCompress();
    for (int n = 0; n < count; ++n) {
        const double sunX = 300.0 + 13.0 * n;
        const double sunY = 200.0 + 5.0 * n;
        const size_t offset = size_t(n) * 37;
        for (int y = 0; y < kHeight; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            const int* g = grain.data() + offset + size_t(y) * kWidth * 3;
            for (int x = 0; x < kWidth; ++x) {
                const double dx = x - sunX;
                const double dy = y - sunY;
                const double sun = dx * dx + dy * dy < 240.0 * 240.0 ? 60.0 : 0.0;
                const double wave = 30.0 * std::sin((x + 3 * n) / 47.0) * std::cos(y / 61.0);
                const double r = 70 + 120.0 * y / kHeight + sun + wave + g[3 * x];
                const double gr = 110 + 60.0 * x / kWidth + sun * 0.8 - wave + g[3 * x + 1];
                const double b = 180 - 100.0 * y / kHeight + wave * 0.5 + g[3 * x + 2];
                row[x] = qRgb(std::clamp(int(r), 0, 255), std::clamp(int(gr), 0, 255), std::clamp(int(b), 0, 255));
            }
        }
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        tjCompress2(handle, image.constBits(), kWidth, int(image.bytesPerLine()), kHeight, TJPF_BGRX, &jpeg, &size,
            TJSAMP_420, 90, 0);
        jpegs.emplace_back(reinterpret_cast<const char*>(jpeg), qsizetype(size));
        tjFree(jpeg);
    }
    tjDestroy(handle);
    return jpegs;
}

// The screen of a pass that uploads to SM only, from files: reads answer so, every other
// call does nothing. Samples the resident memory as the 10th and the last row go in.
class QuietPassView final : public skysail::PassView
{
public:
    explicit QuietPassView(int images)
        : m_images(images)
    { }

    void SetUploadCaption(const QString&) override { }
    void SetStatusText(const QString&) override { }
    void SetHintText(const QString&) override { }
    void SetHintVisible(bool) override { }
    void ShowBadge(skysail::Badge) override { }
    void SetHostButtonEnabled(skysail::HostKind, bool) override { }
    void SetControlEnabled(skysail::PassControl, bool) override { }
    void SetFloatItemVisible(skysail::FloatItem, bool) override { }
    void ClearLinkRows() override
    {
        rows = 0;
        badRows = 0;
    }
    void InsertLinkRow(const QString& text) override
    {
        m_top = text;
        ++rows;
        if (text != QLatin1String(kLink))
            ++badRows;
        if (rows == 10)
            rssAfter10 = StatusKb("VmRSS:");
        if (rows == m_images)
            rssAfterLast = StatusKb("VmRSS:");
    }
    QString TopLinkRow() override { return m_top; }
    int FileRowCount() override { return m_images; }
    bool HostChecked(skysail::HostKind host) override { return host == skysail::HostKind::SM; }
    bool NetworkModeChecked() override { return false; }
    bool HttpsChecked() override { return true; }
    void PlayCompletionSound() override { }
    void Wait(int) override { }

    int rows = 0;
    int badRows = 0;
    long rssAfter10 = -1;
    long rssAfterLast = -1;

private:
    const int m_images;
    QString m_top;
};

// Wall-clock time, and the CPU time of the whole process (every thread, the sink's too),
// which the rest of a busy machine disturbs far less.
class Stopwatch
{
public:
    Stopwatch()
        : m_wall(Now(CLOCK_MONOTONIC))
        , m_cpu(Now(CLOCK_PROCESS_CPUTIME_ID))
    { }
    double WallMs() const { return double(Now(CLOCK_MONOTONIC) - m_wall) / 1e6; }
    double CpuMs() const { return double(Now(CLOCK_PROCESS_CPUTIME_ID) - m_cpu) / 1e6; }

private:
    static long long Now(clockid_t clock)
    {
        timespec now {};
        clock_gettime(clock, &now);
        return now.tv_sec * 1000000000LL + now.tv_nsec;
    }
    long long m_wall;
    long long m_cpu;
};

struct PerImage
{
    double wallMs = 0;
    double cpuMs = 0;
};

PerImage PerImageOf(const Stopwatch& watch, qsizetype images)
{
    return { watch.WallMs() / double(images), watch.CpuMs() / double(images) };
}

struct PassFigures
{
    PerImage time;
    long rssAfter10 = 0;
    long rssAfterLast = 0;
    bool ok = false;
};

PassFigures RunPass(const QStringList& files, const skysail::Endpoints& endpoints)
{
    QuietPassView view(int(files.size()));
    skysail::IntakeState intake;
    intake.pendingImages = files;
    skysail::UploadPasses passes(view, intake, endpoints);
    QEventLoop loop;
    QObject::connect(&passes, &skysail::UploadPasses::PassFinished, &loop, &QEventLoop::quit);
    const Stopwatch watch;
    passes.StartPass();
    loop.exec();
    PassFigures figures;
    figures.time = PerImageOf(watch, files.size());
    figures.rssAfter10 = view.rssAfter10;
    figures.rssAfterLast = view.rssAfterLast;
    figures.ok = view.rows == files.size() && view.badRows == 0;
    return figures;
}

// The same work called directly, one image after another: read, stamp, the SM form, the POST.
PerImage RunFloor(const QStringList& files, const skysail::Endpoints& endpoints, const QByteArray& mark, bool& ok)
{
    ok = true;
    const Stopwatch watch;
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            ok = false;
            continue;
        }
        QByteArray image = file.readAll();
        if (!skysail::PrepareForUpload(image, mark).isEmpty())
            ok = false;
        QByteArray body = skysail::FillTemplate(skysail::SmTemplate(), image);
        QString headers
            = QString::fromLatin1(skysail::SmContentType()) + QStringLiteral("\r\nReferer: ") + endpoints.smSiteRoot;
        QString cookies, returned, redirect, raw;
        const QByteArray reply = skysail::InetRequest(
            endpoints.smUploadUrl, 1, QString(), cookies, returned, headers, redirect, false, body, std::nullopt, raw);
        if (!reply.contains(kLink))
            ok = false;
    }
    return PerImageOf(watch, files.size());
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int IntFlag(const QString& name, int fallback)
{
    const QString prefix = QStringLiteral("--") + name + QLatin1Char('=');
    for (const QString& argument : QCoreApplication::arguments())
        if (argument.startsWith(prefix))
            return argument.mid(prefix.size()).toInt();
    return fallback;
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    curl_global_init(CURL_GLOBAL_ALL);
    QCoreApplication app(argc, argv);
    const int runs = std::max(1, IntFlag(QStringLiteral("runs"), 5));
    const int count = std::max(10, IntFlag(QStringLiteral("images"), 100));

    QTemporaryDir folder;
    QStringList files;
    qint64 bytes = 0;
    {
        const std::vector<QByteArray> jpegs = PhotoLikeJpegs(count);
        for (int n = 0; n < count; ++n) {
            const QString path = folder.filePath(QStringLiteral("photo%1.jpg").arg(n, 3, 10, QLatin1Char('0')));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(jpegs[size_t(n)]) != jpegs[size_t(n)].size()) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return 1;
            }
            files.append(path);
            bytes += jpegs[size_t(n)].size();
        }
    }

    QByteArray mark = skysail::BuiltInWatermark();
    skysail::CheckImage(mark);
    skysail::SetWatermarkSwitch(QStringLiteral("开启"));
    skysail::SetWatermarkPicture(mark);

    LoopbackSink sink(SmReply());
    skysail::Endpoints endpoints = skysail::DefaultEndpoints();
    endpoints.smUploadUrl = QString::fromLatin1(sink.Url("/api/upload?inajax=1&ssl=1"));
    std::printf("inputs: %d JPEGs of %d x %d, %.0f kB each on average; mark %d bytes\n", count, kWidth, kHeight,
        double(bytes) / count / 1000.0, int(mark.size()));

    // Loads what a first call loads (codecs, libcurl's connection set-up) before anything counts.
    bool warmOk = false;
    RunFloor(files.mid(0, 3), endpoints, mark, warmOk);

    std::vector<double> floors, passes, times, floorsCpu, passesCpu, timesCpu, memories, rss10, rssLast;
    for (int run = 1; run <= runs; ++run) {
        // Every other run the pass goes first, so that neither side always meets the warmer machine.
        bool floorOk = false;
        PerImage floor;
        PassFigures pass;
        long long floorBytes = 0, passBytes = 0;
        const auto floorRun = [&] {
            const long long before = sink.BodyBytes();
            // On a thread of its own, as the pass works: the same heap arena behaviour on both sides.
            std::thread([&] { floor = RunFloor(files, endpoints, mark, floorOk); }).join();
            floorBytes = sink.BodyBytes() - before;
        };
        const auto passRun = [&] {
            const long long before = sink.BodyBytes();
            pass = RunPass(files, endpoints);
            passBytes = sink.BodyBytes() - before;
        };
        if (run % 2 == 1) {
            floorRun();
            passRun();
        } else {
            passRun();
            floorRun();
        }
        // Same files, same mark, same encoder: the pass must have posted what the floor posted.
        if (passBytes != floorBytes) {
            std::fprintf(stderr, "run %d: the pass posted %lld bytes, the floor %lld\n", run, passBytes, floorBytes);
            return 1;
        }
        if (!floorOk || !pass.ok) {
            std::fprintf(stderr, "run %d: an upload failed (floor %s, pass %s)\n", run, floorOk ? "ok" : "failed",
                pass.ok ? "ok" : "failed");
            return 1;
        }
        const double memory = double(pass.rssAfterLast) / double(pass.rssAfter10);
        std::printf("run %d: pass %.2f ms/image (CPU %.2f), floor %.2f ms/image (CPU %.2f) = %.3fx (CPU %.3fx); "
                    "RSS after image 10 %.1f MB, after image %d %.1f MB = %.3fx\n",
            run, pass.time.wallMs, pass.time.cpuMs, floor.wallMs, floor.cpuMs, pass.time.wallMs / floor.wallMs,
            pass.time.cpuMs / floor.cpuMs, pass.rssAfter10 / 1024.0, count, pass.rssAfterLast / 1024.0, memory);
        std::fflush(stdout);
        floors.push_back(floor.wallMs);
        passes.push_back(pass.time.wallMs);
        times.push_back(pass.time.wallMs / floor.wallMs);
        floorsCpu.push_back(floor.cpuMs);
        passesCpu.push_back(pass.time.cpuMs);
        timesCpu.push_back(pass.time.cpuMs / floor.cpuMs);
        memories.push_back(memory);
        rss10.push_back(pass.rssAfter10 / 1024.0);
        rssLast.push_back(pass.rssAfterLast / 1024.0);
    }
    std::printf("\n%d runs (%d requests reached the sink):\n", runs, sink.Requests());
    // The fastest run of each side is the least disturbed by the rest of the machine; the
    // runs' own ratios pair each pass with the floor measured next to it.
    const double bestPass = *std::min_element(passes.begin(), passes.end());
    const double bestFloor = *std::min_element(floors.begin(), floors.end());
    std::printf("time per image: pass %.2f ms against a floor of %.2f ms (fastest runs) = %.3fx; median of the "
                "runs' ratios %.3fx; medians %.2f ms against %.2f ms (goal <= 1.05x)\n",
        bestPass, bestFloor, bestPass / bestFloor, Median(times), Median(passes), Median(floors));
    std::printf("CPU time per image: pass %.2f ms against a floor of %.2f ms (medians) = %.3fx; median of the runs' "
                "ratios %.3fx\n",
        Median(passesCpu), Median(floorsCpu), Median(passesCpu) / Median(floorsCpu), Median(timesCpu));
    std::printf("resident memory after image %d against after image 10: %.1f MB against %.1f MB, median ratio %.3fx "
                "(goal <= 1.05x)\n",
        count, Median(rssLast), Median(rss10), Median(memories));
    curl_global_cleanup();
    return 0;
}
