/*
 * Takes the single-instance mark and, when another copy holds it, settles this copy's exit code:
 * by hand-over, or else by telling the user and answering 0.
 */
#include "ui/single_instance_guard.h"

#include "ui/prompts.h"

namespace skysail {

InstanceCheck EnsureSingleInstance(
    Prompts& prompts, const QString& name, const QString& message, const HandOverAttempt& handOver)
{
    InstanceCheck check { SingleInstanceMark(name.toStdString()), std::nullopt };
    if (check.mark.GetState() == SingleInstanceMark::State::TakenElsewhere) {
        if (handOver) {
            check.exitCode = handOver();
            // A hand-over that answered nothing falls through to the message.
            if (check.exitCode)
                return check;
        }
        prompts.Message(message, PromptIcon::Information, kAlreadyRunningTitle);
        check.exitCode = 0;
    }
    return check;
}

} // namespace skysail
