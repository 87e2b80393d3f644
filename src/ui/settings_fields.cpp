/*
 * Helpers shared by settings forms: a hidden red error label per field, showing or clearing its
 * text, a form row that stacks an editor over its error label, and splitting a box's text into
 * trimmed items.
 */
#include "ui/settings_fields.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace skysail {

QLabel* FieldErrorLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setStyleSheet(QStringLiteral("color: #C0392B;"));
    label->setWordWrap(true);
    label->hide();
    return label;
}

void ShowFieldError(QLabel* label, const QString& problem)
{
    label->setText(problem);
    // An empty problem hides the label again, so the same call also clears an error.
    label->setVisible(!problem.isEmpty());
}

void AddFieldRow(QFormLayout* form, const QString& caption, const QString& captionName, const QString& cellName,
    QWidget* editor, QLabel* error)
{
    QWidget* parent = form->parentWidget();
    auto* label = new QLabel(caption, parent);
    label->setObjectName(captionName);
    auto* cell = new QWidget(parent);
    cell->setObjectName(cellName);
    auto* cellLayout = new QVBoxLayout(cell);
    cellLayout->setContentsMargins(0, 0, 0, 0);
    cellLayout->setSpacing(2);
    cellLayout->addWidget(editor);
    cellLayout->addWidget(error);
    form->addRow(label, cell);
}

QStringList TrimmedLines(const QString& text)
{
    QStringList lines;
    // Splits on \n alone; trimming also drops a trailing \r, so " a\r\n\n b " gives a and b.
    for (const QString& line : text.split(u'\n')) {
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    }
    return lines;
}

} // namespace skysail
