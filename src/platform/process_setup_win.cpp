#include "platform/process_setup.h"

#include <cstdlib>

namespace skysail {

void PrepareProcess()
{
    // Read by Qt once, at the first pattern it compiles. _putenv_s sets the C runtime's copy
    // (which Qt reads) and the process environment (which children inherit).
    _putenv_s("QT_ENABLE_REGEXP_JIT", "0");
}

} // namespace skysail
