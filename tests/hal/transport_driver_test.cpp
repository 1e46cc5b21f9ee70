// The kernel-driver transport on the wire: every operation's loads and
// stores in the driver's window (index register at 0, data register at 6),
// recorded in front of the emulated driver, with the data-register answers
// scripted.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hal/config_block.h"
#include "hal/hal.h"
#include "hal/hal_transport.h"
#include "hal/transport_driver.h"
#include "platform/console.h"
#include "tests/fakes/recording_driver.h"
#include "tests/hal/board_env.h"

namespace {

using Wire = std::vector<WindowAccess>;

// The expected accesses of one operation, and the data-register answers the
// model gives its reads.
struct Expect {
    // Accesses are compared in order and in full. Only reads of the data register take an entry
    // from `answers`; the index read back is expected in `wire` but has no scripted answer.
    Wire wire;
    std::deque<uint32_t> answers;

    // Bit 0 of the index marks a load. LoadReg(0x10, 0x1234) expects 11h written at 0, 1234h read
    // at 6, and 11h read back at 0.
    Expect& LoadReg(uint32_t reg, uint32_t value) {
        wire.push_back({'w', 16, 0, reg | 1});
        wire.push_back({'r', 16, 6, value});
        answers.push_back(value);
        wire.push_back({'r', 16, 0, reg | 1}); // the index read back
        return *this;
    }
    // A store writes the index without the load bit, so callers pass an even register, as the odd
    // 8-bit write case does with 10h for register 11h.
    Expect& StoreReg(uint32_t reg, uint32_t value) {
        wire.push_back({'w', 16, 0, reg});
        wire.push_back({'w', 16, 6, value});
        wire.push_back({'r', 16, 0, reg});
        return *this;
    }
    // One poll of 414h that answers 0, so the memory interface is ready at the first look and the
    // operation does not poll again.
    Expect& Ready() { return LoadStatus(); }
    Expect& LoadStatus() { return LoadReg(0x414, 0); }
    // The high half of the address goes to 408h and the low half to 40Ch, with bit 0 set for a
    // read. For 12346h that is 0001h and 2347h. The data in 410h may be loaded only after the
    // ready poll.
    Expect& MemRead(uint32_t addr, uint32_t word) {
        StoreReg(0x408, addr >> 16).StoreReg(0x40C, (addr & 0xFFFF) | 1).Ready();
        return LoadReg(0x410, word);
    }
    // For a write, bit 0 of 40Ch is clear and the ready poll comes after the data store instead of
    // before it.
    Expect& MemWrite(uint32_t addr, uint32_t word) {
        StoreReg(0x408, addr >> 16).StoreReg(0x40C, addr & 0xFFFE).StoreReg(0x410, word);
        return Ready();
    }
    // A burst: the index once, the data units, the index read back.
    Expect& Burst(char kind, uint32_t index, std::vector<uint32_t> values) {
        // The caller passes the index as it appears on the wire, so a read burst at 50h is written
        // here as 51h and a write burst as 50h.
        wire.push_back({'w', 16, 0, index});
        for (uint32_t v : values) {
            wire.push_back({kind, 16, 6, v});
            if (kind == 'r') answers.push_back(v);
        }
        wire.push_back({'r', 16, 0, index});
        return *this;
    }
};

// Replaces the kernel driver by a recording device and acquires the controller through it. The
// configuration, the active transport and the handle are global, so they are saved first and
// restored afterwards.
class DriverWire : public ::testing::Test {
  protected:
    void SetUp() override {
        savedConfig_ = std::make_unique<hxHclData>(gHclData);
        savedTable_ = gHalActive;
        savedHandle_ = halControllerHandle();
        gDriverRecord = DriverRecord{};
        gDriverRecord.windowSize = 0x1000;
        // The recording device must be in place before halAcquireController, or acquiring would
        // not go through it.
        driverUseDevice(&kRecordingDriver);
        gHclData.halFlags = hxfINTERFACE_IND;
        gHclData.physBaseAddress = 0;
        halInstallTransport(kHalNullTransport, 0);
        ASSERT_EQ(halAcquireController(), 1u);
        // Acquiring makes accesses of its own; they are dropped so that a test sees only what it
        // caused.
        gDriverRecord.accesses.clear();
    }
    void TearDown() override {
        // A test that ended early may have left the console writing to a string on its own stack,
        // so the console is moved back before anything else can print.
        ConsoleUseFds(0, 1);
        driverUseDevice(nullptr);
        gHclData = *savedConfig_;
        halInstallTransport(savedTable_, savedHandle_);
    }
    // Runs `op` against the answers of `expect`; returns the accesses.
    static Wire Run(const Expect& expect, const std::function<void()>& op) {
        // Both the log and the answers are replaced, so answers left over from an earlier case
        // cannot feed this one.
        gDriverRecord.accesses.clear();
        gDriverRecord.dataAnswers = expect.answers;
        op();
        return gDriverRecord.accesses;
    }

    BoardEnv env_{"kd"};
    std::unique_ptr<hxHclData> savedConfig_;
    HalTransport savedTable_;
    uintptr_t savedHandle_ = 0;
};

TEST_F(DriverWire, OperationsOnTheWire) {
    // The operations share these locals by reference. One without a return value sets `result` to
    // 0, so the check never sees the value of the case before.
    uint32_t result = 0;
    uint8_t bytes[4] = {};
    uint16_t words[3] = {};
    const uint8_t block8[3] = {1, 2, 3};
    const uint16_t stream16[2] = {0x11, 0x22};
    const uint32_t burst32[2] = {0x12345678, 9};
    struct Case {
        const char* name;
        Expect expect;
        std::function<void()> op;
        uint32_t result; // what `result` holds afterwards
    };
    // Narrow writes read the whole word first. Writing 5Ah to odd register 11h over 1234h stores
    // 5A34h at 10h, and writing the block 1, 2, 3 at 301h turns 5544h into 0144h, then stores
    // 0302h whole. The modify case works out as (00FFh without 0Fh) plus 100h, which is 01F0h.
    const Case cases[] = {
        {"read 16", Expect{}.LoadReg(0x10, 0x1234), [&] { result = halReadReg16(0x10); }, 0x1234},
        {"read 8, odd register: high byte", Expect{}.LoadReg(0x11, 0xABCD),
         [&] { result = halReadReg8(0x11); }, 0xAB},
        {"read 32 is one 16-bit read", Expect{}.LoadReg(0x20, 0x5678),
         [&] { result = halReadReg32(0x20); }, 0x5678},
        {"write 8, odd register: only the high byte",
         Expect{}.LoadReg(0x11, 0x1234).StoreReg(0x10, 0x5A34),
         [&] { halWriteReg8(0x11, 0x5A), result = 0; }, 0},
        {"write 32 is cut to 16 bits", Expect{}.StoreReg(0x20, 0x5678),
         [&] { halWriteReg32(0x20, 0x12345678), result = 0; }, 0},
        {"modify under one lock", Expect{}.LoadReg(0x30, 0x00FF).StoreReg(0x30, 0x01F0),
         [&] { result = halModifyReg16(0x30, 0x0F, 0x100); }, 0x01F0},
        {"burst read 16", Expect{}.Burst('r', 0x51, {1, 2, 3}),
         [&] { halReadRegBurst16(0x50, words, 3), result = words[2]; }, 3},
        {"burst write 32 cuts to 16 bits", Expect{}.Burst('w', 0x50, {0x5678, 9}),
         [&] { gHalActive.writeRegBurst32(0x50, burst32, 2), result = 0; }, 0},
        {"stream to the write-data port", Expect{}.Burst('w', 0x418, {0x11, 0x22}),
         [&] { halWriteMemStream16(stream16, 2), result = 0; }, 0},
        {"memory read 16", Expect{}.MemRead(0x12346, 0xCAFE),
         [&] { result = halReadMem16(0x12346); }, 0xCAFE},
        {"memory read 32, low word first", Expect{}.MemRead(0x100, 0x2222).MemRead(0x102, 0x1111),
         [&] { result = halReadMem32(0x100); }, 0x11112222},
        {"memory write 8 keeps the other byte",
         Expect{}.MemRead(0x200, 0x1234).MemWrite(0x200, 0x12AB),
         [&] { halWriteMem8(0x200, 0xAB), result = 0; }, 0},
        {"8-bit fill of an odd count: the last byte too",
         Expect{}.MemWrite(0x200, 0xABAB).MemRead(0x202, 0x1234).MemWrite(0x202, 0x12AB),
         [&] { halFillMem8(0x200, 0xAB, 3), result = 0; }, 0},
        {"32-bit fill: two words per value",
         Expect{}
             .MemWrite(0x10, 0x2222)
             .MemWrite(0x12, 0x1111)
             .MemWrite(0x14, 0x2222)
             .MemWrite(0x16, 0x1111),
         [&] { halFillMem32(0x10, 0x11112222, 2), result = 0; }, 0},
        {"8-bit block write at an odd address",
         Expect{}.MemRead(0x300, 0x5544).MemWrite(0x300, 0x0144).MemWrite(0x302, 0x0302),
         [&] { halWriteMemBlock8(0x301, block8, 3), result = 0; }, 0},
        {"8-bit block read of an odd count: exactly count bytes",
         Expect{}.MemRead(0x400, 0x2211).MemRead(0x402, 0x4433),
         [&] {
             // The EEh filler shows how far the read goes: the words 2211h and 4433h give 11h,
             // 22h, 33h, and the fourth byte keeps EEh because 44h is beyond the count.
             memset(bytes, 0xEE, sizeof bytes);
             halReadMemBlock8(0x400, bytes, 3);
             result = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
         },
         0xEE332211},
        {"wait until bits clear, no interval: reads under the lock",
         Expect{}.LoadReg(0x114, 0x11).LoadReg(0x114, 0x01).LoadReg(0x114, 0),
         [&] { result = halWaitRegBitsClear(0x114, 0x11, 0, 1000); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.expect, c.op), c.expect.wire);
        EXPECT_EQ(result, c.result);
        // A depth of zero shows that the operation gave back each board lock it took.
        EXPECT_EQ(tBoardLockDepth, 0);
    }
}

// A board whose memory interface never clears its busy bit: the operation
// says so once, stops, and leaves nothing of the buffer unset.
TEST_F(DriverWire, MemoryInterfaceThatStaysBusy) {
    std::string out;
    ConsoleUseMemory("", &out);
    // Reads without a scripted answer now return all ones, so the busy bit in 414h never clears
    // and the wait has to run out.
    gDriverRecord.dataDefault = 0xFFFF;
    // The words start out nonzero so that the zeros expected below can only come from the failed
    // read.
    uint16_t words[4] = {1, 2, 3, 4};
    halReadMemBlock16(0, words, 4);
    ConsoleUseFds(0, 1);
    EXPECT_EQ(out, "ERROR: Kernel Driver: the display memory interface stays busy.\n");
    for (uint16_t w : words)
        EXPECT_EQ(w, 0u);
    EXPECT_EQ(tBoardLockDepth, 0);
}

// The adapter-bus operations reach the window through the driver and never
// outside it.
TEST_F(DriverWire, AdapterBusStaysInsideTheWindow) {
    // The bus address is used directly as the offset in the window, with no index register
    // involved.
    halWriteBus16(0x20, 0xBEEF);
    EXPECT_EQ(gDriverRecord.accesses, (Wire{{'w', 16, 0x20, 0xBEEF}}));
    EXPECT_EQ(halReadBus16(0x20), 0xBEEFu);

    std::string out;
    ConsoleUseMemory("", &out);
    gDriverRecord.accesses.clear();
    // Four bytes from FFEh would end at 1002h, and eight bytes from FF9h at 1001h. A range that
    // sticks out by even one byte is refused whole: a read gives 0 and a write stores none of its
    // bytes.
    EXPECT_EQ(halReadBus32(0xFFE), 0u); // the window is 1000h bytes
    uint8_t block[8] = {};
    halWriteBusBlock8(0xFF9, block, 8);
    ConsoleUseFds(0, 1);
    EXPECT_TRUE(gDriverRecord.accesses.empty());
    EXPECT_EQ(out,
              "ERROR: Adapter bus address FFEh (4 bytes) is outside the 1000h-byte window TESK "
              "mapped.\n"
              "ERROR: Adapter bus address FF9h (8 bytes) is outside the 1000h-byte window TESK "
              "mapped.\n");
}

} // namespace
