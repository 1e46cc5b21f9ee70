/*
 * Runs the INIT command against a recording board and compares the exact HAL calls it causes. The
 * fixture rewrites the global configuration so that reset, registers and panels each leave a
 * recognisable trace. The expected traces are kept as separate pieces, which Steps joins in the
 * order the HAL performs them. Other tests look at the option bits parsed from the words, at
 * refusals that must happen before the board is touched, at HAL errors and at the help text.
 * Whoever edits the configuration must reseal it before a run that reaches the HAL, or the CRC
 * check fails.
 */
#include "display/init.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hal/config_block.h"
#include "hal/hal.h"
#include "shell/dispatch.h"
#include "tests/commands/command_test.h"
#include "tests/hal/config_edit.h"

namespace {

using Calls = std::vector<HalCall>;

// INIT against the recording board with a small configuration whose every
// step leaves a trace: a reset the configuration allows, two register table
// entries, a sequence on each panel and the memory clear.
class InitTest : public CommandTest {
  protected:
    // The configuration is a global, so a full copy is taken before the first edit. Reseal comes
    // last because the CRC has to match the finished contents.
    void SetUp() override {
        CommandTest::SetUp();
        saved_ = std::make_unique<hxHclData>(gHclData);
        // With this flag set the HAL would skip the reset and kReset would not appear in the
        // trace.
        gHclData.halFlags &= ~hxfNO_RESET;
        SetRegisterTable({{0x20, 0x3044}, {VQC_REGUPDATE, 0x4000}});
        // The delay adds no HAL call, so the expected trace for this panel holds just the command
        // and its parameter.
        SetSequence(gHclData.lcd1Sequence, {Cmd(0xB2), Param(0x80), Delay(1)});
        SetSequence(gHclData.lcd2Sequence, {Cmd(0x29)});
        Reseal();
    }
    // Puts back the whole structure, including the CRC, so the edits of a test do not reach the
    // next one.
    void TearDown() override {
        gHclData = *saved_;
        CommandTest::TearDown();
    }

    std::unique_ptr<hxHclData> saved_;
};

const Calls kReset = {{"writeReg16", 0x40, 0xFFFF}};
// The two table entries leave different calls: the first is a plain register write, while the
// VQC_REGUPDATE entry sets bits.
const Calls kRegisters = {{"writeReg16", 0x20, 0x3044}, {"setBitsReg16", 0x600, 0x4000}};
// One panel on the parallel interface: selected, then each write after a
// wait for the interface.
Calls ParallelPanel(uint32_t panel, std::initializer_list<HalCall> writes) {
    // The panel number goes into the 0x300 bits of register 0x604, so panel 1 gives 0x100 and
    // panel 2 gives 0x200. Bit 0x40 of register 0x104 is 0 for panel 1 and set for panel 2.
    Calls out = {kPanelWait,
                 {"modifyReg16", 0x604, 0x300, panel << 8},
                 {"modifyReg16", 0x104, 0x40, panel == 1 ? 0u : 0x40u}};
    for (const HalCall& write : writes)
        out.insert(out.end(), {kPanelWait, write});
    return out;
}

// Mirrors the two sequences from SetUp and must be changed with them. Commands go to 0x108 and
// parameters to 0x10C. Around both panels stand one read of 0x604 and, after a last wait, the
// 0x300 bits set to 0.
Calls PanelSequences() {
    Calls out = {{"readReg16", 0x604}};
    for (const Calls& panel :
         {ParallelPanel(1, {{"writeReg16", 0x108, 0xB2}, {"writeReg16", 0x10C, 0x80}}),
          ParallelPanel(2, {{"writeReg16", 0x108, 0x29}})})
        out.insert(out.end(), panel.begin(), panel.end());
    out.insert(out.end(), {kPanelWait, {"modifyReg16", 0x604, 0x300, 0}});
    return out;
}

const Calls kPanels = PanelSequences();
const Calls kClear = {{"fillMem32", 0, 0, 0xA0000}};

// Joins the pieces in the order given. The caller has to list them in the order the HAL runs them,
// not in the order of the words on the command line.
Calls Steps(std::initializer_list<const Calls*> steps) {
    Calls out;
    for (const Calls* step : steps)
        out.insert(out.end(), step->begin(), step->end());
    return out;
}

// Each word alone and in combination, as the HAL sees it: the steps in
// their fixed order, the memory clear only when an ONLY word asks for it.
TEST_F(InitTest, WordsChooseTheSteps) {
    // Plain INIT already leaves out the memory clear, so NOVRAM changes nothing. The lookup table
    // step leaves no call, which is why NOLUT matches plain INIT and ONLYLUT expects an empty
    // trace. Repeated words have no further effect, and "onlyvram onlyregs" still runs the
    // registers first.
    ExpectSteps({
        {"init", true, "", Steps({&kReset, &kRegisters, &kPanels})},
        {"init noreset", true, "", Steps({&kRegisters, &kPanels})},
        {"init NOREGS", true, "", Steps({&kReset, &kPanels})},
        {"init NoLcds", true, "", Steps({&kReset, &kRegisters})},
        {"init nolut", true, "", Steps({&kReset, &kRegisters, &kPanels})},
        {"init novram", true, "", Steps({&kReset, &kRegisters, &kPanels})},
        {"init noreset noregs", true, "", Steps({&kPanels})},
        {"init noreset noregs nolcds nolut novram", true, "", {}},
        {"init nolcds nolcds", true, "", Steps({&kReset, &kRegisters})},
        {"init onlyreset", true, "", Steps({&kReset})},
        {"init onlyregs", true, "", Steps({&kRegisters})},
        {"init onlylcds", true, "", Steps({&kPanels})},
        {"init onlylut", true, "", {}},
        {"init onlyvram", true, "", Steps({&kClear})},
        {"init onlyreset onlyregs", true, "", Steps({&kReset, &kRegisters})},
        {"init onlyvram onlyregs", true, "", Steps({&kRegisters, &kClear})},
        {"init ONLYREGS onlyregs", true, "", Steps({&kRegisters})},
        {"init onlyreset onlyregs onlylcds onlylut onlyvram", true, "",
         Steps({&kReset, &kRegisters, &kPanels, &kClear})},
    });
}

// The options INIT hands to halInitController.
TEST_F(InitTest, Options) {
    struct Case {
        std::vector<std::string> words;
        uint32_t options;
    } const cases[] = {
        {{}, 0x0080},
        {{"noreset", "novram"}, 0x0081},
        {{"NOREGS", "NOLCDS", "NOLUT"}, 0x00F0},
        {{"onlyvram"}, 0x80800000},
        {{"ONLYRESET", "onlyregs"}, 0x80110000},
        {{"onlylcds", "onlylut"}, 0x80600000},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"init"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        // argv points into the strings of words, so that vector must be complete before the
        // pointers are taken. The characters have to be writable because the parser changes them
        // in place.
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        uint32_t options = 0;
        ASSERT_TRUE(ParseInitOptions(static_cast<int>(argv.size()), argv.data(), &options));
        EXPECT_EQ(options, c.options) << std::hex << c.options;
        // Starts at 1 because the command word itself is not part of this check.
        for (size_t i = 1; i < words.size(); ++i) // upper case in place
            EXPECT_EQ(words[i].find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos);
    }
}

// Refusals come before the HAL is reached.
TEST_F(InitTest, Refusals) {
    const std::string invalid = "ERROR: Invalid/missing argument.\n";
    const std::string mixed = "ERROR: INIT cannot combine NOflags with ONLYflags.\n";
    // An unknown word is refused even after a valid one, so the words are all checked before
    // anything runs. A bare "no" and an empty argument count as unknown too. NO and ONLY words
    // exclude each other in either order.
    ExpectSteps({
        {"init foo", false, invalid, {}},
        {"init nolut foo", false, invalid, {}},
        {"init onlyvram foo", false, invalid, {}},
        {"init no", false, invalid, {}},
        {"init \"\"", false, invalid, {}},
        {"init onlyregs nolut", false, mixed, {}},
        {"init novram onlyvram", false, mixed, {}},
    });
    // Forbids the reset. Asking for it by name is then an error, even next to another ONLY word,
    // while an INIT that would merely include it goes ahead without it.
    gHclData.halFlags |= hxfNO_RESET;
    Reseal();
    const std::string noReset = "ERROR: TESK has been configured for NORESET.\n";
    ExpectSteps({
        {"init onlyreset", false, noReset, {}},
        {"init onlyregs onlyreset", false, noReset, {}},
        {"init onlyregs", true, "", Steps({&kRegisters})},
        // The HAL leaves the reset out on its own.
        {"init", true, "", Steps({&kRegisters, &kPanels})},
    });
}

// A failing halInitController fails the command with the HAL's error text.
TEST_F(InitTest, HalFailureFailsTheCommand) {
    // Changes the stored CRC and leaves the contents alone, so the two no longer agree. The
    // failure comes before any HAL call is made, whichever steps were asked for.
    gHclData.crc ^= 0x0101;
    ExpectSteps({{"init", false, "ERROR: Config CRC does not match configuration\n", {}},
                 {"init onlyvram", false, "ERROR: Config CRC does not match configuration\n", {}}});
    gHclData.crc = 0; // unconfigured: only a warning
    ExpectSteps(
        {{"init onlyregs", true, "WARNING: This program has not been configured!\n", kRegisters}});
    // The CRC has to be valid again, or its error would hide the one tested next. Installing the
    // transport with base 0 then leaves the HAL without an acquired controller.
    Reseal();
    halInstallTransport(kRecordingTransport, 0);
    ExpectSteps({{"init", false, "ERROR: The controller has not been acquired\n", {}}});
}

// Stops right after the colon, so that each check can append the default words it expects.
const char* const kHelpBody = "\n"
                              " INIT [NORESET] [NOREGS] [NOLCDS] [NOLUT] [NOVRAM]\n"
                              " INIT [ONLYRESET|ONLYREGS|ONLYLCDS|ONLYLUT|ONLYVRAM]\n"
                              "\n"
                              " Initialize registers based on configuration values.\n"
                              " NORESET   - Don't issue software reset when initializing "
                              "registers.\n"
                              " NOREGS    - Don't initialize registers.\n"
                              " NOLCDS    - Don't initialize parallel panel.\n"
                              " NOLUT     - Don't initialize Lookup Table.\n"
                              " NOVRAM    - Don't clear display memory.\n"
                              " ONLYRESET - Only issue software reset      (don't do anything "
                              "else).\n"
                              " ONLYREGS  - Only initialize registers      (don't do anything "
                              "else).\n"
                              " ONLYLCDS  - Only initialize parallel panel (don't do anything "
                              "else).\n"
                              " ONLYLUT   - Only initialize Lookup Table   (don't do anything "
                              "else).\n"
                              " ONLYVRAM  - Only clear display memory      (don't do anything "
                              "else).\n"
                              "\nDefault values for INIT:";

// The defaults line names NORESET only when the configuration forbids the
// reset.
TEST_F(InitTest, Help) {
    // A question mark wins over the words after it: the help is printed and ONLYVRAM does not run.
    ExpectSteps({{"init ?", true, std::string(kHelpBody) + " NOVRAM\n", {}},
                 {"init ? onlyvram", true, std::string(kHelpBody) + " NOVRAM\n", {}}});
    // No Reseal is needed here, since the help prints its defaults without the CRC being checked.
    gHclData.halFlags |= hxfNO_RESET;
    ExpectSteps({{"init ?", true, std::string(kHelpBody) + " NORESET NOVRAM\n", {}}});
}

} // namespace
