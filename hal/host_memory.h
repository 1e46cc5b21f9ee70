// Host system memory as TESK reaches it (the SYS tokens and the SYS area of
// the file commands): only bytes that lie in memory the HAL mapped itself.
#pragma once

#include <cstddef>
#include <cstdint>

// The host pointer of the `size` bytes at `address`, or null when any of
// them lies outside the HAL's own mappings.
volatile uint8_t* halHostPointer(uint32_t address, size_t size);

// The refusal for `address`, without "ERROR: " and line end, formatted into
// `buffer`: "Address %08Xh is outside the memory TESK has mapped."
const char* halHostRefusal(uint32_t address, char* buffer, size_t size);

// The first address of [start, start + length) whose `unit` bytes are not
// mapped, stepping by `unit`; false when every unit is mapped.
bool halHostFirstUnmapped(uint32_t start, uint64_t length, int unit, uint32_t* address);

// A value of `bytes` bytes at p, least significant byte first.
uint32_t halHostLoad(volatile uint8_t* p, int bytes);
void halHostStore(volatile uint8_t* p, int bytes, uint32_t value);
