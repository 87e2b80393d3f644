#include "platform/regular_file_qt.h"

#include "platform/regular_file_cases.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <windows.h>

namespace skysail {
namespace {

using test::FileCase;
using test::RegularFileTest;

// A named pipe of this test's own, waiting for a client that never writes.
class PipeServer
{
public:
    explicit PipeServer(const QString& name, DWORD instances)
        : m_name(name)
    {
        for (DWORD i = 0; i < instances; ++i) {
            m_pipes[i] = CreateNamedPipeW(reinterpret_cast<LPCWSTR>(m_name.utf16()), PIPE_ACCESS_DUPLEX,
                PIPE_TYPE_BYTE | PIPE_WAIT, instances, 4096, 4096, 0, nullptr);
        }
    }
    ~PipeServer()
    {
        for (HANDLE pipe : m_pipes)
            if (pipe != INVALID_HANDLE_VALUE)
                CloseHandle(pipe);
    }
    bool Made() const { return m_pipes[0] != INVALID_HANDLE_VALUE; }
    const QString& Name() const { return m_name; }

private:
    QString m_name;
    HANDLE m_pipes[2] = { INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE };
};

// What a Windows name can stand for besides a file or a folder: devices by their DOS names,
// in any folder and under a picture's suffix, and named pipes, whose open would otherwise
// wait for a writer.
TEST_F(RegularFileTest, DevicesAndPipesAreRefusedAtOnce)
{
    const QString pipeName = QStringLiteral("\\\\.\\pipe\\skysail-test-%1").arg(QCoreApplication::applicationPid());
    const PipeServer waiting(pipeName, 1);
    ASSERT_TRUE(waiting.Made());
    const FileCase cases[] = {
        { "the NUL device", QStringLiteral("NUL"), FileReadStatus::NotRegular, {} },
        { "NUL under a picture's name", Path(QStringLiteral("NUL.png")), FileReadStatus::NotRegular, {} },
        { "NUL through the device namespace", QStringLiteral("\\\\.\\NUL"), FileReadStatus::NotRegular, {} },
        { "a pipe without a writer", pipeName, FileReadStatus::NotRegular, {} },
        { "a pipe nobody serves", pipeName + QStringLiteral("-none"), FileReadStatus::Missing, {} },
        { "a name Windows cannot hold", Path(QStringLiteral("a?.png")), FileReadStatus::Missing, {} },
    };
    test::ExpectReads(cases);
}

// Windows writes "\" and "/" alike, and a drop hands over either.
TEST_F(RegularFileTest, BothSlashesNameTheSameFile)
{
    const QString path = Write(QStringLiteral("a.png"), "GIF89a");
    const FileCase cases[] = {
        { "forward slashes", QDir::fromNativeSeparators(path), FileReadStatus::Ok, "GIF89a" },
        { "backslashes", QDir::toNativeSeparators(path), FileReadStatus::Ok, "GIF89a" },
    };
    test::ExpectReads(cases);
}

} // namespace
} // namespace skysail
