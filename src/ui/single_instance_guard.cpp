#include "ui/single_instance_guard.h"

#include "ui/prompts.h"

namespace skysail {

InstanceCheck EnsureSingleInstance(Prompts& prompts, const QString& name, const QString& message)
{
    InstanceCheck check { SingleInstanceMark(name.toStdString()), std::nullopt };
    if (check.mark.GetState() == SingleInstanceMark::State::TakenElsewhere) {
        prompts.Message(message, PromptIcon::Information, kAlreadyRunningTitle);
        check.exitCode = 0;
    }
    return check;
}

} // namespace skysail
