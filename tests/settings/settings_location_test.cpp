/*
 * Tests how the settings folder is chosen on desktops that follow the XDG user directories.
 * ChooseSettingsFolder is checked as a pure function of the home folder, the desktop's documents
 * folder and whether each candidate already holds settings. The second test builds a whole home
 * folder, with or without user-dirs.dirs, and checks that SettingsFolderPath, a default
 * SettingsFolder and SettingsFilePath all land on the same choice. ScopedHome points the
 * environment at a fresh home for one case and restores it afterwards.
 */
#include "settings/settings_location.h"

#include "settings/settings_folder.h"
#include "support/platform_skip.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace skysail {
namespace {

TEST(SettingsLocation, ChoosesTheDocumentsFolderUnlessTheEarlierOneHoldsTheSettings)
{
    const QString home = QStringLiteral("/home/lin");
    const QString earlier = QStringLiteral("/home/lin/Documents/Skysail");
    const QString chinese = QStringLiteral("/home/lin/文档/Skysail");
    // In this table, the documents folder's own Skysail is chosen when that folder is named and is
    // not home, unless only ~/Documents/Skysail holds settings. Otherwise ~/Documents/Skysail is
    // used, and a trailing slash does not change this.
    const struct
    {
        const char* what;
        QString documents;
        bool documentsHolds;
        bool earlierHolds;
        QString chosen;
    } cases[] = {
        { "no documents folder named", "", false, false, earlier },
        { "no documents folder named, earlier settings", "", false, true, earlier },
        { "the desktop's folder, nothing anywhere", "/home/lin/文档", false, false, chinese },
        { "the desktop's folder, settings there", "/home/lin/文档", true, false, chinese },
        { "earlier settings are kept where they are", "/home/lin/文档", false, true, earlier },
        { "both hold settings: the desktop's folder was taken on", "/home/lin/文档", true, true, chinese },
        { "the desktop's folder is ~/Documents", "/home/lin/Documents", false, true, earlier },
        { "written with a trailing slash", "/home/lin/文档/", false, false, chinese },
        { "switched off (user-dirs.dirs names home)", "/home/lin", false, false, earlier },
        { "switched off, with a slash", "/home/lin/", false, false, earlier },
        { "another disk", "/data/lin/docs", false, false, "/data/lin/docs/Skysail" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fields go in this order: home, documents folder, whether it holds settings, and
        // whether ~/Documents/Skysail does.
        EXPECT_EQ(ChooseSettingsFolder({ home, c.documents, c.documentsHolds, c.earlierHolds }), c.chosen);
    }
}

// Points HOME and XDG_CONFIG_HOME at a fresh folder while it lives.
class ScopedHome
{
public:
    ScopedHome()
        : m_home(qEnvironmentVariable("HOME"))
        , m_config(
              qEnvironmentVariableIsSet("XDG_CONFIG_HOME") ? std::optional(qgetenv("XDG_CONFIG_HOME")) : std::nullopt)
    {
        qputenv("HOME", m_dir.path().toUtf8());
        // The config folder lies inside the new home, so user-dirs.dirs is looked for under the
        // temporary folder.
        qputenv("XDG_CONFIG_HOME", Path(QStringLiteral(".config")).toUtf8());
    }
    ~ScopedHome()
    {
        qputenv("HOME", m_home.toUtf8());
        if (m_config)
            qputenv("XDG_CONFIG_HOME", *m_config);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

    QString Path(const QString& relative) const { return m_dir.filePath(relative); }
    void Write(const QString& relative, const QByteArray& bytes) const
    {
        // Parent folders are made first, so a nested path such as Documents/Skysail/x can be
        // written in one call.
        QDir().mkpath(QFileInfo(Path(relative)).path());
        QFile file(Path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private:
    QTemporaryDir m_dir;
    QString m_home;
    std::optional<QByteArray> m_config;
};

// The account's own files, as the desktop leaves them: with and without user-dirs.dirs, and
// with settings from before in ~/Documents/Skysail.
TEST(SettingsLocation, FollowsUserDirsAndKeepsEarlierSettings)
{
    const QByteArray chineseDirs = "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/桌面\"\n"
                                   "XDG_DOCUMENTS_DIR=\"$HOME/文档\"\nXDG_PICTURES_DIR=\"$HOME/图片\"\n";
    const struct
    {
        const char* what;
        QByteArray userDirs; // "" for none
        QStringList files; // under the home folder
        const char* chosen; // under the home folder
    } cases[] = {
        { "no user-dirs.dirs", "", {}, "Documents/Skysail" },
        { "no user-dirs.dirs, earlier settings", "", { "Documents/Skysail/Updatedetection.ini" }, "Documents/Skysail" },
        { "a Chinese desktop", chineseDirs, {}, "文档/Skysail" },
        { "a Chinese desktop, settings in 文档", chineseDirs, { "文档/Skysail/水印.bmp" }, "文档/Skysail" },
        { "earlier settings file", chineseDirs, { "Documents/Skysail/Updatedetection.ini" }, "Documents/Skysail" },
        { "earlier watermark only", chineseDirs, { "Documents/Skysail/水印.bmp" }, "Documents/Skysail" },
        { "a services file written there by hand", chineseDirs, { "Documents/Skysail/Services.ini" },
            "Documents/Skysail" },
        { "an earlier folder with nothing in it", chineseDirs, { "Documents/Skysail/其他.txt" }, "文档/Skysail" },
        { "an English desktop", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", { "Documents/Skysail/水印.bmp" },
            "Documents/Skysail" },
    };
    // Skipped on Windows before any environment variable is changed.
    SKIP_ON_WINDOWS("Documents is the profile's own there; user-dirs.dirs belongs to the XDG desktops");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new ScopedHome for each case gives it an empty home and restores the environment
        // before the next case.
        const ScopedHome home;
        // An empty entry writes no user-dirs.dirs, so no documents folder is named.
        if (!c.userDirs.isEmpty())
            home.Write(QStringLiteral(".config/user-dirs.dirs"), c.userDirs);
        for (const QString& file : c.files)
            home.Write(file, "x");
        const QString chosen = home.Path(QString::fromUtf8(c.chosen));
        // The result follows the HOME set for each case, so the path is worked out from the
        // environment at each call.
        EXPECT_EQ(SettingsFolderPath(), chosen);
        // The window and skysail-upload both start from the default folder.
        EXPECT_EQ(SettingsFolder().FolderPath(), chosen);
        EXPECT_EQ(SettingsFilePath(), chosen + QStringLiteral("/Updatedetection.ini"));
    }
}

} // namespace
} // namespace skysail
