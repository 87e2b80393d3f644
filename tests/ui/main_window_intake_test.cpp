#include "ui/main_window.h"

#include "support/picture_fixtures.h"
#include "support/platform_skip.h"
#include "support/qt_printers.h"
#include "support/recording_prompts.h"
#include "support/special_files.h"
#include "support/window_helpers.h"
#include "ui/file_intake.h"
#include "ui/link_list.h"
#include "ui/network_box.h"
#include "upload/upload_passes.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QImageWriter>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace skysail {
namespace {

QByteArray Picture(const char* format, QSize size = QSize(300, 200))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(qRgb(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

// A JPEG whose frame header claims 20000 by 10000 pixels (200 megapixels) over a few bytes
// of data: decoding it whole would take 600 MB.
QByteArray HugeClaimingJpeg()
{
    QByteArray bytes = Picture("jpg", QSize(16, 16));
    const qsizetype frame = bytes.indexOf("\xFF\xC0");
    if (frame >= 0) {
        const char dimensions[] = { 0x27, 0x10, 0x4E, 0x20 }; // height 10000, width 20000
        bytes.replace(frame + 5, 4, QByteArray(dimensions, 4));
    }
    return bytes;
}

class MainWindowIntake : public ::testing::Test
{
protected:
    MainWindow& Window()
    {
        if (!m_window)
            m_window = std::make_unique<MainWindow>(
                SettingsFolder(m_dir.filePath(QStringLiteral("Skysail"))), m_prompts, m_intake, &m_float);
        return *m_window;
    }
    template <typename T> T* Find(const char* name)
    {
        T* found = Window().findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QTreeWidget* FileList() { return Find<QTreeWidget>("超级列表框_文件列表框"); }
    QStringList FileRows()
    {
        QStringList rows;
        for (int i = 0; i < FileList()->topLevelItemCount(); ++i)
            rows.append(FileList()->topLevelItem(i)->text(0));
        return rows;
    }

    QString File(const QString& name, const QByteArray& bytes)
    {
        // In the system's own form, as the intake hands paths on (backslashes on Windows).
        const QString path = QDir::toNativeSeparators(m_dir.filePath(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        file.write(bytes);
        return path;
    }

    // Drops the paths on the window as a file manager would; whether the window took it.
    bool Drop(const QStringList& paths) { return test::DropFilesOn(Window(), paths, QPoint(400, 200)); }
    bool ThumbnailsLanded()
    {
        return QTest::qWaitFor([this] { return Window().Intake().PendingThumbnails() == 0; }, 20000);
    }

    QTemporaryDir m_dir;
    test::RecordingPrompts m_prompts;
    IntakeState m_intake;
    test::RecordingFloat m_float;
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(MainWindowIntake, ADropTakesPicturesInWithNamesThumbnailsAndTheDropBadge)
{
    const QString a = File(QStringLiteral("a.png"), Picture("png"));
    const QString b = File(QStringLiteral("图 片 b.jpg"), Picture("jpg"));
    ASSERT_TRUE(Drop({ a, b }));
    ASSERT_TRUE(ThumbnailsLanded());

    EXPECT_EQ(FileRows(), QStringList({ "a.png", "图 片 b.jpg" }));
    EXPECT_EQ(m_intake.pendingImages, QStringList({ a, b }));
    EXPECT_EQ(m_intake.lastDroppedExtension, QStringLiteral("jpg"));
    EXPECT_EQ(Window().windowTitle(), QStringLiteral("图 片 b.jpg"));
    EXPECT_EQ(m_float.badges, QList<Badge>({ Badge::Drop, Badge::Drop }));
    EXPECT_EQ(Find<QLabel>("透明标签_状态")->text(), QStringLiteral("  |   状态：等待上传"));
    const QImage thumbnail = FileList()->topLevelItem(0)->icon(0).pixmap(100, 100).toImage();
    EXPECT_EQ(thumbnail.size(), QSize(100, 100));
    EXPECT_EQ(thumbnail.pixelColor(50, 50), QColor(40, 120, 200)); // the picture, fitted and centred
    EXPECT_EQ(thumbnail.pixelColor(50, 5).alpha(), 0); // 300 by 200 leaves bands above and below
    EXPECT_EQ(m_prompts.waits, QList<int>({ 2000 }));
    EXPECT_FALSE(Find<QLabel>("透明标签_加1")->isVisibleTo(&Window()));
    for (const char* name : { "超级按钮_上传", "超级按钮_清空", "超级按钮_水印" })
        EXPECT_TRUE(Find<QWidget>(name)->isEnabled()) << name;
    EXPECT_TRUE(m_prompts.messages.isEmpty());
}

TEST_F(MainWindowIntake, ARefusedFileEndsTheDropWithTheMessageAndNothingPending)
{
    const struct
    {
        QStringList names;
        QStringList rows;
        const char* extension;
    } cases[] = {
        { { "a.jpg", "b.txt", "c.png" }, { "a.jpg" }, "txt" }, { { "photo.JPG" }, {}, "JPG" },
        { { "a.png", "README" }, { "a.png" }, nullptr }, // without a dot: the whole path
    };
    for (const auto& c : cases) {
        m_prompts.messages.clear();
        QStringList paths;
        for (const QString& name : c.names)
            paths.append(File(name, Picture("png")));
        ASSERT_TRUE(Drop(paths));
        EXPECT_EQ(FileRows(), c.rows);
        EXPECT_TRUE(m_intake.pendingImages.isEmpty());
        EXPECT_EQ(m_intake.lastDroppedExtension, c.extension ? QString::fromLatin1(c.extension) : paths.last());
        ASSERT_EQ(m_prompts.messages.size(), 1);
        EXPECT_EQ(m_prompts.messages[0].text, QStringLiteral("您拖入的不是图片！"));
        EXPECT_EQ(m_prompts.messages[0].icon, PromptIcon::Error);
        EXPECT_TRUE(Find<QWidget>("超级按钮_上传")->isEnabled());
        EXPECT_TRUE(Find<QWidget>("超级按钮_清空")->isEnabled());
        EXPECT_FALSE(Find<QLabel>("透明标签_加1")->isVisibleTo(&Window()));
    }
}

// Files that are no pictures under a picture's name keep their rows and entries, with an
// empty thumbnail; the service later says what it makes of them.
TEST_F(MainWindowIntake, BrokenAndHostileFilesKeepTheirRowsWithEmptyThumbnails)
{
    QDir(m_dir.path()).mkdir(QStringLiteral("folder.jpg"));
    const QStringList paths = {
        QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("missing.png"))),
        File(QStringLiteral("corrupt.jpg"), QByteArray("\xFF\xD8\xFF\xE0 not a picture at all", 26)),
        File(QStringLiteral("huge.jpg"), HugeClaimingJpeg()),
        QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("folder.jpg"))),
    };
    ASSERT_TRUE(Drop(paths));
    ASSERT_TRUE(ThumbnailsLanded());
    EXPECT_EQ(FileRows(), QStringList({ "missing.png", "corrupt.jpg", "huge.jpg", "folder.jpg" }));
    EXPECT_EQ(m_intake.pendingImages, paths);
    for (int i : { 0, 3 }) {
        const QImage thumbnail = FileList()->topLevelItem(i)->icon(0).pixmap(100, 100).toImage();
        EXPECT_EQ(thumbnail.pixelColor(50, 50).alpha(), 0) << i;
    }
}

// Thumbnails are made off the UI thread; one that lands after its list was emptied and
// refilled must not decorate a row of the new list.
TEST_F(MainWindowIntake, ThumbnailsOfAnEmptiedListLandNowhere)
{
    QStringList paths;
    for (int i = 0; i < 30; ++i)
        paths.append(File(QStringLiteral("p%1.png").arg(i), Picture("png", QSize(1200, 900))));
    ASSERT_TRUE(Drop(paths));
    QTest::mouseClick(Find<QPushButton>("超级按钮_清空"), Qt::LeftButton);
    Window().Intake().TakeFloatDrop(paths.mid(0, 3)); // rows only, no pass
    ASSERT_TRUE(ThumbnailsLanded());
    ASSERT_EQ(FileList()->topLevelItemCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(FileList()->topLevelItem(i)->icon(0).isNull()) << i;
}

TEST_F(MainWindowIntake, AThousandFilesAreAllListed)
{
    const QByteArray png = Picture("png", QSize(8, 8));
    QStringList paths;
    for (int i = 0; i < 1000; ++i)
        paths.append(File(QStringLiteral("p%1.png").arg(i), png));
    ASSERT_TRUE(Drop(paths));
    EXPECT_EQ(FileList()->topLevelItemCount(), 1000);
    EXPECT_TRUE(ThumbnailsLanded());
    EXPECT_EQ(m_intake.pendingImages.size(), 1000);
}

TEST_F(MainWindowIntake, DialogIntakeFillsTheListAndCancelKeepsEverything)
{
    const QString a = File(QStringLiteral("a.png"), Picture("png"));
    const QString b = File(QStringLiteral("b.gif"), Picture("png"));
    // The dialog answers with Qt's "/" separators; the intake takes the system's own form.
    m_prompts.nextFiles.append({ QDir::fromNativeSeparators(a), QDir::fromNativeSeparators(b) });
    Find<QAction>("添加图片")->trigger();
    EXPECT_EQ(FileRows(), QStringList({ "a.png", "b.gif" }));
    EXPECT_EQ(m_intake.pendingImages, QStringList({ a, b }));
    // No extension check, no badge, no counter.
    EXPECT_TRUE(m_float.badges.isEmpty());
    EXPECT_TRUE(m_prompts.messages.isEmpty());

    Find<QAction>("添加图片")->trigger(); // cancelled: no files queued
    EXPECT_EQ(m_prompts.dialogs.size(), 2);
    EXPECT_EQ(FileRows(), QStringList({ "a.png", "b.gif" }));
    EXPECT_EQ(m_intake.pendingImages, QStringList({ a, b }));
}

TEST_F(MainWindowIntake, TheNetworkBoxHoldsOneAddressPerLine)
{
    Window().show();
    auto* box = Find<NetworkBox>("编辑框_网络图片");
    auto* mode = Find<QCheckBox>("选择框_网络图片");
    QTest::mouseClick(mode, Qt::LeftButton);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->width(), 681);
    EXPECT_TRUE(m_intake.pendingImages.isEmpty()); // the placeholder counts as empty

    QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(box, &focusIn);
    EXPECT_EQ(box->Text(), QString());
    QTest::keyClicks(box, QStringLiteral("http://a/1.png"));
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClicks(box, QStringLiteral("http://a/2.png"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->Text(), QStringLiteral("http://a/1.png\r\n\r\nhttp://a/2.png\r\n"));
    EXPECT_EQ(m_intake.pendingImages, QStringList({ "http://a/1.png", "", "http://a/2.png" }));

    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(box->textCursor().hasSelection());
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(box->textCursor().selectionStart(), 0);
    EXPECT_EQ(box->textCursor().selectionEnd(), box->toPlainText().size());

    box->SetText(QString());
    QFocusEvent focusOut(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(box, &focusOut);
    EXPECT_EQ(box->width(), 204);
    EXPECT_TRUE(box->HoldsPlaceholder());
    EXPECT_TRUE(m_intake.pendingImages.isEmpty());

    // Unticking hides the box and empties it; both lists are cleared either way.
    Window().Links()->InsertTop(QStringLiteral("x"));
    QTest::mouseClick(mode, Qt::LeftButton);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(Window().Links()->topLevelItemCount(), 0);
}

// Ten megabytes of addresses, one long line among them, stay usable.
TEST_F(MainWindowIntake, AHugeAddressTextBecomesItsLines)
{
    QString text;
    for (int i = 0; i < 100000; ++i)
        text += QStringLiteral("http://127.0.0.1/%1.png\r\n").arg(i, 70, 10, QLatin1Char('0'));
    text += QString(1000000, u'x');
    Find<NetworkBox>("编辑框_网络图片")->SetText(text);
    EXPECT_EQ(m_intake.pendingImages.size(), 100001);
    EXPECT_EQ(m_intake.pendingImages.last().size(), 1000000);
}

TEST_F(MainWindowIntake, TheHeadingButtonsAndTheClearButton)
{
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    const int openedAtStart = m_float.opened;
    EXPECT_EQ(openedAtStart, 1); // the start-up step opens the float window

    QTest::mouseClick(Find<QToolButton>("个性化"), Qt::LeftButton);
    EXPECT_TRUE(Window().isVisible());
    QTest::mouseClick(Find<QToolButton>("菜单"), Qt::LeftButton);
    EXPECT_TRUE(Find<QWidget>("编辑框_网络图片")->isVisible());

    auto* previewBox = Find<QCheckBox>("选择框1");
    QTest::mouseClick(previewBox, Qt::LeftButton);
    EXPECT_TRUE(Find<QLabel>("图片框_预览图")->isVisible());
    QTest::mouseClick(previewBox, Qt::LeftButton);
    EXPECT_FALSE(Find<QLabel>("图片框_预览图")->isVisible());

    const QString a = File(QStringLiteral("a.png"), Picture("png"));
    ASSERT_TRUE(Drop({ a }));
    Window().Links()->InsertTop(QStringLiteral("http://x/1.png"));
    m_float.badges.clear();
    QTest::mouseClick(Find<QPushButton>("超级按钮_清空"), Qt::LeftButton);
    EXPECT_EQ(FileList()->topLevelItemCount(), 0);
    EXPECT_EQ(Window().Links()->topLevelItemCount(), 0);
    EXPECT_TRUE(m_intake.pendingImages.isEmpty());
    EXPECT_EQ(m_float.badges, QList<Badge>({ Badge::Drop }));
    EXPECT_EQ(Find<QLabel>("透明标签_状态")->text(), QStringLiteral("  |   状态：等待上传"));

    QTest::mouseClick(Find<QToolButton>("关闭"), Qt::LeftButton);
    EXPECT_FALSE(Window().isVisible());
    EXPECT_EQ(m_float.opened, openedAtStart + 1);
    Window().show();
    Window().close(); // the system's close also only hides
    EXPECT_FALSE(Window().isVisible());
}

// With 网络图片 ticked the address box covers both lists, and a drop there lands on the box
// (Qt gives a drag to the widget under the cursor). Files are still the window's intake: the
// box goes away and the files are taken in; dragged text is typed into the box.
TEST_F(MainWindowIntake, FilesDroppedOnTheShownAddressBoxAreTakenIn)
{
    Window().show();
    auto* box = Find<NetworkBox>("编辑框_网络图片");
    QTest::mouseClick(Find<QCheckBox>("选择框_网络图片"), Qt::LeftButton);
    ASSERT_TRUE(box->isVisible());
    QWidget* under = test::DropTargetAt(Window(), QPoint(400, 200));
    ASSERT_TRUE(under == box || box->isAncestorOf(under)); // the drop below goes to the box

    const QString a = File(QStringLiteral("a.png"), Picture("png"));
    ASSERT_TRUE(Drop({ a }));
    EXPECT_FALSE(Find<QCheckBox>("选择框_网络图片")->isChecked());
    EXPECT_FALSE(box->isVisible());
    EXPECT_TRUE(box->HoldsPlaceholder());
    EXPECT_EQ(m_intake.pendingImages, QStringList({ a }));
    EXPECT_EQ(FileRows(), QStringList({ "a.png" }));
    EXPECT_TRUE(ThumbnailsLanded());

    QTest::mouseClick(Find<QCheckBox>("选择框_网络图片"), Qt::LeftButton);
    box->SetText(QString());
    QMimeData text;
    text.setText(QStringLiteral("http://a.test/1.png"));
    EXPECT_TRUE(test::DropOn(Window(), text, QPoint(400, 200)));
    EXPECT_EQ(box->Text(), QStringLiteral("http://a.test/1.png"));
    EXPECT_EQ(m_intake.pendingImages, QStringList({ "http://a.test/1.png" }));
    EXPECT_TRUE(box->isVisible());
}

// 菜单 shows the box; once it is widened it lies over the link list too, not under it.
TEST_F(MainWindowIntake, TheShownBoxLiesInFrontOfBothLists)
{
    Window().show();
    auto* box = Find<NetworkBox>("编辑框_网络图片");
    const auto inBox = [&](QPoint at) {
        QWidget* under = Window().childAt(at);
        return under == box || box->isAncestorOf(under);
    };
    QTest::mouseClick(Find<QToolButton>("菜单"), Qt::LeftButton);
    ASSERT_TRUE(box->isVisible());
    EXPECT_TRUE(inBox(QPoint(100, 200)));
    EXPECT_FALSE(inBox(QPoint(400, 200))); // narrow: the link list shows beside it

    QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(box, &focusIn);
    ASSERT_EQ(box->width(), 681);
    EXPECT_TRUE(inBox(QPoint(400, 200)));
    EXPECT_TRUE(inBox(QPoint(680, 400)));
}

// Each file row carries the whole path as its tooltip: names cut off at the list's edge
// can still be told apart.
TEST_F(MainWindowIntake, FileRowsShowTheirWholePathAsTooltip)
{
    const QString longName = QString(80, u'长') + QStringLiteral(".png");
    const QString a = File(longName, Picture("png"));
    const QString b = File(QStringLiteral("b.jpg"), Picture("jpg"));
    ASSERT_TRUE(Drop({ a, b }));
    ASSERT_TRUE(ThumbnailsLanded());
    ASSERT_EQ(FileList()->topLevelItemCount(), 2);
    EXPECT_EQ(FileList()->topLevelItem(0)->toolTip(0), a);
    EXPECT_EQ(FileList()->topLevelItem(1)->toolTip(0), b);

    Window().Intake().TakeFloatDrop({ b, a });
    ASSERT_EQ(FileList()->topLevelItemCount(), 2);
    EXPECT_EQ(FileList()->topLevelItem(1)->toolTip(0), a);
}

// A drop carries its files one by one, and so does everything after it: a name holding CR LF
// stays one (refused) name instead of two paths, the second a file nobody dropped. A relative
// path, which would name a file in the program's working folder, is refused too. Each refused
// row says why; the rest of the drop is taken in.
TEST_F(MainWindowIntake, NamesThatCouldUploadAnotherFileAreRefusedOnTheirRow)
{
    SKIP_ON_WINDOWS("a Windows file name holds no line break, so no such file can be dropped");
    const QString privateFile = File(QStringLiteral("private.png"), Picture("png"));
    const QString tricky = File(QStringLiteral("holiday.png\r\nprivate.png"), Picture("png"));
    const QString fine = File(QStringLiteral("fine.png"), Picture("png"));
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(tricky), QUrl(QStringLiteral("file:private.png")), QUrl::fromLocalFile(fine) });
    ASSERT_TRUE(test::DropOn(Window(), data, QPoint(400, 200)));
    ASSERT_TRUE(ThumbnailsLanded());

    EXPECT_EQ(m_intake.pendingImages, QStringList({ fine }));
    EXPECT_FALSE(m_intake.pendingImages.contains(privateFile));
    EXPECT_EQ(FileRows(),
        QStringList({ QStringLiteral("holiday.png␍␊private.png（未收入：文件名含控制字符）"),
            QStringLiteral("private.png（未收入：不是完整路径）"), QStringLiteral("fine.png") }));
    EXPECT_TRUE(FileList()->topLevelItem(0)->toolTip(0).endsWith(QStringLiteral("文件名含控制字符")));
    EXPECT_TRUE(m_prompts.messages.isEmpty());

    // The same through the open dialog, and on the float window, whose drop then uploads
    // nothing at all.
    m_prompts.nextFiles.append({ tricky, fine });
    Find<QAction>("添加图片")->trigger();
    EXPECT_EQ(m_intake.pendingImages, QStringList({ fine }));
    EXPECT_EQ(FileList()->topLevelItemCount(), 2);
    EXPECT_FALSE(Window().Intake().TakeFloatDrop({ fine, tricky }));
    EXPECT_TRUE(m_intake.pendingImages.isEmpty());
    EXPECT_EQ(FileRows(), QStringList({ "fine.png", "holiday.png␍␊private.png（未收入：文件名含控制字符）" }));
}

// A FIFO named like a picture would block whatever reads it; a picture bomb would take
// hundreds of megabytes to decode. Both keep their rows, without a picture, and the drop ends
// at once; the row's tooltip says why there is no picture.
TEST_F(MainWindowIntake, FifosAndPictureBombsGetRowsWithoutPictures)
{
    const QString fifo = test::MakeNonRegularEntry(m_dir.path(), QStringLiteral("pipe.png"));
    ASSERT_FALSE(fifo.isEmpty());
    const QString bomb = File(QStringLiteral("bomb.png"), test::GifClaiming(12000, 12000));
    const QString fine = File(QStringLiteral("fine.png"), Picture("png"));
    ASSERT_TRUE(Drop({ fifo, bomb, fine }));
    ASSERT_TRUE(ThumbnailsLanded());
    EXPECT_EQ(FileRows(), QStringList({ QFileInfo(fifo).fileName(), "bomb.png", "fine.png" }));
    EXPECT_EQ(m_intake.pendingImages, QStringList({ fifo, bomb, fine }));
    const auto row = [this](int i) { return FileList()->topLevelItem(i); };
    EXPECT_TRUE(row(0)->toolTip(0).endsWith(QStringLiteral("无法读取该文件")));
    EXPECT_TRUE(row(1)->toolTip(0).endsWith(QStringLiteral("图片过大，不显示缩略图")));
    EXPECT_EQ(row(2)->toolTip(0), fine);
    for (int i : { 0, 1 })
        EXPECT_EQ(row(i)->icon(0).pixmap(100, 100).toImage().pixelColor(50, 50).alpha(), 0) << i;
    EXPECT_EQ(row(2)->icon(0).pixmap(100, 100).toImage().pixelColor(50, 50), QColor(40, 120, 200));
}

} // namespace
} // namespace skysail
