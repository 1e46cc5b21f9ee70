// Display memory through the controller's indirect memory registers (408h
// address high, 40Ch address low, 410h data, status 414h), as every
// transport without a memory aperture reaches it: one 16-bit word per
// access, 8-bit units merged into their word, 32-bit units as two words
// (low word first). Each transport supplies its 16-bit register access.
#pragma once

#include <cstdint>

struct IndirectRegisterAccess {
    uint32_t (*read16)(uint32_t reg);
    void (*write16)(uint32_t reg, uint32_t value);
};

// The limit of each busy-bit wait.
constexpr uint32_t kIndirectBusyTimeoutMs = 5000;

uint32_t indirectReadWord(const IndirectRegisterAccess& io, uint32_t address);
void indirectWriteWord(const IndirectRegisterAccess& io, uint32_t address, uint32_t value);

// A unit of `bits` (8, 16 or 32) at `address`.
uint32_t indirectRead(const IndirectRegisterAccess& io, uint32_t address, int bits);
void indirectWrite(const IndirectRegisterAccess& io, uint32_t address, uint32_t value, int bits);

// `count` units of `bits` from or to consecutive addresses: exactly the
// bytes asked for, never more.
void indirectReadBlock(const IndirectRegisterAccess& io, uint32_t address, void* buffer,
                       uint32_t count, int bits);
void indirectWriteBlock(const IndirectRegisterAccess& io, uint32_t address, const void* data,
                        uint32_t count, int bits);
