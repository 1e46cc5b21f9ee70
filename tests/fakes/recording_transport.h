// A recording HAL transport: it notes every call that reaches any of the 38
// slots with its arguments and keeps registers and display memory in sparse
// maps, so tests can check what a command or the HAL asked of the hardware.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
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

inline void Record(std::string op, uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0,
                   uint32_t e = 0) {
    gFakeBoard.calls.push_back({std::move(op), a, b, c, d, e});
}

// The record name of an operation's slot for units of T: "readMem" and
// uint16_t give "readMem16".
template <typename T> std::string Sized(const char* op) {
    return op + std::to_string(8 * sizeof(T));
}

template <typename T> constexpr uint32_t kUnitMask = std::numeric_limits<T>::max();

template <typename T> void KeepTransfer(const T* buffer, uint32_t count) {
    gFakeBoard.transfers.emplace_back(buffer, buffer + count);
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
template <typename T> uint32_t ReadReg(uint32_t reg) {
    Record(Sized<T>("readReg"), reg);
    if (sizeof(T) == 2 && gFakeBoard.indirectMemory && reg == 0x410)
        return LoadBytes(Register(0x408, 0xFFFF) << 16 | (Register(0x40C, 0xFFFF) & ~1u), 2);
    return Answer(reg, kUnitMask<T>);
}
template <typename T> void WriteReg(uint32_t reg, uint32_t value) {
    Record(Sized<T>("writeReg"), reg, value);
    gFakeBoard.registers[reg] = value;
}
template <typename T> void ReadRegBurst(uint32_t reg, T* buffer, uint32_t count) {
    Record(Sized<T>("readRegBurst"), reg, count);
    gFakeBoard.lastBuffer = buffer;
    for (uint32_t i = 0; i < count; ++i)
        buffer[i] = static_cast<T>(gFakeBoard.burstReadBase + i);
}
template <typename T> uint32_t WriteRegBurst(uint32_t reg, const T* buffer, uint32_t count) {
    Record(Sized<T>("writeRegBurst"), reg, count);
    gFakeBoard.lastBuffer = buffer;
    gFakeBoard.burstWritten.assign(buffer, buffer + count);
    KeepTransfer(buffer, count);
    return gFakeBoard.burstWriteResult.value_or(count);
}
template <typename T> uint32_t ReadMem(uint32_t addr) {
    Record(Sized<T>("readMem"), addr);
    return LoadBytes(addr, sizeof(T));
}
template <typename T> void WriteMem(uint32_t addr, uint32_t value) {
    Record(Sized<T>("writeMem"), addr, value);
    StoreBytes(addr, value, sizeof(T));
}
template <typename T> void Fill(uint32_t addr, uint32_t value, uint32_t count) {
    Record(Sized<T>("fillMem"), addr, value, count);
}
inline uint32_t ModifyReg16(uint32_t reg, uint32_t clearMask, uint32_t setBits) {
    Record("modifyReg16", reg, clearMask, setBits);
    return gFakeBoard.registers[reg] = (Register(reg, 0xFFFF) & ~clearMask) | setBits;
}
inline uint32_t ClearBitsReg16(uint32_t reg, uint32_t bits) {
    Record("clearBitsReg16", reg, bits);
    return gFakeBoard.registers[reg] = Register(reg, 0xFFFF) & ~bits;
}
inline uint32_t SetBitsReg16(uint32_t reg, uint32_t bits) {
    Record("setBitsReg16", reg, bits);
    return gFakeBoard.registers[reg] = Register(reg, 0xFFFF) | bits;
}
template <bool Set>
uint32_t WaitRegBits(uint32_t reg, uint32_t mask, uint32_t pollMs, uint32_t timeoutMs) {
    Record(Set ? "waitRegBitsSet" : "waitRegBitsClear", reg, mask, timeoutMs, pollMs);
    return WaitOutcome();
}
inline void WriteMemRect(const HalRect* rect, const void* data) {
    Record("writeMemRect", rect->left, rect->right, rect->top, rect->bottom, rect->format);
    gFakeBoard.lastBuffer = data;
}
template <typename T> void ReadMemBlock(uint32_t addr, T* buffer, uint32_t count) {
    Record(Sized<T>("readMemBlock"), addr, count);
    gFakeBoard.lastBuffer = buffer;
    for (uint32_t i = 0; i < count; ++i)
        buffer[i] = static_cast<T>(LoadBytes(addr + i * sizeof(T), sizeof(T)));
}
template <typename T> void WriteMemBlock(uint32_t addr, const T* buffer, uint32_t count) {
    Record(Sized<T>("writeMemBlock"), addr, count);
    gFakeBoard.lastBuffer = buffer;
    for (uint32_t i = 0; i < count; ++i)
        StoreBytes(addr + i * sizeof(T), buffer[i], sizeof(T));
    KeepTransfer(buffer, count);
}
template <typename T> void WriteMemStream(const T* buffer, uint32_t count) {
    Record(Sized<T>("writeMemStream"), 0, count);
    gFakeBoard.lastBuffer = buffer;
    KeepTransfer(buffer, count);
}

} // namespace fake_transport

// Every slot records.
inline const HalTransport kRecordingTransport = {
    .open = fake_transport::Open,
    .initFromConfig = fake_transport::InitFromConfig,
    .readReg8 = fake_transport::ReadReg<uint8_t>,
    .readReg16 = fake_transport::ReadReg<uint16_t>,
    .readReg32 = fake_transport::ReadReg<uint32_t>,
    .writeReg8 = fake_transport::WriteReg<uint8_t>,
    .writeReg16 = fake_transport::WriteReg<uint16_t>,
    .writeReg32 = fake_transport::WriteReg<uint32_t>,
    .modifyReg16 = fake_transport::ModifyReg16,
    .clearBitsReg16 = fake_transport::ClearBitsReg16,
    .setBitsReg16 = fake_transport::SetBitsReg16,
    .readRegBurst8 = fake_transport::ReadRegBurst<uint8_t>,
    .readRegBurst16 = fake_transport::ReadRegBurst<uint16_t>,
    .readRegBurst32 = fake_transport::ReadRegBurst<uint32_t>,
    .writeRegBurst8 = fake_transport::WriteRegBurst<uint8_t>,
    .writeRegBurst16 = fake_transport::WriteRegBurst<uint16_t>,
    .writeRegBurst32 = fake_transport::WriteRegBurst<uint32_t>,
    .waitRegBitsClear = fake_transport::WaitRegBits<false>,
    .waitRegBitsSet = fake_transport::WaitRegBits<true>,
    .readMem8 = fake_transport::ReadMem<uint8_t>,
    .readMem16 = fake_transport::ReadMem<uint16_t>,
    .readMem32 = fake_transport::ReadMem<uint32_t>,
    .writeMem8 = fake_transport::WriteMem<uint8_t>,
    .writeMem16 = fake_transport::WriteMem<uint16_t>,
    .writeMem32 = fake_transport::WriteMem<uint32_t>,
    .fillMem8 = fake_transport::Fill<uint8_t>,
    .fillMem16 = fake_transport::Fill<uint16_t>,
    .fillMem32 = fake_transport::Fill<uint32_t>,
    .readMemBlock8 = fake_transport::ReadMemBlock<uint8_t>,
    .readMemBlock16 = fake_transport::ReadMemBlock<uint16_t>,
    .readMemBlock32 = fake_transport::ReadMemBlock<uint32_t>,
    .writeMemBlock8 = fake_transport::WriteMemBlock<uint8_t>,
    .writeMemBlock16 = fake_transport::WriteMemBlock<uint16_t>,
    .writeMemBlock32 = fake_transport::WriteMemBlock<uint32_t>,
    .writeMemStream8 = fake_transport::WriteMemStream<uint8_t>,
    .writeMemStream16 = fake_transport::WriteMemStream<uint16_t>,
    .writeMemStream32 = fake_transport::WriteMemStream<uint32_t>,
    .writeMemRect = fake_transport::WriteMemRect,
};
