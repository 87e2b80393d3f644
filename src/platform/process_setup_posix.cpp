#include "platform/process_setup.h"

namespace skysail {

void PrepareProcess() { }

} // namespace skysail
