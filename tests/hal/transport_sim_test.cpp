/*
 * Checks the simulated transport, in which a block of host memory stands for the controller's
 * registers and display memory. SimBlockTest attaches a buffer the test owns, calls the slots of
 * kSimulatedTransport and compares the results with the raw bytes, which tells emulation on
 * reading apart from what is stored. The SimTransportAttach tests attach for themselves and cover
 * private, shared and wrong-sized blocks. The attached block is process-wide state: attach(base,
 * false) sets it and attach(0, true) drops it, which has to happen before the memory behind it
 * goes away.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hal/hal_transport.h"
#include "hal/timing.h"
#include "hal/transport_sim.h"
#include "platform/console.h"
#include "tests/hal/board_env.h"

namespace {

// The slots are called directly on this table, so the tests do not depend on which transport is
// installed.
const HalTransport& sim = kSimulatedTransport;

// A test-owned block with a guard area after it that nothing may touch.
constexpr size_t kGuardBytes = 4096;
// A nonzero fill, so that a stray write of zeros into the guard is noticed as well.
constexpr uint8_t kGuardFill = 0xEE;

// Owns the memory behind the attached block, so tests can look at and prepare bytes without going
// through the transport under test.
class SimBlockTest : public ::testing::Test {
  protected:
    SimBlockTest() : env_("blk"), storage_(kSimBlockSize + kGuardBytes, 0) {
        memset(storage_.data() + kSimBlockSize, kGuardFill, kGuardBytes);
    }
    // A nonzero base makes the transport use that memory as its block and return the same address.
    void SetUp() override { ASSERT_EQ(kSimulatedAttach.attach(Base(), false), Base()); }
    // Detaching comes first so that the transport no longer points into storage_ when the vector
    // is freed. The guard is then checked after each test, which catches an overrun no test looked
    // for.
    void TearDown() override {
        kSimulatedAttach.attach(0, true);
        for (size_t i = 0; i < kGuardBytes; ++i)
            ASSERT_EQ(storage_[kSimBlockSize + i], kGuardFill) << "guard byte " << i;
    }
    uintptr_t Base() { return reinterpret_cast<uintptr_t>(storage_.data()); }
    uint8_t* block() { return storage_.data(); }
    // Registers and memory are stored low byte first; this puts a word together from the raw
    // bytes, past any status emulation.
    uint16_t Word(uint32_t offset) { return block()[offset] | (block()[offset + 1] << 8); }
    void SetWord(uint32_t offset, uint16_t v) {
        block()[offset] = v & 0xFF;
        block()[offset + 1] = v >> 8;
    }

    BoardEnv env_;
    std::vector<uint8_t> storage_;
};

// ---- Registers ---------------------------------------------------------------

struct StatusCase {
    // `stored` is what the test writes and `read16` what a 16-bit read must make of it.
    uint32_t reg;
    uint16_t stored;
    uint16_t read16;
};

TEST_F(SimBlockTest, StatusEmulationOfThe16BitRead) {
    // Emulation forces bits only on reading. 2Ch loses bits 3 to 7 and gains bit 8, so FFFFh reads
    // FF07h and 0 reads 0100h. 94h gains 2233h, 114h loses bits 0 and 4, 580h bit 8 and 600h bit
    // 14. In the 604h rows the top four bits become a copy of the four below: F1FFh reads 11FFh.
    // 96h and 2Eh are neighbours that must read unchanged.
    const StatusCase cases[] = {
        {0x2C, 0xFFFF, 0xFF07},  {0x2C, 0x0000, 0x0100},  {0x94, 0x0000, 0x2233},
        {0x94, 0x8000, 0xA233},  {0x114, 0xFFFF, 0xFFEE}, {0x114, 0x0010, 0x0000},
        {0x580, 0xFFFF, 0xFEFF}, {0x600, 0xFFFF, 0xBFFF}, {0x604, 0x0300, 0x3300},
        {0x604, 0xF1FF, 0x11FF}, {0x604, 0x0200, 0x2200}, {0x96, 0xFFFF, 0xFFFF},
        {0x2E, 0x00F8, 0x00F8},  {0x95, 0x0000, 0x2233}, // odd index: the word of 94h
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "reg " << c.reg << " stored " << c.stored);
        sim.writeReg16(c.reg, c.stored);
        EXPECT_EQ(sim.readReg16(c.reg), c.read16);
        // The 32-bit and 8-bit reads see the stored word as it is.
        EXPECT_EQ(sim.readReg32(c.reg), c.stored);
        // The index is made even because an 8-bit read of an odd register returns the high byte.
        EXPECT_EQ(sim.readReg8(c.reg & ~1u), c.stored & 0xFFu);
    }
}

TEST_F(SimBlockTest, RegisterWidths) {
    sim.writeReg16(0x10, 0x1234);
    EXPECT_EQ(Word(0x10), 0x1234);
    EXPECT_EQ(sim.readReg8(0x10), 0x34u);
    EXPECT_EQ(sim.readReg8(0x11), 0x12u); // odd: the high byte
    EXPECT_EQ(sim.readReg16(0x11), 0x1234u);
    EXPECT_EQ(sim.readReg32(0x10), 0x1234u);

    sim.writeReg8(0x11, 0x1AB); // only the byte at offset 11h
    EXPECT_EQ(Word(0x10), 0xAB34);
    sim.writeReg8(0x10, 0xCD);
    EXPECT_EQ(Word(0x10), 0xABCD);

    sim.writeReg16(0x20, 0x12345); // truncated to 16 bits
    EXPECT_EQ(Word(0x20), 0x2345);
    EXPECT_EQ(Word(0x22), 0);
    sim.writeReg32(0x24, 0x12345678); // low 16 bits only
    EXPECT_EQ(sim.readReg32(0x24), 0x5678u);
    EXPECT_EQ(Word(0x26), 0);
    sim.writeReg16(0x31, 0xBEEF); // odd index stores the word at 30h
    EXPECT_EQ(Word(0x30), 0xBEEF);
}

// The limit holds for the 16-bit write slot only. The 32-bit and 8-bit writes above 2000h are
// still stored, the 32-bit one cut to its low word as elsewhere.
TEST_F(SimBlockTest, SixteenBitWritesAbove2000hAreIgnored) {
    sim.writeReg16(0x2002, 0x1111);
    EXPECT_EQ(Word(0x2002), 0);
    sim.writeReg16(0x3000, 0x1111);
    EXPECT_EQ(Word(0x3000), 0);
    sim.writeReg32(0x2002, 0xABCD1234);
    EXPECT_EQ(Word(0x2002), 0x1234);
    EXPECT_EQ(sim.readReg16(0x2002), 0x1234u);
    sim.writeReg8(0x2005, 0x77);
    EXPECT_EQ(block()[0x2005], 0x77);
    sim.writeReg16(0x2000, 0x2222); // not above 2000h
    EXPECT_EQ(Word(0x2000), 0x2222);
}

TEST_F(SimBlockTest, ModifyClearAndSetBits) {
    SetWord(0x40, 0xF0F0);
    // The bits to clear go first, then the bits to set: F0F0h without FF00h is 00F0h, and with
    // 0A00h it becomes 0AF0h. The new word is also the return value.
    EXPECT_EQ(sim.modifyReg16(0x40, 0xFF00, 0x0A00), 0x0AF0u);
    EXPECT_EQ(Word(0x40), 0x0AF0);
    EXPECT_EQ(sim.clearBitsReg16(0x40, 0x00F0), 0x0A00u);
    // An odd index works on the word below it, so 41h changes the word at 40h.
    EXPECT_EQ(sim.setBitsReg16(0x41, 0x0005), 0x0A05u);
    EXPECT_EQ(Word(0x40), 0x0A05);
    EXPECT_EQ(sim.setBitsReg16(0x42, 0x10001), 0x0001u); // result stays 16 bits
}

// Only the low 16 bits of an index count, so 10010h and FFFF0010h both mean register 10h.
TEST_F(SimBlockTest, RegisterIndexesStayWithin64KB) {
    sim.writeReg32(0x10010, 0x4321);
    EXPECT_EQ(Word(0x10), 0x4321);
    EXPECT_EQ(sim.readReg16(0xFFFF0010), 0x4321u);
    sim.writeReg8(0xFFFF0013, 0x99);
    EXPECT_EQ(block()[0x13], 0x99);
    // The index is cut to FFFFh and then made even, which gives FFFEh. Since a 32-bit write stores
    // one word, it ends exactly at the 64 KB boundary, and the loop below checks that nothing
    // follows it.
    sim.writeReg32(0xFFFFFFFF, 0x5555);
    EXPECT_EQ(Word(0xFFFE), 0x5555);
    EXPECT_EQ(sim.readReg8(0xFFFFFFFF), 0x55u);
    for (uint32_t offset = 0x10000; offset < 0x10010; ++offset)
        EXPECT_EQ(block()[offset], 0) << offset;
}

// ---- Display memory ----------------------------------------------------------

TEST_F(SimBlockTest, MemoryWidthsUseTheEvenAddress) {
    uint8_t* mem = block() + kSimMemoryOffset;
    sim.writeMem8(0x0, 0x1A5);
    EXPECT_EQ(mem[0], 0xA5);
    sim.writeMem8(0x3, 0x7E);
    EXPECT_EQ(mem[3], 0x7E);
    EXPECT_EQ(sim.readMem8(0x3), 0x7Eu);

    sim.writeMem16(0x101, 0x12345); // address AND FFFFFFFEh, low 16 bits
    EXPECT_EQ(mem[0x100], 0x45);
    EXPECT_EQ(mem[0x101], 0x23);
    EXPECT_EQ(mem[0x102], 0);
    EXPECT_EQ(sim.readMem16(0x101), 0x2345u);
    EXPECT_EQ(sim.readMem8(0x101), 0x23u);

    // The address 203h is rounded down to 202h, and the four bytes are stored from there with the
    // lowest first.
    sim.writeMem32(0x203, 0x11223344);
    const uint8_t expected[] = {0x44, 0x33, 0x22, 0x11};
    EXPECT_EQ(memcmp(mem + 0x202, expected, 4), 0);
    EXPECT_EQ(mem[0x206], 0);
    EXPECT_EQ(sim.readMem16(0x203), 0x3344u);
    EXPECT_EQ(sim.readMem16(0x204), 0x1122u);
    // A 32-bit read returns the 16-bit word at the even address.
    EXPECT_EQ(sim.readMem32(0x203), 0x3344u);
}

TEST_F(SimBlockTest, AccessesOutsideTheBlockReadZeroAndAreDropped) {
    uint8_t* mem = block() + kSimMemoryOffset;
    // The highest display memory address, the one that maps to the last byte of the block.
    const uint32_t last = kSimBlockSize - kSimMemoryOffset - 1; // 2FFFFFh
    sim.writeMem8(last, 0x5C);
    EXPECT_EQ(block()[kSimBlockSize - 1], 0x5C);
    EXPECT_EQ(sim.readMem8(last), 0x5Cu);

    // Straddling the end: the bytes inside are written, the rest dropped.
    sim.writeMem32(last - 1, 0xAABBCCDD);
    EXPECT_EQ(block()[kSimBlockSize - 2], 0xDD);
    EXPECT_EQ(block()[kSimBlockSize - 1], 0xCC);
    // The odd address is rounded down, so this reads the two bytes that were kept, DDh low and CCh
    // high.
    EXPECT_EQ(sim.readMem16(last), 0xCCDDu);

    // Addresses whose block offset would wrap to the registers or memory.
    const uint32_t outside[] = {last + 1,   last + 2,   0x3FFFFE,   0x7FFFFFFF,
                                0xFFF00000, 0xFFF00100, 0xFFFFFFFE, 0xFFFFFFFF};
    // Each width is tried on its own, since rounding to an even address and access length could
    // let one through where another is stopped.
    for (uint32_t addr : outside) {
        SCOPED_TRACE(testing::Message() << std::hex << addr);
        sim.writeMem8(addr, 0x11);
        sim.writeMem16(addr, 0x2222);
        sim.writeMem32(addr, 0x33333333);
        EXPECT_EQ(sim.readMem8(addr), 0u);
        EXPECT_EQ(sim.readMem16(addr), 0u);
        EXPECT_EQ(sim.readMem32(addr), 0u);
    }
    // Nothing landed below display memory either (the guard checks above it).
    for (uint32_t offset = 0; offset < kSimMemoryOffset; ++offset)
        ASSERT_EQ(block()[offset], 0) << "block byte " << offset;
    for (uint32_t i = 0; i < 0x10; ++i)
        EXPECT_EQ(mem[i], 0);
}

// ---- Fills and block transfers through 408h, 40Ch, 410h ------------------------

struct IndirectCase {
    // The three register values are compared only when `changes` is set; otherwise the registers
    // must keep what they held before the call.
    const char* name;
    std::function<void()> op;
    bool changes;
    uint16_t r408, r40C, r410;
};

// Fills and block writes do not store into display memory here. What remains is the state after
// the last word: its address in 408h and 40Ch, with bit 0 of 40Ch set, and its data in 410h.
TEST_F(SimBlockTest, FillsAndBlocksChangeOnlyTheIndirectRegisters) {
    // Static, so the lambdas can use the arrays without capturing them.
    static const uint8_t bytes[] = {1, 2, 3};
    static const uint16_t words[] = {1, 2, 3};
    static const uint32_t dwords[] = {0x11112222, 0x33334444};
    // fill16 of three words at 12345h starts at 12344h and ends with the word at 12348h, so 408h
    // holds 1 and 40Ch 2349h. fill8 counts whole words: five bytes make two, and a single byte
    // makes none and changes nothing. Clearing A0000h dwords ends at 27FFFEh, hence 27h and FFFFh.
    // The wrapping fill runs from FFFFFFFCh through zero to the word at 6. 32-bit data leaves its
    // high half in 410h.
    const IndirectCase cases[] = {
        {"fill8", [] { sim.fillMem8(0x1000, 0x1AB, 5); }, true, 0x0000, 0x1003, 0xABAB},
        {"fill8 one byte", [] { sim.fillMem8(0x1000, 0xAB, 1); }, false, 0, 0, 0},
        {"fill16", [] { sim.fillMem16(0x12345, 0xBEEF, 3); }, true, 0x0001, 0x2349, 0xBEEF},
        {"fill16 none", [] { sim.fillMem16(0x12345, 0xBEEF, 0); }, false, 0, 0, 0},
        {"fill32", [] { sim.fillMem32(0x20000, 0x11223344, 2); }, true, 0x0002, 0x0007, 0x1122},
        {"fill32 memory clear", [] { sim.fillMem32(0, 0, 0xA0000); }, true, 0x0027, 0xFFFF, 0},
        {"fill32 wraps", [] { sim.fillMem32(0xFFFFFFFC, 0xA5A5, 3); }, true, 0x0000, 0x0007, 0},
        {"block8 odd", [] { sim.writeMemBlock8(0x10, bytes, 3); }, true, 0x0000, 0x0013, 0x0003},
        {"block8 even", [] { sim.writeMemBlock8(0x10, bytes, 2); }, true, 0x0000, 0x0011, 0x0201},
        {"block16", [] { sim.writeMemBlock16(0x30100, words, 3); }, true, 0x0003, 0x0105, 0x0003},
        {"block32", [] { sim.writeMemBlock32(0x200, dwords, 2); }, true, 0x0000, 0x0207, 0x3333},
        {"stream16", [] { sim.writeMemStream16(words, 3); }, false, 0, 0, 0},
    };
    uint8_t* mem = block() + kSimMemoryOffset;
    // A pattern in low memory makes a fill that did store something show up in the comparison.
    for (uint32_t i = 0; i < 0x1000; ++i)
        mem[i] = static_cast<uint8_t>(i * 7);
    for (const IndirectCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Marker values that none of the cases produces, so a case that should leave the registers
        // alone is caught if it writes them.
        SetWord(0x408, 0xDEAD);
        SetWord(0x40C, 0xBEEF);
        SetWord(0x410, 0xF00D);
        // The snapshot is taken after the markers, so for cases without changes the comparison of
        // the whole block covers the three registers too.
        std::vector<uint8_t> before(block(), block() + kSimBlockSize);
        c.op();
        if (c.changes) {
            EXPECT_EQ(Word(0x408), c.r408);
            EXPECT_EQ(Word(0x40C), c.r40C);
            EXPECT_EQ(Word(0x410), c.r410);
            // The registers already checked are copied into the snapshot, which leaves the
            // comparison to prove that nothing else in the block changed.
            for (uint32_t reg : {0x408u, 0x40Cu, 0x410u})
                memcpy(before.data() + reg, block() + reg, 2);
        }
        // Stream writes change the burst index register (checked elsewhere).
        memcpy(before.data(), block(), 2);
        EXPECT_EQ(memcmp(before.data(), block(), kSimBlockSize), 0);
    }
}

// A block read repeats the word in 410h for each element, whatever display memory holds, and
// leaves the last word's address in 408h and 40Ch.
TEST_F(SimBlockTest, BlockReadsReturnTheDataRegister) {
    SetWord(0x410, 0x5A6B);
    sim.writeMem16(0x10, 0x1111); // memory is not what block reads see

    uint8_t bytes[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // Three bytes take two words, at 10h and 12h, so 40Ch ends as 13h. The third byte is again the
    // low byte, 6Bh.
    sim.readMemBlock8(0x10, bytes, 3);
    EXPECT_EQ(bytes[0], 0x6B);
    EXPECT_EQ(bytes[1], 0x5A);
    EXPECT_EQ(bytes[2], 0x6B);
    EXPECT_EQ(bytes[3], 0xEE); // not past the count
    EXPECT_EQ(Word(0x408), 0);
    EXPECT_EQ(Word(0x40C), 0x13);

    uint16_t words[3] = {};
    // The last of three words is at 50004h: 5 goes to 408h and 0004h with bit 0 set to 40Ch.
    sim.readMemBlock16(0x50000, words, 3);
    for (uint16_t w : words)
        EXPECT_EQ(w, 0x5A6B);
    EXPECT_EQ(Word(0x408), 0x5);
    EXPECT_EQ(Word(0x40C), 0x0005);

    uint32_t dwords[2] = {};
    sim.readMemBlock32(0x100, dwords, 2);
    EXPECT_EQ(dwords[0], 0x5A6B5A6Bu);
    EXPECT_EQ(dwords[1], 0x5A6B5A6Bu);
    EXPECT_EQ(Word(0x40C), 0x107);
    EXPECT_EQ(Word(0x410), 0x5A6B);
    EXPECT_EQ(sim.readMem16(0x10), 0x1111u);
}

// Long reads fill in pieces: every byte up to the count holds the word's
// byte for its position, and nothing after it changes.
TEST_F(SimBlockTest, LongBlockReadsRepeatTheWordUpToTheCount) {
    SetWord(0x410, 0xC3D4);
    // The counts include odd ones just past a multiple of 4096, where a piecewise fill could lose
    // the byte order or run over the end.
    for (const uint32_t count : {1u, 2u, 4097u, 8192u, 3u * 4096u + 1u, 20001u}) {
        // The extra element at the end keeps its filler and shows a write beyond the count.
        std::vector<uint8_t> bytes(count + 1, 0xEE);
        sim.readMemBlock8(0, bytes.data(), count);
        for (uint32_t i = 0; i < count; ++i)
            ASSERT_EQ(bytes[i], i % 2 ? 0xC3 : 0xD4) << count << " byte " << i;
        EXPECT_EQ(bytes[count], 0xEE) << count;
    }
    std::vector<uint16_t> words(5001, 0xEEEE);
    sim.readMemBlock16(0, words.data(), 5000);
    EXPECT_EQ(std::count(words.begin(), words.end(), 0xC3D4), 5000);
    EXPECT_EQ(words[5000], 0xEEEE);
    std::vector<uint32_t> dwords(3001, 0xEEEEEEEE);
    sim.readMemBlock32(0, dwords.data(), 3000);
    EXPECT_EQ(std::count(dwords.begin(), dwords.end(), 0xC3D4C3D4u), 3000);
    EXPECT_EQ(dwords[3000], 0xEEEEEEEEu);
}

// ---- Bursts and ports ------------------------------------------------------------

TEST_F(SimBlockTest, BurstsUseTheIndexRegisterAndDataPort) {
    const uint8_t bytes[] = {0x01, 0x02, 0x83};
    EXPECT_NE(sim.writeRegBurst8(0x50, bytes, 3), 0u);
    EXPECT_EQ(Word(0), 0x50);
    EXPECT_EQ(Word(4), 0x83);

    const uint16_t words[] = {0x1111, 0x2222};
    EXPECT_NE(sim.writeRegBurst16(0x52, words, 2), 0u);
    EXPECT_EQ(Word(0), 0x52);
    EXPECT_EQ(Word(4), 0x83); // 16-bit burst data is not stored

    const uint32_t dwords[] = {0x12345678, 0xAABBCCDD};
    EXPECT_NE(sim.writeRegBurst32(0x54, dwords, 2), 0u);
    EXPECT_EQ(Word(0), 0x54);
    EXPECT_EQ(Word(4), 0xCCDD);

    uint16_t read16[3] = {};
    // A read burst sets bit 0 of the index, so 60h is stored as 61h, and each element is the
    // current data port word.
    sim.readRegBurst16(0x60, read16, 3);
    EXPECT_EQ(Word(0), 0x61);
    for (uint16_t w : read16)
        EXPECT_EQ(w, 0xCCDD);
    uint32_t read32[2] = {};
    sim.readRegBurst32(0x62, read32, 2);
    EXPECT_EQ(Word(0), 0x63);
    EXPECT_EQ(read32[0], 0xCCDDu);
    EXPECT_EQ(read32[1], 0xCCDDu);

    // Stream writes are bursts to the fixed index 418h. They treat the data port as the register
    // bursts do, so the 16-bit stream below leaves the 02h of this one in place.
    sim.writeMemStream8(bytes, 2);
    EXPECT_EQ(Word(0), 0x418);
    EXPECT_EQ(Word(4), 0x02);
    // The index is cleared between streams because all three leave 418h, and a stale value would
    // hide a call that did not set it.
    SetWord(0, 0);
    sim.writeMemStream16(words, 2);
    EXPECT_EQ(Word(0), 0x418);
    EXPECT_EQ(Word(4), 0x02);
    SetWord(0, 0);
    sim.writeMemStream32(dwords, 1);
    EXPECT_EQ(Word(0), 0x418);
    EXPECT_EQ(Word(4), 0x5678);
}

TEST_F(SimBlockTest, EightBitBurstReadTouchesNothing) {
    SetWord(0, 0x1234);
    uint8_t buffer[4] = {0xA1, 0xA2, 0xA3, 0xA4};
    // The bytes, the index register and the attachment must all be as before, so a caller gets its
    // buffer back unfilled.
    sim.readRegBurst8(0x10, buffer, 4);
    sim.readRegBurst8(0, buffer, 1); // the exit call's arguments detach nothing
    EXPECT_EQ(buffer[0], 0xA1);
    EXPECT_EQ(buffer[3], 0xA4);
    EXPECT_EQ(Word(0), 0x1234);
    EXPECT_EQ(halSimulatedBlock(), block());
}

TEST_F(SimBlockTest, WaitSlots) {
    // Interval 0: bits-clear returns at once, whatever the register holds.
    SetWord(0x20, 0xFFFF);
    EXPECT_EQ(sim.waitRegBitsClear(0x20, 0x1, 0, 1000), 1u);
    // With an interval the emulated read decides: 114h reads with bit 4 clear.
    SetWord(0x114, 0x0010);
    EXPECT_EQ(sim.waitRegBitsClear(0x114, 0x10, 1, 1000), 1u);
    // Register 20h still holds FFFFh, so bit 0 never clears and the wait gives up with 0.
    EXPECT_EQ(sim.waitRegBitsClear(0x20, 0x1, 1, 5), 0u);
    // Nothing was stored in 94h, but its emulated read gives 2233h, in which bit 0 is set, so the
    // wait succeeds.
    EXPECT_EQ(sim.waitRegBitsSet(0x94, 0x1, 1, 1000), 1u);
    EXPECT_EQ(sim.waitRegBitsSet(0x22, 0x1, 1, 5), 0u);
    // Interval 0: the index register selects r OR 1 and the data port is polled.
    SetWord(4, 0x0040);
    EXPECT_EQ(sim.waitRegBitsSet(0x70, 0x40, 0, 1000), 1u);
    EXPECT_EQ(Word(0), 0x71);
    // The data port holds 0040h, which has bit 6 but not bit 0, so the same polling runs out and
    // returns 0.
    EXPECT_EQ(sim.waitRegBitsSet(0x70, 0x01, 0, 5), 0u);
}

// ---- Attach ----------------------------------------------------------------------

TEST(SimTransportAttach, NewBlockZeroesTheRegisterFileOnly) {
    BoardEnv env("zero");
    struct Case {
        uint16_t word4;
        bool zeroed;
    };
    for (const Case c : {Case{0, true}, Case{0x0001, false}, Case{0x8000, false}}) {
        SCOPED_TRACE(c.word4);
        std::vector<uint8_t> block(kSimBlockSize, 0xAA);
        block[4] = c.word4 & 0xFF;
        block[5] = c.word4 >> 8;
        const auto base = reinterpret_cast<uintptr_t>(block.data());
        ASSERT_EQ(kSimulatedAttach.attach(base, false), base);
        for (uint32_t i = 0; i < kSimRegisterFileSize; ++i)
            if (i != 4 && i != 5) {
                ASSERT_EQ(block[i], c.zeroed ? 0 : 0xAA) << i;
            }
        // The first byte after the register file and the first of display memory keep their
        // filler, so zeroing stops where it should.
        EXPECT_EQ(block[kSimRegisterFileSize], 0xAA);
        EXPECT_EQ(block[kSimMemoryOffset], 0xAA);
        // The block is a local of this loop and must be detached before it is freed.
        kSimulatedAttach.attach(0, true);
        EXPECT_EQ(halSimulatedBlock(), nullptr);
    }
}

// With no block attached, writes are dropped, register and memory reads give 0, and a block read
// leaves the caller's buffer as it was.
TEST(SimTransportAttach, DetachedAccessesDoNothing) {
    BoardEnv env("detached");
    kSimulatedAttach.attach(0, true);
    sim.writeReg16(0x10, 0x1234);
    sim.writeMem32(0, 0x1234);
    EXPECT_EQ(sim.readReg16(0x10), 0u);
    EXPECT_EQ(sim.readMem16(0), 0u);
    uint16_t words[2] = {7, 7};
    sim.readMemBlock16(0, words, 2);
    EXPECT_EQ(words[0], 7);
    // Open gives the transport a private block of its own.
    EXPECT_NE(sim.open(), 0u);
    sim.writeReg16(0x10, 0x1234);
    EXPECT_EQ(sim.readReg16(0x10), 0x1234u);
    EXPECT_FALSE(halSimulatedBlockShared());
    kSimulatedAttach.attach(0, true);
}

TEST(SimTransportAttach, ObjectNamesFollowVqcboard) {
    // Without a board value the plain name is used; otherwise the value is appended to it
    // unchanged, so boards with different values get different objects.
    EXPECT_EQ(halSimulatedBlockName(nullptr), "/orven corp.");
    EXPECT_EQ(halSimulatedBlockName("2"), "/orven corp.2");
}

TEST(SimTransportAttach, SharedObjectIsOwnerOnlyAndKeepsItsContents) {
    BoardEnv env("mode");
    const std::string name = halSimulatedBlockName(env.value().c_str());
    // With a base of 0 the transport opens or creates the shared object named after the board,
    // instead of using memory passed in.
    const uintptr_t base = kSimulatedAttach.attach(0, false);
    ASSERT_NE(base, 0u);
    EXPECT_TRUE(halSimulatedBlockShared());
    sim.writeReg16(0x10, 0x1234); // takes the lock, creating its object
    struct stat st;
    ASSERT_EQ(stat(ShmPath(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(static_cast<size_t>(st.st_size), kSimBlockSize);
    // The board lock is an object of its own with a separate name, so its mode is checked as well.
    ASSERT_EQ(stat(ShmPath(halBoardLockName(env.value().c_str())).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Detach leaves the object for the other processes; a new attach keeps
    // the contents unless register 4 reads 0 (a new block).
    sim.writeReg16(4, 0x0001);
    kSimulatedAttach.attach(0, true);
    ASSERT_EQ(stat(ShmPath(name).c_str(), &st), 0);
    ASSERT_NE(kSimulatedAttach.attach(0, false), 0u);
    EXPECT_EQ(sim.readReg16(0x10), 0x1234u);
    sim.writeReg16(4, 0);
    kSimulatedAttach.attach(0, true);
    ASSERT_NE(kSimulatedAttach.attach(0, false), 0u);
    EXPECT_EQ(sim.readReg16(0x10), 0u);
    kSimulatedAttach.attach(0, true);
}

TEST(SimTransportAttach, WrongSizedObjectFallsBackToAPrivateBuffer) {
    BoardEnv env("size");
    const std::string name = halSimulatedBlockName(env.value().c_str());
    // O_EXCL makes the call fail if the object already exists, so the test knows the 4096-byte
    // size is its own doing.
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 4096), 0);
    close(fd);

    std::string out;
    ConsoleUseMemory("", &out);
    const uintptr_t base = kSimulatedAttach.attach(0, false);
    // The output is flushed and the console moved back before the checks, so `out` is complete and
    // an assertion that returns early leaves no console pointing at it.
    ConsoleFlush();
    ConsoleUseFds(0, 1);
    ASSERT_NE(base, 0u);
    EXPECT_FALSE(halSimulatedBlockShared());
    // The warning has to be at the very start of the output, name the object and take one line.
    EXPECT_EQ(out.rfind("WARNING: ", 0), 0u) << out;
    EXPECT_NE(out.find(name), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;

    sim.writeReg16(0x10, 0x1234);
    sim.writeMem16(0x10, 0x5678);
    EXPECT_EQ(sim.readReg16(0x10), 0x1234u);
    EXPECT_EQ(sim.readMem16(0x10), 0x5678u);
    kSimulatedAttach.attach(0, true);

    struct stat st;
    ASSERT_EQ(stat(ShmPath(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 4096); // the foreign object is left as it was
}

// The child either keeps the parent's board or switches to another. It must see the parent's data
// and pass its own write back in the first case, and do neither in the second.
TEST(SimTransportAttach, ProcessesShareTheBlockOfTheirBoard) {
    BoardEnv env("share");
    const std::string other = BoardValue("share2");
    struct Case {
        const char* name;
        bool sameBoard;
    };
    for (const Case c : {Case{"same board", true}, Case{"other board", false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(kSimulatedAttach.attach(0, false), 0u);
        ASSERT_TRUE(halSimulatedBlockShared());
        // Register 4 is set before the child starts, since the child's attach would otherwise
        // clear the registers it is about to check.
        sim.writeReg16(4, 1); // not a new block: the child's attach keeps it
        sim.writeReg16(0x10, 0);
        sim.writeReg16(0x20, 0x5555);
        sim.writeMem32(0x1000, 0xCAFEF00D);

        const int rc = RunChild([&] {
            // Drop the inherited mapping: the child finds the block by name.
            kSimulatedAttach.attach(0, true);
            // The variable is changed in the child only, so the parent keeps its board for the
            // next case.
            if (!c.sameBoard) setenv("VQCBOARD", other.c_str(), 1);
            // The exit codes tell the failures apart: 10 means that there was no shared block to
            // test, 11 that the child saw data it should not have, or missed data it should have
            // seen.
            if (kSimulatedAttach.attach(0, false) == 0 || !halSimulatedBlockShared()) return 10;
            const bool sees = sim.readReg16(0x20) == 0x5555 && sim.readMem16(0x1000) == 0xF00D &&
                              sim.readMem16(0x1002) == 0xCAFE;
            sim.writeReg16(0x10, 0x1234);
            kSimulatedAttach.attach(0, true);
            return sees == c.sameBoard ? 0 : 11;
        });
        EXPECT_EQ(rc, 0);
        // The parent's mapping shows the child's write without a new attach.
        EXPECT_EQ(sim.readReg16(0x10), c.sameBoard ? 0x1234u : 0u);
        kSimulatedAttach.attach(0, true);
    }
    // The child created this object under the second board's name, and detaching leaves shared
    // objects in place, so it is removed by name here.
    shm_unlink(halSimulatedBlockName(other.c_str()).c_str());
}

} // namespace
