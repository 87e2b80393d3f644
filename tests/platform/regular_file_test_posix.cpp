/*
 * Runs the shared table runner over names that exist only on POSIX: a FIFO with no writer, a bound
 * socket, a device, links, a name with CR LF and a /proc file. A link counts by what it points to:
 * a link to a regular file is read, a link to a device is refused, and a dangling link is missing.
 * Two more tests check that a file without permissions is reported unreadable, and that a /proc
 * file reporting length 0 is still read to its end and measured against the cap.
 */
#include "platform/regular_file_qt.h"

#include "platform/regular_file_cases.h"

#include <gtest/gtest.h>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace skysail {
namespace {

using test::FileCase;
using test::Name;
using test::RegularFileTest;

// What a POSIX name can stand for besides a file or a folder. A FIFO without a writer used
// to hold the reader forever.
TEST_F(RegularFileTest, FifosDevicesSocketsAndLinksAreTakenForWhatTheyAre)
{
    const QByteArray picture = "GIF89a picture bytes";
    const QString plain = Write(QStringLiteral("a.png"), picture);
    const QString crLf = Write(QStringLiteral("holiday.png\r\nprivate.png"), picture);
    // Opening this FIFO for reading would block with no writer, so it must be refused before any
    // open that waits.
    ASSERT_EQ(mkfifo(Path(QStringLiteral("fifo.png")).toUtf8().constData(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", Path(QStringLiteral("zero.png")).toUtf8().constData()), 0);
    ASSERT_EQ(symlink(plain.toUtf8().constData(), Path(QStringLiteral("link.png")).toUtf8().constData()), 0);
    ASSERT_EQ(symlink("/nonexistent/x.png", Path(QStringLiteral("dangling.png")).toUtf8().constData()), 0);
    const QString socketPath = Path(QStringLiteral("s.png"));
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray socketName = socketPath.toUtf8();
    // sun_path needs room for the name plus a terminator. The address is zero-initialised, so
    // copying only the name still leaves it terminated.
    ASSERT_LT(size_t(socketName.size()), sizeof(address.sun_path));
    memcpy(address.sun_path, socketName.constData(), size_t(socketName.size()));
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

    const FileCase cases[] = {
        { "CR LF in its name", crLf, FileReadStatus::Ok, picture },
        { "a link to a picture", Path(QStringLiteral("link.png")), FileReadStatus::Ok, picture },
        { "a FIFO", Path(QStringLiteral("fifo.png")), FileReadStatus::NotRegular, {} },
        { "a link to /dev/zero", Path(QStringLiteral("zero.png")), FileReadStatus::NotRegular, {} },
        { "a device", QStringLiteral("/dev/null"), FileReadStatus::NotRegular, {} },
        { "a socket", socketPath, FileReadStatus::NotRegular, {} },
        { "a dangling link", Path(QStringLiteral("dangling.png")), FileReadStatus::Missing, {} },
        // Regular and of length 0, but reading it fails.
        { "a read error", QStringLiteral("/proc/self/mem"), FileReadStatus::Unreadable, {} },
    };
    test::ExpectReads(cases);
    close(listener);
}

TEST_F(RegularFileTest, UnreadableFileSaysSo)
{
    // Root bypasses file permissions, so mode 0 would not stop the read.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not hold for root";
    const QString path = Write(QStringLiteral("locked.png"), "GIF89a");
    ASSERT_EQ(chmod(path.toUtf8().constData(), 0), 0);
    FileReadStatus status = FileReadStatus::Ok;
    EXPECT_TRUE(ReadRegularFile(path, 1024, &status).isEmpty());
    EXPECT_STREQ(Name(status), "Unreadable");
}

// /proc files report a length of 0 and hold more: they are read to their end, within the cap.
TEST_F(RegularFileTest, FileLongerThanItsReportedLengthStaysWithinTheCap)
{
    FileReadStatus status = FileReadStatus::Cancelled;
    const QByteArray whole = ReadRegularFile(QStringLiteral("/proc/self/status"), 1024 * 1024, &status);
    EXPECT_STREQ(Name(status), "Ok");
    EXPECT_TRUE(whole.startsWith("Name:"));

    qint64 size = 0;
    // The cap of 16 is far below the file's content, and the size is expected above 16 even though
    // the reported length is 0, so it must come from the bytes actually read.
    EXPECT_TRUE(ReadRegularFile(QStringLiteral("/proc/self/status"), 16, &status, &size).isEmpty());
    EXPECT_STREQ(Name(status), "TooLarge");
    EXPECT_GT(size, 16);
}

} // namespace
} // namespace skysail
