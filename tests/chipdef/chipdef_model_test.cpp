/*
 * Builds chip definitions from small documents held in string literals and checks what their
 * queries and writes give back. Many tests share one document and one register table through a
 * fixture that loads a new chip each time, so a write in one test can't reach the next. Register
 * access goes to the table in the chip's configuration block until hardware mode is switched on;
 * then it goes to the virtual chip access, which is tried with an overriding map and through a
 * recording transport. Smaller documents serve products, search order and sequences. Expected
 * numbers are worked out from document and table together, so changing either shifts results in
 * several tests.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "chipdef/chipdef.h"
#include "hal/hal.h"
#include "hal/hal_transport.h"
#include "tests/chipdef/chipdef_test_util.h"
#include "tests/fakes/recording_transport.h"

namespace {

using chipdef_test::BlockWithTable;
using chipdef_test::Document;
using chipdef_test::kProduct24680;
using chipdef_test::LoadChip;
using chipdef_test::LoadErrors;

// The longest key a lookup accepts. Objects at namespace scope are initialised from top to bottom
// within a file, and the two strings below are built from this one, so it has to stay above them.
const std::string kKey127(127, 'q');
const std::string kKey128 = kKey127 + "q";

// The order of the features matters, since tests refer to them by number. A register without
// BITWIDTH is 16 bits wide here, and numbers such as MIN, MAX and DEFAULT are hexadecimal. Records
// marked 99999 belong to a product this document does not define and must stay hidden while 24680
// is selected.
const std::string kModelDocument = Document(
    kProduct24680, "<CATEGORY KEYNAME=\"clock\" NAME=\"Clock Configuration\"/>\n",
    "<REGISTER REG=\"0008\" LEXNAME=\"R8\" NAME=\"Eight\" DEFAULT=\"00000010\"/>\n"
    "<REGISTER REG=\"0034\" LEXNAME=\"R34\" NAME=\"Thirty-four\" CATEGORY=\"clock\" "
    "SAFETEST=\"y\" DESC=\"d34\"/>\n"
    "<REGISTER REG=\"0040\" LEXNAME=\"RESET\" NAME=\"Reset\" ACCESS=\"wo\"/>\n"
    "<REGISTER REG=\"0044\" LEXNAME=\"NOFIELDS\" NAME=\"No fields\" BITWIDTH=\"8\" "
    "ACCESS=\"ro\" RESERVED=\"24680\"/>\n"
    "<REGISTER REG=\"0100\" LEXNAME=\"MODE\" NAME=\"Mode\"/>\n"
    "<REGISTER REG=\"0144\" LEXNAME=\"LCD1_HDP\" NAME=\"Hdp\"/>\n"
    "<REGISTER REG=\"0200\" REGEND=\"021C\" REGSTEP=\"4\" LEXNAME=\"ARR\" NAME=\"Array\" "
    "DEFAULT=\"7\"/>\n"
    "<REGISTER REG=\"0230\" REGEND=\"0240\" LEXNAME=\"NOSTEP\" NAME=\"No step\"/>\n"
    "<REGISTER REG=\"0300\" LEXNAME=\"MIX\" NAME=\"Mixed\"/>\n"
    "<REGISTER REG=\"0304\" LEXNAME=\"PTR\" NAME=\"Pointer\" BITWIDTH=\"32\"/>\n"
    "<REGISTER REG=\"0700\" LEXNAME=\"OTHER\" NAME=\"Other chip\" PRODUCT=\"99999\"/>\n"
    "<REGISTER REG=\"FFFF\" FAKEREG=\"y\" LEXNAME=\"END_OF_TABLE\" NAME=\"End\"/>\n",
    "<FEATURE KEYNAME=\"r8f\" TYPE=\"numb\" REG=\"0008\" MASK=\"000000F0\"/>\n"
    "<FEATURE KEYNAME=\"hi\" TYPE=\"numb\" REG=\"0034\" MASK=\"0000FF00\"/>\n"
    "<FEATURE KEYNAME=\"mid\" TYPE=\"numb\" REG=\"0034\" MASK=\"0000000E\" ACCESS=\"ro\"/>\n"
    "<FEATURE KEYNAME=\"over\" TYPE=\"numb\" REG=\"0034\" MASK=\"00000300\" OVERLAP=\"y\"/>\n"
    "<FEATURE KEYNAME=\"mode\" TYPE=\"list\" REG=\"0100\" MASK=\"00000007\" NAME=\"Mode Select\" "
    "UNIT=\" mode\">\n"
    "<FEATUREVALUE INDEX=\"0\" VALUE=\"Off\"/>\n"
    "<FEATUREVALUE INDEX=\"1\" VALUE=\"On\"/>\n"
    "<FEATUREVALUE INDEX=\"2\" TOINDEX=\"3\" VALUE=\"Fast\"/>\n"
    "<FEATUREVALUE INDEX=\"4\" VALUE=\"Rsv\" RESERVED=\"24680\"/>\n"
    "<FEATUREVALUE INDEX=\"6\" VALUE=\"Elsewhere\" PRODUCT=\"99999\"/>\n"
    "</FEATURE>\n"
    "<FEATURE KEYNAME=\"hdp\" TYPE=\"numb\" REG=\"0144\" MASK=\"000001FF\" OP1=\"+1\" OP2=\"*2\" "
    "STEP=\"2\" MIN=\"10\" MAX=\"400\" REDRAWPATTERN=\"y\" UNIT=\" pixels\" "
    "NAME=\"LCD1 Horizontal Display Period\" DESC=\"The width.\"/>\n"
    "<FEATURE KEYNAME=\"exp\" TYPE=\"numb\" REG=\"0300\" MASK=\"0000000F\" OP1=\"e\"/>\n"
    "<FEATURE KEYNAME=\"enb\" TYPE=\"bool\" REG=\"0300\" MASK=\"00000010\"/>\n"
    "<FEATURE KEYNAME=\"dis\" TYPE=\"bool\" REG=\"0300\" MASK=\"00000020\" INVERTED=\"y\"/>\n"
    "<FEATURE KEYNAME=\"reserved\" REG=\"0300\" MASK=\"000000C0\"/>\n"
    "<FEATURE KEYNAME=\"hexnum\" TYPE=\"numb\" REG=\"0300\" MASK=\"00000F00\" RADIX=\"hex\"/>\n"
    "<FEATURE KEYNAME=\"binnum\" TYPE=\"numb\" REG=\"0300\" MASK=\"00007000\" RADIX=\"bin\"/>\n"
    "<FEATURE KEYNAME=\"stat\" TYPE=\"list\" REG=\"0300\" MASK=\"00008000\">\n"
    "<FEATUREVALUE INDEX=\"0\" READVALUE=\"Not occurred\"/>\n"
    "<FEATUREVALUE INDEX=\"1\" READVALUE=\"Occurred\" WRITEVALUE=\"Clear status\"/>\n"
    "</FEATURE>\n"
    "<FEATURE KEYNAME=\"ptr\" TYPE=\"addr\" REG=\"0304\" MASK=\"0000FFFF\" OP1=\"*256\" "
    "OFFSETOF=\"disp\" UNIT=\" (disp)\"/>\n"
    "<FEATURE KEYNAME=\"clk\" TYPE=\"freq\" REG=\"0304\" MASK=\"0000FFFF\" OP1=\"*1000\" "
    "UNIT=\" Hz\" OVERLAP=\"y\"/>\n"
    "<FEATURE KEYNAME=\"wide\" TYPE=\"numb\" REG=\"0304\" MASK=\"0000FFFF\" RADIX=\"hex\" "
    "OVERLAP=\"y\" ACCESS=\"wo\"/>\n"
    "<FEATURE KEYNAME=\"txt\" TYPE=\"text\" NEEDCODE=\"y\" UNIT=\"!\"/>\n"
    "<FEATURE KEYNAME=\"arr\" TYPE=\"numb\" REG=\"0200\" MASK=\"0000000F\"/>\n"
    "<FEATURE KEYNAME=\"elsewhere\" TYPE=\"numb\" REG=\"0700\" PRODUCT=\"99999\"/>\n"
    "<FEATURE KEYNAME=\"rsvbit\" TYPE=\"bool\" REG=\"0008\" MASK=\"00000100\" RESERVED=\"24680\" "
    "DESC=\"\"/>\n"
    "<FEATURE KEYNAME=\"" +
        kKey127 + "\" TYPE=\"numb\"/>\n<FEATURE KEYNAME=\"" + kKey128 + "\" TYPE=\"numb\"/>\n");

// Register 0008h is left out on purpose, to try reads and writes of an unlisted register. 0204h is
// a member of the array at 0200h, and 0034h appears twice to show which entry counts. Of the eight
// entries seven remain after construction.
hxHclData ModelBlock() {
    return BlockWithTable({{0x0034, 0x03F1},
                           {0x0100, 0x0005},
                           {0x0144, 0x0000},
                           {0x9999, 0x1111}, // no such register: dropped at construction
                           {0x0300, 0x0003},
                           {0x0304, 0x6978},
                           {0x0204, 0x0002},
                           {0x0034, 0x03F1}});
}

// Gives each test a freshly loaded chip over the shared document and table, in table mode.
class ChipDefModel : public ::testing::Test {
  protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs on a document that
    // loaded with errors.
    void SetUp() override {
        chip = LoadChip(kModelDocument, ModelBlock());
        ASSERT_EQ(LoadErrors(*chip), "");
    }
    // Takes the field straight from the register, past the feature's scaling and limits, so that a
    // test sees what was really stored. The mask must not be zero, as __builtin_ctz is undefined
    // for it. With mask 1FFh the shift is 0, with FF00h it is 8.
    uint32_t Field(uint32_t reg, uint32_t mask) {
        return (chip->ReadRegister(reg) & mask) >> __builtin_ctz(mask);
    }
    std::unique_ptr<ChipDef> chip;
};

// The value is (raw + 1) * 2, held between 10h and 400h. A write undoes the steps in reverse
// order: halve, then subtract 1.
TEST_F(ChipDefModel, HdpScalesClampsAndWritesTheField) {
    EXPECT_EQ(chip->GetFeatureRaw("hdp"), 0u);
    EXPECT_EQ(chip->GetFeatureValue("hdp"), 0x10u); // 2 is clamped up to MIN
    EXPECT_STREQ(chip->GetFeatureText("hdp", true), "16 pixels");
    EXPECT_EQ(chip->GetFeatureStep("hdp"), 2u);

    // 11h is 17; 17 / 2 gives 8, less 1 gives 7. Reading back yields (7 + 1) * 2 = 16, so an odd
    // value is accepted but rounded down.
    EXPECT_TRUE(chip->SetFeatureValue("hdp", 0x11)); // not a multiple of STEP, in range
    EXPECT_EQ(Field(0x144, 0x1FF), 7u);
    EXPECT_EQ(chip->GetFeatureValue("hdp"), 0x10u);

    // False does not mean that nothing was written: the value is clamped to 400h and stored, 1024
    // / 2 - 1 = 1FFh. A caller must not take the result as a sign of an unchanged register.
    EXPECT_FALSE(chip->SetFeatureValue("hdp", 0x1000));
    EXPECT_EQ(Field(0x144, 0x1FF), 0x1FFu);
    EXPECT_EQ(chip->GetFeatureValue("hdp"), 0x400u);

    // Clamped the other way: 2 becomes 10h, which is raw 7.
    EXPECT_FALSE(chip->SetFeatureValue("hdp", 2));
    EXPECT_EQ(Field(0x144, 0x1FF), 7u);

    // Text is read as decimal for this feature, while the limits in the document are hexadecimal.
    // 480 / 2 - 1 stores 239.
    EXPECT_TRUE(chip->SetFeatureText("hdp", "480"));
    EXPECT_EQ(chip->GetFeatureValue("hdp"), 480u);
    // A raw write has no clamping: 200h needs a tenth bit, so it is refused and the field keeps
    // its 239.
    EXPECT_FALSE(chip->SetFeatureRaw("hdp", 0x200)); // beyond the field
    EXPECT_EQ(chip->GetFeatureValue("hdp"), 480u);
}

// The table holds 3 in this field and the scale "e" makes it 2 to the power of 3. Clearing the
// field first proves that the later 3 comes from the write. 9 is no power of two and is rounded
// down to 8, raw 3.
TEST_F(ChipDefModel, ExponentScale) {
    EXPECT_EQ(chip->GetFeatureRaw("exp"), 3u);
    EXPECT_EQ(chip->GetFeatureValue("exp"), 8u);
    ASSERT_TRUE(chip->SetFeatureRaw("exp", 0));
    EXPECT_TRUE(chip->SetFeatureValue("exp", 9));
    EXPECT_EQ(chip->GetFeatureRaw("exp"), 3u);
}

TEST(ChipDefScale, ForwardAndInverse) {
    // Arithmetic is unsigned 32-bit and wraps: 0 less 1 gives FFFFFFFFh, and 80000000h doubled
    // gives 0. Division drops the remainder, so 271 / 90 is 3. "e" raises 2 to the value, with 0
    // once the shift reaches 32; its inverse rounds down and maps 0 to 0. "m" turns 0 into 1 and
    // its inverse turns 1 into 0. An unknown operation or a division by zero yields 0, and a null
    // or empty scale changes nothing.
    struct Case {
        uint32_t value;
        const char* scale;
        bool inverse;
        uint32_t result;
    } cases[] = {
        {7, nullptr, false, 7},      {7, "", true, 7},
        {3, "*90", false, 270},      {271, "*90", true, 3},
        {9, "/2", false, 4},         {9, "/2", true, 18},
        {4, "+1", false, 5},         {4, "+1", true, 3},
        {0, "+1", true, 0xFFFFFFFF}, {4, "-5", false, 0xFFFFFFFF},
        {4, "-5", true, 9},          {3, "e", false, 8},
        {9, "e", true, 3},           {0, "e", true, 0},
        {1, "e", true, 0},           {31, "e", false, 0x80000000},
        {32, "e", false, 0},         {0, "m", false, 1},
        {5, "m", false, 5},          {1, "m", true, 0},
        {5, "m", true, 5},           {5, "x2", false, 0},
        {5, "x2", true, 0},          {5, "*0", true, 0},
        {5, "/0", false, 0},         {0x80000000, "*2", false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChipDefBase::ApplyScale(c.value, c.scale, c.inverse), c.result)
            << c.value << " " << (c.scale ? c.scale : "(none)") << " " << c.inverse;
}

TEST_F(ChipDefModel, ExtractFieldAndFieldSizes) {
    int hdp;
    ASSERT_TRUE(chip->FindFeature("hdp", &hdp));
    // The mask 1FFh drops the bits above the field: of FFFFFE07h only 7 is left.
    EXPECT_EQ(chip->ExtractField(hdp, 0xFFFFFE07), 0x007u);
    int plain;
    ASSERT_TRUE(chip->FindFeature(kKey127.c_str(), &plain));
    // Without a MASK the field is the whole register, so the value passes through unshifted.
    EXPECT_EQ(chip->ExtractField(plain, 0x12345678), 0x12345678u); // no MASK
    // 3FF0h has ten bits set, and ten bits hold at most 3FFh.
    EXPECT_EQ(ChipDefBase::FieldMaximum(0x00003FF0), 0x3FFu);
    EXPECT_EQ(ChipDefBase::FieldMaximum(kNoMask), 0xFFFFFFFFu);
    // F30h has a gap: bits 5:4 are set, then bits 11:8. The width of 2 matches the lowest unbroken
    // run, not the six bits set in total.
    EXPECT_EQ(ChipDefBase::FieldWidth(0x00000F30), 2);
    EXPECT_EQ(ChipDefBase::FieldWidth(kNoMask), 32);
}

// The table starts the field at 5, which no FEATUREVALUE covers. The text then names the raw
// number in hexadecimal, still followed by the unit, and there is no current setting to report.
TEST_F(ChipDefModel, ListSettingsTextsAndWrites) {
    EXPECT_EQ(chip->GetFeatureRaw("mode"), 5u);
    EXPECT_STREQ(chip->GetFeatureText("mode", true), "[RESERVED SETTING OF 5h] mode");
    int n = -1;
    EXPECT_FALSE(chip->GetCurrentSetting("mode", &n));

    // The rows run in order on one chip, so a refused row expects the raw value of the row before
    // it. "3" falls into the range 2 to 3 and stores the range's first index, 2. A name matches
    // without regard to case and with or without the unit. The reserved setting 4 can be written;
    // 6 belongs to another product and is refused, by name as well as by number.
    struct Write {
        const char* text;
        bool ok;
        uint32_t raw;
    } writes[] = {
        {"fast", true, 2},      {"On", true, 1}, {"3", true, 2},          {"0", true, 0},
        {"FAST MODE", true, 2}, {"4", true, 4},  {"Elsewhere", false, 4}, {"6", false, 4},
        {"bogus", false, 4},    {"", false, 4},  {"1h", true, 1},
    };
    for (const Write& w : writes) {
        EXPECT_EQ(chip->SetFeatureText("mode", w.text), w.ok) << w.text;
        EXPECT_EQ(chip->GetFeatureRaw("mode"), w.raw) << w.text;
    }
    // A numeric write is mapped onto the range just as the text is: 3 is stored as 2.
    EXPECT_TRUE(chip->SetFeatureValue("mode", 3));
    EXPECT_EQ(chip->GetFeatureRaw("mode"), 2u);
    EXPECT_STREQ(chip->GetFeatureText("mode", false), "Fast mode");
    EXPECT_TRUE(chip->GetCurrentSetting("mode", &n));
    EXPECT_EQ(n, 2);
    // No setting covers 7. Unlike a number above MAX, it is not clamped: the field stays at 2.
    EXPECT_FALSE(chip->SetFeatureValue("mode", 7));
    EXPECT_EQ(chip->GetFeatureValue("mode"), 2u);

    // Settings that exist and are not reserved: Off, On, Fast.
    uint32_t index = 0;
    uint32_t toIndex = 0;
    // First and last index of each setting offered. GetNthSetting passes over the reserved row and
    // the other product's row, so its numbering ends after three.
    const uint32_t ranges[][2] = {{0, 0}, {1, 1}, {2, 3}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(chip->GetNthSetting("mode", i, &index, &toIndex)) << i;
        EXPECT_EQ(index, ranges[i][0]);
        EXPECT_EQ(toIndex, ranges[i][1]);
    }
    EXPECT_FALSE(chip->GetNthSetting("mode", 3, &index, &toIndex));
    EXPECT_TRUE(chip->SelectSetting("mode", 1));
    EXPECT_EQ(chip->GetFeatureRaw("mode"), 1u);

    // This count includes rows that GetNthSetting leaves out: all five FEATUREVALUE lines. The
    // queries below take row numbers too, so 3 is the reserved row, 4 the other product's and 5 is
    // past the end.
    EXPECT_EQ(chip->SettingCount("mode"), 5);
    EXPECT_TRUE(chip->SettingApplies("mode", 3));
    EXPECT_TRUE(chip->SettingReserved("mode", 3));
    EXPECT_FALSE(chip->SettingReserved("mode", 2));
    EXPECT_FALSE(chip->SettingApplies("mode", 4));
    EXPECT_FALSE(chip->SettingApplies("mode", 5));

    // A feature without settings has setting 0 only.
    ASSERT_TRUE(chip->GetNthSetting("hdp", 0, &index, &toIndex));
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(toIndex, 0u);
    EXPECT_FALSE(chip->GetNthSetting("hdp", 1, &index, &toIndex));
    EXPECT_FALSE(chip->GetNthSetting("nosuch", 0, &index, &toIndex));
}

// A setting may have one name for reading and another for writing, and the flag picks which is
// returned. Setting 0 has no write name, so asking for it gives an empty text, not the read name.
TEST_F(ChipDefModel, ReadAndWriteNamesOfAStatusBit) {
    EXPECT_STREQ(chip->GetFeatureText("stat", true), "Not occurred");
    EXPECT_STREQ(chip->GetFeatureText("stat", false), "");
    // A write accepts either kind of name. "clear status" is the write name of setting 1 and "Not
    // Occurred", below, the read name of setting 0.
    EXPECT_TRUE(chip->SetFeatureText("stat", "clear status"));
    EXPECT_STREQ(chip->GetFeatureText("stat", true), "Occurred");
    EXPECT_STREQ(chip->GetFeatureText("stat", false), "Clear status");
    EXPECT_TRUE(chip->SetFeatureText("stat", "Not Occurred"));
    EXPECT_EQ(chip->GetFeatureRaw("stat"), 0u);

    // A plain VALUE counts as neither a read nor a write name, which is why mode's setting 0 fails
    // the last of these checks.
    EXPECT_TRUE(chip->SettingHasOnlyReadValue("stat", 0));
    EXPECT_FALSE(chip->SettingHasOnlyReadValue("stat", 1));
    EXPECT_FALSE(chip->SettingHasOnlyWriteValue("stat", 1));
    EXPECT_TRUE(chip->SettingHasReadOrWriteValue("stat", 1));
    EXPECT_FALSE(chip->SettingHasReadOrWriteValue("mode", 0));
}

TEST_F(ChipDefModel, BoolWords) {
    struct Case {
        const char* text;
        bool ok;
        // For a refused word this is the value left by the last accepted row, False, so these rows
        // must stay after it.
        uint32_t enbRaw; // raw of "enb" after the write; "dis" gets the opposite
    } cases[] = {
        {"on", true, 1},       {"T", true, 1},     {"1", true, 1},      {"Enabled", true, 1},
        {"TRUE", true, 1},     {"off", true, 0},   {"f", true, 0},      {"0", true, 0},
        {"disabled", true, 0}, {"False", true, 0}, {"maybe", false, 0}, {"", false, 0},
        {"1h", false, 0},
    };
    // Each word goes to both features because enb stores the meaning as it is and dis, marked
    // INVERTED, stores its opposite: "on" makes enb 1 and dis 0. "1h" is refused here although a
    // list feature takes it.
    for (const Case& c : cases) {
        EXPECT_EQ(chip->SetFeatureText("enb", c.text), c.ok) << c.text;
        EXPECT_EQ(chip->GetFeatureRaw("enb"), c.enbRaw) << c.text;
        EXPECT_EQ(chip->SetFeatureText("dis", c.text), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(chip->GetFeatureRaw("dis"), 1 - c.enbRaw) << c.text;
        }
    }
    EXPECT_TRUE(chip->SetFeatureRaw("enb", 1));
    EXPECT_STREQ(chip->GetFeatureText("enb", true), "True");
    // INVERTED acts on the words, not on numbers: the value 1 is stored and read as 1, but its
    // text is "False".
    EXPECT_TRUE(chip->SetFeatureValue("dis", 1));
    EXPECT_STREQ(chip->GetFeatureText("dis", true), "False");
    EXPECT_FALSE(chip->SetFeatureValue("dis", 2));
    EXPECT_EQ(chip->GetFeatureValue("dis"), 1u);
}

// Raw values are set first for the two fields that the table leaves at 0. The others come from the
// table: 6978h is 27000, which ptr multiplies by 256 to 697800h and clk by 1000 to 27 MHz, while
// wide shows it unscaled.
TEST_F(ChipDefModel, TextFormsOfEachType) {
    ASSERT_TRUE(chip->SetFeatureRaw("hexnum", 0xA));
    ASSERT_TRUE(chip->SetFeatureRaw("binnum", 5));
    struct Case {
        const char* key;
        const char* text;
    } cases[] = {
        {"hexnum", "Ah"},      {"binnum", "101"}, {"ptr", "00697800h (disp)"},
        {"clk", "27.000 MHz"}, {"wide", "6978h"}, {"txt", "OOPS, A MISTAKE ZUM MADE! #401!"},
        {"exp", "8"},
    };
    for (const Case& c : cases) {
        const char* text = chip->GetFeatureText(c.key, true);
        ASSERT_NE(text, nullptr) << c.key;
        EXPECT_STREQ(text, c.text) << c.key;
    }
    // An unknown key gives null, not an empty text, so callers have to test the pointer before
    // printing it.
    EXPECT_EQ(chip->GetFeatureText("nosuch", true), nullptr);

    // An address is read as hexadecimal: 1234h / 256 stores 12h, and the low byte is lost.
    EXPECT_TRUE(chip->SetFeatureText("ptr", "1234"));
    EXPECT_EQ(chip->GetFeatureRaw("ptr"), 0x12u);
    // The feature's radix applies to input as well, so "11" is binary for 3.
    EXPECT_TRUE(chip->SetFeatureText("binnum", "11"));
    EXPECT_EQ(chip->GetFeatureRaw("binnum"), 3u);
    // A frequency is entered in megahertz with decimals: 13.5 becomes 13500000 Hz, stored as
    // 13500. ptr lies on the same bits of register 0304h, so this write changes it too.
    EXPECT_TRUE(chip->SetFeatureText("clk", "13.5"));
    EXPECT_EQ(chip->GetFeatureValue("clk"), 13500000u);
    // A text feature has no number behind it: writes are refused and its value reads as 0.
    EXPECT_FALSE(chip->SetFeatureText("txt", "anything"));
    EXPECT_FALSE(chip->SetFeatureValue("txt", 1));
    EXPECT_EQ(chip->GetFeatureValue("txt"), 0u);
}

// Returned texts are held by the chip for a limited number of further queries. A caller may use
// several in one expression, but must copy a text it wants to keep for longer than the
// kChipDefTextCount - 1 calls tried here.
TEST_F(ChipDefModel, TextsSurviveThirtyFiveFurtherQueries) {
    const char* first = chip->GetFeatureText("hdp", true);
    for (int i = 0; i < kChipDefTextCount - 1; ++i)
        chip->GetFeatureText("exp", true);
    EXPECT_STREQ(first, "16 pixels");
}

// Two kinds of finding come from one pass. mode holds 5, which has no setting. Register 0034h
// holds 03F1h, and its features cover FF0Eh, so of the uncovered bits 00F1h are set, written as
// bit 0 and the run 7:4.
TEST_F(ChipDefModel, ReservedSettingAndUncoveredBitWarnings) {
    char buffer[1024];
    const size_t length = chip->CheckReservedSettings(buffer, sizeof buffer);
    const std::string expected =
        "WARNING: Mode Select (REG[0100h-b2:0]) is set to RESERVED setting of 5.\n"
        "WARNING: REG[0034h] bits 0, 7:4 should not be set (should be zero).\n";
    // Checks the returned length, which leaves out the terminator; the next line checks that the
    // terminator is there.
    EXPECT_EQ(std::string(buffer, length), expected);
    EXPECT_STREQ(buffer, expected.c_str());

    char small[20];
    // A buffer that is too small gets as much as fits, with one byte kept for the terminator: 19
    // characters in 20 bytes. The result is the length written, not the length needed.
    EXPECT_EQ(chip->CheckReservedSettings(small, sizeof small), sizeof small - 1);
    EXPECT_EQ(std::string(small), expected.substr(0, sizeof small - 1));

    // Bit 15 belongs to hi and bit 1 to mid, so nothing uncovered is left set, and 1 is a valid
    // setting of mode.
    ASSERT_TRUE(chip->WriteRegister(0x34, 0x8002));
    ASSERT_TRUE(chip->SetFeatureRaw("mode", 1));
    EXPECT_EQ(chip->CheckReservedSettings(buffer, sizeof buffer), 0u);
    // Bit 4 lies between mid and hi. A single bit is worded as "bit", not "bits", and mode still
    // holds 1, so this is the whole text.
    ASSERT_TRUE(chip->WriteRegister(0x34, 0x0010));
    chip->CheckReservedSettings(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "WARNING: REG[0034h] bit 4 should not be set (should be zero).\n");
}

TEST_F(ChipDefModel, KeysOfMoreThan127CharactersAreNeverFound) {
    int position = -1;
    EXPECT_TRUE(chip->FindFeature(kKey127.c_str(), &position));
    // One character too many makes the lookup fail although the document defines the feature. It
    // can still be reached by number, as the last key GetNthFeatureKey returns.
    EXPECT_FALSE(chip->FindFeature(kKey128.c_str(), &position));
    EXPECT_FALSE(chip->FeatureExists(kKey128.c_str()));
    EXPECT_EQ(chip->GetFeatureText(kKey128.c_str(), true), nullptr);
    EXPECT_FALSE(chip->FindFeature("", &position));
    EXPECT_FALSE(chip->FindFeature(nullptr, &position));
    EXPECT_FALSE(chip->FindFeature("invalid", &position));
}

// In table mode an unlisted register can be read but not written: the read falls back to DEFAULT,
// and there is no entry to take a new value. r8f is bits 7:4 of 10h, thus 1.
TEST_F(ChipDefModel, UnlistedRegistersReadAsDefaultAndRefuseWrites) {
    EXPECT_FALSE(chip->HardwareMode());
    EXPECT_EQ(chip->ReadRegister(0x8), 0x10u);
    EXPECT_EQ(chip->GetFeatureRaw("r8f"), 1u);
    EXPECT_EQ(chip->GetFeatureValue("r8f"), 1u);
    EXPECT_FALSE(chip->SetFeatureRaw("r8f", 2));
    EXPECT_FALSE(chip->SetFeatureValue("r8f", 2));
    EXPECT_FALSE(chip->WriteRegister(0x8, 0));
    EXPECT_EQ(chip->ReadRegister(0x8), 0x10u);
    EXPECT_EQ(chip->ReadRegister(0x9999), 0u); // no such register
    EXPECT_EQ(chip->ReadRegister(0x208), 7u);  // array member: the array's DEFAULT
    EXPECT_EQ(chip->ReadRegister(0x204), 2u);  // listed member
    // A feature without REG has no register to be written.
    EXPECT_FALSE(chip->SetFeatureRaw(kKey127.c_str(), 1));
}

// The array runs from 200h to 21Ch in steps of 4, and any member leads to the one record at 200h.
// 202h is between two members and 220h after the last. With REGEND but no REGSTEP, only the first
// index of 230h is found. 204h comes again at the end to show that the answer does not depend on
// the lookup before it.
TEST_F(ChipDefModel, FindRegisterWithArrays) {
    struct Case {
        uint32_t index;
        bool found;
        uint32_t reg; // REG of the record found
    } cases[] = {
        {0x200, true, 0x200}, {0x204, true, 0x200},   {0x21C, true, 0x200}, {0x220, false, 0},
        {0x202, false, 0},    {0x1FC, false, 0},      {0x230, true, 0x230}, {0x234, false, 0},
        {0x700, false, 0},    {0xFFFF, true, 0xFFFF}, {0x34, true, 0x34},   {0x204, true, 0x200},
    };
    for (const Case& c : cases) {
        int position = -1;
        EXPECT_EQ(chip->FindRegister(c.index, false, &position), c.found) << std::hex << c.index;
        if (c.found) {
            EXPECT_EQ(chip->RegisterAt(position).reg, c.reg) << std::hex << c.index;
        }
    }
    // By table position: entry 2 lists 0144h; the table ends after 7 entries.
    int position = -1;
    // With true, the first argument is a position in the register table instead of a register
    // index. Positions count after compaction, so the dropped 9999h has already moved later
    // entries up.
    ASSERT_TRUE(chip->FindRegister(2, true, &position));
    EXPECT_STREQ(chip->RegisterAt(position).lexName, "LCD1_HDP");
    EXPECT_FALSE(chip->FindRegister(7, true, &position));
}

TEST_F(ChipDefModel, RegisterQueries) {
    EXPECT_TRUE(chip->RegisterExists(0x34));
    EXPECT_FALSE(chip->RegisterExists(0x700));
    EXPECT_TRUE(chip->RegisterSafeTest(0x34));
    EXPECT_FALSE(chip->RegisterSafeTest(0x8));
    EXPECT_TRUE(chip->RegisterReadOnly(0x44));
    EXPECT_TRUE(chip->RegisterReserved(0x44));
    EXPECT_FALSE(chip->RegisterReserved(0x34));
    EXPECT_TRUE(chip->RegisterWriteOnly(0x40));
    EXPECT_STREQ(chip->RegisterCategory(0x34), "clock");
    EXPECT_STREQ(chip->RegisterCategory(0x8), "");
    EXPECT_STREQ(chip->RegisterDesc(0x34), "d34");
    // Text queries for an unknown register give an empty string and RegisterDefault gives 0, so
    // neither result tells whether the register exists; RegisterExists does.
    EXPECT_STREQ(chip->RegisterDesc(0x999), "");
    EXPECT_EQ(chip->RegisterDefault(0x8), 0x10u);
    EXPECT_EQ(chip->RegisterDefault(0x999), 0u);
    EXPECT_STREQ(chip->GetCategoryTitle("clock"), "Clock Configuration");
    EXPECT_STREQ(chip->GetCategoryTitle("nosuch"), "");

    uint32_t index = 0;
    std::vector<uint32_t> plain;
    // With false, the walk leaves out the FAKEREG record; with true, below, it comes as number 10.
    // An array counts once, by its first index, and the other product's register is left out both
    // times.
    for (int n = 0; chip->GetNthRegisterIndex(n, &index, false); ++n)
        plain.push_back(index);
    EXPECT_EQ(plain, (std::vector<uint32_t>{0x8, 0x34, 0x40, 0x44, 0x100, 0x144, 0x200, 0x230,
                                            0x300, 0x304}));
    EXPECT_TRUE(chip->GetNthRegisterIndex(10, &index, true));
    EXPECT_EQ(index, 0xFFFFu);
    EXPECT_FALSE(chip->GetNthRegisterIndex(11, &index, true));
}

TEST_F(ChipDefModel, RegisterBitMasksAndFeatureOfBit) {
    // Covered bits come from the features that apply to the product. For 0008h, r8f and rsvbit
    // cover 01F0h, which leaves FE0Fh of 16 bits. A register without features counts as covered
    // over its full width; 0044h reports FFh as writable although the register is ACCESS "ro", so
    // the masks reflect features, not the register's own access. An unknown index yields full
    // masks.
    struct Case {
        uint32_t index;
        uint32_t readable;
        uint32_t writable;
        uint32_t uncovered;
    } cases[] = {
        // 16-bit registers (value width 4). hi FF00, mid 000E read-only, over 0300 (overlap, still
        // a field).
        {0x34, 0x0000FF0E, 0x0000FF00, 0x000000F1},
        // r8f 00F0; rsvbit 0100 is reserved: covered but neither read nor written.
        {0x8, 0x000000F0, 0x000000F0, 0x0000FE0F},
        // 32 bits; ptr, clk and the write-only wide all cover 0000FFFF.
        {0x304, 0x0000FFFF, 0x0000FFFF, 0xFFFF0000},
        {0x44, 0x000000FF, 0x000000FF, 0}, // no fields, 8 bits
        {0x999, 0xFFFFFFFF, 0xFFFFFFFF, 0},
    };
    for (const Case& c : cases) {
        uint32_t readable = 0;
        uint32_t writable = 0;
        uint32_t uncovered = 0;
        chip->GetRegisterBitMasks(c.index, &readable, &writable, &uncovered);
        EXPECT_EQ(readable, c.readable) << std::hex << c.index;
        EXPECT_EQ(writable, c.writable) << std::hex << c.index;
        EXPECT_EQ(uncovered, c.uncovered) << std::hex << c.index;
    }
    // Bit 9 of 0034h lies in both hi and over; hi is reported, being first and not marked OVERLAP.
    // The feature named "reserved" answers with a key made from its register and bits,
    // rsvd300b7to6, so that several such fields can be told apart. A bit number of 32, a free bit
    // and another product's register give null.
    struct Bit {
        uint32_t index;
        int bit;
        const char* key;
    } bits[] = {{0x34, 9, "hi"},    {0x34, 0, nullptr},         {0x34, 1, "mid"},
                {0x304, 3, "ptr"},  {0x300, 7, "rsvd300b7to6"}, {0x700, 0, nullptr},
                {0x34, 32, nullptr}};
    for (const Bit& b : bits) {
        const char* key = chip->FeatureOfBit(b.index, b.bit);
        if (b.key == nullptr)
            EXPECT_EQ(key, nullptr) << std::hex << b.index << " " << b.bit;
        else
            EXPECT_STREQ(key, b.key) << std::hex << b.index << " " << b.bit;
    }
}

TEST_F(ChipDefModel, FeatureQueries) {
    EXPECT_EQ(chip->FeatureType("mode"), kFeatureList);
    EXPECT_EQ(chip->FeatureType("nosuch"), 0u);
    // ptr has no RADIX in the document; 16 follows from its type, addr.
    EXPECT_EQ(chip->FeatureRadix("ptr"), 16u);
    EXPECT_EQ(chip->FeatureOffsetOf("ptr"), kOffsetDisp);
    EXPECT_STREQ(chip->FeatureUnit("hdp"), " pixels");
    EXPECT_STREQ(chip->FeatureUnit("exp"), "");
    EXPECT_STREQ(chip->FeatureDesc("hdp"), "The width.");
    EXPECT_STREQ(chip->FeatureDesc("exp"), "");
    EXPECT_TRUE(chip->FeatureReadOnly("mid"));
    EXPECT_TRUE(chip->FeatureWriteOnly("wide"));
    EXPECT_TRUE(chip->FeatureReserved("rsvbit"));
    EXPECT_TRUE(chip->FeatureReserved("rsvd300b7to6"));
    EXPECT_FALSE(chip->FeatureReserved("hdp"));
    EXPECT_TRUE(chip->FeatureExists("hdp"));
    EXPECT_FALSE(chip->FeatureExists("elsewhere"));
    // 0 is also a legitimate limit, so these can't serve to test whether a key exists.
    EXPECT_EQ(chip->GetFeatureMin("nosuch"), 0u);
    EXPECT_EQ(chip->GetFeatureStep("nosuch"), 0u);

    std::vector<std::string> keys;
    const char* key = nullptr;
    // Numbers count just the features of the selected product and so differ from table positions:
    // after the hidden "elsewhere", rsvbit is number 18 but sits at position 19.
    for (int n = 0; chip->GetNthFeatureKey(n, &key); ++n)
        keys.push_back(key);
    ASSERT_EQ(keys.size(), 21u); // every feature but "elsewhere"
    EXPECT_EQ(keys[0], "r8f");
    EXPECT_EQ(keys[17], "arr");
    EXPECT_EQ(keys[18], "rsvbit");
    EXPECT_EQ(keys[20], kKey128);
    // Asks for an early number right after the walk ran off the end, so a lookup that resumes from
    // the previous one has to be able to go back.
    ASSERT_TRUE(chip->GetNthFeatureKey(4, &key));
    EXPECT_STREQ(key, "mode");
    EXPECT_FALSE(chip->GetNthFeatureKey(21, &key));
}

TEST_F(ChipDefModel, HardwareModeGoesToTheChipSlots) {
    // Replaces chip access with a map, which shows that features and registers reach the hardware
    // through these two virtual methods alone. Reading an index not yet in the map inserts it with
    // 0.
    struct FakeChip : ChipDef {
        using ChipDef::ChipDef;
        std::map<uint32_t, uint32_t> registers;
        uint32_t ReadChipRegister(uint32_t index) override { return registers[index]; }
        bool WriteChipRegister(uint32_t index, uint32_t value) override {
            // Refusing unknown registers lets the test see that WriteRegister passes the slot's
            // result on to its caller.
            if (!RegisterExists(index)) return false;
            registers[index] = value;
            return true;
        }
    };
    auto fake = LoadChip<FakeChip>(kModelDocument, ModelBlock());
    fake->SetHardwareMode(true);
    fake->registers[0x8] = 0xA5;
    EXPECT_EQ(fake->ReadRegister(0x8), 0xA5u);
    // Bits 7:4 of A5h are Ah. Writing 3 there must keep the low 5, which gives 35h.
    EXPECT_EQ(fake->GetFeatureRaw("r8f"), 0xAu);
    EXPECT_TRUE(fake->SetFeatureRaw("r8f", 3)); // unlisted in the table: fine on the chip
    EXPECT_EQ(fake->registers[0x8], 0x35u);
    // 640 / 2 - 1 = 319, the same scaling as in table mode.
    EXPECT_TRUE(fake->SetFeatureValue("hdp", 640));
    EXPECT_EQ(fake->registers[0x144], 319u);
    EXPECT_FALSE(fake->WriteRegister(0x9999, 1));
    // The table is untouched.
    int position = -1;
    ASSERT_TRUE(fake->FindTablePosition(0x144, &position));
    EXPECT_EQ(fake->GetTableValue(position), 0u);
    fake->SetHardwareMode(false);
    // Leaving hardware mode brings the table's view back: 0008h is unlisted and reads as its
    // default, whatever the map holds.
    EXPECT_EQ(fake->ReadRegister(0x8), 0x10u);
}

// Register accesses reach the recording transport, whose registers answer
// with a value that tells the width read.
void PresetRegisters() {
    gFakeBoard.registers = {{0x44, 0x81}, {0x34, 0x1616}, {0x208, 0x1616}, {0x304, 0x32323232}};
}

// The HAL's transport is global, so the fixture puts a recording one in its place and afterwards
// restores what was there, keeping later tests in the same process unaffected.
class ChipDefOnHal : public ::testing::Test {
  protected:
    // The active table and handle have to be saved before the new ones are installed. The board is
    // reset before the registers are preset, as the reset would wipe them.
    void SetUp() override {
        savedTable_ = gHalActive;
        savedHandle_ = halControllerHandle();
        gFakeBoard = FakeBoard{};
        PresetRegisters();
        halInstallTransport(kRecordingTransport, 0x1000);
    }
    // GoogleTest runs this after a fatal failure in the test body too, so the saved transport
    // comes back in that case as well.
    void TearDown() override { halInstallTransport(savedTable_, savedHandle_); }

  private:
    HalTransport savedTable_{};
    uintptr_t savedHandle_ = 0;
};

// The register's width picks the HAL call. Values are cut to that width on writing: 15Ah becomes
// 5Ah and 12345h becomes 2345h. The indices 999h and 700h are refused before the HAL, which is why
// the recorded list has no call for them.
TEST_F(ChipDefOnHal, ChipRegistersGoThroughTheHalByWidth) {
    auto chip = LoadChip(kModelDocument, ModelBlock());
    EXPECT_EQ(chip->ReadChipRegister(0x44), 0x81u);        // 8 bits
    EXPECT_EQ(chip->ReadChipRegister(0x34), 0x1616u);      // 16 bits (value width 4)
    EXPECT_EQ(chip->ReadChipRegister(0x304), 0x32323232u); // 32 bits
    EXPECT_EQ(chip->ReadChipRegister(0x208), 0x1616u);     // array member
    EXPECT_EQ(chip->ReadChipRegister(0x999), 0u);          // no such register
    EXPECT_EQ(chip->ReadChipRegister(0x700), 0u);          // another product's
    EXPECT_TRUE(chip->WriteChipRegister(0x44, 0x15A));
    EXPECT_TRUE(chip->WriteChipRegister(0x34, 0x12345));
    EXPECT_TRUE(chip->WriteChipRegister(0x304, 0x12345678));
    EXPECT_FALSE(chip->WriteChipRegister(0x999, 1));
    EXPECT_EQ(gFakeBoard.calls, (std::vector<HalCall>{{"readReg8", 0x44},
                                                      {"readReg16", 0x34},
                                                      {"readReg32", 0x304},
                                                      {"readReg16", 0x208},
                                                      {"writeReg8", 0x44, 0x5A},
                                                      {"writeReg16", 0x34, 0x2345},
                                                      {"writeReg32", 0x304, 0x12345678}}));

    // Feature access in hardware mode: read, modify, write of the register.
    gFakeBoard.calls.clear();
    // The writes above went to the same fake board, so its registers are set again before the next
    // values are worked out.
    PresetRegisters();
    chip->SetHardwareMode(true);
    EXPECT_EQ(chip->GetFeatureRaw("hi"), 0x16u);
    // Replaces the high byte of 1616h and keeps the low one: AB16h. The first recorded read
    // belongs to the query above; the write adds a read and a write.
    EXPECT_TRUE(chip->SetFeatureRaw("hi", 0xAB));
    EXPECT_EQ(gFakeBoard.calls,
              (std::vector<HalCall>{
                  {"readReg16", 0x34}, {"readReg16", 0x34}, {"writeReg16", 0x34, 0xAB16}}));
}

// This path filters nothing: it takes in the other product's 0700h and the fake FFFFh. An array is
// written at its first index only, a missing DEFAULT counts as 0, and each write is 16 bits wide
// whatever BITWIDTH says. The calls reach the HAL although hardware mode was never switched on.
TEST_F(ChipDefOnHal, RegisterDefaultsAreWrittenForEveryRecord) {
    auto chip = LoadChip(kModelDocument, ModelBlock());
    chip->WriteRegisterDefaults();
    std::vector<HalCall> expected;
    for (const auto& [reg, value] : std::vector<std::pair<uint32_t, uint32_t>>{{0x8, 0x10},
                                                                               {0x34, 0},
                                                                               {0x40, 0},
                                                                               {0x44, 0},
                                                                               {0x100, 0},
                                                                               {0x144, 0},
                                                                               {0x200, 7},
                                                                               {0x230, 0},
                                                                               {0x300, 0},
                                                                               {0x304, 0},
                                                                               {0x700, 0},
                                                                               {0xFFFF, 0}})
        expected.push_back({"writeReg16", reg, value});
    EXPECT_EQ(gFakeBoard.calls, expected);
}

// Construction drops entries whose register is unknown, moves the rest up in order, puts the end
// marker after them and zeroes the remainder. Duplicates stay: 0034h is at both 0 and 6.
TEST(ChipDefConstruction, CompactsTheRegisterTable) {
    auto chip = LoadChip(kModelDocument, ModelBlock());
    ASSERT_EQ(chip->TableCount(), 7);
    const uint16_t expected[7][2] = {{0x34, 0x3F1},   {0x100, 5}, {0x144, 0},   {0x300, 3},
                                     {0x304, 0x6978}, {0x204, 2}, {0x34, 0x3F1}};
    const hxHclData& config = chip->Config();
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(config.regInit[i][0], expected[i][0]) << i;
        EXPECT_EQ(config.regInit[i][1], expected[i][1]) << i;
        uint32_t index = 0;
        EXPECT_TRUE(chip->GetTableIndex(i, &index));
        EXPECT_EQ(index, expected[i][0]);
    }
    EXPECT_EQ(config.regInit[7][0], kRegInitEnd);
    for (int i = 8; i < kRegInitEntries; ++i)
        ASSERT_TRUE(config.regInit[i][0] == 0 && config.regInit[i][1] == 0) << i;
    uint32_t index = 0;
    EXPECT_FALSE(chip->GetTableIndex(7, &index));
    EXPECT_FALSE(chip->GetTableIndex(-1, &index));

    // The last entry of an index is the one used.
    int position = -1;
    // Access by register index uses entry 6, so the write below leaves entry 0 at 3F1h. Entries
    // hold 16 bits, hence 12345h is cut to 2345h.
    ASSERT_TRUE(chip->FindTablePosition(0x34, &position));
    EXPECT_EQ(position, 6);
    EXPECT_FALSE(chip->FindTablePosition(0x9999, &position));
    EXPECT_TRUE(chip->WriteRegister(0x34, 0x12345));
    EXPECT_EQ(chip->GetTableValue(6), 0x2345u);
    EXPECT_EQ(chip->GetTableValue(0), 0x3F1u);
    EXPECT_TRUE(chip->SetTableValue(0, 0xABCD1));
    EXPECT_EQ(chip->GetTableValue(0), 0xBCD1u);
    // kRegInitEntries is one past the last entry: the write is refused and the read gives 0.
    EXPECT_FALSE(chip->SetTableValue(kRegInitEntries, 1));
    EXPECT_EQ(chip->GetTableValue(kRegInitEntries), 0u);
}

TEST(ChipDefConstruction, ChipNameSelectsTheProductAndNamesTheBlock) {
    hxHclData block = BlockWithTable({});
    // Filling the field with a visible character shows that construction writes it to the end. The
    // name takes 13 characters and the remaining 3 bytes must be zero, which is why the expected
    // string is given with its length.
    memset(block.halId, 'x', sizeof block.halId);
    auto chip = LoadChip(kModelDocument, block);
    EXPECT_EQ(chip->SelectedProduct(), 0);
    EXPECT_EQ(std::string(chip->Config().halId, sizeof block.halId),
              std::string("24680 HAL EXE\0\0\0", 16));
    EXPECT_EQ(chip->TableCount(), 0);

    // A chip name the document does not know leaves every product selected.
    memcpy(block.chipId, "13579\0\0", 8);
    auto other = LoadChip(kModelDocument, block);
    // -1 means no product is selected. Product filters then hide nothing, so a feature meant for
    // 99999 becomes visible; choosing 24680 below hides it again and rewrites the chip name in the
    // block.
    EXPECT_EQ(other->SelectedProduct(), -1);
    EXPECT_STREQ(other->Config().chipId, "13579");
    EXPECT_STREQ(other->Config().halId, "13579 HAL EXE");
    EXPECT_TRUE(other->FeatureExists("elsewhere"));
    EXPECT_FALSE(other->SelectProduct("nosuch"));
    EXPECT_TRUE(other->SelectProduct("24680"));
    EXPECT_STREQ(other->Config().chipId, "24680");
    EXPECT_FALSE(other->FeatureExists("elsewhere"));
}

// Keys are compared without regard to case, so "a" and "A" clash. ChipDef's own query returns 0
// and leaves the buffer alone; the qualified call reaches the base version, which holds the load
// errors. With 10 bytes it stores 9 characters and the terminator.
TEST(ChipDefConstruction, LoadErrorsAreOnlyInTheBaseQuery) {
    auto chip = LoadChip(Document(kProduct24680, "", "",
                                  "<FEATURE KEYNAME=\"a\" TYPE=\"numb\"/>\n"
                                  "<FEATURE KEYNAME=\"A\" TYPE=\"numb\"/>\n"));
    char buffer[64] = "untouched";
    EXPECT_EQ(chip->GetDiagnostics(buffer, sizeof buffer), 0u);
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(chip->ChipDefBase::GetDiagnostics(buffer, sizeof buffer), 35u);
    EXPECT_STREQ(buffer, "CHIPDEF ERROR: a is defined twice.\n");
    EXPECT_EQ(chip->ChipDefBase::GetDiagnostics(buffer, 10), 9u);
    EXPECT_STREQ(buffer, "CHIPDEF E");
}

// Finds a register that the feature needs and the table lacks, so true means a missing entry. arr
// counts as unlisted because its REG is 0200h and the table has only 0204h. An unknown key also
// gives true, with kNoRegister as the index, so callers must check for that; a feature without REG
// gives false.
TEST_F(ChipDefModel, FindUnlistedRegister) {
    struct Case {
        const char* key;
        bool result;
        uint32_t index;
    } cases[] = {
        {"r8f", true, 0x8},
        {"hdp", false, 0},
        {"arr", true, 0x200},
        {kKey127.c_str(), false, 0},
        {"nosuch", true, kNoRegister},
    };
    for (const Case& c : cases) {
        uint32_t index = 0;
        EXPECT_EQ(chip->FindUnlistedRegister(c.key, &index), c.result) << c.key;
        if (c.result) {
            EXPECT_EQ(index, c.index) << c.key;
        }
    }
    // A span has no register of its own, so its companions are looked at: the table lists 0 for
    // sLSB but not 4 for sMSB, and 4 is returned.
    auto span =
        LoadChip(Document(kProduct24680, "",
                          "<REGISTER REG=\"0\" LEXNAME=\"A\" NAME=\"a\"/>\n"
                          "<REGISTER REG=\"4\" LEXNAME=\"B\" NAME=\"b\"/>\n",
                          "<FEATURE KEYNAME=\"s\" TYPE=\"numb\" REG=\"span\"/>\n"
                          "<FEATURE KEYNAME=\"sLSB\" TYPE=\"numb\" REG=\"0\" MASK=\"F\"/>\n"
                          "<FEATURE KEYNAME=\"sMSB\" TYPE=\"numb\" REG=\"4\" MASK=\"F\"/>\n"),
                 BlockWithTable({{0x0, 0}}));
    uint32_t index = 0;
    EXPECT_TRUE(span->FindUnlistedRegister("s", &index));
    EXPECT_EQ(index, 4u);
}

TEST(ChipDefProducts, FiltersMatchKeysAndVariants) {
    const std::string document = Document(
        "<PRODUCT KEYNAME=\"24680\" PREFIX=\"VQC\" NAME=\"24680\" DESC=\"Vortex Display "
        "Engine\"/>\n"
        "<PRODUCT KEYNAME=\"24681\" PREFIX=\"VQC\" NAME=\"24681\" SUFFIX=\"B\" DESC=\"Variant\" "
        "VARIANTOF=\"24680\"/>\n"
        "<PRODUCT KEYNAME=\"11111\" NAME=\"11111\" DESC=\"Unrelated\" VARIANTOF=\"\"/>\n",
        "", "<REGISTER REG=\"0\" LEXNAME=\"R\" NAME=\"r\"/>\n",
        "<FEATURE KEYNAME=\"dup\" TYPE=\"numb\" PRODUCT=\"11111\"/>\n"
        "<FEATURE KEYNAME=\"only80\" TYPE=\"numb\" PRODUCT=\"24680\"/>\n"
        "<FEATURE KEYNAME=\"dup\" TYPE=\"numb\" PRODUCT=\"24680 24681\"/>\n");
    auto chip = LoadChip(document);
    // The loader reports a repeated key even when the two PRODUCT filters name different products,
    // as they do here.
    EXPECT_EQ(LoadErrors(*chip), "CHIPDEF ERROR: dup is defined twice.\n");
    // A filter is a list of words, of which one must match the selected product. Matching works in
    // both directions between a parent and its variant: 24680 accepts 24681 and the reverse. "all"
    // has to be in lower case, an empty filter matches nothing while a null one matches
    // everything, and an empty VARIANTOF makes 11111 nobody's variant.
    struct Case {
        const char* selected;
        const char* filter;
        bool applies;
    } cases[] = {
        {"24680", nullptr, true},       {"24680", "all", true},    {"24680", "24680", true},
        {"24680", "xx 24680 yy", true}, {"24680", "24681", true},  {"24680", "11111", false},
        {"24680", "", false},           {"24680", "ALL", false},   {"24681", "24680", true},
        {"24681", "24681", true},       {"24681", "11111", false}, {"11111", "24680", false},
        {"11111", "11111", true},       {"all", "anything", true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(chip->SelectProduct(c.selected));
        EXPECT_EQ(chip->AppliesToProduct(c.filter), c.applies)
            << c.selected << " / " << (c.filter ? c.filter : "(none)");
    }

    ASSERT_TRUE(chip->SelectProduct("24681"));
    int position = -1;
    // Of the two features called dup, the one whose filter fits the selected product is found:
    // position 2 for 24681, position 0 for 11111.
    ASSERT_TRUE(chip->FindFeature("dup", &position));
    EXPECT_EQ(position, 2);
    EXPECT_TRUE(chip->FindFeature("only80", &position)); // a variant has its parent's features
    ASSERT_TRUE(chip->SelectProduct("11111"));
    ASSERT_TRUE(chip->FindFeature("dup", &position));
    EXPECT_EQ(position, 0);
    EXPECT_FALSE(chip->FindFeature("only80", &position));

    ASSERT_TRUE(chip->SelectProduct("24681"));
    // A null key stands for the selected product. The parts are joined without separators, except
    // that the description brings a leading space even when it stands alone, as the next check
    // shows.
    EXPECT_STREQ(chip->GetProductText(nullptr, kProductPrefix | kProductName | kProductSuffix),
                 "VQC24681B");
    EXPECT_STREQ(chip->GetProductText("24680", kProductDesc), " Vortex Display Engine");
    EXPECT_STREQ(chip->GetProductText("24680", 0x1C1), "VQC24680 Vortex Display Engine");
    EXPECT_STREQ(chip->GetProductText("nosuch", 0x1C1), "");
    ASSERT_TRUE(chip->SelectProduct("all"));
    // With no product selected, a null key gives this placeholder, while naming a product still
    // works.
    EXPECT_STREQ(chip->GetProductText(nullptr, kProductName), "<A Product Was Not Selected>");
    EXPECT_STREQ(chip->GetProductText("11111", 0x1C1), "11111 Unrelated");
}

// Where a key is defined more than once, the answer depends on the lookup before. The search
// starts at the last hit itself and wraps at the end. After mid at 2, dup gives 3; asked again it
// stays at 3; after last at 4 it wraps round to 1. The steps therefore have to run in this order
// on one chip.
TEST(ChipDefFindFeature, SearchRunsOnFromTheLastHit) {
    auto chip = LoadChip(Document(kProduct24680, "", "",
                                  "<FEATURE KEYNAME=\"first\" TYPE=\"numb\"/>\n"
                                  "<FEATURE KEYNAME=\"dup\" TYPE=\"numb\"/>\n"
                                  "<FEATURE KEYNAME=\"mid\" TYPE=\"numb\"/>\n"
                                  "<FEATURE KEYNAME=\"dup\" TYPE=\"numb\"/>\n"
                                  "<FEATURE KEYNAME=\"last\" TYPE=\"numb\"/>\n"));
    struct Step {
        const char* key;
        int position;
    } steps[] = {{"dup", 1}, {"mid", 2}, {"dup", 3}, {"DUP", 3},   {"last", 4},
                 {"Dup", 1}, {"dup", 1}, {"mid", 2}, {"first", 0}, {"dup", 1}};
    for (const Step& s : steps) {
        int position = -1;
        ASSERT_TRUE(chip->FindFeature(s.key, &position)) << s.key;
        EXPECT_EQ(position, s.position) << s.key;
    }
}

// Keeps sequences of its own for the key "seq".
struct SequenceChip : ChipDef {
    using ChipDef::ChipDef;
    // Above the 600 entries of the long round trip and low enough for the overflow case to exceed
    // it.
    static constexpr int kCapacity = 700;
    // Each entry packs the kind into the top 4 bits and the value into the 28 below; 1000002Ah is
    // kind 1 with the value 2Ah.
    uint32_t entries[kCapacity] = {};
    std::string comments[kCapacity];
    int length = 0;

    // Undoes the packing. The text points into comments, so it holds until that entry is next
    // written. False past the length is what marks the end of the sequence.
    bool GetSequenceEntry(const char* key, int n, uint32_t* kind, uint32_t* value,
                          const char** text) override {
        if (strcmp(key, "seq") != 0 || n < 0 || n >= length) return false;
        *kind = entries[n] & 0xF0000000u;
        *value = entries[n] & 0x0FFFFFFFu;
        *text = comments[n].c_str();
        return true;
    }
    // Bounded by the capacity and not by the length, so entries can be written before
    // SetSequenceLength makes them visible. The kind is added to the value, which must therefore
    // stay below 10000000h.
    bool SetSequenceEntry(const char* key, int n, uint32_t kind, uint32_t value,
                          const char* text) override {
        if (strcmp(key, "seq") != 0 || n < 0 || n >= kCapacity) return false;
        entries[n] = kind + value;
        comments[n] = text;
        return true;
    }
    // 0 tells the caller that the key has no sequence storage, as for "other".
    int GetSequenceCapacity(const char* key) override {
        return strcmp(key, "seq") == 0 ? kCapacity : 0;
    }
    int GetSequenceLength(const char*) override { return length; }
    // Changes the length only; entries beyond a shortened length keep their old contents but can
    // no longer be read.
    bool SetSequenceLength(const char* key, int count) override {
        if (strcmp(key, "seq") != 0 || count > kCapacity) return false;
        length = count;
        return true;
    }
};

// seq is served by SequenceChip, while other has the same type but no storage behind it, to try
// the failing path.
const std::string kSequenceDocument =
    Document(kProduct24680, "", "",
             "<FEATURE KEYNAME=\"seq\" TYPE=\"sequ\" NEEDCODE=\"y\"/>\n"
             "<FEATURE KEYNAME=\"other\" TYPE=\"sequ\" NEEDCODE=\"y\" UNIT=\" u\"/>\n");

// Reading is lenient and writing uses one fixed form. The values of c and p are hexadecimal and
// those of d decimal, so d10 stores Ah and D020 stores 14h. A lone "a" means "as", "x;junk;" is
// skipped, and c without a number gets 0. Written back, the ten entries have two spaces between
// them and neither leading zeros nor upper-case letters for the kind.
TEST(ChipDefSequences, TextFormRoundTrip) {
    auto chip = LoadChip<SequenceChip>(kSequenceDocument);
    EXPECT_TRUE(chip->SetFeatureText(
        "seq", "c2A(init)  p1 d10 id5 ap3 as7 a9 x;junk; P0ff  c(no value) D020"));
    ASSERT_EQ(chip->length, 10);
    const uint32_t expected[] = {0x1000002A, 0x20000001, 0x4000000A, 0x50000005, 0x60000003,
                                 0x70000007, 0x70000009, 0x200000FF, 0x10000000, 0x40000014};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(chip->entries[i], expected[i]) << i;
    EXPECT_EQ(chip->comments[0], "init");
    EXPECT_EQ(chip->comments[8], "no value");
    EXPECT_EQ(chip->comments[9], "");
    EXPECT_STREQ(chip->GetFeatureText("seq", true),
                 "c2A(init)  p1  d10  id5  ap3  as7  as9  pFF  c0(no value)  d20");

    // An empty text empties the sequence.
    EXPECT_TRUE(chip->SetFeatureText("seq", ""));
    // Emptying is a success, not a parse error, and it must reset the length, or the old entries
    // would still be shown.
    EXPECT_EQ(chip->length, 0);
    EXPECT_STREQ(chip->GetFeatureText("seq", true), "");

    // Without sequence support every entry fails; the unit is still appended.
    EXPECT_FALSE(chip->SetFeatureText("other", "c1 p2"));
    EXPECT_STREQ(chip->GetFeatureText("other", true), " u");
}

TEST(ChipDefSequences, LongSequencesAreNotCut) {
    auto chip = LoadChip<SequenceChip>(kSequenceDocument);
    std::string text;
    // Produces p100 to p699 in the form the chip writes itself, with two spaces between entries
    // and no leading zeros, so the text can be compared unchanged. That makes 3598 characters, to
    // show that no fixed buffer cuts the result.
    for (int i = 0; i < 600; ++i)
        text += (i ? "  p" : "p") + std::to_string(100 + i % 900);
    ASSERT_TRUE(chip->SetFeatureText("seq", text.c_str()));
    ASSERT_EQ(chip->length, 600);
    EXPECT_EQ(std::string(chip->GetFeatureText("seq", true)), text);
    // Entries beyond the capacity stop the list.
    std::string tooLong;
    // 705 entries for 700 places: the result is false, but the first 700 are kept and the length
    // says so.
    for (int i = 0; i < SequenceChip::kCapacity + 5; ++i)
        tooLong += "c1 ";
    EXPECT_FALSE(chip->SetFeatureText("seq", tooLong.c_str()));
    EXPECT_EQ(chip->length, SequenceChip::kCapacity);
}

} // namespace
