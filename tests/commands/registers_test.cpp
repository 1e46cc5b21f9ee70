/*
 * Runs the register and BAR commands as typed lines and checks three things for a statement: its
 * outcome, the exact console text and the HAL calls that reached the recording transport. Tests
 * seed registers in gFakeBoard, run lines through the fixture and, where it matters, read
 * gRegisterCommands to see what a command remembered. That remembered state (index, unit, cycle
 * counts) carries over from one statement to the next within a test, so the order of steps is part
 * of what is tested. The BAR test that needs mapped memory swaps the recording transport for the
 * emulated kernel driver and inspects the window's bytes directly.
 */
#include "commands/registers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "emulated/emulate.h"
#include "hal/config_block.h"
#include "hal/hal.h"
#include "hal/transport_driver.h"
#include "platform/driver_device.h"
#include "shell/output.h"
#include "tests/commands/command_test.h"

namespace {

TEST(GroupedBinaryTest, GroupsOfFourFor16And32Bits) {
    // The buffer has to hold the 32-bit form: 32 digits, seven dashes and the terminator, 40
    // characters.
    char text[kBinaryTextSize];
    EXPECT_STREQ(FormatGroupedBinary(text, 0x1234, 16), "0001-0010-0011-0100");
    // Eight-bit values come out as one run of digits without a dash, unlike the wider units.
    EXPECT_STREQ(FormatGroupedBinary(text, 0x81, 8), "10000001");
    EXPECT_STREQ(FormatGroupedBinary(text, 0, 8), "00000000");
    EXPECT_STREQ(FormatGroupedBinary(text, 0x80000001, 32),
                 "1000-0000-0000-0000-0000-0000-0000-0001");
    // 12345h needs 17 bits; the top one is dropped and 2345h is formatted.
    EXPECT_STREQ(FormatGroupedBinary(text, 0x12345, 16), "0010-0011-0100-0101"); // cut to 16 bits
}

class RegisterCommandTest : public CommandTest {
  protected:
    void SetUp() override {
        // The override replaces the base SetUp, so it must be called here; without it there is no
        // recording transport, command table or captured console.
        CommandTest::SetUp();
        // The commands' remembered index, unit and cycle counts are global and would otherwise
        // leak from one test into the next.
        ResetRegisterCommandState();
    }
};

TEST_F(RegisterCommandTest, GetAndSetWithUnitSizes) {
    gFakeBoard.registers[0x4C] = 0x1234;
    // The value differs at each width, so the output shows which unit was used: 81 for 8 bits,
    // 0081 for 16 and CAFE0081 for 32.
    gFakeBoard.registers[0x10] = 0xCAFE0081;
    // The steps form a chain: a bare "x" depends on the step before it. In "x 21t 5" the t marks a
    // decimal index, 21 = 15h, and the final "x" reads 15h because a write also updates the last
    // index. The decimal value is padded to three columns, hence the extra spaces before 5t.
    const std::vector<Step> steps = {
        {"x 4c", true, "[4C] > 1234  0001-0010-0011-0100b 4660t\n", {{"readReg16", 0x4C}}},
        {"x8 10", true, "[10] > 81  10000001b 129t\n", {{"readReg8", 0x10}}},
        // No index: the last index with the last unit size.
        {"x", true, "[10] > 81  10000001b 129t\n", {{"readReg8", 0x10}}},
        // An index resets the unit size to the default.
        {"x 10", true, "[10] > 0081  0000-0000-1000-0001b 129t\n", {{"readReg16", 0x10}}},
        {"x", true, "[10] > 0081  0000-0000-1000-0001b 129t\n", {{"readReg16", 0x10}}},
        // A suffix without an index applies to the last index.
        {"x32",
         true,
         "[10] > CAFE0081  1100-1010-1111-1110-0000-0000-1000-0001b 3405643905t\n",
         {{"readReg32", 0x10}}},
        // Writes pass the value unchanged; the line shows it cut to the unit.
        {"x 20 12345", true, "[20] < 2345\n", {{"writeReg16", 0x20, 0x12345}}},
        {"x8 20 1ff", true, "[20] < FF\n", {{"writeReg8", 0x20, 0x1FF}}},
        {"x32 20 1ff", true, "[20] < 000001FF\n", {{"writeReg32", 0x20, 0x1FF}}},
        {"x 21t 5", true, "[15] < 0005\n", {{"writeReg16", 0x15, 5}}},
        {"x", true, "[15] > 0005  0000-0000-0000-0101b   5t\n", {{"readReg16", 0x15}}},
    };
    ExpectSteps(steps);
}

TEST_F(RegisterCommandTest, ArgumentErrorsTouchNothing) {
    const char* kInvalid = "ERROR: Invalid/missing argument.\n";
    // The empty call lists require arguments to be rejected before any register access, also when
    // the index is good and only the data is bad.
    const std::vector<Step> steps = {
        {"x \"ab\"", false, kInvalid, {}},
        {"x 10 \"ab\"", false, kInvalid, {}},
        {"xa 1", false, kInvalid, {}},
        {"xb 1 2", false, kInvalid, {}},
    };
    ExpectSteps(steps);

    // Words the table does not list reach the handler directly.
    for (const char* w : {"xq", "x24", "x1", "x0"}) {
        // The handler takes writable char pointers, so the literal is copied into a local array
        // first.
        char word[8];
        snprintf(word, sizeof word, "%s", w);
        char index[] = "10";
        char* argv[] = {word, index};
        // This path bypasses Run, which normally clears the recorded calls.
        gFakeBoard.calls.clear();
        EXPECT_FALSE(CmdRegister(2, argv, nullptr)) << w;
        EXPECT_TRUE(gFakeBoard.calls.empty()) << w;
    }
}

TEST_F(RegisterCommandTest, UnitIsKeptOnceTheSuffixIsAcceptedIndexOnlyAfterOutput) {
    ASSERT_TRUE(Run("x 30"));
    // Bad index: neither unit nor index change.
    EXPECT_FALSE(Run("x8 \"a\""));
    // Units are kept in bytes: 2 is the 16-bit default that "x 30" selected, and the failed x8 has
    // not replaced it.
    EXPECT_EQ(gRegisterCommands.xUnit, 2);
    // Bad data: the suffix was accepted, the index is not taken.
    EXPECT_FALSE(Run("x8 40 \"a\""));
    EXPECT_EQ(gRegisterCommands.xUnit, 1);
    EXPECT_EQ(gRegisterCommands.xIndex, 0x30u);
    // The two halves now come from different statements: the 8-bit unit from the failed "x8 40",
    // the index 30h from the earlier "x 30".
    ASSERT_TRUE(Run("x"));
    EXPECT_EQ(Calls(), (std::vector<HalCall>{{"readReg8", 0x30}}));
}

TEST_F(RegisterCommandTest, FillWritesEveryValueEveryCycle) {
    // The arguments are index, cycle count, then data. "xf 10 2 1 2" therefore makes two passes
    // over the values 1 and 2, four writes in all. As with x, the transport gets the uncut value
    // (1FFh) while the listing shows it cut to the unit (FF).
    const std::vector<Step> steps = {
        {"xf 10 2 1 2",
         true,
         "\n\rCycle:00000001   REG[0010] < 0001 0002\rCycle:00000002   REG[0010] < 0001 0002\n",
         {{"writeReg16", 0x10, 1},
          {"writeReg16", 0x10, 2},
          {"writeReg16", 0x10, 1},
          {"writeReg16", 0x10, 2}}},
        {"xf8 1a 1 1ff 'A'",
         true,
         "\n\rCycle:00000001   REG[001A] < FF 41\n",
         {{"writeReg8", 0x1A, 0x1FF}, {"writeReg8", 0x1A, 0x41}}},
        {"xf32 4 1 12345678",
         true,
         "\n\rCycle:00000001   REG[0004] < 12345678\n",
         {{"writeReg32", 4, 0x12345678}}},
        // Units other than 2 and 4 write 8-bit values.
        {"xf24 4 1 1234",
         true,
         "\n\rCycle:00000001   REG[0004] < 34\n",
         {{"writeReg8", 4, 0x1234}},
         CmdRegisterFill},
    };
    ExpectSteps(steps);
}

TEST_F(RegisterCommandTest, FillAndRereadArgumentErrors) {
    // The message quotes the offending word as typed, quotes included. In "xf 10 1 2 'ab" the
    // first value is valid, yet nothing is written, so the whole data list must be parsed before
    // the first write.
    const std::vector<Step> steps = {
        {"xf 10 1", false, "ERROR: Not enough arguments.\n", {}},
        {"xf \"i\" 1 2", false, "ERROR: '\"i\"' isn't a valid register index.\n", {}},
        {"xf0 10 1 2", false, "ERROR: 'xf0' isn't a valid command.\n", {}, CmdRegisterFill},
        {"xf 10 \"c\" 2", false, "ERROR: '\"c\"' isn't a valid length.\n", {}},
        {"xf 10 1 2 'ab", false, "ERROR: ''ab' isn't a valid data parameter.\n", {}},
        {"xfb 10 1", false, "ERROR: Not enough arguments.\n", {}},
        {"xfb7 10 1 2", false, "ERROR: 'xfb7' isn't a valid command.\n", {}, CmdRegisterFillBurst},
        {"xr", false, "ERROR: Not enough arguments.\n", {}},
        {"xr \"i\"", false, "ERROR: '\"i\"' isn't a valid register index.\n", {}},
        {"xr12 10", false, "ERROR: 'xr12' isn't a valid command.\n", {}, CmdRegisterReread},
        {"xrb 10 \"c\"", false, "ERROR: '\"c\"' isn't a valid length.\n", {}},
    };
    ExpectSteps(steps);
}

TEST_F(RegisterCommandTest, RereadPrintsEachReadOrReadsSilently) {
    gFakeBoard.registers[0x10] = 0xABCD;
    const std::vector<HalCall> three(3, HalCall{"readReg16", 0x10});
    ASSERT_TRUE(Run("xr 10 3"));
    EXPECT_EQ(Output(), "\n         1: REG[0010h]=ABCDh\n         2: REG[0010h]=ABCDh"
                        "\n         3: REG[0010h]=ABCDh\n");
    EXPECT_EQ(Calls(), three);
    // Without cycles the last count is used; the 8-bit value still prints %2X.
    gFakeBoard.registers[0x12] = 0x5;
    // The count 3 comes from the previous "xr 10 3".
    ASSERT_TRUE(Run("xr8 12"));
    EXPECT_EQ(Calls(), std::vector<HalCall>(3, HalCall{"readReg8", 0x12}));
    EXPECT_TRUE(OutputStartsWith("\n         1: REG[0012h]= 5h\n")) << Output();
    // Without OUT on the console the reads are silent.
    gShell.consoleMask = kClassSet | kClassErr;
    // Masking OUT must suppress only the listing: the three reads still happen, since reading a
    // register can be the purpose of the command, and the closing line feed still appears.
    ASSERT_TRUE(Run("xr 10 3"));
    EXPECT_EQ(Calls(), three);
    EXPECT_EQ(Output(), "\n");
}

TEST_F(RegisterCommandTest, EndlessRereadStopsAtAPagePause) {
    gShell.haltLines = 5;
    // Zero cycles means re-read without end, so the run finishes through the ESC supplied as
    // keyboard input, and the statement reports failure.
    EXPECT_FALSE(Run("xr 10 0", "\x1b"));
    // Four lines and the first line feed of the fifth read make a page.
    EXPECT_EQ(Calls().size(), 5u);
    EXPECT_NE(Output().find("-- more [ESC to exit] --"), std::string::npos);
}

TEST_F(RegisterCommandTest, FillBurstCollectsEveryCycleIntoOneBurst) {
    ASSERT_TRUE(Run("xfb 10 2 5 6"));
    EXPECT_EQ(Output(), "\n\rCycle:00000001   REG[0010] < 0005 0006\n"
                        "\rCycle:00000002   REG[0010] < 0005 0006\n\n");
    // Two cycles of two values give one burst of four, where xf would make four separate writes.
    EXPECT_EQ(Calls(), (std::vector<HalCall>{{"writeRegBurst16", 0x10, 4}}));
    EXPECT_EQ(gFakeBoard.burstWritten, (std::vector<uint32_t>{5, 6, 5, 6}));

    ASSERT_TRUE(Run("xfb8 10 1 1ff 2"));
    EXPECT_EQ(Output(), "\n\rCycle:00000001   REG[0010] < 00FF 0002\n\n");
    EXPECT_EQ(Calls(), (std::vector<HalCall>{{"writeRegBurst8", 0x10, 2}}));
    // Burst data is cut to the unit before it reaches the transport: 1FFh arrives as FFh, whereas
    // xf8 passes 1FFh on whole. The listing keeps four digits even for 8-bit bursts.
    EXPECT_EQ(gFakeBoard.burstWritten, (std::vector<uint32_t>{0xFF, 2}));
}

TEST_F(RegisterCommandTest, ThirtyTwoBitBurstsPrintTheHalMessageAndTouchNothing) {
    EXPECT_FALSE(Run("xfb32 10 2 5"));
    EXPECT_EQ(Output(),
              "\n\rCycle:00000001   REG[0010] < 0005\n\rCycle:00000002   REG[0010] < 0005\n"
              "\nError: 32 bit register burst writes not supported\n");
    // The recording transport does have 32-bit burst slots that would record, so an empty list
    // shows the request was refused before reaching them. The fill lists its cycles first because
    // the values are collected before the burst is attempted.
    EXPECT_TRUE(Calls().empty());

    EXPECT_FALSE(Run("xrb32 10 3"));
    EXPECT_EQ(Output(), "\nError: 32 bit register burst reads not supported\n");
    EXPECT_TRUE(Calls().empty());
}

TEST_F(RegisterCommandTest, RereadBurstListsOneBurst) {
    ASSERT_TRUE(Run("xrb 40 2"));
    // The fake answers bursts with 100h, 101h and so on; the index stays 40h on each line because
    // a burst reads the same register repeatedly.
    EXPECT_EQ(Output(), "\n         1: REG[0040h]=0100h\n         2: REG[0040h]=0101h\n");
    EXPECT_EQ(Calls(), (std::vector<HalCall>{{"readRegBurst16", 0x40, 2}}));
    ASSERT_TRUE(Run("xrb8 40 1"));
    // The first burst value, 100h, cut to a byte is 00h.
    EXPECT_EQ(Output(), "\n         1: REG[0040h]=00h\n");
    EXPECT_EQ(Calls(), (std::vector<HalCall>{{"readRegBurst8", 0x40, 1}}));
    // XR shares the re-read state: index, unit and cycles.
    ASSERT_TRUE(Run("xrb 40 3"));
    ASSERT_TRUE(Run("xr 40"));
    EXPECT_EQ(Calls(), std::vector<HalCall>(3, HalCall{"readReg16", 0x40}));
}

TEST_F(RegisterCommandTest, BurstCyclesZeroBecomeOneLongBurstAndAreRemembered) {
    // With OUT enabled the read below would list more than 16 million lines.
    gShell.consoleMask = kClassErr; // no listing of the values
    ASSERT_TRUE(Run("xrb 40 0"));
    EXPECT_EQ(Calls(), (std::vector<HalCall>{{"readRegBurst16", 0x40, 0xFFFFFF}}));
    // The replacement count is stored, not the typed 0, so the next "xrb 40" without cycles
    // repeats the same long burst.
    EXPECT_EQ(gRegisterCommands.rereadCycles, 0xFFFFFFu);
    ASSERT_TRUE(Run("xrb 40"));
    EXPECT_EQ(Calls(), (std::vector<HalCall>{{"readRegBurst16", 0x40, 0xFFFFFF}}));

    ASSERT_TRUE(Run("xfb 40 0 1 2"));
    // The fill has its own, smaller replacement for 0: FFFFFh cycles, times two values, makes a
    // burst of 1FFFFEh.
    EXPECT_EQ(Calls(), (std::vector<HalCall>{{"writeRegBurst16", 0x40, 2 * 0xFFFFF}}));
    EXPECT_EQ(gRegisterCommands.fillCycles, 0xFFFFFu);
}

TEST_F(RegisterCommandTest, BurstTooLargeForMemoryFailsWithoutTouchingTheBoard) {
    // FFFFFFFF cycles of two values: more values than one burst can carry.
    gShell.consoleMask = kClassErr;
    // The product is 1FFFFFFFEh, which does not fit the 32-bit count; a wrapped product would look
    // like the plausible size FFFFFFFEh.
    EXPECT_FALSE(Run("xfb 40 ffffffff 1 2"));
    gShell.consoleMask = kClassAll;
    EXPECT_FALSE(Run("xfb 40 ffffffff 1 2"));
    // The error is the entire output even with every class enabled, so the size has to be checked
    // before any cycle is listed.
    EXPECT_EQ(Output(), "ERROR: cannot allocate enough CPU memory.\n");
    EXPECT_TRUE(Calls().empty());
}

TEST_F(RegisterCommandTest, BarTouchesNoMemoryOnWindowsThatAreNotMapped) {
    const char* kInvalid = "ERROR: Invalid/missing argument.\n";
    // The first number selects the BAR and is read as decimal, so 1f is malformed. 5 is a valid
    // number that fails only because it is not mapped, while 6 is out of range and counts as a bad
    // argument.
    const std::vector<Step> steps = {
        // The recording transport is no kernel driver: window 0 is not mapped.
        {"bar16 0 10", false, "ERROR: BAR0 is not mapped on this transport.\n", {}},
        {"bar 0 10 1234", false, "ERROR: BAR0 is not mapped on this transport.\n", {}},
        {"bar 5", false, "ERROR: BAR5 is not mapped on this transport.\n", {}},
        {"bar 6", false, kInvalid, {}},
        {"bar", false, kInvalid, {}},
        {"bar 1f", false, kInvalid, {}}, // decimal
        {"bar 0 \"i\"", false, kInvalid, {}},
        {"bar 0 10 \"d\"", false, kInvalid, {}},
        {"bar7 0 10", false, kInvalid, {}, CmdBar},
    };
    ExpectSteps(steps);
}

TEST_F(RegisterCommandTest, BarReadsAndWritesWindowZeroOfTheKernelDriver) {
    // The destructor puts the device and the configuration back even when an ASSERT leaves the
    // test early.
    struct Restore {
        hxHclData config = gHclData;
        ~Restore() {
            driverUseDevice(nullptr);
            gHclData = config;
        }
    } restore;
    gHclData.halFlags = hxfINTERFACE_IND;
    gHclData.physBaseAddress = 0;
    gHclData.physRegOffset = 0x10;
    // The emulated device must be in place before the controller is acquired, because the window
    // used below comes from that acquisition.
    driverUseDevice(&kEmulatedDriverDevice);
    halInstallTransport(kHalNullTransport, 0);
    // This has to be an ASSERT: the handle is dereferenced right after it.
    ASSERT_EQ(halAcquireController(), 1u);
    uint8_t* const window = reinterpret_cast<uint8_t*>(halControllerHandle());
    // Low byte first: 34h at 10h and 12h at 11h read back as the 16-bit value 1234h.
    window[0x10] = 0x34;
    window[0x11] = 0x12;

    // The call lists are empty because the recording transport is not installed here; the window's
    // bytes are the evidence instead. After ABCDh is written at 10h, "bar8 0 11" finds its high
    // byte ABh.
    const std::vector<Step> steps = {
        {"bar16 0 10", true, "BAR0 [10] > 1234  0001-0010-0011-0100b 4660t\n", {}},
        {"bar 0 10 abcd", true, "BAR0 [10] < ABCD\n", {}},
        {"bar8 0 11", true, "BAR0 [11] > AB  10101011b 171t\n", {}},
        // No index: the last BAR index with the last BAR unit size.
        {"bar 0", true, "BAR0 [11] > AB  10101011b 171t\n", {}},
        {"bar8 0 12 1ff", true, "BAR0 [12] < FF\n", {}},
        {"bar32 0 14 12345678", true, "BAR0 [14] < 12345678\n", {}},
        {"bar32 0",
         true,
         "BAR0 [14] > 12345678  0001-0010-0011-0100-0101-0110-0111-1000b 305419896t\n",
         {}},
        {"bar 1 10", false, "ERROR: BAR1 is not mapped on this transport.\n", {}},
    };
    ExpectSteps(steps);
    EXPECT_EQ(window[0x10], 0xCD);
    EXPECT_EQ(window[0x11], 0xAB);
    EXPECT_EQ(window[0x12], 0xFF);
    // The 8-bit write of 1FFh to 12h must not spill its ninth bit into the neighbouring byte.
    EXPECT_EQ(window[0x13], 0x00);
    EXPECT_EQ(window[0x14], 0x78);
    EXPECT_EQ(window[0x17], 0x12);

    // Another transport in its place: window 0 is no longer mapped.
    halInstallTransport(kRecordingTransport, 1);
    // The mapping is checked on each command, so a window that worked a moment ago is refused once
    // the transport changes.
    EXPECT_FALSE(Run("bar 0 10"));
}

TEST_F(RegisterCommandTest, HelpShowsTheWordUpToItsSuffix) {
    // The 16 is stripped from the typed word before the help is built; otherwise the lines would
    // start with xf16 and xf168.
    ASSERT_TRUE(Run("xf16 ?"));
    EXPECT_TRUE(OutputStartsWith("\n xf   Index Cycles Data1 [Data2 Data3 Data4 ...]\n"
                                 " xf8  Index Cycles Data1 [Data2 Data3 Data4 ...]\n"))
        << Output();
    ASSERT_TRUE(Run("xrb ?"));
    EXPECT_TRUE(OutputStartsWith("\n xrb   Index [Cycles]\n xrb8  Index [Cycles]\n")) << Output();
    ASSERT_TRUE(Run("x ?"));
    EXPECT_TRUE(OutputStartsWith("\n XA\n XB\n")) << Output();
    ASSERT_TRUE(Run("bar32 ?"));
    EXPECT_TRUE(OutputStartsWith("\n BAR8  n [Index [Data]]\n")) << Output();
    EXPECT_TRUE(Calls().empty());
}

} // namespace
