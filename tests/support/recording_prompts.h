#pragma once

#include "ui/prompts.h"

#include <QList>
#include <QStringList>

namespace skysail::test {

// Prompts that never block: records every question and answers at once with what the test
// queued (no files, by default).
class RecordingPrompts final : public Prompts
{
public:
    struct Shown
    {
        QString text;
        PromptIcon icon;
        std::optional<QString> title;
    };

    void Message(const QString& text, PromptIcon icon, const std::optional<QString>& title) override
    {
        messages.append({ text, icon, title });
    }
    QStringList OpenFiles(const QString& title, const QString& filter) override
    {
        dialogs.append(title);
        filters.append(filter);
        return nextFiles.isEmpty() ? QStringList() : nextFiles.takeFirst();
    }
    QString OpenFile(const QString& title, const QString& filter) override
    {
        const QStringList files = OpenFiles(title, filter);
        return files.isEmpty() ? QString() : files.first();
    }
    QString SaveFile(const QString& title, const QString& filter, const QString& suggestedName) override
    {
        dialogs.append(title);
        filters.append(filter);
        suggestedNames.append(suggestedName);
        return nextSaveFiles.isEmpty() ? QString() : nextSaveFiles.takeFirst();
    }
    bool Ask(const QString& text, const std::optional<QString>& title) override
    {
        questions.append({ text, PromptIcon::None, title });
        return nextAnswers.isEmpty() ? true : nextAnswers.takeFirst();
    }
    void Wait(int milliseconds) override { waits.append(milliseconds); }
    void HandleEvents() override { ++eventRuns; }

    QList<Shown> messages;
    QStringList dialogs;
    QStringList filters; // one per dialog, as the window gave it
    QList<QStringList> nextFiles;
    QStringList suggestedNames; // one per save dialog
    QStringList nextSaveFiles; // the save dialogs' answers, none (cancelled) by default
    QList<Shown> questions;
    QList<bool> nextAnswers; // yes by default
    QList<int> waits;
    int eventRuns = 0;
};

} // namespace skysail::test
