// VERBOSE, FLOG and H: the commands that steer output.
#pragma once

#include "expr/values.h"

bool CmdVerbose(int argc, char** argv, ExprValue* result);
bool CmdFlog(int argc, char** argv, ExprValue* result);
bool CmdHalt(int argc, char** argv, ExprValue* result);
