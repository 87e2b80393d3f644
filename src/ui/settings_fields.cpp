#include "ui/settings_fields.h"

#include <QLabel>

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
    label->setVisible(!problem.isEmpty());
}

QStringList TrimmedLines(const QString& text)
{
    QStringList lines;
    for (const QString& line : text.split(u'\n')) {
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    }
    return lines;
}

} // namespace skysail
