#include "support/platform_skip.h"

namespace skysail::test {

// On Windows builds OnWindows is true, so SKIP_ON_WINDOWS always skips.
bool OnWindows()
{
    return true;
}

} // namespace skysail::test
