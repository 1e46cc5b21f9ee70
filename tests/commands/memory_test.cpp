#include "commands/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/commands/command_test.h"

namespace {

class MemoryCommandTest : public CommandTest {
  protected:
    void SetUp() override {
        CommandTest::SetUp();
        ResetMemoryCommandState();
    }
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
    EXPECT_EQ(Calls(), Reads("readMem8", 0, 1, 256));
    EXPECT_EQ(std::count(Output().begin(), Output().end(), '\n'), 16);
    EXPECT_TRUE(OutputStartsWith("00_0000:  ")) << Output();
    ASSERT_TRUE(Run("d"));
    EXPECT_TRUE(OutputStartsWith("00_0100:  ")) << Output();
    ASSERT_TRUE(Run("d ."));
    EXPECT_TRUE(OutputStartsWith("00_0100:  ")) << Output();
    ASSERT_TRUE(Run("d .."));
    EXPECT_TRUE(OutputStartsWith("00_0000:  ")) << Output();
    // Each memory command keeps its own unit size.
    ASSERT_TRUE(Run("d16 0 L1"));
    ASSERT_TRUE(Run("d 0 L1"));
    EXPECT_EQ(Calls(), (std::vector<HalCall>{{"readMem16", 0}}));
    ASSERT_TRUE(Run("r 0"));
    EXPECT_EQ(Calls(), (std::vector<HalCall>{{"readMem16", 0}}));
    ASSERT_TRUE(Run("r8 0"));
    ASSERT_TRUE(Run("d 0 L1"));
    EXPECT_EQ(Calls(), (std::vector<HalCall>{{"readMem16", 0}}));
}

TEST_F(MemoryCommandTest, DumpStopsAtAPagePause) {
    gShell.haltLines = 3;
    EXPECT_FALSE(Run("d 0 L100", "\x1b"));
    EXPECT_EQ(Calls(), Reads("readMem8", 0, 1, 48));
    EXPECT_EQ(gMemoryCommands.dump.next, 0u);
}

TEST_F(MemoryCommandTest, ArgumentErrors) {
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
    EXPECT_EQ(gMemoryCommands.dump.length, 256);
}

TEST_F(MemoryCommandTest, ReadLinesAndTheRememberedAddress) {
    SetMemory(0x100, "AB\x01\x02WXYZ");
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
    EXPECT_EQ(gMemoryCommands.write.next, 0x106u);
    EXPECT_EQ(gMemoryCommands.write.length, 6);
    // Without arguments W goes on at the next address (in MODIFY mode).
    ASSERT_TRUE(Run("w", "q"));
    EXPECT_EQ(Output(), "00000106:  0000  '..'>q\n");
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
             std::vector<HalCall> calls;
             for (uint32_t p = 0x10; p <= 0x1F; ++p)
                 calls.push_back({"readMem8", p});
             calls.push_back({"readMem8", 0x20});
             return calls;
         }()},
    };
    ExpectSteps(steps);
    EXPECT_EQ(gMemoryCommands.search.next, 0x20u);
    SetMemory(0x40, "\x34\x12\x78\x56");
    ASSERT_TRUE(Run("s16 3e L3 1234 5678"));
    EXPECT_EQ(Output(), "Found: 00000040\n1 matches found.\n");
    EXPECT_EQ(
        Calls(),
        (std::vector<HalCall>{
            {"readMem16", 0x3E}, {"readMem16", 0x40}, {"readMem16", 0x42}, {"readMem16", 0x42}}));
}

TEST_F(MemoryCommandTest, ModifyModeKeys) {
    SetMemory(0x100, "\x11\x11\x22\x22\x33\x33");
    SetMemory(0xFE, "\x44\x44");
    const struct {
        const char* name;
        const char* line;
        std::string keys;
        std::string output;
        std::vector<HalCall> writes;
        uint32_t next;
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
        ResetMemoryCommandState();
        ASSERT_TRUE(Run(c.line, c.keys)) << c.name;
        EXPECT_EQ(Output(), c.output) << c.name;
        std::vector<HalCall> writes;
        for (const HalCall& call : Calls())
            if (call.op.rfind("write", 0) == 0) writes.push_back(call);
        EXPECT_EQ(writes, c.writes) << c.name;
        EXPECT_EQ(gMemoryCommands.write.next, c.next) << c.name;
        EXPECT_EQ(gMemoryCommands.write.length, c.length) << c.name;
        SetMemory(0x100, "\x11\x11\x22\x22\x33\x33");
    }
}

TEST_F(MemoryCommandTest, ModifyTakesAtMost63Digits) {
    const std::string digits(64, '1');
    ASSERT_TRUE(Run("w32 0", digits + "q"));
    EXPECT_EQ(Output(), "00000000:  00000000  '....'>" + std::string(63, '1') + "\aq\n");
    EXPECT_TRUE(Calls().size() == 1u && Calls()[0].op == "readMem32");
}

TEST_F(MemoryCommandTest, ModifyThenPeriodReturnsToItsStart) {
    ASSERT_TRUE(Run("w 100", "--q"));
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

} // namespace
