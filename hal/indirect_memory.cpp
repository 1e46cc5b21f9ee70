// The indirect memory interface shared by the transports that have no
// memory aperture.
#include "hal/indirect_memory.h"

#include <cstring>

#include "hal/controller_registers.h"
#include "hal/hal.h"

namespace {

// Polls the status register until `busy` reads clear or the limit passes.
void WaitNotBusy(const IndirectRegisterAccess& io, uint32_t busy) {
    const uint32_t start = halGetTickMs();
    while (io.read16(kRegMemStatus) & busy)
        if (halGetTickMs() - start >= kIndirectBusyTimeoutMs) return;
}

} // namespace

uint32_t indirectReadWord(const IndirectRegisterAccess& io, uint32_t address) {
    io.write16(kRegMemAddressHigh, address >> 16);
    io.write16(kRegMemAddressLow, (address & 0xFFFF) | 1);
    WaitNotBusy(io, kMemStatusReadBusy);
    return io.read16(kRegMemData) & 0xFFFF;
}

void indirectWriteWord(const IndirectRegisterAccess& io, uint32_t address, uint32_t value) {
    io.write16(kRegMemAddressHigh, address >> 16);
    io.write16(kRegMemAddressLow, address & 0xFFFE);
    io.write16(kRegMemData, value & 0xFFFF);
    WaitNotBusy(io, kMemStatusWriteBusy);
}

uint32_t indirectRead(const IndirectRegisterAccess& io, uint32_t address, int bits) {
    if (bits == 8) {
        const uint32_t word = indirectReadWord(io, address & ~1u);
        return (address & 1) ? word >> 8 : word & 0xFF;
    }
    if (bits == 16) return indirectReadWord(io, address);
    const uint32_t low = indirectReadWord(io, address);
    return low | indirectReadWord(io, address + 2) << 16;
}

void indirectWrite(const IndirectRegisterAccess& io, uint32_t address, uint32_t value, int bits) {
    if (bits == 8) {
        const uint32_t word = indirectReadWord(io, address & ~1u);
        const uint32_t merged = (address & 1) ? (word & 0x00FF) | (value & 0xFF) << 8
                                              : (word & 0xFF00) | (value & 0xFF);
        indirectWriteWord(io, address & ~1u, merged);
        return;
    }
    indirectWriteWord(io, address, value);
    if (bits == 32) indirectWriteWord(io, address + 2, value >> 16);
}

void indirectReadBlock(const IndirectRegisterAccess& io, uint32_t address, void* buffer,
                       uint32_t count, int bits) {
    auto* out = static_cast<uint8_t*>(buffer);
    const int bytes = bits / 8;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t value = indirectRead(io, address + i * bytes, bits);
        memcpy(out + static_cast<size_t>(i) * bytes, &value, bytes);
    }
}

void indirectWriteBlock(const IndirectRegisterAccess& io, uint32_t address, const void* data,
                        uint32_t count, int bits) {
    const auto* in = static_cast<const uint8_t*>(data);
    const int bytes = bits / 8;
    // Whole words where both bytes are given; a lone byte at either end is
    // merged into its word.
    if (bits == 8) {
        uint32_t i = 0;
        while (i < count) {
            const uint32_t a = address + i;
            if ((a & 1) == 0 && i + 1 < count) {
                indirectWriteWord(io, a, in[i] | in[i + 1] << 8);
                i += 2;
            } else {
                indirectWrite(io, a, in[i], 8);
                ++i;
            }
        }
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t value = 0;
        memcpy(&value, in + static_cast<size_t>(i) * bytes, bytes);
        indirectWrite(io, address + i * bytes, value, bits);
    }
}
