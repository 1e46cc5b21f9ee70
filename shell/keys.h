// Single keys: the key codes, the one wait for a key and the test for a
// waiting one, end of input, and Ctrl-C while a command runs. Ground level:
// the pager waits here, and the line editor builds on it.
#pragma once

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

// Waits for one key (single-key wait). At end of input it gives ESC; a second
// single-key wait after that ends TESK through the input-ended handler.
int WaitKey();
// True when a key is waiting (never at end of input).
bool KeyWaiting();

// Ctrl-C while a command runs stops it as ESC would: output stops at its
// next line, scripts and WHILE loops before their next turn, a line prompt
// gets an empty line, and the first key check (KeyWaiting, WaitKey) sees
// one ESC. Pending from the signal until the prompt takes it. Output that
// can no longer be written (a closed pipe, a full disk) stops every command
// the same way, for good: no one is left to read it.
bool InterruptPending();
void TakeInterrupt();

// Called when a single-key wait meets end of input the second time; it must
// not return (start-up installs one that runs the shutdown steps, exit 1).
using InputEndedHandler = void (*)();
void SetInputEndedHandler(InputEndedHandler handler);

// While TESK serves requests every key wait is at end of input: the pager
// does not pause, and a second single-key wait stops the request (as
// Ctrl-C would) instead of ending TESK.
void SetKeysServing(bool on);
bool KeysServing();

// Before each request of the server: forgets the single-key waits made
// after end of input (a pending interrupt stays).
void ForgetKeyWaits();
// Test hook: forgets those waits and a pending interrupt.
void ResetKeyState();
