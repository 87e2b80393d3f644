#pragma once

#include <QString>
#include <QStringList>

class QFormLayout;
class QLabel;
class QWidget;

namespace skysail {

// The red line under a settings field that says why its value cannot be used; hidden while
// there is nothing to say.
QLabel* FieldErrorLabel(const QString& name, QWidget* parent);
void ShowFieldError(QLabel* label, const QString& problem);

// A form row: the caption, and the editor with its error line under it in one cell.
void AddFieldRow(QFormLayout* form, const QString& caption, const QString& captionName, const QString& cellName,
    QWidget* editor, QLabel* error);

// A box's text with one item a line: the lines, trimmed, blank ones left out.
QStringList TrimmedLines(const QString& text);

} // namespace skysail
