#pragma once

#include "services/endpoints.h"
#include "upload/intake_rules.h"
#include "upload/pass_view.h"
#include "web/http_core.h"

#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace skysail {

class HistoryWriter;

// One row a pass inserted: the entry (from 0) and service it came from, and its text.
struct PassRow
{
    int entry = 0;
    HostKind host = HostKind::Sinaimg;
    QString text;

    friend bool operator==(const PassRow&, const PassRow&) = default;
};

// How a pass handed its entries in ended: the rows it inserted, in the order it did; or
// stopped (by StopPass, or before it began), with no rows.
struct PassOutcome
{
    bool stopped = false;
    QList<PassRow> rows;
};

// A pass over entries handed in instead of taken from intake (the local API's): each entry
// is fetched when it is an http(s) address and read as a file otherwise, whatever the
// network box says, and the progress counts the entries.
struct PassOrder
{
    QStringList entries;
    // Called once, on the UI thread, when the pass has inserted its last row (before the
    // second of its end message), is stopped, or is dropped.
    std::function<void(const PassOutcome&)> ended;
    // Once cancelled, the pass is dropped if it has not taken the slot yet.
    std::shared_ptr<const CancelToken> dropped;
};

// The upload passes of the program's life: StartPass, StopPass and UploadLock.
//
// Each pass runs on a worker thread of its own and reaches the screen only through the
// PassView, each call carried over to the UI thread (the thread this object lives on) and
// waited for. Whether the pass has been stopped is checked there, on the UI thread, where
// StopPass sets it: so once StopPass returns, nothing of that pass reaches the view again,
// and a worker waiting for the UI thread is let go at once.
//
// UploadLock is a slot that one pass holds, not a mutex: StopPass frees it at once, the
// next waiting pass takes it, and the stopped worker finishes quietly (its requests are
// aborted) without touching it again. A pass started while another holds the slot waits
// for it, then takes its copy of PendingImages.
class UploadPasses : public QObject
{
    Q_OBJECT

public:
    UploadPasses(
        PassView& view, IntakeState& intake, Endpoints endpoints = DefaultEndpoints(), QObject* parent = nullptr);
    // Stops every pass, then waits for their workers, which end within a moment.
    ~UploadPasses() override;

    // Starts a pass and returns at once. On the UI thread.
    void StartPass();
    // Starts a pass over the order's entries, which waits for the slot like any other.
    void StartPass(PassOrder order);
    // Ends the running pass at once: controls back, the stopped badge and status (a pass that
    // did not finish is no "上传完成"), "图片上传任务已被停止" for a second, the slot free.
    // Nothing when no pass holds the slot. On the UI thread.
    void StopPass();

    // A pass holds UploadLock.
    bool LockHeld() const { return m_holder != nullptr; }
    // Passes waiting for UploadLock.
    int WaitingPasses() const { return static_cast<int>(m_waiting.size()); }

    // The addresses of the passes that start from now on; a pass that runs (holds the slot)
    // keeps those it started with. On the UI thread.
    void SetEndpoints(Endpoints endpoints) { m_endpoints = std::move(endpoints); }

    // Where every link a pass brings back is recorded; none by default. Set it before the
    // first pass.
    void SetHistory(HistoryWriter* history) { m_history = history; }

    // Runs on the UI thread before each pass begins: what start-up left for later and a pass
    // needs (the default watermark).
    void SetPreparation(std::function<void()> prepare) { m_prepare = std::move(prepare); }

    // How long the stop message stays; a second unless a test wants it shorter.
    void SetStopHintMilliseconds(int milliseconds) { m_stopHintMilliseconds = milliseconds; }

signals:
    // A pass ran to its end (not stopped), after its last step.
    void PassFinished();
    // StopPass ended the running pass.
    void PassStopped();

private:
    struct Pass;
    class Worker;

    void Enqueue(std::shared_ptr<Pass> pass);
    void GrantLock();
    void Release(const std::shared_ptr<Pass>& pass);
    static void Finish(Pass& pass, const PassOutcome& outcome);
    void ReapFinished(bool all);

    PassView& m_view;
    IntakeState& m_intake;
    Endpoints m_endpoints;
    HistoryWriter* m_history = nullptr;
    std::function<void()> m_prepare;
    std::shared_ptr<Pass> m_holder;
    std::deque<std::shared_ptr<Pass>> m_waiting;
    std::vector<std::shared_ptr<Pass>> m_started; // workers still to be joined
    quint64 m_hintGeneration = 0; // which pass or stop last showed the hint
    int m_stopHintMilliseconds = 1000;
};

// What the pass writes while it runs.
QString ProgressText(int total, int index);

inline const QString kUploadCaption = QStringLiteral("上  传");
inline const QString kStopCaption = QStringLiteral("停  止");
inline const QString kStatusWaiting = QStringLiteral("  |   状态：等待上传");
inline const QString kStatusUploading = QStringLiteral("  |   状态：正在上传");
inline const QString kStatusDone = QStringLiteral("  |   状态：上传完成");
inline const QString kStatusStopped = QStringLiteral("  |   状态：已停止");
inline const QString kPassEndedHint = QStringLiteral("图片上传任务已结束");
inline const QString kPassStoppedHint = QStringLiteral("图片上传任务已被停止");

// A row counts as failed when it holds one of these.
bool HasFailureMark(const QString& row);

} // namespace skysail
