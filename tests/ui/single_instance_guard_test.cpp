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
    EXPECT_EQ(ProbeOnce(name), 0);
}

TEST_F(EnsureSingleInstanceTest, SecondCopyTellsTheUserAndEndsWithZero)
{
    const std::string name = UniqueMarkName("second");
    ProbeProcess running({ "hold", name });
    ASSERT_TRUE(running.Started());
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
    const SingleInstanceMark running("Skysail Paste");
    ASSERT_TRUE(running.IsHeld());

    const InstanceCheck check = EnsureSingleInstance(m_prompts);

    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(m_prompts.messages.size(), 1);
}

} // namespace
} // namespace skysail
