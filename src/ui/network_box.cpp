#include "ui/network_box.h"

#include "upload/intake_rules.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>

namespace skysail {

NetworkBox::NetworkBox(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("编辑框_网络图片"));
    // Long addresses scroll sideways instead of being laid out over many screen lines.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // No address holds a tab: Tab moves on to the next control.
    setTabChangesFocus(true);
    setPlainText(kNetworkPlaceholder);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { emit TextEdited(Text()); });
}

QString NetworkBox::Text() const
{
    QString text = toPlainText();
    text.replace(u'\n', QStringLiteral("\r\n"));
    return text;
}

void NetworkBox::SetText(const QString& text)
{
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    setPlainText(plain);
}

bool NetworkBox::HoldsPlaceholder() const
{
    return toPlainText() == kNetworkPlaceholder;
}

void NetworkBox::Widen()
{
    resize(kWideWidth, height());
    raise(); // the link list was made later and would lie on top
}

void NetworkBox::Narrow()
{
    resize(kNarrowWidth, height());
}

void NetworkBox::focusInEvent(QFocusEvent* event)
{
    Widen();
    if (HoldsPlaceholder())
        SetText(QString());
    QPlainTextEdit::focusInEvent(event);
}

void NetworkBox::focusOutEvent(QFocusEvent* event)
{
    Narrow();
    if (toPlainText().isEmpty())
        SetText(kNetworkPlaceholder);
    QPlainTextEdit::focusOutEvent(event);
}

void NetworkBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_A && event->modifiers() == Qt::ControlModifier) {
        selectAll();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_A && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
        event->accept(); // not a select-all, and not a letter either
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void NetworkBox::showEvent(QShowEvent* event)
{
    raise();
    QPlainTextEdit::showEvent(event);
}

void NetworkBox::dragEnterEvent(QDragEnterEvent* event)
{
    // Refused here, a drag goes on to the window, whose intake takes files and links.
    if (event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    QPlainTextEdit::dragEnterEvent(event);
}

} // namespace skysail
