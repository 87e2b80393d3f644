/*
 * Tests the functions that name the settings folder and its files, and SettingsFolder, which
 * creates that folder and reads and writes settings in it. It also tests ReadStartupSettings,
 * which loads the host and link-format choices and the watermark into program-wide values.
 * ReadStartupSettings creates the folder but not the settings file, and it replaces any picture
 * set earlier with SetWatermarkPicture. The watermark is taken only from a file that is neither a
 * folder, a FIFO, a link to an endless device nor over kMaxWatermarkFileBytes; each of those reads
 * as no picture.
 */
#include "settings/settings_folder.h"

#include "settings/settings_keys.h"
#include "settings/startup_settings.h"
#include "settings/watermark_state.h"
#include "support/special_files.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace skysail {
namespace {

// Because the ASSERT returns only from this helper, a failed open is reported and the calling case
// still goes on.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(SettingsPaths, WindowsFormIsBuiltFromTheUserNameAlone)
{
    // The Windows form is built as text with backslashes, so it can be checked on any host.
    EXPECT_EQ(
        WindowsSettingsFolderPath(QStringLiteral("alice")), QStringLiteral("C:\\Users\\alice\\Documents\\Skysail"));
    // An unreadable user name leaves the two separators side by side, as the program always had.
    EXPECT_EQ(WindowsSettingsFolderPath(QString()), QStringLiteral("C:\\Users\\\\Documents\\Skysail"));
}

TEST(SettingsPaths, DefaultFolderIsTheUsersDocumentsFolder)
{
    // Windows: under C:\Users, by the logon's account name; elsewhere under the home folder.
    const bool windows = QSysInfo::kernelType() == QLatin1String("winnt");
    // The expected folder is built for the running platform, so this test holds on each host.
    const QString folder = windows ? WindowsSettingsFolderPath(qEnvironmentVariable("USERNAME"))
                                   : QDir::homePath() + QStringLiteral("/Documents/Skysail");
    const QString separator = windows ? QStringLiteral("\\") : QStringLiteral("/");
    EXPECT_EQ(SettingsFolderPath(), folder);
    // Both file names are joined with the separator of the folder's own form: a backslash under
    // the Windows form and a slash elsewhere.
    EXPECT_EQ(SettingsFilePath(), folder + separator + QStringLiteral("Updatedetection.ini"));
    EXPECT_EQ(WatermarkFilePath(), folder + separator + QStringLiteral("水印.bmp"));
}

TEST(SettingsFolder, EnsureCreatesEveryMissingFolder)
{
    QTemporaryDir dir;
    const SettingsFolder folder(dir.filePath(QStringLiteral("a/b/Skysail")));
    folder.EnsureSettingsFolder();
    EXPECT_TRUE(QDir(folder.FolderPath()).exists());
    // A second call on an existing folder must succeed quietly, and the folder can then take a
    // write and a read.
    folder.EnsureSettingsFolder(); // already there: nothing happens
    EXPECT_TRUE(folder.WriteSetting(kWatermarkSection, kWatermarkKey, kOn));
    EXPECT_EQ(folder.ReadSetting(kWatermarkSection, kWatermarkKey), kOn);
}

TEST(StartupSettings, FreshFolderReadsAllOffAndWritesNothing)
{
    QTemporaryDir dir;
    const SettingsFolder folder(dir.filePath(QStringLiteral("Skysail")));
    // A stale picture is set first, so the empty check below shows that ReadStartupSettings
    // overwrites the program-wide value.
    SetWatermarkPicture(QByteArrayLiteral("stale"));

    const StartupSettings settings = ReadStartupSettings(folder);

    for (bool on : settings.hostOn)
        EXPECT_FALSE(on);
    for (bool on : settings.formatOn)
        EXPECT_FALSE(on);
    EXPECT_TRUE(settings.watermarkSwitch.isEmpty());
    EXPECT_TRUE(WatermarkPicture().isEmpty());
    EXPECT_TRUE(QDir(folder.FolderPath()).exists());
    // Reading creates the folder but writes no settings file, so defaults are never stored.
    EXPECT_FALSE(QFile::exists(folder.FilePath()));
}

TEST(StartupSettings, ReadsTheChoicesAndTheWatermarkIntoTheProgramWideValues)
{
    QTemporaryDir dir;
    const SettingsFolder folder(dir.path());
    folder.WriteSetting(kHostSection, HostKey(HostKind::SM), kOn);
    folder.WriteSetting(kHostSection, HostKey(HostKind::Sinaimg), kOff);
    folder.WriteSetting(kFormatSection, FormatKey(LinkFormat::Ubb), kOn);
    // The switch is stored as "1": it is kept as text but does not turn the watermark on.
    folder.WriteSetting(kWatermarkSection, kWatermarkKey, QStringLiteral("1"));
    QFile mark(folder.WatermarkPath());
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    // Four bytes that include a NUL, so the picture must be kept as raw bytes and not cut at the
    // zero.
    mark.write(QByteArray("BM\0\1", 4));
    mark.close();

    const StartupSettings settings = ReadStartupSettings(folder);

    EXPECT_TRUE(settings.HostOn(HostKind::SM));
    EXPECT_FALSE(settings.HostOn(HostKind::Sinaimg));
    EXPECT_FALSE(settings.HostOn(HostKind::Upload));
    EXPECT_TRUE(settings.FormatOn(LinkFormat::Ubb));
    EXPECT_FALSE(settings.FormatOn(LinkFormat::Plain));
    // ReadWatermark reads back the program-wide state that ReadStartupSettings has just filled.
    const WatermarkSnapshot snapshot = ReadWatermark();
    EXPECT_EQ(snapshot.switchText, QStringLiteral("1"));
    EXPECT_FALSE(snapshot.IsEnabled()); // only the exact word counts as on
    EXPECT_EQ(snapshot.picture, QByteArray("BM\0\1", 4));
}

// The watermark file is read on the UI thread at start: a FIFO of its name must not hold
// start-up, nor a huge file fill memory. Either reads as no watermark.
TEST(StartupSettings, AWatermarkFileThatIsNoRegularFileOrTooLargeReadsAsNone)
{
    struct Case
    {
        const char* what;
        std::function<void(const QString& path)> make;
        QByteArray picture;
    };
    const Case common[] = {
        { "a picture", [](const QString& path) { WriteFile(path, "BM-mark"); }, "BM-mark" },
        { "a folder", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }, {} },
        { "a byte over the cap",
            [](const QString& path) {
                QFile file(path);
                // One byte past kMaxWatermarkFileBytes is enough for the file to read as no
                // picture.
                ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(kMaxWatermarkFileBytes + 1));
            },
            {} },
    };
    std::vector<Case> cases(std::begin(common), std::end(common));
    // A folder on Windows holds neither.
    if (test::HasPosixFiles()) {
        // A FIFO blocks a plain read and /dev/zero never ends, so both must be turned away before
        // any read. Making them needs POSIX files.
        cases.push_back({ "a FIFO", [](const QString& path) { ASSERT_TRUE(test::MakeFifo(path)); }, {} });
        cases.push_back(
            { "a link to /dev/zero", [](const QString& path) { ASSERT_TRUE(test::LinkToEndlessDevice(path)); }, {} });
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const SettingsFolder folder(dir.path());
        folder.EnsureSettingsFolder();
        c.make(folder.WatermarkPath());
        // Each case starts from a non-empty picture, so an empty result shows it was replaced.
        SetWatermarkPicture("old");
        EXPECT_EQ(ReadStartupSettings(folder).watermarkPicture, c.picture);
        EXPECT_EQ(WatermarkPicture(), c.picture);
    }
}

TEST(SettingsKeys, OnlyTheExactWordIsOn)
{
    EXPECT_TRUE(IsOn(QStringLiteral("开启")));
    // The off word, "1", an empty string and the on word with a trailing space are all off:
    // nothing is trimmed or parsed as a number.
    for (const QString& off : { QStringLiteral("关闭"), QStringLiteral("1"), QString(), QStringLiteral("开启 ") })
        EXPECT_FALSE(IsOn(off)) << off.toStdString();
}

} // namespace
} // namespace skysail
