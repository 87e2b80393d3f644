/*
 * Pumps Qt events in slices of at most 5 ms, with 1 ms sleeps, until the condition holds or the
 * time runs out; RunEventsFor never stops early.
 */
#include "support/event_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace skysail::test {

bool WaitFor(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

void RunEventsFor(int milliseconds)
{
    WaitFor([] { return false; }, milliseconds);
}

} // namespace skysail::test
