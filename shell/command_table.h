// The command table: one row per command with its aliases, help page,
// board flag and one-line summary.
#pragma once

#include "expr/values.h"

using CommandHandler = bool (*)(int argc, char** argv, ExprValue* result);

struct CommandEntry {
    int category;           // help page: 0 BASIC, 1 ADVANCED, 2 SCRIPT
    const char* aliases;    // "r;r8;r16;r32"
    CommandHandler handler; // nullptr: not implemented yet
    int allowedWithoutBoard;
    const char* help;
};

constexpr int kCommandCount = 60;
extern const CommandEntry kCommandTable[kCommandCount];

struct HelpSection {
    const char* key;
    const char* title;
};
constexpr int kHelpSectionCount = 6;
extern const HelpSection kHelpSections[kHelpSectionCount];
