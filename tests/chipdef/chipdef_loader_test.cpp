/*
 * Loads small chip descriptions written inline and checks the error text and the records that come
 * out. Most tests build a document with FeaturesOnly or Document, pass it to LoadChip and compare
 * LoadErrors with the complete expected text, so a surplus message fails as much as a missing one.
 * Loading is tolerant: many faulty entries are reported yet still stored, and several tests check
 * both sides. The later tests go on to use the loaded chip, reading ranges, texts and values
 * through it. The last one looks at the built-in description.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chipdef/chipdef.h"
#include "tests/chipdef/chipdef_test_util.h"

namespace {

using chipdef_test::Document;
using chipdef_test::kProduct24680;
using chipdef_test::LoadChip;
using chipdef_test::LoadErrors;

// The register that feature documents refer to with REG="0".
const std::string kRegister0 = "<REGISTER REG=\"0000\" LEXNAME=\"R0\" NAME=\"Register 0\"/>\n";

// For tests about features alone: the product and the register are valid, so any message comes
// from the feature text.
std::string FeaturesOnly(const std::string& features) {
    return Document(kProduct24680, "", kRegister0, features);
}

// One document and its complete expected error text; an empty text means the load must be silent.
// The label also becomes the test's name, so labels must stay distinct after the character
// replacement below.
struct ErrorCase {
    const char* what;
    std::string document;
    const char* errors;
};

class LoadErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// The comparison is exact, which also fixes the order of the messages when a document causes more
// than one.
TEST_P(LoadErrorTest, RecordsTheMessage) {
    auto chip = LoadChip(GetParam().document);
    EXPECT_EQ(LoadErrors(*chip), GetParam().errors);
}

// Ordinals in the messages count from zero with a fixed "th", so the second PRODUCT is "1th" and
// the first CATEGORY "0th". Register numbers compare by value, so ABCD and abcd collide. NEEDCODE
// lets a list go without values. In the marker case the FAKEREG entries FFFF and FFFB do not
// disturb the order, so C after 8 is accepted. In the syntax case the last feature has no TYPE, an
// error in itself; the empty result shows that nothing behind the broken tag was judged.
INSTANTIATE_TEST_SUITE_P(
    Messages, LoadErrorTest,
    ::testing::Values(
        ErrorCase{"clean", FeaturesOnly("<FEATURE KEYNAME=\"a\" TYPE=\"numb\" REG=\"0\"/>\n"), ""},
        ErrorCase{"product without keyname",
                  Document(std::string(kProduct24680) + "<PRODUCT NAME=\"x\" DESC=\"y\"/>\n", "",
                           kRegister0, ""),
                  "CHIPDEF ERROR: 1th PRODUCT doesn't have a KEYNAME.\n"},
        ErrorCase{"product without name and desc",
                  Document("<PRODUCT KEYNAME=\"p1\"/>\n", "", kRegister0, ""),
                  "CHIPDEF ERROR: p1 PRODUCT does not have a NAME.\n"
                  "CHIPDEF ERROR: p1 PRODUCT does not have a DESC.\n"},
        ErrorCase{"category without keyname",
                  Document(kProduct24680, "<CATEGORY NAME=\"n\"/>\n", kRegister0, ""),
                  "CHIPDEF ERROR: 0th CATEGORY doesn't have a KEYNAME.\n"},
        ErrorCase{"category without name",
                  Document(kProduct24680,
                           "<CATEGORY KEYNAME=\"a\" NAME=\"A\"/>\n<CATEGORY KEYNAME=\"lcd\"/>\n",
                           kRegister0, ""),
                  "CHIPDEF ERROR: lcd CATEGORY does not have a NAME.\n"},
        ErrorCase{
            "register without keyname",
            Document(kProduct24680, "", kRegister0 + "<REGISTER REG=\"4\" NAME=\"n\"/>\n", ""),
            "CHIPDEF ERROR: 1th REGISTER doesn't have a KEYNAME.\n"},
        ErrorCase{"register without name",
                  Document(kProduct24680, "", "<REGISTER REG=\"4\" KEYNAME=\"R4\"/>\n", ""),
                  "CHIPDEF ERROR: R4 REGISTER does not have a NAME.\n"},
        ErrorCase{"bitwidth 0",
                  Document(kProduct24680, "",
                           "<REGISTER REG=\"1c\" LEXNAME=\"R\" FULLNAME=\"n\" BITWIDTH=\"0\"/>\n",
                           ""),
                  "CHIPDEF ERROR: REG[001C] is not assigned a proper BITWIDTH.\n"},
        ErrorCase{"register twice",
                  Document(kProduct24680, "",
                           kRegister0 + "<REGISTER REG=\"ABCD\" LEXNAME=\"A\" NAME=\"a\"/>\n"
                                        "<REGISTER REG=\"abcd\" LEXNAME=\"B\" NAME=\"b\"/>\n",
                           ""),
                  "CHIPDEF ERROR: REG[ABCD] is defined twice.\n"},
        ErrorCase{"register out of order",
                  Document(kProduct24680, "",
                           "<REGISTER REG=\"8\" LEXNAME=\"A\" NAME=\"a\"/>\n"
                           "<REGISTER REG=\"4\" LEXNAME=\"B\" NAME=\"b\"/>\n",
                           ""),
                  "CHIPDEF ERROR: REG[0004] is not sorted in an ascending order.\n"},
        ErrorCase{"markers stand outside the order",
                  Document(kProduct24680, "",
                           "<REGISTER REG=\"8\" LEXNAME=\"A\" NAME=\"a\"/>\n"
                           "<REGISTER REG=\"FFFF\" FAKEREG=\"y\" LEXNAME=\"E\" NAME=\"e\"/>\n"
                           "<REGISTER REG=\"FFFB\" FAKEREG=\"y\" LEXNAME=\"W\" NAME=\"w\"/>\n"
                           "<REGISTER REG=\"C\" LEXNAME=\"C\" NAME=\"c\"/>\n",
                           ""),
                  ""},
        ErrorCase{"child feature",
                  FeaturesOnly("<FEATURE KEYNAME=\"outer\" TYPE=\"numb\" REG=\"0\">\n"
                               "<FEATURE KEYNAME=\"inner\" TYPE=\"numb\" REG=\"0\"/>\n"
                               "</FEATURE>\n"),
                  "CHIPDEF ERROR: outer has a child FEATURE.\n"},
        ErrorCase{
            "feature without keyname",
            FeaturesOnly("<FEATURE KEYNAME=\"a\" TYPE=\"numb\"/>\n<FEATURE TYPE=\"numb\"/>\n"),
            "CHIPDEF ERROR: 1th FEATURE doesn't have a KEYNAME.\n"},
        ErrorCase{
            "feature defined twice, reported with the stored key",
            FeaturesOnly("<FEATURE KEYNAME=\"3daRgbysaddr\" TYPE=\"addr\"/>\n"
                         "<FEATURE KEYNAME=\"3da-RGBYSADDR\" TYPE=\"addr\" NEEDCODE=\"y\"/>\n"),
            "CHIPDEF ERROR: 3dargbysaddr is defined twice.\n"},
        ErrorCase{"features keyed reserved are never duplicates",
                  FeaturesOnly("<FEATURE RESERVED=\"all\" KEYNAME=\"reserved\" TYPE=\"numb\"/>\n"
                               "<FEATURE RESERVED=\"all\" KEYNAME=\"Reserved\" TYPE=\"numb\"/>\n"),
                  ""},
        ErrorCase{"unknown and missing type",
                  FeaturesOnly("<FEATURE KEYNAME=\"x\" TYPE=\"number\"/>\n"
                               "<FEATURE KEYNAME=\"y\"/>\n"),
                  "CHIPDEF ERROR: x has an unknown TYPE.\n"
                  "CHIPDEF ERROR: y has an unknown TYPE.\n"},
        ErrorCase{"values under a feature of another type",
                  FeaturesOnly("<FEATURE KEYNAME=\"n\" TYPE=\"numb\">\n"
                               "<FEATUREVALUE INDEX=\"0\" VALUE=\"zero\"/>\n</FEATURE>\n"),
                  "CHIPDEF ERROR: n has a FEATUREVALUEs but is not defined as TYPE=\"list\".\n"},
        ErrorCase{"unnamed value",
                  FeaturesOnly("<FEATURE KEYNAME=\"l\" TYPE=\"list\">\n"
                               "<FEATUREVALUE INDEX=\"0\" VALUE=\"zero\"/>\n"
                               "<FEATUREVALUE INDEX=\"1\"/>\n</FEATURE>\n"),
                  "CHIPDEF ERROR: l has a FEATUREVALUEs but one of them isn't NAMEd.\n"},
        ErrorCase{"list without values",
                  FeaturesOnly("<FEATURE KEYNAME=\"l\" TYPE=\"list\"/>\n"
                               "<FEATURE KEYNAME=\"coded\" TYPE=\"list\" NEEDCODE=\"y\"/>\n"),
                  "CHIPDEF ERROR: l is missing FEATUREVALUEs.\n"},
        ErrorCase{"syntax errors are not reported",
                  FeaturesOnly("<FEATURE KEYNAME=\"a\" TYPE=\"numb\"/>\n<FEATURE KEYNAME=b/>\n"
                               "<FEATURE KEYNAME=\"c\"/>\n"),
                  ""}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) {
        // GoogleTest accepts only letters, digits and underscores here, so "bitwidth 0" becomes
        // "bitwidth_0".
        std::string name = info.param.what;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// Room is judged by the length of the format plus 256, not by the finished message. From 3784, a
// "twice" message needs 3784 + 300 = 4084 and is taken, while "not sorted" needs 3784 + 319 = 4103
// and is refused. After the taken one the text is 3827 long, and another "twice" would need 4127,
// so it is refused as well.
TEST(ChipDefLoader, LoadErrorTextFollowsTheFormatLengthRule) {
    // 89 registers at 0000 give 88 messages of 43 characters (3784); the
    // next one fits by its format (44 + 256), a "not sorted" one (format 63)
    // does not, and once the text is 3827 long nothing more is taken.
    std::string registers;
    for (int i = 0; i < 89; ++i)
        registers += "<REGISTER REG=\"0\" LEXNAME=\"R\" NAME=\"r\"/>\n";
    // Register 8 follows 0 in order and causes no message. The three entries for 4 then try the
    // two formats at lengths on either side of the limit.
    registers += "<REGISTER REG=\"8\" LEXNAME=\"R\" NAME=\"r\"/>\n"
                 "<REGISTER REG=\"4\" LEXNAME=\"R\" NAME=\"r\"/>\n"  // not sorted: dropped
                 "<REGISTER REG=\"4\" LEXNAME=\"R\" NAME=\"r\"/>\n"  // twice: taken
                 "<REGISTER REG=\"4\" LEXNAME=\"R\" NAME=\"r\"/>\n"; // twice: dropped
    // The feature's unknown TYPE comes last, when the text is already too long, so its message
    // must be absent from the expected text.
    auto chip =
        LoadChip(Document(kProduct24680, "", registers, "<FEATURE KEYNAME=\"x\" TYPE=\"bad\"/>\n"));
    std::string expected;
    for (int i = 0; i < 88; ++i)
        expected += "CHIPDEF ERROR: REG[0000] is defined twice.\n";
    expected += "CHIPDEF ERROR: REG[0004] is defined twice.\n";
    EXPECT_EQ(expected.size(), 3827u);
    EXPECT_EQ(LoadErrors(*chip), expected);
    // A refused message does not refuse the register: 89 + 4 = 93 records are stored.
    EXPECT_EQ(chip->RegisterCount(), 93);
}

// The key alone is longer than the error buffer. The message is cut so that it fills the buffer up
// to the final NUL, and its start stays intact: 15 characters of prefix and five of the key make
// the 20 compared.
TEST(ChipDefLoader, LongKeysInMessagesStayInsideTheBuffer) {
    std::string key(5000, 'k');
    auto chip = LoadChip(FeaturesOnly("<FEATURE KEYNAME=\"" + key + "\" TYPE=\"x\"/>\n"));
    const std::string errors = LoadErrors(*chip);
    EXPECT_EQ(errors.size(), kLoadErrorSize - 1);
    EXPECT_EQ(errors.substr(0, 20), "CHIPDEF ERROR: kkkkk");
}

// A wrong order is only reported; lookup by number must still work. The document gives 10, 8, 4,
// 20, so 8 and 4 each cause a message and 20 does not.
TEST(ChipDefLoader, OutOfOrderRegistersStillLoadAndAreFound) {
    auto chip = LoadChip(Document(kProduct24680, "",
                                  "<REGISTER REG=\"10\" LEXNAME=\"A\" NAME=\"a\" DEFAULT=\"1\"/>\n"
                                  "<REGISTER REG=\"8\" LEXNAME=\"B\" NAME=\"b\" DEFAULT=\"2\"/>\n"
                                  "<REGISTER REG=\"4\" LEXNAME=\"C\" NAME=\"c\" DEFAULT=\"3\"/>\n"
                                  "<REGISTER REG=\"20\" LEXNAME=\"D\" NAME=\"d\" DEFAULT=\"4\"/>\n",
                                  ""));
    EXPECT_EQ(LoadErrors(*chip), "CHIPDEF ERROR: REG[0008] is not sorted in an ascending order.\n"
                                 "CHIPDEF ERROR: REG[0004] is not sorted in an ascending order.\n");
    // The lookups jump up and down and ask for 4 twice, so a search that relied on file order or
    // on the previous hit would be noticed. The defaults differ per register, which shows that the
    // right record was found.
    const uint32_t indexes[] = {0x20, 0x4, 0x10, 0x8, 0x4};
    const uint32_t defaults[] = {4, 3, 1, 2, 3};
    for (int i = 0; i < 5; ++i) {
        int position = -1;
        // ASSERT stops the test on a miss, since position would still be -1 and RegisterAt would
        // be called with it.
        ASSERT_TRUE(chip->FindRegister(indexes[i], false, &position)) << indexes[i];
        EXPECT_EQ(chip->RegisterAt(position).reg, indexes[i]);
        EXPECT_EQ(chip->RegisterDefault(indexes[i]), defaults[i]);
    }
    // C lies between registers that exist, so a search that settles for the nearest entry would
    // fail here. The call also shows that the position may be left out.
    EXPECT_FALSE(chip->FindRegister(0xC, false, nullptr));
}

// Upper case and dashes disappear when a key is stored. A lookup ignores case but does not remove
// dashes, so "main-clk" finds nothing although the file spelled it with a dash.
TEST(ChipDefLoader, KeysAreStoredLowerCaseWithoutDashes) {
    auto chip = LoadChip(FeaturesOnly("<FEATURE KEYNAME=\"Main-Clk\" TYPE=\"freq\"/>\n"
                                      "<FEATURE KEYNAME=\"mddiAvail\" TYPE=\"numb\"/>\n"
                                      "<FEATURE KEYNAME=\"pll-nd\" TYPE=\"numb\"/>\n"
                                      "<FEATURE KEYNAME=\"hdp\" TYPE=\"numb\"/>\n"));
    struct Case {
        const char* lookup;
        int position;
    } cases[] = {{"mainclk", 0},   {"MAINCLK", 0}, {"MainClk", 0}, {"mddiavail", 1},
                 {"MDDIAVAIL", 1}, {"pllnd", 2},   {"hdp", 3},     {"main-clk", -1}};
    for (const Case& c : cases) {
        int position = -1;
        EXPECT_EQ(chip->FindFeature(c.lookup, &position), c.position >= 0) << c.lookup;
        if (c.position >= 0) {
            EXPECT_EQ(position, c.position) << c.lookup;
        }
    }
    EXPECT_STREQ(chip->FeatureAt(0).key, "mainclk");
    // The break is where the first capital or dash stood in the written key: 0 for the M of
    // "Main-Clk", 4 for the A of "mddiAvail", 3 for the dash of "pll-nd". "hdp" has neither and
    // gets kNoKeyBreak.
    EXPECT_EQ(chip->FeatureAt(0).keyBreak, 0);
    EXPECT_EQ(chip->FeatureAt(1).keyBreak, 4);
    EXPECT_EQ(chip->FeatureAt(2).keyBreak, 3);
    EXPECT_EQ(chip->FeatureAt(3).keyBreak, kNoKeyBreak);
}

// A generated key is "rsvd", the register in hex without leading zeros, "b" and the bits of the
// mask. Mask F0 covers bits 7 to 4 and gives "b7to4"; mask 10 is a single bit and gives "b4".
TEST(ChipDefLoader, ReservedFeaturesGetGeneratedKeys) {
    auto chip = LoadChip(FeaturesOnly(
        "<FEATURE KEYNAME=\"reserved\" REG=\"0034\" MASK=\"000000F0\"/>\n"
        "<FEATURE KEYNAME=\"RESERVED\" REG=\"0034\" MASK=\"00000010\"/>\n"
        "<FEATURE REG=\"01A4\" MASK=\"00030000\" RESERVED=\"24680\"/>\n"
        "<FEATURE RESERVED=\"all\" KEYNAME=\"reserved\" TYPE=\"list\" REG=\"8\" NEEDCODE=\"y\"/>\n"
        "<FEATURE KEYNAME=\"reserved\" RESERVED=\"other\" REG=\"8\" MASK=\"1\"/>\n"));
    // Most of these features have no TYPE, yet no message appears; a reserved one becomes a plain
    // number.
    EXPECT_EQ(LoadErrors(*chip), "");
    ASSERT_EQ(chip->FeatureCount(), 5);
    const FeatureRecord& a = chip->FeatureAt(0);
    EXPECT_STREQ(a.key, "rsvd34b7to4");
    EXPECT_EQ(a.type, kFeatureNumb);
    EXPECT_STREQ(a.reserved, "all");
    // Mask F0 has four bits, so the largest raw value is 0xF after shifting down.
    EXPECT_EQ(a.max, 0xFu);
    EXPECT_STREQ(chip->FeatureAt(1).key, "rsvd34b4");
    // This feature has no KEYNAME at all; RESERVED is enough to have a key generated, and its
    // product text is kept.
    EXPECT_STREQ(chip->FeatureAt(2).key, "rsvd1A4b17to16");
    EXPECT_STREQ(chip->FeatureAt(2).reserved, "24680");
    // RESERVED given before KEYNAME: the key stays "reserved".
    EXPECT_STREQ(chip->FeatureAt(3).key, "reserved");
    EXPECT_EQ(chip->FeatureAt(3).type, kFeatureList);
    // KEYNAME first: RESERVED "all" wins over the later attribute.
    EXPECT_STREQ(chip->FeatureAt(4).key, "rsvd8b0");
    EXPECT_STREQ(chip->FeatureAt(4).reserved, "all");
    // The stored key has a capital A from the hex number, and the lower-case lookup must still
    // find it.
    EXPECT_TRUE(chip->FindFeature("rsvd1a4b17to16", nullptr));
}

// Five features cover what is filled in when attributes are missing, which attributes override
// others, and how numbers are read. The whole document is valid, so no message may appear.
TEST(ChipDefLoader, FeatureDefaultsAndAttributes) {
    auto chip = LoadChip(FeaturesOnly(
        "<FEATURE KEYNAME=\"plain\" TYPE=\"numb\"/>\n"
        "<FEATURE KEYNAME=\"addr\" TYPE=\"addr\" RADIX=\"dec\" REG=\"508\" MASK=\"3FFF\" "
        "OP1=\"*256\" OFFSETOF=\"disp\" ACCESS=\"wo\"/>\n"
        "<FEATURE KEYNAME=\"f\" TYPE=\"numb\" REG=\"0\" MASK=\"7F\" OP1=\"+1\" OP2=\"*8\" "
        "RADIX=\"bin\" STEP=\"5A\" REGEND=\"10\" REGSTEP=\"4\" ACCESS=\"ro\" OVERLAP=\"y\" "
        "REDRAWPATTERN=\"y\" NEEDCODE=\"y\" INFLUENCES=\"x y\" UNIT=\" pixels\" NAME=\"n1\" "
        "FULLNAME=\"n2\" DESC=\"d\" PRODUCT=\"24680\"/>\n"
        "<FEATURE KEYNAME=\"given\" TYPE=\"freq\" MASK=\"FF\" MIN=\"10\" MAX=\"20\"/>\n"
        "<FEATURE KEYNAME=\"l\" TYPE=\"list\" INVERTED=\"y\" OFFSETOF=\"base\" RADIX=\"hex\">\n"
        "<FEATUREVALUE INDEX=\"3\" TOINDEX=\"1\" VALUE=\"a\"/>\n"
        "<FEATUREVALUE INDEX=\"4\" TOINDEX=\"7\" READVALUE=\"r\" WRITEVALUE=\"w\" RESERVED=\"x\" "
        "PRODUCT=\"y\"/>\n</FEATURE>\n"));
    EXPECT_EQ(LoadErrors(*chip), "");
    // With nothing but a key and a type, the register and mask take their "none" markers and the
    // range covers all 32 bits.
    const FeatureRecord& plain = chip->FeatureAt(0);
    EXPECT_EQ(plain.reg, kNoRegister);
    EXPECT_EQ(plain.mask, kNoMask);
    EXPECT_EQ(plain.step, 1u);
    EXPECT_EQ(plain.radix, 10u);
    EXPECT_EQ(plain.offsetOf, kOffsetSys);
    EXPECT_EQ(plain.min, 0u);
    EXPECT_EQ(plain.max, 0xFFFFFFFFu);
    EXPECT_EQ(plain.name, nullptr);
    EXPECT_EQ(plain.valueCount, 0);

    const FeatureRecord& addr = chip->FeatureAt(1);
    // An address is shown in hex even though the document asks for RADIX="dec".
    EXPECT_EQ(addr.radix, 16u);
    EXPECT_EQ(addr.offsetOf, kOffsetDisp);
    // The range is taken after scaling: the largest raw value 3FFF times 256 is 3FFF00.
    EXPECT_EQ(addr.max, 0x3FFFu * 256);
    EXPECT_TRUE(addr.writeOnly);
    EXPECT_FALSE(addr.readOnly);

    const FeatureRecord& f = chip->FeatureAt(2);
    // The operations apply in order, first +1 and then *8. Raw 0 gives 8 and raw 7F gives 80h * 8
    // = 400h.
    EXPECT_EQ(f.min, 8u);
    EXPECT_EQ(f.max, 0x400u);
    EXPECT_EQ(f.radix, 2u);
    EXPECT_EQ(f.step, 0x5Au);
    EXPECT_EQ(f.regEnd, 0x10u);
    EXPECT_EQ(f.regStep, 4u);
    EXPECT_TRUE(f.readOnly && f.overlap && f.redrawPattern && f.needCode);
    EXPECT_STREQ(f.influences, "x y");
    EXPECT_STREQ(f.unit, " pixels");
    // FULLNAME replaces the NAME that came before it.
    EXPECT_STREQ(f.name, "n2");
    EXPECT_STREQ(f.desc, "d");
    EXPECT_STREQ(f.product, "24680");

    // MIN and MAX are read as hex and win over the range the mask would give, which is 0 to FF
    // here.
    EXPECT_EQ(chip->FeatureAt(3).min, 0x10u);
    EXPECT_EQ(chip->FeatureAt(3).max, 0x20u);

    const FeatureRecord& l = chip->FeatureAt(4);
    EXPECT_TRUE(l.inverted);
    EXPECT_EQ(l.offsetOf, kOffsetBase);
    EXPECT_EQ(l.radix, 16u);
    ASSERT_EQ(l.valueCount, 2);
    EXPECT_EQ(l.values[0].index, 3u);
    // A TOINDEX below INDEX is raised to it, so the entry written as 3 to 1 covers just 3.
    EXPECT_EQ(l.values[0].toIndex, 3u);
    EXPECT_EQ(l.values[1].toIndex, 7u);
    EXPECT_STREQ(l.values[1].readValue, "r");
    EXPECT_STREQ(l.values[1].writeValue, "w");
    // READVALUE and WRITEVALUE do not fill the common value; it stays null.
    EXPECT_EQ(l.values[1].value, nullptr);
    EXPECT_STREQ(l.values[1].reserved, "x");
    EXPECT_STREQ(l.values[1].product, "y");
}

// The REGISTERS tag sets the display widths, which also supply a missing BITWIDTH. The four
// registers show the plain defaults, every attribute given, read-write access and write-only
// access with a marker flag.
TEST(ChipDefLoader, RegisterDefaultsAndAttributes) {
    auto chip = LoadChip(
        "<CHIPDEF><PRODUCTS>" + std::string(kProduct24680) +
        "</PRODUCTS><REGISTERS DEFAULTINDEXWIDTH=\"3\" DEFAULTVALUEWIDTH=\"2\">\n"
        "<REGISTER REG=\"10\" KEYNAME=\"K\" LEXNAME=\"L\" NAME=\"n\" FULLNAME=\"full\"/>\n"
        "<REGISTER LEXNAME=\"A\" NAME=\"a\" REG=\"20\" REGEND=\"3C\" REGSTEP=\"4\" BITWIDTH=\"32\" "
        "DEFAULT=\"1234ABCDh\" ACCESS=\"ro\" SAFETEST=\"y\" CATEGORY=\"clock\" RESERVED=\"r\" "
        "PRODUCT=\"p\" DESC=\"d\"/>\n"
        "<REGISTER LEXNAME=\"B\" NAME=\"b\" REG=\"40\" ACCESS=\"rw\"/>\n"
        "<REGISTER LEXNAME=\"W\" NAME=\"w\" REG=\"44\" ACCESS=\"wo\" FAKEREG=\"\"/>\n"
        "</REGISTERS></CHIPDEF>");
    EXPECT_EQ(LoadErrors(*chip), "");
    EXPECT_EQ(chip->IndexWidth(), 3);
    EXPECT_EQ(chip->ValueWidth(), 2);
    ASSERT_EQ(chip->RegisterCount(), 4);
    const RegisterRecord& r0 = chip->RegisterAt(0);
    // LEXNAME is taken over KEYNAME, and FULLNAME over NAME.
    EXPECT_STREQ(r0.lexName, "L");
    EXPECT_STREQ(r0.name, "full");
    // Without REGEND a register ends where it starts.
    EXPECT_EQ(r0.regEnd, 0x10u);
    // Two hex digits of value width make 2 * 4 = 8 bits.
    EXPECT_EQ(r0.bitWidth, 8u);
    EXPECT_EQ(r0.defaultValue, 0u);
    EXPECT_EQ(r0.desc, nullptr);
    const RegisterRecord& r1 = chip->RegisterAt(1);
    EXPECT_EQ(r1.regEnd, 0x3Cu);
    EXPECT_EQ(r1.regStep, 4u);
    EXPECT_EQ(r1.bitWidth, 32u);
    // The trailing "h" of the default is accepted as a hex suffix.
    EXPECT_EQ(r1.defaultValue, 0x1234ABCDu);
    EXPECT_TRUE(r1.readOnly && r1.safeTest);
    EXPECT_FALSE(r1.writeOnly || r1.fakeReg);
    EXPECT_STREQ(r1.category, "clock");
    EXPECT_STREQ(r1.reserved, "r");
    EXPECT_STREQ(r1.product, "p");
    // "rw" sets neither of the two access flags.
    EXPECT_FALSE(chip->RegisterAt(2).readOnly || chip->RegisterAt(2).writeOnly);
    EXPECT_TRUE(chip->RegisterAt(3).writeOnly);
    // FAKEREG counts by being present; an empty value sets it too.
    EXPECT_TRUE(chip->RegisterAt(3).fakeReg);
}

// A bool lists no values in the document, so the loader supplies False for 0 and True for 1.
// Register 8 defaults to 0: the plain feature reads False, and the inverted one reads True.
TEST(ChipDefLoader, BoolFeaturesGetTheirTwoSettings) {
    auto chip = LoadChip(Document(kProduct24680, "",
                                  "<REGISTER REG=\"8\" LEXNAME=\"R\" NAME=\"r\" DEFAULT=\"0\"/>\n",
                                  "<FEATURE KEYNAME=\"on\" TYPE=\"bool\" REG=\"8\" MASK=\"1\"/>\n"
                                  "<FEATURE KEYNAME=\"inv\" TYPE=\"bool\" REG=\"8\" MASK=\"2\" "
                                  "INVERTED=\"y\"/>\n"));
    const FeatureRecord& on = chip->FeatureAt(0);
    ASSERT_EQ(on.valueCount, 2);
    EXPECT_STREQ(on.values[0].value, "False");
    EXPECT_STREQ(on.values[1].value, "True");
    EXPECT_STREQ(chip->GetFeatureText("on", true), "False");
    EXPECT_STREQ(chip->GetFeatureText("inv", true), "True");
    EXPECT_STREQ(chip->GetFeatureText("inv", false), "True");
}

// The loop writes 51 values, v0 to v50. The first 50 are kept, the last is dropped with one
// message, and the following list starts with its own count.
TEST(ChipDefLoader, AListKeepsFiftyValuesAndReportsTheRest) {
    std::string values;
    for (int i = 0; i < 51; ++i)
        values += "<FEATUREVALUE INDEX=\"" + std::to_string(i) + "\" VALUE=\"v" +
                  std::to_string(i) + "\"/>\n";
    auto chip =
        LoadChip(FeaturesOnly("<FEATURE KEYNAME=\"big\" TYPE=\"list\" REG=\"0\">\n" + values +
                              "</FEATURE>\n<FEATURE KEYNAME=\"next\" TYPE=\"list\">\n"
                              "<FEATUREVALUE INDEX=\"1\" VALUE=\"one\"/>\n</FEATURE>\n"));
    EXPECT_EQ(LoadErrors(*chip),
              "CHIPDEF ERROR: Number of FEATUREVALUEs exceeded maximum of 50.\n");
    const FeatureRecord& big = chip->FeatureAt(0);
    ASSERT_EQ(big.valueCount, 50);
    EXPECT_STREQ(big.values[49].value, "v49");
    EXPECT_EQ(chip->FeatureAt(1).valueCount, 1);
    EXPECT_STREQ(chip->FeatureAt(1).values[0].value, "one");
}

// The stray value stands between two features. If it were held back for the next one, "b" would
// have two values and begin with "stray".
TEST(ChipDefLoader, ValuesOutsideAFeatureDoNotJoinTheNextOne) {
    auto chip = LoadChip(FeaturesOnly("<FEATURE KEYNAME=\"a\" TYPE=\"list\">\n"
                                      "<FEATUREVALUE INDEX=\"0\" VALUE=\"zero\"/>\n</FEATURE>\n"
                                      "<FEATUREVALUE INDEX=\"7\" VALUE=\"stray\"/>\n"
                                      "<FEATURE KEYNAME=\"b\" TYPE=\"list\">\n"
                                      "<FEATUREVALUE INDEX=\"1\" VALUE=\"one\"/>\n</FEATURE>\n"));
    ASSERT_EQ(chip->FeatureAt(1).valueCount, 1);
    EXPECT_STREQ(chip->FeatureAt(1).values[0].value, "one");
}

// The nested feature is reported but stored as a record of its own at position 1, and its value
// belongs to it rather than to the outer feature.
TEST(ChipDefLoader, ChildFeatureKeepsItsValues) {
    auto chip = LoadChip(FeaturesOnly("<FEATURE KEYNAME=\"outer\" TYPE=\"numb\">\n"
                                      "<FEATURE KEYNAME=\"inner\" TYPE=\"list\">\n"
                                      "<FEATUREVALUE INDEX=\"1\" VALUE=\"one\"/>\n"
                                      "</FEATURE>\n</FEATURE>\n"));
    EXPECT_EQ(LoadErrors(*chip), "CHIPDEF ERROR: outer has a child FEATURE.\n");
    EXPECT_EQ(chip->FeatureAt(1).valueCount, 1);
}

TEST(ChipDefLoader, ComputedRangesFollowTheScaling) {
    // Mask 6 has two bits, so *90 gives at most 3 * 90 = 270. The "e" operation raises two to the
    // raw value: four bits give 1 to 2^15 = 8000h. A given MIN leaves the computed MAX alone, so
    // mask F0 yields 3 to 15. Lists and bools report 0 for both ends.
    struct Case {
        const char* attributes;
        uint32_t min;
        uint32_t max;
    } cases[] = {
        {"TYPE=\"numb\" MASK=\"0000007F\" OP1=\"+1\" OP2=\"*8\"", 8, 0x400},
        {"TYPE=\"numb\" MASK=\"00000006\" OP1=\"*90\"", 0, 270},
        {"TYPE=\"addr\" MASK=\"00003FFF\" OP1=\"*256\"", 0, 0x3FFF00},
        {"TYPE=\"freq\" MASK=\"F0\" OP1=\"e\"", 1, 0x8000},
        {"TYPE=\"numb\" MASK=\"F0\" MIN=\"3\"", 3, 15},
        {"TYPE=\"numb\"", 0, 0xFFFFFFFF},
        {"TYPE=\"list\" NEEDCODE=\"y\" MASK=\"F\"", 0, 0},
        {"TYPE=\"bool\" MASK=\"1\"", 0, 0},
    };
    for (const Case& c : cases) {
        auto chip = LoadChip(
            FeaturesOnly(std::string("<FEATURE KEYNAME=\"f\" REG=\"0\" ") + c.attributes + "/>\n"));
        EXPECT_EQ(chip->GetFeatureMin("f"), c.min) << c.attributes;
        EXPECT_EQ(chip->GetFeatureMax("f"), c.max) << c.attributes;
    }
}

// A feature with REG="span" has no bits of its own; it is put together from companions named after
// it with LSB, ISB or MSB added, in any case. directAddr joins 16 low bits in register 0 with 4
// high bits in register 4, making 20. twoParts takes both halves from register 4: its low two bits
// lie at 9 and 8, its high two at 1 and 0.
const std::string kSpanDocument = Document(
    kProduct24680, "",
    "<REGISTER REG=\"0\" LEXNAME=\"R\" NAME=\"r\"/>\n"
    "<REGISTER REG=\"4\" LEXNAME=\"S\" NAME=\"s\"/>\n",
    "<FEATURE KEYNAME=\"directAddr\" TYPE=\"addr\" REG=\"span\" OP1=\"*2\" OFFSETOF=\"disp\"/>\n"
    "<FEATURE KEYNAME=\"directAddrMSB\" TYPE=\"numb\" REG=\"4\" MASK=\"000000F0\"/>\n"
    "<FEATURE KEYNAME=\"directAddrLSB\" TYPE=\"numb\" REG=\"0\" MASK=\"0000FFFF\"/>\n"
    "<FEATURE KEYNAME=\"twoParts\" TYPE=\"numb\" REG=\"span\" OP1=\"+5\"/>\n"
    "<FEATURE KEYNAME=\"twoPartsisb\" TYPE=\"numb\" REG=\"4\" MASK=\"3\"/>\n"
    "<FEATURE KEYNAME=\"twoPartslsb\" TYPE=\"numb\" REG=\"4\" MASK=\"300\"/>\n");

TEST(ChipDefLoader, SpanFeaturesCombineTheirCompanions) {
    // Both registers start at 0, so later reads show just what this test wrote.
    auto chip = LoadChip(kSpanDocument, chipdef_test::BlockWithTable({{0x0, 0}, {0x4, 0}}));
    EXPECT_EQ(LoadErrors(*chip), "");
    int position;
    ASSERT_TRUE(chip->FindFeature("directaddr", &position));
    EXPECT_TRUE(chip->FeatureAt(position).span);
    EXPECT_EQ(chip->FeatureAt(position).reg, kNoRegister);
    // Twenty bits give at most FFFFF, doubled by OP1. For twoparts, four bits give 15, and +5
    // makes the range 5 to 20.
    EXPECT_EQ(chip->GetFeatureMax("directaddr"), 0xFFFFFu * 2);
    EXPECT_EQ(chip->GetFeatureMin("directaddr"), 0u);
    EXPECT_EQ(chip->GetFeatureMax("twoparts"), 0xFu + 5);
    EXPECT_EQ(chip->GetFeatureMin("twoparts"), 5u);

    // Raw A1234 splits into 1234 for the low part and A for the high part. Reading the value
    // applies OP1: A1234 * 2 = 142468.
    EXPECT_TRUE(chip->SetFeatureRaw("directaddr", 0xA1234));
    EXPECT_EQ(chip->GetFeatureRaw("directaddrlsb"), 0x1234u);
    EXPECT_EQ(chip->GetFeatureRaw("directaddrmsb"), 0xAu);
    EXPECT_EQ(chip->GetFeatureRaw("directaddr"), 0xA1234u);
    EXPECT_EQ(chip->GetFeatureValue("directaddr"), 0x142468u);
    // Writing a value undoes the scaling first: 2468h / 2 = 1234h. That fits in the low part, so
    // the high part goes back to 0.
    EXPECT_TRUE(chip->SetFeatureValue("directaddr", 0x2468));
    EXPECT_EQ(chip->GetFeatureRaw("directaddr"), 0x1234u);

    // Binary 1110 splits into 10 for the low part and 11 for the high part. In register 4 that is
    // 2 shifted to bit 8 plus 3, or 203h; the bits of directAddrMSB add nothing because the write
    // above cleared them.
    EXPECT_TRUE(chip->SetFeatureRaw("twoparts", 0xE));
    EXPECT_EQ(chip->GetFeatureRaw("twopartslsb"), 2u);
    EXPECT_EQ(chip->GetFeatureRaw("twopartsisb"), 3u);
    EXPECT_EQ(chip->GetFeatureRaw("twoparts"), 0xEu);
    EXPECT_EQ(chip->ReadRegister(4), 0x203u);
    // OP1 adds 5, so writing 14 stores raw 9.
    EXPECT_TRUE(chip->SetFeatureValue("twoparts", 5 + 9));
    EXPECT_EQ(chip->GetFeatureRaw("twoparts"), 9u);
}

// A chip takes one document. The second call returns false and leaves the first content whole: the
// count stays 1 and "b" is unknown.
TEST(ChipDefLoader, LoadingTwiceIsRefused) {
    auto chip = LoadChip(FeaturesOnly("<FEATURE KEYNAME=\"a\" TYPE=\"numb\"/>\n"));
    const char* lines[] = {"<CHIPDEF><FEATURES><FEATURE KEYNAME=\"b\" TYPE=\"numb\"/>",
                           "</FEATURES></CHIPDEF>"};
    EXPECT_FALSE(chip->LoadDocument(lines, 2));
    EXPECT_EQ(chip->FeatureCount(), 1);
    EXPECT_FALSE(chip->FindFeature("b", nullptr));
}

TEST(ChipDefLoader, LinesAreJoinedWithoutLineEnds) {
    // The attribute continues on the next line: the two texts run together.
    auto chip = LoadChip(FeaturesOnly("<FEATURE KEYNAME=\"a\" TYPE=\"numb\" NAME=\"first\n"
                                      "second\"\n"
                                      "  UNIT=\" u\"/>\n"));
    EXPECT_STREQ(chip->FeatureAt(0).name, "firstsecond");
    EXPECT_STREQ(chip->FeatureAt(0).unit, " u");
}

// The counts are only required to be above zero, so the built-in description may grow without
// touching this test. Product 0 must be the selected one, and it must be 24680.
TEST(ChipDefLoader, TheBuiltInDocumentLoads) {
    EXPECT_GT(TheChipDef().RegisterCount(), 0);
    EXPECT_GT(TheChipDef().FeatureCount(), 0);
    EXPECT_EQ(TheChipDef().SelectedProduct(), 0);
    EXPECT_STREQ(TheChipDef().ProductAt(0).keyName, "24680");
}

} // namespace
