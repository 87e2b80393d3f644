#pragma once

#include <cstdint>
#include <string_view>

namespace skysail {

// What became of reading a file that the user (or a settings folder) named.
enum class FileReadStatus
{
    Ok,
    Missing, // nothing by that name, a dangling link, or a folder on the way that is not one
    NotRegular, // a folder, FIFO, socket or device: refused before anything is read
    TooLarge, // longer than the caller takes; nothing was read
    Unreadable, // there, but it cannot be opened or read (permissions, I/O error)
    Cancelled, // the caller stopped the read part way
};

// A regular file opened for reading. Opening never blocks: a FIFO named like a picture would
// otherwise wait for a writer forever, and a device could be read without end. Plain standard
// types, so that both sides build without Qt.
//
// POSIX: opened with O_NONBLOCK and checked through the descriptor (fstat), so nothing can be
// swapped in between. Windows: CreateFileW, then the handle must be a disk file and no folder.
class RegularFile
{
public:
    RegularFile() = default;
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // The path as UTF-16, as folders.h takes it. Ok, Missing, NotRegular or Unreadable; a file
    // opened before is closed first.
    FileReadStatus Open(std::u16string_view path);
    bool IsOpen() const { return m_native != kClosed; }
    // The length found when it was opened.
    std::int64_t Size() const { return m_size; }
    // Up to `count` bytes into `buffer`: how many were read, 0 at the end, -1 on an error.
    std::int64_t Read(char* buffer, std::int64_t count);
    void Close();

private:
    static constexpr std::intptr_t kClosed = -1;
    std::intptr_t m_native = kClosed; // a descriptor (POSIX) or a HANDLE (Windows)
    std::int64_t m_size = 0;
};

} // namespace skysail
