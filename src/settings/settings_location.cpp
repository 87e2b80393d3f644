/*
 * Picks the settings folder outside Windows. CurrentSettingsFolderFacts gathers the home and
 * documents folders and checks which candidate folders already hold files. ChooseSettingsFolder
 * then decides from those facts alone, so the choice itself touches no files.
 */
#include "settings/settings_location.h"

#include "settings/settings_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace skysail {

namespace {

const QString kFolderName = QStringLiteral("Skysail");

bool SameFolder(const QString& a, const QString& b)
{
    // cleanPath drops a trailing slash and resolves "..", so "/home/a/" and "/home/a" count as one
    // folder.
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

} // namespace

QString ChooseSettingsFolder(const SettingsFolderFacts& facts)
{
    const QString earlier = facts.home + QStringLiteral("/Documents/") + kFolderName;
    if (facts.documents.isEmpty() || SameFolder(facts.documents, facts.home))
        return earlier;
    const QString desktops = QDir::cleanPath(facts.documents) + u'/' + kFolderName;
    // Example: documents "/home/a/文档" with nothing in 文档/Skysail, while /home/a/Documents/Skysail
    // holds the settings file, keeps the earlier folder. Once 文档/Skysail holds any of the three
    // files, it wins.
    if (SameFolder(desktops, earlier) || facts.documentsFolderHoldsSettings || !facts.homeDocumentsHoldsSettings)
        return desktops;
    return earlier;
}

SettingsFolderFacts CurrentSettingsFolderFacts()
{
    SettingsFolderFacts facts;
    // HOME first, as every POSIX program does.
    facts.home = QDir::homePath();
    facts.documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!facts.documents.isEmpty())
        facts.documentsFolderHoldsSettings = HoldsSettings(QDir::cleanPath(facts.documents) + u'/' + kFolderName);
    facts.homeDocumentsHoldsSettings = HoldsSettings(facts.home + QStringLiteral("/Documents/") + kFolderName);
    return facts;
}

bool HoldsSettings(const QString& folder)
{
    const QDir dir(folder);
    return QFileInfo(dir.filePath(kSettingsFileName)).isFile() || QFileInfo(dir.filePath(kWatermarkFileName)).isFile()
        || QFileInfo(dir.filePath(kServicesFileName)).isFile();
}

} // namespace skysail
