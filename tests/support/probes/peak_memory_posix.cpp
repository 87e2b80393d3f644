/*
 * Reads the probe's resident memory in KiB from /proc/self/status; the reset clears the kernel's
 * peak mark, so a later read of the peak covers only the step that followed.
 */
#include "support/probes/peak_memory.h"

#include <fstream>
#include <string>

namespace skysail::test {
namespace {

std::int64_t StatusField(const char* name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(name) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stoll(line.substr(prefix.size()));
    }
    // When no line starts with the field name, the result is -1.
    return -1;
}

} // namespace

std::int64_t ResetPeakResidentKb()
{
    // Writing 5 resets the high-water mark to the current resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
    return StatusField("VmRSS");
}

std::int64_t PeakResidentKb()
{
    return StatusField("VmHWM");
}

} // namespace skysail::test
