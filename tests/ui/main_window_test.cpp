/*
 * Checks what a MainWindow shows when it is built over a settings folder: the defaults on a fresh
 * start, the radio buttons and watermark caption restored from saved values, and that watermarking
 * turns on only for the exact kOn value. The fixture gives each test its own temporary directory,
 * a RecordingPrompts that records messages, and an IntakeState. Widgets are looked up by object
 * name, so each check reads the widget the window itself created.
 */
#include "ui/main_window.h"

#include "settings/settings_keys.h"
#include "settings/watermark_state.h"
#include "support/recording_prompts.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace skysail {
namespace {

// Each test gets a fresh QTemporaryDir, so the settings folder under it is absent unless the test
// writes it.
class MainWindowStartup : public ::testing::Test
{
protected:
    // Nothing creates this folder, which lets a test check whether the window wrote a settings
    // file.
    SettingsFolder Folder() const { return SettingsFolder(m_dir.filePath(QStringLiteral("Skysail"))); }

    bool Checked(const MainWindow& window, const char* name) const
    {
        auto* button = window.findChild<QRadioButton*>(QString::fromUtf8(name));
        // EXPECT_NE records a missing button as a failure but lets the test go on; the null check
        // below then returns false instead of dereferencing.
        EXPECT_NE(button, nullptr) << name;
        return button && button->isChecked();
    }

    QString WatermarkCaption(const MainWindow& window) const
    {
        auto* button = window.findChild<QPushButton*>(QStringLiteral("超级按钮_水印"));
        EXPECT_NE(button, nullptr);
        // An absent button gives an empty caption, so the caller's comparison fails rather than
        // crashing.
        return button ? button->text() : QString();
    }

    QTemporaryDir m_dir;
    test::RecordingPrompts m_prompts;
    IntakeState m_intake;
};

TEST_F(MainWindowStartup, FreshStartShowsTheDefaultsWithoutWritingThem)
{
    const MainWindow window(Folder(), m_prompts, m_intake);

    EXPECT_EQ(window.windowTitle(), QStringLiteral("云帆快贴"));
    EXPECT_EQ(window.size(), QSize(798, 471));
    EXPECT_TRUE(Checked(window, "单选框_偷揉图床"));
    EXPECT_FALSE(Checked(window, "单选框_SM"));
    EXPECT_FALSE(Checked(window, "单选框_Upload"));
    EXPECT_TRUE(Checked(window, "单选框_纯链接"));
    EXPECT_FALSE(Checked(window, "单选框_HTML"));
    EXPECT_FALSE(Checked(window, "单选框_UBB"));
    EXPECT_EQ(WatermarkCaption(window), QStringLiteral("水印[×]"));
    // isVisibleTo is judged relative to the window, which is never shown in this test.
    EXPECT_FALSE(window.findChild<QLabel*>(QStringLiteral("图片框_预览图"))->isVisibleTo(&window));
    EXPECT_TRUE(window.acceptDrops());
    // The defaults are displayed but not saved, so no settings file may appear.
    EXPECT_FALSE(QFile::exists(Folder().FilePath()));
    EXPECT_TRUE(m_prompts.messages.isEmpty());
}

TEST_F(MainWindowStartup, SavedChoicesSetTheButtonsAndTheCaption)
{
    const SettingsFolder folder = Folder();
    folder.EnsureSettingsFolder();
    // One key per host and per format is written, with kOn only for Upload and Html.
    for (HostKind host : kAllHosts)
        folder.WriteSetting(kHostSection, HostKey(host), host == HostKind::Upload ? kOn : kOff);
    for (LinkFormat format : kAllFormats)
        folder.WriteSetting(kFormatSection, FormatKey(format), format == LinkFormat::Html ? kOn : kOff);
    folder.WriteSetting(kWatermarkSection, kWatermarkKey, kOn);

    const MainWindow window(folder, m_prompts, m_intake);

    EXPECT_FALSE(Checked(window, "单选框_偷揉图床"));
    EXPECT_TRUE(Checked(window, "单选框_Upload"));
    EXPECT_FALSE(Checked(window, "单选框_纯链接"));
    EXPECT_TRUE(Checked(window, "单选框_HTML"));
    EXPECT_EQ(WatermarkCaption(window), QStringLiteral("水印[√]"));
    // WatermarkSwitch is read after construction, so loading the window also sets that shared
    // value to kOn.
    EXPECT_EQ(WatermarkSwitch(), kOn);
}

TEST_F(MainWindowStartup, AnythingButTheExactWordLeavesWatermarkingOff)
{
    const SettingsFolder folder = Folder();
    folder.EnsureSettingsFolder();
    // Three values that each differ from kOn must all give the off caption.
    for (const QString& value : { QStringLiteral("关闭"), QStringLiteral("1"), QString() }) {
        folder.WriteSetting(kWatermarkSection, kWatermarkKey, value);
        // A new window per value, each reading the setting written just before it.
        const MainWindow window(folder, m_prompts, m_intake);
        EXPECT_EQ(WatermarkCaption(window), QStringLiteral("水印[×]")) << value.toStdString();
    }
}

} // namespace
} // namespace skysail
