#include "platform/regular_file.h"

#include <cerrno>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skysail {
namespace {

FileReadStatus StatusOfOpenError(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return FileReadStatus::Missing;
    case ENXIO: // a socket, or a device without its driver
    case ENODEV:
    case EOPNOTSUPP:
        return FileReadStatus::NotRegular;
    default:
        return FileReadStatus::Unreadable;
    }
}

} // namespace

RegularFile::~RegularFile()
{
    Close();
}

void RegularFile::Close()
{
    if (m_native != kClosed)
        close(static_cast<int>(m_native));
    m_native = kClosed;
    m_size = 0;
}

FileReadStatus RegularFile::Open(std::u16string_view path)
{
    Close();
    if (path.empty())
        return FileReadStatus::Missing;
    std::string name;
    try {
        name = std::filesystem::path(path).native(); // UTF-8, the file system's encoding here
    } catch (const std::exception&) {
        return FileReadStatus::Missing; // a lone surrogate names no file
    }
    if (name.find('\0') != std::string::npos)
        return FileReadStatus::Missing;
    // Looked at before it is opened, so that no device is ever opened (opening one can have
    // effects of its own); checked again through the descriptor below.
    struct stat info
    {
    };
    if (stat(name.c_str(), &info) != 0)
        return StatusOfOpenError(errno);
    if (!S_ISREG(info.st_mode))
        return FileReadStatus::NotRegular;
    int fd = -1;
    do {
        fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return StatusOfOpenError(errno);
    if (fstat(fd, &info) != 0) {
        close(fd);
        return FileReadStatus::Unreadable;
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        return FileReadStatus::NotRegular;
    }
    // Reads of a regular file never block on the flag, but a later reader should find the
    // descriptor as plain as any other.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return FileReadStatus::Unreadable;
    }
    m_native = fd;
    m_size = info.st_size;
    return FileReadStatus::Ok;
}

std::int64_t RegularFile::Read(char* buffer, std::int64_t count)
{
    if (m_native == kClosed || count < 0)
        return -1;
    ssize_t got = 0;
    do {
        got = read(static_cast<int>(m_native), buffer, static_cast<size_t>(count));
    } while (got < 0 && errno == EINTR);
    return got;
}

} // namespace skysail
