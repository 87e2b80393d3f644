#include "platform/hand_over_socket.h"

#include "support/instance_probe.h"
#include "support/platform_skip.h"

#include <cstdlib>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace skysail {
namespace {

// The socket sits beside the single-instance mark, in the private runtime folder, under the
// mark's own safe name; with no private folder to be had there is none.
TEST(HandOverSocket, LivesInThePrivateRuntimeFolder)
{
    SKIP_ON_WINDOWS("the hand-over socket is a named pipe of the logon there, in no folder");
    const test::ScopedRuntimeFolder runtime;
    ASSERT_FALSE(runtime.Path().empty());
    EXPECT_EQ(HandOverSocketName("Skysail Paste"), runtime.Path() + "/Skysail Paste.socket");
    EXPECT_EQ(HandOverSocketName("../a/b"), runtime.Path() + "/.._a_b.socket");

    // A runtime folder others can read is not used for it.
    ASSERT_EQ(chmod(runtime.Path().c_str(), 0755), 0);
    const std::string fallback = HandOverSocketName("Skysail Paste");
    EXPECT_NE(fallback.rfind(runtime.Path(), 0), 0u) << fallback;
    ASSERT_EQ(chmod(runtime.Path().c_str(), 0700), 0);
}

} // namespace
} // namespace skysail
