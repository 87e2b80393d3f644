#pragma once

#include "settings/kinds.h"
#include "settings/settings_folder.h"
#include "ui/float_face.h"
#include "upload/pass_view.h"

#include <QPixmap>
#include <QPoint>
#include <QStringList>
#include <QWidget>

class QAction;
class QMenu;

namespace skysail {

// The small window that stays on the desktop beside the tray icon: its face is the current
// badge, it takes file drops and carries the pop-up menu 菜单. It only reports what the user
// did; the owner takes the files in, copies, selects and quits. The six check marks change
// only through SetHostMark / SetFormatMark, so choosing a menu item leaves them to the
// selection that the owner runs.
class FloatWindow : public QWidget, public FloatFace
{
    Q_OBJECT

public:
    // Places itself, takes drops and sets the six marks from the settings file, each on its
    // own (two services may both be marked), falling back to Sinaimg and plain links when a
    // group has no mark. Reads the file only here and never writes it.
    explicit FloatWindow(const SettingsFolder& folder, QWidget* parent = nullptr);

    void ShowBadge(Badge badge) override;
    Badge CurrentBadge() const { return m_badge; }

    // Shows or withdraws 添加 or 图床 in the menu (withdrawn while a pass runs).
    void SetItemVisible(FloatItem item, bool visible) override;

    void SetHostMark(HostKind host, bool on) override;
    void SetFormatMark(LinkFormat format, bool on) override;
    // Shows the window (it is created hidden) and brings it to the front.
    void Open() override;
    // What the service's item under 图床 reads (its object name stays the settings key).
    void SetHostCaption(HostKind host, const QString& caption);
    bool HostMarked(HostKind host) const;
    bool FormatMarked(LinkFormat format) const;

    QMenu* Menu() const { return m_menu; }

signals:
    // The local paths of a drop of files, in the order the drop carried them.
    void FilesDropped(const QStringList& localPaths);
    void AddRequested(); // 添加
    void CopyAllRequested(); // 复制
    void HostChosen(HostKind host); // an item under 图床
    void FormatChosen(LinkFormat format); // an item under 格式
    void HistoryRequested(); // 上传历史
    void ServiceSettingsRequested(); // 图床设置
    void ShowMainRequested(); // double click
    void QuitRequested(); // 退出

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void PlaceOnPrimaryScreen();
    void BuildMenu();
    void LoadMarks(const SettingsFolder& folder);

    Badge m_badge = Badge::Drop;

    QMenu* m_menu = nullptr;
    QAction* m_addAction = nullptr;
    QMenu* m_hostMenu = nullptr;
    QAction* m_hostActions[3] = {};
    QAction* m_formatActions[3] = {};

    // Left-button drag: where the press happened, and whether the cursor has left the
    // press point far enough to count as a drag (a still press, or a double click, is none).
    bool m_leftPressed = false;
    bool m_dragging = false;
    QPoint m_pressGlobal;
    QPoint m_pressWindowPos;
};

} // namespace skysail
