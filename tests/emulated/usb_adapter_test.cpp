// The USB indirect and I2C-register transports against the emulated
// adapter: what reaches the controller, and what comes back.
#include "tests/emulated/usb_adapter_fixture.h"

#include <cstring>

#include "hal/controller_registers.h"

namespace {

// The same hal calls run over several combinations of interface flags and bus width, and the
// results are checked in the emulated controller, in the fixture's storage or in the recorded
// packets. Each test acquires its board first, and some acquire several in turn on one block, so
// values left by an earlier pass are still there unless they are overwritten. The last test uses
// this on purpose, dirtying packet memory before it acquires the board again.
struct Board {
    const char* name;
    uint32_t flags;
    uint8_t bus;
};
const Board kBoards[] = {
    {"indirect, 16-bit bus", hxfINTERFACE_IND, 0x40},
    {"indirect, 8-bit bus", hxfINTERFACE_IND, 0x00},
    {"I2C, indirect board", hxfINTERFACE_IND | hxfINTERFACE_I2C, 0x40},
    {"I2C, MDDI board", hxfINTERFACE_MDDI | hxfINTERFACE_I2C, 0x40},
};

TEST_F(UsbBoardTest, RegistersReachTheControllerOnEveryBoard) {
    for (const Board& b : kBoards) {
        SCOPED_TRACE(b.name);
        Acquire(b.flags, b.bus);
        halWriteReg16(0x10, 0x1234);
        EXPECT_EQ(EmuReadReg(0x10, 16), 0x1234u);
        EXPECT_EQ(halReadReg16(0x10), 0x1234u);
        EXPECT_EQ(halReadReg8(0x11), 0x12u);
        halWriteReg8(0x11, 0xAB);
        EXPECT_EQ(EmuReadReg(0x10, 16), 0xAB34u);
        // 0xAB34 with 0x00F0 cleared is 0xAB04, and setting 0x0001 gives 0xAB05.
        EXPECT_EQ(halModifyReg16(0x10, 0x00F0, 0x0001), 0xAB05u);
        // A 32-bit read also covers the register at 0x12, which must be 0 here.
        EXPECT_EQ(halReadReg32(0x10), 0xAB05u);

        const uint16_t words[3] = {0x1111, 0x2222, 0x3333};
        // Over I2C the three values land in 0x20, 0x22 and 0x24. Over the indirect interface all
        // three go to 0x20, so every value read back is the last one written.
        halWriteRegBurst16(0x20, words, 3);
        uint16_t back[3] = {};
        halReadRegBurst16(0x20, back, 3);
        if (b.flags & hxfINTERFACE_I2C) {
            // The slave's register advances with every value.
            EXPECT_EQ(EmuReadReg(0x24, 16), 0x3333u);
            EXPECT_EQ(back[2], 0x3333u);
        } else {
            // The data port stays on the register.
            EXPECT_EQ(EmuReadReg(0x20, 16), 0x3333u);
            EXPECT_EQ(back[0], 0x3333u);
        }
        // 0x10 holds 0xAB05, so bit 0x8000 is already set: the first wait succeeds, while the
        // second runs out and returns 0.
        EXPECT_EQ(halWaitRegBitsSet(0x10, 0x8000, 0, 10), 1u);
        EXPECT_EQ(halWaitRegBitsClear(0x10, 0x8000, 0, 10), 0u);
    }
}

TEST_F(UsbBoardTest, DisplayMemoryMovesThroughTheIndirectInterface) {
    for (uint8_t bus : {uint8_t{0x40}, uint8_t{0x00}}) {
        SCOPED_TRACE(bus);
        Acquire(hxfINTERFACE_IND, bus);
        halWriteMem16(0x123456, 0xBEEF);
        EXPECT_EQ(Memory(0x123456), 0xEF);
        EXPECT_EQ(Memory(0x123457), 0xBE);
        EXPECT_EQ(halReadMem16(0x123456), 0xBEEFu);
        EXPECT_EQ(halReadMem8(0x123457), 0xBEu);
        halWriteMem8(0x123457, 0x12);
        EXPECT_EQ(halReadMem16(0x123456), 0x12EFu);
        halWriteMem32(0x200, 0xCAFEF00D);
        EXPECT_EQ(halReadMem32(0x200), 0xCAFEF00Du);

        // Odd starts and counts move exactly the bytes asked for.
        const uint8_t bytes[5] = {1, 2, 3, 4, 5};
        // Both bus widths use the same storage, so the first pass's bytes have to be wiped or they
        // could pass for the second's.
        for (uint32_t a = 0x300; a < 0x310; ++a)
            EmuWriteMem(a, 0xEE, 8);
        halWriteMemBlock8(0x301, bytes, 5);
        for (uint32_t i = 0; i < 5; ++i)
            EXPECT_EQ(Memory(0x301 + i), bytes[i]);
        EXPECT_EQ(Memory(0x300), 0xEE);
        EXPECT_EQ(Memory(0x306), 0xEE);
        // Five bytes are read into the middle of seven; the outer two catch a transfer rounded up
        // to whole words.
        uint8_t back[7];
        memset(back, 0x77, sizeof back);
        halReadMemBlock8(0x301, back + 1, 5);
        EXPECT_EQ(back[0], 0x77);
        EXPECT_EQ(back[6], 0x77);
        EXPECT_EQ(0, memcmp(back + 1, bytes, 5));

        halFillMem8(0x400, 0x5A, 3);
        EXPECT_EQ(Memory(0x402), 0x5A);
        // The byte just past the three filled ones.
        EXPECT_EQ(Memory(0x403), 0x00);
        halFillMem16(0x500, 0x1234, 2);
        halFillMem32(0x600, 0x89ABCDEF, 2);
        uint16_t words[2];
        halReadMemBlock16(0x500, words, 2);
        EXPECT_EQ(words[1], 0x1234u);
        uint32_t longs[2];
        halReadMemBlock32(0x600, longs, 2);
        EXPECT_EQ(longs[1], 0x89ABCDEFu);
    }
}

TEST_F(UsbBoardTest, TheI2cTransportsReachNoMemory) {
    Acquire(hxfINTERFACE_IND | hxfINTERFACE_I2C);
    // Placed directly in memory, so that a write getting through would change it and a read
    // getting through would return it instead of 0.
    EmuWriteMem(0x10, 0x4321, 16);
    halWriteMem16(0x10, 0xFFFF);
    EXPECT_EQ(halReadMem16(0x10), 0u);
    EXPECT_EQ(EmuReadMem(0x10, 16), 0x4321u);
}

// Bus writes go out one packet each as they are made and a block read asks
// the host afresh, so a block read right after them sees every write; a
// board acquired again starts with cleared packet memory, whatever the
// board before it (in this process) left there.
TEST_F(UsbBoardTest, BlockReadsOfTheMddiHostSeeTheWritesBeforeThemAndNothingOlder) {
    const struct {
        uint32_t offset;
        uint32_t value;
        // In each packet the address and the value are low byte first: offset 10 gives 0x300A as
        // 0A 30, and 0x3303 ends the packet as 03 33.
        const char* packet;
    } writes[] = {
        {0, 0x1101, "02 00 00 30 00 08 02 00 01 11"},
        {4, 0x2202, "02 00 04 30 00 08 02 00 02 22"},
        {10, 0x3303, "02 00 0A 30 00 08 02 00 03 33"},
        {18, 0x4404, "02 00 12 30 00 08 02 00 04 44"},
    };
    const uint32_t kAt = 0x3000;
    Acquire(hxfINTERFACE_MDDI);
    // Sixteen words cover exactly the 32 bytes read back below, so any that outlived the second
    // Acquire would show up as 0xEEEE.
    const std::vector<uint16_t> earlier(16, 0xEEEE);
    halWriteBusBlock16(kAt, earlier.data(), 16);
    Acquire(hxfINTERFACE_MDDI);
    for (const auto& w : writes)
        halWriteBus16(kAt + w.offset, w.value);
    // Fatal on a mismatch, because the loop below indexes the log by the number of writes.
    ASSERT_EQ(gUsbWire.size(), std::size(writes));
    for (size_t i = 0; i < std::size(writes); ++i)
        EXPECT_EQ(gUsbWire[i], writes[i].packet);

    uint8_t back[32];
    memset(back, 0x77, sizeof back);
    halReadBusBlock8(kAt, back, sizeof back);
    for (uint32_t at = 0; at < sizeof back; at += 2) {
        // Words that were not written must read as 0: at offset 2, 0xEEEE would be left over from
        // the earlier board and 0x7777 would mean that the read never filled it.
        uint32_t expected = 0;
        for (const auto& w : writes)
            if (w.offset == at) expected = w.value;
        EXPECT_EQ(back[at] | back[at + 1] << 8, expected) << "offset " << at;
    }
}

} // namespace
