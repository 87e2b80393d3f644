#include "ui/startup_steps.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace skysail {
namespace {

TEST(StartupSteps, RunAfterTheFirstPaintEachOnceInOrder)
{
    QStringList ran;
    StartupSteps steps;
    steps.Add([&ran] { ran.append(QStringLiteral("one")); });
    steps.Add([&ran] { ran.append(QStringLiteral("two")); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran.isEmpty()) << "nothing before a window has been painted";
    EXPECT_FALSE(steps.Done());

    QLabel window(QStringLiteral("云帆快贴"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&ran] { return !ran.isEmpty(); }, 5000));
    EXPECT_EQ(ran, (QStringList { QStringLiteral("one"), QStringLiteral("two") }));
    EXPECT_TRUE(steps.Done());

    // Once run, later ones run at once, and nothing runs twice.
    steps.Add([&ran] { ran.append(QStringLiteral("late")); });
    steps.RunNow();
    window.update();
    QTest::qWait(2 * StartupSteps::kAfterPaintMs);
    EXPECT_EQ(ran, (QStringList { QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("late") }));
}

TEST(StartupSteps, RunNowWhenSomethingNeedsThemBeforeThePaint)
{
    QStringList ran;
    {
        StartupSteps steps;
        steps.Add([&ran, &steps] {
            ran.append(QStringLiteral("one"));
            // A step that needs the others done: no step runs twice for it.
            steps.RunNow();
        });
        steps.Add([&ran] { ran.append(QStringLiteral("two")); });
        steps.RunNow();
        EXPECT_EQ(ran, (QStringList { QStringLiteral("one"), QStringLiteral("two") }));
        EXPECT_TRUE(steps.Done());
    }
    // Steps never run stay unrun when their owner goes (the program ended first).
    bool never = false;
    {
        StartupSteps steps;
        steps.Add([&never] { never = true; });
    }
    QTest::qWait(2 * StartupSteps::kAfterPaintMs);
    EXPECT_FALSE(never);
}

} // namespace
} // namespace skysail
