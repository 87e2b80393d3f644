#include "ui/startup_steps.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace skysail {

StartupSteps::StartupSteps(QObject* parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &StartupSteps::RunNow);
    // A program whose windows never paint (hidden, minimised) still gets there.
    m_timer.start(kLatestMs);
    QCoreApplication::instance()->installEventFilter(this);
    m_watching = true;
}

StartupSteps::~StartupSteps()
{
    StopWatching();
}

void StartupSteps::Add(std::function<void()> step)
{
    if (m_done)
        step();
    else
        m_steps.push_back(std::move(step));
}

void StartupSteps::RunNow()
{
    StopWatching();
    m_timer.stop();
    m_done = true;
    // A step may add another, or end in RunNow again: take the list first.
    while (!m_steps.empty()) {
        std::vector<std::function<void()>> steps = std::move(m_steps);
        m_steps.clear();
        for (const std::function<void()>& step : steps)
            step();
    }
}

bool StartupSteps::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
        StopWatching();
        // Once the paint is on the screen and what waited behind it has run.
        m_timer.start(kAfterPaintMs);
    }
    return false;
}

void StartupSteps::StopWatching()
{
    if (m_watching && QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeEventFilter(this);
    m_watching = false;
}

} // namespace skysail
