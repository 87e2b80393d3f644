#pragma once

#include "history/history_record.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace skysail {

// The one writer of a process's history records, on a thread of its own: Submit only
// queues, so an upload never waits for the picture to be read or the disk to answer. The
// thread starts, and opens the file, at the first record. Another process writing at the same moment is
// waited for and retried; a record is dropped only when the file cannot be written at all,
// and then the writer says so once.
class HistoryWriter : public QObject
{
    Q_OBJECT

public:
    explicit HistoryWriter(QString path, QObject* parent = nullptr);
    // Writes what is still queued, then ends the thread.
    ~HistoryWriter() override;

    // Queues a record; `bytes` are what the service got, read for the picture's size and
    // thumbnail on the writer's thread. From any thread; returns at once.
    void Submit(HistoryRecord record, QByteArray bytes);
    // Waits until every record submitted so far is written or dropped; whether it was.
    bool WaitUntilIdle(int milliseconds);

    const QString& Path() const { return m_path; }

signals:
    // A record is in the file (emitted on the writer's thread).
    void Recorded(qint64 id);
    // Something the user should know about the file, once each (on the writer's thread).
    void Noticed(const QString& text);

private:
    struct Job
    {
        HistoryRecord record;
        QByteArray bytes;
    };

    void Run();

    const QString m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    qint64 m_queuedBytes = 0;
    bool m_busy = false; // a job is being written
    bool m_stopping = false;
    std::thread m_thread; // from the first Submit
};

} // namespace skysail
