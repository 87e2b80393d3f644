#include "upload/upload_passes.h"

#include "settings/watermark_state.h"
#include "upload/recorded_upload.h"

#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

namespace skysail {

// One pass: its cancel token and the worker thread. The mutex and condition only let a
// worker that waits for the UI thread go as soon as the pass is stopped.
struct UploadPasses::Pass
{
    const std::shared_ptr<CancelToken> cancel = std::make_shared<CancelToken>();
    std::mutex mutex;
    std::condition_variable wake;
    std::thread thread;
    std::atomic<bool> finished { false };
    std::optional<PassOrder> order; // entries handed in; set before the worker starts
    // The addresses in force when the pass took the slot; set before its worker starts.
    Endpoints endpoints;

    // On the UI thread only, so that a call carried over to it sees either all of the
    // pass or none of it.
    void Stop()
    {
        {
            const std::lock_guard lock(mutex);
            cancel->Cancel();
        }
        wake.notify_all();
    }
    bool Stopped() const { return cancel->IsCancelled(); }
};

namespace {

// Where a pass stands in its entries and their service buttons. Used on the UI thread only.
struct Cursor
{
    struct Upload
    {
        HostKind host;
        bool network;
        int entry; // from 1
    };

    // Inserts the row of the last upload, if any, then walks on through the progress texts
    // and the service buttons to the next checked one: that upload, or none at the end.
    std::optional<Upload> Advance(PassView& view, int count, const std::optional<QString>& row)
    {
        if (row)
            view.InsertLinkRow(*row);
        for (;;) {
            if (nextHost == std::size(kAllHosts)) {
                if (entry == count)
                    return std::nullopt;
                ++entry;
                const int total = networkOf || view.NetworkModeChecked() ? count : view.FileRowCount();
                view.SetHintText(ProgressText(total, entry));
                nextHost = 0;
            }
            const HostKind host = kAllHosts[nextHost++];
            if (view.HostChecked(host))
                return Upload { host, networkOf ? networkOf->at(entry - 1) : view.NetworkModeChecked(), entry };
        }
    }

    int entry = 0;
    size_t nextHost = std::size(kAllHosts);
    std::optional<QList<bool>> networkOf; // by entry, for entries handed in
};

} // namespace

// The pass's own thread: the steps of one pass, and the outside world of the service
// clients it calls (the HTTPS box, the watermark, the failed badge, the cancel token).
class UploadPasses::Worker final : public ServiceContext
{
public:
    Worker(UploadPasses& owner, std::shared_ptr<Pass> pass)
        : m_owner(owner)
        , m_pass(std::move(pass))
    { }

    void Run();

    bool HttpsChecked() override;
    WatermarkSnapshot Watermark() override { return ReadWatermark(); }
    void ShowFailedBadge() override;
    InetRequestControl RequestControl() override
    {
        InetRequestControl control;
        control.cancel = m_pass->cancel;
        return control;
    }

private:
    // Runs fn(view) on the UI thread and waits for it. Empty when the pass was stopped
    // before fn could run; fn never runs for a stopped pass.
    template <typename F> auto OnUi(F fn)
    {
        using Result = std::invoke_result_t<F, PassView&>;
        using Value = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;
        struct Slot
        {
            std::optional<Value> value;
            bool done = false;
        };
        const auto slot = std::make_shared<Slot>();
        if (m_pass->Stopped())
            return std::optional<Value>();
        UploadPasses* owner = &m_owner;
        QMetaObject::invokeMethod(
            owner,
            [owner, pass = m_pass, slot, fn]() mutable {
                std::optional<Value> value;
                if (!pass->Stopped()) {
                    if constexpr (std::is_void_v<Result>) {
                        fn(owner->m_view);
                        value.emplace();
                    } else {
                        value.emplace(fn(owner->m_view));
                    }
                }
                {
                    const std::lock_guard lock(pass->mutex);
                    slot->value = std::move(value);
                    slot->done = true;
                }
                pass->wake.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock lock(m_pass->mutex);
        m_pass->wake.wait(lock, [&] { return slot->done || m_pass->cancel->IsCancelled(); });
        return slot->done ? slot->value : std::optional<Value>();
    }

    UploadPasses& m_owner;
    const std::shared_ptr<Pass> m_pass;
};

bool UploadPasses::Worker::HttpsChecked()
{
    return OnUi([](PassView& view) { return view.HttpsChecked(); }).value_or(false);
}

void UploadPasses::Worker::ShowFailedBadge()
{
    OnUi([](PassView& view) { view.ShowBadge(Badge::Failed); });
}

void UploadPasses::Worker::Run()
{
    // Step 1, UploadLock, was granted on the UI thread before this thread started.
    const bool entered = OnUi([owner = &m_owner](PassView& view) {
        ++owner->m_hintGeneration;
        view.SetUploadCaption(kStopCaption);
        view.SetStatusText(kStatusUploading);
        view.ShowBadge(Badge::Uploading);
        view.ClearLinkRows();
        view.SetControlEnabled(PassControl::ClearButton, false);
        for (HostKind host : kAllHosts)
            view.SetHostButtonEnabled(host, false);
        view.SetControlEnabled(PassControl::WatermarkButton, false);
        view.SetHintVisible(true);
        view.SetControlEnabled(PassControl::DropTarget, false);
        view.SetControlEnabled(PassControl::AddImagesItem, false);
        view.SetFloatItemVisible(FloatItem::Add, false);
        view.SetFloatItemVisible(FloatItem::Hosts, false);
    }).has_value();
    if (!entered)
        return;

    // Only now, holding the lock: intake after this moment belongs to the next pass.
    const std::optional<QStringList> entries = m_pass->order
        ? std::optional(m_pass->order->entries)
        : OnUi([owner = &m_owner](PassView&) { return owner->m_intake.pendingImages; });
    if (!entries)
        return;
    const int count = static_cast<int>(entries->size());
    Cursor cursor;
    if (m_pass->order) {
        cursor.networkOf.emplace();
        for (const QString& entry : *entries)
            cursor.networkOf->append(IsAddressEntry(entry));
    }

    // The screen steps between two uploads go over to the UI thread in one hand-over: the
    // row of the upload before, then the progress text and the service buttons up to the
    // next checked one. The view sees the calls in the same order as step by step.
    std::optional<QString> row;
    QList<PassRow> rows;
    for (;;) {
        const auto next = OnUi([&cursor, &row, count](PassView& view) { return cursor.Advance(view, count, row); });
        if (!next)
            return;
        if (!*next)
            break;
        const Cursor::Upload& upload = **next;
        row = UploadAndRecord(
            upload.host, entries->at(upload.entry - 1), upload.network, *this, m_pass->endpoints, m_owner.m_history);
        rows.append({ upload.entry - 1, upload.host, *row });
    }

    const bool ended = OnUi([pass = m_pass, rows](PassView& view) {
        for (HostKind host : kAllHosts)
            view.SetHostButtonEnabled(host, true);
        view.SetControlEnabled(PassControl::WatermarkButton, true);
        view.SetControlEnabled(PassControl::ClearButton, true);
        view.SetControlEnabled(PassControl::DropTarget, true);
        view.SetControlEnabled(PassControl::AddImagesItem, true);
        view.SetFloatItemVisible(FloatItem::Add, true);
        view.SetFloatItemVisible(FloatItem::Hosts, true);
        view.PlayCompletionSound();
        view.ShowBadge(HasFailureMark(view.TopLinkRow()) ? Badge::Failed : Badge::Done);
        view.SetUploadCaption(kUploadCaption);
        view.SetStatusText(kStatusDone);
        view.SetHintText(kPassEndedHint);
        Finish(*pass, { false, rows });
    }).has_value();
    if (!ended)
        return;

    OnUi([owner = &m_owner, pass = m_pass](PassView& view) {
        view.Wait(1000);
        // The second ran with events: a stop may have come in meanwhile.
        if (pass->Stopped())
            return;
        view.SetHintVisible(false);
        owner->Release(pass);
        emit owner->PassFinished();
    });
}

UploadPasses::UploadPasses(PassView& view, IntakeState& intake, Endpoints endpoints, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_intake(intake)
    , m_endpoints(std::move(endpoints))
{ }

UploadPasses::~UploadPasses()
{
    for (const auto& pass : m_waiting) {
        pass->Stop();
        Finish(*pass, { true, {} });
    }
    m_waiting.clear();
    if (m_holder) {
        m_holder->Stop();
        Finish(*m_holder, { true, {} });
    }
    m_holder.reset();
    ReapFinished(true);
}

void UploadPasses::StartPass()
{
    Enqueue(std::make_shared<Pass>());
}

void UploadPasses::StartPass(PassOrder order)
{
    auto pass = std::make_shared<Pass>();
    pass->order = std::move(order);
    Enqueue(std::move(pass));
}

void UploadPasses::Enqueue(std::shared_ptr<Pass> pass)
{
    ReapFinished(false);
    m_waiting.push_back(std::move(pass));
    GrantLock();
}

void UploadPasses::StopPass()
{
    if (!m_holder)
        return;
    m_view.SetUploadCaption(kUploadCaption);
    for (HostKind host : kAllHosts)
        m_view.SetHostButtonEnabled(host, true);
    m_view.SetControlEnabled(PassControl::WatermarkButton, true);
    m_view.SetControlEnabled(PassControl::ClearButton, true);
    m_view.SetControlEnabled(PassControl::DropTarget, true);
    m_view.SetControlEnabled(PassControl::AddImagesItem, true);
    m_view.SetFloatItemVisible(FloatItem::Add, true);
    m_view.SetFloatItemVisible(FloatItem::Hosts, true);
    m_view.ShowBadge(Badge::Stopped);
    m_view.SetStatusText(kStatusStopped);
    m_view.SetHintText(kPassStoppedHint);

    // The pass ends now, not after the message's second: its worker may still be inside a
    // request, which its token aborts, and nothing of it reaches the view again.
    m_holder->Stop();
    Finish(*m_holder, { true, {} });
    m_holder.reset();
    emit PassStopped();
    const quint64 generation = ++m_hintGeneration;
    QTimer::singleShot(m_stopHintMilliseconds, this, [this, generation] {
        if (generation == m_hintGeneration)
            m_view.SetHintVisible(false);
    });
    GrantLock();
}

void UploadPasses::GrantLock()
{
    // A pass whose order was given up while it waited never begins.
    while (!m_waiting.empty() && m_waiting.front()->order && m_waiting.front()->order->dropped
        && m_waiting.front()->order->dropped->IsCancelled()) {
        Finish(*m_waiting.front(), { true, {} });
        m_waiting.pop_front();
    }
    if (m_holder || m_waiting.empty())
        return;
    if (m_prepare)
        m_prepare();
    m_holder = m_waiting.front();
    m_waiting.pop_front();
    const std::shared_ptr<Pass> pass = m_holder;
    pass->endpoints = m_endpoints;
    m_started.push_back(pass);
    pass->thread = std::thread([this, pass] {
        Worker(*this, pass).Run();
        pass->finished = true;
    });
}

void UploadPasses::Release(const std::shared_ptr<Pass>& pass)
{
    if (m_holder != pass)
        return;
    m_holder.reset();
    GrantLock();
}

void UploadPasses::Finish(Pass& pass, const PassOutcome& outcome)
{
    if (!pass.order || !pass.order->ended)
        return;
    const auto ended = std::exchange(pass.order->ended, nullptr);
    ended(outcome);
}

void UploadPasses::ReapFinished(bool all)
{
    std::erase_if(m_started, [all](const std::shared_ptr<Pass>& pass) {
        if (!all && !pass->finished)
            return false;
        if (pass->thread.joinable())
            pass->thread.join();
        return true;
    });
}

QString ProgressText(int total, int index)
{
    return QStringLiteral("请稍等，共") + QString::number(total) + QStringLiteral("张图片，正在上传第")
        + QString::number(index) + QStringLiteral("张图片");
}

bool HasFailureMark(const QString& row)
{
    return row.contains(QStringLiteral("失败")) || row.contains(QStringLiteral("误"))
        || row.contains(QStringLiteral("files"));
}

} // namespace skysail
