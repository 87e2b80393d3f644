#pragma once

// Tests that cannot run on one system say so with the reason, in one greppable form:
//   SKIP_ON_WINDOWS("the TLS loopback server needs OpenSSL");
// A test may run its first part everywhere and skip only what follows the line.

#include <gtest/gtest.h>

namespace skysail::test {

// Whether this build runs on Windows (or Wine).
bool OnWindows();

} // namespace skysail::test

#define SKIP_ON_WINDOWS(reason)                                                                                        \
    do {                                                                                                               \
        if (::skysail::test::OnWindows())                                                                              \
            GTEST_SKIP() << "skipped on Windows: " << (reason);                                                        \
    } while (false)
