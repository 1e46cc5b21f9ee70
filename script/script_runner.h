// RunScript: runs a script file line by line through ExecuteLine. Scripts
// nest up to kMaxScriptDepth levels; this is the one place that runs back up
// into the statement path.
#pragma once

#include "expr/values.h"

bool RunScript(char** args, bool reportMissing, int argc, ExprValue* result);
