// The access log's merge rule, its kinds filter and the dump lines, fed
// through the hooks the public operations call.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "hal/access_log.h"
#include "hal/hal_diagnostics.h"
#include "platform/console.h"

namespace {

// Drives the access log through the hooks HalLogAccess and HalLogFill and compares the whole dump
// from AccessLogText with literal text. The log is global state shared by the tests, so the
// fixture resets it before and after each one. A test first selects letters with
// halSetDebugOptions, then logs accesses, then reads the dump, because the letters decide which
// kinds are recorded. In the dump an apostrophe before the value marks a read, and a run of
// identical accesses becomes one line followed by a repeat count.
class AccessLog : public ::testing::Test {
  protected:
    void SetUp() override { ResetAccessLog(); }
    void TearDown() override { ResetAccessLog(); }
    // Logs one element: a count of 1 and no data pointer. Bursts and blocks whose dump or
    // expansion needs the elements call HalLogAccess directly with an array.
    void Single(uint32_t kind, uint32_t addr, uint32_t value) {
        HalLogAccess(kind, addr, value, 1, nullptr);
    }
};

// The repeat line counts the accesses after the first, so ten equal reads give "9 more times".
TEST_F(AccessLog, TenEqualReadsAreOneLineAndARepeat) {
    ASSERT_TRUE(halSetDebugOptions("rw"));
    for (int i = 0; i < 10; ++i)
        Single(kLogReadReg16, 0x40, 0x1234);
    EXPECT_EQ(AccessLogText(), "x16 0040 ' 1234\nLast command repeated 9 more times.\n");
}

// Kind, address and value must all match the record just before. The last write equals the first
// two but still gets its own line, since other records lie between them.
TEST_F(AccessLog, MergesOnlyIdenticalConsecutiveAccesses) {
    ASSERT_TRUE(halSetDebugOptions("rw"));
    Single(kLogWriteReg16, 0x40, 1);
    Single(kLogWriteReg16, 0x40, 1);
    Single(kLogWriteReg16, 0x40, 2); // other value
    Single(kLogWriteReg16, 0x42, 2); // other address
    Single(kLogReadReg16, 0x42, 2);  // other kind
    Single(kLogWriteReg16, 0x40, 1); // not consecutive with the first
    EXPECT_EQ(AccessLogText(), "x16 0040 01\nLast command repeated 1 more time.\n"
                               "x16 0040 02\nx16 0042 02\nx16 0042 ' 02\nx16 0040 01\n");
}

// A fill merges only with a fill of the same kind, address, value and length: the two of length 5
// share a line, the one of length 6 does not. Even a fill of length 1 stays apart from a single
// write of the same value to the same address.
TEST_F(AccessLog, FillsHaveTheirOwnCountAndNeverMergeWithWrites) {
    ASSERT_TRUE(halSetDebugOptions("w"));
    for (int i = 0; i < 5; ++i)
        Single(kLogWriteMem16, 0x100, 7);
    HalLogFill(kLogWriteMem16, 0x100, 7, 5);
    HalLogFill(kLogWriteMem16, 0x100, 7, 5);
    HalLogFill(kLogWriteMem16, 0x100, 7, 6);
    HalLogFill(kLogWriteMem8, 0x200, 9, 1);
    Single(kLogWriteMem8, 0x200, 9);
    EXPECT_EQ(AccessLogText(), "w16 0100 07\nLast command repeated 4 more times.\n"
                               "f16 0100 L0005h 7\nLast command repeated 1 more time.\n"
                               "f16 0100 L0006h 7\n"
                               "f8 0200 L0001h 9\n"
                               "w8 0200 9\n");
}

// Pins the exact text per kind. Values are padded to a minimum width that depends on the access
// size: 5 prints as "5" for 8 bits, 3 as "03" for 16 bits and 0xA as "000A" for 32 bits.
TEST_F(AccessLog, EveryKindTheOperationsWriteHasALine) {
    ASSERT_TRUE(halSetDebugOptions("rw"));
    const uint8_t bytes[] = {0x11, 0x22, 0x33};
    const uint16_t words[] = {0xABCD, 0x1234};
    const uint32_t longs[] = {0xDEADBEEF, 2};
    Single(kLogReadReg8, 0x41, 5);
    Single(kLogReadReg32, 0x44, 0x12345678);
    Single(kLogWriteReg8, 0x41, 5);
    Single(kLogWriteReg32, 0x44, 0xA);
    Single(kLogSetBitsReg16, 0x40, 0x10);
    Single(kLogClearBitsReg16, 0x40, 0x10);
    Single(kLogModifyReg16, 0x40, 0x3);
    HalLogAccess(kLogReadRegBurst8, 0x418, 3, 3, bytes);
    HalLogAccess(kLogReadRegBurst16, 0x418, 2, 2, words);
    HalLogAccess(kLogWriteRegBurst8, 0x418, 3, 3, bytes);
    HalLogAccess(kLogWriteRegBurst16, 0x418, 2, 2, words);
    Single(kLogReadMem8, 0x10, 0xF);
    Single(kLogReadMem32, 0x10, 0xFF);
    Single(kLogWriteMem32, 0x10, 0xFF);
    HalLogAccess(kLogReadMemBlock8, 0x20, 3, 3, bytes);
    HalLogAccess(kLogReadMemBlock16, 0x20, 2, 2, words);
    // The end address is the start plus the element count, not the byte count: two 32-bit elements
    // from 0x20 end at 0022.
    HalLogAccess(kLogReadMemBlock32, 0x20, 2, 2, longs);
    HalLogAccess(kLogWriteMemBlock8, 0, 3, 3, bytes);
    HalLogAccess(kLogWriteMemBlock16, 0, 2, 2, words);
    HalLogAccess(kLogWriteMemBlock32, 0, 2, 2, longs);
    HalLogAccess(kLogWriteMemRect, 0, 0, 0, bytes);
    EXPECT_EQ(AccessLogText(),
              "x8  0041 ' 5\n"
              "x32 0044 ' 12345678\n"
              "x8  0041 5\n"
              "x32 0044 000A\n"
              "setbits16 0040 10\n"
              "clearbits16 0040 10\n"
              "modify16 0040 03\n"
              "Burst read 8 reg 0418, 3 times\n"
              "Burst read 16 reg 0418, 2 times\n"
              "Burst write 8 reg 0418, 3 times\n"
              "Burst write 16 reg 0418, 2 times\n"
              "r8 0010 ' F\n"
              "r32 0010 ' 00FF\n"
              "w32 0010 00FF\n"
              "Read data 8 start addr: 0020, end addr: 0023\n"
              "Read data 16 start addr: 0020, end addr: 0022, first ABCD\n"
              "Read data 32 start addr: 0020, end addr: 0022, first DEADBEEF\n"
              "Write data 8 start addr: 0000, end addr: 0003, first 11\n"
              "Write data 16 start addr: 0000, end addr: 0002, first ABCD\n"
              "Write data 32 start addr: 0000, end addr: 0002, first DEADBEEF\n"
              "Write rect data 32 start addr: 0000, end addr: 0000, width: 0000, stride: "
              "0000\n");
}

// Two identical block writes keep a line each, while two identical block reads collapse into one
// line and a repeat.
TEST_F(AccessLog, BlockWritesNeverMergeButBlockReadsDo) {
    ASSERT_TRUE(halSetDebugOptions("rw"));
    const uint16_t words[] = {1, 2};
    HalLogAccess(kLogWriteMemBlock16, 0, 2, 2, words);
    HalLogAccess(kLogWriteMemBlock16, 0, 2, 2, words);
    HalLogAccess(kLogReadMemBlock16, 0x8, 2, 2, words);
    HalLogAccess(kLogReadMemBlock16, 0x8, 2, 2, words);
    EXPECT_EQ(AccessLogText(), "Write data 16 start addr: 0000, end addr: 0002, first 0001\n"
                               "Write data 16 start addr: 0000, end addr: 0002, first 0001\n"
                               "Read data 16 start addr: 0008, end addr: 000A, first 0001\n"
                               "Last command repeated 1 more time.\n");
}

// With the letter x, each element is logged as a single access of the matching kind and then
// follows the usual merge rule. The address does not advance, even for memory blocks, so {5, 5, 5,
// 6} gives 05, two repeats and 06, all at the start address. Capital letters are accepted too.
TEST_F(AccessLog, ExpandBurstsGivesOneMergedRecordPerElement) {
    ASSERT_TRUE(halSetDebugOptions("RWX"));
    const uint16_t words[] = {5, 5, 5, 6};
    const uint8_t bytes[] = {1, 2};
    HalLogAccess(kLogWriteRegBurst16, 0x418, 4, 4, words);
    HalLogAccess(kLogReadRegBurst8, 0x41, 2, 2, bytes);
    HalLogAccess(kLogWriteMemBlock16, 0, 4, 4, words);
    HalLogAccess(kLogReadMemBlock8, 0x30, 2, 2, bytes);
    EXPECT_EQ(AccessLogText(), "x16 0418 05\nLast command repeated 2 more times.\n"
                               "x16 0418 06\n"
                               "x8  0041 ' 1\nx8  0041 ' 2\n"
                               "w16 0000 05\nLast command repeated 2 more times.\n"
                               "w16 0000 06\n"
                               "r8 0030 ' 1\nr8 0030 ' 2\n");
}

// Each letter keeps its own kinds: r the reads, w the writes and the
// read-modify-writes of bits.
TEST_F(AccessLog, TheLettersFilterTheKinds) {
    struct Row {
        const char* letters;
        const char* expected;
    };
    const Row rows[] = {
        {"r", "x16 0040 ' 01\nr16 0010 ' 02\n"},
        {"w", "x16 0040 03\nmodify16 0040 04\nf16 0010 L0002h 5\n"},
        {"rw", "x16 0040 ' 01\nr16 0010 ' 02\nx16 0040 03\nmodify16 0040 04\n"
               "f16 0010 L0002h 5\n"},
        {"x", ""},
    };
    for (const Row& row : rows) {
        // Drops the previous row's records, which would otherwise precede this row's expected
        // text.
        ResetAccessLog();
        ASSERT_TRUE(halSetDebugOptions(row.letters)) << row.letters;
        Single(kLogReadReg16, 0x40, 1);
        Single(kLogReadMem16, 0x10, 2);
        Single(kLogWriteReg16, 0x40, 3);
        Single(kLogModifyReg16, 0x40, 4);
        HalLogFill(kLogWriteMem16, 0x10, 5, 2);
        EXPECT_EQ(AccessLogText(), row.expected) << row.letters;
    }
}

// The text splits at the first colon: letters before it, log file name after it, so "rwx:a:b"
// names "a:b". A missing or empty name gives debug.log, and the letters may be empty. An unknown
// letter or a space makes the call return false.
TEST_F(AccessLog, Options) {
    struct Row {
        const char* text;
        bool accepted;
        const char* file;
    };
    const Row rows[] = {
        {"rw", true, "debug.log"}, {"rw:my.log", true, "my.log"},
        {"w:", true, "debug.log"}, {":only.log", true, "only.log"},
        {"rq", false, ""},         {"r w", false, ""},
        {"rwx:a:b", true, "a:b"},
    };
    for (const Row& row : rows) {
        ResetAccessLog();
        EXPECT_EQ(halSetDebugOptions(row.text), row.accepted) << row.text;
        if (row.accepted) {
            EXPECT_STREQ(gAccessLog.file, row.file) << row.text;
        }
    }
    ResetAccessLog();
    // A name of kAccessLogFileNameSize characters is already too long and is refused.
    EXPECT_FALSE(halSetDebugOptions(("rw:" + std::string(kAccessLogFileNameSize, 'a')).c_str()));
}

} // namespace

namespace {

// A session of millions of distinct accesses: the log keeps its first
// kMaxAccessLogRecords, says so once on the console, counts the rest
// without merging any into the last kept record, and the dump reports them.
TEST_F(AccessLog, ALongSessionStopsAtTheBoundAndCountsWhatItLost) {
    ASSERT_TRUE(halSetDebugOptions("w"));
    std::string screen;
    ConsoleUseMemory("", &screen);
    // The values are all different, so nothing merges and each write takes a record of its own.
    // The last one is 1048575, or FFFFF in the dump.
    for (uint32_t i = 0; i < kMaxAccessLogRecords; ++i)
        Single(kLogWriteReg16, 0x40, i);
    // A repeat only raises the count of the last record, so it still fits in a full log and is not
    // counted as lost.
    Single(kLogWriteReg16, 0x40, kMaxAccessLogRecords - 1); // nothing lost yet: a repeat
    Single(kLogWriteReg16, 0x42, 1);
    Single(kLogWriteMemBlock16, 0, 4);
    // Equals the last kept record, but two lost accesses came between, so it counts as the third
    // lost one instead of a second repeat.
    Single(kLogWriteReg16, 0x40, kMaxAccessLogRecords - 1); // after a gap: no repeat
    // Pushes pending output into screen before it is compared. The console must then leave this
    // local string, which ends with the test.
    ConsoleFlush();
    ConsoleUseFds(0, 1);
    EXPECT_EQ(screen, "WARNING: The access log is full (1048576 records): later accesses are not "
                      "logged.\n");
    const std::string text = AccessLogText();
    const std::string tail = "x16 0040 FFFFF\nLast command repeated 1 more time.\n"
                             "Access log full: 3 later accesses were not logged.\n";
    // Without this check a shorter text would make the subtraction below wrap around, and substr
    // would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // The reset must also clear the full state and the lost count, or the next write would not be
    // the only line of the dump.
    ResetAccessLog();
    ASSERT_TRUE(halSetDebugOptions("w"));
    Single(kLogWriteReg16, 0x40, 1);
    EXPECT_EQ(AccessLogText(), "x16 0040 01\n"); // a reset log records again
}

} // namespace
