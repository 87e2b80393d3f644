/*
 * Tests HistoryWriter, which takes records and picture bytes through Submit and writes them to the
 * history file in the fixture's temporary folder. Each test either waits with WaitUntilIdle or
 * lets the writer go out of scope before it reads the file back through Written, which opens its
 * own HistoryStore. The tests check the sizes and thumbnails measured from the bytes, the ids told
 * through Recorded, that records still queued are written when the writer ends, waiting on a lock
 * held by another connection, and that a damaged file is told through Noticed only once. Handlers
 * are connected with Qt::DirectConnection, so they run on whichever thread emits and guard shared
 * lists with a mutex.
 */
#include "history/history_writer.h"

#include "history/history_store.h"
#include "history/sqlite_db.h"
#include "history_test_support.h"
#include "support/picture_fixtures.h"
#include "support/qt_printers.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace skysail {
namespace {

using test::HistoryFolder;
using test::Names;
using test::SampleRecord;

QByteArray Encoded(const QImage& image, const char* format)
{
    return test::Encode(image, format);
}

// The format matters: Qt::transparent keeps its alpha only in a format with an alpha channel such
// as ARGB32.
QImage Filled(int width, int height, QColor color, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    image.fill(color);
    return image;
}

class Writer : public HistoryFolder
{
public:
    // Opens a second store on the same path, so it sees only what the writer has put in the file.
    // If the file cannot be opened it returns an empty list, and the size checks then fail instead
    // of indexing past the end.
    std::vector<HistoryRecord> Written()
    {
        HistoryStore store(Path());
        if (!store.Open(false))
            return {};
        return All(store);
    }
};

TEST_F(Writer, RecordsWhatThePictureIsWithItsThumbnail)
{
    QImage transparent = Filled(50, 200, Qt::transparent, QImage::Format_ARGB32);
    const struct
    {
        const char* what;
        QByteArray bytes;
        int width;
        int height;
        // The longer side is scaled to 64 and the result truncated: 300 by 200 gives 64 by 42 (200
        // × 64 / 300 = 42.67), and 50 by 200 gives 16 by 64. The 20 by 10 picture keeps its size,
        // so it is not enlarged. The pictures claiming huge sizes keep those sizes but get no
        // thumbnail.
        QSize thumbnail; // 0 by 0: none
    } cases[] = {
        { "a wide JPEG", Encoded(Filled(300, 200, Qt::blue), "JPEG"), 300, 200, { 64, 42 } },
        { "a small PNG", Encoded(Filled(20, 10, Qt::green), "PNG"), 20, 10, { 20, 10 } },
        { "a tall transparent PNG", Encoded(transparent, "PNG"), 50, 200, { 16, 64 } },
        { "a BMP", Encoded(Filled(128, 128, Qt::yellow), "bmp"), 128, 128, { 64, 64 } },
        { "a GIF", Encoded(test::Gradient(100, 50), "gif"), 100, 50, { 64, 32 } },
        { "a JPEG claiming 60000 by 60000", test::ClaimSize(Encoded(Filled(8, 8, Qt::red), "jpeg"), 60000, 60000),
            60000, 60000, { 0, 0 } },
        { "a GIF claiming 20000 by 20000", test::GifClaiming(20000, 20000), 20000, 20000, { 0, 0 } },
        { "no picture", QByteArray("hello"), 0, 0, { 0, 0 } },
        { "nothing", QByteArray(), 0, 0, { 0, 0 } },
    };
    {
        // The inner block ends the writer before the file is read back.
        HistoryWriter writer(Path());
        for (const auto& c : cases)
            writer.Submit(SampleRecord(QString::fromUtf8(c.what)), c.bytes);
        ASSERT_TRUE(writer.WaitUntilIdle(30000));
    }
    const std::vector<HistoryRecord> rows = Written();
    // Every case gets a row, including the ones with no picture or no bytes.
    ASSERT_EQ(rows.size(), std::size(cases));
    HistoryStore store(Path());
    ASSERT_TRUE(store.Open(false));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // Rows come back newest first, while the cases were submitted in table order, so case i is
        // matched from the end.
        const HistoryRecord& row = rows[std::size(cases) - 1 - i];
        ASSERT_EQ(row.name, QString::fromUtf8(c.what));
        EXPECT_EQ(row.byteSize, c.bytes.size()) << c.what;
        EXPECT_EQ(row.width, c.width) << c.what;
        EXPECT_EQ(row.height, c.height) << c.what;
        // Where there is no thumbnail, fromData yields a null image of size 0 by 0, which matches
        // the { 0, 0 } cases.
        const QImage thumbnail = QImage::fromData(store.Thumbnail(row.id));
        EXPECT_EQ(thumbnail.size(), c.thumbnail) << c.what;
    }
    // Transparency lies on white, not on black.
    const QImage tall = QImage::fromData(store.Thumbnail(rows[std::size(cases) - 3].id));
    // The third case is the tall transparent PNG: with nine cases its row sits at index 9 - 1 - 2
    // = 6.
    ASSERT_FALSE(tall.isNull());
    // (8, 32) is the centre of the 16 by 64 thumbnail, and a grey above 240 is near white.
    EXPECT_GT(qGray(tall.pixel(8, 32)), 240);
}

TEST_F(Writer, EveryRecordIsTold)
{
    std::mutex mutex;
    std::vector<qint64> told;
    {
        HistoryWriter writer(Path());
        QObject::connect(
            &writer, &HistoryWriter::Recorded, &writer,
            [&](qint64 id) {
                // Recorded may be emitted on a thread other than the test's, so the list is locked
                // on both sides.
                const std::lock_guard lock(mutex);
                told.push_back(id);
            },
            Qt::DirectConnection);
        for (int i = 0; i < 3; ++i)
            writer.Submit(SampleRecord(QStringLiteral("r%1").arg(i)), {});
        ASSERT_TRUE(writer.WaitUntilIdle(30000));
        const std::lock_guard lock(mutex);
        EXPECT_EQ(told.size(), 3u);
    }
    std::vector<qint64> ids;
    // Inserting each id at the front turns the newest-first rows back into submission order, which
    // is the order the ids should have been told in.
    for (const HistoryRecord& row : Written())
        ids.insert(ids.begin(), row.id);
    EXPECT_EQ(told, ids);
}

// Ending the writer writes what it still had queued.
TEST_F(Writer, EndingWritesWhatIsQueued)
{
    {
        HistoryWriter writer(Path());
        for (int i = 0; i < 25; ++i)
            writer.Submit(SampleRecord(QStringLiteral("q%1").arg(i)), Encoded(Filled(200, 100, Qt::red), "PNG"));
    }
    EXPECT_EQ(Written().size(), 25u);
}

// Another process holding the file for a while only delays the record.
TEST_F(Writer, WaitsForAnotherWriterAndLosesNothing)
{
    {
        // The store is closed at the end of this block, before the other connection opens the
        // file.
        HistoryStore store(Path(), Quick());
        Fill(store, { "before.png" });
    }
    SqliteDb other;
    ASSERT_EQ(other.Open(Path(), false), 0);
    // BEGIN IMMEDIATE takes the write lock at once and keeps it until the holder thread commits.
    ASSERT_EQ(other.Exec("BEGIN IMMEDIATE"), 0);
    std::atomic<bool> released = false;
    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        // The flag is set before COMMIT, so a writer that finished while the lock was still held
        // would see false.
        released = true;
        other.Exec("COMMIT");
    });

    HistoryWriter writer(Path());
    writer.Submit(SampleRecord(QStringLiteral("during.png")), {});
    const bool idle = writer.WaitUntilIdle(30000);
    const bool afterRelease = released;
    // The join happens before any ASSERT, because an early return would destroy a joinable
    // std::thread and terminate the program.
    holder.join();
    ASSERT_TRUE(idle);
    EXPECT_TRUE(afterRelease);
    EXPECT_EQ(Names(Written()), (std::vector<QString> { "during.png", "before.png" }));
}

TEST_F(Writer, ADamagedFileIsToldOnceAndRecordsGoOnInANewOne)
{
    {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 5000 bytes of 0x07 are not a database, so the writer finds the file damaged.
        file.write(QByteArray(5000, '\x07'));
    }
    QStringList notices;
    std::mutex mutex;
    {
        HistoryWriter writer(Path());
        QObject::connect(
            &writer, &HistoryWriter::Noticed, &writer,
            [&](const QString& text) {
                const std::lock_guard lock(mutex);
                notices.append(text);
            },
            Qt::DirectConnection);
        writer.Submit(SampleRecord(QStringLiteral("one.png")), {});
        writer.Submit(SampleRecord(QStringLiteral("two.png")), {});
        ASSERT_TRUE(writer.WaitUntilIdle(30000));
    }
    // There is one notice even though two records met the damaged file.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains(QStringLiteral("已损坏"))) << notices[0].toStdString();
    // Both records land in the new file at the same path, newest first.
    EXPECT_EQ(Names(Written()), (std::vector<QString> { "two.png", "one.png" }));
}

} // namespace
} // namespace skysail
