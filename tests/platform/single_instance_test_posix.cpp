// Where the POSIX side keeps the mark: a lock file in the user's private runtime folder.
#include "platform/single_instance.h"

#include "platform/single_instance_posix.h"
#include "support/instance_probe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skysail {
namespace {

using State = SingleInstanceMark::State;
using test::ScopedRuntimeFolder;
using test::UniqueMarkName;

std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

class SingleInstanceLockFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_runtime.Ready()); }

    ScopedRuntimeFolder m_runtime;
};

TEST_F(SingleInstanceLockFileTest, NamesStayInsideTheRuntimeFolder)
{
    const std::vector<std::string> names { "Skysail Paste", "../escape", "a/b", "", "云帆快贴", ".." };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const SingleInstanceMark first(name);
        EXPECT_TRUE(first.IsHeld());
        EXPECT_EQ(SingleInstanceMark(name).GetState(), State::TakenElsewhere);
    }
    EXPECT_EQ(Entries(m_runtime.Root()), std::vector<std::string> { "run" });
    for (const auto& entry : std::filesystem::directory_iterator(m_runtime.Path()))
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
}

TEST_F(SingleInstanceLockFileTest, LockFileIsPrivateAndNeverALink)
{
    const std::string name = UniqueMarkName("file");
    {
        const SingleInstanceMark mark(name);
        ASSERT_TRUE(mark.IsHeld());
    }
    struct stat info
    {
    };
    ASSERT_EQ(lstat((m_runtime.Path() + "/" + name + ".lock").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A link planted where the lock file goes is not followed, and nothing is written through it.
    const std::string target = m_runtime.Root() + "/target";
    const std::string planted = UniqueMarkName("planted");
    ASSERT_EQ(symlink(target.c_str(), (m_runtime.Path() + "/" + planted + ".lock").c_str()), 0);
    EXPECT_EQ(SingleInstanceMark(planted).GetState(), State::Unavailable);
    EXPECT_FALSE(std::filesystem::exists(target));
}

// Where the marks live: the runtime folder when it is ours alone, else a private folder of
// our own under the fallback parent; never a folder that others could reach into.
class RuntimeFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "skysail-folder-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        m_fallback = m_root + "/skysail-" + std::to_string(geteuid());
    }
    void TearDown() override
    {
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }

    std::string MakeFolder(const std::string& leaf, mode_t mode)
    {
        const std::string path = m_root + "/" + leaf;
        EXPECT_EQ(mkdir(path.c_str(), mode), 0);
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        return path;
    }

    // Whether the descriptor is the folder at path; closes it.
    static bool IsFolder(int fd, const std::string& path)
    {
        struct stat opened
        {
        };
        struct stat named
        {
        };
        const bool same = fd >= 0 && fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0
            && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
        if (fd >= 0)
            close(fd);
        return same;
    }

    std::string m_root;
    std::string m_fallback;
};

TEST_F(RuntimeFolderTest, PrivateRuntimeFolderIsUsedAsItIs)
{
    const std::string runtime = MakeFolder("run", 0700);
    EXPECT_TRUE(IsFolder(OpenPrivateRuntimeFolder(runtime.c_str(), m_root), runtime));
    EXPECT_FALSE(std::filesystem::exists(m_fallback));
}

TEST_F(RuntimeFolderTest, UnusableRuntimeFolderFallsBackToAPrivateFolder)
{
    const std::string open = MakeFolder("open", 0755);
    const std::string privateTarget = MakeFolder("private", 0700);
    const std::string link = m_root + "/link";
    ASSERT_EQ(symlink(privateTarget.c_str(), link.c_str()), 0);
    struct Case
    {
        const char* what;
        const char* runtime;
    };
    const Case cases[] = {
        { "unset", nullptr },
        { "empty", "" },
        { "relative", "run" },
        { "missing", "/nonexistent/skysail-run" },
        { "readable by others", open.c_str() },
        { "a link", link.c_str() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(IsFolder(OpenPrivateRuntimeFolder(c.runtime, m_root), m_fallback));
        struct stat info
        {
        };
        ASSERT_EQ(lstat(m_fallback.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
}

TEST_F(RuntimeFolderTest, FallbackThatOthersCouldReachIsRefused)
{
    const std::string privateTarget = MakeFolder("private", 0700);
    struct Case
    {
        const char* what;
        void (*make)(const std::string& fallback, const std::string& target);
    };
    const Case cases[] = {
        { "open to others",
            [](const std::string& fallback, const std::string&) {
                ASSERT_EQ(mkdir(fallback.c_str(), 0700), 0);
                ASSERT_EQ(chmod(fallback.c_str(), 0777), 0);
            } },
        { "a link to a private folder",
            [](const std::string& fallback, const std::string& target) {
                ASSERT_EQ(symlink(target.c_str(), fallback.c_str()), 0);
            } },
        { "a file",
            [](const std::string& fallback, const std::string&) {
                const int fd = open(fallback.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
                ASSERT_GE(fd, 0);
                close(fd);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code error;
        std::filesystem::remove_all(m_fallback, error);
        c.make(m_fallback, privateTarget);
        EXPECT_EQ(OpenPrivateRuntimeFolder(nullptr, m_root), -1);
    }
    EXPECT_EQ(OpenPrivateRuntimeFolder(nullptr, m_root + "/missing"), -1);
}

} // namespace
} // namespace skysail
