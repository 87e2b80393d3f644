/*
 * Reads the working set and its peak in KiB through GetProcessMemoryInfo; nothing resets the peak,
 * so it spans the whole process.
 */
#include "support/probes/peak_memory.h"

#include <windows.h>

#include <psapi.h>

namespace skysail::test {
namespace {

PROCESS_MEMORY_COUNTERS Counters()
{
    PROCESS_MEMORY_COUNTERS counters {};
    counters.cb = sizeof(counters);
    // When the call fails, every counter reads zero, so both readings become 0.
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)))
        counters = {};
    return counters;
}

} // namespace

std::int64_t ResetPeakResidentKb()
{
    return static_cast<std::int64_t>(Counters().WorkingSetSize / 1024);
}

std::int64_t PeakResidentKb()
{
    return static_cast<std::int64_t>(Counters().PeakWorkingSetSize / 1024);
}

} // namespace skysail::test
