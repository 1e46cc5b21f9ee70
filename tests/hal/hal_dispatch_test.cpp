// The HAL's public layer against a recording transport, initialisation from
// the configuration, and acquisition against the emulated board's driver and
// USB adapter behind recording doubles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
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
#include "tests/fakes/recording_adapter.h"
#include "tests/fakes/recording_driver.h"
#include "tests/fakes/recording_transport.h"
#include "tests/hal/board_env.h"
#include "tests/hal/config_edit.h"

namespace {

using Calls = std::vector<HalCall>;

// The writes of `calls` to register `reg` (16 bits).
Calls WritesTo(const Calls& calls, uint32_t reg) {
    Calls out;
    for (const HalCall& call : calls)
        if (call.op == "writeReg16" && call.a == reg) out.push_back(call);
    return out;
}

bool Contains(const Calls& calls, const HalCall& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Saves the configuration block and the active table, installs the fake
// with a controller handle, and puts everything back afterwards.
class HalFake : public ::testing::Test {
  protected:
    // A non-zero handle counts as an acquired controller. It is not the address of a buffer, so
    // the test of the adapter bus installs a real one instead.
    static constexpr uintptr_t kFakeHandle = 0x1000;

    // The table, handle and error are read before the fake goes in, because halInstallTransport
    // replaces the table and the handle.
    void SetUp() override {
        savedConfig_ = std::make_unique<hxHclData>(gHclData);
        savedTable_ = gHalActive;
        savedHandle_ = halControllerHandle();
        savedError_ = halGetLastError(nullptr, 0);
        gFakeBoard = FakeBoard{};
        halInstallTransport(kRecordingTransport, kFakeHandle);
    }
    // The console goes back first, so a test that failed halfway leaves no redirected output.
    // gHclData is restored as a whole together with its stored CRC, so it needs no new sealing.
    void TearDown() override {
        ConsoleUseFds(0, 1);
        gHclData = *savedConfig_;
        halInstallTransport(savedTable_, savedHandle_);
        halSetLastError(savedError_);
        gFakeBoard = FakeBoard{}; // no scripted reads or time-outs for the next test
    }

    // Runs `call` with the console captured; returns what it printed.
    static std::string Captured(const std::function<void()>& call) {
        // The console keeps a pointer to this string until ConsoleUseFds, so the switch back has
        // to come before the return.
        std::string out;
        ConsoleUseMemory("", &out);
        call();
        ConsoleUseFds(0, 1);
        return out;
    }

    // Built before SetUp and destroyed after TearDown, so a simulated board opened by a test has
    // objects named after this test process alone. The value starts with a letter, which gives the
    // USB device name ezusb-0.
    BoardEnv env_{"hd"};
    std::unique_ptr<hxHclData> savedConfig_;
    HalTransport savedTable_{};
    uintptr_t savedHandle_ = 0;
    uint32_t savedError_ = 0;
};

// ---- Dispatch ----------------------------------------------------------------

uint8_t gBytes[4];
// Four elements, like its neighbours: a count above 4 may only be passed where the call is refused
// before it reads the buffer.
uint16_t gWords[4];
uint32_t gLongs[4];
const HalRect kRect = {1, 20, 3, 40, 5};

TEST_F(HalFake, EachOperationReachesItsSlot) {
    struct Case {
        HalCall expected;
        std::function<uint32_t()> call;
        uint32_t result;
        const void* buffer;
    };
    // Turns a void call into one that returns 0, so that all cases share one signature.
    auto none = [](auto f) { return [f] { return f(), 0u; }; };
    // The results follow from the values stored below: modifying 1234h clears F0h to 1204h and
    // sets 5, giving 1205h; clearing bit 2 gives 1230h and setting bit 0 gives 1235h. The wait
    // functions are called with the time limit last, while the record lists it before the
    // remaining argument: 5, 1000 becomes 1000, 5.
    const Case cases[] = {
        {{"readReg8", 0x41}, [] { return halReadReg8(0x41); }, 0x5A, nullptr},
        {{"readReg16", 0x42}, [] { return halReadReg16(0x42); }, 0x1234, nullptr},
        {{"readReg32", 0x44}, [] { return halReadReg32(0x44); }, 0x89AB, nullptr},
        // Register writes pass the value unchanged.
        {{"writeReg8", 0x41, 0x1234}, none([] { halWriteReg8(0x41, 0x1234); }), 0, nullptr},
        {{"writeReg16", 0x42, 0x12345678},
         none([] { halWriteReg16(0x42, 0x12345678); }),
         0,
         nullptr},
        {{"writeReg32", 0x44, 0xDEADBEEF},
         none([] { halWriteReg32(0x44, 0xDEADBEEF); }),
         0,
         nullptr},
        {{"modifyReg16", 0x42, 0xF0, 5},
         [] { return halModifyReg16(0x42, 0xF0, 0x5); },
         0x1205,
         nullptr},
        {{"clearBitsReg16", 0x42, 4}, [] { return halClearBitsReg16(0x42, 0x4); }, 0x1230, nullptr},
        {{"setBitsReg16", 0x42, 1}, [] { return halSetBitsReg16(0x42, 0x1); }, 0x1235, nullptr},
        {{"readRegBurst8", 0x418, 4}, none([] { halReadRegBurst8(0x418, gBytes, 4); }), 0, gBytes},
        {{"readRegBurst16", 0x418, 3},
         none([] { halReadRegBurst16(0x418, gWords, 3); }),
         0,
         gWords},
        {{"writeRegBurst8", 0x418, 4},
         [] { return halWriteRegBurst8(0x418, gBytes, 4); },
         77,
         gBytes},
        {{"writeRegBurst16", 0x418, 2},
         [] { return halWriteRegBurst16(0x418, gWords, 2); },
         77,
         gWords},
        {{"waitRegBitsClear", 0x114, 0x10, 1000, 5},
         [] { return halWaitRegBitsClear(0x114, 0x10, 5, 1000); },
         1,
         nullptr},
        {{"waitRegBitsSet", 0x94, 1, 100},
         [] { return halWaitRegBitsSet(0x94, 0x1, 0, 100); },
         1,
         nullptr},
        {{"readMem8", 0x101}, [] { return halReadMem8(0x101); }, 0xAB, nullptr},
        {{"readMem16", 0x102}, [] { return halReadMem16(0x102); }, 0xABCD, nullptr},
        {{"readMem32", 0x104}, [] { return halReadMem32(0x104); }, 0x89ABCDEF, nullptr},
        // 8- and 16-bit memory writes and fills pass only the low bits.
        {{"writeMem8", 0x100, 0x34}, none([] { halWriteMem8(0x100, 0x1234); }), 0, nullptr},
        {{"writeMem16", 0x100, 0x5678}, none([] { halWriteMem16(0x100, 0x12345678); }), 0, nullptr},
        {{"writeMem32", 0x100, 0x12345678},
         none([] { halWriteMem32(0x100, 0x12345678); }),
         0,
         nullptr},
        {{"fillMem8", 0x200, 0xCD, 0x10},
         none([] { halFillMem8(0x200, 0xABCD, 0x10); }),
         0,
         nullptr},
        {{"fillMem16", 0x200, 0xBEEF, 0x10},
         none([] { halFillMem16(0x200, 0xDEADBEEF, 0x10); }),
         0,
         nullptr},
        {{"fillMem32", 0x200, 0xDEADBEEF, 0x10},
         none([] { halFillMem32(0x200, 0xDEADBEEF, 0x10); }),
         0,
         nullptr},
        {{"readMemBlock8", 0x300, 4}, none([] { halReadMemBlock8(0x300, gBytes, 4); }), 0, gBytes},
        {{"readMemBlock16", 0x300, 4},
         none([] { halReadMemBlock16(0x300, gWords, 4); }),
         0,
         gWords},
        {{"readMemBlock32", 0x300, 4},
         none([] { halReadMemBlock32(0x300, gLongs, 4); }),
         0,
         gLongs},
        {{"writeMemBlock8", 0x300, 4},
         none([] { halWriteMemBlock8(0x300, gBytes, 4); }),
         0,
         gBytes},
        {{"writeMemBlock16", 0x300, 4},
         none([] { halWriteMemBlock16(0x300, gWords, 4); }),
         0,
         gWords},
        {{"writeMemBlock32", 0x300, 4},
         none([] { halWriteMemBlock32(0x300, gLongs, 4); }),
         0,
         gLongs},
        {{"writeMemStream8", 0, 3}, none([] { halWriteMemStream8(gBytes, 3); }), 0, gBytes},
        {{"writeMemStream16", 0, 3}, none([] { halWriteMemStream16(gWords, 3); }), 0, gWords},
        {{"writeMemStream32", 0, 3}, none([] { halWriteMemStream32(gLongs, 3); }), 0, gLongs},
        {{"writeMemRect", 1, 20, 3, 40, 5},
         none([] { halWriteMemRect(&kRect, gBytes); }),
         0,
         gBytes},
    };
    for (const Case& c : cases) {
        // A fresh board per case leaves the record with that case's call alone, so the comparison
        // below also catches an extra call. The three stored memory values occupy 101h, 102h to
        // 103h and 104h to 107h without overlap.
        gFakeBoard = FakeBoard{};
        gFakeBoard.registers = {{0x41, 0x5A}, {0x42, 0x1234}, {0x44, 0x89AB}};
        fake_transport::StoreBytes(0x101, 0xAB, 1);
        fake_transport::StoreBytes(0x102, 0xABCD, 2);
        fake_transport::StoreBytes(0x104, 0x89ABCDEF, 4);
        gFakeBoard.burstWriteResult = 77; // not the count: the HAL passes the answer on
        EXPECT_EQ(c.call(), c.result) << c.expected;
        EXPECT_EQ(gFakeBoard.calls, Calls{c.expected});
        // The same address must come through: the public layer hands the caller's buffer on and
        // makes no copy.
        if (c.buffer != nullptr) {
            EXPECT_EQ(gFakeBoard.lastBuffer, c.buffer) << c.expected;
        }
    }
}

TEST_F(HalFake, NullBufferOrZeroCountCallsNothing) {
    // The void operations get their 0 from the comma operator, so only the empty record tells
    // about them. The four burst writes return a value of their own, which must be 0 as well.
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
        gFakeBoard.calls.clear();
        EXPECT_EQ(call(), 0u) << "case " << index;
        EXPECT_TRUE(gFakeBoard.calls.empty()) << "case " << index << ": " << gFakeBoard.calls[0];
        ++index;
    }
}

// Before acquisition the active table does nothing; no entry may be null.
TEST_F(HalFake, EmptyTableIsSafe) {
    // The table is viewed as kHalTransportSlots pointers of equal size. An operation added to the
    // table without an entry in the null transport would show up as a null slot.
    const void* entries[kHalTransportSlots];
    memcpy(entries, &kHalNullTransport, sizeof entries);
    for (int slot = 0; slot < kHalTransportSlots; ++slot)
        EXPECT_NE(entries[slot], nullptr) << "slot " << slot;

    halInstallTransport(kHalNullTransport, 0);
    // The results are combined with OR, so a single non-zero answer makes the expectation fail.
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
    // Option 8000h skips the CRC check, so the call gets as far as the handle, which is 0, and the
    // error checked next is not a CRC error.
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
    // One register entry, one command for LCD1 and an empty LCD2 give each step a call of its own
    // to look up in the record. Tests that change the block afterwards call Reseal again,
    // otherwise halInitController stops at the CRC check.
    void SetUp() override {
        HalFake::SetUp();
        gHclData.halFlags = hxfADAPTER_USB | hxfINTERFACE_IND;
        SetRegisterTable({{0x20, 0x3044}});
        SetSequence(gHclData.lcd1Sequence, {Cmd(0x11)});
        SetSequence(gHclData.lcd2Sequence, {});
        Reseal();
    }
    static bool Ran(const HalCall& call) { return Contains(gFakeBoard.calls, call); }
};

const HalCall kResetCall = {"writeReg16", 0x40, 0xFFFF};
const HalCall kRegisterCall = {"writeReg16", 0x20, 0x3044};
const HalCall kPanelCall = {"writeReg16", 0x108, 0x11};
const HalCall kClearCall = {"fillMem32", 0, 0, 0xA0000};

TEST_F(HalInit, OptionsChooseTheSteps) {
    struct Case {
        uint32_t options;
        bool reset, registers, panels, clear;
    };
    // Without the top bit, a bit leaves a step out: 1 the reset, 10h the registers, 20h the
    // panels, 80h the memory clear, so B1h = 80h + 20h + 10h + 1 runs none of them. With the top
    // bit set, bits 16 to 23 choose the single step to run. kOnlyLut runs none of the four, yet
    // the call still returns 1.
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
        gFakeBoard.calls.clear();
        EXPECT_EQ(halInitController(c.options), 1u) << std::hex << c.options;
        EXPECT_EQ(Ran(kResetCall), c.reset) << std::hex << c.options;
        EXPECT_EQ(Ran(kRegisterCall), c.registers) << std::hex << c.options;
        EXPECT_EQ(Ran(kPanelCall), c.panels) << std::hex << c.options;
        EXPECT_EQ(Ran(kClearCall), c.clear) << std::hex << c.options;
    }
}

TEST_F(HalInit, StepsRunInOrderWithTheResetFirst) {
    // The register table follows directly on the reset. The panel calls lie between it and the
    // memory clear, which is therefore looked up at the end of the record.
    EXPECT_EQ(halInitController(0), 1u);
    ASSERT_GE(gFakeBoard.calls.size(), 3u);
    EXPECT_EQ(gFakeBoard.calls.front(), kResetCall);
    EXPECT_EQ(gFakeBoard.calls[1], kRegisterCall);
    EXPECT_EQ(gFakeBoard.calls.back(), kClearCall);
}

TEST_F(HalInit, NoResetFlagSuppressesTheReset) {
    gHclData.halFlags |= hxfNO_RESET;
    Reseal();
    EXPECT_EQ(halInitController(0), 1u);
    EXPECT_FALSE(Ran(kResetCall));
    // The flag wins even when the reset is the one step asked for; it is left out and the call
    // still returns 1.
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
    // The rows show the order of the checks: the CRC comes before the handle, so a block that
    // fails both reports kHalErrCrc. A stored CRC of 0 stands for a block that was not configured
    // and passes with a warning, and option 8000h leaves out check and warning alike.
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
        gFakeBoard.calls.clear();
        Reseal();
        if (c.zeroCrc) gHclData.crc = 0;
        if (c.wrongCrc) gHclData.crc ^= 0x0101;
        halInstallTransport(kRecordingTransport, c.acquired ? kFakeHandle : 0);
        // A leftover error, so that a kHalOk found afterwards shows that the call resets it.
        halSetLastError(9);
        uint32_t result = 0;
        const std::string out = Captured([&] { result = halInitController(c.options); });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(halGetLastError(nullptr, 0), c.error) << c.name;
        EXPECT_EQ(out, c.warns ? "WARNING: This program has not been configured!\n" : "") << c.name;
        EXPECT_EQ(!gFakeBoard.calls.empty(), c.runs) << c.name;
    }
}

TEST_F(HalInit, ChangedByteAfterTheCrcStartFails) {
    // Entry 100 lies far behind the end marker in entry 1 and is not written to a register, but
    // the CRC still covers it. The second XOR brings the old value back.
    gHclData.regInit[100][1] ^= 1;
    EXPECT_EQ(halInitController(0), 0u);
    EXPECT_EQ(halGetLastError(nullptr, 0), static_cast<uint32_t>(kHalErrCrc));
    gHclData.regInit[100][1] ^= 1;
    gHclData.description[0] = 'x'; // outside the CRC
    EXPECT_EQ(halInitController(0), 1u);
}

// Slot 1 of the transports: the register table, then the panels; no CRC
// check, reset or memory clear, and nothing without a controller handle.
TEST_F(HalInit, InitFromConfigRunsTableThenPanels) {
    gHclData.crc ^= 0x0101;
    EXPECT_EQ(halInitFromConfig(), 1u);
    // The read of 604h keeps the panel selection, here 0, which the last call puts back in bits 8
    // and 9. In between, 100h in those bits selects LCD1, bit 6 of 104h is cleared for it, and the
    // command goes to 108h. LCD2 has an empty sequence and adds no calls.
    const Calls expected = {kRegisterCall,
                            {"readReg16", 0x604},
                            kPanelWait,
                            {"modifyReg16", 0x604, 0x300, 0x100},
                            {"modifyReg16", 0x104, 0x40, 0},
                            kPanelWait,
                            kPanelCall,
                            kPanelWait,
                            {"modifyReg16", 0x604, 0x300, 0}};
    EXPECT_EQ(gFakeBoard.calls, expected);

    gFakeBoard.calls.clear();
    halInstallTransport(kRecordingTransport, 0);
    EXPECT_EQ(halInitFromConfig(), 1u);
    EXPECT_TRUE(gFakeBoard.calls.empty());
}

// ---- Register init table -----------------------------------------------------

TEST_F(HalInit, RegisterTableMarkers) {
    struct Case {
        const char* name;
        uint32_t pllControl;
        Calls expected;
    };
    // Only the value of register 28h differs: with 2 the PLL marker polls 2Ch until bit 8 is set,
    // with 3 it reads 28h and goes on.
    const Case cases[] = {
        {"PLL selected: wait for lock",
         2,
         {{"writeReg16", 0x20, 0x3044},
          {"readReg16", 0x94},
          {"readReg16", 0x94},
          {"readReg16", 0x94},
          {"readReg16", 0x28},
          {"readReg16", 0x2C},
          {"readReg16", 0x2C},
          {"setBitsReg16", 0x600, 0x4000},
          {"writeReg16", 0x24, 0x401A}}},
        {"PLL not selected: no wait",
         3,
         {{"writeReg16", 0x20, 0x3044},
          {"readReg16", 0x94},
          {"readReg16", 0x94},
          {"readReg16", 0x94},
          {"readReg16", 0x28},
          {"setBitsReg16", 0x600, 0x4000},
          {"writeReg16", 0x24, 0x401A}}},
    };
    for (const Case& c : cases) {
        // The table mixes plain writes with marker entries. Of the two update markers, the one
        // with 20h causes no call and the one with 4000h sets that bit in 600h; the reserved
        // marker, FFFAh and FFFEh cause none. The write to 30h stands behind the end marker and
        // must not appear.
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
        gFakeBoard = FakeBoard{};
        gFakeBoard.registers[0x28] = c.pllControl;
        // The list is handed out one value per read. 94h is ready when bit 0 is set, so FFFEh,
        // with every other bit set, must still count as not ready; FEFFh does the same for bit 8
        // of 2Ch. That gives three reads of 94h and two of 2Ch.
        gFakeBoard.scripted[0x94] = {0x0, 0xFFFE, 0x1};
        gFakeBoard.scripted[0x2C] = {0xFEFF, 0x100};
        EXPECT_EQ(halInitController(kOnlyRegisters), 1u) << c.name;
        EXPECT_EQ(gFakeBoard.calls, c.expected) << c.name;
    }
}

TEST_F(HalInit, EmptyRegisterTableWritesNothing) {
    // The end marker is then entry 0, so it has to be tested for before the first write.
    SetRegisterTable({});
    Reseal();
    EXPECT_EQ(halInitController(kOnlyRegisters), 1u);
    EXPECT_TRUE(gFakeBoard.calls.empty());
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
        gFakeBoard = FakeBoard{};
        // With 2 in register 28h the PLL marker really waits; otherwise its case would succeed at
        // once. 94h and 2Ch are not set up, so their ready bits stay clear.
        gFakeBoard.registers[0x28] = 2;
        uint32_t result = 1;
        const std::string out = Captured([&] { result = halInitController(0); });
        EXPECT_EQ(result, 0u);
        EXPECT_EQ(halGetLastError(nullptr, 0), static_cast<uint32_t>(kHalErrUnspecified));
        EXPECT_EQ(out, c.message);
        // The entry behind the marker and the memory clear would run on hardware that is not
        // ready, so neither may appear after the failure.
        EXPECT_FALSE(Ran({"writeReg16", 0x24, 0x401A}));
        EXPECT_FALSE(Ran(kClearCall));
    }
}

// ---- Panel sequences ---------------------------------------------------------

TEST_F(HalInit, ParallelPanels) {
    // Delay(1) and the entry 30000005h add no call and do not end the sequence. Param(0) still
    // carries its type bits, so it is not taken for an empty entry and a 0 is written to 10Ch.
    SetSequence(gHclData.lcd1Sequence, {Delay(1), Cmd(0xB2), Param(0x80), 0x30000005, Param(0)});
    SetSequence(gHclData.lcd2Sequence, {Cmd(0x29), Param(0x1)});
    Reseal();
    gFakeBoard.registers[0x604] = 0x1234; // panel selection bits 8-9: 200h
    EXPECT_EQ(halInitController(kOnlyPanels), 1u);
    // Commands go to 108h and parameters to 10Ch, each after a wait. One more wait follows the
    // last write of a panel, so the selection in 604h does not change while the interface is still
    // busy. Bit 6 of 104h is 0 for LCD1 and 1 for LCD2.
    const Calls expected = {
        {"readReg16", 0x604},
        kPanelWait,
        {"modifyReg16", 0x604, 0x300, 0x100},
        {"modifyReg16", 0x104, 0x40, 0},
        kPanelWait,
        {"writeReg16", 0x108, 0xB2},
        kPanelWait,
        {"writeReg16", 0x10C, 0x80},
        kPanelWait,
        {"writeReg16", 0x10C, 0},
        kPanelWait,
        {"modifyReg16", 0x604, 0x300, 0x200},
        {"modifyReg16", 0x104, 0x40, 0x40},
        kPanelWait,
        {"writeReg16", 0x108, 0x29},
        kPanelWait,
        {"writeReg16", 0x10C, 1},
        kPanelWait,
        {"modifyReg16", 0x604, 0x300, 0x200},
    };
    EXPECT_EQ(gFakeBoard.calls, expected);
}

TEST_F(HalInit, PanelDelaySleeps) {
    SetSequence(gHclData.lcd1Sequence, {Delay(30)});
    Reseal();
    // Only the minimum is checked, as a sleep may last longer. The unsigned difference stays right
    // if the tick count wraps.
    const uint32_t start = halGetTickMs();
    EXPECT_EQ(halInitController(kOnlyPanels), 1u);
    EXPECT_GE(halGetTickMs() - start, 30u);
}

TEST_F(HalInit, PanelWaitTimeOutAbandonsAllPanels) {
    struct Case {
        int waitsBeforeTimeout;
        Calls expected;
    };
    // With 0 the first wait fails and no panel is selected; with 1 the wait before the command
    // fails, after LCD1 was selected. Both end with the old selection 300h written back, and LCD2,
    // which would have to wait for the same interface, is not tried.
    const Case cases[] = {
        {0, {{"readReg16", 0x604}, kPanelWait, {"modifyReg16", 0x604, 0x300, 0x300}}},
        {1,
         {{"readReg16", 0x604},
          kPanelWait,
          {"modifyReg16", 0x604, 0x300, 0x100},
          {"modifyReg16", 0x104, 0x40, 0},
          kPanelWait,
          {"modifyReg16", 0x604, 0x300, 0x300}}},
    };
    for (const Case& c : cases) {
        SetSequence(gHclData.lcd1Sequence, {Cmd(0xB2)});
        SetSequence(gHclData.lcd2Sequence, {Cmd(0x29)});
        Reseal();
        gFakeBoard = FakeBoard{};
        gFakeBoard.registers[0x604] = 0x0300;
        gFakeBoard.waitsBeforeTimeout = c.waitsBeforeTimeout;
        EXPECT_EQ(halInitController(kOnlyPanels), 1u); // not reported as an error
        EXPECT_EQ(gFakeBoard.calls, c.expected) << c.waitsBeforeTimeout;
    }
}

TEST_F(HalInit, PanelWithZeroFirstEntryIsSkipped) {
    struct Case {
        const char* name;
        std::vector<uint32_t> lcd1, lcd2;
        bool panel1, panel2;
    };
    // A zero in the first entry skips the panel even when a command follows it, which is why the
    // rows put one behind the zero.
    const Case cases[] = {
        {"LCD2 empty", {Cmd(0x11)}, {0, Cmd(0x29)}, true, false},
        {"LCD1 empty", {0, Cmd(0x11)}, {Cmd(0x29)}, false, true},
        {"both", {Cmd(0x11)}, {Cmd(0x29)}, true, true},
    };
    for (const Case& c : cases) {
        SetSequence(gHclData.lcd1Sequence, c.lcd1);
        SetSequence(gHclData.lcd2Sequence, c.lcd2);
        Reseal();
        gFakeBoard = FakeBoard{};
        EXPECT_EQ(halInitController(kOnlyPanels), 1u);
        EXPECT_EQ(Ran({"modifyReg16", 0x604, 0x300, 0x100}), c.panel1) << c.name;
        EXPECT_EQ(Ran({"writeReg16", 0x108, 0x11}), c.panel1) << c.name;
        EXPECT_EQ(Ran({"modifyReg16", 0x604, 0x300, 0x200}), c.panel2) << c.name;
        EXPECT_EQ(Ran({"writeReg16", 0x108, 0x29}), c.panel2) << c.name;
        EXPECT_EQ(gFakeBoard.calls.back(), (HalCall{"modifyReg16", 0x604, 0x300, 0})) << c.name;
    }

    SetSequence(gHclData.lcd1Sequence, {});
    SetSequence(gHclData.lcd2Sequence, {});
    Reseal();
    gFakeBoard = FakeBoard{};
    EXPECT_EQ(halInitController(kOnlyPanels), 1u);
    EXPECT_TRUE(gFakeBoard.calls.empty()); // neither panel: not even the selection is read
}

// What a serial panel sees on register 324h: while chip select (bit 0) is
// low it samples the data line (bit 2) at each rising clock edge (bit 1).
std::vector<uint32_t> SerialWords(const Calls& calls, uint32_t* writes) {
    std::vector<uint32_t> words;
    // Select, clock and data start high, so the first write cannot be mistaken for a rising clock
    // edge.
    uint32_t lines = 0x7, word = 0;
    int bits = 0;
    *writes = 0;
    for (const HalCall& call : WritesTo(calls, 0x324)) {
        const uint32_t value = call.b;
        ++*writes;
        const bool selected = (value & 1) == 0;
        // A bit counts only when the clock was low in the previous write and is high in this one.
        // Writes that change the data line alone or lower the clock are skipped.
        if (selected && !(lines & 2) && (value & 2)) {
            // Bits arrive highest first: 1, 0, 1 builds 1, 2, 5. After nine of them the word is
            // stored and the count starts again; an unfinished word at the end is dropped.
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
    // The starting values let the preamble show which bits change: 324h goes from F0h to F7h and
    // 300h from 10h to 17h by setting the low three bits, while 318h from FFh to F8h, 330h from
    // 0Fh to 8 and 33Ch from 7 to 0 clear them. The final F6h pulls chip select low.
    gFakeBoard.registers = {{0x324, 0xF0}, {0x318, 0xFF}, {0x330, 0x0F},
                            {0x33C, 0x07}, {0x300, 0x10}, {0x604, 0x100}};
    EXPECT_EQ(halInitController(kOnlyPanels), 1u);

    const Calls& calls = gFakeBoard.calls;
    const Calls preamble = {
        {"readReg16", 0x604},       {"readReg16", 0x324},        {"writeReg16", 0x324, 0xF7},
        {"readReg16", 0x318},       {"writeReg16", 0x318, 0xF8}, {"readReg16", 0x330},
        {"writeReg16", 0x330, 8},   {"readReg16", 0x33C},        {"writeReg16", 0x33C, 0},
        {"readReg16", 0x300},       {"writeReg16", 0x300, 0x17}, {"readReg16", 0x324},
        {"writeReg16", 0x324, 0xF6}};
    ASSERT_GT(calls.size(), preamble.size());
    EXPECT_EQ(Calls(calls.begin(), calls.begin() + preamble.size()), preamble);

    // The count comes to 57: F7h and F6h from the preamble, 2 words of 9 bits with 3 writes per
    // bit, and the final F7h, or 1 + 1 + 54 + 1.
    uint32_t writes = 0;
    // The parameter and the delay between the two commands leave no word on the serial lines; only
    // the commands are sent this way.
    EXPECT_EQ(SerialWords(calls, &writes), (std::vector<uint32_t>{0x1A5, 0x003}));
    // Two setup writes, select, three writes per bit, deselect.
    EXPECT_EQ(writes, 1 + 1 + 2 * 9 * 3 + 1);
    const Calls gpio = WritesTo(calls, 0x324);
    EXPECT_EQ(gpio.back(), (HalCall{"writeReg16", 0x324, 0xF7})); // deselected, clock high
    for (const HalCall& call : gpio)
        EXPECT_EQ(call.b & ~7u, 0xF0u) << call; // the other lines keep their state
    // LCD2 still uses the parallel interface, then the selection comes back.
    EXPECT_TRUE(Contains(calls, {"writeReg16", 0x108, 0x29}));
    EXPECT_EQ(calls.back(), (HalCall{"modifyReg16", 0x604, 0x300, 0x100}));
}

TEST_F(HalInit, SerialGpioClockNotReadBackAbandons) {
    gHclData.halFlags |= hxfINIT_PANEL_OVER_GPIO;
    SetSequence(gHclData.lcd1Sequence, {Cmd(0x1A5)});
    SetSequence(gHclData.lcd2Sequence, {Cmd(0x29)});
    Reseal();
    gFakeBoard.registers[0x604] = 0x200;
    // The first value answers the read that sets the lines up, the second the read after F7h was
    // written. F5h has bit 1 clear, so the clock did not follow and the sequence is given up.
    gFakeBoard.scripted[0x324] = {0xF0, 0xF5}; // the clock line stays low
    EXPECT_EQ(halInitController(kOnlyPanels), 1u);
    // The tail ends with the saved selection 200h put back. No serial word is sent, and LCD2 is
    // left out too although it uses the parallel interface.
    const Calls tail = {{"readReg16", 0x300},
                        {"writeReg16", 0x300, 7},
                        {"readReg16", 0x324},
                        {"modifyReg16", 0x604, 0x300, 0x200}};
    ASSERT_GE(gFakeBoard.calls.size(), tail.size());
    EXPECT_EQ(Calls(gFakeBoard.calls.end() - tail.size(), gFakeBoard.calls.end()), tail);
}

// ---- halLcdFrameTransfer -----------------------------------------------------

TEST_F(HalFake, LcdFrameTransfer) {
    struct Case {
        uint32_t displayMode;
        uint32_t wait;
        uint32_t result;
        size_t reads;
    };
    // Bits 12 and 13 decide: 1 and 2 give the result 1, while 0 and 3 give 0. CFFFh has only the
    // bits around them set, so it counts as 0. A refused mode costs one read, an accepted one
    // takes a second, and a non-zero wait adds a third.
    const Case cases[] = {
        {0x0000, 1, 0, 1}, {0x1000, 1, 1, 3}, {0x1000, 0, 1, 2},
        {0x2FFF, 1, 1, 3}, {0x3000, 1, 0, 1}, {0xCFFF, 1, 0, 1},
    };
    for (const Case& c : cases) {
        gFakeBoard = FakeBoard{};
        gFakeBoard.registers[0x604] = c.displayMode;
        EXPECT_EQ(halLcdFrameTransfer(c.wait), c.result) << std::hex << c.displayMode;
        EXPECT_EQ(gFakeBoard.calls, Calls(c.reads, HalCall{"readReg16", 0x604}))
            << std::hex << c.displayMode;
    }
}

// ---- Adapter bus ---------------------------------------------------------------

TEST_F(HalFake, BusOperationsReachTheWindow) {
    gHclData.halFlags = hxfINTERFACE_IND;
    // The transport is told of 64 bytes; the 8 behind them are a guard that shows a write past the
    // end.
    uint8_t window[64 + 8] = {};
    const uintptr_t base = reinterpret_cast<uintptr_t>(window);
    halInstallTransport(kRecordingTransport, base, 64);

    halWriteBus8(1, 0x1AB);
    halWriteBus16(2, 0xBEEF);
    halWriteBus32(4, 0x12345678);
    EXPECT_EQ(window[1], 0xAB);
    EXPECT_EQ(halReadBus8(1), 0xABu);
    EXPECT_EQ(halReadBus16(2), 0xBEEFu);
    EXPECT_EQ(halReadBus32(4), 0x12345678u);
    // The bytes from address 2 on are EFh, BEh, 78h and 56h, so the 16 bits at 3 read as 78BEh in
    // little-endian order.
    EXPECT_EQ(halReadBus16(3), 0x78BEu); // any byte address

    const uint16_t words[3] = {0x1111, 0x2222, 0x3333};
    halWriteBusBlock16(8, words, 3);
    uint32_t longs[2] = {};
    // The words fill bytes 8 to 13. The second 32-bit value takes 3333h from bytes 12 and 13 and
    // zeros from 14 and 15, which were not written.
    halReadBusBlock32(8, longs, 2);
    EXPECT_EQ(longs[0], 0x22221111u);
    EXPECT_EQ(longs[1], 0x3333u);

    // Nothing outside the window.
    halWriteBus32(62, 0xFFFFFFFF);
    // The three accesses end past 64: 62 + 4 = 66, 60 + 5 = 65 and 61 + 4 = 65. The first would
    // leave FFh in bytes 62 and 63 if it were carried out in part, so the loop below starts inside
    // the window.
    halWriteBusBlock8(60, gBytes, 5);
    EXPECT_EQ(halReadBus32(61), 0u);
    for (size_t i = 60; i < sizeof window; ++i)
        EXPECT_EQ(window[i], 0) << i;
    EXPECT_TRUE(gFakeBoard.calls.empty()); // no register traffic, no log

    // Handles 0 and FFh are never dereferenced.
    for (uintptr_t handle : {uintptr_t{0}, kHalUsbHandle}) {
        // A dereference of either value would crash the test, so getting through these calls is
        // part of the check.
        halInstallTransport(kRecordingTransport, handle, 64);
        EXPECT_EQ(halReadBus16(2), 0u);
        halWriteBus16(2, 1);
        halReadBusBlock16(0, gWords, 2);
        halWriteBusBlock32(0, gLongs, 2);
    }
    // Over USB nothing goes to the window.
    gHclData.halFlags = hxfADAPTER_USB | hxfINTERFACE_IND;
    halInstallTransport(kRecordingTransport, base, 64);
    halWriteBus16(2, 0x5555);
    // EFh is the low byte of the BEEFh written earlier; 55h would mean that the write had touched
    // the window.
    EXPECT_EQ(window[2], 0xEF);
}

// ---- Acquisition -------------------------------------------------------------

class HalAcquire : public HalFake {
  protected:
    void SetUp() override {
        HalFake::SetUp();
        // Handle 0 is needed because halAcquireController returns 1 at once when a controller is
        // already held.
        halInstallTransport(kRecordingTransport, 0);
        gAdapterRecord = AdapterRecord{};
        gDriverRecord = DriverRecord{};
    }
    // Detaches while the adapter and driver doubles are still in place, so that whatever the
    // detach does goes to them and not to real hardware. Only then are they taken out and the
    // saved table restored.
    void TearDown() override {
        halDetachController();
        usbUseAdapterPipe(nullptr);
        driverUseDevice(nullptr);
        HalFake::TearDown();
    }
    static bool FakeStillActive() {
        // Clears the record, then makes one read, which is recorded only if the recording table is
        // still the active one. Earlier calls in the record are lost.
        gFakeBoard.calls.clear();
        halReadReg16(0x10);
        return gFakeBoard.calls == Calls{{"readReg16", 0x10}};
    }
    // The simulated controller stores what is written.
    static void ExpectSimulated() {
        EXPECT_TRUE(halUsingSimulatedController());
        // The fallback counts as holding a controller: there is a handle, while the last error
        // tells that it is not the hardware.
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
        halInstallTransport(kRecordingTransport, 0);
        // The 0 reports that no hardware was found although the simulated controller is now
        // installed; the second call finds it in place and returns 1 with kHalOk.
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
    usbUseAdapterPipe(&kRecordingAdapter);
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t result, error;
        bool adapterOpened, simulated, tableKept;
        uintptr_t handle;
        uint32_t i2cMaster;
    };
    // When MDDI and indirect are both set, the I2C master offset FFC0h shows that the MDDI branch
    // was taken. In the last row no interface bit is set: the result is 0 without an error, the
    // adapter is not opened and the recording table stays. An offset of 0 in a row means that it
    // is not checked.
    const Case cases[] = {
        {"indirect", hxfINTERFACE_IND, 1, kHalOk, true, false, false, kHalUsbHandle, 0x600000},
        {"MDDI before indirect", hxfINTERFACE_MDDI | hxfINTERFACE_IND, 1, kHalOk, true, false,
         false, kHalUsbHandle, 0xFFC0},
        {"I2C, indirect board", hxfINTERFACE_IND | hxfINTERFACE_I2C, 1, kHalOk, true, false, false,
         kHalUsbHandle, 0x600000},
        {"I2C, MDDI board", hxfINTERFACE_MDDI | hxfINTERFACE_I2C, 1, kHalOk, true, false, false,
         kHalUsbHandle, 0xFFC0},
        {"no interface", 0, 0, kHalOk, false, false, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gHclData.halFlags = hxfADAPTER_USB | c.flags;
        gAdapterRecord = AdapterRecord{};
        // Detached first, so that the recording table installed next is the active one when the
        // acquisition starts.
        halDetachController();
        halInstallTransport(kRecordingTransport, 0);
        halSetLastError(9);
        EXPECT_EQ(halAcquireController(), c.result);
        EXPECT_EQ(halGetLastError(nullptr, 0), c.error);
        EXPECT_EQ(!gAdapterRecord.opened.empty(), c.adapterOpened);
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
    usbUseAdapterPipe(&kRecordingAdapter);
    gHclData.halFlags = hxfADAPTER_USB | hxfINTERFACE_IND;
    const uint8_t settings[6] = {0x40, 0x55, 0x99, 0x5A, 0xAA, 0xAB};
    memcpy(gHclData.usbBusSettings, settings, sizeof settings);
    memset(gUsbAdapter.settings, 0, sizeof gUsbAdapter.settings);

    EXPECT_EQ(halAcquireController(), 1u);
    EXPECT_EQ(gAdapterRecord.opened, std::vector<std::string>{"ezusb-0"});
    EXPECT_EQ(gAdapterRecord.pipeInfoBytes, 1024u);
    ASSERT_EQ(gAdapterRecord.written.size(), 2u);
    // The first message is 4 and 0, the six settings, then zeros up to 26 bytes. The second is 5
    // and 0 alone, and the order of the two is checked as well.
    std::vector<uint8_t> setConfig = {4, 0};
    setConfig.insert(setConfig.end(), settings, settings + 6);
    setConfig.resize(26, 0);
    EXPECT_EQ(gAdapterRecord.written[0], setConfig);
    EXPECT_EQ(gAdapterRecord.written[1], (std::vector<uint8_t>{5, 0}));
    // The table now holds the adapter's answer: byte 3 of each entry is its
    // firmware's own.
    EXPECT_EQ(gUsbAdapter.settings[0][0], 0x40);
    EXPECT_EQ(gUsbAdapter.settings[0][3], 0x12);
    EXPECT_EQ(gUsbAdapter.settings[2][3], 0x12);
    EXPECT_EQ(gUsbAdapter.mode, kUsbModeIndirect);
    EXPECT_EQ(gUsbAdapter.chipSelect, 0u);
    EXPECT_EQ(halControllerHandle(), kHalUsbHandle);
}

TEST_F(HalAcquire, UsbDriverVersionCheck) {
    usbUseAdapterPipe(&kRecordingAdapter);
    gHclData.halFlags = hxfADAPTER_USB | hxfINTERFACE_IND;
    struct Case {
        uint16_t major, minor;
        bool usable;
    };
    // Major is compared before minor, and 1.22h is the lowest version accepted: 2.22h passes,
    // 1.21h is one short, and 0.30h fails although its minor number is higher.
    const Case cases[] = {
        {1, 0x22, true}, {2, 0x22, true}, {1, 0x23, true}, {1, 0x21, false}, {0, 0x30, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor);
        gAdapterRecord = AdapterRecord{};
        gAdapterRecord.version = {c.major, c.minor, 0};
        halDetachController();
        halInstallTransport(kRecordingTransport, 0);
        EXPECT_EQ(halAcquireController(), c.usable ? 1u : 0u);
        EXPECT_EQ(halUsingSimulatedController(), !c.usable);
        EXPECT_EQ(gAdapterRecord.written.empty(), !c.usable); // no SET CONFIG to a refused driver
    }
}

TEST(UsbAdapter, DeviceNameFollowsVqcboard) {
    // The first character decides, as 7x shows, and digits behind letters do not count, as hd12
    // shows. A 9, an empty string and an unset variable give device 0.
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
    driverUseDevice(&kRecordingDriver);
    struct Case {
        const char* name;
        uint32_t physBase;
        bool failFirstMap;
        long mapAnswerBytes;
        std::vector<uint32_t> codes;
        uint32_t windowSize;
    };
    // The first code is the same in each row; the second depends on physBaseAddress, 42434h when
    // it is 0 and 42408h otherwise. A failed first mapping is followed by 4240Ch six times and
    // then by one more mapping, with 42404h or again 42408h. The size 1000h comes from the 12-byte
    // answer; with a 4-byte answer or a physical address the window counts as 400000h.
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
        // Closed before the record is cleared: each case must open the driver anew, or the leading
        // 4242Ch would be missing from its codes.
        driverClose();
        gDriverRecord = DriverRecord{};
        gDriverRecord.windowSize = 0x1000; // a board whose PCI window is 4 KB
        gDriverRecord.failFirstMap = c.failFirstMap;
        gDriverRecord.mapAnswerBytes = c.mapAnswerBytes;
        gHclData.halFlags = hxfINTERFACE_IND;
        gHclData.physBaseAddress = c.physBase;
        gHclData.physRegOffset = 0x10;
        gHclData.physMemOffset = 0x300000;
        halInstallTransport(kRecordingTransport, 0);
        halSetLastError(9);

        EXPECT_EQ(halAcquireController(), 1u);
        EXPECT_EQ(halGetLastError(nullptr, 0), static_cast<uint32_t>(kHalOk));
        EXPECT_TRUE(gDriverRecord.pinned);
        EXPECT_EQ(gDriverRecord.codes, c.codes);
        EXPECT_EQ(gDriverRecord.mappedSize, c.windowSize);
        const uintptr_t base = halControllerHandle();
        ASSERT_NE(base, 0u);
        EXPECT_EQ(halRegisterAddress(), base + 0x10);
        EXPECT_EQ(halMemoryAddress(), base + 0x300000);
        EXPECT_FALSE(halUsingSimulatedController());
        if (c.physBase != 0) {
            // In the row with a second attempt the last request is the repeated one, so this
            // checks the mapping that was finally used.
            const size_t last = gDriverRecord.inputs.size() - 1;
            EXPECT_EQ(gDriverRecord.inputs[last][0], c.physBase);
            EXPECT_EQ(gDriverRecord.inputs[last][1], 0x200000u);
        }
        // The adapter-bus operations reach the mapped window.
        reinterpret_cast<uint8_t*>(base)[8] = 0xEF;
        reinterpret_cast<uint8_t*>(base)[9] = 0xBE;
        EXPECT_EQ(halReadBus16(8), 0xBEEFu);
    }
    // Equal offsets place the memory 200000h into the window.
    driverClose();
    gDriverRecord = DriverRecord{};
    // physBaseAddress keeps the value of the last case, so this too is a mapping by physical
    // address. With both offsets 0 the memory would lie on top of the registers if no distance
    // were added.
    gHclData.physRegOffset = gHclData.physMemOffset = 0;
    halInstallTransport(kRecordingTransport, 0);
    EXPECT_EQ(halAcquireController(), 1u);
    EXPECT_EQ(halMemoryAddress(), halControllerHandle() + 0x200000);
}

TEST_F(HalAcquire, KernelDriverOutcomes) {
    driverUseDevice(&kRecordingDriver);
    gHclData.physBaseAddress = 0;

    // Only the indirect interface is served: 0, no error, nothing installed.
    gHclData.halFlags = hxfINTERFACE_MDDI;
    EXPECT_EQ(halAcquireController(), 0u);
    EXPECT_EQ(halGetLastError(nullptr, 0), static_cast<uint32_t>(kHalOk));
    EXPECT_TRUE(FakeStillActive());
    EXPECT_EQ(halControllerHandle(), 0u);

    // No driver: the simulated controller.
    driverClose();
    gDriverRecord = DriverRecord{};
    // The driver was closed above, so the next acquisition has to look for it again and now finds
    // none.
    gDriverRecord.present = false;
    gHclData.halFlags = hxfINTERFACE_IND;
    EXPECT_EQ(halAcquireController(), 0u);
    ExpectSimulated();
}

} // namespace
