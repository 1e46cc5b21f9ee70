// FDUMP, MFDUMP, BDUMP and FSIZE: registers, display memory or host memory
// into raw, PPM or HEX files; the displayed picture into a BMP file; the
// size and picture dimensions of a file.
#pragma once

#include <cstdint>

#include "expr/values.h"

// What MFDUMP remembers per area between calls.
struct MfdumpDefaults {
    int unit = 2;
    uint32_t start = 0;
    uint32_t length = 0;
};
struct MfdumpState {
    MfdumpDefaults memory;
    MfdumpDefaults registers;
};
extern MfdumpState gMfdump;
void ResetMfdumpState();

bool CmdFdump(int argc, char** argv, ExprValue* result);
bool CmdMfdump(int argc, char** argv, ExprValue* result);
bool CmdBdump(int argc, char** argv, ExprValue* result);
bool CmdFsize(int argc, char** argv, ExprValue* result);
