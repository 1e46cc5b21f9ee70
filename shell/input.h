// Keyboard input: the line editor with history and completion, key names
// and the two prompt helpers.
#pragma once

#include <cstdint>

// Key codes as WaitKey returns them; 0 and 224 announce a second code.
constexpr int kKeyBackspace = 8;
constexpr int kKeyTab = 9;
constexpr int kKeyLineFeed = 10;
constexpr int kKeyEnter = 13;
constexpr int kKeyCtrlR = 18;
constexpr int kKeyEscape = 27;
constexpr int kKeyCtrlBackspace = 127;
constexpr int kKeyFunction = 0;
constexpr int kKeyExtended = 224;

constexpr int kHistoryEntries = 200;
constexpr int kLineSize = 256;

// Waits for one key (single-key wait). At end of input it gives ESC; a second
// single-key wait after that ends TESK through the input-ended handler.
int WaitKey();
// True when a key is waiting (never at end of input).
bool KeyWaiting();

// Ctrl-C while a command runs stops it as ESC would: output stops at its
// next line, scripts and WHILE loops before their next turn, a line prompt
// gets an empty line, and the first key check (KeyWaiting, WaitKey) sees
// one ESC. Pending from the signal until the prompt takes it.
bool InterruptPending();
void TakeInterrupt();

// Returns the buffer, or nullptr for an empty line.
char* ReadLine(char* buffer, int size, bool withHistory);
void ReadKeyName(char* buffer);
bool PromptNumber(const char* message, int radix, uint32_t* value);
bool PromptYesNo(const char* message, uint32_t* bits = nullptr, uint32_t bit = 0);

void ResetLineHistory();

// The completion word list (a prefix tree) TAB completes from.
void CompletionAdd(const char* word);
void CompletionClear();
// Hands the filled list to the line editor; TAB does nothing before this.
void CompletionActivate();
// Fills and activates the list on the first TAB instead, so that start-up
// need not build the words of a list nobody may use.
using CompletionFiller = void (*)();
void CompletionActivateWith(CompletionFiller filler);

// Called when a single-key wait meets end of input the second time; it must
// not return (start-up installs one that runs the shutdown steps, exit 1).
using InputEndedHandler = void (*)();
void SetInputEndedHandler(InputEndedHandler handler);

// Test hook: forgets the single-key waits made after end of input and the
// completion arm flag, so one process can run several input sessions.
void ResetInputState();
