/*
 * Checks the text that the description functions build from a chip definition: labels, setting
 * texts, formula lines, number ranges, wrapped prose and whole register pages. Many expectations
 * are complete strings, so spacing, padding and line feeds count. The DescriptionModel tests load
 * a small document written here together with a table of register values, and call the functions
 * largely through Feature and Page; the plain tests use the chip that TheChipDef returns. Expected
 * output is written as vectors that Lines joins, while SplitAtLineFeeds takes a page apart where a
 * test looks at chosen lines. Changing a mask, a register value or the element order in the
 * document shifts expectations in several tests at once.
 */
#include "chipdef/descriptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chipdef/chipdef.h"
#include "tests/chipdef/chipdef_test_util.h"

namespace {

using namespace chipdef_test;

// Short names for the label flags, which the tables below combine with |. Bits and location are
// separate requests: for hdp, kBits alone gives "Bits 8:0" while kLocation gives "REG[0144h] Bits
// 8:0". kShort changes the form, as in "b8:0" and "REG[0144h-b8:0]".
constexpr unsigned kName = kLabelName;
constexpr unsigned kLocation = kLabelLocation;
constexpr unsigned kBits = kLabelBitRange;
constexpr unsigned kAttributes = kLabelAttributes;
constexpr unsigned kShort = kLabelShort;

// Registers come first, then features, chosen for their edge cases: one-bit and multi-bit fields,
// a field with no MASK, features with no REG, a setting that covers a range, and settings that are
// reserved or meant for another product. The tests mostly ask for keys in lower case, so dataCount
// is looked up as datacount. Feature order matters, because the expected pages list their sections
// in document order: mode at bits 2:0 stands before wonly at bits 6:4.
const std::string kDescriptionDocument = Document(
    kProduct24680, "",
    "<REGISTER REG=\"0020\" LEXNAME=\"PKT_CTRL\" NAME=\"Packet Control Register\" "
    "BITWIDTH=\"16\"/>\n"
    "<REGISTER REG=\"0030\" LEXNAME=\"LEN\" NAME=\"Length Register\" BITWIDTH=\"32\"/>\n"
    "<REGISTER REG=\"0034\" LEXNAME=\"LEN_HI\" NAME=\"Length High Register\" BITWIDTH=\"8\"/>\n"
    "<REGISTER REG=\"0040\" LEXNAME=\"STALE\" NAME=\"Stale Register\" ACCESS=\"wo\" "
    "RESERVED=\"24680\"/>\n"
    "<REGISTER REG=\"0050\" LEXNAME=\"WIDE\" NAME=\"Wide Register\" BITWIDTH=\"32\" "
    "DEFAULT=\"00000007\"/>\n"
    "<REGISTER REG=\"0060\" LEXNAME=\"MODE\" NAME=\"Mode Register\" BITWIDTH=\"8\" "
    "ACCESS=\"ro\"/>\n",
    // 0020: bits 15:14 reserved, 13:12 free, 11:4 one field across both
    // rows of a 16-bit diagram, 3 free, keys that need splitting at 2 and 1.
    "<FEATURE KEYNAME=\"reserved\" REG=\"0020\" MASK=\"0000C000\"/>\n"
    "<FEATURE KEYNAME=\"dataCount\" TYPE=\"numb\" REG=\"0020\" MASK=\"00000FF0\" OP1=\"+1\" "
    "UNIT=\" words\" NAME=\"Data Count\" DESC=\"Number of data words in one packet.\"/>\n"
    "<FEATURE KEYNAME=\"enableBit\" TYPE=\"bool\" REG=\"0020\" MASK=\"00000004\" "
    "NAME=\"Enable\"/>\n"
    "<FEATURE KEYNAME=\"overflowed\" TYPE=\"list\" REG=\"0020\" MASK=\"00000002\" ACCESS=\"ro\" "
    "NAME=\"Overflow Status\" DESC=\"Set when the receiver dropped data; write 1 to clear.\">\n"
    "<FEATUREVALUE INDEX=\"0\" READVALUE=\"No overflow\"/>\n"
    "<FEATUREVALUE INDEX=\"1\" READVALUE=\"Overflowed\" WRITEVALUE=\"Clear\"/>\n"
    "</FEATURE>\n"
    // A value spread over three companions in two registers.
    "<FEATURE KEYNAME=\"len\" TYPE=\"numb\" REG=\"span\" OP1=\"*2\" NAME=\"Length\"/>\n"
    "<FEATURE KEYNAME=\"lenLSB\" TYPE=\"numb\" REG=\"0030\" MASK=\"000000FF\"/>\n"
    "<FEATURE KEYNAME=\"lenISB\" TYPE=\"numb\" REG=\"0030\" MASK=\"0000FF00\"/>\n"
    "<FEATURE KEYNAME=\"lenMSB\" TYPE=\"numb\" REG=\"0034\" MASK=\"0000000F\"/>\n"
    "<FEATURE KEYNAME=\"stale\" TYPE=\"numb\" REG=\"0040\" MASK=\"00000001\" ACCESS=\"ro\" "
    "RESERVED=\"24680\" NAME=\"Stale\"/>\n"
    "<FEATURE KEYNAME=\"lowHalf\" TYPE=\"numb\" REG=\"0050\" MASK=\"0000FFFF\" NAME=\"Low "
    "Half\"/>\n"
    "<FEATURE KEYNAME=\"whole\" TYPE=\"numb\" REG=\"0050\" OVERLAP=\"y\" NAME=\"Whole\"/>\n"
    "<FEATURE KEYNAME=\"mode\" TYPE=\"list\" REG=\"0060\" MASK=\"00000007\" NAME=\"Mode Select\" "
    "UNIT=\" mode\">\n"
    "<FEATUREVALUE INDEX=\"0\" VALUE=\"Off\"/>\n"
    "<FEATUREVALUE INDEX=\"1\" VALUE=\"On\"/>\n"
    "<FEATUREVALUE INDEX=\"2\" TOINDEX=\"3\" VALUE=\"Fast\"/>\n"
    "<FEATUREVALUE INDEX=\"4\" VALUE=\"Rsv\" RESERVED=\"24680\"/>\n"
    "<FEATUREVALUE INDEX=\"6\" VALUE=\"Elsewhere\" PRODUCT=\"99999\"/>\n"
    "</FEATURE>\n"
    "<FEATURE KEYNAME=\"wonly\" TYPE=\"numb\" REG=\"0060\" MASK=\"00000070\" OP1=\"*4\" "
    "ACCESS=\"wo\" NAME=\"Write Only\"/>\n"
    "<FEATURE KEYNAME=\"note\" TYPE=\"numb\" NAME=\"Note\" "
    "DESC=\"Alpha beta gamma delta epsilon zeta eta theta iota kappa.\"/>\n"
    "<FEATURE KEYNAME=\"word\" TYPE=\"numb\" NAME=\"Word\" DESC=\"Abcdefghijklmnop "
    "qr&#10;st\"/>\n");

// Loads a fresh chip for each test, so no test depends on what another one did to it.
class DescriptionModel : public ::testing::Test {
  protected:
    void SetUp() override {
        // These values drive the numbers expected below. 0A53h in 0020 gives dataCount A5h (bits
        // 11:4), enableBit 0 and overflowed 1; 3412h and 0005h supply the parts 12h, 34h and 5h of
        // len; 0002h selects Fast in mode and leaves wonly 0. Register 0050 has no entry, so the
        // value 7 shown for whole is its DEFAULT. The entry for 0020 has to stay first, since
        // FullRegisterPage asks for table position 0.
        chip =
            LoadChip(kDescriptionDocument,
                     BlockWithTable(
                         {{0x0020, 0x0A53}, {0x0030, 0x3412}, {0x0034, 0x0005}, {0x0060, 0x0002}}));
        // A fatal failure in SetUp keeps the test body from running, so a document that loads with
        // errors is reported once, by its error text, and not as a series of text mismatches.
        ASSERT_EQ(LoadErrors(*chip), "");
    }
    // Returns the description of one feature with line feeds between its lines. The check is an
    // EXPECT because the ASSERT macros need a function that returns void; after a failure,
    // whatever text was written still goes to the caller's comparison.
    std::string Feature(const char* key, const char* indent, bool bitColumn, int width) {
        std::string out;
        EXPECT_TRUE(FeatureDescription(*chip, key, &out, indent, "\n", bitColumn, width)) << key;
        return out;
    }
    // Builds a register page with a one-space indent. The index is a register number, or a
    // position in the configuration table when byTablePosition is true. The indent appears on the
    // full page, whereas the expected compact pages and the "does not exist" message begin in the
    // first column.
    std::string Page(uint32_t index, int width, bool compact, bool byTablePosition = false) {
        std::string out;
        RegisterDescription(*chip, index, &out, byTablePosition, " ", "\n", width, compact);
        return out;
    }
    std::unique_ptr<ChipDef> chip;
};

// Joins with line feeds between the lines and none after the last, so an equality check also
// proves that the tested text has no trailing line feed. An empty vector gives an empty string.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + lines[i];
    return text;
}

// Reverses Lines for text with at least one line. Empty lines are kept, so positions in the result
// match positions on the page; an empty text gives one empty line, and a trailing line feed adds
// an empty last line.
std::vector<std::string> SplitAtLineFeeds(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // The loop condition assigns end before anything reads it. When no line feed is left the loop
    // stops with start at the remainder, which is pushed afterwards.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

// Covers how flags combine on the built-in chip. With kName and kLocation together, a feature
// label puts the location in parentheses after the name, while a register label puts it in front.
// A read-write item has no attribute text, so kAttributes adds nothing to hdp. A one-bit field is
// written in the singular: mddiavail has mask 00000010, hence "Bit 4" and "b4". A span has no
// single register and shows REG[SPAN]; clki shows CODE.
TEST(DescriptionLabels, RealDocument) {
    ChipDef& chip = TheChipDef();
    const struct {
        const char* key;
        unsigned flags;
        const char* label;
    } cases[] = {
        {"hdp", kShort | kAttributes | kLocation, "REG[0144h-b8:0]"},
        {"hdp", kAttributes | kName, "LCD1 Horizontal Display Period"},
        {"hdp", kShort | kLocation, "REG[0144h-b8:0]"},
        {"hdp", kShort | kLocation | kName, "LCD1 Horizontal Display Period (REG[0144h-b8:0])"},
        {"hdp", kLocation, "REG[0144h] Bits 8:0"},
        {"hdp", kBits, "Bits 8:0"},
        {"hdp", kShort | kBits, "b8:0"},
        {"HDP", kName, "LCD1 Horizontal Display Period"},
        {"revcode", kShort | kAttributes | kName, "Revision Code [RO]"},
        {"revcode", kAttributes | kLocation, "REG[0000h] Bits 15:8 [READONLY]"},
        {"mddiavail", kShort | kBits, "b4"},
        {"mddiavail", kBits, "Bit 4"},
        {"gpiohc", kShort | kLocation, "REG[SPAN]"},
        {"gpiohc", kLocation | kName, "GPIOH Configuration (REG[SPAN])"},
        {"clki", kShort | kLocation, "CODE"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(FeatureLabel(chip, c.key, c.flags), c.label) << c.key << " " << c.flags;
    // An unknown feature gives a null pointer, not an empty label, so callers have to test the
    // result before using it as text. Unknown registers behave differently: the table below
    // expects "UNKNOWN" for them.
    EXPECT_EQ(FeatureLabel(chip, "nosuchfeature", kName), nullptr);

    // Register 0144 has neither access limits nor a reservation, so asking for its attributes
    // alone gives an empty string. Register 0420 has both, and they share one pair of brackets
    // with a comma between them.
    const struct {
        uint32_t index;
        unsigned flags;
        const char* label;
    } registers[] = {
        {0x0144, kAttributes | kLocation | kName,
         "REG[0144h] LCD1 Horizontal Display Period Register"},
        {0x0144, kShort | kAttributes, ""},
        {0x0144, kName, "LCD1 Horizontal Display Period Register"},
        {0x0000, kShort | kAttributes | kLocation | kName,
         "REG[0000h] Product Information Register 0 [RO]"},
        {0x0420, kShort | kAttributes, "[WO,RSVD]"},
        {0x0420, kAttributes | kLocation, "REG[0420h] [WRITEONLY,RESERVED]"},
        {0x0012, kShort | kAttributes | kLocation, "UNKNOWN"},
        {0x0012, kName, "UNKNOWN"},
    };
    for (const auto& r : registers)
        EXPECT_STREQ(RegisterLabel(chip, r.index, r.flags), r.label) << r.index << " " << r.flags;
}

// Uses the small document for attribute and mask combinations. The feature stale is ACCESS ro
// inside a write-only register, and its label shows its own READONLY, while the register's label
// shows WO. The entry with KEYNAME reserved is found under a key made from its register and bits:
// 0020 with mask C000 becomes rsvd20b15to14. It has no name, and its label carries RSVD after the
// location.
TEST_F(DescriptionModel, LabelsOfAttributesMasksAndCompanions) {
    const struct {
        const char* key;
        unsigned flags;
        const char* label;
    } cases[] = {
        {"stale", kAttributes, "[READONLY,RESERVED]"},
        {"stale", kShort | kAttributes, "[RO,RSVD]"},
        {"stale", kAttributes | kName, "Stale [READONLY,RESERVED]"},
        {"wonly", kShort | kAttributes | kLocation, "REG[0060h-b6:4] [WO]"},
        {"lowhalf", kShort | kLocation, "REG[0050h]"},
        {"lowhalf", kLocation, "REG[0050h]"},
        {"lowhalf", kShort | kBits, "b15:0"},
        {"whole", kShort | kLocation, "REG[0050h-b31:0]"},
        {"whole", kLocation, "REG[0050h] Bits 31:0"},
        // Companions without a NAME are named after the span.
        {"lenlsb", kName, "Length (LSB)"},
        {"lenISB", kShort | kLocation | kName, "Length (ISB) (REG[0030h-b15:8])"},
        {"lenmsb", kAttributes | kName, "Length (MSB)"},
        {"len", kShort | kLocation, "REG[SPAN]"},
        {"note", kShort | kLocation | kName, "Note (CODE)"},
        {"rsvd20b15to14", kShort | kAttributes | kLocation, "REG[0020h-b15:14] [RSVD]"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(FeatureLabel(*chip, c.key, c.flags), c.label) << c.key << " " << c.flags;
    EXPECT_STREQ(RegisterLabel(*chip, 0x0040, kShort | kAttributes | kLocation),
                 "REG[0040h] [WO,RSVD]");
    EXPECT_STREQ(RegisterLabel(*chip, 0x0060, kAttributes | kName), "Mode Register [READONLY]");
}

// The companions of len have no DESC, and their text is composed from the suffix and the span's
// name. A feature without any description and an unknown feature both give an empty string here,
// unlike FeatureLabel, which returns null for an unknown key.
TEST_F(DescriptionModel, DescriptionTextsOperationsAndSettingTexts) {
    EXPECT_STREQ(FeatureDescriptionText(*chip, "datacount"), "Number of data words in one packet.");
    EXPECT_STREQ(FeatureDescriptionText(*chip, "lenlsb"),
                 "The Least Significant Bits (LSB) of the Length.");
    EXPECT_STREQ(FeatureDescriptionText(*chip, "lenisb"),
                 "The Intermediate Significant Bits (ISB) of the Length.");
    EXPECT_STREQ(FeatureDescriptionText(*chip, "lenmsb"),
                 "The Most Significant Bits (MSB) of the Length.");
    EXPECT_STREQ(FeatureDescriptionText(*chip, "len"), "");
    EXPECT_STREQ(FeatureDescriptionText(*chip, "nosuch"), "");

    // The operator is set apart from its number by a space, so "*256" becomes "* 256". The text
    // "e" has no operator to split off and passes unchanged, and both an empty and a null
    // operation give an empty string.
    const struct {
        const char* scale;
        const char* text;
    } operations[] = {
        {"+1", "+ 1"}, {"*256", "* 256"}, {"-5", "- 5"}, {"/32", "/ 32"},
        {"e", "e"},    {"", ""},          {nullptr, ""},
    };
    for (const auto& o : operations)
        EXPECT_STREQ(FormatOperation(o.scale), o.text) << (o.scale ? o.scale : "(none)");

    // The raw value is formatted without applying the feature's operations: 1Ah gives 26 words
    // although dataCount has OP1 "+1". The unit follows the setting's name, as in "Fast" plus "
    // mode", and 3 finds Fast because that setting covers 2 to 3. The value 5 matches no setting
    // and is reported in hexadecimal. With readNames false the write name is used, which is empty
    // for overflowed 0.
    const struct {
        const char* key;
        uint32_t raw;
        bool readNames;
        const char* text;
    } settings[] = {
        {"mode", 3, true, "Fast mode"},        {"mode", 5, true, "[RESERVED SETTING OF 5h] mode"},
        {"overflowed", 1, true, "Overflowed"}, {"overflowed", 1, false, "Clear"},
        {"overflowed", 0, false, ""},          {"enablebit", 1, true, "True"},
        {"datacount", 0x1A, true, "26 words"}, {"nosuch", 0, true, ""},
    };
    for (const auto& s : settings)
        EXPECT_STREQ(SettingText(*chip, s.key, s.raw, s.readNames), s.text) << s.key << s.raw;
}

// Possible values leave out setting 4 of mode, reserved for the loaded product, and setting 6,
// which belongs to another product. Settings 2 to 3 take one line. Where read and write names
// exist they get separate lines with the "=" signs aligned; setting 0 of overflowed has no write
// name and so has a read line alone.
TEST_F(DescriptionModel, ListBlockWithRangesAndReadWriteNames) {
    EXPECT_EQ(Feature("mode", "", false, 80), Lines({
                                                  "Mode Select",
                                                  "  mode = REG[0060h-b2:0]",
                                                  "  mode = 2h (Fast mode)",
                                                  "Possible Values:",
                                                  "  0h = Off mode",
                                                  "  1h = On mode",
                                                  "  2h-3h = Fast mode",
                                              }));
    // A visible indent shows that the prefix is put on every line of the block, headings and
    // description included.
    EXPECT_EQ(Feature("overflowed", "> ", false, 80),
              Lines({
                  "> Overflow Status [READONLY]",
                  "> Set when the receiver dropped data; write 1 to clear.",
                  ">   overflowed = REG[0020h-b1]",
                  ">   overflowed = 1h (Overflowed)",
                  "> Possible Values:",
                  ">   0h [ON READ]  = No overflow",
                  ">   1h [ON READ]  = Overflowed",
                  ">   1h [ON WRITE] = Clear",
              }));
    std::string out;
    // An unknown key is reported by the return value, and the output string stays empty.
    EXPECT_FALSE(FeatureDescription(*chip, "nosuch", &out, "", "\n", false, 80));
    EXPECT_EQ(out, "");
}

// For len the second line puts the raw parts into the formula and the third gives the result: 12h
// + 3400h + 50000h is 53412h, and times 2 that is A6824h, or 682020. The shifts are 8 and 16
// because the LSB and ISB parts are 8 bits wide each.
TEST_F(DescriptionModel, FormulaLines) {
    // The span's companions are shifted by the widths below them; the raw
    // line shows each companion's field.
    EXPECT_EQ(Feature("len", "", false, 80),
              Lines({
                  "Length",
                  "  len = (REG[0030h-b7:0] + REG[0030h-b15:8]<<8 + REG[0034h-b3:0]<<16) * 2",
                  "  len = (12h + 34h<<8 + 5h<<16) * 2",
                  "  len = A6824h (682020)",
              }));
    // A write-only field has no value to read back, so the block ends after the formula, with
    // neither a raw line nor a result line.
    EXPECT_EQ(Feature("wonly", "", false, 80), Lines({
                                                   "Write Only [WRITEONLY]",
                                                   "  wonly = REG[0060h-b6:4] * 4",
                                               }));
    // A whole register with OVERLAP: both column lines, no MASK is 31:0.
    EXPECT_EQ(Feature("whole", "", true, 80), Lines({
                                                  "         Bits 31:0  Whole",
                                                  "         [overlap]    whole = REG[0050h-b31:0]",
                                                  "                      whole = 7h (7)",
                                              }));
}

// Compares the reference text, which extends the description with one more line for numeric
// features. Without limits in the document the range follows from the field: dataCount has 8 bits,
// so 0 to 255 plus 1 gives 1 to 256, and wonly has 3 bits, so 0 to 7 times 4 gives 0 to 28.
TEST_F(DescriptionModel, ReferenceAddsTheRangeOfNumbers) {
    const auto reference = [&](const char* key, const char* indent) {
        std::string out;
        EXPECT_TRUE(FeatureReference(*chip, key, &out, indent, "\n", 80)) << key;
        return out;
    };
    // The range follows the description under the same indent; STEP shows
    // only above 1, and lists have no range.
    EXPECT_EQ(reference("datacount", " "), Lines({
                                               " Data Count",
                                               " Number of data words in one packet.",
                                               "   datacount = REG[0020h-b11:4] + 1",
                                               "   datacount = A5h + 1",
                                               "   datacount = A6h (166 words)",
                                               "   datacount = MIN:1, MAX:256",
                                           }));
    EXPECT_EQ(reference("wonly", ""), Lines({
                                          "Write Only [WRITEONLY]",
                                          "  wonly = REG[0060h-b6:4] * 4",
                                          "  wonly = MIN:0, MAX:28",
                                      }));
    // For hdp the limits come from the document: MIN 10h and MAX 400h print as 16 and 1024. The
    // field alone would allow (0 + 1) * 2 = 2 as the smallest value, so the expected 16 shows that
    // the stated MIN wins.
    std::string hdp;
    ASSERT_TRUE(FeatureReference(TheChipDef(), "hdp", &hdp, "", "\n", 80));
    // Cuts the text at its last line feed, so just the range line is compared and the rest of the
    // block may change freely.
    EXPECT_EQ(hdp.substr(hdp.rfind('\n')), "\n  hdp = MIN:16, MAX:1024, STEP:2");
    std::string list;
    ASSERT_TRUE(FeatureDescription(*chip, "mode", &list, "", "\n", false, 80));
    // For a list the reference has to equal the plain description exactly, which proves that no
    // range line is added.
    EXPECT_EQ(reference("mode", ""), list);
    std::string out;
    EXPECT_FALSE(FeatureReference(*chip, "nosuch", &out, "", "\n", 80));
    EXPECT_EQ(out, "");
}

// A wrapped line holds at most one character less than the width. "Alpha beta gamma delta epsilon"
// has exactly 30 characters, so at width 30 the last word moves down. At width 11 the long word is
// cut after 10 characters. Neither feature has a REG, so the location reads CODE and the value is
// 0.
TEST_F(DescriptionModel, DescriptionWrapping) {
    EXPECT_EQ(Feature("note", "", false, 30), Lines({
                                                  "Note",
                                                  "Alpha beta gamma delta",
                                                  "epsilon zeta eta theta iota",
                                                  "kappa.",
                                                  "  note = CODE",
                                                  "  note = 0",
                                              }));
    // A word longer than the line is cut without losing its characters; a
    // line feed in the text ends a line.
    EXPECT_EQ(Feature("word", "", false, 11), Lines({
                                                  "Word",
                                                  "Abcdefghij",
                                                  "klmnop",
                                                  "qr",
                                                  "st",
                                                  "  word = CODE",
                                                  "  word = 0",
                                              }));
}

// Compares a whole page. A cell is 8 characters wide, and a field over several bits also takes the
// borders between them: RESERVED over two bits fills 17 characters. A field that goes on in the
// next row ends in ":" instead of "|", and the next row starts with ":". Keys too long for a cell
// use both text lines: enableBit breaks before its capital, overflowed after its eighth character.
// Free and reserved bits appear in the diagram but get no section below.
TEST_F(DescriptionModel, FullRegisterPage) {
    // Text under a heading starts after a 20-character bit column. Together with the page's
    // one-space indent, that puts it in the same place as the names that follow "Bits 11:4" or
    // "Bit 2".
    const std::string column(20, ' ');
    const std::string expected = Lines({
        " REG[0020h] Packet Control Register",
        " Current=0A53h, Default=0000h.",
        " +--------+--------+--------+--------+--------+--------+--------+--------+",
        " |RESERVED         |::::::::|::::::::|datacount                          :",
        " |                 |::::::::|::::::::|                                   :",
        " +---15---+---14---+---13---+---12---+---11---+---10---+----9---+----8---+",
        " :                                   |::::::::|enable  |overflow|::::::::|",
        " :                                   |::::::::|bit     |ed      |::::::::|",
        " +----7---+----6---+----5---+----4---+----3---+----2---+----1---+----0---+",
        "",
        "          Bits 11:4  Data Count",
        " " + column + "Number of data words in one packet.",
        " " + column + "  datacount = REG[0020h-b11:4] + 1",
        " " + column + "  datacount = A5h + 1",
        " " + column + "  datacount = A6h (166 words)",
        "",
        "              Bit 2  Enable",
        " " + column + "  enablebit = REG[0020h-b2]",
        " " + column + "  enablebit = 0h (False)",
        " " + column + "Possible Values:",
        " " + column + "  0h = False",
        " " + column + "  1h = True",
        "",
        "              Bit 1  Overflow Status [READONLY]",
        " " + column + "Set when the receiver dropped data; write 1 to clear.",
        " " + column + "  overflowed = REG[0020h-b1]",
        " " + column + "  overflowed = 1h (Overflowed)",
        " " + column + "Possible Values:",
        " " + column + "  0h [ON READ]  = No overflow",
        " " + column + "  1h [ON READ]  = Overflowed",
        " " + column + "  1h [ON WRITE] = Clear",
    });
    EXPECT_EQ(Page(0x20, 80, false), expected);
    // The configuration table's first entry is that register.
    EXPECT_EQ(Page(0, 80, false, true), expected);
}

// The compact page has one line per field, with the bit range right-aligned and short attributes
// such as [RO] where the full page has [READONLY]. The value includes the operations, so dataCount
// reads 166 words, not 165. A write-only field ends after its attribute because there is no value
// to show.
TEST_F(DescriptionModel, CompactPageAndMissingRegisters) {
    EXPECT_EQ(Page(0x20, 80, true), Lines({
                                        "REG[0020h] Packet Control Register",
                                        "      b11:4 Data Count = 166 words",
                                        "         b2 Enable = False",
                                        "         b1 Overflow Status [RO] = Overflowed",
                                    }));
    EXPECT_EQ(Page(0x60, 80, true), Lines({
                                        "REG[0060h] Mode Register [RO]",
                                        "       b2:0 Mode Select = Fast mode",
                                        "       b6:4 Write Only [WO]",
                                    }));
    EXPECT_EQ(Page(0x12, 80, false), "REG[0012h] does not exist for this chip.");
    EXPECT_EQ(Page(0x12, 80, true), "REG[0012h] does not exist for this chip.");
    // Position 9 lies past the four table entries made in SetUp. The message then prints the
    // position itself as if it were a register number.
    EXPECT_EQ(Page(9, 80, false, true), "REG[0009h] does not exist for this chip.");
    // A write-only register has no current or default value to show.
    EXPECT_NE(Page(0x40, 80, false).find("\n Current=N/A, Default=N/A.\n"), std::string::npos);
}

// On the page of register 0030 the formula of the whole span has to come directly into the section
// of its LSB companion, ahead of the ISB section. The three positions are found by text and then
// compared.
TEST_F(DescriptionModel, LsbDescriptionIsFollowedByTheSpan) {
    const std::string page = Page(0x30, 80, false);
    const size_t lsb = page.find("Length (LSB)");
    // The space after len keeps this search from matching lines of lenlsb or lenisb, whose keys
    // begin with the same letters.
    const size_t span = page.find("  len = (");
    const size_t isb = page.find("Length (ISB)");
    // These checks have to come before the comparisons. A missing text gives npos, the largest
    // size_t, and with that value for isb the comparison span < isb would pass.
    ASSERT_NE(lsb, std::string::npos) << page;
    ASSERT_NE(span, std::string::npos) << page;
    ASSERT_NE(isb, std::string::npos) << page;
    EXPECT_LT(lsb, span);
    EXPECT_LT(span, isb);
    EXPECT_NE(page.find("\n\n          Bits 15:8  Length (ISB)\n"), std::string::npos) << page;
}

// Rows of the bit diagram: the top border, then per row two text lines and
// a border naming the row's bits.
struct Diagram {
    int bitsPerRow = 0;
    std::vector<std::string> rowBorders;
};

// Collects the borders of a page's bit diagram. It recognizes them by a leading space and "+", so
// the page has to be made with a one-space indent; with any other indent the result stays empty
// with 0 bits per row.
Diagram DiagramOf(const std::string& page) {
    Diagram d;
    bool top = true;
    for (const std::string& line : SplitAtLineFeeds(page)) {
        // With a start of 0, rfind looks at position 0 alone, which makes it a prefix test. Text
        // rows of the diagram start with "|" or ":" after the indent and are skipped.
        if (line.rfind(" +", 0) != 0) continue;
        if (top) {
            // The indent and first "+" take 2 characters and each bit 9, so a border of 74
            // characters means 8 bits.
            d.bitsPerRow = static_cast<int>((line.size() - 2) / 9);
            // The division above drops a remainder, so the border is rebuilt from the count and
            // compared. A line of a wrong length or with other characters fails here.
            EXPECT_EQ(
                line, " +" + [&] {
                    std::string cells;
                    for (int i = 0; i < d.bitsPerRow; ++i)
                        cells += "--------+";
                    return cells;
                }());
            top = false;
        } else {
            d.rowBorders.push_back(line);
        }
    }
    return d;
}

// The number of bits per row depends on the width. A row takes 2 + 9 * bits characters with the
// indent: 8 bits need 74 and 16 need 146, so width 80 gives rows of 8 and width 160 rows of 16. At
// 240 a row of 24 would need 218.
TEST(DescriptionPages, RowsOfA32BitRegister) {
    ChipDef& chip = TheChipDef();
    const struct {
        int width;
        int bitsPerRow;
        std::vector<std::string> rows;
    } cases[] = {
        {80,
         8,
         {" +---31---+---30---+---29---+---28---+---27---+---26---+---25---+---24---+",
          " +---23---+---22---+---21---+---20---+---19---+---18---+---17---+---16---+",
          " +---15---+---14---+---13---+---12---+---11---+---10---+----9---+----8---+",
          " +----7---+----6---+----5---+----4---+----3---+----2---+----1---+----0---+"}},
        {160,
         16,
         {" +---31---+---30---+---29---+---28---+---27---+---26---+---25---+---24---+"
          "---23---+---22---+---21---+---20---+---19---+---18---+---17---+---16---+",
          " +---15---+---14---+---13---+---12---+---11---+---10---+----9---+----8---+"
          "----7---+----6---+----5---+----4---+----3---+----2---+----1---+----0---+"}},
        // 24 bits would fit, but rows of 24 leave 8 bits over: rows of 16.
        {240,
         16,
         {" +---31---+---30---+---29---+---28---+---27---+---26---+---25---+---24---+"
          "---23---+---22---+---21---+---20---+---19---+---18---+---17---+---16---+",
          " +---15---+---14---+---13---+---12---+---11---+---10---+----9---+----8---+"
          "----7---+----6---+----5---+----4---+----3---+----2---+----1---+----0---+"}},
    };
    for (const auto& c : cases) {
        std::string page;
        RegisterDescription(chip, 0x144, &page, false, " ", "\n", c.width, false);
        const Diagram d = DiagramOf(page);
        EXPECT_EQ(d.bitsPerRow, c.bitsPerRow) << c.width;
        EXPECT_EQ(d.rowBorders, c.rows) << c.width;
    }
}

// The fixed line numbers follow from the layout: label, current and default values, top border,
// then three lines for each of four rows, which puts the blank line at 15 and the first section at
// 16.
TEST(DescriptionPages, RealRegisterPage) {
    ChipDef& chip = TheChipDef();
    std::string page;
    RegisterDescription(chip, 0x144, &page, false, "", "\n", 80, false);
    const std::vector<std::string> lines = SplitAtLineFeeds(page);
    // Stops the test before the indexing below if the page came out too short.
    ASSERT_GE(lines.size(), 20u) << page;
    EXPECT_EQ(lines[0], "REG[0144h] LCD1 Horizontal Display Period Register");
    // hdp holds bits 8:0: its cell starts in the third row and runs on.
    EXPECT_EQ(lines[9],
              "|::::::::|::::::::|::::::::|::::::::|::::::::|::::::::|::::::::|hdp     :");
    // The last row belongs entirely to hdp: it opens with ":" as a continuation and closes with
    // "|" because the field ends at bit 0. The 71 blanks are 8 cells of 8 characters plus the 7
    // borders between them.
    EXPECT_EQ(lines[12], ":" + std::string(71, ' ') + "|");
    EXPECT_EQ(lines[15], "");
    EXPECT_EQ(lines[16], "          Bits 8:0  LCD1 Horizontal Display Period");
    EXPECT_EQ(lines[17],
              std::string(20, ' ') + "Horizontal display period in pixels: (field + 1) x 2.");
    // Two operations apply in order, so the first is put in parentheses: the field plus 1, then
    // times 2.
    EXPECT_EQ(lines[18], std::string(20, ' ') + "  hdp = (REG[0144h-b8:0] + 1) * 2");
}

} // namespace
