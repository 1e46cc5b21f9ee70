// FLOAD and MFLOAD: a file (raw, HEX, BMP, PPM, AVI or a numbered sequence
// of frames) into display memory, a register or host memory, converted into
// the controller's pixel format on the way and optionally streamed in a loop.
#pragma once

#include "expr/values.h"

bool CmdFload(int argc, char** argv, ExprValue* result);
bool CmdMfload(int argc, char** argv, ExprValue* result);
