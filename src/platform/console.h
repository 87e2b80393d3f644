#pragma once

namespace skysail {

// The command-line uploader's standard streams.

// Whether standard error goes to a terminal (or console window) rather than a file or pipe.
bool StandardErrorIsTerminal();

// Links and messages go out as UTF-8: where the system's console shows text in another code
// page (Windows), it is switched to UTF-8 for this process. Nothing to do elsewhere.
void UseUtf8ConsoleOutput();

} // namespace skysail
