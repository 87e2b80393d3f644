#pragma once

// The Qt face of RegularFile, for the layers above the platform: every file a user, a drop
// or the settings folder names is read through here, never with a bare QFile, so that a
// FIFO, a device or a file of gigabytes is refused at once instead of hanging or filling
// memory.

#include "platform/regular_file.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <functional>

namespace skysail {

inline FileReadStatus OpenRegularFile(RegularFile& file, const QString& path)
{
    return file.Open(std::u16string_view(QStringView(path).utf16(), static_cast<size_t>(path.size())));
}

inline bool IsRegularFile(const QString& path)
{
    RegularFile file;
    return OpenRegularFile(file, path) == FileReadStatus::Ok;
}

// Reads on from where `file` stands into the end of `bytes` until it holds `upTo` bytes or the
// file ends; Ok then, or TooLarge once it holds more than maxBytes (a file may hold more than
// its length said: a growing file, /proc), or Unreadable, or Cancelled (`cancelled` is asked
// before every mebibyte, so a stopped worker stops reading at once).
inline FileReadStatus ReadMoreOfRegularFile(
    RegularFile& file, QByteArray& bytes, qint64 upTo, qint64 maxBytes, const std::function<bool()>& cancelled = {})
{
    constexpr qint64 kChunk = 1024 * 1024;
    qint64 have = bytes.size();
    upTo = std::min(upTo, maxBytes + 1);
    if (have >= upTo)
        return have > maxBytes ? FileReadStatus::TooLarge : FileReadStatus::Ok;
    // Room for what the file said it holds, then a chunk at a time.
    bytes.resize(std::clamp(qint64(file.Size()), have, upTo));
    for (;;) {
        if (cancelled && cancelled()) {
            bytes.truncate(have);
            return FileReadStatus::Cancelled;
        }
        if (have == bytes.size()) {
            if (have >= upTo)
                break;
            bytes.resize(std::min(have + kChunk, upTo));
        }
        const qint64 got = file.Read(bytes.data() + have, std::min(kChunk, bytes.size() - have));
        if (got < 0) {
            bytes.truncate(have);
            return FileReadStatus::Unreadable;
        }
        if (got == 0)
            break;
        have += got;
    }
    bytes.truncate(have);
    return have > maxBytes ? FileReadStatus::TooLarge : FileReadStatus::Ok;
}

// The whole file when it is a regular file of at most maxBytes; empty bytes otherwise.
// `status` says what became of it, `fileSize` the length found (also when it was too large).
// `cancelled` is asked before every mebibyte, so a stopped worker stops reading at once.
inline QByteArray ReadRegularFile(const QString& path, qint64 maxBytes, FileReadStatus* status = nullptr,
    qint64* fileSize = nullptr, const std::function<bool()>& cancelled = {})
{
    RegularFile file;
    QByteArray bytes;
    qint64 size = 0;
    const auto finish = [&](FileReadStatus result) {
        if (status != nullptr)
            *status = result;
        if (fileSize != nullptr)
            *fileSize = size;
        if (result != FileReadStatus::Ok)
            bytes = QByteArray();
        return bytes;
    };
    if (const FileReadStatus opened = OpenRegularFile(file, path); opened != FileReadStatus::Ok)
        return finish(opened);
    size = file.Size();
    if (size > maxBytes)
        return finish(FileReadStatus::TooLarge);
    const FileReadStatus read = ReadMoreOfRegularFile(file, bytes, maxBytes + 1, maxBytes, cancelled);
    if (read == FileReadStatus::Ok || read == FileReadStatus::TooLarge)
        size = bytes.size();
    return finish(read);
}

} // namespace skysail
