/*
 * Checks the floating drop window and its badge pictures: where the window opens and with what
 * flags, what its menu holds, how marks are read from the settings file, what each menu item and
 * each mouse or drag gesture emits, and which badge its face shows. Most tests build a window on a
 * fresh SettingsFolder inside a temporary directory, attach a SignalLog, act on the window, and
 * then compare the spy counts and the marks. The counts show that exactly the one expected signal
 * fired, or none did. ShownFloatWindowTest shows the window first, because popping up the menu and
 * dragging the window need a real exposed window. It sends synthetic mouse events whose local
 * points are worked out from the window's current position.
 */
#include "ui/float_window.h"

#include "settings/settings_keys.h"
#include "support/qt_printers.h"
#include "ui/badges.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace skysail {
namespace {

// Every window under test reads and writes its settings below this one subfolder of the temporary
// directory, so tests never touch the user's real settings.
SettingsFolder FolderIn(const QTemporaryDir& dir)
{
    return SettingsFolder(dir.filePath(QStringLiteral("Skysail")));
}

QAction* ActionNamed(const FloatWindow& window, const QString& name)
{
    // Actions are looked up by object name, which the menu test ties to each caption. A missing
    // action fails the current test here, and the null is still returned so the caller's ASSERT_NE
    // can stop.
    auto* action = window.findChild<QAction*>(name);
    EXPECT_NE(action, nullptr) << name.toStdString();
    return action;
}

// Which of the window's signals fired, by name, with the host or format they carried.
struct SignalLog
{
    // The spies are connected when the log is built, so signals emitted before construction are
    // not counted. Build it after any setup that may emit.
    explicit SignalLog(FloatWindow& window)
        : add(&window, &FloatWindow::AddRequested)
        , copy(&window, &FloatWindow::CopyAllRequested)
        , host(&window, &FloatWindow::HostChosen)
        , format(&window, &FloatWindow::FormatChosen)
        , showMain(&window, &FloatWindow::ShowMainRequested)
        , quit(&window, &FloatWindow::QuitRequested)
        , dropped(&window, &FloatWindow::FilesDropped)
        , history(&window, &FloatWindow::HistoryRequested)
        , serviceSettings(&window, &FloatWindow::ServiceSettingsRequested)
    { }

    // Sums all nine spies. A result of 1 next to one spy's count of 1 proves that no other signal
    // fired along with it.
    int Total() const
    {
        return add.count() + copy.count() + host.count() + format.count() + showMain.count() + quit.count()
            + dropped.count() + history.count() + serviceSettings.count();
    }

    QSignalSpy add;
    QSignalSpy copy;
    QSignalSpy host;
    QSignalSpy format;
    QSignalSpy showMain;
    QSignalSpy quit;
    QSignalSpy dropped;
    QSignalSpy history;
    QSignalSpy serviceSettings;
};

TEST(Badges, EachBadgeIsItsOwn104By25PictureWithAlpha)
{
    // Compares every badge with every other one, in both orders, so any two badges drawing the
    // same picture fail.
    const Badge badges[] = { Badge::Drop, Badge::Uploading, Badge::Done, Badge::Failed };
    for (Badge badge : badges) {
        const QPixmap picture = BadgePicture(badge);
        SCOPED_TRACE(static_cast<int>(badge));
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(104, 25));
        EXPECT_TRUE(picture.hasAlphaChannel());
        for (Badge other : badges) {
            if (other != badge) {
                EXPECT_NE(picture.toImage(), BadgePicture(other).toImage()) << static_cast<int>(other);
            }
        }
    }
}

TEST(Badges, TrayIconHasA32PixelPicture)
{
    const QIcon icon = TrayIconPicture();
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
    EXPECT_FALSE(icon.pixmap(32, 32).isNull());
}

class FloatWindowTest : public ::testing::Test
{
protected:
    QTemporaryDir m_dir;
};

// Window constructed off screen from a settings folder that has no file. Its geometry is fixed, so
// on a 1920 pixel wide primary screen at origin it sits at (1735, 250).
TEST_F(FloatWindowTest, OpensAsASmallFramelessToolWindowNearThePrimaryScreensRightEdge)
{
    const FloatWindow window(FolderIn(m_dir));

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(window.objectName(), QStringLiteral("FloatWindow"));
    EXPECT_EQ(window.size(), QSize(105, 26));
    // 185 = the window's 105 pixels plus the 80 pixel gap to the screen's right edge.
    EXPECT_EQ(window.pos(), QPoint(screen.x() + screen.width() - 185, screen.y() + 250));
    EXPECT_TRUE(window.windowTitle().isEmpty());
    const Qt::WindowFlags flags = window.windowFlags();
    // Masking keeps only the window-type bits, so the type must be Tool itself and not another
    // type that shares some of its bits.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.acceptDrops());
    EXPECT_EQ(window.CurrentBadge(), Badge::Drop);
}

TEST_F(FloatWindowTest, MenuHoldsItsItemsInOrder)
{
    const FloatWindow window(FolderIn(m_dir));

    // The menu is found by object name and must be the same object that Menu() returns, so later
    // tests may use either one.
    auto* menu = window.findChild<QMenu*>(QStringLiteral("菜单"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu, window.Menu());
    const auto captions = [](const QMenu* of) {
        QStringList texts;
        for (const QAction* action : of->actions())
            texts.append(action->text());
        return texts;
    };
    EXPECT_EQ(captions(menu), (QStringList { "添加", "复制", "图床", "格式", "图床设置", "上传历史", "退出" }));

    auto* hosts = window.findChild<QMenu*>(QStringLiteral("图床"));
    auto* formats = window.findChild<QMenu*>(QStringLiteral("格式"));
    ASSERT_NE(hosts, nullptr);
    ASSERT_NE(formats, nullptr);
    // The first host caption is a literal while the later tests look that action up by
    // HostKey(HostKind::Sinaimg). Because object names equal captions, that key is the same text.
    EXPECT_EQ(captions(hosts), (QStringList { "偷揉图床", HostKey(HostKind::SM), HostKey(HostKind::Upload) }));
    EXPECT_EQ(captions(formats), (QStringList { "纯链接", "HTML", "UBB" }));
    for (const QMenu* submenu : { hosts, formats }) {
        for (const QAction* action : submenu->actions()) {
            EXPECT_TRUE(action->isCheckable()) << action->text().toStdString();
            // ActionNamed depends on this: each submenu action is named by its caption.
            EXPECT_EQ(action->objectName(), action->text());
        }
    }
}

struct MarksCase
{
    const char* name;
    // A key with no value is never written, so the window must supply that mark itself.
    std::map<HostKind, QString> hostValues; // keys left out are missing from the file
    std::map<LinkFormat, QString> formatValues;
    std::map<HostKind, bool> hostMarks;
    std::map<LinkFormat, bool> formatMarks;
};

TEST_F(FloatWindowTest, MarksComeFromTheSettingsFileEachOnItsOwnAndNothingIsWritten)
{
    using H = HostKind;
    using F = LinkFormat;
    // The expected marks when nothing on file turns a host or format on: only the first host and
    // the first format.
    const std::map<H, bool> sinaOnly { { H::Sinaimg, true }, { H::SM, false }, { H::Upload, false } };
    const std::map<F, bool> plainOnly { { F::Plain, true }, { F::Html, false }, { F::Ubb, false } };
    // The last two cases show that when the file turns no host on, the window falls back to
    // sinaOnly, even though Sinaimg is written as kOff. Any value other than kOn counts as not on.
    const MarksCase cases[] = {
        { "no file at all", {}, {}, sinaOnly, plainOnly },
        { "one service and one format on", { { H::Sinaimg, kOff }, { H::SM, kOn }, { H::Upload, kOff } },
            { { F::Plain, kOff }, { F::Html, kOff }, { F::Ubb, kOn } },
            { { H::Sinaimg, false }, { H::SM, true }, { H::Upload, false } },
            { { F::Plain, false }, { F::Html, false }, { F::Ubb, true } } },
        { "two services on", { { H::Sinaimg, kOn }, { H::Upload, kOn } }, { { F::Html, kOn } },
            { { H::Sinaimg, true }, { H::SM, false }, { H::Upload, true } },
            { { F::Plain, false }, { F::Html, true }, { F::Ubb, false } } },
        { "only the exact word counts as on",
            { { H::Sinaimg, kOff }, { H::SM, QStringLiteral("1") }, { H::Upload, QString() } },
            { { F::Plain, kOff }, { F::Html, QStringLiteral("开") }, { F::Ubb, QStringLiteral("on") } }, sinaOnly,
            plainOnly },
    };

    for (const MarksCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own directory, so one case's file cannot leak into the next.
        QTemporaryDir dir;
        const SettingsFolder folder = FolderIn(dir);
        QByteArray before;
        // Only cases that have values create the folder and the file, so "no file at all" really
        // starts with nothing on disk. The bytes are saved so a rewrite can be detected later.
        if (!c.hostValues.empty() || !c.formatValues.empty()) {
            folder.EnsureSettingsFolder();
            for (const auto& [host, value] : c.hostValues)
                ASSERT_TRUE(folder.WriteSetting(kHostSection, HostKey(host), value));
            for (const auto& [format, value] : c.formatValues)
                ASSERT_TRUE(folder.WriteSetting(kFormatSection, FormatKey(format), value));
            QFile file(folder.FilePath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            before = file.readAll();
        }

        const FloatWindow window(folder);

        for (const auto& [host, marked] : c.hostMarks) {
            EXPECT_EQ(ActionNamed(window, HostKey(host))->isChecked(), marked) << HostKey(host).toStdString();
            // The action's check state and the window's own query must agree for every host.
            EXPECT_EQ(window.HostMarked(host), marked);
        }
        for (const auto& [format, marked] : c.formatMarks) {
            EXPECT_EQ(ActionNamed(window, FormatKey(format))->isChecked(), marked) << FormatKey(format).toStdString();
            EXPECT_EQ(window.FormatMarked(format), marked);
        }
        QFile file(folder.FilePath());
        // An empty snapshot means no file existed, so building the window must not create one.
        // Otherwise the file must still hold exactly the same bytes.
        if (before.isEmpty()) {
            EXPECT_FALSE(file.exists());
        } else {
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), before);
        }
    }
}

TEST_F(FloatWindowTest, EachMenuItemReportsItsChoiceWithoutMovingAnyMark)
{
    struct ItemCase
    {
        QString name;
        // A pointer to the SignalLog spy that this item must fire, so one loop can cover every
        // item.
        QSignalSpy SignalLog::*spy;
        std::optional<HostKind> host;
        std::optional<LinkFormat> format;
    };
    const ItemCase cases[] = {
        { QStringLiteral("添加"), &SignalLog::add, {}, {} },
        { QStringLiteral("复制"), &SignalLog::copy, {}, {} },
        { QStringLiteral("上传历史"), &SignalLog::history, {}, {} },
        { QStringLiteral("图床设置"), &SignalLog::serviceSettings, {}, {} },
        { QStringLiteral("退出"), &SignalLog::quit, {}, {} },
        { HostKey(HostKind::Sinaimg), &SignalLog::host, HostKind::Sinaimg, {} },
        { HostKey(HostKind::SM), &SignalLog::host, HostKind::SM, {} },
        { HostKey(HostKind::Upload), &SignalLog::host, HostKind::Upload, {} },
        { QStringLiteral("纯链接"), &SignalLog::format, {}, LinkFormat::Plain },
        { QStringLiteral("HTML"), &SignalLog::format, {}, LinkFormat::Html },
        { QStringLiteral("UBB"), &SignalLog::format, {}, LinkFormat::Ubb },
    };

    for (const ItemCase& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // A new window per case keeps one trigger from changing the starting marks of the next
        // case.
        FloatWindow window(FolderIn(m_dir)); // marks: 偷揉图床 and 纯链接
        SignalLog log(window);
        QAction* action = ActionNamed(window, c.name);
        ASSERT_NE(action, nullptr);
        // Host and format actions are checkable, and triggering such an action would normally flip
        // it. The state is saved to prove that it stays put.
        const bool markedBefore = action->isChecked();

        action->trigger();

        // Asserted so that the at(0) reads below are only reached when the signal really fired
        // once.
        ASSERT_EQ((log.*c.spy).count(), 1);
        EXPECT_EQ(log.Total(), 1);
        if (c.host) {
            // The first argument of the single emission must name the host behind the action.
            EXPECT_EQ(log.host.at(0).at(0).value<HostKind>(), *c.host);
        }
        if (c.format) {
            EXPECT_EQ(log.format.at(0).at(0).value<LinkFormat>(), *c.format);
        }
        // The selection, not the click, moves the marks.
        EXPECT_EQ(action->isChecked(), markedBefore);
        // Whatever was clicked, the default marks stay as they were.
        EXPECT_TRUE(window.HostMarked(HostKind::Sinaimg));
        EXPECT_FALSE(window.HostMarked(HostKind::SM));
        EXPECT_FALSE(window.HostMarked(HostKind::Upload));
        EXPECT_TRUE(window.FormatMarked(LinkFormat::Plain));
        EXPECT_FALSE(window.FormatMarked(LinkFormat::Html));
        EXPECT_FALSE(window.FormatMarked(LinkFormat::Ubb));
    }
}

TEST_F(FloatWindowTest, MarksFollowTheSelectionOperations)
{
    FloatWindow window(FolderIn(m_dir));

    // Marks set through the API, not by clicking. Setting one host does not clear another, so both
    // Sinaimg and SM are cleared here on purpose and Upload alone is left on.
    window.SetHostMark(HostKind::Sinaimg, false);
    window.SetHostMark(HostKind::Upload, true);
    window.SetFormatMark(LinkFormat::Plain, false);
    window.SetFormatMark(LinkFormat::Ubb, true);

    EXPECT_FALSE(ActionNamed(window, HostKey(HostKind::Sinaimg))->isChecked());
    EXPECT_FALSE(ActionNamed(window, HostKey(HostKind::SM))->isChecked());
    EXPECT_TRUE(ActionNamed(window, HostKey(HostKind::Upload))->isChecked());
    EXPECT_FALSE(ActionNamed(window, QStringLiteral("纯链接"))->isChecked());
    EXPECT_FALSE(ActionNamed(window, QStringLiteral("HTML"))->isChecked());
    EXPECT_TRUE(ActionNamed(window, QStringLiteral("UBB"))->isChecked());
}

TEST_F(FloatWindowTest, AddAndHostsCanBeWithdrawnAndPutBack)
{
    FloatWindow window(FolderIn(m_dir));
    // Hidden actions stay in the menu list, so only the visible ones are collected. This shows the
    // order is kept when an item is shown again.
    const auto visibleItems = [&] {
        QStringList texts;
        for (const QAction* action : window.Menu()->actions()) {
            if (action->isVisible())
                texts.append(action->text());
        }
        return texts;
    };

    window.SetItemVisible(FloatItem::Add, false);
    // Hiding Hosts hides the submenu's own entry in the menu, the 图床 caption.
    window.SetItemVisible(FloatItem::Hosts, false);
    EXPECT_EQ(visibleItems(), (QStringList { "复制", "格式", "图床设置", "上传历史", "退出" }));

    window.SetItemVisible(FloatItem::Hosts, true);
    EXPECT_EQ(visibleItems(), (QStringList { "复制", "图床", "格式", "图床设置", "上传历史", "退出" }));

    window.SetItemVisible(FloatItem::Add, true);
    EXPECT_EQ(visibleItems(), (QStringList { "添加", "复制", "图床", "格式", "图床设置", "上传历史", "退出" }));
}

TEST_F(FloatWindowTest, TheFaceIsTheBadgeLastShown)
{
    FloatWindow window(FolderIn(m_dir));
    // Starts with a badge other than the initial Drop, so the first check cannot pass by accident,
    // and ends on Drop to show the face can go back to it.
    const Badge badges[] = { Badge::Uploading, Badge::Failed, Badge::Done, Badge::Drop };

    for (Badge badge : badges) {
        SCOPED_TRACE(static_cast<int>(badge));
        window.ShowBadge(badge);
        EXPECT_EQ(window.CurrentBadge(), badge);

        // grab() renders the widget even though it is not shown. Both images are converted to
        // ARGB32 so pixel() values are compared in one format.
        const QImage face = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage picture = BadgePicture(badge).toImage().convertToFormat(QImage::Format_ARGB32);
        // The face is one pixel wider and taller than the badge. Comparing at the same coordinates
        // means the badge is drawn from the top-left corner.
        ASSERT_EQ(face.size(), QSize(105, 26));
        // Wherever the badge is opaque the face shows exactly its pixels.
        int opaque = 0;
        int differing = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (qAlpha(picture.pixel(x, y)) != 255)
                    continue;
                ++opaque;
                if (face.pixel(x, y) != picture.pixel(x, y))
                    ++differing;
            }
        }
        // More than 1300 of the 2600 badge pixels must be opaque, so the comparison cannot pass on
        // a nearly transparent picture.
        EXPECT_GT(opaque, 104 * 25 / 2);
        EXPECT_EQ(differing, 0);
    }
}

QMimeData* FileUrls(const QStringList& urls)
{
    // The caller takes ownership of the returned object. The tests wrap it in a unique_ptr.
    auto* mime = new QMimeData;
    QList<QUrl> list;
    for (const QString& url : urls)
        list.append(QUrl(url));
    mime->setUrls(list);
    return mime;
}

// Sends a drag onto the window and lets go; true when the window took the drag.
bool DragAndDrop(FloatWindow& window, const QMimeData* mime)
{
    // The point (20, 10) lies inside the 105 by 26 window. If the enter event is refused, no drop
    // is sent at all.
    QDragEnterEvent enter(QPoint(20, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(20, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    return drop.isAccepted();
}

TEST_F(FloatWindowTest, DroppedFilesAreReportedInTheirOrder)
{
    FloatWindow window(FolderIn(m_dir));
    SignalLog log(window);
    // Passed on in the system's own form (backslashes on Windows).
    const QString a = QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("a.png")));
    const QString b = QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("图 b.jpeg")));
    const QString c = QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("notes.txt")));
    // The URLs are listed in the order b, a, c, and the files are never created. The signal must
    // keep that order and carry the paths even though nothing exists on disk.
    std::unique_ptr<QMimeData> mime(FileUrls(
        { QUrl::fromLocalFile(b).toString(), QUrl::fromLocalFile(a).toString(), QUrl::fromLocalFile(c).toString() }));

    EXPECT_TRUE(DragAndDrop(window, mime.get()));

    ASSERT_EQ(log.dropped.count(), 1);
    // Every file is passed on, whatever its name: the intake decides what it takes.
    EXPECT_EQ(log.dropped.at(0).at(0).toStringList(), (QStringList { b, a, c }));
    EXPECT_EQ(log.Total(), 1);
}

TEST_F(FloatWindowTest, DropsOfAnythingButLocalFilesAreRefused)
{
    FloatWindow window(FolderIn(m_dir));
    SignalLog log(window);
    std::unique_ptr<QMimeData> web(FileUrls({ QStringLiteral("https://example.org/a.png") }));
    // One local file next to a web URL makes the whole drag refused, not just the web part.
    std::unique_ptr<QMimeData> mixed(FileUrls({ QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("a.png"))).toString(),
        QStringLiteral("https://example.org/b.png") }));
    auto text = std::make_unique<QMimeData>();
    // Plain text that looks like a path carries no URLs and so is refused as well.
    text->setText(QStringLiteral("/tmp/a.png"));

    EXPECT_FALSE(DragAndDrop(window, web.get()));
    EXPECT_FALSE(DragAndDrop(window, mixed.get()));
    EXPECT_FALSE(DragAndDrop(window, text.get()));
    EXPECT_EQ(log.Total(), 0);
}

class ShownFloatWindowTest : public FloatWindowTest
{
protected:
    void SetUp() override
    {
        // The window is shown and exposed before the log is attached, so any signal emitted while
        // showing is not counted. m_start is taken only after the window has its final position.
        m_window = std::make_unique<FloatWindow>(FolderIn(m_dir));
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        m_log = std::make_unique<SignalLog>(*m_window);
        m_start = m_window->pos();
    }
    // The popup menu is hidden so that it does not outlive the window it belongs to.
    void TearDown() override { m_window->Menu()->hide(); }

    void Send(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint local, QPoint global)
    {
        // Local and global points are given separately, because dragging depends on global
        // positions while the window moves.
        QMouseEvent event(type, QPointF(local), QPointF(global), button, held, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &event);
    }
    void Press(QPoint global) { Send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, Local(global), global); }
    void MoveHeld(QPoint global) { Send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, Local(global), global); }
    void Release(QPoint global)
    {
        Send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, Local(global), global);
    }
    // Uses the window's position at the moment of the call, so later moves in a drag get local
    // points relative to where the window is now.
    QPoint Local(QPoint global) const { return global - m_window->pos(); }

    std::unique_ptr<FloatWindow> m_window;
    std::unique_ptr<SignalLog> m_log;
    QPoint m_start;
};

TEST_F(ShownFloatWindowTest, RightPressPopsTheMenuUpAtTheCursor)
{
    ASSERT_FALSE(m_window->Menu()->isVisible());
    const QPoint global = m_start + QPoint(30, 12);

    // The local point and the global point describe the same spot, (30, 12) inside the window.
    Send(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, QPoint(30, 12), global);

    EXPECT_TRUE(m_window->Menu()->isVisible());
    EXPECT_EQ(m_log->Total(), 0);
    EXPECT_EQ(m_window->pos(), m_start);
}

TEST_F(ShownFloatWindowTest, DoubleClickAsksForTheMainWindowAndMovesNothing)
{
    // A double click is also a press and release at the same place, so it must neither move the
    // window nor open the menu.
    QTest::mouseDClick(m_window.get(), Qt::LeftButton, {}, QPoint(40, 10));

    EXPECT_EQ(m_log->showMain.count(), 1);
    EXPECT_EQ(m_log->Total(), 1);
    EXPECT_EQ(m_window->pos(), m_start);
    EXPECT_FALSE(m_window->Menu()->isVisible());
}

TEST_F(ShownFloatWindowTest, APressThatDoesNotMoveIsNoDrag)
{
    const QPoint grip = m_start + QPoint(50, 13);

    Press(grip);
    MoveHeld(grip);
    // A one-pixel move while the button is held must not start a drag.
    MoveHeld(grip + QPoint(1, 0)); // a shaking hand
    Release(grip + QPoint(1, 0));

    EXPECT_EQ(m_window->pos(), m_start);
    EXPECT_EQ(m_log->Total(), 0);
}

TEST_F(ShownFloatWindowTest, LeftDragMovesTheWindowWithTheCursorUntilReleased)
{
    const QPoint grip = m_start + QPoint(50, 13);

    Press(grip);
    MoveHeld(grip + QPoint(-40, 30));
    // Polls while processing events, for up to a second, because the new position may take effect
    // only after event processing. The window must shift by the cursor's own offset.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_window->pos() == m_start + QPoint(-40, 30); }, 1000))
        << m_window->pos().x() << "," << m_window->pos().y();
    MoveHeld(grip + QPoint(-100, 60));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_window->pos() == m_start + QPoint(-100, 60); }, 1000));
    Release(grip + QPoint(-100, 60));

    // Without the button held the cursor no longer carries the window.
    const QPoint dropped = m_window->pos();
    // A move with no button held, far from the grip, must leave the window where the release left
    // it.
    Send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, QPoint(5, 5), grip + QPoint(-300, 100));
    EXPECT_EQ(m_window->pos(), dropped);
    EXPECT_EQ(m_log->Total(), 0);
}

// The float window stays until 退出: with the main window hidden and no tray it is the only
// way back, so neither Alt+F4 nor the window manager's close takes it away.
TEST_F(FloatWindowTest, ACloseRequestLeavesItOpen)
{
    FloatWindow window(FolderIn(m_dir));
    // Open() shows the window. It must be exposed before the close attempt, so that the test shows
    // close being refused rather than nothing being shown.
    window.Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // QWidget::close() returns false when the close event is ignored, which is how the window
    // refuses.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    // A close event sent directly must also come back ignored, and the window must stay visible.
    QCloseEvent request;
    QApplication::sendEvent(&window, &request);
    EXPECT_FALSE(request.isAccepted());
    EXPECT_TRUE(window.isVisible());
}

} // namespace
} // namespace skysail
