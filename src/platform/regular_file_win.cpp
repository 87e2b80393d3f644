#include "platform/regular_file.h"

#include <windows.h>

#include <string>

namespace skysail {
namespace {

FileReadStatus StatusOfOpenError(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        return FileReadStatus::Missing;
    case ERROR_PIPE_BUSY: // a named pipe: never waited for
        return FileReadStatus::NotRegular;
    default:
        return FileReadStatus::Unreadable;
    }
}

HANDLE AsHandle(std::intptr_t native)
{
    return reinterpret_cast<HANDLE>(native);
}

} // namespace

RegularFile::~RegularFile()
{
    Close();
}

void RegularFile::Close()
{
    if (m_native != kClosed)
        CloseHandle(AsHandle(m_native));
    m_native = kClosed;
    m_size = 0;
}

FileReadStatus RegularFile::Open(std::u16string_view path)
{
    Close();
    if (path.empty())
        return FileReadStatus::Missing;
    const std::wstring name(path.begin(), path.end());
    if (name.find(L'\0') != std::wstring::npos)
        return FileReadStatus::Missing;
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened at all; it is refused
    // by its attributes first so that it reads as "not a file" rather than "no access".
    // Devices and pipes have no attributes to read; the handle tells about them below.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return FileReadStatus::Missing;
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return FileReadStatus::NotRegular;
    }
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return StatusOfOpenError(GetLastError());
    // Pipes, consoles and devices ("CON", "\\.\pipe\x") are no files to upload.
    BY_HANDLE_FILE_INFORMATION info {};
    LARGE_INTEGER size {};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info)
        || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !GetFileSizeEx(file, &size)) {
        CloseHandle(file);
        return FileReadStatus::NotRegular;
    }
    m_native = reinterpret_cast<std::intptr_t>(file);
    m_size = size.QuadPart;
    return FileReadStatus::Ok;
}

std::int64_t RegularFile::Read(char* buffer, std::int64_t count)
{
    if (m_native == kClosed || count < 0)
        return -1;
    // ReadFile takes 32-bit counts.
    const DWORD ask = count > 0x40000000 ? DWORD(0x40000000) : DWORD(count);
    DWORD got = 0;
    if (!ReadFile(AsHandle(m_native), buffer, ask, &got, nullptr))
        return -1;
    return got;
}

} // namespace skysail
