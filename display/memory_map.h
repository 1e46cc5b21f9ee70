// MM: a character map of display memory, one letter per buffer at the cell
// where it starts, from ChipDef's memory-map slot.
#pragma once

#include <cstdint>

#include "expr/values.h"

// ShowMemoryMap kinds: the address base of the starts.
constexpr int kMapPhysical = 1; // baseaddr + memoffset, names led by "-"
constexpr int kMapOffset = 2;   // memoffset
constexpr int kMapDisplay = 4;  // display-memory addresses, as MM shows them

constexpr int kMapAreas = 8;    // the buffers of the windows and paths
constexpr int kMapColumns = 37; // cells of one map line
constexpr int kMapLines = 21;   // lines of the map
constexpr uint32_t kMapCells = kMapColumns * kMapLines;

// The cell of `address` in a memory of `size` bytes (not 0), in the chip's
// 32-bit arithmetic: the product wraps. At or past kMapCells it lies
// outside the map.
uint32_t MapCell(uint32_t address, uint32_t size);

bool CmdMemoryMap(int argc, char** argv, ExprValue* result);
