/*
 * Runs the Prompts calls on real Qt widgets: message boxes and file dialogs parented to the window
 * given, each blocking until answered, and waits that run a local event loop. The open and save
 * dialogs take the windows' "|"-separated filters, which QtFileFilter turns into Qt's form first.
 */
#include "ui/prompts.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

namespace skysail {

QString QtFileFilter(const QString& filter)
{
    // A filter with no "|" has no pairs to split, so it is passed through unchanged.
    if (!filter.contains(u'|'))
        return filter;
    // Matches a parenthesised group at the very end, with the spaces around it, so
    // "图片格式(*.jpg;*.png)" keeps only "图片格式".
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    const QStringList parts = filter.split(u'|');
    QStringList entries;
    // Steps by pairs; an odd last part, a description with no patterns after it, is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // Qt reads the patterns from the parentheses, so the description's own copy goes.
        QString description = parts[i];
        description.remove(trailingPatterns);
        const QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        // A pair whose pattern part is empty or only semicolons yields no entry at all.
        if (patterns.isEmpty())
            continue;
        description = description.trimmed();
        // "*.jpg;*.png" becomes "图片格式 (*.jpg *.png)"; an empty description gives just "(*.jpg
        // *.png)".
        entries.append((description.isEmpty() ? QString() : description + u' ') + u'(' + patterns.join(u' ') + u')');
    }
    return entries.join(QStringLiteral(";;"));
}

std::unique_ptr<QMessageBox> WidgetPrompts::BuildMessageBox(
    const QString& text, PromptIcon icon, const std::optional<QString>& title) const
{
    auto box = std::make_unique<QMessageBox>(m_parent);
    box->setWindowTitle(title.value_or(kProgramName));
    box->setText(text);
    switch (icon) {
    case PromptIcon::Error:
        box->setIcon(QMessageBox::Critical);
        break;
    case PromptIcon::Information:
        box->setIcon(QMessageBox::Information);
        break;
    case PromptIcon::None:
        box->setIcon(QMessageBox::NoIcon);
        break;
    }
    box->setStandardButtons(QMessageBox::Ok);
    return box;
}

void WidgetPrompts::Message(const QString& text, PromptIcon icon, const std::optional<QString>& title)
{
    // The box is deleted when this statement ends, after exec has returned.
    BuildMessageBox(text, icon, title)->exec();
}

QStringList WidgetPrompts::OpenFiles(const QString& title, const QString& filter)
{
    return QFileDialog::getOpenFileNames(m_parent, title, QString(), QtFileFilter(filter));
}

QString WidgetPrompts::OpenFile(const QString& title, const QString& filter)
{
    return QFileDialog::getOpenFileName(m_parent, title, QString(), QtFileFilter(filter));
}

QString WidgetPrompts::SaveFile(const QString& title, const QString& filter, const QString& suggestedName)
{
    return QFileDialog::getSaveFileName(m_parent, title, suggestedName, QtFileFilter(filter));
}

bool WidgetPrompts::Ask(const QString& text, const std::optional<QString>& title)
{
    QMessageBox box(m_parent);
    box.setWindowTitle(title.value_or(kProgramName));
    box.setText(text);
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // No is the default, so pressing Enter answers no.
    box.setDefaultButton(QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否"));
    return box.exec() == QMessageBox::Yes;
}

void WidgetPrompts::Wait(int milliseconds)
{
    // Zero or less does not wait: it runs the pending events once and returns.
    if (milliseconds <= 0) {
        HandleEvents();
        return;
    }
    QEventLoop loop;
    // The timer quits the local loop, which keeps handling events until then.
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void WidgetPrompts::HandleEvents()
{
    QCoreApplication::processEvents();
}

} // namespace skysail
