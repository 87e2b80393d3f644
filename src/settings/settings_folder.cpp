#include "settings/settings_folder.h"

#include "platform/folders.h"
#include "platform/user_name.h"
#include "settings/settings_location.h"

#include <QDir>

namespace skysail {

namespace {

// In the system's own form: the paths are shown and handed to other programs as they are.
QString Join(const QString& folder, const QString& name)
{
    return folder + QDir::separator() + name;
}

} // namespace

QString WindowsSettingsFolderPath(const QString& userName)
{
    return QString::fromStdString(WindowsSettingsFolderOf(userName.toStdString()));
}

QString SettingsFolderPath()
{
    // Windows keeps its fixed folder; elsewhere the desktop's documents folder decides, and
    // UserSettingsFolder() is where settings of earlier versions may already be.
    if (!SettingsFolderFollowsDesktop())
        return QString::fromStdString(UserSettingsFolder());
    return ChooseSettingsFolder(CurrentSettingsFolderFacts());
}

QString SettingsFilePath()
{
    return Join(SettingsFolderPath(), kSettingsFileName);
}

QString WatermarkFilePath()
{
    return Join(SettingsFolderPath(), kWatermarkFileName);
}

SettingsFolder::SettingsFolder(QString root)
    : m_root(std::move(root))
{ }

QString SettingsFolder::FilePath() const
{
    return Join(m_root, kSettingsFileName);
}

QString SettingsFolder::WatermarkPath() const
{
    return Join(m_root, kWatermarkFileName);
}

QString SettingsFolder::ServicesPath() const
{
    return Join(m_root, kServicesFileName);
}

void SettingsFolder::EnsureSettingsFolder() const
{
    CreateFolders(m_root.toStdU16String());
}

QString SettingsFolder::ReadSetting(const QString& section, const QString& key) const
{
    return IniFile(FilePath()).Read(section, key);
}

bool SettingsFolder::WriteSetting(const QString& section, const QString& key, const QString& value) const
{
    return IniFile(FilePath()).Write(section, key, value);
}

} // namespace skysail
