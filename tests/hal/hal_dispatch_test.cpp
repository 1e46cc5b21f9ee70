// The HAL's public layer against a recording transport, initialisation from
// the configuration, and acquisition against models of the board's driver
// and of the USB adapter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hal/config_block.h"
#include "hal/hal.h"
#include "hal/hal_transport.h"
#include "hal/timing.h"
#include "hal/transport_driver.h"
#include "hal/transport_null.h"
#include "hal/transport_sim.h"
#include "hal/transport_usb.h"
#include "platform/adapter_pipe.h"
#include "platform/console.h"
#include "platform/driver_device.h"
#include "tests/fakes/fake_adapter.h"
#include "tests/fakes/fake_driver.h"
#include "tests/hal/board_env.h"

namespace {

using Calls = std::vector<std::string>;

// ---- A recording transport ---------------------------------------------------
// Every slot appends one line naming itself and its arguments (hex). Register
// reads answer from `scripted` first, then from the register file `regs`,
// which writes and read-modify-writes update.

struct FakeBoard {
    Calls calls;
    std::map<uint32_t, uint32_t> regs;
    std::map<uint32_t, std::deque<uint32_t>> scripted;
    int waitsBeforeTimeout = -1; // -1: every wait succeeds
    const void* lastBuffer = nullptr;
};
FakeBoard gFake;

void Rec(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Rec(const char* format, ...) {
    char line[128];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    gFake.calls.push_back(line);
}

uint32_t Reg(uint32_t reg) {
    auto& queue = gFake.scripted[reg];
    if (!queue.empty()) {
        const uint32_t value = queue.front();
        queue.pop_front();
        return value;
    }
    return gFake.regs[reg];
}

uint32_t Wait() {
    if (gFake.waitsBeforeTimeout == 0) return 0;
    if (gFake.waitsBeforeTimeout > 0) --gFake.waitsBeforeTimeout;
    return 1;
}

constexpr uint32_t kBurstWriteResult = 77;

const HalTransport kFake = {
    .open = [] { return Rec("open"), 0u; },
    .initFromConfig = [] { return Rec("init"), 1u; },
    .readReg8 = [](uint32_t r) { return Rec("r8 %X", r), Reg(r); },
    .readReg16 = [](uint32_t r) { return Rec("r16 %X", r), Reg(r); },
    .readReg32 = [](uint32_t r) { return Rec("r32 %X", r), Reg(r); },
    .writeReg8 = [](uint32_t r, uint32_t v) { Rec("w8 %X %X", r, v), gFake.regs[r] = v; },
    .writeReg16 = [](uint32_t r, uint32_t v) { Rec("w16 %X %X", r, v), gFake.regs[r] = v; },
    .writeReg32 = [](uint32_t r, uint32_t v) { Rec("w32 %X %X", r, v), gFake.regs[r] = v; },
    .modifyReg16 =
        [](uint32_t r, uint32_t m, uint32_t s) {
            Rec("mod %X %X %X", r, m, s);
            return gFake.regs[r] = (gFake.regs[r] & ~m) | s;
        },
    .clearBitsReg16 = [](uint32_t r,
                         uint32_t b) { return Rec("clr %X %X", r, b), gFake.regs[r] &= ~b; },
    .setBitsReg16 = [](uint32_t r,
                       uint32_t b) { return Rec("set %X %X", r, b), gFake.regs[r] |= b; },
    .readRegBurst8 = [](uint32_t r, uint8_t* p,
                        uint32_t n) { Rec("rb8 %X %u", r, n), gFake.lastBuffer = p; },
    .readRegBurst16 = [](uint32_t r, uint16_t* p,
                         uint32_t n) { Rec("rb16 %X %u", r, n), gFake.lastBuffer = p; },
    .readRegBurst32 = [](uint32_t r, uint32_t* p,
                         uint32_t n) { Rec("rb32 %X %u", r, n), gFake.lastBuffer = p; },
    .writeRegBurst8 =
        [](uint32_t r, const uint8_t* p, uint32_t n) {
            return Rec("wb8 %X %u", r, n), gFake.lastBuffer = p, kBurstWriteResult;
        },
    .writeRegBurst16 =
        [](uint32_t r, const uint16_t* p, uint32_t n) {
            return Rec("wb16 %X %u", r, n), gFake.lastBuffer = p, kBurstWriteResult;
        },
    .writeRegBurst32 =
        [](uint32_t r, const uint32_t* p, uint32_t n) {
            return Rec("wb32 %X %u", r, n), gFake.lastBuffer = p, kBurstWriteResult;
        },
    .waitRegBitsClear = [](uint32_t r, uint32_t m, uint32_t p,
                           uint32_t t) { return Rec("wclr %X %X %u %u", r, m, p, t), Wait(); },
    .waitRegBitsSet = [](uint32_t r, uint32_t m, uint32_t p,
                         uint32_t t) { return Rec("wset %X %X %u %u", r, m, p, t), Wait(); },
    .readMem8 = [](uint32_t a) { return Rec("rm8 %X", a), 0xABu; },
    .readMem16 = [](uint32_t a) { return Rec("rm16 %X", a), 0xABCDu; },
    .readMem32 = [](uint32_t a) { return Rec("rm32 %X", a), 0x89ABCDEFu; },
    .writeMem8 = [](uint32_t a, uint32_t v) { Rec("wm8 %X %X", a, v); },
    .writeMem16 = [](uint32_t a, uint32_t v) { Rec("wm16 %X %X", a, v); },
    .writeMem32 = [](uint32_t a, uint32_t v) { Rec("wm32 %X %X", a, v); },
    .fillMem8 = [](uint32_t a, uint32_t v, uint32_t n) { Rec("f8 %X %X %X", a, v, n); },
    .fillMem16 = [](uint32_t a, uint32_t v, uint32_t n) { Rec("f16 %X %X %X", a, v, n); },
    .fillMem32 = [](uint32_t a, uint32_t v, uint32_t n) { Rec("f32 %X %X %X", a, v, n); },
    .readMemBlock8 = [](uint32_t a, uint8_t* p,
                        uint32_t n) { Rec("rbk8 %X %u", a, n), gFake.lastBuffer = p; },
    .readMemBlock16 = [](uint32_t a, uint16_t* p,
                         uint32_t n) { Rec("rbk16 %X %u", a, n), gFake.lastBuffer = p; },
    .readMemBlock32 = [](uint32_t a, uint32_t* p,
                         uint32_t n) { Rec("rbk32 %X %u", a, n), gFake.lastBuffer = p; },
    .writeMemBlock8 = [](uint32_t a, const uint8_t* p,
                         uint32_t n) { Rec("wbk8 %X %u", a, n), gFake.lastBuffer = p; },
    .writeMemBlock16 = [](uint32_t a, const uint16_t* p,
                          uint32_t n) { Rec("wbk16 %X %u", a, n), gFake.lastBuffer = p; },
    .writeMemBlock32 = [](uint32_t a, const uint32_t* p,
                          uint32_t n) { Rec("wbk32 %X %u", a, n), gFake.lastBuffer = p; },
    .writeMemStream8 = [](const uint8_t* p, uint32_t n) { Rec("ws8 %u", n), gFake.lastBuffer = p; },
    .writeMemStream16 = [](const uint16_t* p,
                           uint32_t n) { Rec("ws16 %u", n), gFake.lastBuffer = p; },
    .writeMemStream32 = [](const uint32_t* p,
                           uint32_t n) { Rec("ws32 %u", n), gFake.lastBuffer = p; },
    .writeMemRect =
        [](const HalRect* r, const void* p) {
            Rec("rect %u %u %u %u %u", r->left, r->right, r->top, r->bottom, r->format);
            gFake.lastBuffer = p;
        },
};

// The calls of `calls` that begin with `prefix`.
Calls Matching(const Calls& calls, const std::string& prefix) {
    Calls out;
    for (const std::string& call : calls)
        if (call.compare(0, prefix.size(), prefix) == 0) out.push_back(call);
    return out;
}

bool Contains(const Calls& calls, const std::string& call) {
    for (const std::string& c : calls)
        if (c == call) return true;
    return false;
}

// Saves the configuration block and the active table, installs the fake
// with a controller handle, and puts everything back afterwards.
class HalFake : public ::testing::Test {
  protected:
    static constexpr uintptr_t kFakeHandle = 0x1000;

    void SetUp() override {
        savedConfig_ = std::make_unique<hxHclData>(gHclData);
        savedTable_ = gHalActive;
        savedHandle_ = halControllerHandle();
        savedError_ = halGetLastError(nullptr, 0);
        gFake = FakeBoard{};
        halInstallTransport(kFake, kFakeHandle);
    }
    void TearDown() override {
        ConsoleUseFds(0, 1);
        gHclData = *savedConfig_;
        halInstallTransport(savedTable_, savedHandle_);
        halSetLastError(savedError_);
    }

    // Runs `call` with the console captured; returns what it printed.
    static std::string Captured(const std::function<void()>& call) {
        std::string out;
        ConsoleUseMemory("", &out);
        call();
        ConsoleUseFds(0, 1);
        return out;
    }

    BoardEnv env_{"hd"};
    std::unique_ptr<hxHclData> savedConfig_;
    HalTransport savedTable_{};
    uintptr_t savedHandle_ = 0;
    uint32_t savedError_ = 0;
};

// ---- Configuration helpers ---------------------------------------------------

void SetRegisterTable(std::initializer_list<std::pair<uint16_t, uint16_t>> entries) {
    int i = 0;
    for (const auto& [reg, value] : entries) {
        gHclData.regInit[i][0] = reg;
        gHclData.regInit[i][1] = value;
        ++i;
    }
    gHclData.regInit[i][0] = kRegInitEnd;
    gHclData.regInit[i][1] = 0;
}

void SetSequence(uint32_t* sequence, const std::vector<uint32_t>& entries) {
    memset(sequence, 0, kLcdSeqEntries * sizeof *sequence);
    int i = 0;
    for (uint32_t entry : entries)
        sequence[i++] = entry;
}

void Reseal() {
    gHclData.crc = ComputeConfigCrc(gHclData);
}

constexpr uint32_t Cmd(uint32_t data) {
    return hxHCL_LCD_COMMAND | data;
}
constexpr uint32_t Param(uint32_t data) {
    return hxHCL_LCD_PARAM | data;
}
constexpr uint32_t Delay(uint32_t ms) {
    return hxHCL_LCD_DELAY | ms;
}

constexpr uint32_t kOnlyReset = 0x80010000;
constexpr uint32_t kOnlyRegisters = 0x80100000;
constexpr uint32_t kOnlyPanels = 0x80200000;
constexpr uint32_t kOnlyLut = 0x80400000;
constexpr uint32_t kOnlyMemoryClear = 0x80800000;

const char kPanelWait[] = "wclr 114 10 0 1000";

// ---- Dispatch ----------------------------------------------------------------

uint8_t gBytes[4];
uint16_t gWords[4];
uint32_t gLongs[4];
const HalRect kRect = {1, 20, 3, 40, 5};

TEST_F(HalFake, EachOperationReachesItsSlot) {
    struct Case {
        const char* expected;
        std::function<uint32_t()> call;
        uint32_t result;
        const void* buffer;
    };
    auto none = [](auto f) { return [f] { return f(), 0u; }; };
    const Case cases[] = {
        {"r8 41", [] { return halReadReg8(0x41); }, 0x5A, nullptr},
        {"r16 42", [] { return halReadReg16(0x42); }, 0x1234, nullptr},
        {"r32 44", [] { return halReadReg32(0x44); }, 0x89AB, nullptr},
        // Register writes pass the value unchanged.
        {"w8 41 1234", none([] { halWriteReg8(0x41, 0x1234); }), 0, nullptr},
        {"w16 42 12345678", none([] { halWriteReg16(0x42, 0x12345678); }), 0, nullptr},
        {"w32 44 DEADBEEF", none([] { halWriteReg32(0x44, 0xDEADBEEF); }), 0, nullptr},
        {"mod 42 F0 5", [] { return halModifyReg16(0x42, 0xF0, 0x5); }, 0x1205, nullptr},
        {"clr 42 4", [] { return halClearBitsReg16(0x42, 0x4); }, 0x1230, nullptr},
        {"set 42 1", [] { return halSetBitsReg16(0x42, 0x1); }, 0x1235, nullptr},
        {"rb8 418 4", none([] { halReadRegBurst8(0x418, gBytes, 4); }), 0, gBytes},
        {"rb16 418 3", none([] { halReadRegBurst16(0x418, gWords, 3); }), 0, gWords},
        {"wb8 418 4", [] { return halWriteRegBurst8(0x418, gBytes, 4); }, 77, gBytes},
        {"wb16 418 2", [] { return halWriteRegBurst16(0x418, gWords, 2); }, 77, gWords},
        {"wclr 114 10 5 1000", [] { return halWaitRegBitsClear(0x114, 0x10, 5, 1000); }, 1,
         nullptr},
        {"wset 94 1 0 100", [] { return halWaitRegBitsSet(0x94, 0x1, 0, 100); }, 1, nullptr},
        {"rm8 101", [] { return halReadMem8(0x101); }, 0xAB, nullptr},
        {"rm16 102", [] { return halReadMem16(0x102); }, 0xABCD, nullptr},
        {"rm32 104", [] { return halReadMem32(0x104); }, 0x89ABCDEF, nullptr},
        // 8- and 16-bit memory writes and fills pass only the low bits.
        {"wm8 100 34", none([] { halWriteMem8(0x100, 0x1234); }), 0, nullptr},
        {"wm16 100 5678", none([] { halWriteMem16(0x100, 0x12345678); }), 0, nullptr},
        {"wm32 100 12345678", none([] { halWriteMem32(0x100, 0x12345678); }), 0, nullptr},
        {"f8 200 CD 10", none([] { halFillMem8(0x200, 0xABCD, 0x10); }), 0, nullptr},
        {"f16 200 BEEF 10", none([] { halFillMem16(0x200, 0xDEADBEEF, 0x10); }), 0, nullptr},
        {"f32 200 DEADBEEF 10", none([] { halFillMem32(0x200, 0xDEADBEEF, 0x10); }), 0, nullptr},
        {"rbk8 300 4", none([] { halReadMemBlock8(0x300, gBytes, 4); }), 0, gBytes},
        {"rbk16 300 4", none([] { halReadMemBlock16(0x300, gWords, 4); }), 0, gWords},
        {"rbk32 300 4", none([] { halReadMemBlock32(0x300, gLongs, 4); }), 0, gLongs},
        {"wbk8 300 4", none([] { halWriteMemBlock8(0x300, gBytes, 4); }), 0, gBytes},
        {"wbk16 300 4", none([] { halWriteMemBlock16(0x300, gWords, 4); }), 0, gWords},
        {"wbk32 300 4", none([] { halWriteMemBlock32(0x300, gLongs, 4); }), 0, gLongs},
        {"ws8 3", none([] { halWriteMemStream8(gBytes, 3); }), 0, gBytes},
        {"ws16 3", none([] { halWriteMemStream16(gWords, 3); }), 0, gWords},
        {"ws32 3", none([] { halWriteMemStream32(gLongs, 3); }), 0, gLongs},
        {"rect 1 20 3 40 5", none([] { halWriteMemRect(&kRect, gBytes); }), 0, gBytes},
    };
    for (const Case& c : cases) {
        gFake.calls.clear();
        gFake.lastBuffer = nullptr;
        gFake.regs = {{0x41, 0x5A}, {0x42, 0x1234}, {0x44, 0x89AB}};
        EXPECT_EQ(c.call(), c.result) << c.expected;
        EXPECT_EQ(gFake.calls, Calls{c.expected});
        if (c.buffer != nullptr) {
            EXPECT_EQ(gFake.lastBuffer, c.buffer) << c.expected;
        }
    }
}

TEST_F(HalFake, NullBufferOrZeroCountCallsNothing) {
    const std::function<uint32_t()> calls[] = {
        [] { return halReadRegBurst8(0x418, nullptr, 4), 0u; },
        [] { return halReadRegBurst8(0x418, gBytes, 0), 0u; },
        [] { return halReadRegBurst16(0x418, nullptr, 4), 0u; },
        [] { return halReadRegBurst16(0x418, gWords, 0), 0u; },
        [] { return halWriteRegBurst8(0x418, nullptr, 4); },
        [] { return halWriteRegBurst8(0x418, gBytes, 0); },
        [] { return halWriteRegBurst16(0x418, nullptr, 4); },
        [] { return halWriteRegBurst16(0x418, gWords, 0); },
        [] { return halReadMemBlock8(0, nullptr, 4), 0u; },
        [] { return halReadMemBlock16(0, gWords, 0), 0u; },
        [] { return halReadMemBlock32(0, nullptr, 4), 0u; },
        [] { return halWriteMemBlock8(0, gBytes, 0), 0u; },
        [] { return halWriteMemBlock16(0, gWords, 0), 0u; },
        [] { return halWriteMemBlock16(0, nullptr, 2), 0u; },
        [] { return halWriteMemBlock32(0, nullptr, 4), 0u; },
        [] { return halWriteMemStream8(nullptr, 4), 0u; },
        [] { return halWriteMemStream16(gWords, 0), 0u; },
        [] { return halWriteMemStream32(nullptr, 4), 0u; },
        [] { return halWriteMemRect(&kRect, nullptr), 0u; },
        [] { return halWriteMemRect(nullptr, gBytes), 0u; },
    };
    int index = 0;
    for (const auto& call : calls) {
        gFake.calls.clear();
        EXPECT_EQ(call(), 0u) << "case " << index;
        EXPECT_TRUE(gFake.calls.empty()) << "case " << index << ": " << gFake.calls[0];
        ++index;
    }
}

// Before acquisition the active table does nothing; no entry may be null.
TEST_F(HalFake, EmptyTableIsSafe) {
    const void* entries[kHalTransportSlots];
    memcpy(entries, &kHalNullTransport, sizeof entries);
    for (int slot = 0; slot < kHalTransportSlots; ++slot)
        EXPECT_NE(entries[slot], nullptr) << "slot " << slot;

    halInstallTransport(kHalNullTransport, 0);
    EXPECT_EQ(halReadReg8(1) | halReadReg16(2) | halReadReg32(4), 0u);
    halWriteReg8(1, 1), halWriteReg16(2, 2), halWriteReg32(4, 4);
    EXPECT_EQ(halModifyReg16(2, 1, 1) | halClearBitsReg16(2, 1) | halSetBitsReg16(2, 1), 0u);
    halReadRegBurst8(0x418, gBytes, 4), halReadRegBurst16(0x418, gWords, 4);
    EXPECT_EQ(halWriteRegBurst8(0x418, gBytes, 4) | halWriteRegBurst16(0x418, gWords, 4), 0u);
    EXPECT_EQ(halWaitRegBitsClear(0x114, 1, 0, 0) | halWaitRegBitsSet(0x114, 1, 0, 0), 0u);
    EXPECT_EQ(halReadMem8(0) | halReadMem16(0) | halReadMem32(0), 0u);
    halWriteMem8(0, 1), halWriteMem16(0, 1), halWriteMem32(0, 1);
    halFillMem8(0, 1, 4), halFillMem16(0, 1, 4), halFillMem32(0, 1, 4);
    halReadMemBlock8(0, gBytes, 4), halReadMemBlock16(0, gWords, 4);
    halReadMemBlock32(0, gLongs, 4);
    halWriteMemBlock8(0, gBytes, 4), halWriteMemBlock16(0, gWords, 4);
    halWriteMemBlock32(0, gLongs, 4);
    halWriteMemStream8(gBytes, 4), halWriteMemStream16(gWords, 4);
    halWriteMemStream32(gLongs, 4);
    halWriteMemRect(&kRect, gBytes);
    EXPECT_EQ(halLcdFrameTransfer(1), 0u);
    EXPECT_EQ(halInitController(0x8000), 0u);
    EXPECT_EQ(halGetLastError(nullptr, 0), static_cast<uint32_t>(kHalErrNotAcquired));
}

TEST(HalMessages, ThirtyTwoBitBurstTexts) {
    EXPECT_STREQ(halBurstRead32Message(), "\nError: 32 bit register burst reads not supported");
    EXPECT_STREQ(halBurstWrite32Message(), "\nError: 32 bit register burst writes not supported");
}

// ---- halInitController -------------------------------------------------------

class HalInit : public HalFake {
  protected:
    void SetUp() override {
        HalFake::SetUp();
        gHclData.halFlags = hxfADAPTER_USB | hxfINTERFACE_IND;
        SetRegisterTable({{0x20, 0x3044}});
        SetSequence(gHclData.lcd1Sequence, {Cmd(0x11)});
        SetSequence(gHclData.lcd2Sequence, {});
        Reseal();
    }
    static bool Ran(const char* call) { return Contains(gFake.calls, call); }
};

constexpr const char* kResetCall = "w16 40 FFFF";
constexpr const char* kRegisterCall = "w16 20 3044";
constexpr const char* kPanelCall = "w16 108 11";
constexpr const char* kClearCall = "f32 0 0 A0000";

TEST_F(HalInit, OptionsChooseTheSteps) {
    struct Case {
        uint32_t options;
        bool reset, registers, panels, clear;
    };
    const Case cases[] = {
        {0x0000, true, true, true, true},
        {0x0001, false, true, true, true},
        {0x0010, true, false, true, true},
        {0x0020, true, true, false, true},
        {0x0040, true, true, true, true}, // accepted and ignored
        {0x0080, true, true, true, false},
        {0x00B1, false, false, false, false},
        {kOnlyReset, true, false, false, false},
        {kOnlyRegisters, false, true, false, false},
        {kOnlyPanels, false, false, true, false},
        {kOnlyLut, false, false, false, false},
        {kOnlyMemoryClear, false, false, false, true},
    };
    for (const Case& c : cases) {
        gFake.calls.clear();
        EXPECT_EQ(halInitController(c.options), 1u) << std::hex << c.options;
        EXPECT_EQ(Ran(kResetCall), c.reset) << std::hex << c.options;
        EXPECT_EQ(Ran(kRegisterCall), c.registers) << std::hex << c.options;
        EXPECT_EQ(Ran(kPanelCall), c.panels) << std::hex << c.options;
        EXPECT_EQ(Ran(kClearCall), c.clear) << std::hex << c.options;
    }
}

TEST_F(HalInit, StepsRunInOrderWithTheResetFirst) {
    EXPECT_EQ(halInitController(0), 1u);
    ASSERT_GE(gFake.calls.size(), 3u);
    EXPECT_EQ(gFake.calls.front(), kResetCall);
    EXPECT_EQ(gFake.calls[1], kRegisterCall);
    EXPECT_EQ(gFake.calls.back(), kClearCall);
}

TEST_F(HalInit, NoResetFlagSuppressesTheReset) {
    gHclData.halFlags |= hxfNO_RESET;
    Reseal();
    EXPECT_EQ(halInitController(0), 1u);
    EXPECT_FALSE(Ran(kResetCall));
    EXPECT_EQ(halInitController(kOnlyReset), 1u);
    EXPECT_FALSE(Ran(kResetCall));
}

TEST_F(HalInit, ConfigurationCheck) {
    struct Case {
        const char* name;
        bool zeroCrc, wrongCrc, acquired;
        uint32_t options;
        uint32_t result, error;
        bool warns, runs;
    };
    const Case cases[] = {
        {"stored CRC 0 only warns", true, false, true, 0, 1, kHalOk, true, true},
        {"wrong CRC fails", false, true, true, 0, 0, kHalErrCrc, false, false},
        {"0x8000 skips the check", false, true, true, 0x8000, 1, kHalOk, false, true},
        {"0x8000 skips the warning", true, false, true, 0x8000, 1, kHalOk, false, true},
        {"single step checks", false, true, true, kOnlyRegisters, 0, kHalErrCrc, false, false},
        {"not acquired", false, false, false, 0, 0, kHalErrNotAcquired, false, false},
        {"CRC before acquisition", false, true, false, 0, 0, kHalErrCrc, false, false},
    };
    for (const Case& c : cases) {
        gFake.calls.clear();
        Reseal();
        if (c.zeroCrc) gHclData.crc = 0;
        if (c.wrongCrc) gHclData.crc ^= 0x0101;
        halInstallTransport(kFake, c.acquired ? kFakeHandle : 0);
        halSetLastError(9);
        uint32_t result = 0;
        const std::string out = Captured([&] { result = halInitController(c.options); });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(halGetLastError(nullptr, 0), c.error) << c.name;
        EXPECT_EQ(out, c.warns ? "WARNING: This program has not been configured!\n" : "") << c.name;
        EXPECT_EQ(!gFake.calls.empty(), c.runs) << c.name;
    }
}

TEST_F(HalInit, ChangedByteAfterTheCrcStartFails) {
    gHclData.regInit[100][1] ^= 1;
    EXPECT_EQ(halInitController(0), 0u);
    EXPECT_EQ(halGetLastError(nullptr, 0), static_cast<uint32_t>(kHalErrCrc));
    gHclData.regInit[100][1] ^= 1;
    gHclData.description[0] = 'x'; // outside the CRC
    EXPECT_EQ(halInitController(0), 1u);
}

// ---- Register init table -----------------------------------------------------

TEST_F(HalInit, RegisterTableMarkers) {
    struct Case {
        const char* name;
        uint32_t pllControl;
        Calls expected;
    };
    const Case cases[] = {
        {"PLL selected: wait for lock",
         2,
         {"w16 20 3044", "r16 94", "r16 94", "r16 94", "r16 28", "r16 2C", "r16 2C", "set 600 4000",
          "w16 24 401A"}},
        {"PLL not selected: no wait",
         3,
         {"w16 20 3044", "r16 94", "r16 94", "r16 94", "r16 28", "set 600 4000", "w16 24 401A"}},
    };
    for (const Case& c : cases) {
        SetRegisterTable({{0x20, 0x3044},
                          {VQC_REGWAITDRAM, 0},
                          {VQC_REGWAITPLL, 0},
                          {VQC_REGUPDATE, 0x20},
                          {VQC_REGUPDATE, 0x4000},
                          {VQC_REGRESERVED, 0x1234},
                          {0xFFFA, 0x1},
                          {0xFFFE, 0x1},
                          {0x24, 0x401A},
                          {kRegInitEnd, 0},
                          {0x30, 0x9999}});
        Reseal();
        gFake = FakeBoard{};
        gFake.regs[0x28] = c.pllControl;
        gFake.scripted[0x94] = {0x0, 0xFFFE, 0x1};
        gFake.scripted[0x2C] = {0xFEFF, 0x100};
        EXPECT_EQ(halInitController(kOnlyRegisters), 1u) << c.name;
        EXPECT_EQ(gFake.calls, c.expected) << c.name;
    }
}

TEST_F(HalInit, EmptyRegisterTableWritesNothing) {
    SetRegisterTable({});
    Reseal();
    EXPECT_EQ(halInitController(kOnlyRegisters), 1u);
    EXPECT_TRUE(gFake.calls.empty());
}

// A ready bit that never comes: the table stops there and initialisation
// fails with a message. Each case waits out the 1000 ms limit.
TEST_F(HalInit, ReadyPollTimeOut) {
    struct Case {
        uint16_t marker;
        const char* message;
    };
    const Case cases[] = {
        {VQC_REGWAITDRAM, "ERROR: DRAM not ready (register 0094h bit 0 still clear after "
                          "1000 ms).\n"},
        {VQC_REGWAITPLL, "ERROR: PLL not locked (register 002Ch bit 8 still clear after "
                         "1000 ms).\n"},
    };
    for (const Case& c : cases) {
        SetRegisterTable({{c.marker, 0}, {0x24, 0x401A}});
        Reseal();
        gFake = FakeBoard{};
        gFake.regs[0x28] = 2;
        uint32_t result = 1;
        const std::string out = Captured([&] { result = halInitController(0); });
        EXPECT_EQ(result, 0u);
        EXPECT_EQ(halGetLastError(nullptr, 0), static_cast<uint32_t>(kHalErrUnspecified));
        EXPECT_EQ(out, c.message);
        EXPECT_FALSE(Ran("w16 24 401A"));
        EXPECT_FALSE(Ran(kClearCall));
    }
}

// ---- Panel sequences ---------------------------------------------------------

TEST_F(HalInit, ParallelPanels) {
    SetSequence(gHclData.lcd1Sequence, {Delay(1), Cmd(0xB2), Param(0x80), 0x30000005, Param(0)});
    SetSequence(gHclData.lcd2Sequence, {Cmd(0x29), Param(0x1)});
    Reseal();
    gFake.regs[0x604] = 0x1234; // panel selection bits 8-9: 200h
    EXPECT_EQ(halInitController(kOnlyPanels), 1u);
    const Calls expected = {
        "r16 604",    kPanelWait,        "mod 604 300 100", "mod 104 40 0",    kPanelWait,
        "w16 108 B2", kPanelWait,        "w16 10C 80",      kPanelWait,        "w16 10C 0",
        kPanelWait,   "mod 604 300 200", "mod 104 40 40",   kPanelWait,        "w16 108 29",
        kPanelWait,   "w16 10C 1",       kPanelWait,        "mod 604 300 200",
    };
    EXPECT_EQ(gFake.calls, expected);
}

TEST_F(HalInit, PanelDelaySleeps) {
    SetSequence(gHclData.lcd1Sequence, {Delay(30)});
    Reseal();
    const uint32_t start = halGetTickMs();
    EXPECT_EQ(halInitController(kOnlyPanels), 1u);
    EXPECT_GE(halGetTickMs() - start, 30u);
}

TEST_F(HalInit, PanelWaitTimeOutAbandonsAllPanels) {
    struct Case {
        int waitsBeforeTimeout;
        Calls expected;
    };
    const Case cases[] = {
        {0, {"r16 604", kPanelWait, "mod 604 300 300"}},
        {1,
         {"r16 604", kPanelWait, "mod 604 300 100", "mod 104 40 0", kPanelWait, "mod 604 300 300"}},
    };
    for (const Case& c : cases) {
        SetSequence(gHclData.lcd1Sequence, {Cmd(0xB2)});
        SetSequence(gHclData.lcd2Sequence, {Cmd(0x29)});
        Reseal();
        gFake = FakeBoard{};
        gFake.regs[0x604] = 0x0300;
        gFake.waitsBeforeTimeout = c.waitsBeforeTimeout;
        EXPECT_EQ(halInitController(kOnlyPanels), 1u); // not reported as an error
        EXPECT_EQ(gFake.calls, c.expected) << c.waitsBeforeTimeout;
    }
}

TEST_F(HalInit, PanelWithZeroFirstEntryIsSkipped) {
    struct Case {
        const char* name;
        std::vector<uint32_t> lcd1, lcd2;
        bool panel1, panel2;
    };
    const Case cases[] = {
        {"LCD2 empty", {Cmd(0x11)}, {0, Cmd(0x29)}, true, false},
        {"LCD1 empty", {0, Cmd(0x11)}, {Cmd(0x29)}, false, true},
        {"both", {Cmd(0x11)}, {Cmd(0x29)}, true, true},
    };
    for (const Case& c : cases) {
        SetSequence(gHclData.lcd1Sequence, c.lcd1);
        SetSequence(gHclData.lcd2Sequence, c.lcd2);
        Reseal();
        gFake = FakeBoard{};
        EXPECT_EQ(halInitController(kOnlyPanels), 1u);
        EXPECT_EQ(Ran("mod 604 300 100"), c.panel1) << c.name;
        EXPECT_EQ(Ran("w16 108 11"), c.panel1) << c.name;
        EXPECT_EQ(Ran("mod 604 300 200"), c.panel2) << c.name;
        EXPECT_EQ(Ran("w16 108 29"), c.panel2) << c.name;
        EXPECT_EQ(gFake.calls.back(), "mod 604 300 0") << c.name;
    }

    SetSequence(gHclData.lcd1Sequence, {});
    SetSequence(gHclData.lcd2Sequence, {});
    Reseal();
    gFake = FakeBoard{};
    EXPECT_EQ(halInitController(kOnlyPanels), 1u);
    EXPECT_TRUE(gFake.calls.empty()); // neither panel: not even the selection is read
}

// What a serial panel sees on register 324h: while chip select (bit 0) is
// low it samples the data line (bit 2) at each rising clock edge (bit 1).
std::vector<uint32_t> SerialWords(const Calls& calls, uint32_t* writes) {
    std::vector<uint32_t> words;
    uint32_t lines = 0x7, word = 0;
    int bits = 0;
    *writes = 0;
    for (const std::string& call : calls) {
        unsigned value = 0;
        if (sscanf(call.c_str(), "w16 324 %X", &value) != 1) continue;
        ++*writes;
        const bool selected = (value & 1) == 0;
        if (selected && !(lines & 2) && (value & 2)) {
            word = (word << 1) | ((value >> 2) & 1);
            if (++bits == 9) words.push_back(word), word = 0, bits = 0;
        }
        lines = value;
    }
    return words;
}

TEST_F(HalInit, SerialGpioPanel) {
    gHclData.halFlags |= hxfINIT_PANEL_OVER_GPIO;
    SetSequence(gHclData.lcd1Sequence, {Cmd(0x1A5), Param(0x55), Delay(1), Cmd(0x003)});
    SetSequence(gHclData.lcd2Sequence, {Cmd(0x29)});
    Reseal();
    gFake.regs = {{0x324, 0xF0}, {0x318, 0xFF}, {0x330, 0x0F},
                  {0x33C, 0x07}, {0x300, 0x10}, {0x604, 0x100}};
    EXPECT_EQ(halInitController(kOnlyPanels), 1u);

    const Calls& calls = gFake.calls;
    const Calls preamble = {"r16 604",    "r16 324",   "w16 324 F7", "r16 318",   "w16 318 F8",
                            "r16 330",    "w16 330 8", "r16 33C",    "w16 33C 0", "r16 300",
                            "w16 300 17", "r16 324",   "w16 324 F6"};
    ASSERT_GT(calls.size(), preamble.size());
    EXPECT_EQ(Calls(calls.begin(), calls.begin() + preamble.size()), preamble);

    uint32_t writes = 0;
    EXPECT_EQ(SerialWords(calls, &writes), (std::vector<uint32_t>{0x1A5, 0x003}));
    // Two setup writes, select, three writes per bit, deselect.
    EXPECT_EQ(writes, 1 + 1 + 2 * 9 * 3 + 1);
    const Calls gpio = Matching(calls, "w16 324 ");
    EXPECT_EQ(gpio.back(), "w16 324 F7"); // deselected, clock high
    for (const std::string& call : gpio) {
        unsigned value = 0;
        sscanf(call.c_str(), "w16 324 %X", &value);
        EXPECT_EQ(value & ~7u, 0xF0u) << call; // the other lines keep their state
    }
    // LCD2 still uses the parallel interface, then the selection comes back.
    EXPECT_TRUE(Contains(calls, "w16 108 29"));
    EXPECT_EQ(calls.back(), "mod 604 300 100");
}

TEST_F(HalInit, SerialGpioClockNotReadBackAbandons) {
    gHclData.halFlags |= hxfINIT_PANEL_OVER_GPIO;
    SetSequence(gHclData.lcd1Sequence, {Cmd(0x1A5)});
    SetSequence(gHclData.lcd2Sequence, {Cmd(0x29)});
    Reseal();
    gFake.regs[0x604] = 0x200;
    gFake.scripted[0x324] = {0xF0, 0xF5}; // the clock line stays low
    EXPECT_EQ(halInitController(kOnlyPanels), 1u);
    const Calls tail = {"r16 300", "w16 300 7", "r16 324", "mod 604 300 200"};
    ASSERT_GE(gFake.calls.size(), tail.size());
    EXPECT_EQ(Calls(gFake.calls.end() - tail.size(), gFake.calls.end()), tail);
}

// ---- halLcdFrameTransfer -----------------------------------------------------

TEST_F(HalFake, LcdFrameTransfer) {
    struct Case {
        uint32_t displayMode;
        uint32_t wait;
        uint32_t result;
        size_t reads;
    };
    const Case cases[] = {
        {0x0000, 1, 0, 1}, {0x1000, 1, 1, 3}, {0x1000, 0, 1, 2},
        {0x2FFF, 1, 1, 3}, {0x3000, 1, 0, 1}, {0xCFFF, 1, 0, 1},
    };
    for (const Case& c : cases) {
        gFake = FakeBoard{};
        gFake.regs[0x604] = c.displayMode;
        EXPECT_EQ(halLcdFrameTransfer(c.wait), c.result) << std::hex << c.displayMode;
        EXPECT_EQ(gFake.calls, Calls(c.reads, "r16 604")) << std::hex << c.displayMode;
    }
}

// ---- Adapter bus ---------------------------------------------------------------

TEST_F(HalFake, BusOperationsReachTheWindow) {
    gHclData.halFlags = hxfINTERFACE_IND;
    uint8_t window[64 + 8] = {};
    const uintptr_t base = reinterpret_cast<uintptr_t>(window);
    halInstallTransport(kFake, base, 64);

    halWriteBus8(1, 0x1AB);
    halWriteBus16(2, 0xBEEF);
    halWriteBus32(4, 0x12345678);
    EXPECT_EQ(window[1], 0xAB);
    EXPECT_EQ(halReadBus8(1), 0xABu);
    EXPECT_EQ(halReadBus16(2), 0xBEEFu);
    EXPECT_EQ(halReadBus32(4), 0x12345678u);
    EXPECT_EQ(halReadBus16(3), 0x78BEu); // any byte address

    const uint16_t words[3] = {0x1111, 0x2222, 0x3333};
    halWriteBusBlock16(8, words, 3);
    uint32_t longs[2] = {};
    halReadBusBlock32(8, longs, 2);
    EXPECT_EQ(longs[0], 0x22221111u);
    EXPECT_EQ(longs[1], 0x3333u);

    // Nothing outside the window.
    halWriteBus32(62, 0xFFFFFFFF);
    halWriteBusBlock8(60, gBytes, 5);
    EXPECT_EQ(halReadBus32(61), 0u);
    for (size_t i = 60; i < sizeof window; ++i)
        EXPECT_EQ(window[i], 0) << i;
    EXPECT_TRUE(gFake.calls.empty()); // no register traffic, no log

    // Handles 0 and FFh are never dereferenced.
    for (uintptr_t handle : {uintptr_t{0}, kHalUsbHandle}) {
        halInstallTransport(kFake, handle, 64);
        EXPECT_EQ(halReadBus16(2), 0u);
        halWriteBus16(2, 1);
        halReadBusBlock16(0, gWords, 2);
        halWriteBusBlock32(0, gLongs, 2);
    }
    // Over USB nothing goes to the window.
    gHclData.halFlags = hxfADAPTER_USB | hxfINTERFACE_IND;
    halInstallTransport(kFake, base, 64);
    halWriteBus16(2, 0x5555);
    EXPECT_EQ(window[2], 0xEF);
}

// ---- Acquisition -------------------------------------------------------------

class HalAcquire : public HalFake {
  protected:
    void SetUp() override {
        HalFake::SetUp();
        halInstallTransport(kFake, 0);
        gAdapter = FakeAdapter{};
        gDriverModel = FakeDriver{};
    }
    void TearDown() override {
        halDetachController();
        usbUseAdapterPipe(nullptr);
        driverUseDevice(nullptr);
        HalFake::TearDown();
    }
    static bool FakeStillActive() {
        gFake.calls.clear();
        halReadReg16(0x10);
        return gFake.calls == Calls{"r16 10"};
    }
    // The simulated controller stores what is written.
    static void ExpectSimulated() {
        EXPECT_TRUE(halUsingSimulatedController());
        EXPECT_NE(halControllerHandle(), 0u);
        EXPECT_EQ(halGetLastError(nullptr, 0), static_cast<uint32_t>(kHalErrFallback));
        halWriteReg16(0x10, 0x1234);
        EXPECT_EQ(halReadReg16(0x10), 0x1234u);
    }
};

TEST_F(HalAcquire, NoHardwareFallsBackToTheSimulatedController) {
    const uint32_t flagSets[] = {
        hxfADAPTER_USB | hxfINTERFACE_IND,                     // no /dev/ezusb-0 here
        hxfADAPTER_USB | hxfINTERFACE_MDDI,                    // no MDDI link yet
        hxfADAPTER_USB | hxfINTERFACE_MDDI | hxfINTERFACE_IND, // MDDI first
    };
    for (uint32_t flags : flagSets) {
        SCOPED_TRACE(flags);
        gHclData.halFlags = flags;
        halInstallTransport(kFake, 0);
        EXPECT_EQ(halAcquireController(), 0u);
        ExpectSimulated();
        EXPECT_EQ(halAcquireController(), 1u); // already acquired
        EXPECT_EQ(halGetLastError(nullptr, 0), static_cast<uint32_t>(kHalOk));
        halDetachController();
        EXPECT_FALSE(halUsingSimulatedController());
        EXPECT_EQ(halControllerHandle(), 0u);
    }
}

TEST_F(HalAcquire, UsbBranchSelection) {
    usbUseAdapterPipe(&kFakeAdapter);
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t result, error;
        bool adapterOpened, simulated, tableKept;
        uintptr_t handle;
        uint32_t i2cMaster;
    };
    const Case cases[] = {
        {"indirect", hxfINTERFACE_IND, 1, kHalOk, true, false, false, kHalUsbHandle, 0x600000},
        {"MDDI before indirect", hxfINTERFACE_MDDI | hxfINTERFACE_IND, 0, kHalErrFallback, false,
         true, false, 0, 0xFFC0},
        {"I2C, indirect board", hxfINTERFACE_IND | hxfINTERFACE_I2C, 0, kHalOk, false, false, false,
         0, 0x600000},
        {"I2C, MDDI board", hxfINTERFACE_MDDI | hxfINTERFACE_I2C, 0, kHalOk, false, false, false, 0,
         0xFFC0},
        {"no interface", 0, 0, kHalOk, false, false, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gHclData.halFlags = hxfADAPTER_USB | c.flags;
        gAdapter = FakeAdapter{};
        halDetachController();
        halInstallTransport(kFake, 0);
        halSetLastError(9);
        EXPECT_EQ(halAcquireController(), c.result);
        EXPECT_EQ(halGetLastError(nullptr, 0), c.error);
        EXPECT_EQ(!gAdapter.opened.empty(), c.adapterOpened);
        EXPECT_EQ(halUsingSimulatedController(), c.simulated);
        EXPECT_EQ(FakeStillActive(), c.tableKept);
        if (!c.simulated) {
            EXPECT_EQ(halControllerHandle(), c.handle);
        }
        if (c.i2cMaster != 0) {
            EXPECT_EQ(halI2cMasterOffset(), c.i2cMaster);
        }
    }
}

TEST_F(HalAcquire, UsbOpenConfiguresTheAdapter) {
    usbUseAdapterPipe(&kFakeAdapter);
    gHclData.halFlags = hxfADAPTER_USB | hxfINTERFACE_IND;
    const uint8_t settings[6] = {0x40, 0x55, 0x99, 0x5A, 0xAA, 0xAB};
    memcpy(gHclData.usbBusSettings, settings, sizeof settings);
    memset(gUsbAdapter.settings, 0, sizeof gUsbAdapter.settings);

    EXPECT_EQ(halAcquireController(), 1u);
    EXPECT_EQ(gAdapter.opened, Calls{"ezusb-0"});
    EXPECT_TRUE(gAdapter.pipeInfo);
    ASSERT_EQ(gAdapter.written.size(), 2u);
    std::vector<uint8_t> setConfig = {4, 0};
    setConfig.insert(setConfig.end(), settings, settings + 6);
    setConfig.resize(26, 0);
    EXPECT_EQ(gAdapter.written[0], setConfig);
    EXPECT_EQ(gAdapter.written[1], (std::vector<uint8_t>{5, 0}));
    // The table now holds the adapter's answer.
    EXPECT_EQ(gUsbAdapter.settings[0][0], 0x40);
    EXPECT_EQ(gUsbAdapter.settings[0][3], 0x70);
    EXPECT_EQ(gUsbAdapter.settings[2][3], 0x72);
    EXPECT_EQ(gUsbAdapter.mode, kUsbModeIndirect);
    EXPECT_EQ(gUsbAdapter.chipSelect, 0u);
    EXPECT_EQ(halControllerHandle(), kHalUsbHandle);
}

TEST_F(HalAcquire, UsbDriverVersionCheck) {
    usbUseAdapterPipe(&kFakeAdapter);
    gHclData.halFlags = hxfADAPTER_USB | hxfINTERFACE_IND;
    struct Case {
        uint16_t major, minor;
        bool usable;
    };
    const Case cases[] = {
        {1, 0x22, true}, {2, 0x22, true}, {1, 0x23, true}, {1, 0x21, false}, {0, 0x30, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor);
        gAdapter = FakeAdapter{};
        gAdapter.version[0] = c.major;
        gAdapter.version[1] = c.minor;
        halDetachController();
        halInstallTransport(kFake, 0);
        EXPECT_EQ(halAcquireController(), c.usable ? 1u : 0u);
        EXPECT_EQ(halUsingSimulatedController(), !c.usable);
        EXPECT_EQ(gAdapter.written.empty(), !c.usable); // no SET CONFIG to a refused driver
    }
}

TEST(UsbAdapter, DeviceNameFollowsVqcboard) {
    const std::pair<const char*, const char*> cases[] = {
        {"3", "ezusb-3"}, {"9", "ezusb-0"},    {"7x", "ezusb-7"},    {"0", "ezusb-0"},
        {"", "ezusb-0"},  {"hd12", "ezusb-0"}, {nullptr, "ezusb-0"},
    };
    for (const auto& [board, expected] : cases) {
        char name[16];
        usbDeviceName(board, name, sizeof name);
        EXPECT_STREQ(name, expected) << (board ? board : "(unset)");
    }
}

TEST_F(HalAcquire, KernelDriverMapsTheWindow) {
    driverUseDevice(&kFakeDriver);
    struct Case {
        const char* name;
        uint32_t physBase;
        bool failFirstMap;
        long mapAnswerBytes;
        std::vector<uint32_t> codes;
        uint32_t windowSize;
    };
    const Case cases[] = {
        {"PCI window 0 by index", 0, false, 12, {0x4242C, 0x42434}, 0x1000},
        {"physical address, 4-byte answer", 0x10000000, false, 12, {0x4242C, 0x42408}, 0x400000},
        {"short answer keeps 4 MB", 0, false, 4, {0x4242C, 0x42434}, 0x400000},
        {"second attempt",
         0,
         true,
         12,
         {0x4242C, 0x42434, 0x4240C, 0x4240C, 0x4240C, 0x4240C, 0x4240C, 0x4240C, 0x42404},
         0x1000},
        {"second attempt, physical address",
         0x10000000,
         true,
         12,
         {0x4242C, 0x42408, 0x4240C, 0x4240C, 0x4240C, 0x4240C, 0x4240C, 0x4240C, 0x42408},
         0x400000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driverClose();
        gDriverModel = FakeDriver{};
        gDriverModel.failFirstMap = c.failFirstMap;
        gDriverModel.mapAnswerBytes = c.mapAnswerBytes;
        gHclData.halFlags = hxfINTERFACE_IND;
        gHclData.physBaseAddress = c.physBase;
        gHclData.physRegOffset = 0x10;
        gHclData.physMemOffset = 0x300000;
        halInstallTransport(kFake, 0);
        halSetLastError(9);

        EXPECT_EQ(halAcquireController(), 1u);
        EXPECT_EQ(halGetLastError(nullptr, 0), static_cast<uint32_t>(kHalOk));
        EXPECT_TRUE(gDriverModel.pinned);
        EXPECT_EQ(gDriverModel.codes, c.codes);
        EXPECT_EQ(gDriverModel.mappedSize, c.windowSize);
        const uintptr_t base = reinterpret_cast<uintptr_t>(gDriverModel.window.data());
        EXPECT_EQ(halControllerHandle(), base);
        EXPECT_EQ(halRegisterAddress(), base + 0x10);
        EXPECT_EQ(halMemoryAddress(), base + 0x300000);
        EXPECT_FALSE(halUsingSimulatedController());
        if (c.physBase != 0) {
            const size_t last = gDriverModel.inputs.size() - 1;
            EXPECT_EQ(gDriverModel.inputs[last][0], c.physBase);
            EXPECT_EQ(gDriverModel.inputs[last][1], 0x200000u);
        }
        // The adapter-bus operations reach the mapped window.
        gDriverModel.window[6] = 0xEF;
        gDriverModel.window[7] = 0xBE;
        EXPECT_EQ(halReadBus16(6), 0xBEEFu);
    }
    // Equal offsets place the memory 200000h into the window.
    driverClose();
    gDriverModel = FakeDriver{};
    gHclData.physRegOffset = gHclData.physMemOffset = 0;
    halInstallTransport(kFake, 0);
    EXPECT_EQ(halAcquireController(), 1u);
    EXPECT_EQ(halMemoryAddress(), halControllerHandle() + 0x200000);
}

TEST_F(HalAcquire, KernelDriverOutcomes) {
    driverUseDevice(&kFakeDriver);
    gHclData.physBaseAddress = 0;

    // Only the indirect interface is served: 0, no error, nothing installed.
    gHclData.halFlags = hxfINTERFACE_MDDI;
    EXPECT_EQ(halAcquireController(), 0u);
    EXPECT_EQ(halGetLastError(nullptr, 0), static_cast<uint32_t>(kHalOk));
    EXPECT_TRUE(FakeStillActive());
    EXPECT_EQ(halControllerHandle(), 0u);

    // No driver: the simulated controller.
    driverClose();
    gDriverModel = FakeDriver{};
    gDriverModel.present = false;
    gHclData.halFlags = hxfINTERFACE_IND;
    EXPECT_EQ(halAcquireController(), 0u);
    ExpectSimulated();
}

} // namespace
