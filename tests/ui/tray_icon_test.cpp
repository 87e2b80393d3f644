/*
 * Checks TrayIcon, which asks an injected check whether a system tray exists and repeats that
 * check on a timer while none does. Once a tray appears it creates a QSystemTrayIcon and turns
 * that icon's activations into ShowMainRequested and MenuRequested signals. Tests reach those
 * signals through OnActivated or by emitting the icon's own activated signal, and count them with
 * QSignalSpy. A 10s interval keeps the retry from firing during a test, while 20ms lets several
 * retries run inside the two-second waits.
 */
#include "ui/tray_icon.h"

#include "support/qt_printers.h"

#include <QCursor>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace skysail {
namespace {

using namespace std::chrono_literals;

TEST(TrayIcon, ClicksMapToTheirRequests)
{
    struct ReasonCase
    {
        QSystemTrayIcon::ActivationReason reason;
        int showMain;
        int menu;
    };
    // Only a plain click asks for the main window and only a context click asks for the menu;
    // every other reason emits neither signal.
    const ReasonCase cases[] = {
        { QSystemTrayIcon::Trigger, 1, 0 },
        { QSystemTrayIcon::Context, 0, 1 },
        // The first click of a double click has already shown the main window.
        { QSystemTrayIcon::DoubleClick, 0, 0 },
        { QSystemTrayIcon::MiddleClick, 0, 0 },
        { QSystemTrayIcon::Unknown, 0, 0 },
    };

    for (const ReasonCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.reason));
        // A new icon per case keeps spy counts from carrying over; its check says no tray, so only
        // OnActivated can raise the signals.
        TrayIcon tray([] { return false; }, 10s);
        QSignalSpy showMain(&tray, &TrayIcon::ShowMainRequested);
        QSignalSpy menu(&tray, &TrayIcon::MenuRequested);

        tray.OnActivated(c.reason);

        EXPECT_EQ(showMain.count(), c.showMain);
        ASSERT_EQ(menu.count(), c.menu);
        if (c.menu) {
            // MenuRequested carries the point to pop up at, which is the cursor position at
            // activation; nothing moves the cursor in between.
            EXPECT_EQ(menu.at(0).at(0).toPoint(), QCursor::pos());
        }
    }
}

TEST(TrayIcon, WithoutATrayTheProgramRunsOnAndTheIconWaits)
{
    // The platform's own answer: the headless test platform has no tray.
    TrayIcon tray;

    EXPECT_FALSE(tray.IsShown());
    // With no tray the holder keeps no icon object at all, only the waiting state.
    EXPECT_EQ(tray.Icon(), nullptr);
    EXPECT_TRUE(tray.IsWaitingForTray());
}

TEST(TrayIcon, AppearsOnceATrayDoesAndStopsLooking)
{
    bool trayThere = false;
    int checks = 0;
    TrayIcon tray(
        [&] {
            ++checks;
            return trayThere;
        },
        20ms);
    ASSERT_FALSE(tray.IsShown());
    // At 20ms, three calls within two seconds show that the timer keeps asking while the answer is
    // no.
    EXPECT_TRUE(QTest::qWaitFor([&] { return checks >= 3; }, 2000)) << "the retry does not run";
    EXPECT_FALSE(tray.IsShown());

    trayThere = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray.IsShown(); }, 2000));
    EXPECT_FALSE(tray.IsWaitingForTray());
    ASSERT_NE(tray.Icon(), nullptr);
    EXPECT_EQ(tray.Icon()->toolTip(), QStringLiteral("云帆快贴"));
    EXPECT_FALSE(tray.Icon()->icon().isNull());

    // Once the icon is shown the retry stops: over 100ms, about five intervals, the check is not
    // called again.
    const int checksWhenShown = checks;
    QTest::qWait(100);
    EXPECT_EQ(checks, checksWhenShown);
}

TEST(TrayIcon, AnIconAddedAtOnceReportsItsClicks)
{
    TrayIcon tray([] { return true; }, 10s);
    ASSERT_TRUE(tray.IsShown());
    EXPECT_FALSE(tray.IsWaitingForTray());
    QSignalSpy showMain(&tray, &TrayIcon::ShowMainRequested);

    // Emitting the icon's own signal goes through the connection the platform would use, not just
    // OnActivated.
    emit tray.Icon()->activated(QSystemTrayIcon::Trigger);

    EXPECT_EQ(showMain.count(), 1);
}

TEST(TrayIcon, RemovedIconIsGoneForGood)
{
    bool trayThere = true;
    TrayIcon shown([&] { return trayThere; }, 20ms);
    ASSERT_TRUE(shown.IsShown());

    shown.Remove();

    EXPECT_FALSE(shown.IsShown());
    EXPECT_EQ(shown.Icon(), nullptr);
    EXPECT_FALSE(shown.IsWaitingForTray());
    QTest::qWait(100);
    EXPECT_FALSE(shown.IsShown());

    // Removed before a tray came: it must not turn up later.
    bool laterTray = false;
    TrayIcon waiting([&] { return laterTray; }, 20ms);
    // Removing while still waiting must stop the retry too: the check turns true only afterwards
    // and five intervals pass, yet no icon appears.
    waiting.Remove();
    laterTray = true;
    QTest::qWait(100);
    EXPECT_FALSE(waiting.IsShown());
    EXPECT_FALSE(waiting.IsWaitingForTray());
}

// The float window's menu goes to the icon, whenever the tray turns up; the tray then shows it
// on a right click, so the program pops up nothing of its own, and a left click still asks
// for the main window.
TEST(TrayIcon, CarriesTheMenuItIsGiven)
{
    QMenu menu;
    for (bool trayAtOnce : { true, false }) {
        SCOPED_TRACE(trayAtOnce ? "tray at once" : "tray later");
        bool trayThere = trayAtOnce;
        TrayIcon tray([&] { return trayThere; }, 20ms);
        tray.SetMenu(&menu);
        EXPECT_EQ(tray.Menu(), &menu);
        // In the later case the menu is attached only when a retry creates the icon, so SetMenu
        // has to hold the pointer until then.
        trayThere = true;
        ASSERT_TRUE(QTest::qWaitFor([&] { return tray.IsShown(); }, 2000));
        EXPECT_EQ(tray.Icon()->contextMenu(), &menu);

        QSignalSpy showMain(&tray, &TrayIcon::ShowMainRequested);
        QSignalSpy popUp(&tray, &TrayIcon::MenuRequested);
        emit tray.Icon()->activated(QSystemTrayIcon::Context);
        emit tray.Icon()->activated(QSystemTrayIcon::Trigger);
        // With the menu on the icon, a context click emits no MenuRequested, while a plain click
        // still asks for the main window.
        EXPECT_EQ(popUp.count(), 0);
        EXPECT_EQ(showMain.count(), 1);
    }
}

TEST(TrayIcon, ReportsEveryNoticeWithOrWithoutATray)
{
    for (bool trayThere : { true, false }) {
        // The notice signal fires whether or not an icon exists, with the title and the link as
        // its first two arguments.
        TrayIcon tray([=] { return trayThere; }, 10s);
        QSignalSpy asked(&tray, &TrayIcon::NoticeAsked);
        tray.ShowNotice(QStringLiteral("上传完成：2 张"), QStringLiteral("http://i.test/a.png"), false);
        ASSERT_EQ(asked.count(), 1);
        EXPECT_EQ(asked.at(0).at(0).toString(), QStringLiteral("上传完成：2 张"));
        EXPECT_EQ(asked.at(0).at(1).toString(), QStringLiteral("http://i.test/a.png"));
    }
}

} // namespace
} // namespace skysail
