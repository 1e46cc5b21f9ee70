// A fixture that acquires an emulated USB adapter board in this process and
// runs command lines through the dispatcher with the console in memory.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "shell/command_table.h"
#include "shell/dispatch.h"
#include "shell/input.h"
#include "tests/emulated/usb_adapter_fixture.h"

class BoardCommandTest : public UsbBoardTest {
  protected:
    // Acquires the board the interface flags name, with fresh command state.
    void SetUpBoard(uint32_t interfaceFlags) {
        UsbBoardTest::SetUp();
        Acquire(interfaceFlags);
        InstallCommandTable();
        ResetCommandDefaults();
        for (int i = 0; i < kMaxArgs; ++i)
            args_.arg[i] = storage_[i];
    }
    void TearDown() override {
        ConsoleUseFds(0, 1);
        UsbBoardTest::TearDown();
    }
    // Runs one statement with `keys` as the keyboard; output_ then holds
    // what it printed.
    bool Run(std::string statement, const std::string& keys = "") {
        output_.clear();
        ConsoleUseMemory(keys, &output_);
        ResetInputState();
        const int argc =
            SplitArguments(statement.data(), static_cast<int>(statement.size()), &args_);
        ExprValue result;
        const bool ok = DispatchCommand(argc, args_.arg, &result);
        ConsoleFlush();
        return ok;
    }
    std::string output_;
    ArgVector args_{};
    char storage_[kMaxArgs][kArgSize] = {};
};
