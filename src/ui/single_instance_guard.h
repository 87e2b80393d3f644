#pragma once

#include "platform/single_instance.h"

#include <QString>

#include <functional>
#include <optional>

namespace skysail {

class Prompts;

inline const QString kAlreadyRunningMessage = QStringLiteral("已经有一个程序在运行啦！");
inline const QString kAlreadyRunningTitle = QStringLiteral("友情提醒:");

// What start-up does after the guard has run.
struct [[nodiscard]] InstanceCheck
{
    // The mark this copy took. Keep it alive until the program ends: dropping it lets the
    // next copy start.
    SingleInstanceMark mark;
    // Set when another copy runs: this copy must end at once with that exit code, before any
    // window, tray icon or settings file is touched.
    std::optional<int> exitCode;
};

// A later copy's errand for the running one (its files, --clipboard): the exit code once
// handed over, or nothing when there was none to hand over or nobody took it.
using HandOverAttempt = std::function<std::optional<int>()>;

inline const QString kSingleInstanceMarkName
    = QString::fromUtf8(kSingleInstanceName.data(), qsizetype(kSingleInstanceName.size()));

// Takes the mark named `name`; when another copy holds it, first tries `handOver`, which may
// end this copy quietly, else tells the user `message` (titled "友情提醒:", information icon)
// and, once dismissed, answers exit code 0. When the mark cannot be set up at all, the
// program runs on unguarded rather than refusing to start.
InstanceCheck EnsureSingleInstance(Prompts& prompts, const QString& name = kSingleInstanceMarkName,
    const QString& message = kAlreadyRunningMessage, const HandOverAttempt& handOver = {});

} // namespace skysail
