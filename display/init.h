// INIT: re-initialises the controller from the configuration block (software
// reset, register table, panel sequences, memory clear) through
// halInitController; its NO and ONLY words choose the steps.
#pragma once

#include <cstdint>

#include "expr/values.h"

// The halInitController options INIT passes for its arguments, or false
// after the refusal's message (an unknown word, NO and ONLY words mixed,
// ONLYRESET where the configuration forbids the reset). Each argument is
// turned into upper case in place.
bool ParseInitOptions(int argc, char** argv, uint32_t* options);

bool CmdInit(int argc, char** argv, ExprValue* result);
