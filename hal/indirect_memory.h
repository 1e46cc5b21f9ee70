// Display memory through the controller's indirect memory registers, for a
// transport that reaches the registers one 16-bit access at a time: the
// address halves in 408h/40Ch, the data word in 410h, the busy bits in
// 414h. Every transport that has no memory aperture fills its memory slots
// from one instance of this template, so all of them move memory alike.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "hal/controller_registers.h"
#include "hal/hal.h"
#include "hal/hal_transport.h"

// The longest a memory access waits for a busy bit.
constexpr uint32_t kIndirectMemTimeoutMs = 5000;

// The default answer to a busy bit that outlasts the limit: the access goes
// on (the chip gives no other answer).
inline bool GoOnWhenBusy() {
    return true;
}

// `StaysBusy` runs when a busy bit outlasts the limit; it may report it and
// returns whether the operation goes on. An operation that stops leaves the
// rest of a read buffer cleared and reports at most once.
template <uint32_t (*Read16)(uint32_t reg), void (*Write16)(uint32_t reg, uint32_t value),
          bool (*StaysBusy)() = GoOnWhenBusy>
struct IndirectMemory {
    static bool WaitClear(uint32_t bit) {
        const uint32_t start = halGetTickMs();
        while ((Read16(kRegMemStatus) & bit) != 0) {
            if (halGetTickMs() - start >= kIndirectMemTimeoutMs) return StaysBusy();
        }
        return true;
    }
    // The word at `addr` (rounded down to even); false when the operation stops.
    static bool ReadWord(uint32_t addr, uint32_t* word) {
        Write16(kRegMemAddressHigh, addr >> 16);
        Write16(kRegMemAddressLow, (addr & 0xFFFF) | 1);
        if (!WaitClear(kMemStatusReadBusy)) return false;
        *word = Read16(kRegMemData) & 0xFFFF;
        return true;
    }
    static bool WriteWord(uint32_t addr, uint32_t value) {
        Write16(kRegMemAddressHigh, addr >> 16);
        Write16(kRegMemAddressLow, addr & 0xFFFE);
        Write16(kRegMemData, value & 0xFFFF);
        return WaitClear(kMemStatusWriteBusy);
    }
    static bool ReadByte(uint32_t addr, uint8_t* byte) {
        uint32_t word = 0;
        if (!ReadWord(addr & ~1u, &word)) return false;
        *byte = static_cast<uint8_t>((addr & 1) != 0 ? word >> 8 : word);
        return true;
    }
    // Replaces one byte of its word, leaving the other as the memory holds it.
    static bool WriteByte(uint32_t addr, uint32_t value) {
        uint32_t word = 0;
        if (!ReadWord(addr & ~1u, &word)) return false;
        const uint32_t byte = value & 0xFF;
        return WriteWord(addr,
                         (addr & 1) != 0 ? (word & 0x00FF) | byte << 8 : (word & 0xFF00) | byte);
    }
    static bool ReadLong(uint32_t addr, uint32_t* value) {
        uint32_t low = 0;
        uint32_t high = 0;
        if (!ReadWord(addr, &low) || !ReadWord(addr + 2, &high)) return false;
        *value = low | high << 16;
        return true;
    }
    static bool WriteLong(uint32_t addr, uint32_t value) {
        return WriteWord(addr, value & 0xFFFF) && WriteWord(addr + 2, value >> 16);
    }

    static uint32_t ReadMem8(uint32_t addr) {
        BoardLock lock;
        uint8_t byte = 0;
        ReadByte(addr, &byte);
        return byte;
    }
    static uint32_t ReadMem16(uint32_t addr) {
        BoardLock lock;
        uint32_t word = 0;
        ReadWord(addr, &word);
        return word;
    }
    static uint32_t ReadMem32(uint32_t addr) {
        BoardLock lock;
        uint32_t value = 0;
        ReadLong(addr, &value);
        return value;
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
        WriteLong(addr, value);
    }

    // 8-bit blocks move exactly `count` bytes: whole words where they can,
    // a read-modify-write of the word at an odd start or end.
    static void ReadMemBlock8(uint32_t addr, uint8_t* buffer, uint32_t count) {
        if (buffer == nullptr) return;
        BoardLock lock;
        for (uint32_t i = 0; i < count;) {
            const uint32_t a = addr + i;
            uint32_t word = 0;
            if (!ReadWord(a & ~1u, &word)) return Clear(buffer + i, buffer + count);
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
                if (!WriteByte(a, buffer[i++])) return;
            } else {
                if (!WriteWord(a, buffer[i] | buffer[i + 1] << 8)) return;
                i += 2;
            }
        }
    }
    static void ReadMemBlock16(uint32_t addr, uint16_t* buffer, uint32_t count) {
        if (buffer == nullptr) return;
        BoardLock lock;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t word = 0;
            if (!ReadWord(addr + 2 * i, &word)) return Clear(buffer + i, buffer + count);
            buffer[i] = static_cast<uint16_t>(word);
        }
    }
    static void WriteMemBlock16(uint32_t addr, const uint16_t* buffer, uint32_t count) {
        if (buffer == nullptr) return;
        BoardLock lock;
        for (uint32_t i = 0; i < count; ++i)
            if (!WriteWord(addr + 2 * i, buffer[i])) return;
    }
    static void ReadMemBlock32(uint32_t addr, uint32_t* buffer, uint32_t count) {
        if (buffer == nullptr) return;
        BoardLock lock;
        for (uint32_t i = 0; i < count; ++i)
            if (!ReadLong(addr + 4 * i, &buffer[i])) return Clear(buffer + i, buffer + count);
    }
    static void WriteMemBlock32(uint32_t addr, const uint32_t* buffer, uint32_t count) {
        if (buffer == nullptr) return;
        BoardLock lock;
        for (uint32_t i = 0; i < count; ++i)
            if (!WriteLong(addr + 4 * i, buffer[i])) return;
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

  private:
    template <typename T> static void Clear(T* from, T* to) { std::fill(from, to, T{0}); }
};
