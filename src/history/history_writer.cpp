#include "history/history_writer.h"

#include "history/history_store.h"
#include "history/history_thumbnail.h"

#include <chrono>
#include <set>

namespace skysail {
namespace {

// Pictures waiting for their thumbnails, all told; past it a record is queued without its
// picture (and so without a thumbnail) rather than hold more memory.
constexpr qint64 kMaxQueuedBytes = 256LL << 20;
// While the program ends, a file another process holds is retried this often at most.
constexpr int kBusyRetriesWhenStopping = 3;
constexpr auto kBusyPause = std::chrono::seconds(1);

} // namespace

HistoryWriter::HistoryWriter(QString path, QObject* parent)
    : QObject(parent)
    , m_path(std::move(path))
{ }

HistoryWriter::~HistoryWriter()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void HistoryWriter::Submit(HistoryRecord record, QByteArray bytes)
{
    record.byteSize = bytes.size();
    {
        const std::lock_guard lock(m_mutex);
        if (m_queuedBytes + bytes.size() > kMaxQueuedBytes)
            bytes.clear();
        m_queuedBytes += bytes.size();
        m_jobs.push_back({ std::move(record), std::move(bytes) });
        // The thread (and with it the file) only once there is something to write.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
    }
    m_wake.notify_one();
}

bool HistoryWriter::WaitUntilIdle(int milliseconds)
{
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_jobs.empty() && !m_busy; });
}

void HistoryWriter::Run()
{
    HistoryStore store(m_path);
    std::set<QString> told;
    const auto tell = [this, &told](const QString& text) {
        if (told.insert(text).second)
            emit Noticed(text);
    };
    int busyRetries = 0;
    for (;;) {
        Job job;
        bool stopping = false;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_jobs.empty() || m_stopping; });
            if (m_jobs.empty())
                break;
            job = m_jobs.front();
            m_busy = true;
            stopping = m_stopping;
        }

        const PictureFacts facts = ReadPictureFacts(job.bytes);
        job.record.width = facts.width;
        job.record.height = facts.height;
        job.record.thumbnail = facts.thumbnail;
        const AddResult result = store.Add(job.record);
        for (const HistoryNotice& notice : store.TakeNotices())
            tell(notice.text);

        if (result == AddResult::Busy && (!stopping || busyRetries < kBusyRetriesWhenStopping)) {
            // Still at the front of the queue: tried again after a pause, or at once when
            // the program ends.
            ++busyRetries;
            std::unique_lock lock(m_mutex);
            m_busy = false;
            m_wake.wait_for(lock, kBusyPause, [this, stopping] { return m_stopping && !stopping; });
            continue;
        }
        busyRetries = 0;
        // A later version's file has had its own notice.
        const bool newerFile = store.IsOpen() && !store.Writable();
        if (result == AddResult::Busy)
            tell(QStringLiteral("上传历史文件一直被占用，有记录未能写入"));
        else if (result == AddResult::NotWritten && !newerFile)
            tell(QStringLiteral("无法写入上传历史：") + store.LastError());

        // Told before the job counts as done, so a caller that waited for the writer has
        // heard of every record by then.
        if (result == AddResult::Added)
            emit Recorded(job.record.id);
        {
            const std::lock_guard lock(m_mutex);
            m_queuedBytes -= m_jobs.front().bytes.size();
            m_jobs.pop_front();
            m_busy = false;
        }
        m_idle.notify_all();
    }
    {
        const std::lock_guard lock(m_mutex);
        m_busy = false;
    }
    m_idle.notify_all();
}

} // namespace skysail
