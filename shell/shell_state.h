// ShellState: the one process-wide record of the command shell, and the
// ArgVector every statement is split into.
#pragma once

#include <cstdio>

#include "expr/values.h"

struct ScriptContext;

// What statements see of the running script: its arguments (entry 0 its
// name) and the value it returns. The script runner keeps one inside each
// ScriptContext and points ShellState at the running one, so that tokens
// (ARG, ARGN, RETVAL) and FLOG need not reach into the runner's record.
struct ScriptFrame {
    int argCount = 0;
    char** args = nullptr;
    ExprValue retval{};
};

constexpr int kRunPathCount = 8;
constexpr int kRunPathSize = 512;
constexpr int kDefaultConsoleWidth = 80;

struct ShellState {
    bool quitRequested = false;
    int pagerLineCount = 0;
    int haltLines = 0;
    bool singleStep = false;
    unsigned consoleMask = 15;
    unsigned fileMask = 15;
    bool lftAfterCommand = false;
    bool cardPresent = true;
    bool workaroundX = false;
    int consoleWidth = kDefaultConsoleWidth;
    int scriptDepth = 0;
    ScriptContext* currentScript = nullptr;
    ScriptFrame* scriptFrame = nullptr; // the running script's, or null at the prompt
    // What output needs of the running script, kept here so that output
    // does not reach into the script runner: its own VERBOSE classes
    // (ANDed with consoleMask) and its variable scope. The runner sets both
    // for each script and gives the caller's back when the script ends.
    unsigned scriptMask = 15;
    const char* scriptScope = nullptr;
    FILE* logFile = nullptr;
    char logName[256] = {}; // the FLOG file, for the message when writing it fails
    char runPaths[kRunPathCount][kRunPathSize] = {};
};

extern ShellState gShell;

constexpr int kMaxArgs = 128; // a statement holds at most kMaxArgs - 1
constexpr int kArgSize = 256; // 255 characters and a NUL

struct ArgVector {
    char* arg[kMaxArgs] = {};
    int count = 0;
};

extern ArgVector gArgs;

// The variable scope of the running script, or nullptr at the prompt.
const char* CurrentScope();
