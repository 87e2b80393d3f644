#include "ui/main_window.h"

#include "settings/settings_keys.h"
#include "support/platform_skip.h"
#include "support/qt_printers.h"
#include "support/recording_prompts.h"
#include "support/window_helpers.h"
#include "ui/file_intake.h"
#include "upload/upload_passes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace skysail {
namespace {

QString TextOf(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* box = qobject_cast<const QGroupBox*>(widget))
        return box->title();
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget))
        return edit->toPlainText();
    if (const auto* list = qobject_cast<const QTreeWidget*>(widget))
        return list->headerItem()->text(0);
    return {};
}

class MainWindowLayout : public ::testing::Test
{
protected:
    SettingsFolder Folder() const { return SettingsFolder(m_dir.filePath(QStringLiteral("Skysail"))); }
    MainWindow& Window()
    {
        if (!m_window)
            m_window = std::make_unique<MainWindow>(Folder(), m_prompts, m_intake, &m_float);
        return *m_window;
    }
    template <typename T = QWidget> T* Find(const char* name)
    {
        T* found = Window().findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QTemporaryDir m_dir;
    test::RecordingPrompts m_prompts;
    IntakeState m_intake;
    test::RecordingFloat m_float;
    std::unique_ptr<MainWindow> m_window;
};

// Every control of the window at its place and size, in the window or in the box that holds
// it, with its first text and whether it shows at start.
TEST_F(MainWindowLayout, EveryControlSitsAtItsPlaceWithItsFirstText)
{
    const struct
    {
        const char* name;
        const char* parent; // nullptr: the window itself
        QRect place;
        const char* text; // nullptr: not checked (a picture, or no text)
        bool visible;
    } controls[] = {
        { "编辑框_网络图片", nullptr, { 7, 56, 204, 387 }, "请输入网络图片地址，一行一个", false },
        { "超级列表框_文件列表框", nullptr, { 7, 56, 204, 387 }, "文件列表", true },
        { "超级列表框_外链列表框", nullptr, { 216, 56, 472, 387 }, "图片外链（左键复制单条，右键复制全部）", true },
        { "透明标签_加1", nullptr, { 48, 96, 104, 56 }, "+1", false },
        { "透明标签_上传提示", nullptr, { 16, 216, 776, 56 }, "请稍等，共？张图片，正在上传第？张图片", false },
        { "图片框_截图", nullptr, { 808, 184, 100, 100 }, nullptr, true },
        { "图片框_预览图", nullptr, { 527, 314, 160, 128 }, nullptr, false },
        { "超级按钮_上传", nullptr, { 695, 58, 97, 38 }, "上  传", true },
        { "超级按钮_水印", nullptr, { 695, 103, 97, 38 }, "水印[×]", true },
        { "超级按钮_清空", nullptr, { 695, 148, 97, 38 }, "清  空", true },
        { "拖放对象1", nullptr, { 448, 312, 40, 40 }, nullptr, true },
        { "分组框2", nullptr, { 694, 192, 99, 101 }, "图床选择", true },
        { "单选框_偷揉图床", "分组框2", { 8, 17, 80, 24 }, "Sinaimg", true },
        { "单选框_SM", "分组框2", { 8, 44, 80, 24 }, nullptr, true },
        { "单选框_Upload", "分组框2", { 8, 72, 80, 24 }, "Upload", true },
        { "分组框1", nullptr, { 694, 294, 99, 146 }, "", true },
        { "选择框_HTTPS", "分组框1", { 8, 8, 56, 24 }, "HTTPS", true },
        { "选择框_网络图片", "分组框1", { 8, 35, 80, 24 }, "网络图片", true },
        { "选择框1", "分组框1", { 8, 62, 77, 24 }, "预览图片", true },
        { "单选框_纯链接", "分组框1", { 8, 89, 76, 24 }, "纯链接", true },
        { "单选框_HTML", "分组框1", { 8, 118, 44, 19 }, "HTML", true },
        { "单选框_UBB", "分组框1", { 54, 118, 38, 19 }, "UBB", true },
        { "图片框2", nullptr, { 0, 0, 800, 470 }, nullptr, true },
        { "图片框3", "图片框2", { 0, 50, 798, 393 }, nullptr, true },
        { "图片框4", "图片框2", { 724, 18, 1, 14 }, nullptr, true },
        { "透明标签2", "图片框2", { 14, 14, 144, 24 }, "云帆快贴 v1.2", true },
        { "透明标签1", "图片框2", { 8, 449, 104, 16 }, "版本：1.2   |   ", true },
        { "透明标签_状态", "图片框2", { 680, 449, 111, 16 }, "  |   状态：等待上传", true },
        { "个性化", "图片框2", { 633, 13, 24, 24 }, nullptr, true },
        { "反馈", "图片框2", { 663, 13, 24, 24 }, nullptr, true },
        { "菜单", "图片框2", { 693, 13, 24, 24 }, nullptr, true },
        { "最小化", "图片框2", { 733, 13, 24, 24 }, nullptr, true },
        { "关闭", "图片框2", { 763, 13, 24, 24 }, nullptr, true },
    };
    MainWindow& window = Window();
    EXPECT_EQ(window.size(), QSize(798, 471));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("云帆快贴"));
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        auto* control = Find(c.name);
        ASSERT_NE(control, nullptr);
        const QWidget* expectedParent = c.parent ? Find(c.parent) : &window;
        EXPECT_EQ(control->parentWidget(), expectedParent);
        EXPECT_EQ(control->geometry(), c.place);
        if (c.text) {
            EXPECT_EQ(TextOf(control), QString::fromUtf8(c.text));
        }
        EXPECT_EQ(control->isVisibleTo(&window), c.visible);
    }
    EXPECT_EQ(Find<QRadioButton>("单选框_SM")->text(), HostKey(HostKind::SM));
    EXPECT_EQ(Find<QTreeWidget>("超级列表框_文件列表框")->columnWidth(0), 195);
    EXPECT_EQ(Find<QTreeWidget>("超级列表框_外链列表框")->columnWidth(0), 450);
}

// A settings file may mark two services (another tool wrote it, or an old version): both
// buttons show it and a pass uploads to both; a click still selects one.
TEST_F(MainWindowLayout, TwoMarkedServicesShowAsTwoCheckedButtons)
{
    const SettingsFolder folder = Folder();
    folder.EnsureSettingsFolder();
    folder.WriteSetting(kHostSection, HostKey(HostKind::Sinaimg), kOn);
    folder.WriteSetting(kHostSection, HostKey(HostKind::Upload), kOn);
    folder.WriteSetting(kFormatSection, FormatKey(LinkFormat::Html), kOn);
    folder.WriteSetting(kFormatSection, FormatKey(LinkFormat::Ubb), kOn);

    Window().show();
    const auto checked = [this](std::initializer_list<const char*> names) {
        QStringList on;
        for (const char* name : names)
            if (Find<QRadioButton>(name)->isChecked())
                on.append(QString::fromUtf8(name));
        return on;
    };
    EXPECT_EQ(checked({ "单选框_偷揉图床", "单选框_SM", "单选框_Upload" }),
        QStringList({ "单选框_偷揉图床", "单选框_Upload" }));
    EXPECT_EQ(checked({ "单选框_纯链接", "单选框_HTML", "单选框_UBB" }), QStringList({ "单选框_HTML", "单选框_UBB" }));

    QTest::mouseClick(Find<QRadioButton>("单选框_Upload"), Qt::LeftButton); // already checked
    EXPECT_EQ(checked({ "单选框_偷揉图床", "单选框_SM", "单选框_Upload" }), QStringList({ "单选框_Upload" }));
    QTest::mouseClick(Find<QRadioButton>("单选框_SM"), Qt::LeftButton);
    EXPECT_EQ(checked({ "单选框_偷揉图床", "单选框_SM", "单选框_Upload" }), QStringList({ "单选框_SM" }));
    EXPECT_EQ(folder.ReadSetting(kHostSection, HostKey(HostKind::Upload)), kOff);
    QTest::mouseClick(Find<QRadioButton>("单选框_纯链接"), Qt::LeftButton);
    EXPECT_EQ(checked({ "单选框_纯链接", "单选框_HTML", "单选框_UBB" }), QStringList({ "单选框_纯链接" }));
}

// The start-up step runs in its order: the settings folder, the hidden preview and the drop
// target come before the float window opens, and the window reads the settings after it.
TEST_F(MainWindowLayout, StartUpOpensTheFloatWindowAfterTheFolderPreviewAndDropTarget)
{
    const SettingsFolder folder = Folder();
    struct Seen
    {
        bool folder = false;
        bool previewHidden = false;
        bool drops = false;
        bool anyHostChecked = true;
    };
    std::optional<Seen> seen;
    struct OpenWatch : public FloatFace
    {
        std::function<void()> onOpen;
        void ShowBadge(Badge) override { }
        void SetItemVisible(FloatItem, bool) override { }
        void SetHostMark(HostKind, bool) override { }
        void SetFormatMark(LinkFormat, bool) override { }
        void Open() override { onOpen(); }
    } watch;
    MainWindow* made = nullptr;
    watch.onOpen = [&] {
        // The window is still being made: find it among the top-level widgets.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<MainWindow*>(widget); window && !made)
                made = window;
        ASSERT_NE(made, nullptr);
        Seen now;
        now.folder = QFileInfo(folder.FolderPath()).isDir();
        now.previewHidden = !made->findChild<QLabel*>(QStringLiteral("图片框_预览图"))->isVisibleTo(made);
        now.drops = made->acceptDrops();
        now.anyHostChecked = false;
        for (HostKind host : kAllHosts)
            now.anyHostChecked = now.anyHostChecked || made->HostButton(host)->isChecked();
        seen = now;
    };
    const MainWindow window(folder, m_prompts, m_intake, &watch);
    ASSERT_TRUE(seen.has_value());
    EXPECT_TRUE(seen->folder);
    EXPECT_TRUE(seen->previewHidden);
    EXPECT_TRUE(seen->drops);
    EXPECT_FALSE(seen->anyHostChecked); // the settings are read after the float window opened
    EXPECT_TRUE(window.HostButton(HostKind::Sinaimg)->isChecked());
}

// Tab walks the controls in the order they are laid out: the lists left to right, then the
// buttons and the two groups top to bottom. The heading's picture buttons are the window's
// frame and take no focus.
TEST_F(MainWindowLayout, TabFollowsTheLayout)
{
    MainWindow& window = Window();
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    Find("超级列表框_文件列表框")->setFocus();
    QStringList order { QApplication::focusWidget()->objectName() };
    for (int i = 0; i < 14; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.append(QApplication::focusWidget()->objectName());
    }
    EXPECT_EQ(order,
        QStringList({ "超级列表框_文件列表框", "超级列表框_外链列表框", "超级按钮_上传", "超级按钮_水印",
            "超级按钮_清空", "单选框_偷揉图床", "单选框_SM", "单选框_Upload", "选择框_HTTPS", "选择框_网络图片",
            "选择框1", "单选框_纯链接", "单选框_HTML", "单选框_UBB", "超级列表框_文件列表框" }));

    // With the network box showing, it comes after the file list it lies over, and Tab
    // leaves it rather than typing.
    QTest::mouseClick(Find("选择框_网络图片"), Qt::LeftButton);
    Find("超级列表框_文件列表框")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("编辑框_网络图片"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("超级列表框_外链列表框"));
    EXPECT_FALSE(Find<QPlainTextEdit>("编辑框_网络图片")->toPlainText().contains(u'\t'));
}

// Thirty long names: each wraps beside its thumbnail and is cut in the middle, so its end
// (the number of a photo in a series) shows; the column gives way to the scroll bar instead
// of scrolling sideways.
TEST_F(MainWindowLayout, LongNamesWrapAndTheFileListNeverScrollsSideways)
{
    SKIP_ON_WINDOWS("the offscreen platform finds no font under Wine (Qt lays out boxes) and the rows stay one "
                    "line; on the windows platform under Xvfb they wrap and this passes");
    MainWindow& window = Window();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* list = Find<QTreeWidget>("超级列表框_文件列表框");
    EXPECT_GE(list->columnWidth(0), 195); // the one column fills the list
    EXPECT_LE(list->columnWidth(0), list->viewport()->width());
    QStringList paths;
    for (int i = 1; i <= 30; ++i)
        paths.append(m_dir.filePath(QStringLiteral("2024年国庆假期_杭州西湖_断桥残雪_日落时分_第%1张.jpg").arg(i)));
    window.Intake().TakeFloatDrop(paths);
    ASSERT_EQ(list->topLevelItemCount(), 30);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->verticalScrollBar()->isVisible(); }));
    EXPECT_LE(list->columnWidth(0), list->viewport()->width());
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(list->wordWrap());
    EXPECT_EQ(list->textElideMode(), Qt::ElideMiddle);
    EXPECT_EQ(list->topLevelItem(9)->toolTip(0), paths[9]);
}

} // namespace
} // namespace skysail
