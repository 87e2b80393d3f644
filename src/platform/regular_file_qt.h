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

// The whole file when it is a regular file of at most maxBytes; empty bytes otherwise.
// `status` says what became of it, `fileSize` the length found (also when it was too large).
// `cancelled` is asked before every mebibyte, so a stopped worker stops reading at once.
inline QByteArray ReadRegularFile(const QString& path, qint64 maxBytes, FileReadStatus* status = nullptr,
    qint64* fileSize = nullptr, const std::function<bool()>& cancelled = {})
{
    constexpr qint64 kChunk = 1024 * 1024;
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
    bytes.resize(size);
    qint64 have = 0;
    for (;;) {
        if (cancelled && cancelled())
            return finish(FileReadStatus::Cancelled);
        // A file may hold more than its length said (a growing file, /proc): room for one
        // chunk more, up to one byte past the cap, which tells it is too large.
        if (have == bytes.size()) {
            if (have > maxBytes)
                break;
            bytes.resize(std::min(have + kChunk, maxBytes + 1));
        }
        const qint64 got = file.Read(bytes.data() + have, std::min(kChunk, bytes.size() - have));
        if (got < 0)
            return finish(FileReadStatus::Unreadable);
        if (got == 0)
            break;
        have += got;
    }
    size = have;
    if (have > maxBytes)
        return finish(FileReadStatus::TooLarge);
    bytes.truncate(have);
    return finish(FileReadStatus::Ok);
}

} // namespace skysail
