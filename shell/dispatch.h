// The statement path below the command table: SplitArguments fills the
// ArgVector, FindCommand and DispatchCommand look the first word up in the
// commands start-up installed. ExecuteLine is declared in shell/execute.h.
#pragma once

#include "expr/values.h"
#include "shell/shell_state.h"

// The handler contract: argument count, ArgVector (entry 0 the lower-cased
// command word), result -> success. Argument 1 beginning with "?" asks for
// the command's help.
using CommandHandler = bool (*)(int argc, char** argv, ExprValue* result);

// The help page a command is listed on; the value indexes kHelpSections.
enum class HelpPage { Basic, Advanced, Script };

struct CommandEntry {
    HelpPage category;
    const char* aliases;      // "r;r8;r16;r32"
    CommandHandler handler;   // nullptr: not implemented yet
    bool allowedWithoutBoard; // may run under /nocard
    const char* help;         // the one-line summary
};

// Stores a result in the token target of the assignment form: 0, or a
// 1-based column into `target` with *message set.
using TokenAssigner = int (*)(const char* target, int length, const ExprValue& value,
                              const char** message);

// What the dispatcher runs: the rows in search order and the assignment of
// token targets. Nothing is found until one is installed.
struct CommandSet {
    const CommandEntry* rows = nullptr;
    int count = 0;
    TokenAssigner assignToken = nullptr;
    // Run after every statement that completed (LFT's frame transfer).
    void (*afterStatement)() = nullptr;
};
void InstallCommands(const CommandSet& commands);

int SplitArguments(const char* text, int length, ArgVector* args);
// The row whose alias list holds exactly `word`, or -1.
int FindCommand(const char* word);
bool DispatchCommand(int argc, char** argv, ExprValue* result);
