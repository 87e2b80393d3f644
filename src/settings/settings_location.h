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
    // the desktop, home + "/Documents/Skysail", hold a settings, watermark or services file.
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

// A settings, watermark or services file is in the folder: a services file written by hand
// where the program used to keep its settings must not be left behind.
bool HoldsSettings(const QString& folder);

} // namespace skysail
