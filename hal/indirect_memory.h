// Display memory through the controller's indirect memory registers, for a
// transport that reaches the registers one 16-bit access at a time: the
// address halves in 408h/40Ch, the data word in 410h, the busy bits in
// 414h. Every transport that has no memory aperture fills its memory slots
// from one instance of this template, so all of them move memory alike.
#pragma once

#include <cstdint>
#include <vector>

#include "hal/controller_registers.h"
#include "hal/hal.h"
#include "hal/hal_transport.h"

// The longest a memory access waits for a busy bit.
constexpr uint32_t kIndirectMemTimeoutMs = 5000;

template <uint32_t (*Read16)(uint32_t reg), void (*Write16)(uint32_t reg, uint32_t value)>
struct IndirectMemory {
    // Polls 414h until `bit` is clear or the time-out has passed; the access
    // goes on either way (the chip gives no other answer).
    static void WaitClear(uint32_t bit) {
        const uint32_t start = halGetTickMs();
        while ((Read16(kRegMemStatus) & bit) != 0 &&
               halGetTickMs() - start < kIndirectMemTimeoutMs) {
        }
    }
    static uint32_t ReadWord(uint32_t addr) {
        Write16(kRegMemAddressHigh, addr >> 16);
        Write16(kRegMemAddressLow, (addr & 0xFFFF) | 1);
        WaitClear(kMemStatusReadBusy);
        return Read16(kRegMemData) & 0xFFFF;
    }
    static void WriteWord(uint32_t addr, uint32_t value) {
        Write16(kRegMemAddressHigh, addr >> 16);
        Write16(kRegMemAddressLow, addr & 0xFFFE);
        Write16(kRegMemData, value & 0xFFFF);
        WaitClear(kMemStatusWriteBusy);
    }
    static uint32_t ReadByte(uint32_t addr) {
        const uint32_t word = ReadWord(addr & ~1u);
        return (addr & 1) != 0 ? word >> 8 : word & 0xFF;
    }
    static void WriteByte(uint32_t addr, uint32_t value) {
        const uint32_t word = ReadWord(addr & ~1u);
        const uint32_t byte = value & 0xFF;
        WriteWord(addr, (addr & 1) != 0 ? (word & 0x00FF) | byte << 8 : (word & 0xFF00) | byte);
    }

    static uint32_t ReadMem8(uint32_t addr) {
        BoardLock lock;
        return ReadByte(addr);
    }
    static uint32_t ReadMem16(uint32_t addr) {
        BoardLock lock;
        return ReadWord(addr);
    }
    static uint32_t ReadMem32(uint32_t addr) {
        BoardLock lock;
        const uint32_t low = ReadWord(addr);
        return low | ReadWord(addr + 2) << 16;
    }
    static void WriteMem8(uint32_t addr, uint32_t value) {
        BoardLock lock;
        WriteByte(addr, value);
    }
    static void WriteMem16(uint32_t addr, uint32_t value) {
        BoardLock lock;
        WriteWord(addr, value);
    }
    static void WriteMem32(uint32_t addr, uint32_t value) {
        BoardLock lock;
        WriteWord(addr, value & 0xFFFF);
        WriteWord(addr + 2, value >> 16);
    }

    // 8-bit blocks move exactly `count` bytes: whole words where they can,
    // a read-modify-write of the word at an odd start or end.
    static void ReadMemBlock8(uint32_t addr, uint8_t* buffer, uint32_t count) {
        if (buffer == nullptr) return;
        BoardLock lock;
        for (uint32_t i = 0; i < count;) {
            const uint32_t a = addr + i;
            const uint32_t word = ReadWord(a & ~1u);
            if ((a & 1) != 0 || i + 1 == count) {
                buffer[i++] = static_cast<uint8_t>((a & 1) != 0 ? word >> 8 : word);
            } else {
                buffer[i++] = static_cast<uint8_t>(word);
                buffer[i++] = static_cast<uint8_t>(word >> 8);
            }
        }
    }
    static void WriteMemBlock8(uint32_t addr, const uint8_t* buffer, uint32_t count) {
        if (buffer == nullptr) return;
        BoardLock lock;
        for (uint32_t i = 0; i < count;) {
            const uint32_t a = addr + i;
            if ((a & 1) != 0 || i + 1 == count) {
                WriteByte(a, buffer[i++]);
            } else {
                WriteWord(a, buffer[i] | buffer[i + 1] << 8);
                i += 2;
            }
        }
    }
    static void ReadMemBlock16(uint32_t addr, uint16_t* buffer, uint32_t count) {
        if (buffer == nullptr) return;
        BoardLock lock;
        for (uint32_t i = 0; i < count; ++i)
            buffer[i] = static_cast<uint16_t>(ReadWord(addr + 2 * i));
    }
    static void WriteMemBlock16(uint32_t addr, const uint16_t* buffer, uint32_t count) {
        if (buffer == nullptr) return;
        BoardLock lock;
        for (uint32_t i = 0; i < count; ++i)
            WriteWord(addr + 2 * i, buffer[i]);
    }
    static void ReadMemBlock32(uint32_t addr, uint32_t* buffer, uint32_t count) {
        if (buffer == nullptr) return;
        BoardLock lock;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t low = ReadWord(addr + 4 * i);
            buffer[i] = low | ReadWord(addr + 4 * i + 2) << 16;
        }
    }
    static void WriteMemBlock32(uint32_t addr, const uint32_t* buffer, uint32_t count) {
        if (buffer == nullptr) return;
        BoardLock lock;
        for (uint32_t i = 0; i < count; ++i) {
            WriteWord(addr + 4 * i, buffer[i] & 0xFFFF);
            WriteWord(addr + 4 * i + 2, buffer[i] >> 16);
        }
    }

    // Fills write a buffer of the value as a block; an 8-bit fill of an odd
    // count still ends on its last byte.
    static void FillMem8(uint32_t addr, uint32_t value, uint32_t count) {
        const std::vector<uint8_t> bytes(count, static_cast<uint8_t>(value));
        WriteMemBlock8(addr, bytes.data(), count);
    }
    static void FillMem16(uint32_t addr, uint32_t value, uint32_t count) {
        const std::vector<uint16_t> words(count, static_cast<uint16_t>(value));
        WriteMemBlock16(addr, words.data(), count);
    }
    static void FillMem32(uint32_t addr, uint32_t value, uint32_t count) {
        const std::vector<uint32_t> longs(count, value);
        WriteMemBlock32(addr, longs.data(), count);
    }
};
