/*
 * Mark names join a tag, this process's id and a process-wide counter, so no two calls give the
 * same name; ProbeOnce runs a probe to its exit code.
 */
#include "support/instance_probe.h"

#include <QCoreApplication>

#include <atomic>

namespace skysail::test {

std::string UniqueMarkName(const std::string& tag)
{
    static std::atomic<int> counter = 0;
    return "skysail-test-" + tag + "-" + std::to_string(QCoreApplication::applicationPid()) + "-"
        + std::to_string(++counter);
}

int ProbeOnce(const std::string& name)
{
    ProbeProcess probe({ "once", name });
    return probe.Wait();
}

} // namespace skysail::test
