#pragma once

// Names that are no regular file, made for the tests of the refusals, one way per system.

#include <QDir>
#include <QString>

namespace skysail::test {

// A name in `dir` that a drop, a dialog or a command line could hand over as a picture but
// that is no regular file: POSIX makes a FIFO without a writer under `name`, which a plain
// open would wait on forever. A Windows folder holds nothing of the kind, so there it is the
// NUL device under a picture's name ("NUL.png" names the device in every folder), refused
// for the same reason. Empty when it could not be made.
QString MakeNonRegularEntry(const QDir& dir, const QString& name);

// Whether this system has POSIX files: FIFOs and links to endless devices (/dev/zero) under
// any name, as tests of a fixed name (the settings folder's files) need them, and mode bits
// that keep a file from others or from reading. Windows has none of these.
bool HasPosixFiles();

// A FIFO without a writer at `path`; false where there are none (Windows).
bool MakeFifo(const QString& path);

// A link at `path` to a device that reads without end; false where there is none (Windows).
bool LinkToEndlessDevice(const QString& path);

} // namespace skysail::test
