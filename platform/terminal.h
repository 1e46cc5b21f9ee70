// The output terminal's size and this process's CPU time.
#pragma once

#include <cstdint>

// Columns and rows of the terminal on standard output; false when it is none.
bool TerminalSize(int* columns, int* rows);
// User plus system CPU time this process has used, in microseconds.
uint64_t ProcessCpuMicros();
