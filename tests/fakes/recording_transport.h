// A recording HAL transport: it notes every call that reaches any of the 38
// slots with its arguments and keeps registers and display memory in sparse
// maps, so tests can check what a command or the HAL asked of the hardware.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "hal/hal_transport.h"

struct HalCall {
    std::string op;
    uint32_t a = 0; // register index or address (a rectangle's left edge)
    uint32_t b = 0; // value, count or mask
    // Further arguments: the bits a modify sets, a wait's time-out and then
    // its poll interval, a rectangle's right, top and bottom edges, and format.
    uint32_t c = 0, d = 0, e = 0;
    bool operator==(const HalCall&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const HalCall& call) {
    out << "{" << call.op << " " << std::hex << call.a << " " << call.b;
    const uint32_t rest[] = {call.c, call.d, call.e};
    int shown = 3;
    while (shown > 0 && rest[shown - 1] == 0)
        --shown;
    for (int i = 0; i < shown; ++i)
        out << " " << rest[i];
    return out << "}";
}

struct FakeBoard {
    std::vector<HalCall> calls;
    std::map<uint32_t, uint32_t> registers; // index -> value as last written
    std::map<uint32_t, uint8_t> memory;     // byte address -> byte
    std::vector<uint32_t> burstWritten;     // data of the last burst write
    uint32_t burstReadBase = 0x100;         // burst reads return base, base + 1, ...
    // The data of every burst, stream and block write, in call order.
    std::vector<std::vector<uint32_t>> transfers;
    // Reads of register 410h return the display-memory word that registers
    // 408h and 40Ch address, as the indirect memory port does.
    bool indirectMemory = false;
    // Register reads answer from the register's queue while it lasts.
    std::map<uint32_t, std::deque<uint32_t>> scripted;
    int waitsBeforeTimeout = -1;              // waits that succeed; -1: every one
    std::optional<uint32_t> burstWriteResult; // what burst writes report (unset: the count)
    const void* lastBuffer = nullptr;         // of the last burst, block, stream or rectangle
};

inline FakeBoard gFakeBoard;

namespace fake_transport {

inline void Record(const char* op, uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0,
                   uint32_t e = 0) {
    gFakeBoard.calls.push_back({op, a, b, c, d, e});
}

template <typename T> void KeepTransfer(const T* buffer, uint32_t count) {
    gFakeBoard.transfers.emplace_back(buffer, buffer + count);
}

inline uint32_t BurstWritten(const void* buffer, uint32_t count) {
    gFakeBoard.lastBuffer = buffer;
    return gFakeBoard.burstWriteResult.value_or(count);
}

inline uint32_t WaitOutcome() {
    if (gFakeBoard.waitsBeforeTimeout == 0) return 0;
    if (gFakeBoard.waitsBeforeTimeout > 0) --gFakeBoard.waitsBeforeTimeout;
    return 1;
}

inline uint32_t LoadBytes(uint32_t addr, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        auto it = gFakeBoard.memory.find(addr + static_cast<uint32_t>(i));
        value = value << 8 | (it == gFakeBoard.memory.end() ? 0u : it->second);
    }
    return value;
}

inline void StoreBytes(uint32_t addr, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        gFakeBoard.memory[addr + static_cast<uint32_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint32_t Register(uint32_t reg, uint32_t mask) {
    auto it = gFakeBoard.registers.find(reg);
    return it == gFakeBoard.registers.end() ? 0 : it->second & mask;
}

// A register read: the scripted queue first, then the register file.
inline uint32_t Answer(uint32_t reg, uint32_t mask) {
    auto queue = gFakeBoard.scripted.find(reg);
    if (queue != gFakeBoard.scripted.end() && !queue->second.empty()) {
        const uint32_t value = queue->second.front();
        queue->second.pop_front();
        return value & mask;
    }
    return Register(reg, mask);
}

inline uint32_t Open() {
    Record("open", 0);
    return 0;
}
inline uint32_t InitFromConfig() {
    Record("initFromConfig", 0);
    return 1;
}
inline uint32_t ReadReg8(uint32_t reg) {
    Record("readReg8", reg);
    return Answer(reg, 0xFF);
}
inline uint32_t ReadReg16(uint32_t reg) {
    Record("readReg16", reg);
    if (gFakeBoard.indirectMemory && reg == 0x410)
        return LoadBytes(Register(0x408, 0xFFFF) << 16 | (Register(0x40C, 0xFFFF) & ~1u), 2);
    return Answer(reg, 0xFFFF);
}
inline uint32_t ReadReg32(uint32_t reg) {
    Record("readReg32", reg);
    return Answer(reg, 0xFFFFFFFF);
}
inline void WriteReg8(uint32_t reg, uint32_t value) {
    Record("writeReg8", reg, value);
    gFakeBoard.registers[reg] = value;
}
inline void WriteReg16(uint32_t reg, uint32_t value) {
    Record("writeReg16", reg, value);
    gFakeBoard.registers[reg] = value;
}
inline void WriteReg32(uint32_t reg, uint32_t value) {
    Record("writeReg32", reg, value);
    gFakeBoard.registers[reg] = value;
}
inline void ReadRegBurst8(uint32_t reg, uint8_t* buffer, uint32_t count) {
    Record("readRegBurst8", reg, count);
    gFakeBoard.lastBuffer = buffer;
    for (uint32_t i = 0; i < count; ++i)
        buffer[i] = static_cast<uint8_t>(gFakeBoard.burstReadBase + i);
}
inline void ReadRegBurst16(uint32_t reg, uint16_t* buffer, uint32_t count) {
    Record("readRegBurst16", reg, count);
    gFakeBoard.lastBuffer = buffer;
    for (uint32_t i = 0; i < count; ++i)
        buffer[i] = static_cast<uint16_t>(gFakeBoard.burstReadBase + i);
}
inline void ReadRegBurst32(uint32_t reg, uint32_t* buffer, uint32_t count) {
    Record("readRegBurst32", reg, count);
    gFakeBoard.lastBuffer = buffer;
}
inline uint32_t WriteRegBurst8(uint32_t reg, const uint8_t* buffer, uint32_t count) {
    Record("writeRegBurst8", reg, count);
    gFakeBoard.burstWritten.assign(buffer, buffer + count);
    KeepTransfer(buffer, count);
    return BurstWritten(buffer, count);
}
inline uint32_t WriteRegBurst16(uint32_t reg, const uint16_t* buffer, uint32_t count) {
    Record("writeRegBurst16", reg, count);
    gFakeBoard.burstWritten.assign(buffer, buffer + count);
    KeepTransfer(buffer, count);
    return BurstWritten(buffer, count);
}
inline uint32_t WriteRegBurst32(uint32_t reg, const uint32_t* buffer, uint32_t count) {
    Record("writeRegBurst32", reg, count);
    return BurstWritten(buffer, count);
}
inline uint32_t ReadMem8(uint32_t addr) {
    Record("readMem8", addr);
    return LoadBytes(addr, 1);
}
inline uint32_t ReadMem16(uint32_t addr) {
    Record("readMem16", addr);
    return LoadBytes(addr, 2);
}
inline uint32_t ReadMem32(uint32_t addr) {
    Record("readMem32", addr);
    return LoadBytes(addr, 4);
}
inline void WriteMem8(uint32_t addr, uint32_t value) {
    Record("writeMem8", addr, value);
    StoreBytes(addr, value, 1);
}
inline void WriteMem16(uint32_t addr, uint32_t value) {
    Record("writeMem16", addr, value);
    StoreBytes(addr, value, 2);
}
inline void WriteMem32(uint32_t addr, uint32_t value) {
    Record("writeMem32", addr, value);
    StoreBytes(addr, value, 4);
}
template <int Bytes> void Fill(uint32_t addr, uint32_t value, uint32_t count) {
    static constexpr const char* kOps[] = {"", "fillMem8", "fillMem16", "", "fillMem32"};
    Record(kOps[Bytes], addr, value, count);
}
inline uint32_t ModifyReg16(uint32_t reg, uint32_t clearMask, uint32_t setBits) {
    Record("modifyReg16", reg, clearMask, setBits);
    const uint32_t value = (Register(reg, 0xFFFF) & ~clearMask) | setBits;
    gFakeBoard.registers[reg] = value;
    return value;
}
inline uint32_t ClearBitsReg16(uint32_t reg, uint32_t bits) {
    Record("clearBitsReg16", reg, bits);
    return gFakeBoard.registers[reg] = Register(reg, 0xFFFF) & ~bits;
}
inline uint32_t SetBitsReg16(uint32_t reg, uint32_t bits) {
    Record("setBitsReg16", reg, bits);
    return gFakeBoard.registers[reg] = Register(reg, 0xFFFF) | bits;
}
inline uint32_t WaitRegBitsClear(uint32_t reg, uint32_t mask, uint32_t pollMs, uint32_t timeoutMs) {
    Record("waitRegBitsClear", reg, mask, timeoutMs, pollMs);
    return WaitOutcome();
}
inline uint32_t WaitRegBitsSet(uint32_t reg, uint32_t mask, uint32_t pollMs, uint32_t timeoutMs) {
    Record("waitRegBitsSet", reg, mask, timeoutMs, pollMs);
    return WaitOutcome();
}
inline void WriteMemRect(const HalRect* rect, const void* data) {
    Record("writeMemRect", rect->left, rect->right, rect->top, rect->bottom, rect->format);
    gFakeBoard.lastBuffer = data;
}
template <typename T, int Bytes> void ReadMemBlock(uint32_t addr, T* buffer, uint32_t count) {
    static constexpr const char* kOps[] = {"", "readMemBlock8", "readMemBlock16", "",
                                           "readMemBlock32"};
    Record(kOps[Bytes], addr, count);
    gFakeBoard.lastBuffer = buffer;
    for (uint32_t i = 0; i < count; ++i)
        buffer[i] = static_cast<T>(LoadBytes(addr + i * Bytes, Bytes));
}
template <typename T, int Bytes>
void WriteMemBlock(uint32_t addr, const T* buffer, uint32_t count) {
    static constexpr const char* kOps[] = {"", "writeMemBlock8", "writeMemBlock16", "",
                                           "writeMemBlock32"};
    Record(kOps[Bytes], addr, count);
    gFakeBoard.lastBuffer = buffer;
    for (uint32_t i = 0; i < count; ++i)
        StoreBytes(addr + i * Bytes, buffer[i], Bytes);
    KeepTransfer(buffer, count);
}
template <typename T, int Bytes> void WriteMemStream(const T* buffer, uint32_t count) {
    static constexpr const char* kOps[] = {"", "writeMemStream8", "writeMemStream16", "",
                                           "writeMemStream32"};
    Record(kOps[Bytes], 0, count);
    gFakeBoard.lastBuffer = buffer;
    KeepTransfer(buffer, count);
}

} // namespace fake_transport

// Every slot records.
inline const HalTransport kRecordingTransport = {
    .open = fake_transport::Open,
    .initFromConfig = fake_transport::InitFromConfig,
    .readReg8 = fake_transport::ReadReg8,
    .readReg16 = fake_transport::ReadReg16,
    .readReg32 = fake_transport::ReadReg32,
    .writeReg8 = fake_transport::WriteReg8,
    .writeReg16 = fake_transport::WriteReg16,
    .writeReg32 = fake_transport::WriteReg32,
    .modifyReg16 = fake_transport::ModifyReg16,
    .clearBitsReg16 = fake_transport::ClearBitsReg16,
    .setBitsReg16 = fake_transport::SetBitsReg16,
    .readRegBurst8 = fake_transport::ReadRegBurst8,
    .readRegBurst16 = fake_transport::ReadRegBurst16,
    .readRegBurst32 = fake_transport::ReadRegBurst32,
    .writeRegBurst8 = fake_transport::WriteRegBurst8,
    .writeRegBurst16 = fake_transport::WriteRegBurst16,
    .writeRegBurst32 = fake_transport::WriteRegBurst32,
    .waitRegBitsClear = fake_transport::WaitRegBitsClear,
    .waitRegBitsSet = fake_transport::WaitRegBitsSet,
    .readMem8 = fake_transport::ReadMem8,
    .readMem16 = fake_transport::ReadMem16,
    .readMem32 = fake_transport::ReadMem32,
    .writeMem8 = fake_transport::WriteMem8,
    .writeMem16 = fake_transport::WriteMem16,
    .writeMem32 = fake_transport::WriteMem32,
    .fillMem8 = fake_transport::Fill<1>,
    .fillMem16 = fake_transport::Fill<2>,
    .fillMem32 = fake_transport::Fill<4>,
    .readMemBlock8 = fake_transport::ReadMemBlock<uint8_t, 1>,
    .readMemBlock16 = fake_transport::ReadMemBlock<uint16_t, 2>,
    .readMemBlock32 = fake_transport::ReadMemBlock<uint32_t, 4>,
    .writeMemBlock8 = fake_transport::WriteMemBlock<uint8_t, 1>,
    .writeMemBlock16 = fake_transport::WriteMemBlock<uint16_t, 2>,
    .writeMemBlock32 = fake_transport::WriteMemBlock<uint32_t, 4>,
    .writeMemStream8 = fake_transport::WriteMemStream<uint8_t, 1>,
    .writeMemStream16 = fake_transport::WriteMemStream<uint16_t, 2>,
    .writeMemStream32 = fake_transport::WriteMemStream<uint32_t, 4>,
    .writeMemRect = fake_transport::WriteMemRect,
};
