// The /break: list parser and which accesses its entries stop.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>

#include "hal/breakpoints.h"
#include "hal/hal.h"
#include "hal/hal_diagnostics.h"
#include "platform/console.h"

namespace {

// The breakpoint table, its on flag and the last error are global, so they are cleared around each
// test; leftovers would use up entries or stop accesses in later ones.
class Breakpoints : public ::testing::Test {
  protected:
    void SetUp() override { halClearBreakpoints(); }
    void TearDown() override {
        halClearBreakpoints();
        halSetLastError(0);
    }
};

TEST_F(Breakpoints, MalformedListsSetTheirError) {
    struct Row {
        const char* list;
        uint32_t error;
    };
    // Addresses and match values are read as hexadecimal, so ==10000 needs 17 bits and does not
    // fit a 16-bit register, and ==4 does not fit the two bits of b3:2. Bit numbers are decimal:
    // b16 is the first one beyond a 16-bit register.
    const Row rows[] = {
        {"xr-reg[40]", kBreakErrTiming},
        {"bx-reg[40]", kBreakErrAccess},
        {"br", kBreakErrRegister},
        {"br-rag[40]", kBreakErrRegister},
        {"br-reg24[40]", kBreakErrRegister},
        {"br-reg[]", kBreakErrRegister},
        {"br-reg[40-b]", kBreakErrRegister},
        {"br-reg[40--]", kBreakErrRegister},
        {"br-reg[44--40]", kBreakErrRegister},
        {"br-reg[40", kBreakErrBrace},
        {"br-reg[40-b3", kBreakErrBrace},
        {"br-reg[40]=1", kBreakErrMatch},
        {"br-reg[40]==", kBreakErrMatch},
        {"br-reg[40]==12g", kBreakErrMatch},
        {"br-reg[40]==10000", kBreakErrMatch},  // wider than the register
        {"br-reg[40-b3:2]==4", kBreakErrMatch}, // wider than the field
        {"br-reg[40--44]==1", kBreakErrMatch},  // a range stops whatever the value
        {"br-reg[41]", kBreakErrAlignment},
        {"br-reg32[42]", kBreakErrAlignment},
        {"br-reg16[40--43]", kBreakErrAlignment},
        {"br-reg[40-b16]", kBreakErrMask},
        {"br-reg8[40-b8]", kBreakErrMask},
        {"br-reg32[40-b32]", kBreakErrMask},
        {"br-reg[40-b40]", kBreakErrMask},
        {"br-reg[40-b3:4]", kBreakErrMask},             // low above high
        {"br-reg[100000000]", kBreakErrRegister},       // beyond 32 bits
        {"br-reg[40-b99999999999]", kBreakErrRegister}, // a bit number that overflows
        {"br-reg32[40]==100000000", kBreakErrMatch},
        {"br-reg8[ffffffff--ffffffff]", kBreakErrRegister}, // the free-entry mark
        {"br-reg[40];bq-reg[42]", kBreakErrAccess},
    };
    // Clearing per row keeps an earlier row from supplying an entry or the flag. The last row
    // starts with a valid entry and must still leave breakpoints off.
    for (const Row& row : rows) {
        halClearBreakpoints();
        EXPECT_FALSE(halSetBreakpoints(row.list)) << row.list;
        EXPECT_EQ(halGetLastError(nullptr, 0), row.error) << row.list;
        EXPECT_FALSE(gHalBreakpointsOn) << row.list;
    }
    // The text belongs to the last row, whose second entry has the bad access letter q.
    char text[256];
    halGetLastError(text, sizeof text);
    EXPECT_STREQ(text, "ERROR: Breakpoint: Error parsing access type");
}

TEST_F(Breakpoints, EntriesAreNormalisedToTheAlignedWord) {
    struct Row {
        const char* list;
        Breakpoint expected;
    };
    // A single register becomes its 4-byte aligned address plus a mask and shift within that
    // 32-bit word: 43h at 8 bits gives 40h, mask FF000000h and shift 24, and bit 15 of 42h gives
    // shift 16 + 15 = 31. A range keeps its start and stores the last byte it covers, so 40h to
    // 4Eh at 16 bits ends at 4Fh, as does 40h to 4Ch at 32 bits.
    const Row rows[] = {
        {"br-reg[40]", {kBreakRead, kBreakBefore, 0x40, 0, false, 0xFFFF, 0, false, 0}},
        {"AW-REG[42]", {kBreakWrite, kBreakAfter, 0x40, 0, false, 0xFFFF0000, 16, false, 0}},
        {"aw-reg16[42h]==1234",
         {kBreakWrite, kBreakAfter, 0x40, 0, false, 0xFFFF0000, 16, true, 0x1234}},
        {"bw reg8[43]==5", {kBreakWrite, kBreakBefore, 0x40, 0, false, 0xFF000000, 24, true, 5}},
        {"br-reg32[44]", {kBreakRead, kBreakBefore, 0x44, 0, false, 0xFFFFFFFF, 0, false, 0}},
        {"br-reg[40-b3]", {kBreakRead, kBreakBefore, 0x40, 0, false, 0x8, 3, false, 0}},
        {"br-reg[40-b7:4]==a", {kBreakRead, kBreakBefore, 0x40, 0, false, 0xF0, 4, true, 0xA}},
        {"br-reg[42-b15]", {kBreakRead, kBreakBefore, 0x40, 0, false, 0x80000000, 31, false, 0}},
        {"br-reg32[40-b31:0]", {kBreakRead, kBreakBefore, 0x40, 0, false, 0xFFFFFFFF, 0, false, 0}},
        {"br-reg[40--4e]", {kBreakRead, kBreakBefore, 0x40, 0x4F, true, 0, 0, false, 0}},
        {"br-reg32[40--4c]", {kBreakRead, kBreakBefore, 0x40, 0x4F, true, 0, 0, false, 0}},
        {"br-reg8[41--43]", {kBreakRead, kBreakBefore, 0x41, 0x43, true, 0, 0, false, 0}},
    };
    for (const Row& row : rows) {
        halClearBreakpoints();
        ASSERT_TRUE(halSetBreakpoints(row.list)) << row.list;
        const Breakpoint& b = gBreakpoints.entries[0];
        const Breakpoint& e = row.expected;
        EXPECT_EQ(b.access, e.access) << row.list;
        EXPECT_EQ(b.timing, e.timing) << row.list;
        EXPECT_EQ(b.address, e.address) << row.list;
        EXPECT_EQ(b.range, e.range) << row.list;
        if (e.range) {
            EXPECT_EQ(b.rangeEnd, e.rangeEnd) << row.list;
        }
        EXPECT_EQ(b.mask, e.mask) << row.list;
        EXPECT_EQ(b.shift, e.shift) << row.list;
        EXPECT_EQ(b.match, e.match) << row.list;
        EXPECT_EQ(b.matchValue, e.matchValue) << row.list;
        EXPECT_EQ(gBreakpoints.entries[1].address, kFreeBreakpoint) << row.list;
    }
}

TEST_F(Breakpoints, ThirtyTwoFitAndTheThirtyThirdFails) {
    std::string list;
    // The decimal digits are read back as hexadecimal: i = 3 gives "12", which means 12h.
    // Multiples of 4 end in an even digit, so each address passes the 16-bit alignment check.
    for (int i = 0; i < kMaxBreakpoints; ++i)
        list += "br-reg[" + std::to_string(i * 4) + "];";
    EXPECT_TRUE(halSetBreakpoints(list.c_str()));
    EXPECT_TRUE(gHalBreakpointsOn);
    halClearBreakpoints();
    // One entry more than the table holds. The list is parsed into an empty table, so the first
    // kMaxBreakpoints entries fill it before this one fails.
    list += "br-reg[400]";
    EXPECT_FALSE(halSetBreakpoints(list.c_str()));
    char text[256];
    EXPECT_EQ(halGetLastError(text, sizeof text), kBreakErrFull);
    EXPECT_STREQ(text, "ERROR: Breakpoint: Maximum breakpoints used");
}

TEST_F(Breakpoints, EmptyEntriesAreSkipped) {
    // Empty parts take no slot: the one real entry lands in slot 0 although a separator comes
    // first.
    EXPECT_TRUE(halSetBreakpoints(";br-reg[40];;"));
    EXPECT_NE(gBreakpoints.entries[0].address, kFreeBreakpoint);
    EXPECT_EQ(gBreakpoints.entries[1].address, kFreeBreakpoint);
}

TEST_F(Breakpoints, WhichAccessesHit) {
    struct Access {
        uint32_t reg, size, access, timing, value;
        bool hits;
    };
    struct Row {
        const char* list;
        Access accesses[6];
    };
    const uint32_t R = kBreakRead, W = kBreakWrite, M = kBreakReadModifyWrite;
    const uint32_t B = kBreakBefore, A = kBreakAfter;
    // Values are given as the access carries them, starting at its own address. A 32-bit write of
    // 12340000h to 40h therefore has 1234h at 42h and matches, while a 16-bit write of 1234h to
    // 40h does not reach 42h. For b3 == 1 the value 8 has the bit set and 7 does not. A
    // read-modify-write counts as a read and as a write. The range 40h to 44h ends at byte 45h, so
    // 4 bytes at 3Eh overlap it and 2 bytes do not.
    const Row rows[] = {
        // 16-bit writes to 40h and 8-bit writes to 40h or 41h, not 42h.
        {"aw-reg[40]",
         {{0x40, 2, W, A, 0, true},
          {0x40, 1, W, A, 0, true},
          {0x41, 1, W, A, 0, true},
          {0x42, 1, W, A, 0, false},
          {0x40, 2, W, B, 0, false},
          {0x40, 2, R, A, 0, false}}},
        {"aw-reg16[42]==1234",
         {{0x42, 2, W, A, 0x1234, true},
          {0x42, 2, W, A, 0x1235, false},
          {0x43, 1, W, A, 0x12, false}, // half the register never equals the value
          {0x40, 4, W, A, 0x12340000, true},
          {0x40, 2, W, A, 0x1234, false},
          {0x42, 2, M, A, 0x1234, true}}},
        {"ar-reg[40-b3]==1",
         {{0x40, 2, R, A, 0x8, true},
          {0x40, 2, R, A, 0x7, false},
          {0x41, 1, R, A, 0xFF, false},
          {0x40, 1, R, A, 0x8, true},
          {0x40, 2, W, A, 0x8, false},
          {0x40, 2, M, A, 0x8, true}}},
        {"br-reg[42-b1]",
         {{0x42, 2, R, B, 0, true},
          {0x40, 2, R, B, 0, false},
          {0x40, 4, R, B, 0, true},
          {0x43, 1, R, B, 0, false},
          {0x42, 1, R, B, 0, true},
          {0x42, 2, W, B, 0, false}}},
        {"bw-reg[40--44]",
         {{0x40, 2, W, B, 0, true},
          {0x45, 1, W, B, 0, true},
          {0x46, 2, W, B, 0, false},
          {0x3E, 4, W, B, 0, true},
          {0x3E, 2, W, B, 0, false},
          {0x44, 2, R, B, 0, false}}},
    };
    for (const Row& row : rows) {
        halClearBreakpoints();
        ASSERT_TRUE(halSetBreakpoints(row.list)) << row.list;
        for (const Access& a : row.accesses)
            EXPECT_EQ(FindBreakpointHit(a.reg, a.size, a.access, a.timing, a.value) != nullptr,
                      a.hits)
                << row.list << " reg " << std::hex << a.reg << " size " << a.size << " access "
                << a.access << " value " << a.value;
    }
}

} // namespace

namespace {

// An entry that no longer hides entries behind it: the range at the top of
// the address space is refused, so the next entry is not written over it.
TEST_F(Breakpoints, ARefusedTopRangeLeavesTheTableAsItWas) {
    EXPECT_FALSE(halSetBreakpoints("bw-reg8[ffffffff--ffffffff];bw-reg[40]"));
    // Slot 0 is free, so neither the refused range nor the valid entry after it was stored.
    EXPECT_EQ(gBreakpoints.entries[0].address, kFreeBreakpoint);
}

// The keyboard stays open but the output reader has gone: the prompt must
// not wait for a key no one can be asked for.
TEST_F(Breakpoints, APromptIntoAClosedPipeGoesOnWithoutTakingAKey) {
    int keys[2], screen[2];
    ASSERT_EQ(pipe(keys), 0);
    ASSERT_EQ(pipe(screen), 0);
    // With the read end closed, writes to screen[1] fail, which is how the prompt can learn that
    // nobody sees it.
    close(screen[0]);
    // Queued before the prompt runs: if the prompt took a key, this one would turn single-step on.
    ASSERT_EQ(write(keys[1], "s", 1), 1);
    ConsoleUseFds(keys[0], screen[1]);
    ASSERT_TRUE(halSetBreakpoints("bw-reg[40]"));
    halCheckBreakpoint(0x40, 2, kBreakWrite, kBreakBefore, 1);
    EXPECT_FALSE(gBreakpoints.singleStep);
    EXPECT_TRUE(ConsoleKeyWaiting()); // the "s" is still unread
    // Back to the standard descriptors before the pipes are closed, so the console is not left
    // with closed ones.
    ConsoleUseFds(0, 1);
    close(keys[0]);
    close(keys[1]);
    close(screen[1]);
}

// The reader of the output leaves while the prompt already waits, and the
// keyboard stays open: the prompt goes on then. Should it keep waiting, the
// late "s" answers it and turns single-step on.
TEST_F(Breakpoints, APromptWhoseOutputClosesWhileWaitingGoesOn) {
    int keys[2], screen[2];
    ASSERT_EQ(pipe(keys), 0);
    ASSERT_EQ(pipe(screen), 0);
    ConsoleUseFds(keys[0], screen[1]);
    ASSERT_TRUE(halSetBreakpoints("bw-reg[40]"));
    // The loop ends once the prompt text has been read, so the output closes while the prompt
    // waits and not earlier.
    std::thread reader([&] {
        char text[256];
        while (read(screen[0], text, sizeof text) > 0)
            if (std::string(text, sizeof text).find("Command: ") != std::string::npos) break;
        close(screen[0]);
        // Time for the prompt to notice the close. The key sent afterwards also keeps a prompt
        // that did not notice from hanging the test.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        (void)!write(keys[1], "s", 1);
    });
    halCheckBreakpoint(0x40, 2, kBreakWrite, kBreakBefore, 1);
    const bool stepping = gBreakpoints.singleStep;
    // Joined before keys[1] is closed below, because the thread still writes to it.
    reader.join();
    EXPECT_FALSE(stepping);
    ConsoleUseFds(0, 1);
    close(keys[0]);
    close(keys[1]);
    close(screen[1]);
}

} // namespace
