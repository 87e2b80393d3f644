/*
 * On POSIX builds OnWindows is false, so SKIP_ON_WINDOWS never skips.
 */
#include "support/platform_skip.h"

namespace skysail::test {

bool OnWindows()
{
    return false;
}

} // namespace skysail::test
