// The MDDI host's own address space (its packet memory and registers on the
// adapter bus): MR, MW, MD, MF and MX, the bus forms of R, W, D, F and X.
#pragma once

#include "commands/memory.h"
#include "expr/values.h"

// What the MDDI memory commands remember (units in bytes; 0 until first
// used stands for the default register unit).
struct MddiMemoryState {
    MemoryCursor read{2, 0, 0}; // next: the first address of the last MR
    MemoryCursor write{2, 0, 0};
    MemoryCursor dump{0, 0, 0};
    MemoryCursor fill{2, 0, 0};
    int registerUnit = 0;
    uint32_t registerIndex = 0;
};
extern MddiMemoryState gMddiMemory;
void ResetMddiMemoryState();

// False after "ERROR: TESK is not configured for MDDI.\n" when the
// configuration does not select the MDDI interface.
bool RequireMddiInterface();

// The adapter bus as a memory space: units of 1 and 4 bytes are 8- and
// 32-bit accesses, every other unit 16-bit.
extern const MemorySpace kAdapterBus;
constexpr int BusAccessBits(int unit) {
    return unit == 1 ? 8 : unit == 4 ? 32 : 16;
}

bool CmdMddiRead(int argc, char** argv, ExprValue* result);
bool CmdMddiWrite(int argc, char** argv, ExprValue* result);
bool CmdMddiDump(int argc, char** argv, ExprValue* result);
bool CmdMddiFill(int argc, char** argv, ExprValue* result);
bool CmdMddiRegister(int argc, char** argv, ExprValue* result);
