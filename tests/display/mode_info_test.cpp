/*
 * Checks the display reports as text and numbers: the mode page, the memory map's areas, the
 * scaling of an address to a map cell, and the warnings for clocks out of range. Most tests change
 * a feature or configuration value on a chip definition, call the report and compare the result
 * with fixed expectations. Lines splits report text so that it can be compared line by line. The
 * expected strings depend on the shipped configuration, so a change to its clocks, sizes or start
 * addresses can require new expectations here.
 */
#include "display/mode_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chipdef/chipdef.h"
#include "chipdef/chipdef_builtin.h"
#include "hal/config_block.h"

namespace {

// The reports over a chip definition of their own on the shipped
// configuration (no board: features read the configuration's table).
class ModeReports : public ::testing::Test {
  protected:
    // GoogleTest constructs the fixture anew for each test, so each one begins with a newly built
    // chip.
    ChipDef chip{kChipDefModel, gHclData};
};

// Blank lines inside the text are kept as empty strings, while a final newline adds none:
// "a\n\nb\n" gives "a", "", "b".
std::vector<std::string> Lines(const char* text) {
    std::vector<std::string> lines;
    std::string line;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += *p;
        }
    }
    // Keeps a last line that has no newline, so text cut short is still compared.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The page reads dozens of features, each taking texts of the chip's ring;
// it must come back whole, every line led by the indent.
TEST_F(ModeReports, PageIsWholeAndIndented) {
    const std::vector<std::string> lines = Lines(chip.ShowModeInfo(">>"));
    // Must be an ASSERT: front(), back() and lines[11] below are undefined on a shorter vector.
    ASSERT_EQ(lines.size(), 33u);
    for (const std::string& line : lines)
        EXPECT_EQ(line.rfind(">>", 0), 0u) << line;
    EXPECT_EQ(lines.front(), ">> DEVICE [*ENABLED]      WxH DESCRIPTION ");
    EXPECT_EQ(lines.back(), ">> PWMTXCLK  22.666 MHz SYSCLK/1");
    EXPECT_EQ(lines[11], ">> Memory Size       012C0000h 00974000h 00096000h 0004BA00h 00025800h");
}

// Physical areas start at baseaddr + memoffset and carry a "-" before the name; when the physical
// and display bits are both set, physical wins.
TEST_F(ModeReports, MemoryAreasByKind) {
    const uint32_t memoffset = chip.GetFeatureValue("memoffset");
    const uint32_t base = chip.GetFeatureValue("baseaddr") + memoffset;
    struct Case {
        int kind;
        uint32_t offset;
        const char* firstName;
    } const cases[] = {
        {kMapDisplay, 0, "Main Mem BufA "},
        {kMapOffset, memoffset, "Main Mem BufA "},
        {kMapPhysical, base, "-Main Mem BufA "},
        {kMapPhysical | kMapDisplay, base, "-Main Mem BufA "},
    };
    for (const Case& c : cases) {
        uint32_t previous = 0;
        int n = 0;
        const char* name = nullptr;
        // end starts at 1 so that the 0 expected below proves the call wrote it.
        uint32_t start = 0, end = 1;
        // The index runs until ShowMemoryMap returns false, which must happen at exactly
        // kMapAreas.
        for (; chip.ShowMemoryMap(c.kind, n, &name, &start, &end); ++n) {
            if (n == 0) {
                EXPECT_STREQ(name, c.firstName) << c.kind;
            }
            // Areas come sorted by start address; equal neighbours are allowed.
            EXPECT_GE(start, previous) << "kind " << c.kind << " area " << n;
            EXPECT_GE(start, c.offset) << c.kind;
            EXPECT_EQ(end, 0u);
            previous = start;
        }
        EXPECT_EQ(n, kMapAreas) << c.kind;
    }
    // An unknown kind and a negative index are both refused.
    EXPECT_FALSE(chip.ShowMemoryMap(8, 0, nullptr, nullptr, nullptr));
    EXPECT_FALSE(chip.ShowMemoryMap(kMapDisplay, -1, nullptr, nullptr, nullptr));
}

// Equal starts keep the table's order: the first of them is drawn.
TEST_F(ModeReports, EqualStartsKeepTheirOrder) {
    ASSERT_TRUE(chip.SetFeatureValue("main2saddr", 0));
    const char* expected[] = {"Main Mem BufA ", "Main Mem BufB ", "Main1 Win", "Main2 Win"};
    for (int n = 0; n < 4; ++n) {
        const char* name = nullptr;
        // Null start and end pointers are accepted when just the name is wanted.
        ASSERT_TRUE(chip.ShowMemoryMap(kMapDisplay, n, &name, nullptr, nullptr));
        EXPECT_STREQ(name, expected[n]);
    }
}

// The expected cells fit address * 777 / size, with the product held in 32 bits. For 0x600000 the
// product 4888461312 loses 2^32, leaving 593494016, and dividing by 1310720 gives 452.
TEST(MapCell, ThirtyTwoBitArithmetic) {
    constexpr uint32_t kSize = 1280 * 1024;
    struct Case {
        uint32_t address, cell;
    } const cases[] = {
        {0, 0},
        {0xB0000, 427},
        {kSize - 1, kMapCells - 1},
        {kSize, kMapCells}, // the first address past the memory
        {0x368000, 2117},   // past the memory: outside the map
        {0x600000, 452},    // the product wraps, as the chip's does
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapCell(c.address, kSize), c.cell) << std::hex << c.address;
}

// A PLL of 200 MHz carries the system, serial, parallel and CLKOUT clocks over their limit too,
// hence five warnings in a fixed order. Slowing CLKI to 27 kHz warns just once.
TEST_F(ModeReports, ClockRanges) {
    struct Case {
        const char* what;
        uint32_t pllnd;
        uint32_t clkiHz;
        std::vector<std::string> warnings;
    } const cases[] = {
        {"as shipped", 68, 27000000, {}},
        {"CLKI below its range",
         68,
         27000,
         {"WARNING: CLKI Frequency (CODE) runs at 27.000 KHz, outside its range of 0.390 MHz "
          "to 120.000 MHz."}},
        {"PLL over 120 MHz",
         200,
         27000000,
         {"WARNING: PLL Clock Frequency (CODE) runs at 200.000 MHz, outside its range of 0 Hz to "
          "120.000 MHz.",
          "WARNING: System Clock Frequency (CODE) runs at 200.000 MHz, outside its range of 0 Hz "
          "to 120.000 MHz.",
          "WARNING: Serial Clock Frequency (CODE) runs at 200.000 MHz, outside its range of 0 Hz "
          "to 120.000 MHz.",
          "WARNING: Parallel Clock Frequency (CODE) runs at 200.000 MHz, outside its range of 0 "
          "Hz to 120.000 MHz.",
          "WARNING: CLKOUT Frequency (CODE) runs at 200.000 MHz, outside its range of 0 Hz to "
          "120.000 MHz."}},
    };
    for (const Case& c : cases) {
        ChipDef fresh{kChipDefModel, gHclData};
        fresh.Config().clkiHz = c.clkiHz;
        ASSERT_TRUE(fresh.SetFeatureValue("pllnd", c.pllnd)) << c.what;
        char report[kDiagnoseReportSize];
        const size_t length = CheckClockRanges(fresh, report, sizeof report);
        // The returned length leaves out the terminator.
        EXPECT_EQ(length, strlen(report)) << c.what;
        EXPECT_EQ(Lines(report), c.warnings) << c.what;
    }
}

// A report cut to its buffer stays terminated inside it.
TEST_F(ModeReports, ClockReportCutToItsBuffer) {
    ASSERT_TRUE(chip.SetFeatureValue("pllnd", 200));
    char small[40];
    // Filling with 'x' means the terminator found at the end was written by the call.
    memset(small, 'x', sizeof small);
    EXPECT_EQ(CheckClockRanges(chip, small, sizeof small), sizeof small - 1);
    EXPECT_EQ(small[sizeof small - 1], '\0');
    // With size 0 there is no room even for a terminator, and the length is 0.
    EXPECT_EQ(CheckClockRanges(chip, small, 0), 0u);
}

} // namespace
