// The recording board with the chip definition in hardware mode, the token
// reader installed and no variables: what token and SET tests start from.
#pragma once

#include "chipdef/chipdef.h"
#include "expr/evaluator.h"
#include "expr/tokens.h"
#include "expr/variables.h"
#include "tests/commands/command_test.h"

class TokenFixture : public CommandTest {
  protected:
    void SetUp() override {
        CommandTest::SetUp();
        SetChipDefHardwareMode(true);
        SetTokenReader(ReadTokenForEvaluator);
        ClearAllVariables();
    }
    void TearDown() override {
        SetTokenReader(nullptr);
        ClearAllVariables();
        SetChipDefHardwareMode(false);
        CommandTest::TearDown();
    }
};
