/*
 * Tests a history store against database files that are changed outside it: RawExec rewrites
 * schema or rows through its own SqliteDb connection, Bytes takes whole-file copies to compare,
 * and SetAside finds the copies the store puts next to a file it cannot use. Each test works on
 * the fixture's Path() inside m_dir. A record store is closed, by leaving its scope, before raw
 * SQL edits the same file. Probe starts the helper program named by SKYSAIL_HISTORY_PROBE, either
 * to write alongside this process or to stop inside a transaction so it can be killed there.
 */
#include "history/history_store.h"

#include "history/sqlite_db.h"
#include "history_test_support.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <set>

namespace skysail {
namespace {

using test::HistoryFolder;
using test::Names;
using test::SampleRecord;

using HistoryFile = HistoryFolder;

// Runs SQL on the file directly, as another tool (or an older version) would.
void RawExec(const QString& path, const char* sql)
{
    // ASSERT in a void helper returns from RawExec only; the calling test records the failure and
    // keeps running.
    SqliteDb db;
    ASSERT_EQ(db.Open(path, true), 0);
    ASSERT_EQ(db.Exec(sql), 0) << db.ErrorText().toStdString();
}

// Uses EXPECT rather than ASSERT because gtest's fatal assertions cannot return from a function
// with a non-void result.
int UserVersion(const QString& path)
{
    SqliteDb db;
    EXPECT_EQ(db.Open(path, false), 0);
    SqliteStatement statement(db, "PRAGMA user_version");
    EXPECT_EQ(statement.Step(), 100); // SQLITE_ROW
    return static_cast<int>(statement.Int(0));
}

// A file that cannot be opened reads as an empty array.
QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The files set aside next to the history file, by name.
QStringList SetAside(const QString& folder)
{
    // Sorted by name; callers expect either none or exactly one match.
    return QDir(folder).entryList({ QStringLiteral("history-damaged-*") }, QDir::Files, QDir::Name);
}

// The first layout kept the thumbnail in the record and had no search index.
const char* const kVersion1File = "CREATE TABLE records(id INTEGER PRIMARY KEY, time INTEGER NOT NULL,"
                                  " service TEXT NOT NULL, source TEXT NOT NULL, link TEXT NOT NULL,"
                                  " name TEXT NOT NULL, byte_size INTEGER NOT NULL DEFAULT 0,"
                                  " width INTEGER NOT NULL DEFAULT 0, height INTEGER NOT NULL DEFAULT 0,"
                                  " thumbnail BLOB);"
                                  "CREATE INDEX records_by_time ON records(time);"
                                  "INSERT INTO records VALUES"
                                  " (1, 1600000000000, 'sm', '/p/old cat.png', 'https://i.sm.test/a.png',"
                                  "  'old cat.png', 10, 1, 2, x'FFD80001'),"
                                  " (2, 1600000001000, 'upload', '/p/dog.gif', 'http://up.test/b.gif',"
                                  "  'dog.gif', 20, 3, 4, NULL),"
                                  " (3, 1600000002000, 'sinaimg', 'http://x.test/z', 'http://img.test/large/c',"
                                  "  'z', 30, 5, 6, zeroblob(100000));"
                                  "PRAGMA user_version = 1;";

// Rows come back newest first, so rows[2] is the record with id 1. The empty notice list shows
// that migrating a version 1 file sets nothing aside.
TEST_F(HistoryFile, AVersion1FileIsMigratedWithEveryRecord)
{
    RawExec(Path(), kVersion1File);
    HistoryStore store(Path(), Quick());
    ASSERT_TRUE(store.Open(true)) << store.LastError().toStdString();
    EXPECT_EQ(UserVersion(Path()), 2);
    EXPECT_TRUE(store.TakeNotices().empty());

    const std::vector<HistoryRecord> rows = All(store);
    EXPECT_EQ(Names(rows), (std::vector<QString> { "z", "dog.gif", "old cat.png" }));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].link, QStringLiteral("https://i.sm.test/a.png"));
    EXPECT_EQ(rows[2].time, 1600000000000);
    EXPECT_EQ(rows[1].service, QStringLiteral("upload"));
    EXPECT_EQ(rows[0].width, 5);
    // The index is built from the old records, and new ones join them.
    EXPECT_EQ(Names(store.ReadPage({ QStringLiteral("cat"), 0 }, 0, 10).rows), std::vector<QString> { "old cat.png" });
    // "img.test" occurs only in the link of record 3, so links of migrated rows are searched as
    // well.
    EXPECT_EQ(Names(store.ReadPage({ QStringLiteral("img.test"), 0 }, 0, 10).rows), std::vector<QString> { "z" });
    EXPECT_EQ(store.Thumbnail(1), QByteArray("\xFF\xD8\x00\x01", 4));
    // Record 3 held a 100000-byte zeroblob thumbnail, and after migration it has none.
    EXPECT_TRUE(store.Thumbnail(3).isEmpty()) << "an oversized thumbnail is left behind";
    // Adding "new cat.png" after migration puts it ahead of "old cat.png", because search results
    // also run newest first.
    Fill(store, { "new cat.png" });
    EXPECT_EQ(Names(store.ReadPage({ QStringLiteral("cat"), 0 }, 0, 10).rows),
        (std::vector<QString> { "new cat.png", "old cat.png" }));

    // Opened again, it is current and nothing moves.
    HistoryStore again(Path(), Quick());
    // This store opens a file already at version 2, and all four records, three migrated and one
    // new, are still there.
    ASSERT_TRUE(again.Open(false));
    EXPECT_EQ(All(again).size(), 4u);
}

// Every value read back is outside input: a row that cannot be read shows as unreadable in
// the full list, drops out of searches and date filters, and never stops the page.
TEST_F(HistoryFile, HostileRowsAreUnreadableWithoutStoppingThePage)
{
    {
        // Scoped so this store is gone before RawExec writes to the file.
        HistoryStore store(Path(), Quick());
        Fill(store, { "first.png", "big-name.png", "big-thumb.png", "typed.png", "null-link.png", "last.png" });
    }
    // Each statement breaks one row in a different way: a name of about 2 MB, text and blobs in
    // number and link columns, an empty link, a 5 MB thumbnail, and a text thumbnail. The first
    // three rows must then read as unreadable, and the last two read normally without thumbnails.
    RawExec(Path(),
        "UPDATE records SET name = 'big-' || zeroblob(2000000) WHERE name = 'big-name.png';"
        "UPDATE records SET time = 'soon', byte_size = 'many', width = x'00', link = x'41' WHERE name = 'typed.png';"
        "UPDATE records SET link = '' WHERE name = 'null-link.png';"
        "INSERT INTO thumbnails(id, picture) SELECT id, zeroblob(5000000) FROM records WHERE name = 'big-thumb.png';"
        "INSERT INTO thumbnails(id, picture) SELECT id, 'text, not a blob' FROM records WHERE name = 'last.png';");
    HistoryStore store(Path(), Quick());
    ASSERT_TRUE(store.Open(false));

    // With size 2 the unreadable rows fall on both sides of page boundaries. The cursor is the
    // last row's id, so an unreadable row must still carry its id.
    for (int size : { 2, 100 }) {
        std::vector<QString> names;
        qint64 before = 0;
        for (;;) {
            const HistoryPage page = store.ReadPage({}, before, size);
            ASSERT_FALSE(page.failed) << store.LastError().toStdString();
            for (const QString& name : Names(page.rows))
                names.push_back(name);
            if (!page.more)
                break;
            before = page.rows.back().id;
        }
        EXPECT_EQ(names,
            (std::vector<QString> {
                "last.png", "<unreadable>", "<unreadable>", "big-thumb.png", "<unreadable>", "first.png" }))
            << size;
    }
    // typed.png and null-link.png contain "png" in their names, yet they drop out of the search
    // because they cannot be read.
    EXPECT_EQ(Names(store.ReadPage({ QStringLiteral("png"), 0 }, 0, 10).rows),
        (std::vector<QString> { "last.png", "big-thumb.png", "first.png" }));
    // The one-letter word "b" is checked against every record, and the unreadable "big-" row still
    // drops out.
    EXPECT_EQ(
        Names(store.ReadPage({ QStringLiteral("b"), 0 }, 0, 10).rows), (std::vector<QString> { "big-thumb.png" }));
    // A since of 1 keeps every readable time, and it drops the row whose time is the text 'soon'.
    EXPECT_EQ(Names(store.ReadPage({ {}, 1 }, 0, 10).rows),
        (std::vector<QString> { "last.png", "big-thumb.png", "first.png" }));
    const HistoryPage all = store.ReadPage({}, 0, 10);
    // No row yields a thumbnail: neither the oversized blob, nor the text value, nor the rows that
    // never had one.
    for (const HistoryRecord& row : all.rows)
        EXPECT_TRUE(store.Thumbnail(row.id).isEmpty()) << row.name.toStdString();
}

TEST_F(HistoryFile, ADamagedOrForeignFileIsSetAsideAndANewOneStarted)
{
    // Three ways a file can be unusable: plain bytes, a database with another schema, and a
    // history file truncated to half its length.
    const struct
    {
        const char* what;
        std::function<void(const QString&)> make;
    } cases[] = {
        { "not a database",
            [](const QString& path) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(QByteArray(70000, 'x'));
            } },
        { "someone else's database", [](const QString& path) { RawExec(path, "CREATE TABLE notes(text TEXT);"); } },
        { "a history cut short",
            [](const QString& path) {
                {
                    // 300 records with 50-fold repeated names give the file many pages, so cutting
                    // it in half removes stored records.
                    HistoryStore store(path, Quick());
                    HistoryRecord record = SampleRecord(QStringLiteral("x"));
                    for (int i = 0; i < 300; ++i) {
                        record.name = QString::number(i).repeated(50);
                        ASSERT_EQ(store.Add(record), AddResult::Added);
                    }
                }
                QFile file(path);
                ASSERT_TRUE(file.resize(file.size() / 2));
            } },
    };
    for (const auto& c : cases) {
        // Each case gets its own folder, so exactly one set-aside file can be expected per case.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite3"));
        c.make(path);
        // Copied before the store touches the file, and compared with the set-aside file at the
        // end of the case.
        const QByteArray damaged = Bytes(path);

        HistoryStore store(path, Quick());
        HistoryRecord record = SampleRecord(QStringLiteral("after.png"));
        // Add is called without Open. It must set the bad file aside, start a new one, and still
        // report Added.
        ASSERT_EQ(store.Add(record), AddResult::Added) << c.what << store.LastError().toStdString();
        const std::vector<HistoryNotice> notices = store.TakeNotices();
        ASSERT_EQ(notices.size(), 1u) << c.what;
        EXPECT_EQ(notices[0].kind, HistoryNotice::Kind::SetAside);

        const QStringList aside = SetAside(dir.path());
        ASSERT_EQ(aside.size(), 1) << c.what;
        EXPECT_TRUE(aside[0].endsWith(QStringLiteral(".sqlite3")));
        // The notice names the set-aside file, so a user can find it.
        EXPECT_TRUE(notices[0].text.contains(aside[0])) << notices[0].text.toStdString();
        EXPECT_EQ(Bytes(dir.filePath(aside[0])), damaged) << c.what << ": nothing of it is lost";
        EXPECT_EQ(Names(All(store)), std::vector<QString> { "after.png" }) << c.what;
    }
}

// A later version's file is shown but never written: its records stay as they are.
TEST_F(HistoryFile, ANewerFileIsReadButNeverWritten)
{
    {
        HistoryStore store(Path(), Quick());
        Fill(store, { "kept.png" });
    }
    // Version 7 is above the 2 that this store writes, and the extra table is unknown to it.
    RawExec(Path(), "PRAGMA user_version = 7; CREATE TABLE later_things(x);");
    const QByteArray before = Bytes(Path());

    HistoryStore store(Path(), Quick());
    HistoryRecord record = SampleRecord(QStringLiteral("lost.png"));
    // Neither Add nor Remove changes the file. The version stays 7, and nothing is set aside.
    EXPECT_EQ(store.Add(record), AddResult::NotWritten);
    const std::vector<HistoryNotice> notices = store.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, HistoryNotice::Kind::Newer);
    EXPECT_EQ(store.Remove({ 1 }), 0);
    EXPECT_EQ(Names(All(store)), std::vector<QString> { "kept.png" });
    EXPECT_EQ(UserVersion(Path()), 7);
    EXPECT_TRUE(SetAside(m_dir.path()).isEmpty());
}

// The probe process: writes through the store like the window program or skysail-upload.
class Probe
{
public:
    // The helper receives the file path, the mode, a name tag and a record count as its arguments.
    Probe(const QString& path, const char* mode, const QString& tag, int count)
    {
        m_process.start(
            QStringLiteral(SKYSAIL_HISTORY_PROBE), { path, QString::fromLatin1(mode), tag, QString::number(count) });
    }
    // Kills a helper that is still running, so that a failed or early-returning test does not
    // leave it behind.
    ~Probe()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Public so that tests can wait on the helper, read its output and kill it.
    QProcess m_process;
};

TEST_F(HistoryFile, TwoProcessesWritingAtOnceLoseNoRecord)
{
    // Each of the three writers adds names "tag-1" to "tag-150", for 450 distinct names in all.
    constexpr int kEach = 150;
    Probe one(Path(), "write", QStringLiteral("one"), kEach);
    Probe two(Path(), "write", QStringLiteral("two"), kEach);
    // And this process too, through a store of its own.
    HistoryStore mine(Path());
    for (int i = 1; i <= kEach; ++i) {
        HistoryRecord record = SampleRecord(QStringLiteral("mine-%1").arg(i));
        ASSERT_EQ(mine.Add(record), AddResult::Added) << mine.LastError().toStdString();
    }
    for (Probe* probe : { &one, &two }) {
        // Each helper gets up to 60000 ms to finish, and a nonzero exit shows its standard error.
        ASSERT_TRUE(probe->m_process.waitForFinished(60000));
        EXPECT_EQ(probe->m_process.exitCode(), 0) << probe->m_process.readAllStandardError().toStdString();
    }

    std::set<QString> names;
    for (const HistoryRecord& record : All(mine))
        names.insert(record.name);
    // The set removes duplicates, so a size of 450 together with each expected name present means
    // no record was lost.
    EXPECT_EQ(names.size(), 3u * kEach);
    for (const char* tag : { "one", "two", "mine" }) {
        for (int i = 1; i <= kEach; ++i)
            EXPECT_TRUE(names.count(QStringLiteral("%1-%2").arg(QLatin1String(tag)).arg(i))) << tag << i;
    }
}

// A writer killed inside its transaction leaves a file that opens, with every record it had
// committed and none of the one it had not.
TEST_F(HistoryFile, AWriterKilledMidTransactionLosesNothingCommitted)
{
    // In "hang" mode the helper commits 40 records and then prints "ready" while inside a further
    // transaction.
    Probe probe(Path(), "hang", QStringLiteral("crash"), 40);
    ASSERT_TRUE(probe.m_process.waitForReadyRead(30000)) << probe.m_process.readAllStandardError().toStdString();
    ASSERT_EQ(probe.m_process.readLine().trimmed(), QByteArray("ready"));
    // Killed before that transaction commits, which would have added crash-41.
    probe.m_process.kill();
    ASSERT_TRUE(probe.m_process.waitForFinished(10000));

    HistoryStore store(Path(), Quick());
    // The file left by the killed writer opens without being treated as damaged.
    ASSERT_TRUE(store.Open(true)) << store.LastError().toStdString();
    const std::vector<HistoryRecord> rows = All(store);
    ASSERT_EQ(rows.size(), 40u);
    // crash-40 is newest and crash-1 oldest, so the 40 records arrive in commit order.
    EXPECT_EQ(rows.front().name, QStringLiteral("crash-40"));
    EXPECT_EQ(rows.back().name, QStringLiteral("crash-1"));
    EXPECT_TRUE(Names(store.ReadPage({ QStringLiteral("crash-41"), 0 }, 0, 10).rows).empty());
    Fill(store, { "after-crash.png" });
    EXPECT_EQ(All(store).size(), 41u);
    // A file interrupted mid-write is recovered in place, not set aside.
    EXPECT_TRUE(store.TakeNotices().empty()) << "nothing was set aside";
    EXPECT_TRUE(SetAside(m_dir.path()).isEmpty());
}

} // namespace
} // namespace skysail
