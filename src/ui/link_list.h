#pragma once

#include "settings/kinds.h"

#include <QTreeWidget>

#include <functional>
#include <memory>

class QLabel;

namespace skysail {

class CancelToken;
class Prompts;

// The link list 超级列表框_外链列表框: one row per uploaded image, newest first. A left
// click copies that row, a right press copies all rows (with a message), each in the
// formats whose buttons are checked at that moment. With the preview box showing, a click
// also fetches the link and shows the picture; the fetch runs off the UI thread and the
// latest click wins. The keyboard does the same: Ctrl+C or Return copies the selected row,
// Ctrl+Shift+C or the Menu key copies all. A long link is elided in the middle (its end
// tells links apart) and shown whole as the row's tooltip.
class LinkList final : public QTreeWidget
{
    Q_OBJECT

public:
    // Which of the three format buttons (plain, HTML, UBB) are checked right now.
    using FormatsChecked = std::function<std::array<bool, 3>()>;

    LinkList(Prompts& prompts, FormatsChecked formats, QLabel* preview, QWidget* parent = nullptr);
    ~LinkList() override;

    QStringList Rows() const; // top to bottom
    void InsertTop(const QString& text);

    // Copy-all over every row, as the float window's copy item does: no selection needed, no
    // message, and the clipboard is left alone when the text is empty.
    void CopyAllQuietly();

    // How long a preview fetch may take, in seconds.
    void SetPreviewTimeout(int seconds) { m_previewTimeout = seconds; }

signals:
    void PreviewShown(); // a preview fetch ended and the box shows its result

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString AllText() const;
    QTreeWidgetItem* SelectedRow() const;
    void CopyOne(QTreeWidgetItem* item);
    // Copies every row and says so, when a row was selected; hadSelection is the selection
    // before the event that asks (a press selects the pressed row first).
    void CopyAll(bool hadSelection);
    void FetchPreview(const QString& address);

    Prompts& m_prompts;
    FormatsChecked m_formats;
    QLabel* m_preview;
    quint64 m_previewGeneration = 0;
    std::shared_ptr<CancelToken> m_previewCancel;
    int m_previewTimeout = 15;
};

inline const QString kCopiedAllMessage = QStringLiteral("全部链接已复制到剪辑版");

} // namespace skysail
