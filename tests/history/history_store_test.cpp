/*
 * Tests HistoryStore's reading and writing on a fresh file, together with the search-word and
 * trigram helpers. Records go in through Add, which sets their id, and come back through ReadPage.
 * ReadPage takes a HistoryFilter (search text and a since time), a before-id cursor and a page
 * size, and returns rows newest first with a more flag; the last row's id is the cursor for the
 * next page. Count, Remove, Thumbnail and the keptThumbnails option are checked against that same
 * view of the records.
 */
#include "history/history_store.h"

#include "history/history_search.h"
#include "history_test_support.h"
#include "support/qt_printers.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>

namespace skysail {
namespace {

using test::HistoryFolder;
using test::Names;
using test::SampleRecord;

using Store = HistoryFolder;

TEST_F(Store, ARecordReadsBackWhole)
{
    HistoryStore store(Path(), Quick());
    // With no file yet, Open(false) fails and does not create one; the file appears only with the
    // first Add.
    EXPECT_FALSE(store.Open(false)) << "nothing to read before the first record";
    EXPECT_FALSE(QFileInfo::exists(Path()));

    HistoryRecord record = SampleRecord(QStringLiteral("截图 1.png"), 1700000000123);
    record.service = QStringLiteral("sinaimg");
    record.source = QStringLiteral("C:\\Users\\张三\\截图 1.png");
    record.byteSize = 987654321;
    record.width = 1920;
    record.height = 1080;
    record.thumbnail = QByteArray("\xFF\xD8thumb", 7);
    // Add writes the new id back into record, and the readback below compares against it.
    ASSERT_EQ(store.Add(record), AddResult::Added);
    EXPECT_GT(record.id, 0);

    // A second store reads what the first one wrote.
    HistoryStore reader(Path());
    ASSERT_TRUE(reader.Open(false));
    const HistoryPage page = reader.ReadPage({}, 0, 10);
    ASSERT_EQ(page.rows.size(), 1u);
    const HistoryRecord& back = page.rows[0];
    EXPECT_EQ(back.id, record.id);
    EXPECT_EQ(back.time, 1700000000123);
    EXPECT_EQ(back.service, QStringLiteral("sinaimg"));
    EXPECT_EQ(back.source, record.source);
    EXPECT_EQ(back.link, record.link);
    EXPECT_EQ(back.name, record.name);
    EXPECT_EQ(back.byteSize, 987654321);
    EXPECT_EQ(back.width, 1920);
    EXPECT_EQ(back.height, 1080);
    EXPECT_FALSE(back.unreadable);
    EXPECT_TRUE(back.thumbnail.isEmpty()) << "pages leave thumbnails to Thumbnail()";
    EXPECT_EQ(reader.Thumbnail(record.id), record.thumbnail);
    EXPECT_FALSE(page.more);
    // An empty filter counts every record.
    EXPECT_EQ(reader.Count({}), 1);
}

// Pages walk every record once, newest first, whatever the page size.
TEST_F(Store, PagesWalkEveryRecordOnceNewestFirst)
{
    HistoryStore store(Path(), Quick());
    QStringList names;
    for (int i = 0; i < 23; ++i)
        names.append(QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0')));
    Fill(store, names);
    QStringList expected = names;
    std::reverse(expected.begin(), expected.end());

    // The page count must be ceil(23/size): size 5 gives (23+4)/5 = 5 pages, size 22 gives 2, and
    // size 23 gives 1. So more is false when the last page is exactly full.
    for (int size : { 1, 5, 22, 23, 100 }) {
        QStringList seen;
        qint64 before = 0;
        int pages = 0;
        for (;;) {
            const HistoryPage page = store.ReadPage({}, before, size);
            ++pages;
            for (const HistoryRecord& row : page.rows)
                seen.append(row.name);
            if (!page.more)
                break;
            // Every page before the last is full.
            ASSERT_EQ(static_cast<int>(page.rows.size()), size);
            before = page.rows.back().id;
        }
        EXPECT_EQ(seen, expected) << size;
        EXPECT_EQ(pages, (23 + size - 1) / size) << size;
    }
}

// Words match name or link, in any case, each somewhere; short words are checked on every
// record, long ones found through the index.
TEST_F(Store, SearchFindsRecordsHoldingEveryWord)
{
    HistoryStore store(Path(), Quick());
    Fill(store,
        { "Cat-photo.PNG", "dog.jpg", "截图2024.png", "微信图片_猫.gif", "banner \"quoted\".png", "a.bmp",
            "b😀c😀d.png" });
    HistoryRecord linked = SampleRecord(QStringLiteral("plain.png"));
    linked.link = QStringLiteral("http://image.sinaimg.test/large/XyZ123");
    ASSERT_EQ(store.Add(linked), AddResult::Added);

    const struct
    {
        const char* search;
        std::vector<QString> names;
    } cases[] = {
        { "",
            { "plain.png", "b😀c😀d.png", "a.bmp", "banner \"quoted\".png", "微信图片_猫.gif", "截图2024.png", "dog.jpg",
                "Cat-photo.PNG" } },
        { "png", { "plain.png", "b😀c😀d.png", "banner \"quoted\".png", "截图2024.png", "Cat-photo.PNG" } },
        { "CAT", { "Cat-photo.PNG" } },
        { "猫", { "微信图片_猫.gif" } },
        { "截图", { "截图2024.png" } },
        { "微信图片", { "微信图片_猫.gif" } },
        { "xyz12", { "plain.png" } }, // the link, in another case
        { "sinaimg large", { "plain.png" } },
        { "cat png", { "Cat-photo.PNG" } },
        { "cat jpg", {} },
        { "\"quoted\"", { "banner \"quoted\".png" } },
        { "😀c😀", { "b😀c😀d.png" } },
        { "a.b", { "a.bmp" } },
        { "  dog  ", { "dog.jpg" } },
        { "nothing-like-it", {} },
    };
    for (const auto& c : cases) {
        HistoryFilter filter;
        // The literals are UTF-8 char strings, so they are decoded with fromUtf8.
        filter.search = QString::fromUtf8(c.search);
        EXPECT_EQ(Names(store.ReadPage(filter, 0, 100).rows), c.names) << c.search;
    }
}

TEST_F(Store, TheDateFilterKeepsRecordsSinceItsMoment)
{
    HistoryStore store(Path(), Quick());
    // Times are milliseconds since the epoch.
    const qint64 day = 24LL * 3600 * 1000;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    Fill(store, { "old.png" }, now - 30 * day);
    Fill(store, { "week.png" }, now - 3 * day);
    // Two processes may record a moment apart out of order: the time counts, not the id.
    Fill(store, { "today.png", "late.png" }, now - 1000);
    // This record is added last but dated 10 days back. It therefore leads the unfiltered list,
    // which runs by id, yet drops out of the 7-day filter, which goes by time.
    HistoryRecord early = SampleRecord(QStringLiteral("recorded-late.png"), now - 10 * day);
    ASSERT_EQ(store.Add(early), AddResult::Added);

    const struct
    {
        qint64 since;
        const char* search;
        std::vector<QString> names;
        // Count gives no number for cases with search text, and those cases expect nullopt.
        std::optional<qint64> count;
    } cases[] = {
        { 0, "", { "recorded-late.png", "late.png", "today.png", "week.png", "old.png" }, 5 },
        { now - 7 * day, "", { "late.png", "today.png", "week.png" }, 3 },
        { now - 2000, "", { "late.png", "today.png" }, 2 },
        { now - 7 * day, "png", { "late.png", "today.png", "week.png" }, std::nullopt },
        { now - 7 * day, "old", {}, std::nullopt },
        { now + day, "", {}, 0 },
    };
    for (const auto& c : cases) {
        const HistoryFilter filter { QString::fromUtf8(c.search), c.since };
        EXPECT_EQ(Names(store.ReadPage(filter, 0, 100).rows), c.names) << c.since << c.search;
        EXPECT_EQ(store.Count(filter), c.count) << c.since << c.search;
    }
}

TEST_F(Store, RemovedRecordsLeaveListSearchAndThumbnails)
{
    HistoryStore store(Path(), Quick());
    std::vector<qint64> ids;
    for (const char* name : { "keep-one.png", "drop-one.png", "keep-two.png", "drop-two.png" }) {
        HistoryRecord record = SampleRecord(QString::fromUtf8(name));
        record.thumbnail = QByteArray(name);
        ASSERT_EQ(store.Add(record), AddResult::Added);
        ids.push_back(record.id);
    }
    // Id 999999 does not exist, so only the two real removals are counted.
    EXPECT_EQ(store.Remove({ ids[1], ids[3], 999999 }), 2);
    EXPECT_EQ(Names(All(store)), (std::vector<QString> { "keep-two.png", "keep-one.png" }));
    // Removed records no longer match a search for their names.
    EXPECT_EQ(Names(store.ReadPage({ QStringLiteral("drop"), 0 }, 0, 10).rows), std::vector<QString>());
    EXPECT_EQ(Names(store.ReadPage({ QStringLiteral("keep"), 0 }, 0, 10).rows),
        (std::vector<QString> { "keep-two.png", "keep-one.png" }));
    EXPECT_TRUE(store.Thumbnail(ids[1]).isEmpty());
    EXPECT_EQ(store.Thumbnail(ids[2]), QByteArray("keep-two.png"));
    // A new record never takes on a removed one's thumbnail, even if it gets its id.
    HistoryRecord next = SampleRecord(QStringLiteral("next.png"));
    ASSERT_EQ(store.Add(next), AddResult::Added);
    EXPECT_TRUE(store.Thumbnail(next.id).isEmpty());
}

TEST_F(Store, ThumbnailsAreKeptForTheNewestRecordsOnly)
{
    HistoryStore::Options options = Quick();
    // After six adds, only the three newest ids (i = 3, 4, 5) keep their thumbnail.
    options.keptThumbnails = 3;
    HistoryStore store(Path(), options);
    std::vector<qint64> ids;
    for (int i = 0; i < 6; ++i) {
        HistoryRecord record = SampleRecord(QStringLiteral("t%1.png").arg(i));
        record.thumbnail = QByteArray::number(i);
        ASSERT_EQ(store.Add(record), AddResult::Added);
        ids.push_back(record.id);
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(store.Thumbnail(ids[i]), i < 3 ? QByteArray() : QByteArray::number(i)) << i;
    EXPECT_EQ(All(store).size(), 6u) << "the records themselves all stay";
}

TEST(HistorySearch, TrigramQueryQuotesEachTripleOnceAndSkipsShortWords)
{
    // A word shorter than three characters adds nothing to the trigram query.
    EXPECT_EQ(TrigramQuery(SearchWords(QStringLiteral("ab"))), QString());
    // "abcd" yields "abc" and "bcd", and "ab" is dropped.
    EXPECT_EQ(TrigramQuery(SearchWords(QStringLiteral("abcd ab"))), QStringLiteral("\"abc\" AND \"bcd\""));
    // Inside a quoted triple, each double quote is doubled.
    EXPECT_EQ(TrigramQuery(SearchWords(QStringLiteral("a\"bc"))), QStringLiteral("\"a\"\"b\" AND \"\"\"bc\""));
    // "aaaa" yields the triple "aaa" twice, and it appears only once.
    EXPECT_EQ(TrigramQuery(SearchWords(QStringLiteral("aaaa"))), QStringLiteral("\"aaa\""));
    // Words are split on spaces, tabs and newlines.
    EXPECT_EQ(SearchWords(QStringLiteral(" x\ty \n")), QStringList({ "x", "y" }));
    // A pasted page of text makes a bounded query.
    EXPECT_LE(SearchWords(QString(100000, u'x') + QStringLiteral(" y").repeated(1000)).size(), 32);
    // A 36-character word has 34 triples, but the query may join at most 24 of them, which means
    // at most 23 " AND "s.
    EXPECT_LE(
        TrigramQuery({ QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789") }).count(QStringLiteral(" AND ")), 23);
}

} // namespace
} // namespace skysail
