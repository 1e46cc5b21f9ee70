// Ctrl-C while a command runs: every check the shell makes answers a
// pending interrupt the way ESC stops a command.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "platform/console.h"
#include "shell/input.h"
#include "shell/output.h"
#include "shell/shell_state.h"

namespace {

class InterruptTest : public testing::Test {
  protected:
    void SetUp() override {
        ResetInputState();
        ConsoleCatchInterrupts();
    }
    void TearDown() override {
        TakeInterrupt();
        signal(SIGINT, SIG_DFL);
        gShell.haltLines = 0;
        gShell.pagerLineCount = 0;
        ConsoleUseFds(0, 1);
    }
    void Interrupt() {
        raise(SIGINT);
        ASSERT_TRUE(InterruptPending());
    }
    std::string TakeOutput() {
        ConsoleFlush();
        std::string out;
        out.swap(output_);
        return out;
    }
    std::string output_;
};

TEST_F(InterruptTest, OutputStopsAfterTheLineBeingWritten) {
    ConsoleUseMemory("", &output_);
    EXPECT_TRUE(LogMessage(kClassOut, "one\ntwo\n"));
    Interrupt();
    EXPECT_FALSE(LogMessage(kClassOut, "three\nfour\n"));
    EXPECT_FALSE(LogMessage(kClassOut, "five\n")); // until the prompt takes it
    EXPECT_EQ(TakeOutput(), "one\ntwo\nthree\nfive\n");
    TakeInterrupt();
    EXPECT_TRUE(LogMessage(kClassOut, "six\nseven\n"));
    EXPECT_EQ(TakeOutput(), "six\nseven\n");
}

TEST_F(InterruptTest, PagerStopsWithoutWaitingForAKey) {
    gShell.haltLines = 2;
    gShell.pagerLineCount = 1;
    ConsoleUseMemory("x", &output_);
    Interrupt();
    EXPECT_FALSE(LogMessage(kClassOut, "a\nb\n"));
    EXPECT_EQ(TakeOutput(), "a\n"); // no "-- more" prompt
    EXPECT_TRUE(KeyWaiting());
}

TEST_F(InterruptTest, FirstKeyCheckSeesOneEscape) {
    ConsoleUseMemory("k", &output_);
    Interrupt();
    EXPECT_TRUE(KeyWaiting());
    EXPECT_EQ(WaitKey(), kKeyEscape); // the typed key stays for later
    EXPECT_TRUE(KeyWaiting());
    EXPECT_EQ(WaitKey(), 'k'); // a wait for another key waits for a real one
    EXPECT_FALSE(KeyWaiting());

    ConsoleUseMemory("", &output_);
    TakeInterrupt();
    Interrupt();
    EXPECT_TRUE(KeyWaiting()); // even with no input at all
    char name[16];
    ReadKeyName(name);
    EXPECT_STREQ(name, "ESC");
    EXPECT_FALSE(KeyWaiting());
}

TEST_F(InterruptTest, LinePromptGetsAnEmptyLine) {
    ConsoleUseMemory("12\r", &output_);
    Interrupt();
    uint32_t value = 0;
    EXPECT_FALSE(PromptNumber("Value", 16, &value));
    EXPECT_EQ(TakeOutput(), "Value (hex)> \n");
    TakeInterrupt();
    EXPECT_TRUE(PromptNumber("Value", 16, &value)); // the typed line is still there
    EXPECT_EQ(value, 0x12u);
}

} // namespace
