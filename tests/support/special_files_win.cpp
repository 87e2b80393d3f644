#include "support/special_files.h"

#include <QFileInfo>

namespace skysail::test {

QString MakeNonRegularEntry(const QDir& dir, const QString& name)
{
    const QString suffix = QFileInfo(name).suffix();
    // In the system's own form, as the intake hands paths on.
    return QDir::toNativeSeparators(
        dir.filePath(suffix.isEmpty() ? QStringLiteral("NUL") : QStringLiteral("NUL.") + suffix));
}

bool HasPosixFiles()
{
    return false;
}

bool MakeFifo(const QString&)
{
    return false;
}

bool LinkToEndlessDevice(const QString&)
{
    return false;
}

} // namespace skysail::test
