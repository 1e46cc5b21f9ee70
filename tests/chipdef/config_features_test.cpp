// The configuration features over the built-in configuration block, with and
// without a board. Expected values are worked out by hand from the block's
// register table (pllnd 68, pllsrcClkdiv field 26, sysclkSrc 2, pclkDiv 3,
// sclkDiv and parclkDiv 0 (read as 1), vclkDiv field 0, spiclkDiv field 1, HDP field 140h,
// VDP field F0h, PIP2 columns 80 to 239) and its words (CLKI 27 MHz, OSC
// 24 MHz, flags 4209h, bus settings 00 55 99 5A).
#include "chipdef/config_features.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "chipdef/chipdef.h"
#include "chipdef/chipdef_builtin.h"
#include "hal/config_block.h"
#include "hal/hal.h"

namespace {

class ConfigFeatures : public ::testing::Test {
  protected:
    ChipDef chip{kChipDefModel, gHclData};
};

struct ReadCase {
    const char* key;
    uint32_t value; // GetFeatureValue
};

TEST_F(ConfigFeatures, ReadTheBlockAndTheRegisterTable) {
    const ReadCase cases[] = {
        {"clki", 27000000},
        {"osc", 24000000},
        {"pllclk", 68000000},   // 27 MHz / 27 x 68
        {"sysclk", 68000000},   // PLLCLK / 1
        {"pclk", 22666666},     // PLLCLK / 3
        {"sclk", 68000000},     // PLLCLK / 1
        {"parclk", 68000000},   // PLLCLK / 1
        {"clkout", 68000000},   // SYSCLK / 1
        {"spiclk", 17000000},   // SYSCLK / 2^2
        {"pwmrxclk", 22666666}, // PCLK / 1
        {"pwmtxclk", 22666666},
        {"baseaddr", 0},
        {"regoffset", 0},
        {"memoffset", 0x200000},
        {"regaddr", 0},
        {"memaddr", 0x200000},
        {"mddiSpeed", 300}, // code 1
        {"mddiBps", 0x1FFFE},
        {"adapter", 1},
        {"resetduringinit", 0},
        {"regwrite", 0},
        {"linkedList", 1},
        {"dummyRegread", 0},
        {"hostinterface", 0},
        {"qxeSigtype", 0},
        {"qxeDbw", 0},
        {"qxeintPol", 0},
        {"qxeCs2rd", 1},
        {"qxeCs2wr", 1},
        {"qxeRd2cs", 1},
        {"qxeWr2cs", 1},
        {"qxeRdwait", 10}, // field 9, plus one
        {"qxeWrwait", 10},
        {"qxeb2bWait", 10},
        {"qxeb2bCshigh", 1},
        {"vclkSrc", 0},
        {"bpp", 16},
        {"bufsize", 1280},
        {"width", 642}, // (140h + 1) x 2
        {"height", 241},
        {"pip2winwidth", 160},
        {"dataWidth", 24},
        {"main1Eaddr", 640 * 960}, // stride x height + start 0
        {"lcd2dataWidth", 8},      // parallel, format 1
        {"lcd2dataFormat", 1},
    };
    for (const ReadCase& c : cases)
        EXPECT_EQ(chip.GetFeatureValue(c.key), c.value) << c.key;
}

TEST_F(ConfigFeatures, TextsAndRanges) {
    EXPECT_STREQ(chip.GetFeatureText("chipid", true), "24680");
    EXPECT_STREQ(chip.GetFeatureText("chipname", true), "VQC24680");
    EXPECT_STREQ(chip.GetFeatureText("chipdesc", true), " Vortex Display Engine");
    EXPECT_STREQ(chip.GetFeatureText("mddispeed", true), "300Mbps");
    EXPECT_STREQ(chip.GetFeatureText("clki", true), "27.000 MHz");
    EXPECT_FALSE(chip.SetFeatureText("chipid", "1"));

    EXPECT_TRUE(chip.SetFeatureText("CfgDesc", "bench board"));
    EXPECT_STREQ(chip.Config().description, "bench board");
    EXPECT_STREQ(chip.GetFeatureText("cfgdesc", true), "bench board");
    const std::string longText(300, 'x');
    EXPECT_TRUE(chip.SetFeatureText("cfgdesc", longText.c_str()));
    EXPECT_EQ(std::string(chip.GetFeatureText("cfgdesc", true)), longText.substr(0, 255));

    EXPECT_EQ(chip.GetFeatureMin("clki"), 390000u);
    EXPECT_EQ(chip.GetFeatureMax("clki"), 120000000u);
    EXPECT_EQ(chip.GetFeatureMax("sysclk"), 120000000u);
    EXPECT_EQ(chip.GetFeatureMax("regoffset"), 0xFFFFFFFFu);
    EXPECT_EQ(chip.GetFeatureMax("pllnd"), chip.ChipDefBase::GetFeatureMax("pllnd"));
}

// One row per write rule: write, then what the write leaves behind.
struct WriteCase {
    const char* key;
    uint32_t value;
    bool raw; // SetFeatureRaw, else SetFeatureValue
    bool result;
    const char* check;
    uint32_t expected; // GetFeatureValue(check)
};

TEST_F(ConfigFeatures, WritesRoundTrip) {
    const WriteCase cases[] = {
        {"clki", 19200000, true, true, "clki", 19200000},
        {"osc", 12000000, true, true, "osc", 12000000},
        {"baseaddr", 0x10000000, true, true, "memaddr", 0x10200000},
        {"regoffset", 0x1000, true, true, "regaddr", 0x1000},
        {"memoffset", 0x400000, true, true, "memaddr", 0x400000},
        {"regaddr", 5, true, false, "regaddr", 0},
        {"mddiBps", 1234, true, true, "mddiBps", 1234},
        {"adapter", 0, true, true, "adapter", 0},
        {"resetduringinit", 1, true, true, "resetduringinit", 1},
        {"checkReg1048", 7, true, true, "checkReg1048", 1},
        {"linkedList", 0, true, true, "linkedList", 0},
        {"qxeCs2rd", 7, true, true, "qxeCs2rd", 3},      // cut to two bits
        {"qxeCs2rd", 7, true, true, "qxeCs2wr", 1},      // the byte's other bits stay
        {"qxeRdwait", 4, false, true, "qxeRdwait", 4},   // field 3
        {"qxeSigtype2", 1, true, true, "qxeSigtype", 1}, // one field, two names
        {"pllclk", 54000000, true, true, "pllnd", 54},
        {"pllclk", 54000000, true, true, "pllclk", 54000000},
        {"width", 400, true, true, "hdp", 400},
        {"height", 200, true, true, "vdp", 200},
        {"lcd2width", 128, true, true, "lcd2hdp", 128},
        {"main1winwidth", 100, true, true, "main1imgWidth", 100},
        {"pip2winwidth", 50, true, true, "pip2winXend", 129},
        {"pip2winheight", 20, true, true, "pip2winheight", 20},
        {"dataWidth", 16, true, true, "rgbdatawidth", 1},
        {"dataWidth", 18, true, true, "rgbdatawidth", 0},
        {"mddiSpeed", 85, false, true, "mddiSpeed", 85},  // code 6
        {"mddiSpeed", 86, false, true, "mddiSpeed", 100}, // code 5
        {"mddiSpeed", 75, false, true, "mddiSpeed", 75},  // the highest code
        {"mddiSpeed", 601, false, false, "mddiSpeed", 300},
        {"mddiSpeed", 0, false, false, "mddiSpeed", 300},
        {"mddiSpeed", 60, false, false, "mddiSpeed", 300}, // would need code 9
        {"mddiSpeed", 8, true, false, "mddiSpeed", 300},
        {"pllclkSrc", 1, true, true, "oscEn", 1},
        {"sysclkSrc", 1, true, true, "oscEn", 1},
        {"dispRu", 1, true, true, "dispRu", 0}, // no port is driven
        {"dispPort", 2, true, true, "dispPort", 2},
        {"sysclk", 1, true, false, "sysclk", 68000000},
        {"bpp", 8, true, false, "bpp", 16},
        {"main1Eaddr", 0, true, false, "main1Eaddr", 640 * 960},
    };
    for (const WriteCase& c : cases) {
        ChipDef fresh{kChipDefModel, gHclData};
        const bool result =
            c.raw ? fresh.SetFeatureRaw(c.key, c.value) : fresh.SetFeatureValue(c.key, c.value);
        EXPECT_EQ(result, c.result) << c.key << " := " << c.value;
        EXPECT_EQ(fresh.GetFeatureValue(c.check), c.expected) << c.key << " := " << c.value;
    }
}

TEST_F(ConfigFeatures, MddiSpeedStoresItsCode) {
    EXPECT_TRUE(chip.SetFeatureValue("mddispeed", 85));
    EXPECT_EQ(chip.Config().mddiLinkSpeed, 6);
    EXPECT_FALSE(chip.SetFeatureValue("mddispeed", 1000));
    EXPECT_EQ(chip.Config().mddiLinkSpeed, 6);
    EXPECT_EQ(MddiLinkRate(6), 85u);
    EXPECT_EQ(MddiLinkRate(0), 600u);
}

TEST_F(ConfigFeatures, HostInterfaceSetsTheBusTiming) {
    EXPECT_TRUE(chip.SetFeatureRaw("hostinterface", 1));
    EXPECT_EQ(chip.Config().halFlags, 0x4409u);
    const uint8_t mddi[4] = {0x40, 0xFF, 0x99, 0x5F};
    EXPECT_EQ(memcmp(chip.Config().usbBusSettings, mddi, 4), 0);
    EXPECT_EQ(chip.GetFeatureValue("hostinterface"), 1u);
    EXPECT_TRUE(chip.SetFeatureRaw("hostinterface", 2));
    EXPECT_EQ(chip.Config().halFlags & 0xE00u, 0xC00u);
    EXPECT_EQ(chip.GetFeatureValue("hostinterface"), 2u);
    EXPECT_TRUE(chip.SetFeatureRaw("hostinterface", 3));
    EXPECT_EQ(chip.Config().halFlags & 0xE00u, 0xA00u);
    EXPECT_EQ(chip.GetFeatureValue("hostinterface"), 3u);
    const uint8_t indirect[4] = {0x00, 0x55, 0x11, 0x50};
    EXPECT_EQ(memcmp(chip.Config().usbBusSettings, indirect, 4), 0);
}

// The block's table has no SDRAM timing register: one is added to see it.
TEST(ConfigFeaturesSdram, SysclkReadSetsTheSdramTiming) {
    hxHclData block = gHclData;
    int end = 0;
    while (block.regInit[end][0] != kRegInitEnd)
        ++end;
    block.regInit[end][0] = 0x8C;
    block.regInit[end][1] = 0;
    block.regInit[end + 1][0] = kRegInitEnd;
    ChipDef chip{kChipDefModel, block};
    chip.GetFeatureRaw("sysclk");
    EXPECT_EQ(chip.GetFeatureRaw("readLatency"), 2u);
    EXPECT_EQ(chip.GetFeatureRaw("precharge2active"), 1u);
    EXPECT_EQ(chip.GetFeatureRaw("active2read"), 1u);
    EXPECT_EQ(chip.GetFeatureRaw("write2precharge"), 0u);
    EXPECT_EQ(chip.GetFeatureRaw("refresh2refresh"), 3u);
    EXPECT_EQ(chip.ReadRegister(0x8C), 0x2113u);
    // At 34 MHz (divider 2) the slow timing.
    ASSERT_TRUE(chip.SetFeatureValue("sysclkDiv", 2));
    EXPECT_EQ(chip.GetFeatureValue("sysclk"), 34000000u);
    EXPECT_EQ(chip.ReadRegister(0x8C) & 0x3333u, 0x1001u);
}

TEST_F(ConfigFeatures, OscEnableFollowsTheSelectors) {
    ASSERT_TRUE(chip.SetFeatureRaw("pllclksrc", 1));
    EXPECT_EQ(chip.GetFeatureRaw("oscen"), 1u);
    ASSERT_TRUE(chip.SetFeatureRaw("pllclksrc", 0));
    EXPECT_EQ(chip.GetFeatureRaw("oscen"), 0u);
    ASSERT_TRUE(chip.SetFeatureRaw("pclksrc", 1)); // the bits of sclkSrc
    EXPECT_EQ(chip.GetFeatureRaw("oscen"), 1u);
}

TEST_F(ConfigFeatures, Lcd2WidthAndFormat) {
    ASSERT_TRUE(chip.SetFeatureRaw("paneltype", 1));
    ASSERT_TRUE(chip.SetFeatureRaw("lcd2parfmt", 0));
    EXPECT_TRUE(chip.SetFeatureValue("lcd2dataformat", 2));
    EXPECT_EQ(chip.GetFeatureRaw("lcd2parfmt"), 8u);
    EXPECT_EQ(chip.GetFeatureValue("lcd2dataformat"), 2u);
    EXPECT_EQ(chip.GetFeatureValue("lcd2datawidth"), 8u);
    EXPECT_TRUE(chip.SetFeatureRaw("lcd2datawidth", 16)); // f 8 -> 2
    EXPECT_EQ(chip.GetFeatureRaw("lcd2parfmt"), 2u);
    EXPECT_TRUE(chip.SetFeatureRaw("lcd2dataformat", 1)); // f 2 -> 5
    EXPECT_EQ(chip.GetFeatureRaw("lcd2parfmt"), 5u);
    EXPECT_TRUE(chip.SetFeatureRaw("lcd2datawidth", 8)); // f 5 -> 1
    EXPECT_EQ(chip.GetFeatureRaw("lcd2parfmt"), 1u);
    EXPECT_TRUE(chip.SetFeatureRaw("lcd2dataformat", 4)); // f 1 -> 3
    EXPECT_EQ(chip.GetFeatureRaw("lcd2parfmt"), 3u);
    // Serial: the width is 8 and only the serial format changes.
    ASSERT_TRUE(chip.SetFeatureRaw("paneltype", 0));
    EXPECT_EQ(chip.GetFeatureValue("lcd2datawidth"), 8u);
    EXPECT_TRUE(chip.SetFeatureRaw("lcd2dataformat", 2));
    EXPECT_EQ(chip.GetFeatureRaw("lcd2serfmt"), 2u);
    EXPECT_EQ(chip.GetFeatureRaw("lcd2parfmt"), 3u);
    ASSERT_TRUE(chip.SetFeatureRaw("lcd2serfmt", 3));
    EXPECT_EQ(chip.GetFeatureValue("lcd2dataformat"), 1u);
}

// ---- Sequences --------------------------------------------------------------

TEST_F(ConfigFeatures, SequencesOfTheBlock) {
    EXPECT_EQ(chip.GetSequenceCapacity("lcdseq"), 1024);
    EXPECT_EQ(chip.GetSequenceLength("lcdseq"), 562);
    EXPECT_EQ(chip.GetSequenceLength("lcd2seq"), 129);
    uint32_t kind = 0, value = 0;
    const char* text = "x";
    EXPECT_FALSE(chip.GetSequenceEntry("lcdseq", 1024, &kind, &value, &text));
    EXPECT_TRUE(chip.GetSequenceEntry("lcdseq", 0, &kind, &value, &text));
    EXPECT_EQ(kind | value, gHclData.lcd1Sequence[0]);
    EXPECT_EQ(text, nullptr);
    EXPECT_FALSE(chip.SetSequenceLength("lcdseq", 1025));
    EXPECT_EQ(chip.GetSequenceCapacity("width"), 0);
}

// The text of a full sequence is longer than any fixed buffer; every entry
// comes back, and reading it back in stores the same sequence.
TEST_F(ConfigFeatures, SequenceTextRoundTrips) {
    ASSERT_TRUE(chip.SetSequenceEntry("lcdseq", 3, hxHCL_LCD_DELAY, 20, "wake"));
    const std::string text = chip.GetFeatureText("lcdseq", true);
    EXPECT_GT(text.size(), 2048u);
    EXPECT_NE(text.find("d20(wake)"), std::string::npos);
    ChipDef other{kChipDefModel, gHclData};
    ASSERT_TRUE(other.SetFeatureText("lcdseq", text.c_str()));
    EXPECT_EQ(other.GetSequenceLength("lcdseq"), 562);
    EXPECT_EQ(memcmp(other.Config().lcd1Sequence, chip.Config().lcd1Sequence,
                     sizeof chip.Config().lcd1Sequence),
              0);
    EXPECT_EQ(text, other.GetFeatureText("lcdseq", true));
}

TEST_F(ConfigFeatures, EntryValuesStayBelowTheKindBits) {
    const uint32_t before = chip.Config().lcd1Sequence[0];
    EXPECT_FALSE(chip.SetSequenceEntry("lcdseq", 0, hxHCL_LCD_COMMAND, 0x10000001, ""));
    EXPECT_FALSE(chip.SetSequenceEntry("lcdseq", 0, hxHCL_LCD_COMMAND | 1, 0, ""));
    EXPECT_EQ(chip.Config().lcd1Sequence[0], before);
    EXPECT_FALSE(chip.SetFeatureText("lcdseq", "c10000001"));
    EXPECT_TRUE(chip.SetSequenceEntry("lcdseq", 0, hxHCL_LCD_COMMAND, 0x0FFFFFFF, ""));
    EXPECT_EQ(chip.Config().lcd1Sequence[0], 0x1FFFFFFFu);
}

std::string CommentOf(ChipDef& chip, const char* key, int n) {
    uint32_t kind, value;
    const char* text = nullptr;
    chip.GetSequenceEntry(key, n, &kind, &value, &text);
    return text ? text : "<none>";
}

TEST_F(ConfigFeatures, CommentListKeepsOneRecordPerPosition) {
    ASSERT_TRUE(chip.SetSequenceEntry("lcd2seq", 5, hxHCL_LCD_PARAM, 1, "init"));
    ASSERT_TRUE(chip.SetSequenceEntry("lcd2seq", 7, hxHCL_LCD_PARAM, 2, "gamma"));
    EXPECT_EQ(CommentOf(chip, "lcd2seq", 5), "init");
    ASSERT_TRUE(chip.SetSequenceEntry("lcd2seq", 5, hxHCL_LCD_PARAM, 1, ""));
    EXPECT_EQ(CommentOf(chip, "lcd2seq", 5), "<none>");
    EXPECT_EQ(CommentOf(chip, "lcd2seq", 7), "gamma");
    // The pool now holds "gamma" under 8, then the end record.
    const char expected[] = "\x08\0\0\0gamma\0\0\0\0\0\0";
    EXPECT_EQ(memcmp(chip.Config().lcd2Strings, expected, sizeof expected - 1), 0);
    EXPECT_EQ(CommentOf(chip, "lcdseq", 7), "<none>"); // the other pool
}

TEST_F(ConfigFeatures, CommentPoolOfStrayBytesReadsEmpty) {
    memset(chip.Config().lcd1Strings, 0xFF, sizeof chip.Config().lcd1Strings);
    EXPECT_EQ(CommentOf(chip, "lcdseq", 0), "<none>");
    ASSERT_TRUE(chip.SetSequenceEntry("lcdseq", 0, hxHCL_LCD_COMMAND, 0x11, "sleep out"));
    EXPECT_EQ(CommentOf(chip, "lcdseq", 0), "sleep out");
}

TEST_F(ConfigFeatures, CommentListNeverPassesItsPool) {
    const char lcd2Before = chip.Config().lcd2Strings[0];
    const std::string comment(40, 'c'); // 45 bytes a record
    int n = 0;
    while (chip.SetSequenceEntry("lcdseq", n, hxHCL_LCD_COMMAND, 1, comment.c_str()))
        ++n;
    EXPECT_EQ(n, (512 - 5) / 45);
    EXPECT_EQ(chip.Config().lcd1Sequence[n], gHclData.lcd1Sequence[n]); // refused, unchanged
    EXPECT_EQ(chip.Config().lcd2Strings[0], lcd2Before);
    EXPECT_EQ(CommentOf(chip, "lcdseq", n - 1), comment);
    // Replacing a comment frees its room first.
    EXPECT_TRUE(chip.SetSequenceEntry("lcdseq", 0, hxHCL_LCD_COMMAND, 1, comment.c_str()));
}

// ---- With a board -----------------------------------------------------------

// The chip's registers in a map; a port write shows up in the port status.
struct BoardChip : ChipDef {
    BoardChip() : ChipDef(kChipDefModel, gHclData) { SetHardwareMode(true); }
    std::map<uint32_t, uint32_t> registers;
    bool followPort = true;
    uint32_t ReadChipRegister(uint32_t index) override { return registers[index]; }
    bool WriteChipRegister(uint32_t index, uint32_t value) override {
        if (index == 0x604 && followPort) value = (value & ~0x3000u) | ((value >> 8 & 3) << 12);
        registers[index] = value;
        return true;
    }
};

TEST(ConfigFeaturesOnBoard, AddressesWithoutAMappedWindowReadZero) {
    BoardChip chip;
    chip.Config().physRegOffset = 0x1000;
    EXPECT_EQ(chip.GetFeatureRaw("regoffset"), 0u);
    EXPECT_EQ(chip.GetFeatureRaw("memoffset"), 0u);
    EXPECT_EQ(chip.GetFeatureRaw("regaddr"), 0u);
    EXPECT_EQ(chip.GetFeatureRaw("baseaddr"), static_cast<uint32_t>(halControllerHandle()));
    chip.SetHardwareMode(false);
    EXPECT_EQ(chip.GetFeatureRaw("regoffset"), 0x1000u);
}

TEST(ConfigFeaturesOnBoard, DisplayPortGoesThroughOff) {
    BoardChip chip;
    chip.registers[0x604] = 0x1100; // LCD1, driven
    EXPECT_TRUE(chip.SetFeatureRaw("dispport", 2));
    EXPECT_EQ(chip.registers[0x604], 0x2200u);
    EXPECT_TRUE(chip.SetFeatureRaw("dispru", 0)); // a port is driven: 1
    EXPECT_EQ(chip.registers[0x600] & 0x4000u, 0x4000u);
    EXPECT_TRUE(chip.SetFeatureRaw("dispport", 0));
    EXPECT_EQ(chip.registers[0x604], 0u);
    // A port that never reports off: the switch gives up.
    chip.registers[0x604] = 0x1100;
    chip.followPort = false;
    EXPECT_FALSE(chip.SetFeatureRaw("dispport", 2));
}

} // namespace
