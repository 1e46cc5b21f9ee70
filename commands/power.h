// Controller management: POWER (the power-save states, one legal step at a
// time), PLL (the PLL output frequency) and LFT (an LCD frame transfer after
// every statement).
#pragma once

#include <cstdint>

#include "expr/values.h"

// What POWER keeps between calls: the display port bits of DISPLAY_MODE_1
// it cleared when it left normal mode, given back when it returns there.
struct PowerCommandState {
    uint32_t savedDisplayPort = 0;
};

extern PowerCommandState gPowerCommands;
void ResetPowerCommandState();

// Run after every completed statement: with LFT on, the LCD frame transfer
// and its wait (its outcome does not matter to the statement).
void FrameTransferAfterStatement();

bool CmdPower(int argc, char** argv, ExprValue* result);
bool CmdPll(int argc, char** argv, ExprValue* result);
bool CmdLft(int argc, char** argv, ExprValue* result);
