/*
 * Turns 32-bit host addresses into pointers once halHostRangeMapped accepts them, and moves values
 * through those pointers bytewise. Load and store check nothing themselves, so the pointer must be
 * a non-null halHostPointer result.
 */
#include "hal/host_memory.h"

#include <cstdio>

#include "hal/hal.h"

volatile uint8_t* halHostPointer(uint32_t address, size_t size) {
    const uintptr_t host = address;
    if (!halHostRangeMapped(host, size)) return nullptr;
    return reinterpret_cast<volatile uint8_t*>(host);
}

const char* halHostRefusal(uint32_t address, char* buffer, size_t size) {
    snprintf(buffer, size, "Address %08Xh is outside the memory TESK has mapped.", address);
    return buffer;
}

bool halHostFirstUnmapped(uint32_t start, uint64_t length, int unit, uint32_t* address) {
    const size_t bytes = static_cast<size_t>(unit);
    // One check for the whole range decides the usual case.
    if (length == 0 || halHostRangeMapped(start, static_cast<size_t>(length))) return false;
    for (uint64_t offset = 0; offset < length; offset += bytes) {
        // The 64-bit sum does not wrap, so a range running past FFFFFFFFh counts as unmapped there
        // instead of restarting at 0.
        const uint64_t at = uint64_t{start} + offset;
        if (at > UINT32_MAX || !halHostRangeMapped(static_cast<uintptr_t>(at), bytes)) {
            *address = static_cast<uint32_t>(at);
            return true;
        }
    }
    return false;
}

uint32_t halHostLoad(volatile uint8_t* p, int bytes) {
    uint32_t value = 0;
    // Starting at the highest byte leaves p[0] lowest: bytes 34h, 12h load as 1234h.
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}

void halHostStore(volatile uint8_t* p, int bytes, uint32_t value) {
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}
