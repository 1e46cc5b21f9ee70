#include <initializer_list>

#include "expr/values.h"

// All ordinary output: output classes, the console and file masks, the
// FLOG copy, the page pause and the caret error report.
#pragma once

constexpr unsigned kClassCmd = 1;
constexpr unsigned kClassOut = 2;
constexpr unsigned kClassSet = 4;
constexpr unsigned kClassErr = 8;
constexpr unsigned kClassAll = 15;

// False for class ERR exactly, or when the user ended the output at a page
// pause; true otherwise, also when nothing was shown.
bool LogMessage(unsigned classes, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Whether LogMessage would write a message of `classes` anywhere; a caller
// printing round after round asks first and skips the formatting.
bool MessageWanted(unsigned classes);
// Writes the caret under `column` of the statement and the message; false.
bool ReportErrorAt(int column, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Counts a printed line; true when the user pressed ESC at the pause.
bool PagerCheck();
// The console mask in force: consoleMask, ANDed with the running script's.
unsigned EffectiveConsoleMask();

// Help texts: every handler answers an argument 1 beginning with "?" by
// printing its help lines as data in class OUT.
inline bool WantsHelp(int argc, char** argv) {
    return argc > 1 && argv[1][0] == '?';
}
// False when the user stopped the output at a page pause.
bool PrintHelp(std::initializer_list<const char*> lines);
// Help lines that each show the command word as typed ("%s" once a line).
bool PrintHelpWithWord(const char* word, std::initializer_list<const char*> lines);
