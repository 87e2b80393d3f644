#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace skysail {

class MainWindow;
class TrayIcon;

// A desktop notification about a finished pass.
struct PassNotice
{
    QString title;
    QString body;
    bool failed = false;
};

// The notice for a pass that left these link rows (newest first, as the link list shows
// them): "上传完成：N 张" with the first link, or, when any upload failed, "上传失败：N 张"
// with the first reason (and how many did go up). Nothing for a pass that left no rows.
std::optional<PassNotice> NoticeForRows(const QStringList& rowsNewestFirst);

inline const QString kLinksCopiedLine = QStringLiteral("链接已复制到剪贴板");

// Tells the desktop how a pass ended when the main window is hidden or minimized, where
// nothing else shows it; none while the window is in front. A pass the clipboard started
// is always told, and puts its rows back on the clipboard (as 复制 does, in the ticked
// formats) unless every upload failed.
class PassNotifier final : public QObject
{
    Q_OBJECT

public:
    PassNotifier(MainWindow& window, TrayIcon& tray, QObject* parent = nullptr);

    // The next pass to finish is the clipboard's (it was started with no other running).
    // A stop forgets it.
    void ExpectClipboardPass() { m_clipboardPass = true; }
    bool ExpectsClipboardPass() const { return m_clipboardPass; }

private:
    void OnPassFinished();

    MainWindow& m_window;
    TrayIcon& m_tray;
    bool m_clipboardPass = false;
};

} // namespace skysail
