#pragma once

#include <cstdint>

namespace skysail::test {

// The probe's resident memory now, in KiB, made the start of the peak that PeakResidentKb()
// reads. POSIX resets the high-water mark (clear_refs). Windows keeps one peak for the whole
// process: there PeakResidentKb() less this is an upper bound of the step's growth, which
// the hostile-input table's ceiling is still sound against.
std::int64_t ResetPeakResidentKb();

// The highest resident memory since the reset (POSIX) or since the start (Windows), in KiB.
std::int64_t PeakResidentKb();

} // namespace skysail::test
