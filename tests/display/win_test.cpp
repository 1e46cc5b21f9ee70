#include "display/win.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/expr/token_fixture.h"

namespace {

// WIN against the recording board: what the chip's registers hold afterwards.
class WinTest : public TokenFixture {
  protected:
    uint32_t Reg(uint32_t index) const {
        auto it = gFakeBoard.registers.find(index);
        return it == gFakeBoard.registers.end() ? 0 : it->second;
    }
    bool Wrote() const {
        for (const HalCall& call : Calls())
            if (call.op.rfind("write", 0) == 0 || call.op.rfind("modify", 0) == 0) return true;
        return false;
    }
};

TEST_F(WinTest, ParametersReachTheirRegisters) {
    struct Case {
        const char* line;
        uint32_t reg, mask, value;
    } const cases[] = {
        // A path's stride in bytes is rounded up to 64 (the field counts 32).
        {"win mp so=1000", 0x518, 0x3FF, 1024 / 32},
        {"win mp so=1000", 0x504, 0x1, 1}, // the main path is enabled
        // A window's stride is in pixels: RGB 5:6:5 without compression.
        {"win pip so=40", 0x824, 0x1FFF, 80},
        {"win pip f=888 so=40", 0x824, 0x1FFF, 120},
        {"win pip f=1 pc comp=on so=40", 0x824, 0x1FFF, 80},
        {"win pip f=0 lc comp=on so=40", 0x824, 0x1FFF, 61},
        {"win pip f=0 compr=partial so=40", 0x824, 0x1FFF, 64},
        // DW=. takes IW; the end is the start plus the size less one.
        {"win pip dx=30 dw=. iw=40", 0x844, 0x7FF, 69},
        {"win pip dy=10 dh=20", 0x848, 0x7FF, 29},
        // Addresses and heights round up to their units.
        {"win sa=1001", 0x684, 0x3FFF, 0x11},
        {"win main2 h=6", 0x6B0, 0x3FF, 2},
        {"win main2 dx=7", 0x6C4, 0x7FF, 7},
        {"win mp rot=270 mir=on db", 0x504, 0x4E, 0x4E},
        {"win mp po=on pa=on nc pc", 0x504, 0x3C00, 0x3C00},
        {"win sp buf=double ru", 0x580, 0x41, 0x41},
        {"win sp ru", 0x500, 0x20, 0x20},
        {"win mp ru", 0x500, 0x10, 0x10},
        {"win 3dw iw=100 rot=90", 0x99C, 0x7FF, 99},
        {"win 3dw rot=90", 0x91C, 0x6, 0x2},
        {"win 3dr ix=5 f=1", 0x90C, 0x30, 0x10},
        // Colours: A1 as RGB 5:6:5 widened, TRP from YUV about grey, BG bytes.
        {"win a1=RF800", 0x62C, 0xFF, 0xFF},
        {"win a1=RF800", 0x628, 0xFFFF, 0},
        {"win a4=R00FF00", 0x640, 0xFFFF, 0xFF00},
        {"win trp=Y808080", 0x624, 0xFF, 0x80},
        {"win trp=Y808080", 0x620, 0xFFFF, 0x8080},
        {"win trp2=x07E0", 0x620, 0xFFFF, 0xFF00},
        {"win bg=123456", 0x610, 0xFF, 0x12},
        {"win bg=123456", 0x60C, 0xFFFF, 0x3456},
        {"win pt=on", 0x608, 0x1, 1},
        {"win ma=on", 0x604, 0x30, 0x20}, // the blended stacking
    };
    for (const Case& c : cases) {
        gFakeBoard.registers.clear();
        EXPECT_TRUE(Run(c.line)) << c.line << Output();
        EXPECT_EQ(Reg(c.reg) & c.mask, c.value) << c.line;
    }
}

// The display's update bit is set only while a port is driven.
TEST_F(WinTest, WindowUpdateNeedsADrivenPort) {
    gFakeBoard.registers[0x604] = 0x1000; // LCD1 driven
    ASSERT_TRUE(Run("win main1 ru"));
    EXPECT_EQ(Reg(0x600) & 0x4000, 0x4000u);
    gFakeBoard.registers.clear();
    ASSERT_TRUE(Run("win main1 ru"));
    EXPECT_EQ(Reg(0x600) & 0x4000, 0u);
}

TEST_F(WinTest, AlphaBlendingOffLeavesAnotherStacking) {
    gFakeBoard.registers[0x604] = 0x20;
    ASSERT_TRUE(Run("win ma=off"));
    EXPECT_EQ(Reg(0x604) & 0x30, 0u); // blended back to the reset stacking
    gFakeBoard.registers[0x604] = 0x10;
    ASSERT_TRUE(Run("win ma=off"));
    EXPECT_EQ(Reg(0x604) & 0x30, 0x10u); // MAIN on top stays
    ASSERT_TRUE(Run("win"));
    EXPECT_NE(Output().find("000000 OFF OFF\n"), std::string::npos) << Output();
    gFakeBoard.registers[0x604] = 0x20;
    ASSERT_TRUE(Run("win"));
    EXPECT_NE(Output().find("000000  ON OFF\n"), std::string::npos) << Output();
}

TEST_F(WinTest, WarningsNameTheRoundedValue) {
    ASSERT_TRUE(Run("win mp so=1000"));
    EXPECT_EQ(Output(), "\nWARNING: SO is not divisible by 64, rounding to 0400h\n");
    ASSERT_TRUE(Run("win sa=1001"));
    EXPECT_EQ(Output(), "\nWARNING: SA is not divisible by 256, rounding to 1100h\n");
    ASSERT_TRUE(Run("win pip h=5 ba=10"));
    EXPECT_EQ(Output(), "\nWARNING: H is not divisible by 4, rounding to 0008h\n"
                        "\nWARNING: BA is not divisible by 256, rounding to 0100h\n");
    ASSERT_TRUE(Run("win mp f=0 so=20"));
    EXPECT_EQ(Output(), "WARNING: SO (in bytes) is not divisible by 64, rounding to 0040h\n");
    EXPECT_EQ(Reg(0x518) & 0x3FF, 64u / 32);
    // BA does not belong to MAIN1, H not to the 3D write path; NOV silences.
    ASSERT_TRUE(Run("win main1 ba=10"));
    EXPECT_EQ(Output(), "");
    ASSERT_TRUE(Run("win 3dw h=5"));
    EXPECT_EQ(Output(), "");
    ASSERT_TRUE(Run("win mp so=1000 nov"));
    EXPECT_EQ(Output(), "");
}

TEST_F(WinTest, BadValuesEndTheCommandBeforeAnyWrite) {
    struct Case {
        const char* line;
        const char* message;
    } const cases[] = {
        {"win so=0", "ERROR: 'so=0' isn't valid.\n"},
        {"win h=0", "ERROR: 'h=0' isn't valid.\n"},
        {"win pip iw=0", "ERROR: 'iw=0' isn't valid.\n"},
        {"win pip dh=0", "ERROR: 'dh=0' isn't valid.\n"},
        {"win ix=zz", "ERROR: 'ix=zz' isn't valid.\n"},
        {"win mp rot=45", "ERROR: 'rot=45' isn't valid.\n"},
        {"win mp mir=yes", "ERROR: 'mir=yes' isn't valid.\n"},
        {"win f=2", "ERROR: 'f=2' isn't valid.\n"},
        {"win compr=fast", "ERROR: 'compr=fast' isn't valid.\n"},
        {"win buf=triple", "ERROR: 'buf=triple' isn't valid.\n"},
        {"win bg=1000000", "ERROR: 'bg=1000000' isn't a valid RGB value.\n"},
        {"win a1=RF80", "ERROR: 'a1=RF80' isn't a valid RGB value.\n"},
        {"win a2=Y00FF00", "ERROR: 'a2=Y00FF00' isn't a valid RGB value.\n"},
        {"win trp=X00FF00", "ERROR: 'trp=X00FF00' isn't a valid RGB or YUV value.\n"},
        {"win bg=1 foo", "ERROR: Invalid/missing argument.\n"},
        {"win src=nowhere", "ERROR: Invalid/missing argument.\n"},
        {"win src=3dw", "ERROR: Invalid/missing argument.\n"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Run(c.line)) << c.line;
        EXPECT_EQ(Output(), c.message) << c.line;
        EXPECT_FALSE(Wrote()) << c.line;
    }
}

TEST_F(WinTest, SourceCopiesAnotherWindow) {
    gFakeBoard.registers[0x684] = 0x10;  // main1saddr 1000h
    gFakeBoard.registers[0x688] = 1280;  // main1memstride, bytes
    gFakeBoard.registers[0x690] = 639;   // main1imgwidth 640
    gFakeBoard.registers[0x698] = 8;     // main1imgxstart
    gFakeBoard.registers[0x680] = 0x100; // compressed, line unit
    ASSERT_TRUE(Run("win mp src=main1"));
    EXPECT_EQ(Reg(0x508) & 0x3FFF, 0x10u);
    EXPECT_EQ(Reg(0x518) & 0x3FF, 1280u / 32); // bytes stay bytes
    EXPECT_EQ(Reg(0x520) & 0x7FF, 639u);
    EXPECT_EQ(Reg(0x528) & 0x7FF, 8u);
    EXPECT_EQ(Reg(0x504) & 0x1101, 0x101u); // compression copied, path enabled
    // A parameter after SRC overrides the copy; PIP means PIP2.
    gFakeBoard.registers[0x834] = 3; // pip2imgxstart
    ASSERT_TRUE(Run("win main2 src=pip ix=9"));
    EXPECT_EQ(Reg(0x6BC) & 0x7FF, 9u);
}

TEST_F(WinTest, InteractiveEntryTakesOnlyAnsweredQuestions) {
    // 13 number questions, then "Buffer Type".
    ASSERT_TRUE(Run("win pip i", std::string(13, '\n') + "y\n\n\n\n\n"));
    EXPECT_EQ(Reg(0x800), 0x8u);
    for (const auto& [reg, value] : gFakeBoard.registers)
        if (reg != 0x800) {
            EXPECT_EQ(value, 0u) << std::hex << reg;
        }
    EXPECT_NE(Output().find("Window Width (dec)> "), std::string::npos);
    EXPECT_NE(Output().find("Buffer Type [y/n]> "), std::string::npos);

    // Answers are parsed in the question's radix; a bad one is asked again.
    gFakeBoard.registers.clear();
    ASSERT_TRUE(Run("win main1 i", "\n2000\nzz\n640\n"));
    EXPECT_EQ(Reg(0x684) & 0x3FFF, 0x20u);
    EXPECT_EQ(Reg(0x688) & 0x1FFF, 1280u);

    // At the end of input every question gets an empty line: WIN ends.
    gFakeBoard.registers.clear();
    EXPECT_TRUE(Run("win mp i"));
    EXPECT_NE(Output().find("Set Register Update bit [y/n]> "), std::string::npos);
    EXPECT_EQ(Reg(0x504), 0x1u);

    EXPECT_FALSE(Run("win main1 i", "7\n"));
    EXPECT_NE(Output().find("ERROR: 7 is not a valid format.\n"), std::string::npos);
    EXPECT_FALSE(Run("win mp i", "\n\n\n\n\n\n\n\n\n\n45\n"));
    EXPECT_NE(Output().find("ERROR: 45 is not a valid rotation (0, 90, 180, 270).\n"),
              std::string::npos);
}

TEST_F(WinTest, CommandFormShowsWindowStridesInPixels) {
    struct Case {
        uint32_t control, stride;
        const char* shown;
    } const cases[] = {
        {0x000, 1280, "SO=640 "}, // RGB 5:6:5, no compression
        {0x100, 0, "SO=0 "},      // compressed line unit, empty stride
        {0x500, 0, "SO=0 "},      // compressed partial unit
        {0x110, 0, "SO=0 "},      // RGB 8:8:8, compressed line unit
        {0x110, 960, "SO=639 "},  {0x010, 960, "SO=320 "},
        {0x100, 961, "SO=640 "},  {0x500, 800, "SO=500 "},
    };
    for (const Case& c : cases) {
        gFakeBoard.registers.clear();
        gFakeBoard.registers[0x680] = c.control;
        gFakeBoard.registers[0x688] = c.stride;
        ASSERT_TRUE(Run("win v"));
        EXPECT_NE(Output().find(std::string("win MAIN1 SA=000000 ") + c.shown), std::string::npos)
            << std::hex << c.control << " " << c.stride << "\n"
            << Output();
    }
}

TEST(WinColours, ConversionsToRgb888) {
    EXPECT_EQ(YuvToRgb(0x808080), 0x808080u); // grey stays grey
    EXPECT_EQ(YuvToRgb(0xFF8080), 0xFFFFFFu);
    EXPECT_EQ(YuvToRgb(0x008080), 0x000000u);
    EXPECT_EQ(YuvToRgb(0x4C54FF), 0xFE0000u); // red, clamped below 0
    EXPECT_EQ(YuvToRgb(0x962C15), 0x00FF01u); // green
    EXPECT_EQ(WidenRgb565(0xF800), 0xFF0000u);
    EXPECT_EQ(WidenRgb565(0x07E0), 0x00FF00u);
    EXPECT_EQ(WidenRgb565(0x001F), 0x0000FFu);
    EXPECT_EQ(WidenRgb565(0x8410), 0x848284u);
}

} // namespace
