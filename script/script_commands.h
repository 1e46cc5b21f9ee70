// RUN with its script listing, RUNPATH, SECTION and GOTO.
#pragma once

#include <string>

#include "expr/values.h"

constexpr int kListingNameWidth = 42; // name part of a listed script's description

// The listing line for a script whose first line (without its leading "'")
// is `line`, at most `width` characters; false when the line has no "-".
bool DescribeScript(const char* line, int width, std::string* description);

bool CmdRun(int argc, char** argv, ExprValue* result);
bool CmdRunPath(int argc, char** argv, ExprValue* result);
bool CmdSection(int argc, char** argv, ExprValue* result);
bool CmdGoto(int argc, char** argv, ExprValue* result);
