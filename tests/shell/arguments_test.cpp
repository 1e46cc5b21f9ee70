/*
 * Checks how a command's words turn into addresses, lengths, units, switches and options, and what
 * is printed when a word is refused. The plain parsers run over tables of cases, in some of them
 * with the output variable seeded so that a missing or stray write shows. Where messages matter,
 * the fixture points the console at a string, and draining that string ties the text to the calls
 * before it. The option tests parse through a table whose rows point into one Settings record, so
 * values build up from call to call within a test.
 */
#include "shell/arguments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "shell/output.h"
#include "shell/shell_state.h"

namespace {

// Captures what the argument rules print, with the output classes at their
// start-up settings.
class ArgumentOutputTest : public testing::Test {
  protected:
    void SetUp() override {
        gShell = ShellState{};
        ConsoleUseMemory("", &output_);
    }
    // Goes back to descriptors 0 and 1, so the console no longer writes into output_, which dies
    // with the fixture.
    void TearDown() override { ConsoleUseFds(0, 1); }
    // What was printed since the last call.
    std::string Printed() {
        // Text may still sit in the console's buffer; without the flush it would be missed here
        // and turn up in a later call's result. The swap then leaves output_ empty for the next
        // message.
        ConsoleFlush();
        std::string text;
        text.swap(output_);
        return text;
    }
    std::string output_;
};

// An empty text continues at next, "." steps back one length and ".." two: 0x100 - 0x20 is 0xE0
// and 0x100 - 0x40 is 0xC0. Digits are hexadecimal unless a suffix says otherwise, so "200" is
// 0x200 but "16t" is 16.
TEST(ParseStartAddressTest, RemembersAndRepeats) {
    const struct {
        const char* text;
        uint32_t next;
        // Signed, because stepping back by a negative length moves forward: 0x100 - (-6) is 0x106.
        int64_t length;
        bool ok;
        uint32_t start;
    } cases[] = {
        {"", 0x100, 0x20, true, 0x100},
        {".", 0x100, 0x20, true, 0xE0},
        {"..", 0x100, 0x20, true, 0xC0},
        {".", 0x10, 0x20, true, 0},    // below zero becomes 0
        {"..", 0x30, 0x20, true, 0},   // likewise
        {".", 0x100, -6, true, 0x106}, // MODIFY stepped back before its start
        {".", 0xFFFFFFF0, 0, true, 0xFFFFFFF0},
        {"200", 0x100, 0x20, true, 0x200},
        {"16t", 0x100, 0x20, true, 16},
        {"...", 0x100, 0x20, false, 0},
        {"\"a\"", 0x100, 0x20, false, 0},
    };
    for (const auto& c : cases) {
        uint32_t start = 0;
        EXPECT_EQ(ParseStartAddress(c.text, c.next, c.length, &start), c.ok) << c.text;
        // The start is compared only on success; the 0 in the refused rows is a filler.
        if (c.ok) {
            EXPECT_EQ(start, c.start) << c.text << " next " << c.next;
        }
    }
}

// An end address covers its whole last unit: "10E" from 0x100 with unit 2 gives 0x10E - 0x100 + 2
// = 0x10. The remembered 0x40 is already in bytes and is not multiplied by the unit. The result
// must fit 32 bits, so from 0 the end FFFFFFFE gives 0xFFFFFFFF bytes, while FFFFFFFF would need
// 2^32 and is refused.
TEST(ParseEndOrLengthTest, LengthsInBytes) {
    const struct {
        const char* text;
        uint32_t start;
        int unit;
        bool ok;
        uint32_t length;
    } cases[] = {
        {"", 0x100, 2, true, 0x40}, // the remembered length
        {".", 0x100, 2, true, 0x40},   {".x", 0x100, 2, true, 0x40},
        {"L8", 0, 1, true, 8},         {"L8", 0, 2, true, 16}, // a length counts units
        {"l8", 0, 4, true, 32},        {"L10t", 0, 1, true, 10},
        {"10F", 0x100, 1, true, 0x10}, // an end address is inclusive
        {"10E", 0x100, 2, true, 0x10}, {"100", 0x100, 4, true, 4},
        {"FF", 0x100, 1, false, 0}, // end below start
        {"\"a\"", 0, 1, false, 0},     {"L\"a\"", 0, 1, false, 0},
        {"L80000000", 0, 2, false, 0}, // 2^32 bytes
        {"FFFFFFFF", 0, 1, false, 0},  {"FFFFFFFE", 0, 1, true, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        uint32_t length = 0;
        EXPECT_EQ(ParseEndOrLength(c.text, c.start, c.unit, 0x40, &length), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(length, c.length) << c.text;
        }
    }
}

// The digits after the leading letters are a width in bits, and the unit is that width in bytes:
// "x24" gives 3, and "x10h" is 16 bits, so 2. A word without digits succeeds and keeps the current
// unit.
TEST(UnitSuffixTest, SuffixRule) {
    constexpr int kCurrent = 7; // a unit no suffix produces
    const struct {
        const char* word;
        bool ok;
        int unit;
    } cases[] = {
        {"x", true, kCurrent},    {"x8", true, 1},
        {"x16", true, 2},         {"x32", true, 4},
        {"x24", true, 3},         {"xf64", true, 8},
        {"d8", true, 1},          {"x0", false, kCurrent},
        {"x7", false, kCurrent},  {"x1", false, kCurrent},
        {"x12", false, kCurrent}, {"x10h", true, 2}, // the suffix is a number in any radix notation
        {"xq", true, kCurrent},                      // letters only: no suffix
        {"x8q", false, kCurrent},
    };
    for (const auto& c : cases) {
        int unit = kCurrent;
        EXPECT_EQ(ParseUnitSuffix(c.word, &unit), c.ok) << c.word;
        // Checked for refused words too: a failed parse must leave the caller's unit alone.
        EXPECT_EQ(unit, c.unit) << c.word;
    }
}

using CommandUnitTest = ArgumentOutputTest;

TEST_F(CommandUnitTest, FallsBackAndNamesABadWord) {
    const struct {
        const char* word;
        bool ok;
        int unit;
    } cases[] = {
        {"fload", true, 2},
        {"fload32", true, 4},
        {"fload8", true, 1},
        {"fload12", false, 2},
    };
    for (const auto& c : cases) {
        // Starts at 0, so the 2 expected for "fload12" shows that the fallback is stored even when
        // the call fails. This differs from ParseUnitSuffix, which leaves the unit untouched.
        int unit = 0;
        EXPECT_EQ(ParseCommandUnit(c.word, 2, &unit), c.ok) << c.word;
        EXPECT_EQ(unit, c.unit) << c.word;
        EXPECT_EQ(Printed(),
                  c.ok ? "" : "ERROR: '" + std::string(c.word) + "' isn't a valid command.\n");
    }
}

TEST(OnOffTest, WordsWithoutCase) {
    const struct {
        const char* text;
        bool ok;
        bool on;
    } cases[] = {
        {"ON", true, true}, {"on", true, true},  {"Off", true, false},  {"OFF", true, false},
        {"", false, false}, {"1", false, false}, {"ONE", false, false}, {"of", false, false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so a parser that returns true without
        // storing anything is caught.
        bool on = !c.on;
        EXPECT_EQ(ParseOnOff(c.text, &on), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(on, c.on) << c.text;
        }
    }
}

// The result points at the text behind the separator, so "FR=" gives an empty string, which is
// distinct from the nullptr of a word that doesn't match. The name must match whole, in any case:
// "FRM=3" is not FR.
TEST(OptionValueTest, EqualsOrColonAfterTheWholeName) {
    EXPECT_STREQ(OptionValue("fr=30", "FR"), "30");
    EXPECT_STREQ(OptionValue("FR:30", "fr"), "30");
    EXPECT_STREQ(OptionValue("FR=", "FR"), "");
    EXPECT_EQ(OptionValue("FRM=3", "FR"), nullptr);
    EXPECT_EQ(OptionValue("F", "FR"), nullptr);
    EXPECT_EQ(OptionValue("FR", "FR"), nullptr);
    EXPECT_TRUE(IsOptionWord("Q=1"));
    EXPECT_TRUE(IsOptionWord("Q:"));
    EXPECT_FALSE(IsOptionWord("QQ=1"));
    EXPECT_FALSE(IsOptionWord(""));
}

// A record such as a command's arguments, read through a table of every kind.
struct Settings {
    uint32_t count = 0;
    uint32_t offset = 0;
    uint32_t even = 0;
    // Starts true, so that "b=off" makes a visible change and a refused "B=1" can be seen to leave
    // it alone.
    bool burst = true;
    bool eof = false;
    // Set through the row's given pointer, which tells a typed count from the default.
    bool countGiven = false;
    const char* color = nullptr;
    uint32_t hooked = 0;
    uint32_t custom = 0;
    bool mirror = false;
};

class OptionTableTest : public ArgumentOutputTest {
  protected:
    // The rows are built anew for each call but point into the same s_, so earlier results stay in
    // place. A ";" in a name separates spellings of the same option.
    OptionResult Parse(const char* arg) {
        const OptionRow rows[] = {
            {.name = "N;COUNT",
             .kind = OptionKind::Decimal,
             .what = "nTimes",
             .number = &s_.count,
             .given = &s_.countGiven},
            {.name = "O", .kind = OptionKind::Number, .what = "Offset", .number = &s_.offset},
            {.name = "E",
             .kind = OptionKind::Decimal,
             .what = "Even",
             .number = &s_.even,
             .check = [](uint32_t v) { return v % 2 == 0; }},
            {.name = "B", .kind = OptionKind::OnOff, .flag = &s_.burst},
            {.name = "EOF", .kind = OptionKind::Flag, .flag = &s_.eof},
            {.name = "C;COLOR", .kind = OptionKind::Text, .text = &s_.color},
            // The hook sees the field already set and may still refuse.
            {.name = "H",
             .kind = OptionKind::Decimal,
             .what = "Hooked",
             .number = &s_.hooked,
             .hook =
                 [](const OptionRow&, void* context, const char*, const char*) {
                     const Settings& s = *static_cast<Settings*>(context);
                     // For 7 the message is printed and LogMessage's false result becomes the
                     // hook's refusal, so one expression does both.
                     return s.hooked != 7 || LogMessage(kClassErr, "seven\n");
                 }},
            // A Custom row's hook reads into the fields of the row it is given.
            {.name = "X",
             .kind = OptionKind::Custom,
             .number = &s_.custom,
             .hook =
                 [](const OptionRow& row, void*, const char* arg, const char* value) {
                     *row.number = static_cast<uint32_t>(strlen(arg) * 100 + strlen(value));
                     // The stored number shows which strings the hook was given: for "X=abc" the
                     // whole argument has 5 characters and the value 3, so 5 * 100 + 3 = 503.
                     return true;
                 }},
            {.name = "MIRROR", .kind = OptionKind::Flag, .flag = &s_.mirror, .active = false},
        };
        return ParseOption(arg, rows, &s_);
    }
    Settings s_;
};

TEST_F(OptionTableTest, EveryKindSetsItsField) {
    EXPECT_EQ(Parse("n=10"), OptionResult::Taken);
    EXPECT_EQ(s_.count, 10u); // decimal
    EXPECT_TRUE(s_.countGiven);
    EXPECT_EQ(Parse("count:1Ah"), OptionResult::Taken);
    EXPECT_EQ(s_.count, 0x1Au); // a second spelling, any radix notation
    EXPECT_EQ(Parse("O=10"), OptionResult::Taken);
    EXPECT_EQ(s_.offset, 0x10u); // hexadecimal
    EXPECT_EQ(Parse("O=10t"), OptionResult::Taken);
    EXPECT_EQ(s_.offset, 10u);
    EXPECT_EQ(Parse("E=4"), OptionResult::Taken);
    EXPECT_EQ(s_.even, 4u);
    EXPECT_EQ(Parse("b=off"), OptionResult::Taken);
    EXPECT_FALSE(s_.burst);
    // Follows "b=off" on purpose: burst is true by default, so only turning it back on proves that
    // "On" is stored.
    EXPECT_EQ(Parse("B:On"), OptionResult::Taken);
    EXPECT_TRUE(s_.burst);
    EXPECT_EQ(Parse("eof"), OptionResult::Taken);
    EXPECT_TRUE(s_.eof);
    EXPECT_EQ(Parse("color=red"), OptionResult::Taken);
    EXPECT_STREQ(s_.color, "red");
    EXPECT_EQ(Parse("H=3"), OptionResult::Taken);
    EXPECT_EQ(s_.hooked, 3u);
    EXPECT_EQ(Parse("X=abc"), OptionResult::Taken);
    EXPECT_EQ(s_.custom, 503u);
    EXPECT_EQ(Printed(), "");
}

// None means "not mine" and must stay silent, since the command may still read the word as an
// address or length. A known name in the wrong form also counts: the flag EOF with a value, or the
// on/off option B without one.
TEST_F(OptionTableTest, WordsNoRowNamesAreLeftToTheCommand) {
    for (const char* arg : {"Q=1", "NN=1", "EOFX", "EOF=1", "B", "MIRROR", "1000", "L8", ""}) {
        EXPECT_EQ(Parse(arg), OptionResult::None) << arg;
        EXPECT_EQ(Printed(), "") << arg;
    }
    EXPECT_FALSE(s_.mirror); // an inactive row is no option at all
}

// The message repeats the argument as typed, including the spelling used. B has no what text, so
// its message ends without "for". When a hook refuses, only its own text appears.
TEST_F(OptionTableTest, RefusalsNameTheArgument) {
    const struct {
        const char* arg;
        const char* message;
    } cases[] = {
        {"N=x", "ERROR: 'N=x' isn't valid for nTimes.\n"},
        {"COUNT:?", "ERROR: 'COUNT:?' isn't valid for nTimes.\n"},
        {"O=\"a\"", "ERROR: 'O=\"a\"' isn't valid for Offset.\n"},
        {"E=3", "ERROR: 'E=3' isn't valid for Even.\n"},
        {"B=1", "ERROR: 'B=1' isn't valid.\n"},
        {"H=7", "seven\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parse(c.arg), OptionResult::Failed) << c.arg;
        EXPECT_EQ(Printed(), c.message) << c.arg;
    }
    // A refused number leaves the field as it was.
    EXPECT_EQ(s_.count, 0u);
    // 3 is a readable number that fails the row's check, so the check has to come before the
    // store.
    EXPECT_EQ(s_.even, 0u);
    EXPECT_TRUE(s_.burst);
}

using ArgumentReportsTest = ArgumentOutputTest;

// The reporters return false, so a caller can print and refuse in one return statement. A single
// drain at the end also checks their order.
TEST_F(ArgumentReportsTest, MessagesNameTheText) {
    EXPECT_FALSE(BadCommandWord("x12"));
    EXPECT_FALSE(BadStartAddress("zz"));
    EXPECT_FALSE(BadEndOrLength("L?"));
    EXPECT_FALSE(BadOptionValue("W=0", "Width"));
    EXPECT_EQ(Printed(), "ERROR: 'x12' isn't a valid command.\n"
                         "ERROR: 'zz' isn't a valid start address.\n"
                         "ERROR: 'L?' isn't a valid end address or length.\n"
                         "ERROR: 'W=0' isn't valid for Width.\n");
}

} // namespace
