// The one circle of the statement path: ExecuteLine runs a script for a
// first word that is no command, and the script runner and IF, ELSE and
// WHILE run their lines back through ExecuteLine. Nothing else calls up.
#pragma once

#include "expr/values.h"

// Runs the statements of one line; `ranOut` tells whether any completed.
bool ExecuteLine(const char* text, int length, bool* ranOut = nullptr);
// Runs a script file line by line through ExecuteLine; defined by the
// script runner. Scripts nest up to kMaxScriptDepth levels.
bool RunScript(char** args, bool reportMissing, int argc, ExprValue* result);
