/*
 * Drives each window door the way a person would, in a settings home of its own. Drop and paste
 * share a main-window holder and UploadAndShow, which waits for the thumbnails, clicks upload,
 * waits for the pass and flattens the result through Shown. The float door builds a whole Program
 * instead. The watermark door answers its file dialog from the queued prompts and reports either
 * the message shown or the size taken.
 */
#include "support/probes/window_doors.h"

#include "settings/watermark_state.h"
#include "support/event_wait.h"
#include "support/recording_prompts.h"
#include "support/window_helpers.h"
#include "ui/file_intake.h"
#include "ui/float_window.h"
#include "ui/link_list.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/watermark_window.h"
#include "upload/upload_passes.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

namespace skysail::probe {
namespace {

std::string Flat(QString text)
{
    text.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    return text.toStdString();
}

// The first file row and its tooltip's reason (the line after the path), then the links.
std::string Shown(MainWindow& window)
{
    const auto* files = window.findChild<QTreeWidget*>(QStringLiteral("超级列表框_文件列表框"));
    QString caption = QStringLiteral("none");
    QString reason = QStringLiteral("-");
    // With no file row, the caption stays "none" and the reason stays "-".
    if (const QTreeWidgetItem* row = files->topLevelItem(0)) {
        caption = row->text(0);
        const QStringList tip = row->toolTip(0).split(u'\n');
        // A tooltip of one line holds no reason, so the reason stays "-"; otherwise its last line
        // is taken.
        if (tip.size() > 1)
            reason = tip.last();
    }
    return "file " + Flat(caption) + " / " + Flat(reason) + " links "
        + Flat(window.Links()->Rows().join(QStringLiteral(" | ")));
}

// The thumbnails land, then 上  传 runs whatever was taken in to its end.
std::string UploadAndShow(MainWindow& window)
{
    // Waits up to 30 s for every thumbnail before the click, else reports the door unfinished.
    if (!test::WaitFor([&] { return window.Intake().PendingThumbnails() == 0; }, 30000))
        return "unfinished thumbnails";
    // The spy exists before the click, so a pass that ends during the click is still counted.
    QSignalSpy finished(&window.Passes(), &UploadPasses::PassFinished);
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("超级按钮_上传")), Qt::LeftButton);
    if (!test::WaitFor([&] { return finished.size() == 1; }, 30000))
        return "unfinished pass";
    return Shown(window);
}

struct MainWindowDoor
{
    MainWindowDoor(const QString& home, const Endpoints& endpoints)
        : window(SettingsFolder(home), prompts, intake, &face, endpoints)
    {
        window.show();
        // SM is chosen as the host, as a click on its radio button would.
        window.Select(HostKind::SM, SelectionSource::RadioButton);
    }

    test::RecordingPrompts prompts;
    IntakeState intake;
    test::RecordingFloat face;
    // Declared last, so prompts, intake and face are built before the window that is given them,
    // and are destroyed after it.
    MainWindow window;
};

} // namespace

std::string DropOnMainWindow(const QString& path, const QString& home, const Endpoints& endpoints)
{
    MainWindowDoor door(home, endpoints);
    // The drop lands at (400, 200) in window coordinates; a refused drop ends the door with no
    // pass.
    if (!test::DropFilesOn(door.window, { path }, QPoint(400, 200)))
        return "drop refused";
    return UploadAndShow(door.window);
}

std::string PasteOnMainWindow(const QString& path, const QString& home, const Endpoints& endpoints)
{
    MainWindowDoor door(home, endpoints);
    // The clipboard takes ownership of data, so it is not deleted here.
    auto* data = new QMimeData;
    data->setUrls({ QUrl::fromLocalFile(path) });
    QApplication::clipboard()->setMimeData(data);
    // Ctrl+V on the file list takes the clipboard's file URL in as a paste.
    QTest::keyClick(
        door.window.findChild<QTreeWidget*>(QStringLiteral("超级列表框_文件列表框")), Qt::Key_V, Qt::ControlModifier);
    return UploadAndShow(door.window);
}

std::string DropOnFloatWindow(const QString& path, const QString& home, const Endpoints& endpoints)
{
    test::RecordingPrompts prompts;
    Program program(SettingsFolder(home), prompts, endpoints);
    program.Main().Select(HostKind::SM, SelectionSource::RadioButton);
    // Watches the main window's passes, since a drop on the float window runs its pass there.
    QSignalSpy finished(&program.Main().Passes(), &UploadPasses::PassFinished);
    if (!test::DropFilesOn(program.Float(), { path }))
        return "drop refused";
    // An accepted drop starts its pass at once; a refused one starts none.
    if (program.Main().Passes().LockHeld() && !test::WaitFor([&] { return finished.size() == 1; }, 30000))
        return "unfinished pass";
    return Shown(program.Main());
}

std::string ChooseWatermark(const QString& path, const QString& home)
{
    test::RecordingPrompts prompts;
    IntakeState intake;
    const SettingsFolder folder(home);
    folder.EnsureSettingsFolder();
    WatermarkWindow window(folder, prompts, intake);
    window.show();
    // Queued before the click, because the click opens the file dialog and RecordingPrompts
    // answers it at once with this path.
    prompts.nextFiles.append({ path });
    QSignalSpy ended(&window, &WatermarkWindow::ChoiceEnded);
    QTest::mouseClick(window.findChild<QLabel*>(QStringLiteral("图片框1")), Qt::LeftButton, {}, QPoint(30, 30));
    if (!test::WaitFor([&] { return ended.size() == 1; }, 30000))
        return "unfinished";
    // A shown message is reported in place of a size.
    if (!prompts.messages.isEmpty())
        return "message " + Flat(prompts.messages.first().text);
    // The size comes from decoding what WatermarkPicture now holds; a picture that fails to decode
    // reports 0x0.
    const QImage taken = QImage::fromData(WatermarkPicture());
    return "taken " + std::to_string(taken.width()) + "x" + std::to_string(taken.height());
}

} // namespace skysail::probe
