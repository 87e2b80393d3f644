// Where the Windows side keeps what the POSIX side keeps in files: the user's name and
// settings folder from the logon, the single-instance mark as a named event of the logon.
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
    const DWORD length = GetEnvironmentVariableW(L"USERNAME", expected, 256);
    ASSERT_TRUE(length > 0 && length < 256);
    const std::string name = Utf8(std::wstring(expected, length));

    EXPECT_EQ(UserName(), name);
    EXPECT_EQ(UserSettingsFolder(), "C:\\Users\\" + name + "\\Documents\\Skysail");
}

TEST(WindowsMark, IsANamedEventOfTheLogonThatGoesWithItsHolder)
{
    const std::string name = UniqueMarkName("event");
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
    ASSERT_EQ(holder.Read(), 'H');
    EXPECT_TRUE(EventExists(name));
    ASSERT_TRUE(holder.Kill());
    holder.Wait();
    EXPECT_FALSE(EventExists(name)) << "gone with the killed process";
}

TEST(WindowsMark, NamesWithSeparatorsStayInTheLocalNamespace)
{
    // A backslash would reach into another namespace ("Local\a\b" is refused outright).
    const std::string tag = UniqueMarkName("sep");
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
        EXPECT_EQ(SingleInstanceMark(c.name).GetState(), State::TakenElsewhere);
        EXPECT_TRUE(EventExists(c.object));
    }
}

} // namespace
} // namespace skysail
