// Memory commands R, W (with its interactive MODIFY mode), F, D and S over
// display memory, and the argument rules and renderings that the MDDI and
// file commands share with them.
#pragma once

#include <cstdint>

#include "expr/values.h"

// Start address argument: "" is the remembered next address, "." that minus
// the remembered length, ".." minus twice the length (below 0 gives 0);
// anything else is a number or expression (hex). False when it does not parse.
bool ParseStartAddress(const char* text, uint32_t next, int64_t length, uint32_t* start);
// End-or-length argument, giving a length in bytes: "" or a text beginning
// with "." is the remembered length, "L" or "l" and a number (hex) counts
// units, anything else is an inclusive end address (hex). False when it does
// not parse, when the end lies below the start, or when the length does not
// fit 32 bits.
bool ParseEndOrLength(const char* text, uint32_t start, int unit, uint32_t rememberedLength,
                      uint32_t* length);

// A memory space the dump, MODIFY mode and location lines work on: display
// memory through the HAL, or another address space with the same shape.
using MemoryRead = uint32_t (*)(uint32_t address);
using MemoryWrite = void (*)(uint32_t address, uint32_t value);
struct MemorySpace {
    MemoryRead read8, read16, read32;
    MemoryWrite write8, write16, write32;
    MemoryRead reader(int bits) const { return bits == 16 ? read16 : bits == 32 ? read32 : read8; }
    MemoryWrite writer(int bits) const {
        return bits == 16 ? write16 : bits == 32 ? write32 : write8;
    }
};
extern const MemorySpace kDisplayMemory;

// "%08lX:  %04lX  '..'" with the value's bytes as characters, ended by "\n",
// or by ">" as MODIFY mode's prompt. False when the user stopped the output.
bool PrintLocationLine(uint32_t address, uint32_t value, int bits, bool prompt);
// Hex dump rows of 16 bytes with a character column; a row starts with the
// banked "%02X_%04lX:  " address, or with "%08lX:  " when `fullRowAddress`.
bool DumpMemory(const MemorySpace& space, uint32_t start, uint32_t length, int unit,
                bool fullRowAddress);
// MODIFY mode from `start`: shows each location and takes typed hex values
// until Q or "."; *steps is the net number of units moved. False when the
// user stopped the output.
bool ModifyMemory(const MemorySpace& space, uint32_t start, int unit, int64_t* steps);

// A memory command's remembered unit size (bytes), next address and length
// (bytes; negative after MODIFY mode stepped back before its start).
struct MemoryCursor {
    int unit;
    uint32_t next;
    int64_t length;
};

struct MemoryCommandState {
    MemoryCursor read{2, 0, 0}; // next: the first address of the last R
    MemoryCursor write{2, 0, 0};
    MemoryCursor fill{2, 0, 0};
    MemoryCursor dump{1, 0, 256};
    MemoryCursor search{1, 0, 0};
};

extern MemoryCommandState gMemoryCommands;
void ResetMemoryCommandState();

bool CmdMemRead(int argc, char** argv, ExprValue* result);
bool CmdMemWrite(int argc, char** argv, ExprValue* result);
bool CmdMemFill(int argc, char** argv, ExprValue* result);
bool CmdMemDump(int argc, char** argv, ExprValue* result);
bool CmdMemSearch(int argc, char** argv, ExprValue* result);
