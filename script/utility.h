// Utility statements: PRINT, INPUT, SHELL, DELAY, SLEEP, VER and Q.
#pragma once

#include <cstddef>

#include "expr/values.h"

// The program's own version line, as printed at start-up and by VER.
void GetTeskVersionText(char* buffer, size_t size);

// The column of argument `index` in the statement text: each argument
// before it counts with its length and one separating blank.
int ArgumentColumn(char** argv, int index);

// SHELL's command text holds at most kShellCommandSize - 1 characters.
constexpr size_t kShellCommandSize = 512;

bool CmdPrint(int argc, char** argv, ExprValue* result);
bool CmdInput(int argc, char** argv, ExprValue* result);
bool CmdShell(int argc, char** argv, ExprValue* result);
bool CmdDelay(int argc, char** argv, ExprValue* result);
bool CmdSleep(int argc, char** argv, ExprValue* result);
bool CmdVer(int argc, char** argv, ExprValue* result);
bool CmdQuit(int argc, char** argv, ExprValue* result);
