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

void ResetLineHistory();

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
