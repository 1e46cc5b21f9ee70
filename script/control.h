// Single-line control statements: IF, ELSE, WHILE and SINGLESTEP. Bodies run
// back through ExecuteLine.
#pragma once

#include "expr/values.h"

// Condition of the most recent IF anywhere; ELSE reads it. Starts as 0.
extern ExprValue lastIfValue;

constexpr int kBodySize = 256; // a joined body or condition: 255 characters

bool CmdIf(int argc, char** argv, ExprValue* result);
bool CmdElse(int argc, char** argv, ExprValue* result);
bool CmdWhile(int argc, char** argv, ExprValue* result);
bool CmdSingleStep(int argc, char** argv, ExprValue* result);
