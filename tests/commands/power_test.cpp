/*
 * Checks the power state, PLL and frame transfer commands against a fake board whose registers,
 * read answers and timeouts each test sets up. The expected register accesses are compared in
 * order, because a power change goes through the states one at a time with a check or a wait
 * between them. The fixture resets the remembered display port and restores the chip
 * configuration, which the PLL test changes. The last test sends whole lines through ExecuteLine,
 * since the frame transfer follows a statement and is not part of the command.
 */
#include "commands/power.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chipdef/chipdef.h"
#include "shell/execute.h"
#include "tests/commands/command_test.h"

namespace {

using CallList = std::vector<HalCall>;

// The low two bits hold the state: 0 is sleep, 1 standby A, 2 standby B and 3 normal. Bit 8 is
// polled for the PLL lock, and bits 3 to 7 must clear before memory accesses count as ended.
constexpr uint32_t kPowerSave = 0x2C;
constexpr uint32_t kClockSource = 0x28;
constexpr uint32_t kSdramStatus = 0x94;
// Bits 8 to 11 (0x0F00) are the display port setting that sleep saves and clears.
constexpr uint32_t kDisplayMode1 = 0x604;

class PowerCommandTest : public CommandTest {
  protected:
    void SetUp() override {
        CommandTest::SetUp();
        ResetPowerCommandState();
        saved_ = TheChipDef().Config();
    }
    void TearDown() override {
        // The configuration belongs to a shared object, so a clkiHz left by the PLL test would
        // reach later tests.
        TheChipDef().Config() = saved_;
        CommandTest::TearDown();
    }
    hxHclData saved_;
};

TEST_F(PowerCommandTest, NormFromSleepWaitsForPllAndMemoryAndRestoresThePort) {
    gFakeBoard.registers[kPowerSave] = 0;
    gFakeBoard.registers[kClockSource] = 2; // the system clock from the PLL
    // Stands for the value an earlier sleep would have saved; the command has to put it back.
    gPowerCommands.savedDisplayPort = 0x0300;
    EXPECT_TRUE(Run("power norm"));
    EXPECT_EQ(Output(), "");
    // The state goes 0, 1, 2, 3, with a read of the register before each move to check where the
    // board is. The PLL must lock before state 1 is left, and memory must be ready before the port
    // bits return. Normal mode is set last.
    const CallList expected = {
        {"readReg16", kPowerSave},
        {"readReg16", kPowerSave},
        {"readReg16", kClockSource},
        {"modifyReg16", kPowerSave, 3, 1},
        {"waitRegBitsSet", kPowerSave, 0x100, 5000, 0},
        {"readReg16", kPowerSave},
        {"modifyReg16", kPowerSave, 3, 2},
        {"waitRegBitsSet", kSdramStatus, 1, 5000, 0},
        {"readReg16", kPowerSave},
        {"modifyReg16", kDisplayMode1, 0x0F00, 0x0300},
        {"modifyReg16", kPowerSave, 3, 3},
    };
    EXPECT_EQ(Calls(), expected);
}

TEST_F(PowerCommandTest, SleepFromNormSavesThePortAndWaitsForMemoryAccesses) {
    gFakeBoard.registers[kPowerSave] = 3;
    gFakeBoard.registers[kDisplayMode1] = 0x1234;
    EXPECT_TRUE(Run("POWER Sleep"));
    // The way down runs in the opposite order: the port is switched off and memory accesses run
    // out while the board is still in state 3, and only then come 2, 1 and 0.
    const CallList expected = {
        {"readReg16", kPowerSave},
        {"readReg16", kPowerSave},
        {"readReg16", kDisplayMode1},
        {"clearBitsReg16", kDisplayMode1, 0x0F00},
        {"waitRegBitsClear", kPowerSave, 0xF8, 5000, 0},
        {"modifyReg16", kPowerSave, 3, 2},
        {"readReg16", kPowerSave},
        {"modifyReg16", kPowerSave, 3, 1},
        {"readReg16", kPowerSave},
        {"modifyReg16", kPowerSave, 3, 0},
    };
    EXPECT_EQ(Calls(), expected);
    // Only the port bits were cleared: 0x1234 without 0x0200 is 0x1034.
    EXPECT_EQ(gFakeBoard.registers[kDisplayMode1], 0x1034u);
    // Back up without the PLL: no lock wait, and the port bits come back.
    gFakeBoard.registers[kClockSource] = 0;
    EXPECT_TRUE(Run("power norm"));
    EXPECT_EQ(gFakeBoard.registers[kDisplayMode1], 0x1234u);
    // The wait for memory on the other status register is still allowed, so only waits on
    // kPowerSave are ruled out.
    for (const HalCall& call : Calls())
        EXPECT_FALSE(call.op == "waitRegBitsSet" && call.a == kPowerSave);
}

TEST_F(PowerCommandTest, Failures) {
    struct Case {
        const char* line;
        uint32_t state;
        std::vector<uint32_t> stateReads; // what POWER_SAVE reads answer first
        // 0 makes the first wait time out; -1 lets them all succeed.
        int waitsBeforeTimeout;
        const char* output;
        // A failed change is not undone. The PLL and DRAM waits follow the write of the new state,
        // so those rows end one state further on; the wait in "power sleep" comes before any write
        // and leaves 3.
        uint32_t finalState;
    };
    // The scripted reads make the board appear to be in the wrong state. With 0, 0, 1, 1 the first
    // three reads fit the way up, but the fourth still answers 1 after state 2 was written, so the
    // standby B check fails.
    const Case cases[] = {
        {"power", 3, {}, -1, "ERROR: Invalid/missing argument.\n", 3},
        {"power x", 3, {}, -1, "ERROR: Invalid/missing argument.\n", 3},
        {"power a b", 3, {}, -1, "ERROR: Invalid/missing argument.\n", 3},
        {"power b", 2, {}, -1, "ERROR: Already in requested power state.\n", 2},
        {"power norm", 0, {}, 0, "ERROR: PLL lock timeout", 1},
        {"power norm", 1, {}, 0, "ERROR: DRAM ready timeout", 2},
        {"power sleep", 3, {}, 0, "ERROR: Timeout while waiting for memory accesses to end", 3},
        {"power norm", 0, {0, 1}, -1, "ERROR: Not currently in sleep mode", 0},
        {"power norm", 1, {1, 2}, -1, "ERROR: Not currently in standby A mode", 1},
        {"power norm", 0, {0, 0, 1, 1}, -1, "ERROR: Not currently in standby B mode", 2},
        {"power a", 3, {3, 0}, -1, "ERROR: Not currently in normal mode", 3},
    };
    for (const Case& c : cases) {
        // A fresh board for each row, so that scripted answers a failed command did not use up
        // cannot reach the next one.
        gFakeBoard = FakeBoard{};
        gFakeBoard.registers[kPowerSave] = c.state;
        // The PLL has to be the clock source, or "power norm" from sleep would skip the lock wait
        // that one row lets time out.
        gFakeBoard.registers[kClockSource] = 2;
        gFakeBoard.waitsBeforeTimeout = c.waitsBeforeTimeout;
        gFakeBoard.scripted[kPowerSave].assign(c.stateReads.begin(), c.stateReads.end());
        EXPECT_FALSE(Run(c.line)) << c.line;
        EXPECT_EQ(Output(), c.output) << c.line;
        EXPECT_EQ(gFakeBoard.registers[kPowerSave] & 3, c.finalState) << c.line;
    }
}

TEST_F(PowerCommandTest, PllReportsAndWarns) {
    struct Case {
        const char* line;
        uint32_t clki;
        bool ok;
        std::string output;
    };
    const char* const kClkiWarning = "WARNING: CLKI is not configured to 32.768 kHz for PLL.\n";
    const char* const kLimitsWarning = "WARNING: PLL programming violates hardware spec.\n"
                                       "         Setting V-Divide=8 and VCO Kv=2\n";
    // Kept as std::string so that the rows can append them to a literal with +.
    const std::string clki = kClkiWarning, limits = kLimitsWarning;
    // The rows share one board: the plain "pll" reports the 40 MHz set by the row before it.
    // Warnings do not make the command fail, so those rows still expect true.
    const Case cases[] = {
        {"pll 1 2", 27000000, false, "ERROR: Invalid/missing argument.\n"},
        {"pll 40", 27000000, true, "PLL = 40.000 MHz\n" + clki},
        // A numeric expression is taken as decimal megahertz.
        {"pll 28t+12t", 27000000, true, "PLL = 40.000 MHz\n" + clki},
        {"pll", 27000000, true, "PLL = 40.000 MHz\n" + clki},
        // The nearest multiplier of the 32.768 kHz input.
        {"pll 40KHz", 32768, true, "PLL = 38.816 KHz\n"},
        {"pll 200", 32768, true, "PLL = 1.240 MHz\n" + limits},
    };
    for (const Case& c : cases) {
        TheChipDef().Config().clkiHz = c.clki;
        EXPECT_EQ(Run(c.line), c.ok) << c.line;
        EXPECT_EQ(Output(), c.output) << c.line;
    }
}

TEST_F(PowerCommandTest, LftSetsTheModeAndReportsIt) {
    struct Case {
        const char* line;
        bool before;
        bool ok;
        const char* output;
        bool after;
    };
    const Case cases[] = {
        {"lft", false, true, "LFT = OFF\n", false},
        {"lft on", false, true, "LFT = ON\n", true},
        {"LFT Off", true, true, "LFT = OFF\n", false},
        {"lft maybe", true, false, "ERROR: Invalid/missing argument.\n", true},
        {"lft on off", false, false, "ERROR: Invalid/missing argument.\n", false},
        {"lft ?", true, true,
         "\n LFT ON   - enable frame transfers after every command is executed\n"
         " LFT OFF  - to disable this feature\n\n Sets the \"LCD Frame Transfer\" mode\n"
         " LFT is intended only for parallel/serial LCD interfaces.\nLFT = ON\n",
         true},
    };
    for (const Case& c : cases) {
        // Starting from a known mode shows that a bad line changes nothing: "lft on off" leaves it
        // off although its first word is valid.
        gShell.lftAfterCommand = c.before;
        EXPECT_EQ(Run(c.line), c.ok) << c.line;
        EXPECT_EQ(Output(), c.output) << c.line;
        EXPECT_EQ(gShell.lftAfterCommand, c.after) << c.line;
        // Changing the mode touches no hardware by itself.
        EXPECT_TRUE(Calls().empty()) << c.line;
    }
}

// While LFT is on every completed statement ends with the frame transfer:
// three reads of the display port status when a port is active.
TEST_F(PowerCommandTest, FrameTransferFollowsEveryCompletedStatement) {
    struct Case {
        bool lft;
        const char* line;
        size_t transfers;
    };
    const Case cases[] = {
        {false, "x 20", 0},
        {true, "x 20", 1},
        {true, "x 20; x 22", 2},
        {true, "x 20; x zz; x 22", 1}, // the failing statement and the rest do not
    };
    std::string output;
    static char storage[kMaxArgs][kArgSize];
    // Gives each argument slot a buffer for ExecuteLine to work with; the slots are set back to
    // null at the end.
    for (int i = 0; i < kMaxArgs; ++i)
        gArgs.arg[i] = storage[i];
    for (const Case& c : cases) {
        gFakeBoard = FakeBoard{};
        gFakeBoard.registers[kDisplayMode1] = 0x1000; // LCD1
        gShell.lftAfterCommand = c.lft;
        ConsoleUseMemory("", &output);
        ExecuteLine(c.line, static_cast<int>(strlen(c.line)), nullptr);
        size_t statusReads = 0;
        // Only reads of the display port register count, which leaves out the accesses the x
        // commands make themselves.
        for (const HalCall& call : gFakeBoard.calls)
            if (call == HalCall{"readReg16", kDisplayMode1}) ++statusReads;
        EXPECT_EQ(statusReads, 3 * c.transfers) << c.line;
    }
    // The console was writing into the local string, so it is turned back to the standard streams
    // before that string goes out of scope.
    ConsoleUseFds(0, 1);
    for (int i = 0; i < kMaxArgs; ++i)
        gArgs.arg[i] = nullptr;
}

} // namespace
