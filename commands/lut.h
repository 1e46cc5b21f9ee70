// The look-up table command L: read, write, initialise, clear, save to a
// file and rotate the controller's 256-entry colour table.
#pragma once

#include <cstdint>

#include "expr/values.h"

constexpr int kLutEntries = 256;

// An entry as the program keeps it: red << 16 | green << 8 | blue. These
// reach the table's index and data registers directly; open access first.
uint32_t LutReadEntry(int entry);
void LutWriteEntry(int entry, uint32_t rgb);

bool CmdLut(int argc, char** argv, ExprValue* result);
