// The Linux console: terminal bytes become the key codes TESK reads, the
// terminal is raw only while a key is awaited, and output goes to stdout.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

constexpr int kKeyEndOfInput = -1;

// Waits for the next key code. Extended keys arrive as two calls: 224 (or 0
// for function keys) and then the second code. kKeyEndOfInput once input
// has ended (and on every call after that).
int ConsoleReadKey();
// True when a key code is ready without waiting.
bool ConsoleKeyWaiting();
// True when the keys come from a terminal (a user typing, not a pipe or file).
bool ConsoleInputIsTerminal();
// True once a read met the end of input.
bool ConsoleInputEnded();
// True when no key can come any more: the input has ended and nothing is
// queued (loops that run until a key is pressed stop on it).
bool ConsoleNoMoreKeys();

void ConsoleWrite(const char* data, size_t length);
void ConsoleWriteText(const char* text);
void ConsoleFlush();
// True once writing the output failed (a closed pipe, a full disk): what
// follows is dropped, as no one is left to read it.
bool ConsoleOutputFailed();

// Puts the terminal back into its normal mode (exit paths, signals).
void ConsoleRestore();

// The key code of a byte that starts no sequence. The terminal's erase
// character is Backspace (8), and so is DEL; ^H and Ctrl-W are
// CTRL-BACKSPACE (127) unless one of them is the erase character. Input
// that is no terminal maps with kDefaultEraseChar.
constexpr unsigned char kDefaultEraseChar = 0x7F;
int ConsoleKeyOfByte(unsigned char byte, unsigned char eraseChar);

// Ctrl-C while a command runs. Once installed, a SIGINT outside a key wait
// marks an interrupt, which the shell's output and key checks answer by
// stopping the command; a second SIGINT while one is still marked ends the
// process (terminal restored). During a key wait the terminal delivers
// Ctrl-C as key code 3, and a SIGINT from elsewhere is ignored.
// A process that ignores SIGINT (started in the background) keeps ignoring it.
void ConsoleCatchInterrupts();
bool ConsoleInterruptPending();
// `hook` runs inside the handler when a second SIGINT ends the process: it
// may use only what is safe in a signal handler.
void ConsoleSetInterruptExitHook(void (*hook)());
// The prompt takes the interrupt: the next one is a first one again.
void ConsoleClearInterrupt();
// SIGTERM (for the command server): marks an interrupt and is remembered.
void ConsoleCatchTerminate();
bool ConsoleTerminateRequested();

// Test hooks, and the command server's console. Both reset the input (queued bytes, end of input)
// after flushing pending output to the old destination. Keys come from `in` and output goes to
// `out` (0 and 1 are the defaults).
void ConsoleUseFds(int in, int out);
// Keys come from `input`, which then ends; output is appended to `*output`.
void ConsoleUseMemory(std::string_view input, std::string* output);
