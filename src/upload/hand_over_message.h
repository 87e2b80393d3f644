#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace skysail {

// What a later copy of the program hands the running one: files to upload ("Open with", the
// command line) or the clipboard to upload (--clipboard).
struct HandOverRequest
{
    enum class Kind : quint8
    {
        OpenFiles = 1,
        UploadClipboard = 2,
    };
    Kind kind = Kind::OpenFiles;
    QStringList paths; // OpenFiles only, at least one

    friend bool operator==(const HandOverRequest&, const HandOverRequest&) = default;
};

// The message on the socket. Anyone of the same user can write to it, so it is read as
// outside input, with every size bounded before anything is allocated:
//
//   "SKYSAIL" 0x01            magic and version, 8 bytes
//   u32 length                of the rest, big-endian, at most kHandOverMaxPayload
//   u8 kind                   1 files, 2 clipboard
//   u32 count                 1..kHandOverMaxPaths for files, 0 for the clipboard
//   count × (u32 length, UTF-8 path of 1..kHandOverMaxPathBytes bytes)
//
// Nothing may follow. The answer is one byte: kHandOverTaken or kHandOverRefused.
inline constexpr qsizetype kHandOverMaxPaths = 1000;
inline constexpr qsizetype kHandOverMaxPathBytes = 4096;
inline constexpr qsizetype kHandOverMaxPayload = 1024 * 1024;
inline constexpr qsizetype kHandOverHeaderBytes = 12;
inline constexpr char kHandOverTaken = 'A';
inline constexpr char kHandOverRefused = 'N';

// The message for the request; empty when the request cannot be written within the bounds
// (too many paths, or one too long).
QByteArray EncodeHandOver(const HandOverRequest& request);

struct HandOverDecoding
{
    enum class Status
    {
        NeedMore, // a good start: more bytes may complete it
        Done,
        Malformed, // never a good message, whatever follows
    };
    Status status = Status::NeedMore;
    std::optional<HandOverRequest> request; // when Done
};

// Reads the bytes received so far. Done needs the whole message and nothing after it; a
// path that is not valid UTF-8, relative, or holds a control character is Malformed.
HandOverDecoding DecodeHandOver(const QByteArray& received);

// A path the running copy takes from another: absolute, without control characters, and
// naming a regular file (a FIFO or a device is no picture).
bool IsHandOverPathSound(const QString& path);
bool IsHandOverPathWellFormed(const QString& path); // the same without looking at the disk

} // namespace skysail
