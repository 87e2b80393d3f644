/*
 * Keeps pasted pictures as PNG files only the user may read, in a cache folder closed to everyone
 * else, and removes old ones. SavePastedPicture names each file by the current time to the
 * millisecond; PrunePastedPictures deletes files with the same prefix that are over seven days
 * old.
 */
#include "ui/pasted_pictures.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QStandardPaths>

namespace skysail {
namespace {

const QString kPrefix = QStringLiteral("pasted-");
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The folder, made when missing and closed to everyone but the user; false when it is a link
// or its permissions cannot be set (not the user's own).
bool PrivateFolder(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    const QFileInfo info(folder);
    // The folder also gets ExeOwner so its owner can enter it; the files themselves get only read
    // and write.
    return !info.isSymLink() && info.isDir() && QFile::setPermissions(folder, kOwnerOnly | QFileDevice::ExeOwner);
}

} // namespace

QString PastedPicturesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/pasted");
}

QString SavePastedPicture(const QImage& picture, const QString& folder)
{
    if (picture.isNull() || !PrivateFolder(folder))
        return {};
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString path = QDir(folder).filePath(kPrefix + stamp + QStringLiteral(".png"));
    // When the stamped name is taken, a counter from 2 is added: pasted-stamp-2.png, then
    // pasted-stamp-3.png.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(kPrefix + stamp + u'-' + QString::number(n) + QStringLiteral(".png"));
    QSaveFile file(path);
    // QSaveFile writes aside and replaces the path only on commit, so a failed step leaves no
    // half-written picture and returns "".
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kOwnerOnly) || !picture.save(&file, "PNG")
        || !file.commit())
        return {};
    return QDir::toNativeSeparators(path);
}

void PrunePastedPictures(const QString& folder, const QDateTime& now)
{
    // A picture last modified eight days before now is removed; one from six days ago stays.
    const QDateTime cutOff = now.addDays(-7);
    const QFileInfoList pictures
        = QDir(folder).entryInfoList({ kPrefix + QStringLiteral("*.png") }, QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo& picture : pictures)
        if (picture.lastModified() < cutOff)
            QFile::remove(picture.absoluteFilePath());
}

} // namespace skysail
