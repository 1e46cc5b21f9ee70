/*
 * Drives an emulated display controller over a plain byte vector that stands for the board, and
 * checks what its register calls leave in that vector. SetUp attaches the block before the
 * controller, and TearDown detaches the controller while the vector still exists. Registers lie at
 * the start of the block and display memory at kSimMemoryOffset, so a result can be read through
 * the emulated calls or straight from the bytes. The later tests set up a path, stream pixels into
 * the write port and look up where they landed.
 */
#include "emulated/controller.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "chipdef/chipdef.h"
#include "hal/controller_registers.h"
#include "hal/hal_transport.h"
#include "hal/transport_sim.h"
#include "tests/hal/board_env.h"

namespace {

constexpr uint32_t kRegHostConfig = 0x400;
constexpr uint32_t kRegMemPathConfig = 0x500;
constexpr uint32_t kRegMainPathConfig = 0x504;

// A fresh, test-owned block behind the emulated controller.
class EmuControllerTest : public ::testing::Test {
  protected:
    // The block starts as zeros, so register values found after SetUp were put there by attaching.
    EmuControllerTest() : env_("emc"), storage_(kSimBlockSize, 0) {}
    void SetUp() override {
        // The block is passed as a bare address, so storage_ must not be resized while attached: a
        // reallocation would leave the emulation pointing at freed memory. A result of 0 means
        // failure.
        ASSERT_NE(kSimulatedAttach.attach(reinterpret_cast<uintptr_t>(storage_.data()), false), 0u);
        ASSERT_TRUE(EmuControllerAttach());
    }
    void TearDown() override { EmuControllerDetach(); }
    uint8_t Memory(uint32_t address) { return storage_[kSimMemoryOffset + address]; }

    // 408h/40Ch/410h as the transports drive them.
    void IndirectWrite(uint32_t address, uint16_t word) {
        // The data write comes last because it stores at the address set up before it. Address
        // 12344h is split into 1 and 2344h, and a clear bit 0 in the low half marks a write.
        EmuWriteReg(kRegMemAddressHigh, address >> 16, 16);
        EmuWriteReg(kRegMemAddressLow, address & 0xFFFE, 16);
        EmuWriteReg(kRegMemData, word, 16);
    }
    uint16_t IndirectRead(uint32_t address) {
        EmuWriteReg(kRegMemAddressHigh, address >> 16, 16);
        // Bit 0 set in the low half asks for a read, so 12344h sends 2345h. The word may be
        // fetched only once the busy bit is clear.
        EmuWriteReg(kRegMemAddressLow, (address & 0xFFFF) | 1, 16);
        EXPECT_EQ(EmuReadReg(kRegMemStatus, 16) & kMemStatusReadBusy, 0u);
        return static_cast<uint16_t>(EmuReadReg(kRegMemData, 16));
    }

    BoardEnv env_;
    std::vector<uint8_t> storage_;
};

TEST_F(EmuControllerTest, NewBoardPowersUpWithTheResetValues) {
    ChipDef& chip = TheChipDef();
    // Guards against an empty or all-zero register table, with which the comparison below would
    // prove nothing.
    ASSERT_NE(chip.RegisterDefault(4), 0u);
    for (int i = 0; i < chip.RegisterCount(); ++i) {
        const RegisterRecord& r = chip.RegisterAt(i);
        if (r.reg >= kSimRegisterFileSize || r.reg == kRegMemData) continue;
        // Registers are stored low byte first. An odd index is rounded down to the word that holds
        // it.
        const uint32_t stored = storage_[r.reg & 0xFFFE] | (storage_[(r.reg & 0xFFFE) + 1] << 8);
        EXPECT_EQ(stored, r.defaultValue & 0xFFFF) << std::hex << r.reg;
    }
}

TEST_F(EmuControllerTest, AnAttachedBoardKeepsItsRegisters) {
    EmuWriteReg(0x10, 0x1234, 16);
    // Attaching the same block again must not bring back the reset values, so 1234h has to
    // survive.
    EmuControllerDetach();
    ASSERT_NE(kSimulatedAttach.attach(reinterpret_cast<uintptr_t>(storage_.data()), false), 0u);
    ASSERT_TRUE(EmuControllerAttach());
    EXPECT_EQ(EmuReadReg(0x10, 16), 0x1234u);
}

TEST_F(EmuControllerTest, IndirectInterfaceReadsAndWritesDisplayMemory) {
    IndirectWrite(0x12344, 0xBEEF);
    EXPECT_EQ(Memory(0x12344), 0xEF);
    EXPECT_EQ(Memory(0x12345), 0xBE);
    EXPECT_EQ(EmuReadReg(kRegMemStatus, 16) & kMemStatusWriteBusy, 0u);
    EXPECT_EQ(IndirectRead(0x12344), 0xBEEF);
    // The address advanced: the next data read is the following word.
    EmuWriteMem(0x12346, 0x5678, 16);
    EmuWriteMem(0x12348, 0x9ABC, 16);
    EXPECT_EQ(IndirectRead(0x12346), 0x5678);
    // No address is set here: the previous read moved it on from 12346h to 12348h.
    EXPECT_EQ(EmuReadReg(kRegMemData, 16), 0x9ABCu);
    // Consecutive data writes fill consecutive words.
    IndirectWrite(0x200, 0x1111);
    EmuWriteReg(kRegMemData, 0x2222, 16);
    EXPECT_EQ(EmuReadMem(0x200, 32), 0x22221111u);
    // Beyond display memory nothing is stored and reads are 0.
    IndirectWrite(kSimBlockSize, 0x7777);
    EXPECT_EQ(IndirectRead(kSimBlockSize), 0);
}

TEST_F(EmuControllerTest, StatusBitsReadReady) {
    EmuWriteReg(0x94, 0, 16);
    // These bits read as ones although zero was just written, so a loop polling for them ends at
    // once. Likewise the update bit of 600h reads 0 right after it is set.
    EXPECT_EQ(EmuReadReg(0x94, 16) & 0x2233u, 0x2233u);
    EmuWriteReg(0x600, 0x4000, 16);
    EXPECT_EQ(EmuReadReg(0x600, 16) & 0x4000u, 0u);
}

TEST_F(EmuControllerTest, ThirtyTwoBitRegistersKeepBothHalves) {
    EmuWriteReg(0x520, 0xABCD1234, 32);
    EXPECT_EQ(EmuReadReg(0x520, 32), 0xABCD1234u);
    EXPECT_EQ(EmuReadReg(0x520, 16), 0x1234u);
    // A byte write to the odd index replaces only bits 8 to 15 of the word at 520h, turning 1234h
    // into 5634h.
    EmuWriteReg(0x521, 0x56, 8);
    EXPECT_EQ(EmuReadReg(0x520, 16), 0x5634u);
    EXPECT_EQ(EmuReadReg(0x521, 8), 0x56u);
}

// ---- Memory write-data port -------------------------------------------------

// A 3 x 2 image of RGB 5:6:5 pixels into a memory area of 64-byte lines at
// 1000h, placed at column 1, line 2.
class WritePortTest : public EmuControllerTest {
  protected:
    // Width and height differ, as do column and line, so a mix-up of the two axes shows in the
    // results.
    static constexpr uint32_t kStart = 0x1000, kStride = 64, kX = 1, kY = 2, kW = 3, kH = 2;
    void SetUpMainPath(uint32_t config) {
        EmuWriteReg(kRegHostConfig, 0, 16);
        EmuWriteReg(kRegMainPathConfig, config | 1, 16);
        // The registers hold scaled values: the start counts 256 bytes (1000h gives 10h), the
        // stride 32 bytes (64 gives 2), and sizes are stored less one.
        EmuWriteReg(0x508, kStart / 256, 16);
        EmuWriteReg(0x518, kStride / 32, 16);
        EmuWriteReg(0x520, kW - 1, 16);
        EmuWriteReg(0x524, kH - 1, 16);
        EmuWriteReg(0x528, kX, 16);
        EmuWriteReg(0x52C, kY, 16);
    }
    uint16_t Pixel(uint32_t start, uint32_t stride, uint32_t x, uint32_t y) {
        return static_cast<uint16_t>(EmuReadMem(start + y * stride + x * 2, 16));
    }
};

TEST_F(WritePortTest, PixelsLandWhereTheMainPathPutsThem) {
    // (dx, dy) of source pixel (x, y) inside the placed image.
    struct Case {
        const char* name;
        uint32_t config;
        uint32_t (*dx)(uint32_t x, uint32_t y);
        uint32_t (*dy)(uint32_t x, uint32_t y);
    };
    const Case cases[] = {
        {"0", 0, [](uint32_t x, uint32_t) { return x; }, [](uint32_t, uint32_t y) { return y; }},
        {"90", 1 << 1, [](uint32_t, uint32_t y) { return kH - 1 - y; },
         [](uint32_t x, uint32_t) { return x; }},
        {"180", 2 << 1, [](uint32_t x, uint32_t) { return kW - 1 - x; },
         [](uint32_t, uint32_t y) { return kH - 1 - y; }},
        {"270", 3 << 1, [](uint32_t, uint32_t y) { return y; },
         [](uint32_t x, uint32_t) { return kW - 1 - x; }},
        {"mirror", 1 << 3, [](uint32_t x, uint32_t) { return kW - 1 - x; },
         [](uint32_t, uint32_t y) { return y; }},
        {"mirror 90", (1 << 3) | (1 << 1), [](uint32_t, uint32_t y) { return kH - 1 - y; },
         [](uint32_t x, uint32_t) { return kW - 1 - x; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pixels left by the previous case could otherwise pass for correct ones.
        std::fill(storage_.begin() + kSimMemoryOffset, storage_.end(), 0);
        SetUpMainPath(c.config);
        // Values count from 1 so that an unwritten 0 stands out. Exactly one whole frame is sent,
        // which leaves the port back at the first pixel for the next case.
        for (uint32_t i = 0; i < kW * kH; ++i)
            EmuWriteReg(kRegMemWritePort, i + 1, 16);
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < kW; ++x)
                EXPECT_EQ(Pixel(kStart, kStride, kX + c.dx(x, y), kY + c.dy(x, y)), y * kW + x + 1)
                    << x << "," << y;
    }
}

TEST_F(WritePortTest, UnitsOfAnyWidthMakeTheSamePixels) {
    SetUpMainPath(0);
    // The low half is the earlier pixel. A unit may also end inside a pixel, whose first byte then
    // waits for the next write.
    EmuWriteReg(kRegMemWritePort, 0x22221111, 32); // pixels 0 and 1
    EmuWriteReg(kRegMemWritePort, 0x33, 8);        // pixel 2, low byte
    EmuWriteReg(kRegMemWritePort, 0x33, 8);        // pixel 2, high byte
    EXPECT_EQ(Pixel(kStart, kStride, kX, kY), 0x1111);
    EXPECT_EQ(Pixel(kStart, kStride, kX + 1, kY), 0x2222);
    EXPECT_EQ(Pixel(kStart, kStride, kX + 2, kY), 0x3333);
}

TEST_F(WritePortTest, FrameResetAndWrapStartAtTheFirstPixel) {
    SetUpMainPath(0);
    EmuWriteReg(kRegMemWritePort, 0xAAAA, 16);
    // Without the reset BBBBh would become the second pixel and AAAAh would stay in the first.
    EmuWriteReg(kRegMemPathConfig, 1 << 6, 16); // main path frame reset
    EmuWriteReg(kRegMemWritePort, 0xBBBB, 16);
    EXPECT_EQ(Pixel(kStart, kStride, kX, kY), 0xBBBB);
    EXPECT_EQ(EmuReadReg(kRegMemPathConfig, 16), 0u); // the reset bit is write-only
    // Starts at 1 because BBBBh already was pixel 0; five more complete the frame of six.
    for (uint32_t i = 1; i < kW * kH; ++i)
        EmuWriteReg(kRegMemWritePort, 0xCCCC, 16);
    EmuWriteReg(kRegMemWritePort, 0xDDDD, 16); // the next frame
    EXPECT_EQ(Pixel(kStart, kStride, kX, kY), 0xDDDD);
}

TEST_F(WritePortTest, NothingIsStoredWhereThePathIsOffOrDisabled) {
    SetUpMainPath(0);
    // The two ways to block writes are tried one at a time: first disabled with the path on, then
    // enabled with the path off.
    EmuWriteReg(kRegMemPathConfig, 1 << 10, 16); // main path write disable
    EmuWriteReg(kRegMemWritePort, 0xAAAA, 16);
    EmuWriteReg(kRegMemPathConfig, 0, 16);
    EmuWriteReg(kRegMainPathConfig, 0, 16); // path off
    EmuWriteReg(kRegMemWritePort, 0xAAAA, 16);
    for (uint32_t a = 0; a < 0x4000; ++a)
        ASSERT_EQ(Memory(a), 0) << a;
}

TEST_F(WritePortTest, TheSubPathTakesThePortWhenSelected) {
    EmuWriteReg(kRegHostConfig, 2, 16); // RGB 8:8:8: three bytes a pixel
    EmuWriteReg(0x580, 1, 16);
    EmuWriteReg(0x584, 0x2000 / 256, 16);
    EmuWriteReg(0x594, 1, 16); // 32-byte lines
    EmuWriteReg(0x59C, 1, 16); // 2 x 2
    EmuWriteReg(0x5A0, 1, 16);
    // Bit 0 hands the port to the sub path, which has its own registers from 580h on.
    EmuWriteReg(kRegMemPathConfig, 1, 16);
    EmuWriteReg(kRegMemWritePort, 0x44332211, 32);
    // Three units of four bytes make four pixels, so pixels straddle units: the second takes 44h
    // from the first unit and 55h, 66h from this one.
    EmuWriteReg(kRegMemWritePort, 0x88776655, 32);
    EmuWriteReg(kRegMemWritePort, 0xCCBBAA99, 32);
    EXPECT_EQ(EmuReadMem(0x2000, 32) & 0xFFFFFF, 0x332211u);
    EXPECT_EQ(EmuReadMem(0x2003, 32) & 0xFFFFFF, 0x665544u);
    // The third pixel opens line two, 32 bytes after the start. The mask drops the fourth byte
    // read, which is not part of the pixel.
    EXPECT_EQ(EmuReadMem(0x2020, 32) & 0xFFFFFF, 0x998877u);
    EXPECT_EQ(EmuReadMem(0x2023, 32) & 0xFFFFFF, 0xCCBBAAu);
}

} // namespace
