#include "expr/set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chipdef/chipdef.h"
#include "expr/evaluator.h"
#include "expr/tokens.h"
#include "expr/variables.h"
#include "shell/execute.h"
#include "shell/output.h"
#include "tests/commands/command_test.h"
#include "tests/expr/token_fixture.h"

namespace {

class SetCommandTest : public TokenFixture {
  protected:
    // Whole lines through ExecuteLine (the assignment form), output compared.
    bool Line(const std::string& line) {
        // The argument slots point at this fixture's own buffers during the call and are set back
        // to null below, so no pointer into a destroyed fixture remains.
        for (int i = 0; i < kMaxArgs; ++i)
            gArgs.arg[i] = lineArgs_[i];
        std::string output;
        ConsoleUseMemory("", &output);
        gFakeBoard.calls.clear();
        const bool ok = ExecuteLine(line.data(), static_cast<int>(line.size()));
        ConsoleFlush();
        lineOutput_ = output;
        for (int i = 0; i < kMaxArgs; ++i)
            gArgs.arg[i] = nullptr;
        return ok;
    }
    std::string lineOutput_;
    char lineArgs_[kMaxArgs][kArgSize] = {};
};

// Numbers without a suffix are hexadecimal, so 14 is written as 20. The bit-field step cuts Fh to
// two bits, 3, shifts them to bits 3:2 and merges them into 00F0h, giving 00FCh; the step after it
// reads that value back. Failing steps expect no bus call.
TEST_F(SetCommandTest, RegisterForms) {
    gFakeBoard.registers[0x12] = 0x00F0;
    const std::vector<Step> steps = {
        // A number literal is a register index.
        {"set 28 14", true, "REG[0028h] <- 0014h (20t)\n", {{"writeReg16", 0x28, 0x14}}},
        {"set reg32[28] 1", true, "REG[0028h] <- 00000001h (1t)\n", {{"writeReg32", 0x28, 1}}},
        {"set reg[0012h-b3:2] f",
         true,
         "REG[0012h-b3:2] UNKNOWN <- 0003h (3t)\n",
         {{"readReg16", 0x12}, {"writeReg16", 0x12, 0xFC}}},
        {"set 12", true, "REG[0012h] = 00FCh (252t)\n", {{"readReg16", 0x12}}},
        // The caret of a later argument ignores the characters the rewrite added.
        {"set 28 \"x\"", false, "        ^\nERROR: Cannot use string value.\n", {}},
        {"set 28 (1", false, "        ^\nERROR: Parenthesis mismatch.\n", {}},
        {"set reg[] 1", false, "        ^\nERROR: Missing contents in brackets.\n", {}},
        {"set 1 2 3", false, "ERROR: Too many arguments.\n", {}},
    };
    ExpectSteps(steps);
}

// A caret stands one blank further right than the offset in the typed line: the 3 of 321t is at
// offset 8 and gets nine blanks. A quoted number is decimal, so "16" stores 16, not 16h. Setting
// RAND to 1 seeds the sequence and the next row reads 1 * 16807 = 41A7h, so these two rows must
// stay in order.
TEST_F(SetCommandTest, FeatureRangeAndStep) {
    const struct {
        const char* line;
        bool ok;
        const char* output;
    } cases[] = {
        {"set hdp 320t", true, "hdp (REG[0144h-b8:0]) <- 320\n"},
        {"set hdp 321t", false, "         ^\nERROR: Must be aligned by 2!\n"},
        {"set hdp 2000t", false, "         ^\nERROR: Must be between 16 and 1024!\n"},
        {"set hdp \"abc\"", false, "         ^\nERROR: Not a number.\n"},
        {"set hdp \"16\"", true, "hdp (REG[0144h-b8:0]) <- 16\n"},
        {"set nosuch 1", false, "     ^\nERROR: Unknown feature or token.\n"},
        {"set argn 1", false, "     ^\nERROR: ARGN is read-only and cannot be set.\n"},
        {"set retval 1", false, "     ^\nERROR: RETVAL does not exist (only in script files).\n"},
        {"set rand 1", true, "RAND = 1h (1t)\n"},
        {"set rand", true, "RAND = 41A7h (16807t)\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.line), c.ok) << c.line;
        EXPECT_EQ(Output(), c.output) << c.line;
    }
    EXPECT_EQ(gFakeBoard.registers[0x144] & 0x1FF, 7u); // (16 - 2) / 2 from the last write
}

// The sum is hexadecimal, 10h + 2 = 12h. The listing follows the order of creation, $x before $n,
// and the caret for 1+ lies just past the end of the line.
TEST_F(SetCommandTest, VariablesAndListing) {
    const std::vector<Step> steps = {
        {"set", true, "No user variables were found.\n", {}},
        {"set $x \"abc\"", true, "$x = \"abc\"\n", {}},
        {"set $x", true, "$x = \"abc\"\n", {}},
        {"set $n 10+2", true, "$n = 12h (18t)\n", {}},
        {"set", true, "$x = \"abc\"\n$n = 12h (18t)\n", {}},
        {"set $none", false, "     ^\nERROR: Variable does not exist.\n", {}},
        {"set $y 1+", false, "          ^\nERROR: Expected an expression here.\n", {}},
    };
    ExpectSteps(steps);
}

// The mask silences the printing only; the register write still takes place.
TEST_F(SetCommandTest, HiddenWhenClassSetIsOff) {
    gShell.consoleMask = kClassAll & ~kClassSet;
    EXPECT_TRUE(Run("set 28 14"));
    EXPECT_EQ(Output(), "");
    EXPECT_EQ(Calls(), (std::vector<HalCall>{{"writeReg16", 0x28, 0x14}}));
}

TEST_F(SetCommandTest, HelpUsesTheCommandWord) {
    EXPECT_TRUE(Run("set ?"));
    EXPECT_TRUE(
        OutputStartsWith("\n set token    [expression]\n"
                         " set 28       14                          = Sets REG[28] to 14h\n"));
    EXPECT_NE(
        Output().find(" expression - Value to write to token or period (.) to prompt user.\n"),
        std::string::npos);
}

// The command on the right runs first. h 0 prints the new setting 0 but hands over the previous
// one, so register 28h receives the 20 from the first line. With an unknown target the command has
// already run, so its output precedes the error.
TEST_F(SetCommandTest, AssignmentFormWritesTokens) {
    ASSERT_TRUE(Line("h 20"));
    ASSERT_TRUE(Line("28 = h 0"));
    EXPECT_EQ(lineOutput_, "Current Halt setting: 0 lines\nREG[0028h] <- 0014h (20t)\n");
    EXPECT_EQ(gFakeBoard.calls, (std::vector<HalCall>{{"writeReg16", 0x28, 20}}));
    EXPECT_FALSE(Line("nosuch = h 0"));
    EXPECT_EQ(lineOutput_, "Current Halt setting: 0 lines\n ^\nERROR: Unknown feature or token.\n");
}

// Without hardware mode hdp lives in the configuration copy and can still be set and read. 320 is
// stored as 320 / 2 - 1 = 159 = 9Fh, which the last step reads back.
TEST_F(SetCommandTest, NoCardKeepsFeaturesAndRefusesRegisters) {
    gShell.cardPresent = false;
    SetChipDefHardwareMode(false);
    const std::vector<Step> steps = {
        {"set 28 14", false, "     ^\nERROR: The LCD controller was not acquired (/nocard).\n", {}},
        {"set disp[0]",
         false,
         "     ^\nERROR: The LCD controller was not acquired (/nocard).\n",
         {}},
        {"set hdp 320t", true, "hdp (REG[0144h-b8:0]) <- 320\n", {}},
        {"set hdp", true, "hdp (REG[0144h-b8:0]) = 9Fh (320 pixels)\n", {}},
    };
    ExpectSteps(steps);
}

// The second argument of Run is the typed reply. Display memory offers no prompt, so a period
// there gives just the error.
TEST_F(SetCommandTest, PromptForAFeature) {
    EXPECT_TRUE(Run("set hdp .", "322t\n"));
    EXPECT_NE(Output().find("  hdp = MIN:16, MAX:1024, STEP:2\n"), std::string::npos) << Output();
    EXPECT_NE(Output().find("New NUMB"), std::string::npos);
    EXPECT_NE(Output().find("hdp (REG[0144h-b8:0]) <- 322\n"), std::string::npos);
    EXPECT_FALSE(Run("set disp[0] .", ""));
    EXPECT_EQ(Output(), "ERROR: Not supported.\n");
}

// The first reply picks a bit, the empty one answers the feature prompt that follows. EFh is shown
// as (239 + 1) * 2 = 480 pixels.
TEST_F(SetCommandTest, PromptForARegisterBit) {
    gFakeBoard.registers[0x144] = 0x00EF;
    // Bit 3 belongs to hdp, which is then described and prompted for.
    EXPECT_TRUE(Run("set reg[0144h] .", "3\n\n"));
    const std::string& out = Output();
    EXPECT_EQ(out.rfind("REG[0144h] LCD1 Horizontal Display Period Register\n"
                        "Current=00EFh, Default=00EFh.\n"
                        "+--------+",
                        0),
              0u)
        << out;
    const size_t prompt = out.find("\nSelect bit location>");
    const size_t feature = out.find("\n=set hdp .\nLCD1 Horizontal Display Period\n");
    ASSERT_NE(prompt, std::string::npos) << out;
    ASSERT_NE(feature, std::string::npos) << out;
    EXPECT_LT(prompt, feature);
    EXPECT_NE(out.find("\n  hdp = (EFh + 1) * 2\n  hdp = 1E0h (480 pixels)\n"
                       "  hdp = MIN:16, MAX:1024, STEP:2\nNew NUMB pixels in hexidecimal>"),
              std::string::npos)
        << out;
    EXPECT_TRUE(Run("set reg[0144h] .", "12\n"));
    EXPECT_NE(Output().find("ERROR: No feature exists at that bit location.\n"), std::string::npos);
    // Register 12h has no description to prompt from, although RegisterForms can write it
    // directly.
    EXPECT_FALSE(Run("set reg[0012h] .", ""));
    EXPECT_EQ(Output(), "ERROR: Not a valid register.\n");
}

} // namespace
