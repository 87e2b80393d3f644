#include "start_signal.h"

#include <cstdint>
#include <cstdlib>

#include <fcntl.h>
#include <io.h>

// Windows hands down no descriptor 3: the test names the inherited pipe handle instead.
int StartSignalDescriptor(int argc, char* argv[])
{
    if (argc != 4)
        return -1;
    char* end = nullptr;
    const long long handle = std::strtoll(argv[3], &end, 10);
    if (end == argv[3] || *end != '\0')
        return -1;
    return _open_osfhandle(static_cast<std::intptr_t>(handle), _O_RDONLY | _O_BINARY);
}
