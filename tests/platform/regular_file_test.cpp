#include "platform/regular_file_qt.h"

#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace skysail {
namespace {

const char* Name(FileReadStatus status)
{
    switch (status) {
    case FileReadStatus::Ok:
        return "Ok";
    case FileReadStatus::Missing:
        return "Missing";
    case FileReadStatus::NotRegular:
        return "NotRegular";
    case FileReadStatus::TooLarge:
        return "TooLarge";
    case FileReadStatus::Unreadable:
        return "Unreadable";
    case FileReadStatus::Cancelled:
        return "Cancelled";
    }
    return "?";
}

class RegularFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString Path(const QString& name) const { return m_dir.filePath(name); }

    QString Write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    QTemporaryDir m_dir;
};

// Every kind of thing a name can stand for, read with a cap of a kibibyte. Each must come
// back at once: a FIFO without a writer used to hold the reader forever.
TEST_F(RegularFileTest, OnlyRegularFilesAreReadAndEverythingElseIsRefusedAtOnce)
{
    const QByteArray picture = "GIF89a picture bytes";
    const QString plain = Write(QStringLiteral("a.png"), picture);
    const QString crLf = Write(QStringLiteral("holiday.png\r\nprivate.png"), picture);
    const QString chinese = Write(QStringLiteral("水印.bmp"), picture);
    const QString empty = Write(QStringLiteral("empty.png"), QByteArray());
    ASSERT_EQ(mkfifo(Path(QStringLiteral("fifo.png")).toUtf8().constData(), 0600), 0);
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.png")));
    ASSERT_EQ(symlink("/dev/zero", Path(QStringLiteral("zero.png")).toUtf8().constData()), 0);
    ASSERT_EQ(symlink(plain.toUtf8().constData(), Path(QStringLiteral("link.png")).toUtf8().constData()), 0);
    ASSERT_EQ(symlink("/nonexistent/x.png", Path(QStringLiteral("dangling.png")).toUtf8().constData()), 0);
    const QString socketPath = Path(QStringLiteral("s.png"));
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray socketName = socketPath.toUtf8();
    ASSERT_LT(size_t(socketName.size()), sizeof(address.sun_path));
    memcpy(address.sun_path, socketName.constData(), size_t(socketName.size()));
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

    struct Case
    {
        const char* what;
        QString path;
        FileReadStatus status;
        QByteArray bytes;
    };
    const Case cases[] = {
        { "a picture", plain, FileReadStatus::Ok, picture },
        { "CR LF in its name", crLf, FileReadStatus::Ok, picture },
        { "a Chinese name", chinese, FileReadStatus::Ok, picture },
        { "empty", empty, FileReadStatus::Ok, {} },
        { "a link to a picture", Path(QStringLiteral("link.png")), FileReadStatus::Ok, picture },
        { "a FIFO", Path(QStringLiteral("fifo.png")), FileReadStatus::NotRegular, {} },
        { "a folder", Path(QStringLiteral("folder.png")), FileReadStatus::NotRegular, {} },
        { "a link to /dev/zero", Path(QStringLiteral("zero.png")), FileReadStatus::NotRegular, {} },
        { "a device", QStringLiteral("/dev/null"), FileReadStatus::NotRegular, {} },
        { "a socket", socketPath, FileReadStatus::NotRegular, {} },
        { "missing", Path(QStringLiteral("missing.png")), FileReadStatus::Missing, {} },
        { "a dangling link", Path(QStringLiteral("dangling.png")), FileReadStatus::Missing, {} },
        { "under a file", plain + QStringLiteral("/x.png"), FileReadStatus::Missing, {} },
        { "no name", QString(), FileReadStatus::Missing, {} },
        // Regular and of length 0, but reading it fails.
        { "a read error", QStringLiteral("/proc/self/mem"), FileReadStatus::Unreadable, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileReadStatus status = FileReadStatus::Cancelled;
        qint64 size = -1;
        const QByteArray bytes = ReadRegularFile(c.path, 1024, &status, &size);
        EXPECT_STREQ(Name(status), Name(c.status));
        EXPECT_EQ(bytes, c.bytes);
        // Only the read error is a regular file that yields nothing.
        EXPECT_EQ(IsRegularFile(c.path), c.status == FileReadStatus::Ok || c.status == FileReadStatus::Unreadable);
        if (c.status == FileReadStatus::Ok) {
            EXPECT_EQ(size, c.bytes.size());
        }
    }
    close(listener);
}

TEST_F(RegularFileTest, UnreadableFileSaysSo)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not hold for root";
    const QString path = Write(QStringLiteral("locked.png"), "GIF89a");
    ASSERT_EQ(chmod(path.toUtf8().constData(), 0), 0);
    FileReadStatus status = FileReadStatus::Ok;
    EXPECT_TRUE(ReadRegularFile(path, 1024, &status).isEmpty());
    EXPECT_STREQ(Name(status), "Unreadable");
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

// /proc files report a length of 0 and hold more: they are read to their end, within the cap.
TEST_F(RegularFileTest, FileLongerThanItsReportedLengthStaysWithinTheCap)
{
    FileReadStatus status = FileReadStatus::Cancelled;
    const QByteArray whole = ReadRegularFile(QStringLiteral("/proc/self/status"), 1024 * 1024, &status);
    EXPECT_STREQ(Name(status), "Ok");
    EXPECT_TRUE(whole.startsWith("Name:"));

    qint64 size = 0;
    EXPECT_TRUE(ReadRegularFile(QStringLiteral("/proc/self/status"), 16, &status, &size).isEmpty());
    EXPECT_STREQ(Name(status), "TooLarge");
    EXPECT_GT(size, 16);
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
