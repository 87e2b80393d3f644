#include "platform/single_instance.h"

#include "platform/single_instance_posix.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skysail {

namespace {

int OpenFolder(const char* path)
{
    return open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool IsPrivateFolder(int folder)
{
    struct stat info
    {
    };
    return fstat(folder, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid()
        && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

int OpenIfPrivate(const char* path)
{
    const int folder = OpenFolder(path);
    if (folder >= 0 && !IsPrivateFolder(folder)) {
        close(folder);
        return -1;
    }
    return folder;
}

} // namespace

int OpenPrivateRuntimeFolder(
    const char* chosenDir, const std::string& systemRoot, const std::string& fallbackParent, std::string* chosen)
{
    const auto opened = [chosen](const std::string& path, int folder) {
        if (folder >= 0 && chosen)
            *chosen = path;
        return folder;
    };
    if (chosenDir && chosenDir[0] == '/') {
        const int folder = OpenIfPrivate(chosenDir);
        if (folder >= 0)
            return opened(chosenDir, folder);
    }
    if (!systemRoot.empty() && systemRoot[0] == '/') {
        const std::string system = systemRoot + "/" + std::to_string(geteuid());
        const int folder = OpenIfPrivate(system.c_str());
        if (folder >= 0)
            return opened(system, folder);
    }
    const std::string fallback = fallbackParent + "/skysail-" + std::to_string(geteuid());
    if (mkdir(fallback.c_str(), S_IRWXU) != 0 && errno != EEXIST)
        return -1;
    // Checked through the opened descriptor, so nothing can be swapped in between.
    return opened(fallback, OpenIfPrivate(fallback.c_str()));
}

SingleInstanceMark::SingleInstanceMark(std::string_view name)
{
    const int folder = OpenPrivateRuntimeFolder(std::getenv(kRuntimeFolderVariable), "/run/user", "/tmp");
    if (folder < 0)
        return;
    const std::string fileName = SingleInstanceSafeName(name) + ".lock";
    // Close-on-exec: a child started later must not keep the lock alive after we end.
    const int file = openat(folder, fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    close(folder);
    if (file < 0)
        return;
    struct stat info
    {
    };
    if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        close(file);
        return;
    }
    // The lock is the mark: taking it is the check, the kernel drops it with the last
    // descriptor, however the process ends. The file itself stays; removing it would let a
    // later copy lock a fresh file while an older one still holds the unlinked one.
    int result = 0;
    do {
        result = flock(file, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        m_state = State::Held;
        m_native = file;
        return;
    }
    const int error = errno;
    close(file);
    m_state = error == EWOULDBLOCK ? State::TakenElsewhere : State::Unavailable;
}

void SingleInstanceMark::Release() noexcept
{
    if (m_state == State::Held)
        close(static_cast<int>(m_native));
    m_state = State::Unavailable;
    m_native = 0;
}

} // namespace skysail
