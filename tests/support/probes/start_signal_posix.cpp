#include "start_signal.h"

// The test hands the pipe over as descriptor 3.
int StartSignalDescriptor(int argc, char*[])
{
    return argc == 3 ? 3 : -1;
}
