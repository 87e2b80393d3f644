#pragma once

#include "history/history_record.h"
#include "history/history_schema.h"
#include "history/sqlite_db.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace skysail {

// What a store has to tell the user, once each.
struct HistoryNotice
{
    enum class Kind
    {
        SetAside, // the file was damaged or unreadable: renamed, and a new one started
        Newer, // a later version's file: shown, never written
        Failed, // a record could not be written
    };
    Kind kind;
    QString text; // for the user, in their words
};

// A page of a list, newest first.
struct HistoryPage
{
    std::vector<HistoryRecord> rows;
    bool more = false; // older matching records follow
    bool failed = false; // the file could not be read (the rows so far are good)
};

enum class AddResult
{
    Added,
    Busy, // another process held the file for too long: try again later
    NotWritten, // the file is a later version's, or cannot be written at all
};

// The history file (SQLite, WAL) and what the program does with it. One connection, for
// one thread at a time; processes share the file, each with a store of its own.
//
// Every value read back is outside input: a value past the length limit, a wrong type or
// NULL makes that row unreadable (shown, never copied), not the page; memory stays bounded.
// A damaged or foreign file is set aside (renamed with the date and time) and a new one
// started; a file of a later version is only read.
class HistoryStore
{
public:
    struct Options
    {
        // Each record reaches the disk before Add returns; off only where a benchmark fills
        // a file and nothing would be lost.
        bool durable = true;
        int busyMilliseconds = 5000;
        int keptThumbnails = kKeptThumbnails;
        // Runs inside Add's transaction, just before it commits: crash tests stop there.
        std::function<void()> beforeCommit;
    };

    explicit HistoryStore(QString path);
    HistoryStore(QString path, Options options);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    const QString& Path() const { return m_path; }

    // Opens the file, creating it (and its folder) when `create`. False when there is none
    // to read, or it cannot be opened; LastError says why.
    bool Open(bool create);
    bool IsOpen() const { return m_db.IsOpen(); }
    bool Writable() const { return m_writable; }

    // One record in one transaction; sets record.id. Opens the file first if needed, and
    // again when another process has set it aside meanwhile.
    AddResult Add(HistoryRecord& record);
    // Removes records by id in one transaction; how many went.
    int Remove(const QList<qint64>& ids);

    // Up to `limit` records older than `beforeId` (0: from the newest) that pass the filter.
    HistoryPage ReadPage(const HistoryFilter& filter, qint64 beforeId, int limit);
    // Every record that passes the filter, newest first, a page at a time; stops when fn
    // returns false. False when the file failed midway.
    bool ForEach(const HistoryFilter& filter, const std::function<bool(const HistoryRecord&)>& fn);
    // How many records pass a filter without search words; empty for a search (it would
    // check every record) or a failure.
    std::optional<qint64> Count(const HistoryFilter& filter);
    // The thumbnail of a record, empty when it has none or it is not a sane picture blob.
    QByteArray Thumbnail(qint64 id);

    QString LastError() const { return m_lastError; }
    // Notices since the last call.
    std::vector<HistoryNotice> TakeNotices();

private:
    bool OpenOnce(bool create, bool& damaged);
    bool Configure();
    bool InWalMode();
    bool CheckLayout();
    void SetAside();
    void Notice(HistoryNotice::Kind kind, const QString& text);
    void Fail(const QString& what);
    int TryAdd(HistoryRecord& record);
    bool ReadRange(const HistoryFilter& filter, const QStringList& words, qint64 beforeId, qint64 floorId, int limit,
        HistoryPage& page, qint64& lastId);
    qint64 FloorId(qint64 since);

    QString m_path;
    Options m_options;
    SqliteDb m_db;
    bool m_writable = false;
    bool m_busy = false; // the last open failed only because another process held the file
    QString m_lastError;
    std::vector<HistoryNotice> m_notices;
};

// Where the history lives in a settings folder.
QString HistoryFilePath(const QString& settingsFolder);

// A code of SQLite that says the file is not a sound database.
bool IsDamagedCode(int code);

} // namespace skysail
