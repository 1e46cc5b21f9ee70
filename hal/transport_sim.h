// The simulated controller's block: registers and display memory in one
// 4 MB block, shared by every process on the same VQCBOARD.
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t kSimBlockSize = 0x400000;
constexpr uint32_t kSimRegisterFileSize = 0x2000; // zeroed when the block is new
constexpr uint32_t kSimMemoryOffset = 0x100000;   // display address a is byte 100000h + a

// The shared object's name for a VQCBOARD value (null when unset):
// "/orven corp." with the value appended.
std::string halSimulatedBlockName(const char* board);

// kSimulatedAttach.attach(0, false) creates or opens the shared object named
// after VQCBOARD (falling back to a private buffer); attach(base, false)
// with a nonzero base uses the caller's block of kSimBlockSize bytes.
// The block in use, or null when detached.
uint8_t* halSimulatedBlock();
// True while the block is the named shared object.
bool halSimulatedBlockShared();

// What the simulated controller's 16-bit register read returns for the
// stored word `value`: the status bits the HAL polls read as ready.
uint16_t halSimulatedStatus(uint32_t reg, uint16_t value);
