// The controller behind an emulated board: the registers and display memory
// of this VQCBOARD's simulated block (shared with every process on the same
// board, under the board lock), modelled more fully than the simulated
// transport's own table. Behind an emulated board the indirect memory
// interface really reads and writes display memory, and the memory
// write-data port stores the pixels it receives where the main or sub write
// path puts them, so that commands move real pixels.
#pragma once

#include <cstdint>

// Attaches this VQCBOARD's block (creating it when new: a new board powers
// up with the chip definition's reset values). False when no block could be
// had at all.
bool EmuControllerAttach();
void EmuControllerDetach();

// A register access as the chip answers it on its host interface; `bits` is
// 8, 16 or 32. Each access takes the board lock for itself.
//  - 408h/40Ch/410h, status 414h: the indirect memory interface. Writing 40Ch
//    with bit 0 set reads the word at the address into 410h; writing 410h
//    stores the word at the address; the address auto-increments by 2 after
//    each data access; the busy bits (bit 4 read, bit 0 write) read clear.
//  - 418h: the memory write-data port; each unit is stored at the write
//    path's next position.
//  - every status bit the HAL polls reads ready.
uint32_t EmuReadReg(uint32_t reg, int bits);
void EmuWriteReg(uint32_t reg, uint32_t value, int bits);

// Display memory as a memory aperture sees it (little-endian units).
uint32_t EmuReadMem(uint32_t address, int bits);
void EmuWriteMem(uint32_t address, uint32_t value, int bits);

// The colour look-up table as `block` (a board's block, mapped by anyone)
// holds it: entry e (0 to kEmuLutEntries - 1) as red << 16 | green << 8 |
// blue. Read straight from the block, without the board lock or the
// registers, so a viewer never touches LUTBypass.
constexpr uint32_t kEmuLutEntries = 256;
uint32_t EmuLutEntry(const uint8_t* block, uint32_t entry);
