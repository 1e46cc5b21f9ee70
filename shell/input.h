// Keyboard input: the line editor with history and completion, key names
// and the two prompt helpers.
#pragma once

#include <cstdint>

#include "shell/keys.h"

constexpr int kHistoryEntries = 200;
constexpr int kLineSize = 256;

// Returns the buffer, or nullptr for an empty line.
char* ReadLine(char* buffer, int size, bool withHistory);
void ReadKeyName(char* buffer);
bool PromptNumber(const char* message, int radix, uint32_t* value);
bool PromptYesNo(const char* message, uint32_t* bits = nullptr, uint32_t bit = 0);

// Empties the history; its lines are no longer kept in a file.
void ResetLineHistory();
// Loads the history from `path` and keeps every line stored from now on
// there too, at most kHistoryEntries lines. A file that is no regular file,
// a symbolic link or unreadable is neither read nor written; a missing one
// is created (mode 0600) with the first line.
void KeepHistoryIn(const char* path);
// An interactive session keeps its lines in $HOME/.tesk_history; piped
// input leaves the file alone, so scripted sessions do not depend on it.
void KeepHistoryAcrossRuns();

// The completion word list (a prefix tree) TAB completes from. Words are
// kept, and typed words matched, in lower case, as feature keys are.
void CompletionAdd(const char* word);
void CompletionClear();
// Hands the filled list to the line editor; TAB does nothing before this.
void CompletionActivate();
// Fills and activates the list on the first TAB instead, so that start-up
// need not build the words of a list nobody may use.
using CompletionFiller = void (*)();
void CompletionActivateWith(CompletionFiller filler);

// Test hook: ResetKeyState and forgets the completion arm flag, so one
// process can run several input sessions.
void ResetInputState();
