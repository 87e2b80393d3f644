/*
 * Keeps the upload history in one SQLite file. Open runs OpenOnce, which opens, configures, brings
 * the schema up through PrepareSchema, probes the layout and switches to WAL; a damaged or foreign
 * file is renamed aside and, for a writer, a new one is started. Add and Remove reopen when
 * another process has moved the file, and Add retries busy answers with growing waits. ReadPage
 * walks records newest first by descending id, using the trigram index when a search word is long
 * enough, and turns rows it cannot load into unreadable placeholders instead of failing the page.
 * Callers collect user notices through TakeNotices.
 */
#include "history/history_store.h"

#include "history/history_schema.h"
#include "history/history_search.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>
#include <utility>

namespace skysail {
namespace {

// No value of ours comes near these; a bigger one is a hostile or broken row.
constexpr int kMaxValueBytes = 1 << 20;
// Counted in UTF-16 units, as QString::size counts; a longer text field makes ReadRecord mark the
// whole row unreadable.
constexpr qsizetype kMaxTextLength = 8192;
// TryAdd stores no thumbnail larger than this, and Thumbnail passes the same bound when it reads
// one.
constexpr qsizetype kMaxThumbnailBytes = 65536;
// Unreadable rows stepped over in one page before the page gives up.
constexpr int kMaxUnreadableRows = 1000;
// Waits go 50, 100 and 200 ms for attempts 0 to 2; a busy answer on attempt 3 returns Busy.
constexpr int kBusyRetries = 3;

// Same columns in the same order as the row queries, so the CheckLayout probe covers what
// ReadRecord reads by position.
const char* const kRowColumns = "id, time, service, source, link, name, byte_size, width, height";

// ?1 is an exclusive upper id, ?2 the floor id from FloorId (0 when no since is set), ?3 the
// trigram query.
const char* const kPlainRows = "SELECT id, time, service, source, link, name, byte_size, width, height"
                               " FROM records WHERE id < ?1 AND id >= ?2 ORDER BY id DESC";
// The MATCH narrows candidates by the index and the join brings their values; Accepts still checks
// every row.
const char* const kSearchRows
    = "SELECT r.id, r.time, r.service, r.source, r.link, r.name, r.byte_size, r.width, r.height"
      " FROM records_search s JOIN records r ON r.id = s.rowid"
      " WHERE records_search MATCH ?3 AND s.rowid < ?1 AND s.rowid >= ?2 ORDER BY s.rowid DESC";
// The same candidates by id alone, which reads no value: finds the row a page stopped at.
const char* const kPlainNext = "SELECT id FROM records WHERE id < ?1 AND id >= ?2 ORDER BY id DESC LIMIT 1";
const char* const kSearchNext = "SELECT rowid FROM records_search"
                                " WHERE records_search MATCH ?3 AND rowid < ?1 AND rowid >= ?2"
                                " ORDER BY rowid DESC LIMIT 1";

// Reads by position in kRowColumns order. Width and height are clamped to 0..INT_MAX so a negative
// or huge stored value cannot wrap. An empty link, or any text over kMaxTextLength, leaves only
// the id and the unreadable mark, so nothing of that row is shown.
HistoryRecord ReadRecord(const SqliteStatement& row)
{
    HistoryRecord record;
    record.id = row.Int(0);
    record.time = row.Int(1);
    record.service = row.Text(2);
    record.source = row.Text(3);
    record.link = row.Text(4);
    record.name = row.Text(5);
    record.byteSize = row.Int(6);
    record.width = static_cast<int>(std::clamp<qint64>(row.Int(7), 0, std::numeric_limits<int>::max()));
    record.height = static_cast<int>(std::clamp<qint64>(row.Int(8), 0, std::numeric_limits<int>::max()));
    const bool tooLong = record.service.size() > kMaxTextLength || record.source.size() > kMaxTextLength
        || record.link.size() > kMaxTextLength || record.name.size() > kMaxTextLength;
    if (record.link.isEmpty() || tooLong) {
        const qint64 id = record.id;
        record = HistoryRecord();
        record.id = id;
        record.unreadable = true;
    }
    return record;
}

// An unreadable row has no name, link or time to test, so it passes only an unfiltered list; with
// since set or any word given it is dropped.
bool Accepts(const HistoryFilter& filter, const QStringList& words, const HistoryRecord& record)
{
    if (record.unreadable)
        return words.isEmpty() && filter.since == 0;
    return record.time >= filter.since && MatchesWords(words, record.name, record.link);
}

bool IsBusyCode(int code)
{
    // Extended codes keep the primary code in the low byte, e.g. SQLITE_BUSY_SNAPSHOT (517) & 0xff
    // is SQLITE_BUSY (5).
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// A value too long to load, or the memory to load it: one row's fault, not the file's.
bool IsRowFault(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_TOOBIG || primary == SQLITE_NOMEM;
}

} // namespace

bool IsDamagedCode(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

QString HistoryFilePath(const QString& settingsFolder)
{
    return QDir(settingsFolder).filePath(QStringLiteral("history.sqlite3"));
}

HistoryStore::HistoryStore(QString path)
    : HistoryStore(std::move(path), Options())
{ }

HistoryStore::HistoryStore(QString path, Options options)
    : m_path(std::move(path))
    , m_options(std::move(options))
{ }

HistoryStore::~HistoryStore() = default;

// Retries at most once: only when the first attempt reports damage is the file set aside, and it
// is opened fresh only for a writer and only if the rename cleared the path.
bool HistoryStore::Open(bool create)
{
    bool damaged = false;
    if (OpenOnce(create, damaged))
        return true;
    if (!damaged)
        return false;
    SetAside();
    // A reader has nothing to read once the file is gone; a writer starts a new one.
    return create && !QFileInfo::exists(m_path) && OpenOnce(true, damaged);
}

// Resets damaged, m_busy and m_writable so they describe this attempt alone. Busy is reported
// separately from damage so that Add waits instead of setting a locked file aside.
bool HistoryStore::OpenOnce(bool create, bool& damaged)
{
    damaged = false;
    m_busy = false;
    m_writable = false;
    const bool exists = QFileInfo::exists(m_path);
    if (!exists && !create) {
        m_lastError.clear();
        return false;
    }
    // Only a new file needs its folder; mkpath also succeeds when the folder already exists.
    if (!exists)
        QDir().mkpath(QFileInfo(m_path).absolutePath());
    const int code = m_db.Open(m_path, create);
    if (code != SQLITE_OK) {
        m_lastError = QString::fromUtf8(sqlite3_errstr(code));
        // Only an existing file can be damaged; a missing one that cannot be opened is not set
        // aside.
        damaged = exists && (IsDamagedCode(code) || (code & 0xff) == SQLITE_CANTOPEN);
        return false;
    }
    if (!Configure()) {
        damaged = IsDamagedCode(m_db.ErrorCode());
        m_busy = IsBusyCode(m_db.ErrorCode());
        m_db.Close();
        return false;
    }

    const SchemaOutcome schema = PrepareSchema(m_db);
    switch (schema.state) {
    case SchemaState::Current:
        break;
    // A newer file stays open for reading: m_writable stays false and WAL is not asked for, so Add
    // returns NotWritten and Remove returns 0.
    case SchemaState::Newer:
        Notice(HistoryNotice::Kind::Newer,
            QStringLiteral("上传历史文件来自更新的版本：这里只能查看，新的上传不会记入历史"));
        if (CheckLayout())
            return true;
        m_db.Close();
        return false;
    case SchemaState::Foreign:
        m_lastError = QStringLiteral("not a history file");
        damaged = true;
        m_db.Close();
        return false;
    case SchemaState::Failed:
        m_lastError = schema.error;
        m_busy = IsBusyCode(schema.code);
        damaged = IsDamagedCode(schema.code);
        m_db.Close();
        return false;
    }
    // Even at Current the tables are probed, so a file that claims our version but lacks a column
    // counts as damaged unless the probe was only busy.
    if (!CheckLayout()) {
        m_busy = IsBusyCode(m_db.ErrorCode());
        damaged = !m_busy;
        m_db.Close();
        return false;
    }
    // A setting of the file that stays with it; the first writer sets it once. Switching
    // needs the file to itself and SQLite does not wait for that (another writer may hold it),
    // so it is only asked for when the file is not in WAL mode yet, and a busy answer is retried.
    if (!InWalMode() && m_db.Exec("PRAGMA journal_mode = WAL") != SQLITE_OK) {
        m_busy = IsBusyCode(m_db.ErrorCode());
        Fail(QStringLiteral("journal"));
        m_db.Close();
        return false;
    }
    m_writable = true;
    return true;
}

// Only reads the mode; any failure counts as not WAL and leads to the switch attempt.
bool HistoryStore::InWalMode()
{
    SqliteStatement statement(m_db, "PRAGMA journal_mode");
    return statement.Prepared() && statement.Step() == SQLITE_ROW
        && statement.Text(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
}

bool HistoryStore::Configure()
{
    sqlite3* db = m_db.Handle();
    // SQLite itself waits up to busyMilliseconds for other processes before a step answers busy.
    sqlite3_busy_timeout(db, m_options.busyMilliseconds);
    // Caps any string or blob at 1 MiB; a larger stored value then fails to load with
    // SQLITE_TOOBIG, which ReadPage treats as one row's fault.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
    // The file is outside input: its schema may not run functions with side effects, and
    // nothing may write to the schema itself.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // OFF skips syncing to disk, so a crash may lose recent records; FULL syncs at each commit.
    const char* const synchronous = m_options.durable ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = OFF";
    if (m_db.Exec(synchronous) != SQLITE_OK) {
        Fail(QStringLiteral("open"));
        return false;
    }
    return true;
}

// The tables and columns this version reads, whatever the file claims to be.
bool HistoryStore::CheckLayout()
{
    // Preparing with LIMIT 0 reads no rows but fails when a table or column is missing, which is
    // all that is tested.
    const QByteArray probe = QByteArray("SELECT ") + kRowColumns + " FROM records LIMIT 0";
    for (const char* sql : { probe.constData(), "SELECT id, picture FROM thumbnails LIMIT 0",
             "SELECT rowid FROM records_search LIMIT 0" }) {
        SqliteStatement statement(m_db, sql);
        if (!statement.Prepared()) {
            m_lastError = m_db.ErrorText();
            return false;
        }
    }
    return true;
}

void HistoryStore::SetAside()
{
    m_db.Close();
    m_writable = false;
    const QFileInfo info(m_path);
    // Local time to the second; when that name exists, -2, -3 and so on are appended until a free
    // one is found.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target;
    for (int n = 1;; ++n) {
        const QString tail = n == 1 ? QString() : QLatin1Char('-') + QString::number(n);
        target = info.dir().filePath(
            info.completeBaseName() + QStringLiteral("-damaged-") + stamp + tail + QLatin1Char('.') + info.suffix());
        if (!QFileInfo::exists(target))
            break;
    }
    // On a failed rename the file stays at the path, so Open's exists check keeps a writer from
    // starting a new file over it.
    if (!QFile::rename(m_path, target)) {
        Fail(QStringLiteral("set aside"));
        return;
    }
    // Its journal goes with it: a new file must never pick up the old one's pages.
    for (const char* suffix : { "-wal", "-journal" }) {
        if (QFileInfo::exists(m_path + QLatin1String(suffix)))
            QFile::rename(m_path + QLatin1String(suffix), target + QLatin1String(suffix));
    }
    // The shared-memory file indexes the old file's WAL, so it is removed rather than moved.
    QFile::remove(m_path + QStringLiteral("-shm"));
    Notice(HistoryNotice::Kind::SetAside,
        QStringLiteral("上传历史文件已损坏，已另存为“%1”，并新建了历史记录").arg(QFileInfo(target).fileName()));
}

void HistoryStore::Notice(HistoryNotice::Kind kind, const QString& text)
{
    m_notices.push_back({ kind, text });
}

void HistoryStore::Fail(const QString& what)
{
    m_lastError = what + QStringLiteral(": ") + m_db.ErrorText();
}

std::vector<HistoryNotice> HistoryStore::TakeNotices()
{
    // Leaves the list empty, so each notice is handed out once.
    return std::exchange(m_notices, {});
}

// Each pass reopens if needed and tries once. On damage the file is set aside and tried again, but
// damage on a later attempt gives NotWritten; busy waits and retries up to kBusyRetries; anything
// else is NotWritten.
AddResult HistoryStore::Add(HistoryRecord& record)
{
    for (int attempt = 0;; ++attempt) {
        // Another process may have set the file aside: write into the one at the path.
        if (m_db.IsOpen() && m_db.FileMoved())
            m_db.Close();
        if (!m_db.IsOpen() && !Open(true)) {
            if (!m_busy)
                return AddResult::NotWritten;
            if (attempt >= kBusyRetries)
                return AddResult::Busy;
            std::this_thread::sleep_for(std::chrono::milliseconds(50 << attempt));
            continue;
        }
        if (!m_writable)
            return AddResult::NotWritten;
        const int code = TryAdd(record);
        if (code == SQLITE_OK)
            return AddResult::Added;
        if (IsDamagedCode(code)) {
            if (attempt > 0)
                return AddResult::NotWritten;
            SetAside();
            continue;
        }
        if (IsBusyCode(code)) {
            if (attempt >= kBusyRetries)
                return AddResult::Busy;
            std::this_thread::sleep_for(std::chrono::milliseconds(50 << attempt));
            continue;
        }
        return AddResult::NotWritten;
    }
}

int HistoryStore::TryAdd(HistoryRecord& record)
{
    // The code is read before Fail and ROLLBACK, which can replace the connection's error.
    const auto failed = [this] {
        const int code = m_db.ErrorCode();
        Fail(QStringLiteral("record"));
        m_db.Exec("ROLLBACK");
        return code;
    };
    // IMMEDIATE takes the write lock at once, so a busy answer comes here, before any change,
    // rather than midway.
    if (m_db.Exec("BEGIN IMMEDIATE") != SQLITE_OK)
        return failed();
    SqliteStatement insert(m_db,
        "INSERT INTO records(time, service, source, link, name, byte_size, width, height)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    insert.Bind(1, record.time);
    insert.Bind(2, record.service);
    insert.Bind(3, record.source);
    insert.Bind(4, record.link);
    insert.Bind(5, record.name);
    insert.Bind(6, record.byteSize);
    insert.Bind(7, static_cast<qint64>(record.width));
    insert.Bind(8, static_cast<qint64>(record.height));
    if (insert.Step() != SQLITE_DONE)
        return failed();
    // Read on this connection inside the transaction, right after the insert, so it is this
    // record's id.
    const qint64 id = sqlite3_last_insert_rowid(m_db.Handle());
    // A missing or oversized thumbnail only leaves the record without one; the record is still
    // added.
    if (!record.thumbnail.isEmpty() && record.thumbnail.size() <= kMaxThumbnailBytes) {
        SqliteStatement thumbnail(m_db, "INSERT INTO thumbnails(id, picture) VALUES (?1, ?2)");
        thumbnail.Bind(1, id);
        thumbnail.Bind(2, record.thumbnail);
        if (thumbnail.Step() != SQLITE_DONE)
            return failed();
        // Ids are given in turn, so this keeps at most that many (fewer where records were
        // removed), in a few page reads rather than a count of them all.
        SqliteStatement prune(m_db, "DELETE FROM thumbnails WHERE id <= ?1");
        // E.g. with keptThumbnails 10000 and new id 25000, ids up to 15000 lose theirs, leaving
        // 15001 to 25000.
        prune.Bind(1, id - m_options.keptThumbnails);
        if (prune.Step() != SQLITE_DONE)
            return failed();
    }
    if (m_options.beforeCommit)
        m_options.beforeCommit();
    if (m_db.Exec("COMMIT") != SQLITE_OK)
        return failed();
    // Set only after COMMIT succeeds, so a failed add leaves record.id untouched.
    record.id = id;
    return SQLITE_OK;
}

int HistoryStore::Remove(const QList<qint64>& ids)
{
    if (ids.isEmpty())
        return 0;
    if (m_db.IsOpen() && m_db.FileMoved())
        m_db.Close();
    // Open(false) never creates a file, so removing from a history that does not exist removes
    // nothing.
    if ((!m_db.IsOpen() && !Open(false)) || !m_writable)
        return 0;
    if (m_db.Exec("BEGIN IMMEDIATE") != SQLITE_OK) {
        Fail(QStringLiteral("remove"));
        return 0;
    }
    int removed = 0;
    // One prepared statement serves every id; Reset clears the last step before the next bind.
    SqliteStatement remove(m_db, "DELETE FROM records WHERE id = ?1");
    for (qint64 id : ids) {
        remove.Reset();
        remove.Bind(1, id);
        if (remove.Step() != SQLITE_DONE) {
            Fail(QStringLiteral("remove"));
            m_db.Exec("ROLLBACK");
            return 0;
        }
        // Counts rows this DELETE removed, so a missing id adds 0 and a repeated id counts once;
        // the records_removed trigger takes its thumbnail and index entry along.
        removed += sqlite3_changes(m_db.Handle());
    }
    if (m_db.Exec("COMMIT") != SQLITE_OK) {
        Fail(QStringLiteral("remove"));
        m_db.Exec("ROLLBACK");
        return 0;
    }
    return removed;
}

// With no record at or after since, the largest qint64 is returned; as a floor it leaves
// ReadPage's range empty, giving an empty page.
qint64 HistoryStore::FloorId(qint64 since)
{
    SqliteStatement statement(m_db, "SELECT min(id) FROM records WHERE time >= ?1");
    statement.Bind(1, since);
    if (statement.Step() != SQLITE_ROW || statement.IsNull(0))
        return std::numeric_limits<qint64>::max();
    return statement.Int(0);
}

HistoryPage HistoryStore::ReadPage(const HistoryFilter& filter, qint64 beforeId, int limit)
{
    HistoryPage page;
    if (!m_db.IsOpen() || limit <= 0)
        return page;
    const QStringList words = SearchWords(filter.search);
    const QString trigrams = TrigramQuery(words);
    // With no word of three characters the plain query is used, and Accepts checks every row
    // against the words.
    const bool search = !trigrams.isEmpty();
    // Ids grow with time, so records since a moment start at the first id recorded then;
    // each is still checked, as two processes may record a moment apart out of order.
    const qint64 floor = filter.since > 0 ? FloorId(filter.since) : 0;
    // The upper bound is exclusive and moves to each row read, so a restarted query continues just
    // below the last row seen.
    qint64 upper = beforeId > 0 ? beforeId : std::numeric_limits<qint64>::max();
    int unreadable = 0;
    for (;;) {
        SqliteStatement rows(m_db, search ? kSearchRows : kPlainRows);
        rows.Bind(1, upper);
        rows.Bind(2, floor);
        if (search)
            rows.Bind(3, trigrams);
        int code = SQLITE_ROW;
        while ((code = rows.Step()) == SQLITE_ROW) {
            const HistoryRecord record = ReadRecord(rows);
            upper = record.id;
            if (!Accepts(filter, words, record))
                continue;
            // The limit is checked only when one more accepted row exists, so more is true only if
            // an older match really follows; e.g. limit 2 with three matches gives two rows and
            // more.
            if (static_cast<int>(page.rows.size()) == limit) {
                page.more = true;
                return page;
            }
            page.rows.push_back(record);
        }
        if (code == SQLITE_DONE)
            return page;
        // A row fault costs one restart of the query; past kMaxUnreadableRows in this page, or on
        // any other code, the page fails, and a damaged code also sets the file aside.
        if (!IsRowFault(code) || ++unreadable > kMaxUnreadableRows) {
            Fail(QStringLiteral("read"));
            if (IsDamagedCode(code))
                SetAside();
            page.failed = true;
            return page;
        }
        // The row after the last good one could not be loaded: it shows as unreadable,
        // and the page goes on below it.
        SqliteStatement next(m_db, search ? kSearchNext : kPlainNext);
        next.Bind(1, upper);
        next.Bind(2, floor);
        if (search)
            next.Bind(3, trigrams);
        if (next.Step() != SQLITE_ROW) {
            Fail(QStringLiteral("read"));
            page.failed = true;
            return page;
        }
        HistoryRecord bad;
        bad.id = next.Int(0);
        bad.unreadable = true;
        upper = bad.id;
        if (!Accepts(filter, words, bad))
            continue;
        if (static_cast<int>(page.rows.size()) == limit) {
            page.more = true;
            return page;
        }
        page.rows.push_back(bad);
    }
}

bool HistoryStore::ForEach(const HistoryFilter& filter, const std::function<bool(const HistoryRecord&)>& fn)
{
    // The last id of each page becomes the next page's beforeId; stopping early through fn counts
    // as success, and a failed page's good rows still reach fn first.
    constexpr int kPage = 500;
    qint64 before = 0;
    for (;;) {
        const HistoryPage page = ReadPage(filter, before, kPage);
        for (const HistoryRecord& record : page.rows) {
            if (!fn(record))
                return true;
        }
        if (page.failed)
            return false;
        if (!page.more || page.rows.empty())
            return true;
        before = page.rows.back().id;
    }
}

std::optional<qint64> HistoryStore::Count(const HistoryFilter& filter)
{
    // With search words each row would need the same check as ReadPage, so no count is given; a
    // time limit alone is a plain count.
    if (!m_db.IsOpen() || !SearchWords(filter.search).isEmpty())
        return std::nullopt;
    SqliteStatement statement(
        m_db, filter.since > 0 ? "SELECT count(*) FROM records WHERE time >= ?1" : "SELECT count(*) FROM records");
    if (filter.since > 0)
        statement.Bind(1, filter.since);
    if (statement.Step() != SQLITE_ROW) {
        Fail(QStringLiteral("count"));
        return std::nullopt;
    }
    return statement.Int(0);
}

QByteArray HistoryStore::Thumbnail(qint64 id)
{
    if (!m_db.IsOpen())
        return {};
    SqliteStatement statement(m_db, "SELECT picture FROM thumbnails WHERE id = ?1");
    statement.Bind(1, id);
    if (statement.Step() != SQLITE_ROW)
        return {};
    // Empty when the record has no row in thumbnails, e.g. one pruned by TryAdd or removed with
    // its record.
    return statement.Blob(0, kMaxThumbnailBytes);
}

} // namespace skysail
