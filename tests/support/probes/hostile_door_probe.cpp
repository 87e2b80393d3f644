// One door of the program, taken once by one hostile input, in a process of its own so that
// its peak memory can be read (the hostile-input table test starts it for every pair):
//
//   hostile_door_probe DOOR ENTRY SM_UPLOAD_URL FEEDBACK_ROOT
//
// DOOR is pass-plain, pass-watermark (a pass of one local file, the watermark off or on),
// download (a pass of one address), cli (skysail-upload with ENTRY after "--"), preview (a
// click on a row holding ENTRY with the preview box shown), captcha (the feedback window on
// FEEDBACK_ROOT), or one of the windows' doors (window_doors.h): drop-main, drop-float, paste,
// watermark. Prints what the door showed on one line ("row ...", "out ...", "err ...",
// "code N", "box empty" or "box WxH", "hint ..."), then "growth KB", the peak resident memory
// of the step above what the process held before it, and "ms N", the step's time.
#include "cli/upload_command.h"
#include "services/endpoints.h"
#include "services/image_prep.h"
#include "settings/settings_keys.h"
#include "settings/watermark_state.h"
#include "support/probes/peak_memory.h"
#include "support/probes/window_doors.h"
#include "support/recording_prompts.h"
#include "support/rows_view.h"
#include "ui/feedback_cookies.h"
#include "ui/feedback_window.h"
#include "ui/link_list.h"
#include "upload/pass_view.h"
#include "upload/upload_passes.h"
#include "web/http_core.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>

namespace {

using namespace skysail;

// A line of its own whatever the text holds.
std::string OneLine(QString text)
{
    text.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    return text.toStdString();
}

bool RunUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 30000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

std::string Pass(const QString& entry, bool network, bool watermark, const Endpoints& endpoints)
{
    SetWatermarkSwitch(watermark ? kOn : kOff);
    QByteArray mark = BuiltInWatermark();
    CheckImage(mark);
    SetWatermarkPicture(mark);
    test::RowsView view;
    view.TickOnly(HostKind::SM);
    view.network = network;
    view.https = true;
    IntakeState intake;
    intake.pendingImages = { entry };
    UploadPasses passes(view, intake, endpoints);
    passes.SetStopHintMilliseconds(0);
    bool finished = false;
    QObject::connect(&passes, &UploadPasses::PassFinished, [&finished] { finished = true; });
    passes.StartPass();
    if (!RunUntil([&finished] { return finished; }))
        return "unfinished";
    return "row " + OneLine(view.rows.join(QStringLiteral(" | ")));
}

std::string Command(const QString& entry, const Endpoints& endpoints, const QString& home)
{
    UploadCommandSetup setup { SettingsFolder(home) };
    setup.endpoints = endpoints;
    std::ostringstream out;
    std::ostringstream err;
    const int code = RunUploadCommand({ "--service", "sm", "--", entry }, out, err, setup);
    return "code " + std::to_string(code) + " out " + OneLine(QString::fromStdString(out.str())) + " err "
        + OneLine(QString::fromStdString(err.str()));
}

std::string Preview(const QString& address)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    test::RecordingPrompts prompts;
    auto* box = new QLabel(&window);
    box->setFixedSize(160, 128);
    auto* links = new LinkList(
        prompts,
        [] {
            return std::array<bool, 3> { true, false, false };
        },
        box, &window);
    layout->addWidget(links);
    layout->addWidget(box);
    window.show();
    links->InsertTop(address);
    bool shown = false;
    QObject::connect(links, &LinkList::PreviewShown, [&shown] { shown = true; });
    QTest::mouseClick(links->viewport(), Qt::LeftButton, {}, links->visualItemRect(links->topLevelItem(0)).center());
    if (!RunUntil([&shown] { return shown; }))
        return "unfinished";
    const QPixmap picture = box->pixmap();
    if (picture.isNull())
        return "box empty";
    return "box " + std::to_string(picture.width()) + "x" + std::to_string(picture.height());
}

std::string Captcha(const QString& root)
{
    FeedbackCookies cookies;
    FeedbackWindow window(root, cookies);
    bool applied = false;
    QObject::connect(&window, &FeedbackWindow::CaptchaApplied, [&applied] { applied = true; });
    if (!RunUntil([&applied] { return applied; }))
        return "unfinished";
    const auto* hint = window.findChild<QLabel*>(QStringLiteral("透明标签1"));
    const auto* captcha = window.findChild<QLabel*>(QStringLiteral("图片框_验证码"));
    return "hint " + OneLine(hint->text()) + (captcha->pixmap().isNull() ? " box empty" : " box shown");
}

} // namespace

int main(int argc, char* argv[])
{
    int code = 0;
    {
        QApplication app(argc, argv);
        const QStringList arguments = QCoreApplication::arguments();
        if (arguments.size() != 5) {
            std::printf("usage: hostile_door_probe DOOR ENTRY SM_UPLOAD_URL FEEDBACK_ROOT\n");
            return 2;
        }
        const QString door = arguments[1];
        const QString entry = arguments[2];
        Endpoints endpoints = DefaultEndpoints();
        endpoints.smUploadUrl = arguments[3];
        const QString feedbackRoot = arguments[4];
        QTemporaryDir home;

        const qint64 before = test::ResetPeakResidentKb();
        QElapsedTimer timer;
        timer.start();
        std::string shown;
        if (door == QLatin1String("pass-plain"))
            shown = Pass(entry, false, false, endpoints);
        else if (door == QLatin1String("pass-watermark"))
            shown = Pass(entry, false, true, endpoints);
        else if (door == QLatin1String("download"))
            shown = Pass(entry, true, false, endpoints);
        else if (door == QLatin1String("cli"))
            shown = Command(entry, endpoints, home.filePath(QStringLiteral("Documents/Skysail")));
        else if (door == QLatin1String("preview"))
            shown = Preview(entry);
        else if (door == QLatin1String("captcha"))
            shown = Captcha(feedbackRoot);
        else if (door == QLatin1String("drop-main"))
            shown = probe::DropOnMainWindow(entry, home.path(), endpoints);
        else if (door == QLatin1String("drop-float"))
            shown = probe::DropOnFloatWindow(entry, home.path(), endpoints);
        else if (door == QLatin1String("paste"))
            shown = probe::PasteOnMainWindow(entry, home.path(), endpoints);
        else if (door == QLatin1String("watermark"))
            shown = probe::ChooseWatermark(entry, home.path());
        else
            code = 2;
        const qint64 elapsed = timer.elapsed();
        const qint64 peak = test::PeakResidentKb();
        std::printf("%s\ngrowth %lld\nms %lld\n", shown.c_str(), static_cast<long long>(peak - before),
            static_cast<long long>(elapsed));
        std::fflush(stdout);
    }
    skysail::CleanUpHttpLibrary();
    return code;
}
