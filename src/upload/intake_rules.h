#pragma once

#include <QString>
#include <QStringList>

namespace skysail {

// What intake leaves behind: the entries the next upload pass works through, and the
// extension of the last file the main window's drop examined (the watermark window asks
// for it). Lives on the UI thread; main owns one and hands it to the windows.
struct IntakeState
{
    // Local file paths, or network addresses one per line of the address box; replaced
    // whole by every intake, never appended to. A pass takes its own copy.
    QStringList pendingImages;
    QString lastDroppedExtension;
};

// The pieces of a text between CR LF pairs, in order: empty pieces between two pairs stay,
// the piece after the last pair is dropped when it is empty, and "" gives no pieces. A lone
// CR or LF is part of its piece.
QStringList SplitLines(const QString& text);

// The text after the last ".", or the whole text when it has none.
QString ExtensionOf(const QString& path);

// Only these six, compared exactly: "JPG" or "Png" is refused.
bool IsAcceptedExtension(const QString& extension);

// An entry that starts with http:// or https://, whatever its case: fetched, where any other
// entry is read as a file.
bool IsAddressEntry(const QString& entry);

// What the file list shows for a path: the text after the last separator ("\" on Windows,
// "/" elsewhere, where Qt hands every path over with "/"), or the whole path.
QString FileNameOf(const QString& path);

// Why a local path that a drop, the open dialog or the clipboard hands over is not taken in,
// or "" when it may be. Only whole paths: a relative one names a file in whatever folder the
// program runs in, which nobody chose. No control characters: a name holding CR LF once read
// as two paths, the second a file the user never dropped.
QString UnsafePathReason(const QString& path);
inline const QString kRelativePathReason = QStringLiteral("不是完整路径");
inline const QString kControlCharacterReason = QStringLiteral("文件名含控制字符");
// The text with each control character shown as its picture (CR as ␍, LF as ␊, ...), so a
// row can show such a name without breaking its line.
QString VisibleText(const QString& text);

// The network box's placeholder; while the box holds exactly this, it counts as empty.
inline const QString kNetworkPlaceholder = QStringLiteral("请输入网络图片地址，一行一个");

} // namespace skysail
