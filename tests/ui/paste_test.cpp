/*
 * Checks how MainWindow takes in pasted clipboard content through Ctrl+V on the file list.
 * Pictures are saved as PNG into the pasted pictures folder and queued like dropped files, file
 * URLs follow the drop rules, and lines of addresses switch on network mode. A browser drag
 * becomes a network entry. It also checks that paste takes nothing in while a pass holds the lock,
 * that saved pictures and their folder get owner-only permissions on POSIX systems, and that
 * pruning removes only saved pictures older than a week. Taken-in entries land in
 * m_intake.pendingImages, which the tests inspect after each step.
 */
#include "ui/main_window.h"

#include "support/loopback_server.h"
#include "support/qt_printers.h"
#include "support/recording_prompts.h"
#include "support/special_files.h"
#include "support/window_helpers.h"
#include "ui/network_box.h"
#include "ui/pasted_pictures.h"
#include "upload/upload_passes.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace skysail {
namespace {

// The permission bits of a file or folder, as the system keeps them.
int Mode(const QString& path)
{
    struct stat info = {};
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type bits; -1 means stat failed.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// The window is created lazily, so a test can install its own window before any helper touches it.
class Paste : public ::testing::Test
{
protected:
    MainWindow& Window()
    {
        // When a test has already assigned m_window, as the pass test does with its own endpoints,
        // that window is used.
        if (!m_window)
            m_window = std::make_unique<MainWindow>(
                SettingsFolder(m_dir.filePath(QStringLiteral("Skysail"))), m_prompts, m_intake);
        return *m_window;
    }
    QTreeWidget* FileList() { return Window().findChild<QTreeWidget*>(QStringLiteral("超级列表框_文件列表框")); }
    NetworkBox* Box() { return Window().findChild<NetworkBox*>(QStringLiteral("编辑框_网络图片")); }
    // The checked state of this check box serves as the network-mode flag in these tests.
    bool NetworkMode() { return Window().findChild<QCheckBox*>(QStringLiteral("选择框_网络图片"))->isChecked(); }

    // Puts the data on the clipboard and presses Ctrl+V on the file list.
    void PasteOnFileList(QMimeData* data)
    {
        // QClipboard takes ownership of the data, so callers allocate it with new and never delete
        // it.
        QApplication::clipboard()->setMimeData(data);
        QTest::keyClick(FileList(), Qt::Key_V, Qt::ControlModifier);
    }

    QString File(const QString& name)
    {
        // In the system's own form, as the intake hands paths on (backslashes on Windows).
        const QString path = QDir::toNativeSeparators(m_dir.filePath(name));
        QImage image(20, 10, QImage::Format_RGB32);
        image.fill(Qt::green);
        // QImage::save picks the image format from the file extension.
        image.save(path);
        return path;
    }

    QTemporaryDir m_dir;
    test::RecordingPrompts m_prompts;
    IntakeState m_intake;
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(Paste, APictureIsSavedAsPngAndTakenInLikeADroppedFile)
{
    QImage shot(64, 32, QImage::Format_RGB32);
    shot.fill(Qt::blue);
    auto* data = new QMimeData;
    data->setImageData(shot);
    PasteOnFileList(data);

    ASSERT_EQ(m_intake.pendingImages.size(), 1);
    const QString saved = m_intake.pendingImages.first();
    // The pasted pictures folder is compared in native form, as the intake stores it.
    EXPECT_TRUE(saved.startsWith(QDir::toNativeSeparators(PastedPicturesFolder())));
    QImageReader reader(saved);
    EXPECT_EQ(reader.format(), "png");
    // Reading a pixel back shows that the saved PNG holds the pasted image.
    EXPECT_EQ(reader.read().pixelColor(3, 3), QColor(Qt::blue));
    EXPECT_EQ(FileList()->topLevelItemCount(), 1);
    // Exactly one 2000 ms wait is recorded, the same one a drop triggers.
    EXPECT_EQ(m_prompts.waits, QList<int>({ 2000 })); // the drop's own wait
    // A screenshot may show anything: only the user may read it, or list the folder. (On
    // Windows the profile's folders are the user's alone already.)
    if (test::HasPosixFiles()) {
        // 0600 is read and write for the owner only; 0700 on the folder also allows the owner to
        // list it.
        EXPECT_EQ(Mode(saved), 0600);
        EXPECT_EQ(Mode(PastedPicturesFolder()), 0700);
    }
    // The picture went to PastedPicturesFolder(), not into m_dir, so it is removed here.
    QFile::remove(saved);
}

// A folder left open by an older version is closed again; a paste that cannot be saved says
// so rather than doing nothing.
TEST_F(Paste, APictureThatCannotBeSavedSaysSo)
{
    const QString folder = PastedPicturesFolder();
    QDir().mkpath(folder);
    QImage shot(8, 8, QImage::Format_RGB32);
    shot.fill(Qt::blue);
    if (test::HasPosixFiles()) {
        // Opens the existing folder to group and others (0755) to show that saving narrows it
        // again.
        ASSERT_TRUE(QFile::setPermissions(folder,
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther
                | QFile::ReadGroup | QFile::ExeGroup));
        const QString saved = SavePastedPicture(shot);
        ASSERT_FALSE(saved.isEmpty());
        // Saving into a folder that already exists still resets it to 0700.
        EXPECT_EQ(Mode(folder), 0700);
        QFile::remove(saved);
    }

    // A file where the folder should be: nothing can be saved.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
        // An empty file at the folder's path keeps the folder from being created; the inner scope
        // closes it before the paste.
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    auto* data = new QMimeData;
    data->setImageData(shot);
    PasteOnFileList(data);
    // The file is removed before the assertions, so a failing ASSERT cannot leave it behind.
    QFile::remove(folder);
    // Exactly one Error prompt is shown, and neither the pending list nor the file list gains an
    // entry.
    ASSERT_EQ(m_prompts.messages.size(), 1);
    EXPECT_EQ(m_prompts.messages[0].text, QStringLiteral("无法保存粘贴的图片"));
    EXPECT_EQ(m_prompts.messages[0].icon, PromptIcon::Error);
    EXPECT_TRUE(m_intake.pendingImages.isEmpty());
    EXPECT_EQ(FileList()->topLevelItemCount(), 0);
}

TEST_F(Paste, FilesAreTakenInWithTheDropsRules)
{
    const QString a = File(QStringLiteral("a.png"));
    auto* data = new QMimeData;
    data->setUrls({ QUrl::fromLocalFile(a) });
    PasteOnFileList(data);
    // After the first paste, the list holds the path exactly as File returned it.
    EXPECT_EQ(m_intake.pendingImages, QStringList({ a }));

    auto* refused = new QMimeData;
    // A single non-picture among the URLs refuses the whole paste, and the list that held a is
    // emptied rather than kept.
    refused->setUrls({ QUrl::fromLocalFile(a), QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("notes.txt"))) });
    PasteOnFileList(refused);
    EXPECT_TRUE(m_intake.pendingImages.isEmpty());
    ASSERT_EQ(m_prompts.messages.size(), 1);
}

TEST_F(Paste, AddressLinesSwitchToNetworkModeAndOtherTextChangesNothing)
{
    auto* plain = new QMimeData;
    // One line that is not an address is enough to leave the mode and the list untouched.
    plain->setText(QStringLiteral("just some words\nhttp://a.test/1.png"));
    PasteOnFileList(plain);
    EXPECT_FALSE(NetworkMode());
    EXPECT_TRUE(m_intake.pendingImages.isEmpty());

    auto* addresses = new QMimeData;
    // CRLF, LF and a trailing newline are all accepted, and the result holds just the two
    // addresses with no empty entry.
    addresses->setText(QStringLiteral("http://a.test/1.png\r\nhttps://b.test/2.jpg\n"));
    PasteOnFileList(addresses);
    EXPECT_TRUE(NetworkMode());
    EXPECT_TRUE(Box()->isVisibleTo(&Window()));
    EXPECT_EQ(m_intake.pendingImages, QStringList({ "http://a.test/1.png", "https://b.test/2.jpg" }));

    // Inside the network box Ctrl+V pastes text as usual.
    auto* text = new QMimeData;
    text->setText(QStringLiteral("http://c.test/3.png"));
    QApplication::clipboard()->setMimeData(text);
    Box()->SetText(QString());
    // With focus in the box, Ctrl+V pastes into it, and the box's text then replaces the pending
    // list.
    QTest::keyClick(Box(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(m_intake.pendingImages, QStringList({ "http://c.test/3.png" }));
}

TEST_F(Paste, AnImageDraggedFromABrowserBecomesANetworkEntry)
{
    QMimeData data;
    data.setUrls({ QUrl(QStringLiteral("https://pics.test/a%20b.png")) });
    data.setHtml(QStringLiteral("<img src=\"https://pics.test/a%20b.png\">"));
    ASSERT_TRUE(test::DropOn(Window(), data, QPoint(400, 200)));
    EXPECT_TRUE(NetworkMode());
    // The URL is kept in the percent-encoded form in which it was dropped.
    EXPECT_EQ(m_intake.pendingImages, QStringList({ "https://pics.test/a%20b.png" }));
    EXPECT_EQ(FileList()->topLevelItemCount(), 0);
    EXPECT_TRUE(m_prompts.messages.isEmpty());
}

// During a pass paste is held off as a drop is: the pass reads the network tick for every
// entry left, so switching to addresses would fetch its local files as addresses. The box
// itself still takes typed text.
TEST_F(Paste, NothingIsTakenInByPasteWhileAPassRuns)
{
    // Every request stalls, so the pass stays on its first upload.
    test::LoopbackServer hanging(
        [](const test::CapturedRequest&, test::Connection& connection) { connection.Stall(); });
    Endpoints endpoints = DefaultEndpoints();
    endpoints.smUploadUrl = hanging.UrlText("/api/upload");
    m_window = std::make_unique<MainWindow>(
        SettingsFolder(m_dir.filePath(QStringLiteral("Skysail"))), m_prompts, m_intake, nullptr, endpoints);
    Window().Select(HostKind::SM, SelectionSource::RadioButton);
    const QString a = File(QStringLiteral("a.png"));
    m_intake.pendingImages = { a, File(QStringLiteral("b.png")) };
    Window().Passes().StartPass();
    // Once the first request has arrived, the pass is known to be running and to hold the lock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hanging.Requests().size() == 1; }, 10000));

    auto* addresses = new QMimeData;
    addresses->setText(QStringLiteral("http://a.test/1.png"));
    PasteOnFileList(addresses);
    // Neither paste changes the mode, the two pending entries or the prompts.
    EXPECT_FALSE(NetworkMode());
    EXPECT_FALSE(Box()->isVisibleTo(&Window()));
    auto* files = new QMimeData;
    files->setUrls({ QUrl::fromLocalFile(a) });
    PasteOnFileList(files);
    EXPECT_EQ(m_intake.pendingImages.size(), 2);
    EXPECT_TRUE(m_prompts.messages.isEmpty());

    Box()->show();
    Box()->SetText(QString());
    // Typed text still replaces the pending list while the pass runs.
    QTest::keyClicks(Box(), QStringLiteral("http://b.test/2.png"));
    EXPECT_EQ(m_intake.pendingImages, QStringList({ "http://b.test/2.png" }));
    // Stopping the pass ends the stalled upload before the window and server are destroyed.
    Window().Passes().StopPass();
}

TEST(PastedPictures, OnlyPicturesOlderThanAWeekArePruned)
{
    QTemporaryDir dir;
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString fresh = SavePastedPicture(picture, dir.path());
    const QString old = SavePastedPicture(picture, dir.path());
    ASSERT_FALSE(fresh.isEmpty());
    // Two saves into the same folder must produce distinct file names.
    ASSERT_NE(fresh, old);
    // This PNG was not written by SavePastedPicture.
    const QString stranger = dir.filePath(QStringLiteral("mine.png"));
    ASSERT_TRUE(picture.save(stranger));
    const QDateTime now = QDateTime::currentDateTime();
    for (const QString& path : { old, stranger }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Eight days back puts both files past the one-week limit.
        ASSERT_TRUE(file.setFileTime(now.addDays(-8), QFileDevice::FileModificationTime));
    }
    // The same now is passed in, so the cutoff is measured from the time used to age the files.
    PrunePastedPictures(dir.path(), now);
    EXPECT_TRUE(QFileInfo::exists(fresh));
    EXPECT_FALSE(QFileInfo::exists(old));
    // It survives despite being eight days old.
    EXPECT_TRUE(QFileInfo::exists(stranger)); // not ours
}

} // namespace
} // namespace skysail
