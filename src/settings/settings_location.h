#pragma once

#include <QString>

namespace skysail {

// What the choice of the settings folder outside Windows rests on.
struct SettingsFolderFacts
{
    QString home;
    // The desktop's documents folder (XDG, from user-dirs.dirs: "~/文档" on a Chinese
    // desktop); "" when the system names none.
    QString documents;
    // Whether documents + "/Skysail", and the folder the program used before it followed
    // the desktop, home + "/Documents/Skysail", hold a settings or watermark file.
    bool documentsFolderHoldsSettings = false;
    bool homeDocumentsHoldsSettings = false;
};

// "Skysail" under the documents folder (under home + "/Documents" when the system names
// none, or names the home folder itself, as user-dirs.dirs does for a folder switched off).
// Nothing is lost: where that folder holds no settings yet but home + "/Documents/Skysail"
// does, the settings stay there.
QString ChooseSettingsFolder(const SettingsFolderFacts& facts);

// The facts of this account, asked anew on every call.
SettingsFolderFacts CurrentSettingsFolderFacts();

// A settings file or a watermark file is in the folder.
bool HoldsSettings(const QString& folder);

} // namespace skysail
