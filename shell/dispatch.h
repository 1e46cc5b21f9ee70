// The statement path: ExecuteLine cuts a line into statements, SplitArguments
// fills the ArgVector and DispatchCommand runs a command or a script.
#pragma once

#include "expr/values.h"
#include "shell/shell_state.h"

bool ExecuteLine(const char* text, int length, bool* ranOut = nullptr);
int SplitArguments(const char* text, int length, ArgVector* args);
int FindCommand(const char* word);
bool DispatchCommand(int argc, char** argv, ExprValue* result);
