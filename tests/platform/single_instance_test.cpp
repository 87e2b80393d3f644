/*
 * Checks SingleInstanceMark, a claim on a name that holds until the mark is destroyed, moved out
 * of or its process ends; while it is held, any other mark of that name reports TakenElsewhere.
 * Each test builds its own name through UniqueMarkName, and the fixture's ScopedRuntimeFolder must
 * be Ready before any mark is made. Cross-process cases drive probe children through ProbeProcess
 * and read their one-character replies, such as 'H' once a probe holds the mark and 'T' when it
 * found it taken. ProbeOnce gives 1 while the name is held elsewhere and 0 once it is free.
 */
#include "platform/single_instance.h"

#include "support/instance_probe.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace skysail {
namespace {

using State = SingleInstanceMark::State;
using test::ProbeOnce;
using test::ProbeProcess;
using test::ScopedRuntimeFolder;
using test::StartSignal;
using test::UniqueMarkName;

// The mark on both systems; single_instance_test_posix.cpp and platform_test_win.cpp check
// where each system keeps it.
class SingleInstanceMarkTest : public ::testing::Test
{
protected:
    // A runtime folder that is not Ready aborts the test before any mark is made, so no test runs
    // without its scoped folder.
    void SetUp() override { ASSERT_TRUE(m_runtime.Ready()); }

    ScopedRuntimeFolder m_runtime;
};

TEST_F(SingleInstanceMarkTest, SecondMarkOfTheSameNameIsRefusedUntilTheFirstEnds)
{
    const std::string name = UniqueMarkName("same");
    {
        const SingleInstanceMark first(name);
        ASSERT_EQ(first.GetState(), State::Held);
        // Made while first is still alive in the same process: the refusal holds within one
        // process as well as across processes.
        const SingleInstanceMark second(name);
        EXPECT_EQ(second.GetState(), State::TakenElsewhere);
        EXPECT_FALSE(second.IsHeld());
        // Another name is another mark.
        EXPECT_TRUE(SingleInstanceMark(UniqueMarkName("other")).IsHeld());
    }
    // The block has destroyed both first and second, so the name is free again and a fresh mark
    // takes it.
    EXPECT_TRUE(SingleInstanceMark(name).IsHeld());
}

TEST_F(SingleInstanceMarkTest, MovingHandsTheMarkOverWithoutLettingGo)
{
    const std::string name = UniqueMarkName("move");
    SingleInstanceMark first(name);
    ASSERT_TRUE(first.IsHeld());
    // Move construction passes the hold on without a gap, so the fresh mark below still finds the
    // name taken.
    SingleInstanceMark moved(std::move(first));
    EXPECT_TRUE(moved.IsHeld());
    EXPECT_FALSE(first.IsHeld()); // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_EQ(SingleInstanceMark(name).GetState(), State::TakenElsewhere);

    SingleInstanceMark assigned(UniqueMarkName("move-target"));
    // Assigning over a mark that already holds another name: the moved-in hold on name stays
    // unbroken.
    assigned = std::move(moved);
    EXPECT_TRUE(assigned.IsHeld());
    EXPECT_EQ(SingleInstanceMark(name).GetState(), State::TakenElsewhere);
    // Assigning a temporary over assigned drops its hold on name, which a new mark then takes.
    assigned = SingleInstanceMark(UniqueMarkName("move-other"));
    EXPECT_TRUE(SingleInstanceMark(name).IsHeld());
}

TEST_F(SingleInstanceMarkTest, MarkHeldByAnotherProcessIsSeenHere)
{
    const std::string name = UniqueMarkName("cross");
    // The child writes 'H' once it holds the mark; reading that first keeps the test from checking
    // before the child has it.
    ProbeProcess holder({ "hold", name });
    ASSERT_TRUE(holder.Started());
    ASSERT_EQ(holder.Read(), 'H');
    EXPECT_EQ(SingleInstanceMark(name).GetState(), State::TakenElsewhere);
    EXPECT_EQ(ProbeOnce(name), 1);

    // Closing the child's input lets it end; it must exit with 0, after which the name is free
    // here.
    holder.CloseInput();
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_TRUE(SingleInstanceMark(name).IsHeld());
}

TEST_F(SingleInstanceMarkTest, MarkHeldHereIsSeenByAnotherProcess)
{
    const std::string name = UniqueMarkName("here");
    {
        const SingleInstanceMark mark(name);
        ASSERT_TRUE(mark.IsHeld());
        EXPECT_EQ(ProbeOnce(name), 1);
    }
    EXPECT_EQ(ProbeOnce(name), 0);
}

TEST_F(SingleInstanceMarkTest, KilledHolderFreesTheMark)
{
    const std::string name = UniqueMarkName("killed");
    ProbeProcess holder({ "hold", name });
    ASSERT_TRUE(holder.Started());
    ASSERT_EQ(holder.Read(), 'H');
    // Killed with no chance to release, so only the system freeing the mark at process death lets
    // the name be taken below.
    ASSERT_TRUE(holder.Kill());
    EXPECT_EQ(holder.Wait(), test::kKilledExitCode);

    EXPECT_TRUE(SingleInstanceMark(name).IsHeld());
}

TEST_F(SingleInstanceMarkTest, ChildProcessesDoNotKeepTheMarkAlive)
{
    // A program started while the mark was held (a browser, a sound player) must not hold it
    // on after the holder ends.
    const std::string name = UniqueMarkName("inherit");
    auto mark = std::make_unique<SingleInstanceMark>(name);
    ASSERT_TRUE(mark->IsHeld());
    // Started while the mark is held; its 'R' shows it is running before the mark is reset.
    ProbeProcess child({ "idle" });
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.Read(), 'R');
    mark.reset();

    // The child is still running, yet the name reads as free: nothing it got at start keeps the
    // mark alive.
    EXPECT_EQ(ProbeOnce(name), 0);
}

TEST_F(SingleInstanceMarkTest, TwoProcessesRacingForTheMarkNeverBothWin)
{
    const std::string name = UniqueMarkName("race");
    // One signal shared by both probes so that a single write releases them together.
    StartSignal start;
    ASSERT_TRUE(start.Ready());
    ProbeProcess left({ "rounds", name }, &start);
    ProbeProcess right({ "rounds", name }, &start);
    start.CloseReadEnd();
    ASSERT_TRUE(left.Started() && right.Started());

    constexpr int kRounds = 100;
    int leftWins = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // One write wakes both probes at once; each takes one byte.
        ASSERT_TRUE(start.Fire(2));
        const char leftState = left.Read();
        const char rightState = right.Read();
        const bool leftWon = leftState == 'H';
        const bool rightWon = rightState == 'H';
        // Exactly one probe must report 'H' each round, and the loser must report 'T', not any
        // other state.
        ASSERT_TRUE(leftWon != rightWon) << leftState << rightState;
        ASSERT_EQ(leftWon ? rightState : leftState, 'T');
        leftWins += leftWon ? 1 : 0;
        // Both give the mark back on 'r' and answer 'K', so each round starts with the name free.
        ASSERT_TRUE(left.Send('r') && right.Send('r'));
        ASSERT_EQ(left.Read(), 'K');
        ASSERT_EQ(right.Read(), 'K');
    }
    // Closing the signal ends the probes' rounds; both are then expected to exit with 0.
    start.Close();
    EXPECT_EQ(left.Wait(), 0);
    EXPECT_EQ(right.Wait(), 0);
    // The split of wins is only recorded, not checked: which probe wins a round is up to the
    // scheduler.
    RecordProperty("LeftWins", leftWins);
}

} // namespace
} // namespace skysail
