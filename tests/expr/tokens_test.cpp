/*
 * Runs ReadToken and WriteToken against the fake board and checks three things together: the
 * value, the returned error column with its message, and the exact HAL calls. A return of 0 means
 * success, and a failure returns a column counted from 1. Tests preset registers and memory on
 * gFakeBoard, or a script frame and card state on gShell, and then go through the fixture's Read
 * and Write. The last two tests need no board fixture: they check which host addresses count as
 * mapped and how features and registers are labelled.
 */
#include "expr/tokens.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "chipdef/chipdef.h"
#include "chipdef/descriptions.h"
#include "expr/evaluator.h"
#include "expr/variables.h"
#include "hal/hal.h"
#include "hal/hal_transport.h"
#include "hal/transport_null.h"
#include "tests/commands/command_test.h"
#include "tests/expr/token_fixture.h"

namespace {

// Read and Write empty the call log first, so Calls() afterwards holds only the HAL traffic of the
// latest token. A test that wants to check the calls of two tokens must look after each one.
class TokenTest : public TokenFixture {
  protected:
    int Read(const char* text, ExprValue* value, const char** message, bool show = false) {
        gFakeBoard.calls.clear();
        return ReadToken(text, static_cast<int>(strlen(text)), value, show, message);
    }
    int Write(const char* text, const ExprValue& value, const char** message) {
        gFakeBoard.calls.clear();
        return WriteToken(text, static_cast<int>(strlen(text)), value, false, message);
    }
};

// Numbers inside the brackets are hex even without the h suffix, so reg32[10] reads 0x10. A plain
// reg reads 16 bits and a plain disp 8. Bit ranges are cut from the value after the read: 0x3ABC
// gives 0xBC for bits 8:0 and 3 for bits 13:12. Bits 31:16 of a 16-bit read are 0, while the
// 32-bit read of the same register gives 0xCAFE.
TEST_F(TokenTest, ArrayReadsReachTheHalWithTheirWidth) {
    gFakeBoard.registers[0x144] = 0x3ABC;
    gFakeBoard.registers[0x10] = 0xCAFE1234;
    gFakeBoard.registers[0x6] = 0x55;
    gFakeBoard.memory[0x20] = 0x34;
    gFakeBoard.memory[0x21] = 0x12;
    ExprValue i;
    // With $i at 2, reg[$i+4] must land on register 6, which holds 0x55.
    SetNumber(&i, 2);
    WriteVariable("$i", 2, i, nullptr);
    const struct {
        const char* token;
        uint32_t value;
        HalCall call;
    } cases[] = {
        {"reg[0144h-b8:0]", 0xBC, {"readReg16", 0x144}},
        {"REG[0144h-B13:12]", 3, {"readReg16", 0x144}},
        {"reg[144-b0]", 0, {"readReg16", 0x144}},
        {"reg[$i+4]", 0x55, {"readReg16", 6}},
        {"reg32[10]", 0xCAFE1234, {"readReg32", 0x10}},
        {"reg8[10]", 0x34, {"readReg8", 0x10}},
        {"reg16[0010h-b31:16]", 0, {"readReg16", 0x10}},
        {"reg32[0010h-b31:16]", 0xCAFE, {"readReg32", 0x10}},
        {"disp[20]", 0x34, {"readMem8", 0x20}},
        {"disp16[20]", 0x1234, {"readMem16", 0x20}},
        {"Disp32[20]", 0x1234, {"readMem32", 0x20}},
    };
    for (const auto& c : cases) {
        ExprValue value;
        const char* message = nullptr;
        EXPECT_EQ(Read(c.token, &value, &message), 0) << c.token << ": " << message;
        EXPECT_EQ(value.isText, 0) << c.token;
        EXPECT_EQ(value.number, c.value) << c.token;
        // Comparing the whole log proves a single access of the expected width, with no extra read
        // beside it.
        EXPECT_EQ(Calls(), std::vector<HalCall>{c.call}) << c.token;
    }
}

// The column points at the part at fault: 4 is the opening bracket of reg[], 5 the first character
// inside the brackets, 1 the start of the token.
TEST_F(TokenTest, ReadErrorsGiveMessageAndColumn) {
    const struct {
        const char* token;
        int column;
        const char* message;
    } cases[] = {
        {"reg[]", 4, "Missing contents in brackets."},
        {"reg[5", 4, "Missing closing bracket."},
        {"foo[1]", 1, "Unknown array."},
        // Highest below lowest: not a location, and no expression either.
        {"reg[12-b2:5]", 5, "Invalid syntax."},
        {"usbcfg16[0]", 1, "USB Config regs are only 8 bits."},
        {"argn", 1, "ARGN does not exist (only in script files)."},
        {"RETVAL", 1, "RETVAL does not exist (only in script files)."},
        {"arg[0]", 1, "ARG does not exist (only in script files)."},
        {"ran", 1, "Unknown feature or token."},
        {"argnx", 1, "Unknown feature or token."},
        {"disp[\"a\"]", 1, "Value cannot be a string."},
    };
    for (const auto& c : cases) {
        ExprValue value;
        const char* message = nullptr;
        EXPECT_EQ(Read(c.token, &value, &message), c.column) << c.token;
        EXPECT_STREQ(message, c.message) << c.token;
        // A token that is refused must not have touched the hardware on the way.
        EXPECT_TRUE(Calls().empty()) << c.token;
    }
}

// The hex digits follow the access width: four for a 16-bit register, two for reg8. The figure
// with t is the same value in decimal, 3ABCh being 15036. For hdp the raw field and the converted
// value are both shown: BCh is 188, and 378 pixels is (188 + 1) * 2.
TEST_F(TokenTest, ShowPrintsInClassSet) {
    gFakeBoard.registers[0x144] = 0x3ABC;
    gFakeBoard.memory[0x20] = 0x34;
    const struct {
        const char* token;
        const char* output;
    } cases[] = {
        {"reg[0144h]", "REG[0144h] = 3ABCh (15036t)\n"},
        {"reg[0144h-b8:0]", "REG[0144h-b8:0] = 00BCh (188t)\n"},
        {"reg[0144h-b2]", "REG[0144h-b2] = 0001h (1t)\n"},
        {"reg8[144]", "REG[0144h] = BCh (188t)\n"},
        {"disp16[20]", "DISP[00000020h] = 0034h (52t)\n"},
        {"hdp", "hdp (REG[0144h-b8:0]) = BCh (378 pixels)\n"},
    };
    for (const auto& c : cases) {
        ExprValue value;
        const char* message = nullptr;
        Run("ver"); // empties the captured output
        // What is captured up to here is a prefix to cut off, so that only the text printed by the
        // token is compared.
        std::string before = Output();
        EXPECT_EQ(Read(c.token, &value, &message, true), 0) << c.token;
        ConsoleFlush();
        EXPECT_EQ(Output().substr(before.size()), c.output) << c.token;
    }
}

// The expected values are those of the minimal standard generator, which multiplies by 16807
// modulo 2^31 - 1. Seed 1 gives 16807 (0x41A7), then 16807 * 16807 = 282475249 (0x10D63AF1), still
// below the modulus.
TEST_F(TokenTest, RandomSequenceRestartsAtItsSeed) {
    SetRandomSeed(1);
    ExprValue value;
    const char* message = nullptr;
    ASSERT_EQ(Read("rand", &value, &message), 0);
    EXPECT_EQ(value.number, 0x41A7u);
    ASSERT_EQ(Read("RAND", &value, &message), 0);
    EXPECT_EQ(value.number, 0x10D63AF1u);
    SetNumber(&value, 1);
    // Writing to rand sets the seed, so the sequence starts over, and NextRandom draws from the
    // same state as the token.
    ASSERT_EQ(Write("rand", value, &message), 0);
    EXPECT_EQ(NextRandom(), 0x41A7u);
    // The result stays below the modulus 2^31 - 1 for any seed.
    SetRandomSeed(0xFFFFFFFFu);
    // The seed itself lies above the modulus, so the bound has to hold from the first draw on.
    for (int i = 0; i < 1000; ++i)
        EXPECT_LT(NextRandom(), 0x7FFFFFFFu);
}

TEST_F(TokenTest, ListFeatureGivesNumberOrName) {
    ExprValue number;
    const char* message = nullptr;
    ASSERT_EQ(Read("paneltype", &number, &message), 0) << message;
    EXPECT_EQ(number.isText, 0);
    ExprValue text;
    const char* const expression = "paneltype.s";
    // The .s form goes through the evaluator, which reaches the tokens through the reader that the
    // fixture installed.
    ASSERT_EQ(EvaluateExpression(expression, static_cast<int>(strlen(expression)), &text, nullptr,
                                 &message),
              0);
    EXPECT_EQ(text.isText, 1);
    EXPECT_STREQ(text.text, TheChipDef().GetFeatureText("paneltype", true));
}

// argCount includes the script's own name in args[0], so ARGN is 2 with one real argument and
// arg[1] is "7h".
TEST_F(TokenTest, ScriptTokensReadTheRunningScript) {
    char name[] = "demo";
    char first[] = "7h";
    char* args[] = {name, first};
    ScriptFrame script;
    script.argCount = 2;
    script.args = args;
    SetText(&script.retval, "done");
    gShell.scriptFrame = &script;
    gShell.scriptDepth = 1;

    ExprValue value;
    const char* message = nullptr;
    EXPECT_EQ(Read("ARGN", &value, &message), 0);
    EXPECT_EQ(value.number, 2u);
    EXPECT_EQ(Read("arg[1]", &value, &message), 0);
    EXPECT_STREQ(value.text, "7h");
    // The index equals ARGN and is therefore one past the last argument; column 5 is the index
    // itself.
    EXPECT_EQ(Read("arg[2]", &value, &message), 5);
    EXPECT_STREQ(message, "Trying to access an ARG[] that exceeds ARGN.");
    EXPECT_EQ(Read("retval", &value, &message), 0);
    EXPECT_STREQ(value.text, "done");

    SetNumber(&value, 42);
    EXPECT_EQ(Write("retval", value, &message), 0);
    // Storing a number over the text "done" must change the kind of the value as well as its
    // content.
    EXPECT_EQ(script.retval.isText, 0);
    EXPECT_EQ(script.retval.number, 42u);
    EXPECT_EQ(Write("argn", value, &message), 1);
    EXPECT_STREQ(message, "ARGN is read-only and cannot be set.");
    EXPECT_EQ(Write("arg[0]", value, &message), 1);
    EXPECT_STREQ(message, "ARG[] is read-only and cannot be set.");
    // The frame is a local of this test, so the global pointer has to go before it does. The
    // checks above are EXPECTs, which carry on after a failure, so these lines are still reached.
    gShell.scriptFrame = nullptr;
    gShell.scriptDepth = 0;
}

// A bit field is written by read, merge and write: 0x1F is cut to the four bits of b3:0, giving
// 0xF, and 0xFFF0 becomes 0xFFFF. A whole register needs no read, and the value is cut to the
// width: 0x12345 is written as 0x2345 in 16 bits and 0x45 in 8.
TEST_F(TokenTest, RegisterWritesMaskTheField) {
    gFakeBoard.registers[0x10] = 0xFFF0;
    ExprValue value;
    SetNumber(&value, 0x1F);
    const char* message = nullptr;
    EXPECT_EQ(Write("reg[10-b3:0]", value, &message), 0);
    EXPECT_EQ(Calls(), (std::vector<HalCall>{{"readReg16", 0x10}, {"writeReg16", 0x10, 0xFFFF}}));
    SetNumber(&value, 0x12345);
    EXPECT_EQ(Write("reg[10]", value, &message), 0);
    EXPECT_EQ(Calls(), (std::vector<HalCall>{{"writeReg16", 0x10, 0x2345}}));
    EXPECT_EQ(Write("reg8[11]", value, &message), 0);
    EXPECT_EQ(Calls(), (std::vector<HalCall>{{"writeReg8", 0x11, 0x45}}));
    // A display memory write reaches the HAL as a fill with a count of 1.
    EXPECT_EQ(Write("disp16[8]", value, &message), 0);
    EXPECT_EQ(Calls(), (std::vector<HalCall>{{"fillMem16", 0x8, 0x2345, 1}}));

    SetText(&value, "abc");
    // The column lies beyond the token, at its length plus 2: 7 + 2 = 9 here and 8 + 2 = 10 for
    // disp[10].
    EXPECT_EQ(Write("reg[10]", value, &message), 9);
    EXPECT_STREQ(message, "Cannot use string value.");
    EXPECT_EQ(Write("disp[10]", value, &message), 10);
    EXPECT_STREQ(message, "Cannot use string value");
    EXPECT_TRUE(Calls().empty());
}

TEST_F(TokenTest, NoCardRefusesEveryControllerToken) {
    gShell.cardPresent = false;
    // Out of hardware mode the chip definition works on its configuration copy, which the feature
    // check at the end relies on.
    SetChipDefHardwareMode(false);
    ExprValue value;
    SetNumber(&value, 1);
    for (const char* token :
         {"reg[10]", "reg[10-b3:0]", "disp[0]", "sys[0]", "bem[0]", "usbcfg[0]"}) {
        const char* message = nullptr;
        EXPECT_EQ(Read(token, &value, &message), 1) << token;
        EXPECT_STREQ(message, "The LCD controller was not acquired (/nocard).") << token;
        EXPECT_EQ(Write(token, value, &message), 1) << token;
        EXPECT_STREQ(message, "The LCD controller was not acquired (/nocard).") << token;
    }
    // Features work on the configuration copy.
    const char* message = nullptr;
    SetNumber(&value, 320);
    // 320 must read back as 320 through the feature's own conversion, without a HAL call.
    EXPECT_EQ(Write("hdp", value, &message), 0) << message;
    EXPECT_EQ(Read("hdp", &value, &message), 0);
    EXPECT_EQ(value.number, 320u);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(TokenTest, SysOutsideMappedMemoryIsRefused) {
    ExprValue value;
    SetNumber(&value, 5);
    for (const char* token : {"sys[0]", "sys32[1000]", "sys16[FFFFFFFF]"}) {
        const char* message = nullptr;
        EXPECT_EQ(Read(token, &value, &message), 1) << token;
        // The message starts with the address, which differs by token, so just the common part is
        // compared.
        EXPECT_NE(strstr(message, "is outside the memory TESK has mapped."), nullptr) << token;
        EXPECT_EQ(Write(token, value, &message), 1) << token;
    }
    const char* message = nullptr;
    EXPECT_EQ(Read("sys[1000]", &value, &message), 1);
    // The address is parsed as hex and printed with eight digits.
    EXPECT_STREQ(message, "Address 00001000h is outside the memory TESK has mapped.");
}

// A range must lie wholly inside the 64 bytes: 4 bytes at offset 60 end exactly at the limit, at
// offset 61 they pass it by one. Near UINTPTR_MAX the end of the range wraps round to a small
// number, which must not make it look mapped.
TEST(HostRangeTest, OnlyTheInstalledWindowIsMapped) {
    static uint8_t window[64];
    const uintptr_t base = reinterpret_cast<uintptr_t>(window);
    halInstallTransport(kHalNullTransport, base, sizeof window);
    EXPECT_TRUE(halHostRangeMapped(base, 4));
    EXPECT_TRUE(halHostRangeMapped(base + 60, 4));
    EXPECT_FALSE(halHostRangeMapped(base + 61, 4));
    EXPECT_FALSE(halHostRangeMapped(base - 1, 2));
    EXPECT_FALSE(halHostRangeMapped(UINTPTR_MAX - 1, 4));
    EXPECT_FALSE(halHostRangeMapped(0, 1));
    halInstallTransport(kHalNullTransport, base, 0); // a handle with no window
    EXPECT_FALSE(halHostRangeMapped(base, 1));
    // The USB handle is not a host address, so even with a size it opens no window.
    halInstallTransport(kHalNullTransport, kHalUsbHandle, 0x1000);
    EXPECT_FALSE(halHostRangeMapped(kHalUsbHandle, 1));
    // Takes the window away again, since the installed transport outlives this test.
    halInstallTransport(kHalNullTransport, 0);
}

// The labels SET and the token printouts show.
TEST(FeatureLabelTest, ShortLabels) {
    constexpr unsigned kShortLocation = kLabelShort | kLabelLocation;
    EXPECT_STREQ(FeatureLabel("hdp", kShortLocation | kLabelAttributes), "REG[0144h-b8:0]");
    EXPECT_STREQ(FeatureLabel("clki", kShortLocation), "CODE");
    EXPECT_EQ(FeatureLabel("nosuchfeature", kShortLocation), nullptr);
    EXPECT_STREQ(RegisterLabel(0x144, kShortLocation | kLabelAttributes), "REG[0144h]");
    // Without the location flag the result is an empty string; a null pointer is what an unknown
    // feature name gives.
    EXPECT_STREQ(RegisterLabel(0x144, kLabelShort | kLabelAttributes), "");
    EXPECT_STREQ(RegisterLabel(0x12, kShortLocation | kLabelAttributes), "UNKNOWN");
}

} // namespace
