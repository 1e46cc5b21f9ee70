// DEBUG: the HAL's diagnostics are reached only through the /debug: and
// /break: start-up switches; the command says so.
#pragma once

#include "expr/values.h"

bool CmdDebug(int argc, char** argv, ExprValue* result);
