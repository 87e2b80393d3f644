/*
 * Uses _isatty for standard error and sets the console output code page to UTF-8.
 */
#include "platform/console.h"

#include <cstdio>

#include <io.h>
#include <windows.h>

namespace skysail {

bool StandardErrorIsTerminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

void UseUtf8ConsoleOutput()
{
    SetConsoleOutputCP(CP_UTF8);
}

} // namespace skysail
