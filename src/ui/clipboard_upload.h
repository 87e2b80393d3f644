#pragma once

#include <QString>

class QMimeData;

namespace skysail {

class MainWindow;

enum class ClipboardTake
{
    Started, // the pass runs
    Busy, // a pass or an intake is under way: nothing was taken
    Nothing, // the clipboard holds nothing to upload
    NotSaved, // a picture that could not be kept as a file to upload
};

// Takes in what the clipboard holds, as Ctrl+V reads it — a picture (kept as a PNG among the
// pasted pictures), copied files, or lines of addresses — and starts the upload at once, as a
// drop on the float window does. Only while no pass runs or waits: the pass that finishes
// next is then this one.
ClipboardTake UploadClipboard(MainWindow& window, const QMimeData* data);

inline const QString kClipboardBusyNotice = QStringLiteral("正在上传，请稍后再试");
inline const QString kClipboardEmptyNotice = QStringLiteral("剪贴板里没有图片、图片文件或图片地址");

} // namespace skysail
