// SERINIT and SI: four GPIO pins of the controller as a bit-banged serial
// indirect port of 9-bit frames.
#pragma once

#include "expr/values.h"

bool CmdSerInit(int argc, char** argv, ExprValue* result);
bool CmdSerialIndirect(int argc, char** argv, ExprValue* result);
