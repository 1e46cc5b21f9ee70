// Memory commands R, W (with its interactive MODIFY mode), F, D and S over
// display memory, and the renderings that the MDDI commands share with them.
#pragma once

#include <cstdint>

#include "expr/values.h"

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

// The arguments of F and its relatives: StartAddr EndAddr|Len Data1 [Data2 ...].
struct RangeArgs {
    uint32_t start = 0;
    uint32_t length = 0;
    uint32_t values[kMaxValueList] = {};
    int count = 0;
};
// The command word's unit suffix into cursor->unit, the range (its length
// computed with that unit) and at least one data value; false after the
// report.
bool ParseRangeAndData(int argc, char** argv, MemoryCursor* cursor, RangeArgs* out);

// W's work after its command word: the start address, then the data values
// written to `space` one unit of the cursor apart (accesses of `bits`) and
// listed, or with no values MODIFY mode in steps of `modifyUnit` bytes; the
// cursor then follows what was covered. False after the report.
bool WriteMemoryValues(const MemorySpace& space, MemoryCursor* cursor, int bits, int modifyUnit,
                       int argc, char** argv);

// The help lines the MDDI memory commands share: W's from its StartAddr
// line on, F's after the first unit line, D's from its StartAddr line on.
bool PrintWriteHelpTail();
bool PrintFillHelpTail();
bool PrintDumpHelpTail();
void ResetMemoryCommandState();

bool CmdMemRead(int argc, char** argv, ExprValue* result);
bool CmdMemWrite(int argc, char** argv, ExprValue* result);
bool CmdMemFill(int argc, char** argv, ExprValue* result);
bool CmdMemDump(int argc, char** argv, ExprValue* result);
bool CmdMemSearch(int argc, char** argv, ExprValue* result);
