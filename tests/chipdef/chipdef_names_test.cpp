// Element names, attribute names and keyword values are matched exactly:
// a longer or shorter name, or one in other case, is not taken for a known one.
#include <gtest/gtest.h>

#include <string>

#include "chipdef/chipdef.h"
#include "tests/chipdef/chipdef_test_util.h"

namespace {

namespace t = chipdef_test;

// One row pairs a TYPE word with the code its feature must end up with; a code of 0 also means
// that the load must report the word as unknown.
struct TypeCase {
    const char* word;
    uint32_t code;
};

TEST(ChipDefNames, TypeKeywords) {
    const TypeCase cases[] = {{"numb", kFeatureNumb},
                              {"addr", kFeatureAddr},
                              {"freq", kFeatureFreq},
                              {"text", kFeatureText},
                              {"list", kFeatureList},
                              {"bool", kFeatureBool},
                              {"sequ", kFeatureSequ},
                              {"Numb", 0},
                              {"num", 0},
                              {"numbs", 0},
                              {"", 0},
                              {"s", 0}};
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.word);
        // Each word gets its own document and chip, so an error reported for one row cannot show
        // up in the next.
        auto chip = t::LoadChip(t::Document(
            t::kProduct24680, "", "<REGISTER REG=\"0\" LEXNAME=\"R\" NAME=\"r\"/>\n",
            "<FEATURE KEYNAME=\"k\" NEEDCODE=\"y\" TYPE=\"" + std::string(c.word) + "\"/>\n"));
        // A feature with an unknown TYPE is still kept, with type 0, so the count is 1 for bad
        // words too.
        ASSERT_EQ(chip->FeatureCount(), 1);
        EXPECT_EQ(chip->FeatureAt(0).type, c.code);
        EXPECT_EQ(t::LoadErrors(*chip), c.code ? "" : "CHIPDEF ERROR: k has an unknown TYPE.\n");
    }
}

TEST(ChipDefNames, NearMissAttributesAndValuesAreIgnored) {
    auto chip = t::LoadChip(t::Document(
        t::kProduct24680, "",
        "<REGISTER REG=\"10\" LEXNAMES=\"A\" LEXNAM=\"B\" Lexname=\"C\" KEYNAME=\"K\" "
        "NAMES=\"x\" NAME=\"n\" ACCESS=\"RO\" REGS=\"20\" DEFAULTS=\"5\" SAFETESTS=\"y\"/>\n"
        "<REGISTER REG=\"14\" KEYNAME=\"K2\" NAME=\"n2\" ACCESS=\"r\" FAKEREGS=\"y\"/>\n",
        "<FEATURE KEYNAME=\"f\" TYPE=\"numb\" NAMEX=\"a\" Name=\"b\" NAM=\"c\" REGS=\"5\" "
        "MASKS=\"1\" MINS=\"3\" ACCESS=\"WO\" RADIX=\"HEX\" OFFSETOF=\"Disp\" NEEDCODES=\"y\" "
        "STEPS=\"4\" UNITS=\"u\" OP=\"*2\" OP12=\"*2\"/>\n"
        "<FEATURE KEYNAME=\"g\" TYPE=\"numb\" REG=\"Span\" RADIX=\"hexa\" OFFSETOF=\"bas\"/>\n"
        "<FEATUREX KEYNAME=\"h\" TYPE=\"numb\"/>\n<Feature KEYNAME=\"i\" TYPE=\"numb\"/>\n"));
    // Unlike an unknown TYPE word, misspelled names and unknown ACCESS, RADIX or OFFSETOF values
    // are passed over without a load error.
    EXPECT_EQ(t::LoadErrors(*chip), "");
    ASSERT_EQ(chip->RegisterCount(), 2);
    const RegisterRecord& r = chip->RegisterAt(0);
    // None of the three LEXNAME look-alikes counts, so the lexical name comes from KEYNAME.
    EXPECT_STREQ(r.lexName, "K");
    EXPECT_STREQ(r.name, "n");
    // REG is read as hex, so "10" gives 0x10; taking REGS for REG would give 0x20.
    EXPECT_EQ(r.reg, 0x10u);
    EXPECT_EQ(r.defaultValue, 0u);
    EXPECT_FALSE(r.readOnly || r.writeOnly || r.safeTest);
    EXPECT_FALSE(chip->RegisterAt(1).readOnly || chip->RegisterAt(1).fakeReg);

    // Only f and g count: FEATUREX and Feature are not taken for FEATURE elements.
    ASSERT_EQ(chip->FeatureCount(), 2);
    const FeatureRecord& f = chip->FeatureAt(0);
    // From here on f must show the defaults of absent attributes, such as step 1 rather than the 4
    // in STEPS.
    EXPECT_EQ(f.name, nullptr);
    EXPECT_EQ(f.reg, kNoRegister);
    EXPECT_EQ(f.mask, kNoMask);
    EXPECT_EQ(f.min, 0u);
    EXPECT_EQ(f.step, 1u);
    EXPECT_EQ(f.radix, 10u);
    EXPECT_EQ(f.offsetOf, kOffsetSys);
    EXPECT_EQ(f.unit, nullptr);
    EXPECT_EQ(f.op1, nullptr);
    EXPECT_FALSE(f.readOnly || f.writeOnly || f.needCode);
    const FeatureRecord& g = chip->FeatureAt(1);
    // The capital S keeps "Span" from being the span keyword, so it is read as a number and gives
    // register 0, not kNoRegister as for f, which has no REG.
    EXPECT_FALSE(g.span);
    EXPECT_EQ(g.reg, 0u); // "Span" holds no hex digit before the S
    EXPECT_EQ(g.radix, 10u);
    EXPECT_EQ(g.offsetOf, kOffsetSys);
}

} // namespace
