/*
 * Checks standard error with isatty. UTF-8 output needs no switch here.
 */
#include "platform/console.h"

#include <cstdio>

#include <unistd.h>

namespace skysail {

bool StandardErrorIsTerminal()
{
    return isatty(fileno(stderr)) != 0;
}

void UseUtf8ConsoleOutput() { }

} // namespace skysail
