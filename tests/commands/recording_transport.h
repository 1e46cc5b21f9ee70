// A HAL transport for command tests: it records every call that reaches it
// with its arguments, keeps registers and display memory in sparse maps, and
// a fixture that installs it, captures the console and runs command lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "hal/hal_transport.h"
#include "hal/transport_null.h"
#include "platform/console.h"
#include "shell/command_table.h"
#include "shell/dispatch.h"
#include "shell/input.h"
#include "shell/shell_state.h"
#include "tests/hal/board_env.h"

struct HalCall {
    std::string op;
    uint32_t a = 0; // register index or address
    uint32_t b = 0; // value or count
    uint32_t c = 0; // a third argument (the bits a modify sets, a wait's time-out)
    bool operator==(const HalCall&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const HalCall& call) {
    out << "{" << call.op << " " << std::hex << call.a << " " << call.b;
    if (call.c) out << " " << call.c;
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
};

inline FakeBoard gFakeBoard;

namespace fake_transport {

inline void Record(const char* op, uint32_t a, uint32_t b = 0, uint32_t c = 0) {
    gFakeBoard.calls.push_back({op, a, b, c});
}

template <typename T> void KeepTransfer(const T* buffer, uint32_t count) {
    gFakeBoard.transfers.emplace_back(buffer, buffer + count);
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

inline uint32_t ReadReg8(uint32_t reg) {
    Record("readReg8", reg);
    return Register(reg, 0xFF);
}
inline uint32_t ReadReg16(uint32_t reg) {
    Record("readReg16", reg);
    if (gFakeBoard.indirectMemory && reg == 0x410)
        return LoadBytes(Register(0x408, 0xFFFF) << 16 | (Register(0x40C, 0xFFFF) & ~1u), 2);
    return Register(reg, 0xFFFF);
}
inline uint32_t ReadReg32(uint32_t reg) {
    Record("readReg32", reg);
    return Register(reg, 0xFFFFFFFF);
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
    for (uint32_t i = 0; i < count; ++i)
        buffer[i] = static_cast<uint8_t>(gFakeBoard.burstReadBase + i);
}
inline void ReadRegBurst16(uint32_t reg, uint16_t* buffer, uint32_t count) {
    Record("readRegBurst16", reg, count);
    for (uint32_t i = 0; i < count; ++i)
        buffer[i] = static_cast<uint16_t>(gFakeBoard.burstReadBase + i);
}
inline void ReadRegBurst32(uint32_t reg, uint32_t*, uint32_t count) {
    Record("readRegBurst32", reg, count);
}
inline uint32_t WriteRegBurst8(uint32_t reg, const uint8_t* buffer, uint32_t count) {
    Record("writeRegBurst8", reg, count);
    gFakeBoard.burstWritten.assign(buffer, buffer + count);
    KeepTransfer(buffer, count);
    return count;
}
inline uint32_t WriteRegBurst16(uint32_t reg, const uint16_t* buffer, uint32_t count) {
    Record("writeRegBurst16", reg, count);
    gFakeBoard.burstWritten.assign(buffer, buffer + count);
    KeepTransfer(buffer, count);
    return count;
}
inline uint32_t WriteRegBurst32(uint32_t reg, const uint32_t*, uint32_t count) {
    Record("writeRegBurst32", reg, count);
    return count;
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
inline void Fill(uint32_t addr, uint32_t value, uint32_t count) {
    Record("fillMem", addr, value, count);
}
inline uint32_t ModifyReg16(uint32_t reg, uint32_t clearMask, uint32_t setBits) {
    Record("modifyReg16", reg, clearMask, setBits);
    const uint32_t value = (Register(reg, 0xFFFF) & ~clearMask) | setBits;
    gFakeBoard.registers[reg] = value;
    return value;
}
inline uint32_t WaitRegBitsClear(uint32_t reg, uint32_t mask, uint32_t, uint32_t timeoutMs) {
    Record("waitRegBitsClear", reg, mask, timeoutMs);
    return 1;
}
template <typename T, int Bytes> void ReadMemBlock(uint32_t addr, T* buffer, uint32_t count) {
    static constexpr const char* kOps[] = {"", "readMemBlock8", "readMemBlock16", "",
                                           "readMemBlock32"};
    Record(kOps[Bytes], addr, count);
    for (uint32_t i = 0; i < count; ++i)
        buffer[i] = static_cast<T>(LoadBytes(addr + i * Bytes, Bytes));
}
template <typename T, int Bytes>
void WriteMemBlock(uint32_t addr, const T* buffer, uint32_t count) {
    static constexpr const char* kOps[] = {"", "writeMemBlock8", "writeMemBlock16", "",
                                           "writeMemBlock32"};
    Record(kOps[Bytes], addr, count);
    for (uint32_t i = 0; i < count; ++i)
        StoreBytes(addr + i * Bytes, buffer[i], Bytes);
    KeepTransfer(buffer, count);
}
template <typename T, int Bytes> void WriteMemStream(const T* buffer, uint32_t count) {
    static constexpr const char* kOps[] = {"", "writeMemStream8", "writeMemStream16", "",
                                           "writeMemStream32"};
    Record(kOps[Bytes], 0, count);
    KeepTransfer(buffer, count);
}

} // namespace fake_transport

// Every slot a command may reach records; the rest stay the null entries,
// and any call of theirs would show up as a missing record.
inline const HalTransport kRecordingTransport = [] {
    using namespace fake_transport;
    HalTransport t = kHalNullTransport;
    t.readReg8 = ReadReg8;
    t.readReg16 = ReadReg16;
    t.readReg32 = ReadReg32;
    t.writeReg8 = WriteReg8;
    t.writeReg16 = WriteReg16;
    t.writeReg32 = WriteReg32;
    t.readRegBurst8 = ReadRegBurst8;
    t.readRegBurst16 = ReadRegBurst16;
    t.readRegBurst32 = ReadRegBurst32;
    t.writeRegBurst8 = WriteRegBurst8;
    t.writeRegBurst16 = WriteRegBurst16;
    t.writeRegBurst32 = WriteRegBurst32;
    t.readMem8 = ReadMem8;
    t.readMem16 = ReadMem16;
    t.readMem32 = ReadMem32;
    t.writeMem8 = WriteMem8;
    t.writeMem16 = WriteMem16;
    t.writeMem32 = WriteMem32;
    t.fillMem8 = Fill;
    t.fillMem16 = Fill;
    t.fillMem32 = Fill;
    t.modifyReg16 = ModifyReg16;
    t.waitRegBitsClear = WaitRegBitsClear;
    t.readMemBlock8 = ReadMemBlock<uint8_t, 1>;
    t.readMemBlock16 = ReadMemBlock<uint16_t, 2>;
    t.readMemBlock32 = ReadMemBlock<uint32_t, 4>;
    t.writeMemBlock8 = WriteMemBlock<uint8_t, 1>;
    t.writeMemBlock16 = WriteMemBlock<uint16_t, 2>;
    t.writeMemBlock32 = WriteMemBlock<uint32_t, 4>;
    t.writeMemStream8 = WriteMemStream<uint8_t, 1>;
    t.writeMemStream16 = WriteMemStream<uint16_t, 2>;
    t.writeMemStream32 = WriteMemStream<uint32_t, 4>;
    return t;
}();

// One command line, its outcome, its output and the HAL calls it makes.
struct Step {
    const char* line;
    bool ok;
    std::string output;
    std::vector<HalCall> calls;
    CommandHandler handler = nullptr; // words the table does not list go straight to it
};

// Installs the recording transport, gives each test a fresh shell state and a
// board lock of its own (the dump takes it), and runs command lines through
// the dispatcher with the console in memory.
class CommandTest : public testing::Test {
  protected:
    void SetUp() override {
        gFakeBoard = FakeBoard{};
        gShell = ShellState{};
        ResetInputState();
        SetInputEndedHandler(nullptr);
        halInstallTransport(kRecordingTransport, 1);
        InstallCommandTable();
        for (int i = 0; i < kMaxArgs; ++i)
            args_.arg[i] = storage_[i];
        ConsoleUseMemory("", &output_);
    }
    void TearDown() override {
        ConsoleUseFds(0, 1);
        halInstallTransport(kHalNullTransport, 0);
        gShell = ShellState{};
    }

    // Runs one statement with `keys` as the keyboard; returns its outcome.
    // Output() then holds what it printed and Calls() what reached the HAL.
    bool Run(const std::string& statement, const std::string& keys = "",
             CommandHandler handler = nullptr) {
        output_.clear();
        gFakeBoard.calls.clear();
        ConsoleUseMemory(keys, &output_);
        ResetInputState();
        const int argc =
            SplitArguments(statement.data(), static_cast<int>(statement.size()), &args_);
        ExprValue result;
        const bool ok =
            handler ? handler(argc, args_.arg, &result) : DispatchCommand(argc, args_.arg, &result);
        ConsoleFlush();
        return ok;
    }
    void ExpectSteps(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            EXPECT_EQ(Run(step.line, "", step.handler), step.ok) << step.line;
            EXPECT_EQ(Output(), step.output) << step.line;
            EXPECT_EQ(Calls(), step.calls) << step.line;
        }
    }
    bool OutputStartsWith(const std::string& text) const {
        return output_.compare(0, text.size(), text) == 0;
    }
    const std::string& Output() const { return output_; }
    const std::vector<HalCall>& Calls() const { return gFakeBoard.calls; }

    void SetMemory(uint32_t addr, const std::string& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i)
            gFakeBoard.memory[addr + static_cast<uint32_t>(i)] = static_cast<uint8_t>(bytes[i]);
    }

  private:
    BoardEnv board_{"cmd"};
    char storage_[kMaxArgs][kArgSize] = {};
    ArgVector args_;
    std::string output_;
};
