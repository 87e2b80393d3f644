#pragma once

#include <QPlainTextEdit>

namespace skysail {

// The network address box 编辑框_网络图片: addresses one per line, with the placeholder
// "请输入网络图片地址，一行一个" standing for empty. Its text is read and written with
// CR LF line ends, as an edit box of the system holds it; the widget itself keeps "\n".
// Focus widens it over both lists and clears the placeholder; losing focus narrows it and
// puts the placeholder back when nothing was typed. Ctrl+A (Ctrl alone) selects all.
// Whenever it is shown or widened it comes to the front, over both lists. Dragged files
// and links are the window's intake, not text for the box: it refuses them, and Qt offers
// them to the window.
class NetworkBox final : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit NetworkBox(QWidget* parent = nullptr);

    QString Text() const; // CR LF line ends
    void SetText(const QString& text); // CR LF or LF line ends; raises TextEdited as typing does
    bool HoldsPlaceholder() const;

    static constexpr int kNarrowWidth = 204;
    static constexpr int kWideWidth = 681;
    void Widen();
    void Narrow();

signals:
    // Every change of the text, by typing or by the program, with CR LF line ends.
    void TextEdited(const QString& text);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
};

} // namespace skysail
