/*
 * Tests the single-instance check, using a mark named per test so tests do not collide. A helper
 * process either probes whether the mark is taken (1 taken, 0 free) or holds it itself. The first
 * caller holds the mark silently for as long as its InstanceCheck lives. A later caller gets no
 * mark, exit code 0 and one information prompt, unless its errand callback answers first.
 */
#include "ui/single_instance_guard.h"

#include "support/instance_probe.h"
#include "support/recording_prompts.h"

#include <gtest/gtest.h>

namespace skysail {
namespace {

using test::ProbeOnce;
using test::ProbeProcess;
using test::RecordingPrompts;
using test::ScopedRuntimeFolder;
using test::UniqueMarkName;

class EnsureSingleInstanceTest : public ::testing::Test
{
protected:
    // The runtime folder must be usable before any mark is taken. An ASSERT failure in SetUp skips
    // the test body.
    void SetUp() override { ASSERT_TRUE(m_runtime.Ready()); }

    ScopedRuntimeFolder m_runtime;
    RecordingPrompts m_prompts;
};

TEST_F(EnsureSingleInstanceTest, FirstCopyRunsSilentlyAndKeepsTheMark)
{
    const std::string name = UniqueMarkName("first");
    {
        const InstanceCheck check = EnsureSingleInstance(m_prompts, QString::fromStdString(name));
        EXPECT_FALSE(check.exitCode.has_value());
        EXPECT_TRUE(check.mark.IsHeld());
        EXPECT_TRUE(m_prompts.messages.isEmpty());
        // A copy started now is held back.
        EXPECT_EQ(ProbeOnce(name), 1);
    }
    // The block's end destroyed the check and its mark, so a new copy is no longer held back.
    EXPECT_EQ(ProbeOnce(name), 0);
}

TEST_F(EnsureSingleInstanceTest, SecondCopyTellsTheUserAndEndsWithZero)
{
    const std::string name = UniqueMarkName("second");
    ProbeProcess running({ "hold", name });
    ASSERT_TRUE(running.Started());
    // The helper writes 'H' once it holds the mark. Reading waits for that, so the check below
    // never races the helper.
    ASSERT_EQ(running.Read(), 'H');

    const InstanceCheck check = EnsureSingleInstance(m_prompts, QString::fromStdString(name));

    EXPECT_EQ(check.exitCode, 0);
    EXPECT_FALSE(check.mark.IsHeld());
    ASSERT_EQ(m_prompts.messages.size(), 1);
    EXPECT_EQ(m_prompts.messages[0].text, QStringLiteral("已经有一个程序在运行啦！"));
    EXPECT_EQ(m_prompts.messages[0].icon, PromptIcon::Information);
    EXPECT_EQ(m_prompts.messages[0].title, QStringLiteral("友情提醒:"));
    // The running copy is left alone: it still holds its mark.
    EXPECT_EQ(ProbeOnce(name), 1);
}

TEST_F(EnsureSingleInstanceTest, ProgramNameIsTheDefaultMark)
{
    // Holding a mark under this name makes the call without a name find it taken, which shows this
    // is the default name.
    const SingleInstanceMark running("Skysail Paste");
    ASSERT_TRUE(running.IsHeld());

    const InstanceCheck check = EnsureSingleInstance(m_prompts);

    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(m_prompts.messages.size(), 1);
}

// A later copy with an errand tries it first: handed over (or refused) it ends quietly with
// what the hand-over says; unanswered it says "already running" as ever. The first copy
// never tries.
TEST_F(EnsureSingleInstanceTest, ALaterCopyHandsItsErrandOverFirst)
{
    const std::string name = UniqueMarkName("errand");
    const struct
    {
        const char* what;
        std::optional<int> handedOver;
        int exitCode;
        int messages;
    } cases[] = {
        { "taken", 0, 0, 0 },
        { "refused", 1, 1, 0 },
        { "nobody answered", std::nullopt, 0, 1 },
    };
    // Counts callback calls over all four checks. The first copy's call must add none.
    int tries = 0;
    {
        const InstanceCheck first
            = EnsureSingleInstance(m_prompts, QString::fromStdString(name), kAlreadyRunningMessage, [&] {
                  ++tries;
                  // Would report a hand-over if called. tries staying at 0 shows the first copy
                  // never tries.
                  return std::optional(0);
              });
        ASSERT_TRUE(first.mark.IsHeld());
        EXPECT_FALSE(first.exitCode.has_value());
        EXPECT_EQ(tries, 0);

        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            RecordingPrompts prompts;
            const InstanceCheck later
                = EnsureSingleInstance(prompts, QString::fromStdString(name), kAlreadyRunningMessage, [&] {
                      ++tries;
                      return c.handedOver;
                  });
            // A value from the callback becomes the exit code with no prompt. nullopt falls back
            // to the usual prompt and exit 0.
            EXPECT_EQ(later.exitCode, c.exitCode);
            EXPECT_EQ(prompts.messages.size(), c.messages);
        }
    }
    // One try for each of the three later copies, none for the first.
    EXPECT_EQ(tries, 3);
}

} // namespace
} // namespace skysail
