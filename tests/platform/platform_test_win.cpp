// Where the Windows side keeps what the POSIX side keeps in files: the user's name and
// settings folder from the logon, the single-instance mark as a named event of the logon.
#include "platform/regular_file.h"
#include "platform/single_instance.h"
#include "platform/user_name.h"

#include "support/instance_probe.h"

#include <gtest/gtest.h>

#include <string>

#include <windows.h>

namespace skysail {
namespace {

using State = SingleInstanceMark::State;
using test::ProbeOnce;
using test::ProbeProcess;
using test::UniqueMarkName;

std::string Utf8(const std::wstring& wide)
{
    const int length = static_cast<int>(wide.size());
    // The first call, with no output buffer, returns the size needed. A size of 0 (empty input or
    // failure) gives an empty string. No terminator is counted because the length is passed
    // explicitly.
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring Wide(const std::string& text)
{
    const int length = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring out(static_cast<size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), size);
    return out;
}

// Whether the logon's local namespace has an event of that (already safe) name.
bool EventExists(const std::string& name)
{
    const std::wstring object = L"Local\\" + Wide(name);
    // SYNCHRONIZE is enough to open the event. A null handle means no event of that name exists in
    // the namespace.
    const HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, object.c_str());
    if (!event)
        return false;
    CloseHandle(event);
    return true;
}

TEST(WindowsUser, NameAndSettingsFolderAreTheLogonsOwn)
{
    // The system's own environment of the logon names the account.
    wchar_t expected[256] = {};
    // When the buffer is too small, the call returns the size it needs instead, so a length below
    // 256 means the whole name was copied.
    const DWORD length = GetEnvironmentVariableW(L"USERNAME", expected, 256);
    ASSERT_TRUE(length > 0 && length < 256);
    const std::string name = Utf8(std::wstring(expected, length));

    EXPECT_EQ(UserName(), name);
    EXPECT_EQ(UserSettingsFolder(), "C:\\Users\\" + name + "\\Documents\\Skysail");
}

TEST(WindowsMark, IsANamedEventOfTheLogonThatGoesWithItsHolder)
{
    const std::string name = UniqueMarkName("event");
    // A probe that has already finished must leave no event behind, which shows the event lives
    // only as long as its holder.
    EXPECT_EQ(ProbeOnce(name), 0);
    EXPECT_FALSE(EventExists(name)) << "a finished holder leaves no event behind";
    {
        const SingleInstanceMark mark(name);
        ASSERT_TRUE(mark.IsHeld());
        EXPECT_TRUE(EventExists(name));
    }
    EXPECT_FALSE(EventExists(name));

    ProbeProcess holder({ "hold", name });
    ASSERT_TRUE(holder.Started());
    // The test waits for the holder's 'H' before looking for the event, so it does not race the
    // other process's start.
    ASSERT_EQ(holder.Read(), 'H');
    EXPECT_TRUE(EventExists(name));
    // A killed process runs no cleanup. The event still goes because the system closes a dead
    // process's handles.
    ASSERT_TRUE(holder.Kill());
    holder.Wait();
    EXPECT_FALSE(EventExists(name)) << "gone with the killed process";
}

TEST(WindowsMark, NamesWithSeparatorsStayInTheLocalNamespace)
{
    // A backslash would reach into another namespace ("Local\a\b" is refused outright).
    const std::string tag = UniqueMarkName("sep");
    // Both separators turn into '_', and an empty name becomes "_", so every object stays directly
    // under Local\.
    const struct
    {
        std::string name;
        std::string object;
    } cases[] = {
        { tag + "/a", tag + "_a" },
        { tag + "\\..\\Global\\b", tag + "_.._Global_b" },
        { "", "_" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SingleInstanceMark mark(c.name);
        ASSERT_TRUE(mark.IsHeld());
        // While the first mark is held, a second mark of the same name sees it as taken.
        EXPECT_EQ(SingleInstanceMark(c.name).GetState(), State::TakenElsewhere);
        EXPECT_TRUE(EventExists(c.object));
    }
}

// Besides files and folders, Windows has names that open devices and pipes: a served pipe
// would connect, and a read wait for its server.
TEST(WindowsRegularFile, DevicesPipesAndFoldersAreRefusedAtOnce)
{
    wchar_t temp[MAX_PATH + 1] = {};
    // The returned length excludes the terminator, and the temporary path ends with a backslash,
    // so the folder name is appended directly.
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    ASSERT_TRUE(length > 0 && length <= MAX_PATH);
    const std::wstring root = std::wstring(temp) + L"skysail-file-" + std::to_wstring(GetCurrentProcessId());
    // The result is not checked; an existing folder from an earlier run serves just as well.
    CreateDirectoryW(root.c_str(), nullptr);
    const std::wstring file = root + L"\\\u6C34\u5370.bmp";
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(handle, "BM1234", 6, &written, nullptr));
    CloseHandle(handle);
    const std::wstring folder = root + L"\\a.png";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring pipeName = L"\\\\.\\pipe\\skysail-test-" + std::to_wstring(GetCurrentProcessId());
    // The pipe has a server but no client. The "pipe nobody serves" case uses a different name
    // with no server, so it counts as missing.
    const HANDLE pipe
        = CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 512, 512, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);

    const struct
    {
        const char* what;
        std::wstring path;
        FileReadStatus status;
    } cases[] = {
        { "a file", file, FileReadStatus::Ok },
        { "a folder named a.png", folder, FileReadStatus::NotRegular },
        { "missing", root + L"\\missing.png", FileReadStatus::Missing },
        { "under a missing folder", root + L"\\no\\x.png", FileReadStatus::Missing },
        { "the null device", L"NUL", FileReadStatus::NotRegular },
        { "a pipe nobody serves", L"\\\\.\\pipe\\skysail-none", FileReadStatus::Missing },
        { "a served pipe", pipeName, FileReadStatus::NotRegular },
    };
    for (const auto& c : cases) {
        RegularFile opened;
        // wchar_t is 16 bits on Windows, so copying its units into a u16string keeps them
        // unchanged.
        EXPECT_EQ(opened.Open(std::u16string(c.path.begin(), c.path.end())), c.status) << c.what;
    }

    RegularFile opened;
    char buffer[16] = {};
    ASSERT_EQ(opened.Open(std::u16string(file.begin(), file.end())), FileReadStatus::Ok);
    EXPECT_EQ(opened.Size(), 6);
    // The read returns the file's 6 bytes even though the buffer holds 16, and the next read
    // returns 0 at the end of the file.
    EXPECT_EQ(opened.Read(buffer, sizeof(buffer)), 6);
    EXPECT_EQ(opened.Read(buffer, 1), 0);
    EXPECT_EQ(std::string(buffer, 6), "BM1234");
    opened.Close();

    // The pipe is closed and the file deleted first, because RemoveDirectoryW removes only empty
    // folders.
    CloseHandle(pipe);
    DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());
    RemoveDirectoryW(root.c_str());
}

} // namespace
} // namespace skysail
