/*
 * Tests WatermarkWindow, which is built from three parts: a SettingsFolder on a temporary
 * directory, recording prompts that queue dialog answers and log messages, and an intake state
 * that holds the last dropped extension. Besides the watermark file on disk, the window works on
 * process-wide values that are read and set through WatermarkSwitch and WatermarkPicture, so every
 * test resets both before and after it runs. A choice flows from a press on the picture box to the
 * file dialog, then to reading and checking off the UI thread, and ends with ChoiceEnded. Tests
 * wait for that signal before they look at the file, the shared picture or the shown pixmap.
 */
#include "ui/watermark_window.h"

#include "services/image_prep.h"
#include "settings/settings_keys.h"
#include "settings/watermark_state.h"
#include "support/picture_fixtures.h"
#include "support/qt_printers.h"
#include "support/recording_prompts.h"
#include "support/special_files.h"
#include "upload/intake_rules.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace skysail {
namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // A missing or unopenable file reads as empty, so an empty result alone does not tell a
    // missing file from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray Encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The save result is not checked; a failed encode leaves the bytes empty.
    image.save(&buffer, format);
    return bytes;
}

QImage Picture(int width, int height, QColor colour)
{
    // RGB888 has no alpha channel; the tests assert that its BMP encoding comes out at 24 bits
    // before they rely on it.
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

int BitsPerPixel(const QByteArray& bmp)
{
    // Reads the little-endian bit count at bytes 28 and 29, which sit in the info header after the
    // 14-byte file header; anything shorter than 30 bytes gives 0.
    return bmp.size() < 30 ? 0 : static_cast<uchar>(bmp[28]) | static_cast<uchar>(bmp[29]) << 8;
}

class WatermarkWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The switch and the picture are process-wide, so leftovers from another test would change
        // what a new window shows and ticks.
        SetWatermarkSwitch({});
        SetWatermarkPicture({});
    }
    void TearDown() override
    {
        SetWatermarkSwitch({});
        SetWatermarkPicture({});
    }

    QString Fixture(const QString& name, const QByteArray& bytes)
    {
        // Picked files go in a subfolder of the temporary directory, and one test also uses that
        // subfolder as a path that is not a file.
        const QString path = m_dir.filePath(QStringLiteral("picked/") + name);
        QDir().mkpath(m_dir.filePath(QStringLiteral("picked")));
        WriteAll(path, bytes);
        return path;
    }

    QByteArray WatermarkFile() const { return ReadAll(m_folder.WatermarkPath()); }
    QString SavedSwitch() const { return m_folder.ReadSetting(kWatermarkSection, kWatermarkKey); }

    static QLabel* PictureBox(const WatermarkWindow& window) { return window.findChild<QLabel*>("图片框1"); }
    static QCheckBox* SwitchBox(const WatermarkWindow& window) { return window.findChild<QCheckBox*>("选择框1"); }
    static QImage Shown(const WatermarkWindow& window) { return PictureBox(window)->pixmap().toImage(); }
    // Presses the picture; when the dialog is answered with a file, waits until the window
    // has dealt with it (it reads the file off the UI thread).
    void PressPicture(WatermarkWindow& window)
    {
        // An empty queue, or an empty first answer, counts as unanswered here, and no wait is made
        // for it.
        const bool answered = !m_prompts.nextFiles.isEmpty() && !m_prompts.nextFiles.first().isEmpty();
        // The spy exists before the click, so an emission during the click is still counted.
        QSignalSpy ended(&window, &WatermarkWindow::ChoiceEnded);
        QTest::mouseClick(PictureBox(window), Qt::LeftButton, {}, QPoint(30, 30));
        if (answered) {
            ASSERT_TRUE(ended.wait(10000));
        }
    }

    QTemporaryDir m_dir;
    // Declared after m_dir, so it is built from a directory that already exists; reordering the
    // two members would break that.
    const SettingsFolder m_folder { m_dir.path() };
    test::RecordingPrompts m_prompts;
    IntakeState m_intake;
};

TEST_F(WatermarkWindowTest, HasItsControlsAtTheirPlaces)
{
    WatermarkWindow window(m_folder, m_prompts, m_intake);
    EXPECT_EQ(window.size(), QSize(380, 250));
    EXPECT_EQ(window.windowTitle(), "单击图片更换水印");
    // The picture box starts one pixel left of the window's edge, and the group box with the
    // switch sits inside the picture box.
    EXPECT_EQ(PictureBox(window)->geometry(), QRect(-1, 0, 376, 221));
    auto* frame = window.findChild<QGroupBox*>("分组框1");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->parentWidget(), PictureBox(window));
    EXPECT_EQ(frame->geometry(), QRect(283, 187, 92, 32));
    EXPECT_EQ(SwitchBox(window)->parentWidget(), frame);
    EXPECT_EQ(SwitchBox(window)->geometry(), QRect(9, 9, 76, 18));
    EXPECT_EQ(SwitchBox(window)->text(), "启用水印");
}

TEST_F(WatermarkWindowTest, OpensTickedExactlyWhenTheSwitchIsOn)
{
    const struct
    {
        QString value;
        bool ticked;
    } cases[] = { { "开启", true }, { "关闭", false }, { "", false }, { "1", false }, { "开启 ", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        SetWatermarkSwitch(c.value);
        WatermarkWindow window(m_folder, m_prompts, m_intake);
        EXPECT_EQ(SwitchBox(window)->isChecked(), c.ticked);
        EXPECT_EQ(WatermarkSwitch(), c.value) << "opening changes no switch";
    }
    // No case creates the settings file, so reading the switch never writes it back.
    EXPECT_FALSE(QFile::exists(m_folder.FilePath())) << "opening writes no setting";
}

TEST_F(WatermarkWindowTest, ShowsTheWatermarkFileAndMakesItTheWatermarkPicture)
{
    const QByteArray own = Encoded(Picture(120, 40, Qt::red), "PNG");
    WriteAll(m_folder.WatermarkPath(), own);
    WatermarkWindow window(m_folder, m_prompts, m_intake);
    // The file as it lies on disk becomes both the shown picture and the picture used for uploads.
    EXPECT_EQ(Shown(window).size(), QSize(120, 40));
    EXPECT_EQ(Shown(window).pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(WatermarkPicture(), own) << "taken as it is, not normalised";
    EXPECT_EQ(WatermarkFile(), own);
}

TEST_F(WatermarkWindowTest, ShowsTheBuiltInPictureForAMissingOrEmptyFileAndWritesNothing)
{
    QByteArray builtIn = BuiltInWatermark();
    // The expected bytes are taken after CheckImage has been run on the built-in picture.
    CheckImage(builtIn);
    ASSERT_FALSE(builtIn.isEmpty());
    for (const bool emptyFile : { false, true }) {
        SCOPED_TRACE(emptyFile ? "empty file" : "no file");
        QFile::remove(m_folder.WatermarkPath());
        if (emptyFile)
            WriteAll(m_folder.WatermarkPath(), {});
        WatermarkWindow window(m_folder, m_prompts, m_intake);
        EXPECT_EQ(Shown(window).size(), QSize(273, 80));
        // What is shown is what uploads get stamped with, never nothing.
        EXPECT_EQ(WatermarkPicture(), builtIn);
        // The empty file stays where it was and a missing one is not created: falling back to the
        // built-in picture writes nothing.
        EXPECT_EQ(QFile::exists(m_folder.WatermarkPath()), emptyFile);
        EXPECT_EQ(WatermarkFile(), QByteArray());
    }
}

TEST_F(WatermarkWindowTest, AChosenPngIsShownAndLandsAsA24BitBmp)
{
    WriteAll(m_folder.WatermarkPath(), Encoded(Picture(50, 50, Qt::red), "BMP"));
    m_prompts.nextFiles.append({ Fixture("mark.png", Encoded(Picture(90, 30, Qt::blue), "PNG")) });
    WatermarkWindow window(m_folder, m_prompts, m_intake);
    window.show();
    PressPicture(window);

    // The dialog was asked once, with exactly one filter string of label, bar and patterns.
    ASSERT_EQ(m_prompts.filters, QStringList { "图片格式(*.jpg;*.bmp;*.png)|*.jpg;*.bmp;*.png" });
    const QByteArray stored = WatermarkFile();
    EXPECT_TRUE(stored.startsWith("BM"));
    // The PNG choice replaces the old 50 by 50 BMP with a 24-bit BMP of the new 90 by 30 picture,
    // and those same bytes become the upload picture.
    EXPECT_EQ(BitsPerPixel(stored), 24);
    const QImage decoded = QImage::fromData(stored);
    EXPECT_EQ(decoded.size(), QSize(90, 30));
    EXPECT_EQ(decoded.pixelColor(10, 10), QColor(Qt::blue));
    EXPECT_EQ(WatermarkPicture(), stored);
    EXPECT_EQ(Shown(window).size(), QSize(90, 30));
    EXPECT_EQ(Shown(window).pixelColor(10, 10), QColor(Qt::blue));
    EXPECT_TRUE(m_prompts.messages.isEmpty());
    EXPECT_FALSE(QFile::exists(m_folder.FilePath())) << "a new picture leaves the switch alone";
}

TEST_F(WatermarkWindowTest, AChosen24BitBmpIsStoredByteForByte)
{
    const QByteArray bmp = Encoded(Picture(33, 17, Qt::green), "BMP");
    ASSERT_EQ(BitsPerPixel(bmp), 24);
    m_prompts.nextFiles.append({ Fixture("mark.bmp", bmp) });
    WatermarkWindow window(m_folder, m_prompts, m_intake);
    window.show();
    PressPicture(window);
    // A BMP that is already 24 bits is stored without being encoded again.
    EXPECT_EQ(WatermarkFile(), bmp);
    EXPECT_EQ(WatermarkPicture(), bmp);
    EXPECT_EQ(Shown(window).size(), QSize(33, 17));
}

TEST_F(WatermarkWindowTest, AFileThatIsNoUsablePictureChangesNothingAndSaysSo)
{
    const QByteArray own = Encoded(Picture(40, 20, Qt::red), "BMP");
    WriteAll(m_folder.WatermarkPath(), own);
    // Text, an empty file, a PNG cut to its first 30 bytes, a path never written and a folder must
    // all fail the same way.
    const QString paths[] = {
        Fixture("notes.png", "these are not the pixels you are looking for"), Fixture("empty.jpg", {}),
        Fixture("cut.png", Encoded(Picture(40, 20, Qt::blue), "PNG").left(30)), m_dir.filePath("picked/vanished.bmp"),
        m_dir.filePath("picked"), // a folder
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        // The switch is on before each choice, so a failure is seen not to untick or clear it.
        SetWatermarkSwitch(kOn);
        m_prompts.messages.clear();
        m_prompts.nextFiles.append({ path });
        WatermarkWindow window(m_folder, m_prompts, m_intake);
        window.show();
        const QImage before = Shown(window);
        PressPicture(window);

        ASSERT_EQ(m_prompts.messages.size(), 1);
        EXPECT_EQ(m_prompts.messages[0].text, "无法使用该图片作为水印");
        EXPECT_EQ(m_prompts.messages[0].icon, PromptIcon::Error);
        EXPECT_EQ(WatermarkFile(), own);
        EXPECT_EQ(WatermarkPicture(), own);
        EXPECT_EQ(Shown(window), before);
        EXPECT_TRUE(SwitchBox(window)->isChecked());
        EXPECT_EQ(WatermarkSwitch(), kOn);
    }
}

TEST_F(WatermarkWindowTest, CancellingTheDialogChangesNothing)
{
    const QByteArray own = Encoded(Picture(40, 20, Qt::red), "BMP");
    WriteAll(m_folder.WatermarkPath(), own);
    SetWatermarkSwitch(kOff);
    WatermarkWindow window(m_folder, m_prompts, m_intake);
    window.show();
    const QImage before = Shown(window);
    PressPicture(window); // no file queued: the dialog is cancelled

    // The dialog was still opened once; the cancel alone leaves the file, the picture, the view
    // and the switch as they were.
    EXPECT_EQ(m_prompts.dialogs.size(), 1);
    EXPECT_TRUE(m_prompts.messages.isEmpty());
    EXPECT_EQ(WatermarkFile(), own);
    EXPECT_EQ(WatermarkPicture(), own);
    EXPECT_EQ(Shown(window), before);
    EXPECT_EQ(WatermarkSwitch(), kOff);
    EXPECT_FALSE(SwitchBox(window)->isChecked());
}

TEST_F(WatermarkWindowTest, APictureThatCannotBeSavedChangesNothingAndSaysSo)
{
    // A folder where the file should be: nothing can replace it.
    ASSERT_TRUE(QDir().mkpath(m_folder.WatermarkPath()));
    m_prompts.nextFiles.append({ Fixture("mark.png", Encoded(Picture(90, 30, Qt::blue), "PNG")) });
    WatermarkWindow window(m_folder, m_prompts, m_intake);
    window.show();
    // Whatever picture the window loaded before the press is what a failed save must leave in
    // place.
    const QByteArray shownPicture = WatermarkPicture();
    const QImage before = Shown(window);
    PressPicture(window);

    ASSERT_EQ(m_prompts.messages.size(), 1);
    EXPECT_EQ(m_prompts.messages[0].text, "无法保存水印图片");
    EXPECT_EQ(m_prompts.messages[0].icon, PromptIcon::Error);
    EXPECT_EQ(WatermarkPicture(), shownPicture);
    EXPECT_EQ(Shown(window), before);
}

TEST_F(WatermarkWindowTest, OnlyALeftPressOnThePictureItselfOpensTheDialog)
{
    WatermarkWindow window(m_folder, m_prompts, m_intake);
    window.show();
    // Neither a right press on the picture nor a left press on the group box lying over it opens
    // the dialog.
    QTest::mouseClick(PictureBox(window), Qt::RightButton, {}, QPoint(30, 30));
    QTest::mouseClick(window.findChild<QGroupBox*>("分组框1"), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(m_prompts.dialogs.isEmpty());
    PressPicture(window);
    EXPECT_EQ(m_prompts.dialogs.size(), 1);
}

TEST_F(WatermarkWindowTest, TheSwitchWritesAtOnceAndKeepsTheCaptionInStep)
{
    struct Case
    {
        const char* name;
        QString switchBefore;
        QString lastDropped;
        bool tickedAfter;
        QString saved;
        QString switchAfter;
        QList<bool> signalled; // SwitchChanged arguments
        QString message;
    };
    // Ticking after a lowercase gif drop is refused with an information message and writes the off
    // value to the settings file, even when the switch was never set, while the process-wide
    // switch keeps its old value. The extension check is case-sensitive, so GIF in capitals does
    // not block ticking, and unticking is never refused.
    const Case cases[] = {
        { "ticking after a GIF drop", kOff, "gif", false, kOff, kOff, {}, "gif动态图不能添加水印" },
        { "ticking after a GIF drop, never set", "", "gif", false, kOff, "", {}, "gif动态图不能添加水印" },
        { "ticking after a PNG drop", kOff, "png", true, kOn, kOn, { true }, {} },
        { "ticking after a drop of GIF in capitals", kOff, "GIF", true, kOn, kOn, { true }, {} },
        { "ticking before any drop", "", "", true, kOn, kOn, { true }, {} },
        { "unticking", kOn, "png", false, kOff, kOff, { false }, {} },
        { "unticking after a GIF drop", kOn, "gif", false, kOff, kOff, { false }, {} },
    };
    const QByteArray own = Encoded(Picture(40, 20, Qt::red), "BMP");
    WriteAll(m_folder.WatermarkPath(), own);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the settings file makes SavedSwitch reflect only this click.
        QFile::remove(m_folder.FilePath());
        m_prompts.messages.clear();
        SetWatermarkSwitch(c.switchBefore);
        m_intake.lastDroppedExtension = c.lastDropped;
        WatermarkWindow window(m_folder, m_prompts, m_intake);
        window.show();
        QSignalSpy changed(&window, &WatermarkWindow::SwitchChanged);
        // This is set after the window is built, so only ticking on can replace it: the final
        // check expects the watermark file's bytes exactly when true was signalled, and the stale
        // marker otherwise.
        SetWatermarkPicture("stale"); // ticking on hands the shown picture to the uploads
        QTest::mouseClick(SwitchBox(window), Qt::LeftButton);

        EXPECT_EQ(SwitchBox(window)->isChecked(), c.tickedAfter);
        EXPECT_EQ(SavedSwitch(), c.saved);
        EXPECT_EQ(WatermarkSwitch(), c.switchAfter);
        QList<bool> signalled;
        for (const QList<QVariant>& arguments : changed)
            signalled.append(arguments.at(0).toBool());
        EXPECT_EQ(signalled, c.signalled);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(m_prompts.messages.isEmpty());
        } else {
            ASSERT_EQ(m_prompts.messages.size(), 1);
            EXPECT_EQ(m_prompts.messages[0].text, c.message);
            EXPECT_EQ(m_prompts.messages[0].icon, PromptIcon::Information);
        }
        EXPECT_EQ(WatermarkPicture(), c.signalled == QList<bool> { true } ? own : QByteArray("stale"));
    }
}

// What the window refuses before anything reaches the watermark file: a 24-bit BMP whose rows
// are not all in the file (CheckImage would keep it, and every watermarked upload would then
// fail), anything over 4096 pixels on a side (decoded from the header only, so a bomb costs
// nothing), a FIFO that would block the reader forever.
TEST_F(WatermarkWindowTest, BrokenHugeAndNonRegularFilesAreRefusedWithTheirReason)
{
    const QByteArray own = Encoded(Picture(40, 20, Qt::red), "BMP");
    const QByteArray bmp = Encoded(Picture(64, 48, Qt::green), "BMP");
    ASSERT_EQ(BitsPerPixel(bmp), 24);
    QDir().mkpath(m_dir.filePath(QStringLiteral("picked")));
    const QString fifo
        = test::MakeNonRegularEntry(m_dir.filePath(QStringLiteral("picked")), QStringLiteral("pipe.png"));
    ASSERT_FALSE(fifo.isEmpty());
    // The cut BMP loses 64 * 3 * 4 = 768 bytes, which is its last four rows, because a 64-pixel
    // row at 3 bytes is 192 bytes, already a multiple of four, with no padding. The size cases
    // cover 4097 wide, 5000 tall, headers claiming 8000 or 12000 a side, and a FIFO.
    const struct
    {
        QString path;
        const char* message;
    } cases[] = {
        { Fixture("cut.bmp", bmp.left(bmp.size() - 64 * 3 * 4)), "无法使用该图片作为水印" },
        { Fixture("wide.png", Encoded(Picture(4097, 2, Qt::blue), "PNG")), "水印图片过大" },
        { Fixture("tall.bmp", Encoded(Picture(3, 5000, Qt::blue), "BMP")), "水印图片过大" },
        { Fixture("bomb.png", test::ClaimSize(Encoded(Picture(8, 8, Qt::blue), "PNG"), 8000, 8000)), "水印图片过大" },
        { Fixture("bomb.gif", test::GifClaiming(12000, 12000)), "水印图片过大" },
        { fifo, "无法使用该图片作为水印" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // The file and the shared picture are reset each round, so each refusal is checked against
        // the same known state.
        WriteAll(m_folder.WatermarkPath(), own);
        SetWatermarkPicture(own);
        m_prompts.messages.clear();
        m_prompts.nextFiles.append({ c.path });
        WatermarkWindow window(m_folder, m_prompts, m_intake);
        window.show();
        const QImage before = Shown(window);
        PressPicture(window);
        ASSERT_EQ(m_prompts.messages.size(), 1);
        EXPECT_EQ(m_prompts.messages[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(m_prompts.messages[0].icon, PromptIcon::Error);
        EXPECT_EQ(WatermarkFile(), own);
        EXPECT_EQ(WatermarkPicture(), own);
        EXPECT_EQ(Shown(window), before);
    }

    // Just inside the bound is a watermark like any other.
    m_prompts.messages.clear();
    // A width of 4096 is accepted, so the refusal starts above 4096, not at it.
    m_prompts.nextFiles.append({ Fixture("edge.png", Encoded(Picture(4096, 2, Qt::blue), "PNG")) });
    WatermarkWindow window(m_folder, m_prompts, m_intake);
    window.show();
    PressPicture(window);
    EXPECT_TRUE(m_prompts.messages.isEmpty());
    EXPECT_EQ(QImage::fromData(WatermarkFile()).size(), QSize(4096, 2));
}

// The file is read and converted off the UI thread: the press returns with the old picture
// still in place, and the new one arrives with the window's events.
TEST_F(WatermarkWindowTest, ChoosingDoesNotHoldUpTheWindow)
{
    const QByteArray own = Encoded(Picture(40, 20, Qt::red), "BMP");
    WriteAll(m_folder.WatermarkPath(), own);
    m_prompts.nextFiles.append({ Fixture("mark.png", Encoded(Picture(900, 300, Qt::blue), "PNG")) });
    WatermarkWindow window(m_folder, m_prompts, m_intake);
    window.show();
    QSignalSpy ended(&window, &WatermarkWindow::ChoiceEnded);
    QTest::mouseClick(PictureBox(window), Qt::LeftButton, {}, QPoint(30, 30));
    // The press has returned but the new picture is not stored yet.
    EXPECT_EQ(WatermarkFile(), own);
    QTest::mouseClick(PictureBox(window), Qt::LeftButton, {}, QPoint(30, 30)); // ignored meanwhile
    EXPECT_EQ(m_prompts.dialogs.size(), 1);
    // Waiting on ChoiceEnded runs the event loop, which delivers the finished work to the window
    // before the file and view are checked.
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_EQ(QImage::fromData(WatermarkFile()).size(), QSize(900, 300));
    EXPECT_EQ(Shown(window).pixelColor(10, 10), QColor(Qt::blue));
}

} // namespace
} // namespace skysail
