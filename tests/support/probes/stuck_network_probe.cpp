// The program's three ways out of a request whose host name never resolves, each timed:
// StopPass (the 停止 button) during a download, closing the feedback window while its captcha
// is asked for, and 退出 while a preview is fetched, up to the point where main would tear
// libcurl down. Run with the stuck resolver preloaded; prints "stop MS", "close MS",
// "quit MS" and "idle 1" when no fetch was left running, each on a line; before all that,
// "started N" and "mapped N": whether the shown windows had set libcurl up, or loaded it or
// the sound server's client, before the first request and the first chime.
#include "services/endpoints.h"
#include "support/recording_prompts.h"
#include "ui/background.h"
#include "ui/feedback_window.h"
#include "ui/float_window.h"
#include "ui/link_list.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "web/http_core.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

int g_notify = -1;
int g_lookups = 0;

// Lets events run until done() holds; false after 20 s.
bool RunUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        char byte = 0;
        while (read(g_notify, &byte, 1) == 1)
            ++g_lookups;
        usleep(2000);
    }
    return true;
}

bool LookupsBegun(int count)
{
    return RunUntil([count] { return g_lookups >= count; });
}

template <typename T> T* Find(QObject& parent, const char* name)
{
    return parent.findChild<T*>(QString::fromUtf8(name));
}

// Whether libcurl or PulseAudio's client is among the process's mappings.
bool LoadedOnDemandMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return true;
    const QByteArray all = maps.readAll();
    return all.contains("/libcurl") || all.contains("/libpulse");
}

int Fail(const char* what)
{
    std::printf("failed %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return Fail("pipe");
    g_notify = fds[0];
    setenv("SKYSAIL_STUCK_RESOLVER_FD", std::to_string(fds[1]).c_str(), 1);

    QTemporaryDir home;
    skysail::test::RecordingPrompts prompts;
    skysail::Endpoints endpoints = skysail::DefaultEndpoints();
    endpoints.smUploadUrl = QStringLiteral("http://sm.stuck.invalid/api/upload");
    endpoints.feedbackHost = QStringLiteral("http://feedback.stuck.invalid");
    qint64 stopMs = -1;
    qint64 closeMs = -1;
    QElapsedTimer quitTimer;
    {
        skysail::Program program(skysail::SettingsFolder(home.path()), prompts, endpoints);
        skysail::MainWindow& main = program.Main();
        main.show();
        RunUntil([&main] { return main.isVisible(); });
        QCoreApplication::processEvents();
        std::printf("started %d\nmapped %d\n", skysail::HttpLibraryStarted() ? 1 : 0, LoadedOnDemandMapped() ? 1 : 0);
        main.Select(skysail::HostKind::SM, skysail::SelectionSource::RadioButton);

        // A pass downloading from a host that never resolves, then 停止.
        Find<QCheckBox>(main, "选择框_网络图片")->click();
        program.Intake().pendingImages = { QStringLiteral("http://picture.stuck.invalid/a.png") };
        auto* upload = Find<QPushButton>(main, "超级按钮_上传");
        upload->click();
        if (!LookupsBegun(1))
            return Fail("pass lookup");
        QElapsedTimer timer;
        timer.start();
        upload->click();
        stopMs = timer.elapsed();

        // The feedback window asking for its captcha, then 关闭.
        program.OpenFeedbackWindow();
        QPointer<skysail::FeedbackWindow> feedback = main.findChild<skysail::FeedbackWindow*>();
        if (!feedback || !LookupsBegun(2))
            return Fail("captcha lookup");
        timer.restart();
        Find<QToolButton>(*feedback, "关闭")->click();
        if (!RunUntil([&feedback] { return feedback.isNull(); }))
            return Fail("feedback window gone");
        closeMs = timer.elapsed();

        // A preview being fetched, then 退出 from the float window's menu.
        Find<QCheckBox>(main, "选择框1")->click();
        skysail::LinkList* links = main.Links();
        links->InsertTop(QStringLiteral("http://picture.stuck.invalid/b.png"));
        QTest::mouseClick(
            links->viewport(), Qt::LeftButton, {}, links->visualItemRect(links->topLevelItem(0)).center());
        if (!LookupsBegun(3))
            return Fail("preview lookup");
        QAction* quit = nullptr;
        for (QAction* action : program.Float().Menu()->actions()) {
            if (action->objectName() == QStringLiteral("退出"))
                quit = action;
        }
        if (quit == nullptr)
            return Fail("退出");
        QTimer::singleShot(0, [&] {
            quitTimer.start();
            quit->trigger();
        });
        app.exec();
    } // the windows go, as in main
    const bool idle = skysail::WaitForBackgroundWork(2000);
    if (idle)
        skysail::CleanUpHttpLibrary();
    std::printf("stop %lld\nclose %lld\nquit %lld\nidle %d\n", static_cast<long long>(stopMs),
        static_cast<long long>(closeMs), static_cast<long long>(quitTimer.elapsed()), idle ? 1 : 0);
    std::fflush(stdout);
    // The lookups of the stuck resolver never end; their threads go with the process.
    return 0;
}
