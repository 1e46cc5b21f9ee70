/*
 * Runs the dump, read, write, fill and search commands and compares the console text, the exact
 * list of HAL accesses and the addresses remembered in gMemoryCommands. Most tests put SetMemory
 * data on a fake board and run command lines from a table or one by one. Remembered addresses and
 * unit sizes carry over from one command to the next, so the order of lines within a test matters,
 * and the fixture resets them between tests. The last test leaves the fixture: two processes share
 * a simulated board to show that a fill holds the board lock for whole batches.
 */
#include "commands/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hal/hal.h"
#include "platform/clock.h"
#include "tests/commands/command_test.h"

namespace {

class MemoryCommandTest : public CommandTest {
  protected:
    void SetUp() override {
        CommandTest::SetUp();
        // The remembered addresses and unit sizes are global, so without this reset a "d16" in one
        // test would change what a plain "d" reads in the next.
        ResetMemoryCommandState();
    }
    // Builds the expected accesses of a plain ascending pass; count is in units and step in bytes.
    // Reads("readMem16", 0, 2, 8) gives addresses 0, 2, 4 and so on up to 14.
    static std::vector<HalCall> Reads(const char* op, uint32_t from, uint32_t step, int count) {
        std::vector<HalCall> calls;
        for (int i = 0; i < count; ++i)
            calls.push_back({op, from + static_cast<uint32_t>(i) * step});
        return calls;
    }
};

TEST_F(MemoryCommandTest, DumpRowLayout) {
    SetMemory(0, "0123456789ABCDEF");
    SetMemory(0x123450, "\x01\x7F xyz");
    // Rows start at multiples of 16, with dashes for what is outside the range. Units show the
    // byte at the lowest address last, so "01" reads as 3130, while the text column stays in
    // address order. Address 0x400000 has only bit 22 set, so its row is labelled 00_0000. "d16 3
    // L1" covers bytes 3 and 4 and so needs the units at 2 and 4.
    const std::vector<Step> steps = {
        {"d 5 L3", true,
         "00_0000:  -- -- -- -- -- 35 36 37  -- -- -- -- -- -- -- --  '-----567--------'\n",
         Reads("readMem8", 5, 1, 3)},
        {"d16 0 L8", true,
         "00_0000:  3130 3332 3534 3736  3938 4241 4443 4645  '0123456789ABCDEF'\n",
         Reads("readMem16", 0, 2, 8)},
        {"d32 0 L4", true, "00_0000:  33323130 37363534  42413938 46454443  '0123456789ABCDEF'\n",
         Reads("readMem32", 0, 4, 4)},
        // Bits 16 to 21 of the row address, then its low 16 bits.
        {"d8 123450 L6", true,
         "12_3450:  01 7F 20 78 79 7A -- --  -- -- -- -- -- -- -- --  '.. xyz----------'\n",
         Reads("readMem8", 0x123450, 1, 6)},
        {"d 400000 L1",
         true,
         "00_0000:  00 -- -- -- -- -- -- --  -- -- -- -- -- -- -- --  '.---------------'\n",
         {{"readMem8", 0x400000}}},
        // A 16-bit unit that starts before the range is still shown.
        {"d16 3 L1",
         true,
         "00_0000:  ---- 3332 3534 ----  ---- ---- ---- ----  '--234-----------'\n",
         {{"readMem16", 2}, {"readMem16", 4}}},
    };
    ExpectSteps(steps);
}

TEST_F(MemoryCommandTest, DumpContinuesAndRepeats) {
    ASSERT_TRUE(Run("d"));
    // With no arguments the dump covers 256 bytes, which makes 16 rows of 16.
    EXPECT_EQ(Calls(), Reads("readMem8", 0, 1, 256));
    EXPECT_EQ(std::count(Output().begin(), Output().end(), '\n'), 16);
    EXPECT_TRUE(OutputStartsWith("00_0000:  ")) << Output();
    ASSERT_TRUE(Run("d"));
    EXPECT_TRUE(OutputStartsWith("00_0100:  ")) << Output();
    // A period repeats the last dump at 0x100; two periods go back one dump length, 0x100 - 0x100
    // = 0.
    ASSERT_TRUE(Run("d ."));
    EXPECT_TRUE(OutputStartsWith("00_0100:  ")) << Output();
    ASSERT_TRUE(Run("d .."));
    EXPECT_TRUE(OutputStartsWith("00_0000:  ")) << Output();
    // Each memory command keeps its own unit size.
    ASSERT_TRUE(Run("d16 0 L1"));
    // No width is given here, so the 16-bit unit of the line before still applies.
    ASSERT_TRUE(Run("d 0 L1"));
    EXPECT_EQ(Calls(), (std::vector<HalCall>{{"readMem16", 0}}));
    ASSERT_TRUE(Run("r 0"));
    EXPECT_EQ(Calls(), (std::vector<HalCall>{{"readMem16", 0}}));
    // Until now both commands used 16 bits, which a shared unit would also explain. Setting R to 8
    // bits and finding D still at 16 tells the two apart.
    ASSERT_TRUE(Run("r8 0"));
    ASSERT_TRUE(Run("d 0 L1"));
    EXPECT_EQ(Calls(), (std::vector<HalCall>{{"readMem16", 0}}));
}

TEST_F(MemoryCommandTest, DumpStopsAtAPagePause) {
    // Three rows of 16 bytes fill the page, so 48 bytes are read before the Esc. The aborted dump
    // counts as failed and does not move the remembered address.
    gShell.haltLines = 3;
    EXPECT_FALSE(Run("d 0 L100", "\x1b"));
    EXPECT_EQ(Calls(), Reads("readMem8", 0, 1, 48));
    EXPECT_EQ(gMemoryCommands.dump.next, 0u);
}

TEST_F(MemoryCommandTest, ArgumentErrors) {
    // The expected call lists are empty even for "w 0 1 \"x", whose first value is good: W checks
    // all its data before it writes any. A plain second number is an end address, so "10 5" fails
    // because the end lies before the start.
    const std::vector<Step> steps = {
        {"d 10 5", false, "ERROR: '5' isn't a valid end address or length.\n", {}},
        {"d \"s\"", false, "ERROR: '\"s\"' isn't a valid start address.\n", {}},
        {"d0", false, "ERROR: 'd0' isn't a valid command.\n", {}, CmdMemDump},
        {"r7 0", false, "ERROR: 'r7' isn't a valid command.\n", {}, CmdMemRead},
        {"s 10 5 1", false, "ERROR: '5' isn't a valid end address or length.\n", {}},
        {"s 0 L4", false, "ERROR: Not enough parameters.\n", {}},
        {"s \"s\" L4 1", false, "ERROR: '\"s\"' isn't a valid start address.\n", {}},
        {"f 0 L4", false, "ERROR: Not enough parameters.\n", {}},
        {"f 0 L4 1 'a", false, "ERROR: ''a' isn't a valid data parameter.\n", {}},
        {"w 0 1 \"x", false, "ERROR: '\"x' isn't a valid data parameter.\n", {}},
        {"w \"s\" 1", false, "ERROR: '\"s\"' isn't a valid start address.\n", {}},
    };
    ExpectSteps(steps);
    // Errors leave the remembered addresses as they were.
    EXPECT_EQ(gMemoryCommands.dump.next, 0u);
    // 0 and 256 are the values after a reset, the same ones a first plain "d" works with.
    EXPECT_EQ(gMemoryCommands.dump.length, 256);
}

TEST_F(MemoryCommandTest, ReadLinesAndTheRememberedAddress) {
    SetMemory(0x100, "AB\x01\x02WXYZ");
    // The steps build on each other. After "r 100 102" a plain "r" goes back to 100, the first
    // address of the list and not the last. "r32 104" leaves a 32-bit unit, which is why the
    // failing line reads 100 as 32 bits. R works through its list as it goes, so 100 is printed
    // before the bad address is met, yet 104 stays the remembered one.
    const std::vector<Step> steps = {
        {"r 100 102",
         true,
         "00000100:  4241  'AB'\n00000102:  0201  '..'\n",
         {{"readMem16", 0x100}, {"readMem16", 0x102}}},
        {"r", true, "00000100:  4241  'AB'\n", {{"readMem16", 0x100}}},
        {"r .", true, "00000100:  4241  'AB'\n", {{"readMem16", 0x100}}},
        {"r8 104", true, "00000104:  57  'W'\n", {{"readMem8", 0x104}}},
        {"r32 104", true, "00000104:  5A595857  'WXYZ'\n", {{"readMem32", 0x104}}},
        // A bad address ends the command and keeps the remembered one.
        {"r 100 \"x\"",
         false,
         "00000100:  02014241  'AB..'\n"
         "ERROR: '\"x\"' isn't a valid address.\n",
         {{"readMem32", 0x100}}},
        {"r", true, "00000104:  5A595857  'WXYZ'\n", {{"readMem32", 0x104}}},
    };
    ExpectSteps(steps);
}

TEST_F(MemoryCommandTest, WriteSequenceAndNextAddress) {
    const std::vector<Step> steps = {
        {"w 100 1 2 3",
         true,
         "00000100:  0001  '..'\n00000102:  0002  '..'\n00000104:  0003  '..'\n",
         {{"writeMem16", 0x100, 1}, {"writeMem16", 0x102, 2}, {"writeMem16", 0x104, 3}}},
        // The line shows the value as the unit keeps it.
        {"w8 0 1ff 'a'",
         true,
         "00000000:  FF  '.'\n00000001:  61  'a'\n",
         {{"writeMem8", 0, 0xFF}, {"writeMem8", 1, 0x61}}},
    };
    ExpectSteps(steps);
    ASSERT_TRUE(Run("w16 100 1 2 3"));
    // Three 16-bit units from 0x100 take 6 bytes, so the next address is 0x100 + 6.
    EXPECT_EQ(gMemoryCommands.write.next, 0x106u);
    EXPECT_EQ(gMemoryCommands.write.length, 6);
    // Without arguments W goes on at the next address (in MODIFY mode).
    ASSERT_TRUE(Run("w", "q"));
    EXPECT_EQ(Output(), "00000106:  0000  '..'>q\n");
    // Leaving MODIFY mode at once sets the remembered length to 0, so this write is repeated to
    // give the period below a length to go back by: 0x106 - 6 = 0x100.
    ASSERT_TRUE(Run("w16 100 1 2 3"));
    ASSERT_TRUE(Run("w . 7"));
    EXPECT_EQ(Calls(), (std::vector<HalCall>{{"writeMem16", 0x100, 7}}));
}

TEST_F(MemoryCommandTest, FillRepeatsThePattern) {
    const std::vector<Step> steps = {
        {"f16 0 L4 1 2 3",
         true,
         "",
         {{"writeMem16", 0, 1}, {"writeMem16", 2, 2}, {"writeMem16", 4, 3}, {"writeMem16", 6, 1}}},
        // An inclusive end: 13 + 2 - 10 is five bytes, two whole units.
        {"f16 10 13 7", true, "", {{"writeMem16", 0x10, 7}, {"writeMem16", 0x12, 7}}},
        {"f8 20 L3 'ab'",
         true,
         "",
         {{"writeMem8", 0x20, 'a'}, {"writeMem8", 0x21, 'b'}, {"writeMem8", 0x22, 'a'}}},
        {"f32 0 3 12345678", true, "", {{"writeMem32", 0, 0x12345678}}},
    };
    ExpectSteps(steps);
    // The end rule noted above also applies to "f32 0 3": 3 + 4 - 0 = 7 bytes. Only one whole
    // 32-bit unit fits and is written, but the remembered length stays 7.
    EXPECT_EQ(gMemoryCommands.fill.next, 7u); // start + length
    EXPECT_EQ(gMemoryCommands.fill.length, 7);
}

TEST_F(MemoryCommandTest, SearchCountsMatchesAndReadsPastTheEnd) {
    SetMemory(0, "xxAxAB");
    SetMemory(0x1F, "AB");
    const std::vector<Step> steps = {
        {"s 0 L6 7a", true, "0 match found.\n", Reads("readMem8", 0, 1, 6)},
        {"s 0 L4 'A'", true, "Found: 00000002\n1 matches found.\n", Reads("readMem8", 0, 1, 4)},
        {"s 0 L6 41", true, "Found: 00000002\nFound: 00000004\n2 matches found.\n",
         Reads("readMem8", 0, 1, 6)},
        // The pattern has only to start inside the range.
        {"s 10 1F 'AB'", true, "Found: 0000001F\n1 matches found.\n",
         [] {
             // The 16 addresses of the range are read once each. Only the match of 'A' at 0x1F
             // calls for the second unit, hence the single read at 0x20, past the end.
             std::vector<HalCall> calls;
             for (uint32_t p = 0x10; p <= 0x1F; ++p)
                 calls.push_back({"readMem8", p});
             calls.push_back({"readMem8", 0x20});
             return calls;
         }()},
    };
    ExpectSteps(steps);
    // The range 10 to 1F is 16 bytes long, so the next address is 0x20; the extra read past the
    // end does not count.
    EXPECT_EQ(gMemoryCommands.search.next, 0x20u);
    SetMemory(0x40, "\x34\x12\x78\x56");
    ASSERT_TRUE(Run("s16 3e L3 1234 5678"));
    EXPECT_EQ(Output(), "Found: 00000040\n1 matches found.\n");
    // The start moves on by one unit even after a match. 0x42 is therefore read twice: as the
    // second unit of the match at 0x40, then as a start of its own.
    EXPECT_EQ(
        Calls(),
        (std::vector<HalCall>{
            {"readMem16", 0x3E}, {"readMem16", 0x40}, {"readMem16", 0x42}, {"readMem16", 0x42}}));
}

// F and S take the board lock per batch of units; what reaches the HAL is
// still one single access per unit, in the same order, across batch ends.
TEST_F(MemoryCommandTest, LongFillsAndSearchesAcrossBatches) {
    // L259 is hexadecimal: 601 units, or two batches of 256 and a rest of 89.
    ASSERT_TRUE(Run("f16 0 L259 1 2 3"));
    std::vector<HalCall> writes;
    // The pattern must run on across batches. As 256 % 3 = 1, unit 256 gets the value 2; a pattern
    // restarted with the batch would write 1 there.
    for (uint32_t i = 0; i < 0x259; ++i)
        writes.push_back({"writeMem16", 2 * i, 1 + i % 3});
    EXPECT_EQ(Calls(), writes);

    // Matches on both sides of the batch ends at 100h and 200h, one of them
    // straddling it, a near miss whose second unit is at 200h, and a match
    // that ends past the range.
    SetMemory(0, std::string(0x300, 'x'));
    for (uint32_t at : {0x0u, 0xFFu, 0x101u, 0x1FDu, 0x2FFu})
        SetMemory(at, "AB");
    // Address 0x200 still holds 'x', so this 'A' makes the search read across the batch end and
    // then find no match.
    SetMemory(0x1FF, "A");
    ASSERT_TRUE(Run("s 0 L300 'AB'"));
    EXPECT_EQ(Output(), "Found: 00000000\nFound: 000000FF\nFound: 00000101\nFound: 000001FD\n"
                        "Found: 000002FF\n5 matches found.\n");
    std::vector<HalCall> reads;
    for (uint32_t p = 0; p < 0x300; ++p) {
        reads.push_back({"readMem8", p});
        // A second unit is read only where the first one matched. That happens at the five matches
        // and at the near miss, which makes 0x300 + 6 reads in all.
        if (gFakeBoard.memory[p] == 'A') reads.push_back({"readMem8", p + 1});
    }
    EXPECT_EQ(Calls(), reads);
}

// A search that stops at a page pause has read nothing past the match it was
// printing, and has let go of the board.
TEST_F(MemoryCommandTest, SearchStopsAtAPagePauseWithTheBoardReleased) {
    // Every byte matches, so each read prints a line and the page fills after a few reads.
    SetMemory(0, std::string(0x400, 'A'));
    gShell.haltLines = 3;
    EXPECT_FALSE(Run("s 0 L400 41", "\x1b"));
    // An assertion that ends the test, because back() below must not be called on an empty list.
    ASSERT_FALSE(Calls().empty());
    EXPECT_LT(Calls().size(), 8u);
    // The reads run from 0 upwards without a gap, so the last address is one less than their
    // number. A search that read its batch of 256 ahead would fail the limit above.
    EXPECT_EQ(Calls().back().a, static_cast<uint32_t>(Calls().size() - 1));
    EXPECT_EQ(tBoardLockDepth, 0);
}

TEST_F(MemoryCommandTest, ModifyModeKeys) {
    SetMemory(0x100, "\x11\x11\x22\x22\x33\x33");
    SetMemory(0xFE, "\x44\x44");
    const struct {
        const char* name;
        const char* line;
        // Some key strings are split into two literals because a hex escape takes every hex digit
        // that follows: "\x7f3" would not be a backspace and a 3.
        std::string keys;
        std::string output;
        std::vector<HalCall> writes;
        uint32_t next;
        // Bytes from the start to next, negative after stepping back: from 0x100 to 0xFE it is -2.
        // Next minus length thus gives the start again.
        int64_t length;
    } cases[] = {
        {"value then minus writes and steps back",
         "w 100",
         "12-q",
         "00000100:  1111  '..'>12-\n000000FE:  4444  'DD'>q\n",
         {{"writeMem16", 0x100, 0x12}},
         0xFE,
         -2},
        {"enter, space, tab and line feed step on",
         "w 100",
         "\r \t\nq",
         "00000100:  1111  '..'>\n00000102:  2222  '\"\"'>\n00000104:  3333  '33'>\n"
         "00000106:  0000  '..'>\n00000108:  0000  '..'>q\n",
         {},
         0x108,
         8},
        {"backspace erases a digit",
         "w 100",
         "12\x7f"
         "3 .",
         "00000100:  1111  '..'>12\b \b3\n00000102:  2222  '\"\"'>.\n",
         {{"writeMem16", 0x100, 0x13}},
         0x102,
         2},
        {"period and Q discard what was typed",
         "w 100",
         "55Q",
         "00000100:  1111  '..'>55Q\n",
         {},
         0x100,
         0},
        {"other keys ring the bell",
         "w 100",
         "xg\x7fq",
         "00000100:  1111  '..'>\a\aq\n",
         {},
         0x100,
         0},
        // PGDN is 224 then 81 ("Q"); F8 is 0 then 66 ("B"): neither half counts alone.
        {"extended keys are one key",
         "w 100",
         "\x1b[6~\x1b[19~1\rq",
         "00000100:  1111  '..'>\a\a1\n00000102:  2222  '\"\"'>q\n",
         {{"writeMem16", 0x100, 1}},
         0x102,
         2},
        {"values wider than the unit keep their low digits",
         "w8 100",
         "1234 q",
         "00000100:  11  '.'>1234\n00000101:  11  '.'>q\n",
         {{"writeMem8", 0x100, 0x34}},
         0x101,
         1},
    };
    for (const auto& c : cases) {
        // The last case switches W to 8 bits and every case moves the remembered address, so each
        // one begins from a reset state.
        ResetMemoryCommandState();
        ASSERT_TRUE(Run(c.line, c.keys)) << c.name;
        EXPECT_EQ(Output(), c.output) << c.name;
        // MODIFY mode also reads each unit to show it, so the writes are picked out before
        // comparing.
        std::vector<HalCall> writes;
        for (const HalCall& call : Calls())
            if (call.op.rfind("write", 0) == 0) writes.push_back(call);
        EXPECT_EQ(writes, c.writes) << c.name;
        EXPECT_EQ(gMemoryCommands.write.next, c.next) << c.name;
        EXPECT_EQ(gMemoryCommands.write.length, c.length) << c.name;
        // Puts back what the case wrote; the next one expects to see 1111 at 0x100 again.
        SetMemory(0x100, "\x11\x11\x22\x22\x33\x33");
    }
}

TEST_F(MemoryCommandTest, ModifyTakesAtMost63Digits) {
    const std::string digits(64, '1');
    ASSERT_TRUE(Run("w32 0", digits + "q"));
    // The 64th digit is not echoed but rings the bell. The q then discards the other 63, so the
    // one HAL call is the read that showed the old value.
    EXPECT_EQ(Output(), "00000000:  00000000  '....'>" + std::string(63, '1') + "\aq\n");
    EXPECT_TRUE(Calls().size() == 1u && Calls()[0].op == "readMem32");
}

TEST_F(MemoryCommandTest, ModifyThenPeriodReturnsToItsStart) {
    ASSERT_TRUE(Run("w 100", "--q"));
    // Two steps back of two bytes each lead from 0x100 to 0xFC and leave a length of -4. The
    // period below then starts at 0xFC + 4 = 0x100.
    EXPECT_EQ(gMemoryCommands.write.next, 0xFCu);
    ASSERT_TRUE(Run("w . 5"));
    EXPECT_EQ(Calls(), (std::vector<HalCall>{{"writeMem16", 0x100, 5}}));
}

TEST_F(MemoryCommandTest, HelpTexts) {
    ASSERT_TRUE(Run("d16 ?"));
    EXPECT_TRUE(
        OutputStartsWith("\n d   [StartAddr [EndAddr|Len]]\n d8  [StartAddr [EndAddr|Len]]\n"
                         " d16 [StartAddr [EndAddr|Len]]\n d32 [StartAddr [EndAddr|Len]]\n\n"
                         " Shows a memory dump starting at StartAddr.\n"))
        << Output();
    ASSERT_TRUE(Run("w ?"));
    EXPECT_TRUE(OutputStartsWith("\n w   [StartAddr [Data1 Data2 Data3 Data4 ...]]\n")) << Output();
    EXPECT_TRUE(Calls().empty());
}

// One process fills a range again and again while another, holding the board
// lock, checks it and writes a marker of its own: every batch of 256 units it
// finds is wholly of one fill, and nothing changes while it holds the lock.
TEST(MemoryBatchLock, TwoProcessesInterleaveOnlyAtWholeBatches) {
    BoardEnv env("fill");
    const uintptr_t handle = kSimulatedAttach.attach(0, false);
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(halSimulatedBlockShared());
    halInstallTransport(kSimulatedTransport, handle);
    // The stop flag is a register of the shared simulated board, because an ordinary variable set
    // by one process would not be seen by the other.
    constexpr uint32_t kStopReg = 0x20; // set when the filler may stop
    constexpr uint32_t kUnits = 0x2000; // 32 batches of 16-bit units
    constexpr uint32_t kBatch = 256;
    // The marker lies at unit 0x1234, inside the filled range, so a filler that ignored the lock
    // would overwrite it.
    constexpr uint32_t kMarker = 2 * 0x1234;
    constexpr int kHolds = 30;
    halWriteReg16(4, 1); // not a new block: the filler's attach keeps the registers
    // Cleared before the child starts, since its loop ends as soon as the register is not 0.
    halWriteReg16(kStopReg, 0);
    const pid_t filler = StartChild([] {
        // Ends the child after 60 seconds if the stop flag is never set, for instance because the
        // parent has died.
        alarm(60);
        // The child closes the lock it got from the parent and attaches for itself, so that the
        // two compete for the board as separate users.
        halCloseBoardLock();
        kSimulatedAttach.attach(0, true);
        const uintptr_t own = kSimulatedAttach.attach(0, false);
        if (own == 0 || !halSimulatedBlockShared()) return 10;
        halInstallTransport(kSimulatedTransport, own);
        for (int round = 0; halReadReg16(kStopReg) == 0; ++round) {
            // The value alternates from round to round, so a batch made up of two fills shows
            // mixed values. L2000 is the kUnits range in hexadecimal. The words are strings
            // because the command takes writable char pointers.
            std::string words[] = {"f16", "0", "L2000", round % 2 ? "2222" : "1111"};
            char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data()};
            ExprValue result;
            if (!CmdMemFill(4, argv, &result)) return 11;
        }
        return 0;
    });
    ASSERT_GT(filler, 0);
    int torn = 0, changed = 0;
    for (int hold = 0; hold < kHolds; ++hold) {
        // Leaves the filler some time without the lock, so that each hold meets it at another
        // point of its work.
        SleepMs(1);
        halLockBoard(true);
        std::vector<uint32_t> seen(kUnits);
        for (uint32_t u = 0; u < kUnits; ++u)
            seen[u] = halReadMem16(2 * u);
        for (uint32_t u = 0; u < kUnits; ++u)
            if (seen[u] != seen[u - u % kBatch]) ++torn;
        halWriteMem16(kMarker, 0xBEEF);
        // The lock is still held: this pause gives a filler that does not respect it time to
        // change something.
        SleepMs(1);
        for (uint32_t u = 0; u < kUnits; ++u)
            if (2 * u != kMarker && halReadMem16(2 * u) != seen[u]) ++changed;
        if (halReadMem16(kMarker) != 0xBEEF) ++changed;
        // The old value goes back before the lock is released. Otherwise the next hold could find
        // the marker in a batch not yet filled again and count it as torn.
        halWriteMem16(kMarker, seen[kMarker / 2]);
        halLockBoard(false);
    }
    halWriteReg16(kStopReg, 1);
    // A status of 10 means that the child could not attach to the shared board, 11 that a fill
    // failed.
    EXPECT_EQ(WaitChild(filler), 0);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(changed, 0);
    // The filler ran all the while: the range holds its fills, not zeros.
    EXPECT_NE(halReadMem16(0), 0u);
    // The transport is taken out of use before the attachment behind it is given up.
    halInstallTransport(kHalNullTransport, 0);
    kSimulatedAttach.attach(0, true);
}

} // namespace
