#pragma once

#include <QString>
#include <QStringList>

class QLabel;
class QWidget;

namespace skysail {

// The red line under a settings field that says why its value cannot be used; hidden while
// there is nothing to say.
QLabel* FieldErrorLabel(const QString& name, QWidget* parent);
void ShowFieldError(QLabel* label, const QString& problem);

// A box's text with one item a line: the lines, trimmed, blank ones left out.
QStringList TrimmedLines(const QString& text);

} // namespace skysail
