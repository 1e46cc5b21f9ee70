// A fixture that installs the recording transport, captures the console and
// runs command lines through the dispatcher.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"
#include "shell/command_table.h"
#include "shell/dispatch.h"
#include "shell/input.h"
#include "shell/shell_state.h"
#include "tests/fakes/recording_transport.h"
#include "tests/hal/board_env.h"

// One command line, its outcome, its output and the HAL calls it makes.
struct Step {
    const char* line;
    bool ok;
    std::string output;
    std::vector<HalCall> calls;
    CommandHandler handler = nullptr; // words the table does not list go straight to it
};

// Installs the recording transport, gives each test a fresh shell state and a
// board lock of its own (the dump takes it), and runs command lines through
// the dispatcher with the console in memory.
class CommandTest : public testing::Test {
  protected:
    void SetUp() override {
        gFakeBoard = FakeBoard{};
        gShell = ShellState{};
        ResetInputState();
        SetInputEndedHandler(nullptr);
        halInstallTransport(kRecordingTransport, 1);
        InstallCommandTable();
        for (int i = 0; i < kMaxArgs; ++i)
            args_.arg[i] = storage_[i];
        ConsoleUseMemory("", &output_);
    }
    void TearDown() override {
        ConsoleUseFds(0, 1);
        halInstallTransport(kHalNullTransport, 0);
        gShell = ShellState{};
    }

    // Runs one statement with `keys` as the keyboard; returns its outcome.
    // Output() then holds what it printed and Calls() what reached the HAL.
    bool Run(const std::string& statement, const std::string& keys = "",
             CommandHandler handler = nullptr) {
        output_.clear();
        gFakeBoard.calls.clear();
        ConsoleUseMemory(keys, &output_);
        ResetInputState();
        const int argc =
            SplitArguments(statement.data(), static_cast<int>(statement.size()), &args_);
        ExprValue result;
        const bool ok =
            handler ? handler(argc, args_.arg, &result) : DispatchCommand(argc, args_.arg, &result);
        ConsoleFlush();
        return ok;
    }
    void ExpectSteps(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            EXPECT_EQ(Run(step.line, "", step.handler), step.ok) << step.line;
            EXPECT_EQ(Output(), step.output) << step.line;
            EXPECT_EQ(Calls(), step.calls) << step.line;
        }
    }
    bool OutputStartsWith(const std::string& text) const {
        return output_.compare(0, text.size(), text) == 0;
    }
    const std::string& Output() const { return output_; }
    const std::vector<HalCall>& Calls() const { return gFakeBoard.calls; }

    void SetMemory(uint32_t addr, const std::string& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i)
            gFakeBoard.memory[addr + static_cast<uint32_t>(i)] = static_cast<uint8_t>(bytes[i]);
    }

  private:
    BoardEnv board_{"cmd"};
    char storage_[kMaxArgs][kArgSize] = {};
    ArgVector args_;
    std::string output_;
};
