#include "platform/regular_file_qt.h"

#include "platform/regular_file_cases.h"

#include <QDir>

#include <gtest/gtest.h>

namespace skysail {
namespace {

using test::FileCase;
using test::Name;
using test::RegularFileTest;

// The names every system shares: files are read, a folder is refused, a missing one is
// missing. Each system adds its own FIFOs, devices, pipes and links (regular_file_test_*).
TEST_F(RegularFileTest, OnlyRegularFilesAreReadAndEverythingElseIsRefusedAtOnce)
{
    const QByteArray picture = "GIF89a picture bytes";
    const QString plain = Write(QStringLiteral("a.png"), picture);
    const QString chinese = Write(QStringLiteral("水印.bmp"), picture);
    const QString empty = Write(QStringLiteral("empty.png"), QByteArray());
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.png")));
    const FileCase cases[] = {
        { "a picture", plain, FileReadStatus::Ok, picture },
        { "a Chinese name", chinese, FileReadStatus::Ok, picture },
        { "empty", empty, FileReadStatus::Ok, {} },
        { "a folder", Path(QStringLiteral("folder.png")), FileReadStatus::NotRegular, {} },
        { "missing", Path(QStringLiteral("missing.png")), FileReadStatus::Missing, {} },
        { "under a file", plain + QStringLiteral("/x.png"), FileReadStatus::Missing, {} },
        { "no name", QString(), FileReadStatus::Missing, {} },
    };
    test::ExpectReads(cases);
}

// The cap is looked at before a byte is read, from the length the system reports: a sparse
// file of 2 GiB costs nothing to refuse.
TEST_F(RegularFileTest, FileOverTheCapIsRefusedWithItsSizeUnread)
{
    const QString sparse = Path(QStringLiteral("sparse.png"));
    {
        QFile file(sparse);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(2LL * 1024 * 1024 * 1024));
    }
    const QString exact = Write(QStringLiteral("exact.png"), QByteArray(4096, 'x'));
    struct Case
    {
        const char* what;
        QString path;
        qint64 cap;
        FileReadStatus status;
        qint64 size;
    };
    const Case cases[] = {
        { "2 GiB against 64 MiB", sparse, 64LL * 1024 * 1024, FileReadStatus::TooLarge, 2LL * 1024 * 1024 * 1024 },
        { "at the cap", exact, 4096, FileReadStatus::Ok, 4096 },
        { "one byte over", exact, 4095, FileReadStatus::TooLarge, 4096 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileReadStatus status = FileReadStatus::Cancelled;
        qint64 size = -1;
        const QByteArray bytes = ReadRegularFile(c.path, c.cap, &status, &size);
        EXPECT_STREQ(Name(status), Name(c.status));
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(bytes.size(), c.status == FileReadStatus::Ok ? c.size : 0);
    }
}

TEST_F(RegularFileTest, CancelledReadStopsBetweenChunksAndKeepsNothing)
{
    const QString path = Write(QStringLiteral("big.png"), QByteArray(3 * 1024 * 1024 + 5, 'x'));
    struct Case
    {
        int cancelAtAsk; // the ask that answers "cancelled"; 0: never
        FileReadStatus status;
        int asks; // how often the reader asked
    };
    const Case cases[] = {
        { 1, FileReadStatus::Cancelled, 1 }, { 2, FileReadStatus::Cancelled, 2 },
        { 0, FileReadStatus::Ok, 5 }, // four chunks and the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cancelAtAsk);
        int asks = 0;
        FileReadStatus status = FileReadStatus::Ok;
        const QByteArray bytes = ReadRegularFile(path, 64LL * 1024 * 1024, &status, nullptr, [&] {
            ++asks;
            return asks == c.cancelAtAsk;
        });
        EXPECT_STREQ(Name(status), Name(c.status));
        EXPECT_EQ(asks, c.asks);
        EXPECT_EQ(bytes.size(), c.status == FileReadStatus::Ok ? 3 * 1024 * 1024 + 5 : 0);
    }
}

} // namespace
} // namespace skysail
