/*
 * Checks when the default watermark picture is written. A missing or empty watermark file is
 * filled from the built-in picture only after the window is shown, while a file that is already
 * present is taken as it is. A pass started before the window is shown writes the picture at once.
 * SetWatermarkPicture({}) clears the shared in-memory picture before a window is built, so
 * WatermarkPicture() reflects what that window loaded.
 */
#include "ui/main_window.h"

#include "settings/watermark_state.h"
#include "support/recording_prompts.h"

#include "upload/upload_passes.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace skysail {
namespace {

// A file that cannot be opened reads as empty, so a missing file and a zero-length one look the
// same here.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A fatal assertion in this void helper returns only from the helper, not from the calling
    // test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Checked once the window has been painted: decoding the built-in picture need not hold up
// the first look at the window.
TEST(MainWindowDefaultWatermark, RecreatesAMissingOrEmptyWatermarkFileFromTheBuiltInPicture)
{
    // Both cases run in their own temporary directory: no file at all, and a zero-length file.
    for (const bool emptyFile : { false, true }) {
        SCOPED_TRACE(emptyFile ? "empty file" : "no file");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const SettingsFolder folder(dir.path());
        if (emptyFile)
            WriteAll(folder.WatermarkPath(), {});
        SetWatermarkPicture({});
        test::RecordingPrompts prompts;
        IntakeState intake;
        MainWindow window(folder, prompts, intake);
        // Constructing the window alone must leave the file empty.
        EXPECT_TRUE(ReadAll(folder.WatermarkPath()).isEmpty()) << "not before the first paint";
        window.show();
        // qWaitFor runs events for up to 5000 ms, giving the shown window time to paint and write
        // the file.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ReadAll(folder.WatermarkPath()).isEmpty(); }, 5000));

        const QByteArray written = ReadAll(folder.WatermarkPath());
        // BMP data begins with the bytes "BM".
        EXPECT_TRUE(written.startsWith("BM"));
        EXPECT_EQ(WatermarkPicture(), written);
        // The watermark file and the settings file are separate; only the former may be written.
        EXPECT_FALSE(QFile::exists(folder.FilePath())) << "nothing goes to the settings file";
    }
}

TEST(MainWindowDefaultWatermark, TakesAPresentWatermarkFileUnchanged)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const SettingsFolder folder(dir.path());
    // These bytes are not image data, so the test also shows that the window keeps them without
    // checking them as a picture.
    const QByteArray own = "not even a picture, but the user's";
    WriteAll(folder.WatermarkPath(), own);
    test::RecordingPrompts prompts;
    IntakeState intake;
    MainWindow window(folder, prompts, intake);

    EXPECT_EQ(ReadAll(folder.WatermarkPath()), own);
    EXPECT_EQ(WatermarkPicture(), own);
}

// A pass started before the window was painted (files handed over at start) still finds the
// default watermark in place: the pass asks for it first.
TEST(MainWindowDefaultWatermark, IsInPlaceForAPassStartedBeforeTheFirstPaint)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const SettingsFolder folder(dir.path());
    SetWatermarkPicture({});
    test::RecordingPrompts prompts;
    IntakeState intake;
    MainWindow window(folder, prompts, intake);
    ASSERT_FALSE(QFile::exists(folder.WatermarkPath()));

    // The window is never shown, yet the file must already hold the picture when StartPass
    // returns.
    window.Passes().StartPass();
    EXPECT_TRUE(ReadAll(folder.WatermarkPath()).startsWith("BM"));
    EXPECT_EQ(WatermarkPicture(), ReadAll(folder.WatermarkPath()));
    // Waits up to 10 s for the pass to release its lock before the test ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.Passes().LockHeld(); }, 10000));
}

} // namespace
} // namespace skysail
