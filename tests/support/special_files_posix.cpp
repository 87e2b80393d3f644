/*
 * POSIX side of the special-file helpers: a writerless FIFO stands for the non-regular picture
 * name, a symlink to /dev/zero gives an endless device, and each failure yields false or an empty
 * path.
 */
#include "support/special_files.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace skysail::test {

QString MakeNonRegularEntry(const QDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    return MakeFifo(path) ? path : QString();
}

bool HasPosixFiles()
{
    return true;
}

bool MakeFifo(const QString& path)
{
    return mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool LinkToEndlessDevice(const QString& path)
{
    return symlink("/dev/zero", QFile::encodeName(path).constData()) == 0;
}

} // namespace skysail::test
