// Register commands: X (get/set one register, or list them all), XF and XR
// (fill or re-read one register over and over), XFB and XRB (the same as
// single burst transfers) and BAR (a PCI base-address window).
#pragma once

#include <cstdint>

#include "expr/values.h"

// The unit size register commands start from, in bytes.
int DefaultRegisterUnit();

// What the register commands remember between calls (unit sizes in bytes;
// 0 until first used stands for DefaultRegisterUnit(), which needs the chip
// definition).
struct RegisterCommandState {
    uint32_t xIndex = 0;
    int xUnit = 0;
    uint32_t barIndex = 0;
    int barUnit = 0;
    uint32_t fillIndex = 0; // XF and XFB
    int fillUnit = 0;
    uint32_t fillCycles = 1;
    uint32_t rereadIndex = 0; // XR and XRB
    int rereadUnit = 0;
    uint32_t rereadCycles = 1;
};

extern RegisterCommandState gRegisterCommands;
void ResetRegisterCommandState();

// The binary rendering of a register value: `bits` digits, in groups of four
// joined by "-" for 16 and 32 bits ("0001-0010-0011-0100").
constexpr int kBinaryTextSize = 40;
char* FormatGroupedBinary(char* buffer, uint32_t value, int bits);

// The read and write result lines of register get/set commands, after
// `prefix` ("" for X, "BAR0 " for BAR); false when the user stopped the output.
bool PrintRegisterRead(const char* prefix, uint32_t index, uint32_t value, int bits);
bool PrintRegisterWrite(const char* prefix, uint32_t index, uint32_t value, int bits);

bool CmdRegister(int argc, char** argv, ExprValue* result);
bool CmdRegisterFill(int argc, char** argv, ExprValue* result);
bool CmdRegisterReread(int argc, char** argv, ExprValue* result);
bool CmdRegisterFillBurst(int argc, char** argv, ExprValue* result);
bool CmdRegisterRereadBurst(int argc, char** argv, ExprValue* result);
bool CmdBar(int argc, char** argv, ExprValue* result);
