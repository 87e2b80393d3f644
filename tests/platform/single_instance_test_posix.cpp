// Where the POSIX side keeps the mark: a lock file in the user's private runtime folder.
#include "platform/single_instance.h"

#include "platform/single_instance_posix.h"
#include "support/instance_probe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skysail {
namespace {

using State = SingleInstanceMark::State;
using test::ProbeOnce;
using test::ScopedRuntimeFolder;
using test::UniqueMarkName;

// Names of the entries directly in folder, in directory-iteration order, which is unspecified; the
// one-entry comparison below does not depend on it.
std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Each test gets a scoped runtime folder; the checks below expect Root() to hold a single "run"
// entry and Path() to be where the lock files go.
class SingleInstanceLockFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_runtime.Ready()); }

    ScopedRuntimeFolder m_runtime;
};

TEST_F(SingleInstanceLockFileTest, NamesStayInsideTheRuntimeFolder)
{
    // Names that could climb out ("../escape", ".."), nest ("a/b"), be empty or be non-ASCII; each
    // must still give a mark that refuses a second one.
    const std::vector<std::string> names { "Skysail Paste", "../escape", "a/b", "", "云帆快贴", ".." };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const SingleInstanceMark first(name);
        EXPECT_TRUE(first.IsHeld());
        EXPECT_EQ(SingleInstanceMark(name).GetState(), State::TakenElsewhere);
    }
    // Nothing was made beside the runtime folder, and everything in it is a plain file: no name
    // made a subfolder or reached upward.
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
    // lstat, not stat, so a link in place of the lock file would show as a link rather than as its
    // target; the file is still there after the mark ended.
    ASSERT_EQ(lstat((m_runtime.Path() + "/" + name + ".lock").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // Only owner read and write once the file type bits are masked off.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A link planted where the lock file goes is not followed, and nothing is written through it.
    const std::string target = m_runtime.Root() + "/target";
    const std::string planted = UniqueMarkName("planted");
    // The link points at a path that does not exist yet, so any open through it that creates would
    // make target appear.
    ASSERT_EQ(symlink(target.c_str(), (m_runtime.Path() + "/" + planted + ".lock").c_str()), 0);
    // A link where the lock goes makes the mark Unavailable, neither held nor taken elsewhere.
    EXPECT_EQ(SingleInstanceMark(planted).GetState(), State::Unavailable);
    EXPECT_FALSE(std::filesystem::exists(target));
}

// ssh, sudo and cron start a copy with another XDG_RUNTIME_DIR or none: it must still find
// the mark of the copy already running.
TEST_F(SingleInstanceLockFileTest, ACopyStartedWithAnotherXdgRuntimeDirStillFindsTheMark)
{
    const std::string name = UniqueMarkName("xdg");
    const SingleInstanceMark mark(name);
    ASSERT_TRUE(mark.IsHeld());
    const std::string otherFolder = m_runtime.Root() + "/xdg"; // private, and not the mark's
    ASSERT_EQ(mkdir(otherFolder.c_str(), 0700), 0);
    // Copied out, because the pointer std::getenv returns may not survive the setenv calls below;
    // restored at the end for later tests.
    std::optional<std::string> previous;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"))
        previous = xdg;
    // Three environments for the probe child, which inherits each: another private folder, a path
    // that does not exist, and no variable at all.
    for (const char* xdg : { otherFolder.c_str(), "/nonexistent", static_cast<const char*>(nullptr) }) {
        SCOPED_TRACE(xdg ? xdg : "unset");
        if (xdg)
            setenv("XDG_RUNTIME_DIR", xdg, 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        // 1 means the child found the name taken, so it reached this process's lock whatever its
        // own XDG_RUNTIME_DIR said.
        EXPECT_EQ(ProbeOnce(name), 1);
    }
    if (previous)
        setenv("XDG_RUNTIME_DIR", previous->c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

// Where the marks live: the runtime folder when it is ours alone, else a private folder of
// our own under the fallback parent; never a folder that others could reach into.
class RuntimeFolderTest : public ::testing::Test
{
protected:
    // A fresh root per test from mkdtemp; m_fallback is root/skysail-<euid>, the folder the tests
    // expect under the fallback parent.
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "skysail-folder-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        m_fallback = m_root + "/skysail-" + std::to_string(geteuid());
    }
    void TearDown() override
    {
        // The error_code form keeps cleanup from throwing; any error is ignored.
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }

    std::string MakeFolder(const std::string& leaf, mode_t mode)
    {
        const std::string path = m_root + "/" + leaf;
        // mkdir's mode is reduced by the umask, so the chmod after it sets exactly the mode asked
        // for.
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
        // The same device and inode numbers mean the descriptor and the path name one folder; a
        // negative descriptor, the failure value, gives false.
        const bool same = fd >= 0 && fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0
            && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
        if (fd >= 0)
            close(fd);
        return same;
    }

    std::string m_root;
    std::string m_fallback;
};

TEST_F(RuntimeFolderTest, AChosenPrivateFolderIsUsedAsItIs)
{
    const std::string runtime = MakeFolder("run", 0700);
    MakeFolder("system", 0755);
    const std::string system = MakeFolder("system/" + std::to_string(geteuid()), 0700);
    // As the tests call it: the runtime folder (may be null), the root holding per-uid folders,
    // and the fallback parent; a private runtime folder wins even beside a private per-uid folder.
    EXPECT_TRUE(IsFolder(OpenPrivateRuntimeFolder(runtime.c_str(), m_root + "/system", m_root), runtime));
    // Nothing is made under the fallback parent when the chosen folder serves.
    EXPECT_FALSE(std::filesystem::exists(m_fallback));
}

// The user's runtime folder (/run/user/<uid>) is the one place every copy finds, however it
// was started: from a desktop, over ssh, under cron. Only when it is missing or not private
// does the private folder of our own stand in.
TEST_F(RuntimeFolderTest, TheUsersRuntimeFolderComesBeforeTheFallback)
{
    MakeFolder("system", 0755);
    const std::string uid = std::to_string(geteuid());
    const std::string system = MakeFolder("system/" + uid, 0700);
    // With no runtime folder given, the private system/<uid> folder is used.
    EXPECT_TRUE(IsFolder(OpenPrivateRuntimeFolder(nullptr, m_root + "/system", m_root), system));
    EXPECT_FALSE(std::filesystem::exists(m_fallback));

    const std::string open = m_root + "/open";
    MakeFolder("open", 0755);
    MakeFolder("open/" + uid, 0755);
    const std::string linked = m_root + "/linked";
    MakeFolder("linked", 0755);
    ASSERT_EQ(symlink(system.c_str(), (linked + "/" + uid).c_str()), 0);
    // Each root fails its own way: no per-uid folder, one open to others (0755), one that is a
    // link, or a relative root; each time the fallback is opened instead.
    for (const std::string& root : { m_root + "/missing", open, linked, std::string("relative") }) {
        SCOPED_TRACE(root);
        EXPECT_TRUE(IsFolder(OpenPrivateRuntimeFolder(nullptr, root, m_root), m_fallback));
    }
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
        // The first case makes the fallback and later cases reuse it; each time it must be a real
        // folder with mode 0700.
        EXPECT_TRUE(IsFolder(OpenPrivateRuntimeFolder(c.runtime, m_root + "/missing", m_root), m_fallback));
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
    // Each case plants at the fallback path something that must not be used: a folder with mode
    // 0777, a link to a private folder, or a regular file.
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
        // Cleared first so each case plants on an empty spot.
        std::filesystem::remove_all(m_fallback, error);
        c.make(m_fallback, privateTarget);
        // -1 is the failure result: nothing is opened in place of a planted fallback.
        EXPECT_EQ(OpenPrivateRuntimeFolder(nullptr, m_root + "/missing", m_root), -1);
    }
    // A fallback parent that does not exist gives -1 too.
    EXPECT_EQ(OpenPrivateRuntimeFolder(nullptr, m_root + "/missing", m_root + "/missing"), -1);
}

} // namespace
} // namespace skysail
