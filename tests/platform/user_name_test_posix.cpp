// Where the POSIX side puts the settings folder: under the home folder as $HOME names it.
#include "platform/user_name.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace skysail {
namespace {

// Saves HOME before each test and restores or unsets it afterwards, since the cases below change
// the process environment.
class UserSettingsFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* home = std::getenv("HOME"))
            m_home = home;
    }
    void TearDown() override
    {
        if (m_home)
            setenv("HOME", m_home->c_str(), 1);
        else
            unsetenv("HOME");
    }

    std::optional<std::string> m_home;
};

TEST_F(UserSettingsFolderTest, IsDocumentsSkysailUnderHome)
{
    // Trailing slashes are dropped, and an empty or unset HOME gives the same folder as "/", one
    // at the filesystem root.
    const struct
    {
        const char* home; // null: unset
        const char* folder;
    } cases[] = {
        { "/home/alice", "/home/alice/Documents/Skysail" },
        { "/home/alice//", "/home/alice/Documents/Skysail" },
        { "/home/云帆", "/home/云帆/Documents/Skysail" },
        { "/", "/Documents/Skysail" },
        { "", "/Documents/Skysail" },
        { nullptr, "/Documents/Skysail" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.home ? c.home : "(unset)");
        if (c.home)
            setenv("HOME", c.home, 1);
        else
            unsetenv("HOME");
        EXPECT_EQ(UserSettingsFolder(), c.folder);
    }
}

} // namespace
} // namespace skysail
