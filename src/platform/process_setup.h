#pragma once

namespace skysail {

// What the process sets before Qt starts, on this system; every main calls it first.
//
// Windows (MinGW): Qt's regular expressions run without PCRE2's JIT. The JIT gives every
// thread that matches a thread_local stack, and MinGW's runtime may free a thread_local's
// storage before running its destructor when the thread ends: a worker thread that had
// matched (the feedback window's sender) crashed on its way out. The interpreter is quick
// enough for the short patterns the program runs. Elsewhere: nothing.
void PrepareProcess();

} // namespace skysail
