// Utility statements: PRINT, INPUT, SHELL, DELAY, SLEEP, VER and Q.
#pragma once

#include "expr/values.h"

// The program's own version line, as printed at start-up and by VER.
void GetTeskVersionText(char* buffer, size_t size);

bool CmdVer(int argc, char** argv, ExprValue* result);
bool CmdQuit(int argc, char** argv, ExprValue* result);
