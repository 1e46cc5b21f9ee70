// Checks of the built-in chip definition document itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chipdef/chipdef.h"
#include "tests/chipdef/chipdef_test_util.h"

namespace {

// Finds fixtures beside this source file. The path is the one given to the compiler, so the source
// tree has to be in place when the test runs, and a relative path depends on the working
// directory.
std::filesystem::path FixturePath(const char* name) {
    return std::filesystem::path(__FILE__).parent_path() / name;
}

// Reads a fixture with carriage returns and trailing spaces removed, so files with either kind of
// line ending compare equal. Blank lines are kept, which lets ReadFeatureUses turn a position into
// a line number. A file that can't be opened gives an empty vector, which the callers catch by
// checking the size.
std::vector<std::string> ReadFixtureLines(const char* name) {
    std::ifstream file(FixturePath(name));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(file, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Turns a key name as written into the form under which features are stored: hyphens dropped and
// letters in lower case, so "LCD-Seq" becomes "lcdseq".
std::string StoredKey(const std::string& keyName) {
    std::string key;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a signed char can hold.
    for (char c : keyName)
        if (c != '-') key += static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return key;
}

// Makes a text of the document fit for comparing and printing, since a std::string can't be built
// from a null pointer. Null becomes "(none)", so an absent attribute stays distinct from an empty
// one.
std::string Text(const char* text) {
    return text ? text : "(none)";
}

// Fixture lines lose their trailing spaces when read, so names from the document have to lose them
// too before the two are compared.
std::string TrimRight(const char* text) {
    std::string s = Text(text);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// The sizes are compared first because std::equal reads as many characters from b as a has and
// would run past the end of a shorter b.
bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return tolower(static_cast<unsigned char>(x)) ==
                      tolower(static_cast<unsigned char>(y));
           });
}

// Gives the tests lookups that fail softly: an unknown key or register is recorded as a failure,
// and the test goes on with an empty record instead of an invalid position.
class ChipDefDocument : public ::testing::Test {
  protected:
    const FeatureRecord& Feature(const char* key) {
        int position = -1;
        EXPECT_TRUE(TheChipDef().FindFeature(key, &position)) << key;
        // Static, because the function returns a reference that has to outlive the call. The
        // position stays -1 if the lookup leaves it untouched, and that selects this zeroed
        // record.
        static const FeatureRecord kMissing{};
        return position >= 0 ? TheChipDef().FeatureAt(position) : kMissing;
    }
    const RegisterRecord& Register(uint32_t index) {
        int position = -1;
        EXPECT_TRUE(TheChipDef().FindRegister(index, false, &position)) << std::hex << index;
        static const RegisterRecord kMissing{};
        return position >= 0 ? TheChipDef().RegisterAt(position) : kMissing;
    }
    // Width of the field in bits: the span of its companions, the bit length
    // of its MASK, or 32 without one.
    int FieldBits(const FeatureRecord& f) {
        // A span's width is the sum of its companions, found by adding the suffixes to its key. A
        // suffix that isn't defined adds nothing, so companions of 8, 8 and 4 bits give 20, and a
        // span without an isb part still works.
        if (f.span) {
            int bits = 0;
            for (const char* suffix : {"lsb", "isb", "msb"}) {
                int c;
                if (TheChipDef().FindFeature((std::string(f.key) + suffix).c_str(), &c))
                    bits += ChipDefBase::FieldWidth(TheChipDef().FeatureAt(c).mask);
            }
            return bits;
        }
        const uint32_t maximum = ChipDefBase::FieldMaximum(f.mask);
        // The bit length is 32 minus the leading zeros: the mask 000001FF of hdp has 23 of them,
        // which gives 9. Zero is handled apart because __builtin_clz is undefined for it.
        return maximum == 0 ? 0 : 32 - __builtin_clz(maximum);
    }
};

// Compares the complete error text, so a third error fails the test, and so does the disappearance
// or reordering of these two.
TEST_F(ChipDefDocument, LoadErrorsAreTheTwoKnownDuplicates) {
    EXPECT_EQ(chipdef_test::LoadErrors(TheChipDef()),
              "CHIPDEF ERROR: gpioh22c is defined twice.\n"
              "CHIPDEF ERROR: 3dargbysaddr is defined twice.\n");
}

// Pins the single product and the list of categories. RegistersInOrder relies on the category keys
// being right, since it checks registers against them.
TEST_F(ChipDefDocument, ProductAndCategories) {
    ASSERT_EQ(TheChipDef().ProductCount(), 1);
    const ProductRecord& p = TheChipDef().ProductAt(0);
    EXPECT_EQ(Text(p.keyName), "24680");
    EXPECT_EQ(Text(p.prefix), "VQC");
    EXPECT_EQ(Text(p.name), "24680");
    EXPECT_EQ(Text(p.desc), "Vortex Display Engine");
    // Checks that the text is present without pinning its content, so it can change freely.
    EXPECT_TRUE(p.registerDocument != nullptr && p.registerDocument[0] != '\0');
    EXPECT_EQ(TheChipDef().SelectedProduct(), 0);

    // Order counts, since the entries are compared by position. The last name ends in a space,
    // which is part of the expected text.
    const char* const categories[][2] = {{"system", "System Configuration"},
                                         {"clock", "Clock Configuration"},
                                         {"reset", "Software Reset"},
                                         {"sdram", "DRAM Control"},
                                         {"lcd", "LCD Interface Configuration"},
                                         {"lcd1", "LCD1 Configuration"},
                                         {"lcd2", "LCD2 Configuration"},
                                         {"spi", "SPI Control"},
                                         {"gpio", "GPIO"},
                                         {"host", "Host Interface"},
                                         {"video", "Video Input Interface"},
                                         {"mainpath", "Main Memory Write Path"},
                                         {"subpath", "Sub Memory Write Path"},
                                         {"display", "Display Configuration"},
                                         {"main", "Main Window Configuration"},
                                         {"pip2", "PIP Window Configuration"},
                                         {"wb3d", "3D Write Back Control"},
                                         {"irq", "Interrupt Control"},
                                         {"mddi", "MDDI Configuration"},
                                         {"ame2ex", "AME2EX "}};
    // Fatal, so that the loop below doesn't index categories that aren't there.
    ASSERT_EQ(TheChipDef().CategoryCount(), 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(Text(TheChipDef().CategoryAt(i).keyName), categories[i][0]) << i;
        EXPECT_EQ(Text(TheChipDef().CategoryAt(i).name), categories[i][1]) << i;
    }
}

// Compares the registers with a fixture that holds the first 318. The remaining 4 of the 322 are
// markers and are checked separately at the end.
TEST_F(ChipDefDocument, RegistersInOrder) {
    const std::vector<std::string> expected = ReadFixtureLines("registers.txt");
    ASSERT_EQ(expected.size(), 318u);
    ASSERT_EQ(TheChipDef().RegisterCount(), 322);
    EXPECT_EQ(TheChipDef().IndexWidth(), 4);
    EXPECT_EQ(TheChipDef().ValueWidth(), 4);
    std::set<std::string> categories;
    for (int i = 0; i < TheChipDef().CategoryCount(); ++i)
        categories.insert(Text(TheChipDef().CategoryAt(i).keyName));
    int safeTest = 0;
    for (int i = 0; i < 322; ++i) {
        const RegisterRecord& r = TheChipDef().RegisterAt(i);
        // Counted before the markers are skipped, so the total of 262 below covers all 322
        // records.
        safeTest += r.safeTest;
        if (i >= 318) continue;
        char line[128];
        // Builds the line in the fixture's format, four hexadecimal digits, a space and the name:
        // register 0020 gives "0020 PLL_0".
        snprintf(line, sizeof line, "%04X %s", r.reg, TrimRight(r.lexName).c_str());
        EXPECT_EQ(line, expected[i]) << "register " << i;
        EXPECT_FALSE(r.fakeReg) << line;
        EXPECT_EQ(r.bitWidth, 32u) << line;
        // Each of these registers is 32 bits wide and has to lie on a multiple of 4.
        EXPECT_EQ(r.reg % 4, 0u) << line;
        EXPECT_TRUE(r.name != nullptr && r.name[0] != '\0') << line;
        EXPECT_TRUE(categories.count(Text(r.category))) << line << " " << Text(r.category);
        if (i > 0) {
            // Strictly greater, so the check rules out duplicate register numbers as well as a
            // wrong order.
            EXPECT_GT(r.reg, TheChipDef().RegisterAt(i - 1).reg) << line;
        }
    }
    EXPECT_EQ(safeTest, 262);

    // The markers take numbers above the registers and are flagged as fake. FFFBh and FFFDh would
    // fail the multiple-of-4 check, which is one reason the loop above leaves them out.
    struct Marker {
        uint32_t reg;
        const char* lexName;
        const char* name;
    } markers[] = {
        {0xFFFB, "WAIT_DRAM", "WAIT FOR DRAM READY"},
        {0xFFFC, "WAIT_PLL", "WAIT FOR PLL READY"},
        {0xFFFD, "REGISTER_UPDATE",
         "UPDATE REGISTERS (updates appropriate Register Update bitfields)"},
        {0xFFFF, "END_OF_TABLE", "END OF REGISTERS MARKER"},
    };
    for (int i = 0; i < 4; ++i) {
        const RegisterRecord& r = TheChipDef().RegisterAt(318 + i);
        EXPECT_EQ(r.reg, markers[i].reg);
        EXPECT_TRUE(r.fakeReg) << markers[i].lexName;
        EXPECT_EQ(r.defaultValue, 0u) << markers[i].lexName;
        EXPECT_EQ(Text(r.lexName), markers[i].lexName);
        EXPECT_EQ(Text(r.name), markers[i].name);
    }
    // Position 320 is the third marker, REGISTER_UPDATE, as the markers start at 318.
    EXPECT_EQ(Text(TheChipDef().RegisterAt(320).desc),
              "Bits 5:4 are set to REG[0500], and bits 15:14 to REG[0600].");
}

// Samples one register for each access kind, plus one that is reserved, to show that attributes
// reach the right fields of a record.
TEST_F(ChipDefDocument, TellingRegisters) {
    struct Row {
        uint32_t reg;
        uint32_t defaultValue;
        const char* access;
        const char* category;
        const char* lexName;
        const char* name;
        const char* reserved;
    } rows[] = {
        {0x0000, 0x00000000, "ro", "system", "PRODUCT_0", "Product Information Register 0",
         nullptr},
        {0x0020, 0x00003014, "rw", "clock", "PLL_0", "PLL Setting Register 0", nullptr},
        {0x0040, 0, "wo", "reset", "SOFT_RESET", "Software Reset Register", nullptr},
        {0x0420, 0, "wo", "host", "MDDI_WRITE_PORT", "MDDI Memory Data Write Port Register", "all"},
    };
    for (const Row& row : rows) {
        const RegisterRecord& r = Register(row.reg);
        // Folds the two flags into one word. A register with neither flag counts as "rw"; if both
        // were set, "ro" would win.
        const char* access = r.readOnly ? "ro" : r.writeOnly ? "wo" : "rw";
        EXPECT_EQ(r.defaultValue, row.defaultValue) << row.lexName;
        EXPECT_STREQ(access, row.access) << row.lexName;
        EXPECT_EQ(Text(r.category), row.category);
        EXPECT_EQ(Text(r.lexName), row.lexName);
        EXPECT_EQ(Text(r.name), row.name);
        // Both sides go through Text, so the null in a row means that the register must have no
        // reservation at all.
        EXPECT_EQ(Text(r.reserved), Text(row.reserved)) << row.lexName;
    }
    EXPECT_NE(Register(0x0004).defaultValue, 0u);
}

// Compares the key of each feature by position with the fixture, after StoredKey has brought the
// fixture's spelling into the stored form. A feature that is added, removed or moved therefore
// needs the same change in features.txt.
TEST_F(ChipDefDocument, FeaturesInOrder) {
    const std::vector<std::string> expected = ReadFixtureLines("features.txt");
    ASSERT_EQ(expected.size(), 1062u);
    ASSERT_EQ(TheChipDef().FeatureCount(), 1062);
    int needCode = 0;
    int values = 0;
    for (int i = 0; i < 1062; ++i) {
        const FeatureRecord& f = TheChipDef().FeatureAt(i);
        EXPECT_EQ(Text(f.key), StoredKey(expected[i])) << "feature " << i;
        needCode += f.needCode;
        // Settings are totalled for lists alone; the sums checked after the loop catch a change
        // that leaves the keys as they are.
        if (f.type == kFeatureList) values += f.valueCount;
        EXPECT_NE(f.type, 0u) << Text(f.key);
    }
    EXPECT_EQ(needCode, 84);
    EXPECT_EQ(values, 542);
}

// Works in two passes: the first checks each field against its own register and groups the fields
// by register, the second compares the fields within a group.
TEST_F(ChipDefDocument, FieldsFitTheirRegistersAndDoNotOverlap) {
    std::map<uint32_t, std::vector<int>> byRegister;
    for (int i = 0; i < TheChipDef().FeatureCount(); ++i) {
        const FeatureRecord& f = TheChipDef().FeatureAt(i);
        // A span has no mask of its own, as its companions hold the bits, and a feature without a
        // register occupies none.
        if (f.span || f.reg == kNoRegister) continue;
        int position = -1;
        // Records the failure and moves on, so one run reports every feature that names an unknown
        // register. Such a feature doesn't enter the second pass.
        if (!TheChipDef().FindRegister(f.reg, false, &position)) {
            ADD_FAILURE() << Text(f.key) << ": no register " << std::hex << f.reg;
            continue;
        }
        const RegisterRecord& r = TheChipDef().RegisterAt(position);
        // No bit of a mask may lie at or above the register's width: for a 16-bit register, mask
        // >> 16 has to be 0. Full 32-bit registers are left out because shifting a 32-bit value by
        // 32 is undefined.
        if (f.mask != kNoMask && r.bitWidth < 32) {
            EXPECT_EQ(f.mask >> r.bitWidth, 0u) << Text(f.key);
        }
        EXPECT_NE(f.mask, 0u) << Text(f.key);
        byRegister[f.reg].push_back(i);
    }
    for (const auto& [reg, positions] : byRegister) {
        for (size_t a = 0; a < positions.size(); ++a) {
            // Starting at a + 1 compares each pair once and never a field with itself.
            for (size_t b = a + 1; b < positions.size(); ++b) {
                const FeatureRecord& x = TheChipDef().FeatureAt(positions[a]);
                const FeatureRecord& y = TheChipDef().FeatureAt(positions[b]);
                // One flag is enough to permit the sharing. A pair with neither flag fails on any
                // common bit: masks 000001FF and 00000100 would leave 00000100.
                if (x.overlap || y.overlap) continue;
                EXPECT_EQ(x.mask & y.mask, 0u) << Text(x.key) << " and " << Text(y.key)
                                               << " share bits of REG " << std::hex << reg;
            }
        }
    }
}

// Ensures that a raw value selects at most one setting of a list. Lists that need code may have no
// settings; the others must have at least one.
TEST_F(ChipDefDocument, ListSettingsAreDistinct) {
    for (int i = 0; i < TheChipDef().FeatureCount(); ++i) {
        const FeatureRecord& f = TheChipDef().FeatureAt(i);
        if (f.type != kFeatureList) continue;
        if (!f.needCode) {
            EXPECT_GT(f.valueCount, 0) << Text(f.key);
        }
        for (int a = 0; a < f.valueCount; ++a) {
            for (int b = a + 1; b < f.valueCount; ++b) {
                // Both ends of a range are included, so two ranges are apart if one ends before
                // the other starts. 2 to 3 and 4 to 4 pass since 3 < 4; 2 to 3 and 3 to 5 fail in
                // both directions.
                EXPECT_TRUE(f.values[a].toIndex < f.values[b].index ||
                            f.values[b].toIndex < f.values[a].index)
                    << Text(f.key) << " settings " << a << " and " << b << " overlap";
            }
        }
    }
}

// Samples features that between them use the main attributes: masks, operations, limits, units,
// settings, spans and code.
TEST_F(ChipDefDocument, TellingFeatures) {
    const FeatureRecord& revcode = Feature("revcode");
    EXPECT_EQ(revcode.type, kFeatureNumb);
    EXPECT_EQ(revcode.reg, 0x0000u);
    EXPECT_EQ(revcode.mask, 0x0000FF00u);
    EXPECT_EQ(Text(revcode.name), "Revision Code");
    EXPECT_TRUE(revcode.readOnly);

    const FeatureRecord& mddiAvail = Feature("mddiavail");
    EXPECT_EQ(mddiAvail.type, kFeatureList);
    EXPECT_EQ(mddiAvail.reg, 0x0008u);
    EXPECT_EQ(mddiAvail.mask, 0x00000010u);
    EXPECT_TRUE(mddiAvail.readOnly);
    // Fatal, because the next lines index both settings.
    ASSERT_EQ(mddiAvail.valueCount, 2);
    EXPECT_EQ(mddiAvail.values[0].index, 0u);
    EXPECT_EQ(Text(mddiAvail.values[0].value), "Available");
    EXPECT_EQ(mddiAvail.values[1].index, 1u);
    EXPECT_EQ(Text(mddiAvail.values[1].value), "Not available");

    const FeatureRecord& hdp = Feature("hdp");
    EXPECT_EQ(hdp.type, kFeatureNumb);
    EXPECT_EQ(hdp.reg, 0x0144u);
    EXPECT_EQ(hdp.mask, 0x000001FFu);
    // The limits belong to the value after the operations. The largest field, 1FFh, gives (511 +
    // 1) * 2 = 1024, which is the MAX of 400h.
    EXPECT_EQ(Text(hdp.op1), "+1");
    EXPECT_EQ(Text(hdp.op2), "*2");
    EXPECT_EQ(hdp.step, 2u);
    EXPECT_EQ(hdp.min, 0x10u);
    EXPECT_EQ(hdp.max, 0x400u);
    EXPECT_TRUE(hdp.redrawPattern);
    EXPECT_EQ(Text(hdp.unit), " pixels");
    EXPECT_EQ(Text(hdp.name), "LCD1 Horizontal Display Period");

    const FeatureRecord& rotate = Feature("rotate");
    EXPECT_EQ(rotate.type, kFeatureNumb);
    EXPECT_EQ(rotate.reg, 0x0504u);
    EXPECT_EQ(rotate.mask, 0x00000006u);
    // The step is hexadecimal: 5Ah is 90, matching the operation. The mask has two bits, so the
    // field values 0 to 3 stand for 0, 90, 180 and 270 degrees.
    EXPECT_EQ(rotate.step, 0x5Au);
    EXPECT_EQ(Text(rotate.op1), "*90");
    EXPECT_EQ(Text(rotate.unit), " degrees");

    const FeatureRecord& maina = Feature("mainargbysaddr");
    EXPECT_EQ(maina.type, kFeatureAddr);
    EXPECT_EQ(maina.reg, 0x0508u);
    EXPECT_EQ(maina.mask, 0x00003FFFu);
    EXPECT_EQ(Text(maina.op1), "*256");
    EXPECT_EQ(maina.offsetOf, kOffsetDisp);
    EXPECT_EQ(maina.radix, 16u);

    // An address spread over companions, so the operation applies to the combined value; reg and
    // mask aren't checked here.
    const FeatureRecord& direct = Feature("directaddr");
    EXPECT_EQ(direct.type, kFeatureAddr);
    EXPECT_TRUE(direct.span);
    EXPECT_EQ(Text(direct.op1), "*2");
    EXPECT_EQ(direct.offsetOf, kOffsetDisp);

    const FeatureRecord& lcdseq = Feature("lcdseq");
    EXPECT_EQ(lcdseq.type, kFeatureSequ);
    EXPECT_TRUE(lcdseq.needCode);
    EXPECT_EQ(Text(lcdseq.name), "LCD Initialization Sequence");

    // Gathers facts about the document as a whole: whether at least one status bit has the usual
    // read and write names, and which operations occur.
    bool statusBit = false;
    std::set<std::string> op1;
    std::set<std::string> op2;
    for (int i = 0; i < TheChipDef().FeatureCount(); ++i) {
        const FeatureRecord& f = TheChipDef().FeatureAt(i);
        if (f.op1) op1.insert(f.op1);
        if (f.op2) op2.insert(f.op2);
        // The count is tested first, so the settings are indexed only when both exist.
        if (f.type == kFeatureList && f.valueCount == 2 && f.values[0].index == 0 &&
            f.values[1].index == 1 && Text(f.values[0].readValue) == "Not occurred" &&
            Text(f.values[1].readValue) == "Occurred" &&
            Text(f.values[1].writeValue) == "Clear status")
            statusBit = true;
    }
    EXPECT_TRUE(statusBit) << "no status bit read as Not occurred / Occurred, written as Clear "
                              "status";
    // Exact sets, so an operation that is new to the document, or no longer used in it, fails here
    // and has to be listed on purpose.
    EXPECT_EQ(op1, (std::set<std::string>{"+1", "+5", "*2", "*90", "*256", "*32", "e"}));
    EXPECT_EQ(op2, (std::set<std::string>{"*2", "*4", "*8", "e"}));
}

// One row of feature_uses.txt.
struct FeatureUse {
    // Counted from 1, for use in failure messages.
    int line;
    std::string key;
    // Any one of these types is acceptable for the feature.
    std::vector<std::string> types;
    bool readOnly = false;
    int minBits = 0;
    // Tells a required value of 0 from no requirement at all.
    bool hasHolds = false;
    uint32_t holds = 0;
    std::vector<std::string> values;
};

// Parses rows made of a key, one or more types joined by "|", and optional conditions, with "#"
// starting a comment. An example row is "hdp numb bits>=9 holds=140".
std::vector<FeatureUse> ReadFeatureUses() {
    std::vector<FeatureUse> uses;
    const std::vector<std::string> lines = ReadFixtureLines("feature_uses.txt");
    for (size_t n = 0; n < lines.size(); ++n) {
        // Without a "#", find returns npos and substr keeps the whole line.
        const std::string text = lines[n].substr(0, lines[n].find('#'));
        std::istringstream words(text);
        FeatureUse use;
        use.line = static_cast<int>(n + 1);
        std::string types;
        // Blank lines and lines with just a comment don't yield two words and are passed over.
        if (!(words >> use.key >> types)) continue;
        // For "numb|addr" the first round takes "numb" and moves start to 5; the second finds no
        // bar, takes "addr" and moves start to 10, past the length of 9, which ends the loop.
        for (size_t start = 0; start <= types.size();) {
            size_t bar = types.find('|', start);
            if (bar == std::string::npos) bar = types.size();
            use.types.push_back(types.substr(start, bar - start));
            start = bar + 1;
        }
        std::string word;
        while (words >> word) {
            if (word == "ro") {
                use.readOnly = true;
            } else if (word.rfind("bits>=", 0) == 0) {
                // The prefixes "bits>=", "holds=" and "value=" are each six characters long, hence
                // the 6 in the three branches.
                use.minBits = std::stoi(word.substr(6));
            } else if (word.rfind("holds=", 0) == 0) {
                use.hasHolds = true;
                // Read as hexadecimal, unlike bits>=, which is decimal: "holds=140" asks for 320.
                use.holds = static_cast<uint32_t>(std::stoul(word.substr(6), nullptr, 16));
            } else if (word.rfind("value=", 0) == 0) {
                std::string name = word.substr(6);
                // Words are split at white space, so a setting's name is written with underscores
                // in the file: "Not_available" stands for "Not available".
                std::replace(name.begin(), name.end(), '_', ' ');
                use.values.push_back(name);
            } else {
                // A misspelled condition fails the test instead of being silently ignored.
                ADD_FAILURE() << "feature_uses.txt:" << use.line << ": unknown word " << word;
            }
        }
        uses.push_back(use);
    }
    return uses;
}

// Checks that each feature is of a type, width and range that its listed uses can work with. The
// failures are not fatal inside the loop, so one run reports all unmet rows with their line
// numbers.
TEST_F(ChipDefDocument, FeaturesHoldWhatTheirUsesNeed) {
    const std::vector<FeatureUse> uses = ReadFeatureUses();
    // An unreadable or empty file would otherwise let the test pass without checking anything.
    ASSERT_FALSE(uses.empty());
    for (const FeatureUse& use : uses) {
        const std::string where = "feature_uses.txt:" + std::to_string(use.line) + " " + use.key;
        int position = -1;
        if (!TheChipDef().FindFeature(StoredKey(use.key).c_str(), &position)) {
            ADD_FAILURE() << where << ": no such feature";
            continue;
        }
        const FeatureRecord& f = TheChipDef().FeatureAt(position);
        const char* type = FeatureTypeName(f.type);
        EXPECT_TRUE(std::find(use.types.begin(), use.types.end(), type) != use.types.end())
            << where << ": TYPE is " << type;
        if (use.readOnly) {
            EXPECT_TRUE(f.readOnly) << where << ": not ACCESS ro";
        }
        if (use.minBits > 0) {
            EXPECT_GE(FieldBits(f), use.minBits) << where << ": field too narrow";
        }
        if (use.hasHolds) {
            const uint32_t v = use.holds;
            const bool hasField = f.span || f.reg != kNoRegister;
            // The largest raw value is 2 to the width minus 1, so 20 bits give FFFFFh. Spans of 32
            // bits or more are set apart because shifting by 32 is undefined.
            const uint32_t fieldMax =
                f.span ? (FieldBits(f) >= 32 ? 0xFFFFFFFFu : (1u << FieldBits(f)) - 1)
                       : ChipDefBase::FieldMaximum(f.mask);
            if (f.type == kFeatureNumb || f.type == kFeatureAddr || f.type == kFeatureFreq) {
                EXPECT_TRUE(f.min <= v && v <= f.max)
                    << where << ": " << std::hex << v << " outside " << f.min << ".." << f.max;
                // Undoes the operations in reverse order to get the raw field. For hdp, 320 passes
                // the limits 16 to 1024, then 320 / 2 = 160 and 160 - 1 = 159, which fits into
                // 1FFh.
                const uint32_t field =
                    ChipDefBase::ApplyScale(ChipDefBase::ApplyScale(v, f.op2, true), f.op1, true);
                // A feature without a register or span has no field to overflow, so its limits are
                // the whole check.
                if (hasField) {
                    EXPECT_LE(field, fieldMax) << where << ": field too small";
                }
            } else {
                // For other types, such as lists, the required value is the raw setting, so it is
                // compared with the field directly.
                EXPECT_LE(v, fieldMax) << where << ": field too small";
            }
        }
        for (const std::string& name : use.values) {
            bool found = false;
            // An absent unit has to become empty text here, because it is appended to the
            // setting's name below.
            const std::string unit = Text(f.unit) == "(none)" ? "" : f.unit;
            for (int i = 0; i < f.valueCount && !found; ++i)
                for (const char* text :
                     {f.values[i].value, f.values[i].readValue, f.values[i].writeValue})
                    if (text && (EqualNoCase(name, text) || EqualNoCase(name, text + unit)))
                        found = true;
            EXPECT_TRUE(found) << where << ": no setting \"" << name << "\"";
        }
    }
}

} // namespace
