// Runs whole lines through ExecuteLine with the ArgVector in the fixture and
// the console in memory; output_ holds what the last line printed.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "shell/execute.h"
#include "shell/input.h"
#include "shell/shell_state.h"

class LineFixture : public testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < kMaxArgs; ++i)
            gArgs.arg[i] = storage_[i];
        ConsoleUseMemory("", &output_);
    }
    void TearDown() override {
        ConsoleUseFds(0, 1);
        ResetInputState();
        for (int i = 0; i < kMaxArgs; ++i)
            gArgs.arg[i] = nullptr;
    }
    bool Run(const std::string& line, bool* ran = nullptr) {
        output_.clear();
        const bool ok = ExecuteLine(line.data(), static_cast<int>(line.size()), ran);
        ConsoleFlush();
        return ok;
    }
    char storage_[kMaxArgs][kArgSize] = {};
    std::string output_;
};
