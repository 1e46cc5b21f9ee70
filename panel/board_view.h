// tesk-panel's view of a board: the controller block of a VQCBOARD value,
// mapped read-only, with a HAL transport that answers register reads from
// a snapshot of its register file and refuses every write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Maps the block of `board` (the simulated controller's, which the emulated
// boards share) and installs the read-only transport. False with a message
// when the board does not exist or cannot be mapped.
bool PanelAttachBoard(const char* board, std::string* error);
// Uses a caller's block of kSimBlockSize bytes instead (tests).
void PanelAttachBlock(const uint8_t* block);
void PanelDetachBoard();

// Copies the live register file into the snapshot the transport reads, so
// one frame is composed from one set of register values.
void PanelTakeSnapshot();
// The snapshot (kSimRegisterFileSize bytes) and the live display memory.
const uint8_t* PanelRegisters();
const uint8_t* PanelMemory();
size_t PanelMemorySize();
// Entry `entry` of the board's look-up table (red << 16 | green << 8 |
// blue), read from the block, never through the table's registers.
uint32_t PanelLutEntry(uint32_t entry);
