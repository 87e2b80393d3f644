/*
 * Checks, at a device pixel ratio of 2, that pictures reach the screen at full device resolution:
 * a dropped file's thumbnail in the list, the float window's badge, and a previewed remote
 * picture. Each test pushes a picture through the real window, either a pattern of one-pixel
 * stripes or the badge's double-size picture. It then reads the result back and compares its size
 * and pixels, so any step that scales the picture down and back up shows as a halved size or grey
 * pixels. The fixture's temporary folder, prompts, intake state and float window are passed to
 * each main window the tests build.
 */
#include "ui/main_window.h"

#include "support/loopback_server.h"
#include "support/picture_fixtures.h"
#include "support/recording_prompts.h"
#include "support/window_helpers.h"
#include "ui/badges.h"
#include "ui/file_intake.h"
#include "ui/float_window.h"
#include "ui/link_list.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace skysail {
namespace {

// These run in their own CTest entry with QT_SCALE_FACTOR=2 (a screen at 200 %); in the
// plain run there is nothing to see, and they skip.
class HighDpi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The ratio follows the QT_SCALE_FACTOR the run was started with; below 2 the tests skip
        // rather than fail.
        if (qApp->devicePixelRatio() < 2)
            GTEST_SKIP() << "runs with QT_SCALE_FACTOR=2";
    }

    // Vertical stripes one pixel wide: any scaling on the way blurs them to grey.
    static QImage Stripes(int width, int height)
    {
        // Even columns are black and odd ones white, so a width of 200 gives 100 black-white pairs
        // per row.
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        return image;
    }
    static bool Striped(const QImage& image, int y)
    {
        // The row is checked in pairs (x, x + 1), and x + 1 must stay inside the image, so with an
        // odd width the last column goes unchecked; a single blended pixel makes the result false.
        for (int x = 0; x + 1 < image.width(); x += 2)
            if (image.pixelColor(x, y) != QColor(Qt::black) || image.pixelColor(x + 1, y) != QColor(Qt::white))
                return false;
        return true;
    }

    QTemporaryDir m_dir;
    test::RecordingPrompts m_prompts;
    IntakeState m_intake;
    test::RecordingFloat m_float;
};

TEST_F(HighDpi, FileListThumbnailsHaveTwiceThePixels)
{
    // The settings folder lives inside the temporary directory, so each test starts from empty
    // settings.
    MainWindow window(SettingsFolder(m_dir.filePath(QStringLiteral("Skysail"))), m_prompts, m_intake, &m_float);
    window.show();
    const QString path = m_dir.filePath(QStringLiteral("stripes.png"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(test::Encode(Stripes(200, 200), "png"));
    }
    ASSERT_TRUE(test::DropFilesOn(window, { path }, QPoint(400, 200)));
    // Thumbnails are made in the background, so the test polls for up to 10 seconds until the
    // intake has none pending; reading the icon earlier could find it still empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Intake().PendingThumbnails() == 0; }, 10000));
    auto* list = window.findChild<QTreeWidget*>(QStringLiteral("超级列表框_文件列表框"));
    // A 100 by 100 logical size at ratio 2.0 asks for 200 by 200 device pixels, which is the
    // source's own size, so row 100 must still alternate exactly.
    const QPixmap thumbnail = list->topLevelItem(0)->icon(0).pixmap(QSize(100, 100), 2.0);
    EXPECT_EQ(thumbnail.size(), QSize(200, 200));
    EXPECT_TRUE(Striped(thumbnail.toImage(), 100));
}

TEST_F(HighDpi, TheFloatBadgeIsDrawnFromItsDoubleSizePicture)
{
    FloatWindow window(SettingsFolder(m_dir.filePath(QStringLiteral("Skysail"))));
    window.Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (Badge badge : { Badge::Drop, Badge::Stopped }) {
        SCOPED_TRACE(static_cast<int>(badge));
        window.ShowBadge(badge);
        // grab() renders at the screen's ratio, so the face is in device pixels and compares one
        // to one with the double-size picture.
        const QImage face = window.grab().toImage();
        const QImage sharp = BadgePicture(badge, 2).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(sharp.size(), QSize(208, 50));
        ASSERT_GE(face.width(), 208);
        int compared = 0;
        // Only fully opaque pixels are compared, because partly transparent edges blend with
        // whatever lies beneath. Requiring more than 5000 of the 10400 keeps a mostly transparent
        // picture from passing.
        for (int y = 0; y < sharp.height(); ++y)
            for (int x = 0; x < sharp.width(); ++x)
                if (sharp.pixelColor(x, y).alpha() == 255) {
                    ++compared;
                    ASSERT_EQ(face.pixelColor(x, y), sharp.pixelColor(x, y)) << x << "," << y;
                }
        EXPECT_GT(compared, 5000);
    }
}

TEST_F(HighDpi, ThePreviewIsFetchedAtTwiceThePixels)
{
    const QByteArray png = test::Encode(Stripes(640, 512), "png");
    test::LoopbackServer pictures([png](const test::CapturedRequest&, test::Connection& connection) {
        connection.Send(test::HttpReply(200, { "Content-Type: image/png" }, png));
    });
    MainWindow window(SettingsFolder(m_dir.filePath(QStringLiteral("Skysail"))), m_prompts, m_intake, &m_float);
    window.show();
    QTest::mouseClick(window.findChild<QCheckBox*>(QStringLiteral("选择框1")), Qt::LeftButton);
    LinkList* links = window.Links();
    links->InsertTop(pictures.UrlText("/stripes.png"));
    // The spy is attached before the click, so a PreviewShown emitted while the click is handled
    // is not missed.
    QSignalSpy shown(links, &LinkList::PreviewShown);
    QTest::mouseClick(
        links->viewport(), Qt::LeftButton, Qt::NoModifier, links->visualItemRect(links->topLevelItem(0)).center());
    ASSERT_TRUE(shown.wait(5000));
    const QPixmap preview = window.findChild<QLabel*>(QStringLiteral("图片框_预览图"))->pixmap();
    // A ratio of 2 with 320 by 256 pixels means the 640 by 512 source was fitted at device
    // resolution, not to 160 by 128 and then scaled up.
    EXPECT_EQ(preview.devicePixelRatio(), 2);
    EXPECT_EQ(preview.size(), QSize(320, 256)); // the 160 by 128 box in device pixels
}

} // namespace
} // namespace skysail
