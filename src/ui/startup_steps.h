#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <vector>

namespace skysail {

// What start-up owes but the first look at a window need not wait for: run a moment after a
// window of the program has first been painted (or after a second, when none is), or at once
// when something needs it sooner (RunNow). So the window shows before the watermark is
// checked, the history is opened or the hand-over socket listens. Steps run on the UI thread,
// each once, in the order they were added.
class StartupSteps final : public QObject
{
    Q_OBJECT

public:
    explicit StartupSteps(QObject* parent = nullptr);
    ~StartupSteps() override;

    // A step added after the others have run runs at once.
    void Add(std::function<void()> step);
    // Runs every step still waiting, now.
    void RunNow();
    bool Done() const { return m_done; }

    // How long after the first paint the steps run, and at the latest after the start.
    static constexpr int kAfterPaintMs = 100;
    static constexpr int kLatestMs = 1000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StopWatching();

    std::vector<std::function<void()>> m_steps;
    QTimer m_timer;
    bool m_watching = false;
    bool m_done = false;
};

} // namespace skysail
