/*
 * Pins down the table of pixel formats, the functions that read it by index, and the choice of a
 * row from a chip format code. The first tests treat the table as data: its length, its names, its
 * texts, and pitches and sizes worked out for given widths and heights. The chip format tests then
 * set a flag in gHclData and a feature of TheChipDef(), both shared by the whole process, and look
 * at which row and word a code yields. The last test captures the printed listing through the
 * console and compares it with literal text. Row numbers are written out throughout, so inserting
 * a row in the middle of the table shifts expectations in nearly every test.
 */
#include "pixel/pixel_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "chipdef/chipdef.h"
#include "hal/config_block.h"
#include "platform/console.h"

namespace {

TEST(PixelFormatTable, CountsRowsUpToTheAllZeroRecord) {
    EXPECT_EQ(PixelFormatCount(), 69);
    // The record after the last row ends the table and is recognised by its zero fields, so
    // reading index 69 is still inside the array.
    EXPECT_EQ(PixelFormatTable[69].accessSize, 0);
    std::set<std::string> names;
    for (int i = 0; i < 69; ++i) {
        const PixelFormat& row = PixelFormatTable[i];
        // The second member of insert's result is false for a name already seen. Two rows of the
        // same name could not be told apart by a lookup by name.
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        // Every row carries all five operations.
        EXPECT_TRUE(row.writePixel && row.readPixel && row.convertImage && row.imageSize &&
                    row.linePitch)
            << row.name;
        // The sub-ordering is the name after the point (one exception).
        const char* point = strchr(row.name, '.');
        // Stops the test here, because the comparison below would otherwise do arithmetic on a
        // null pointer.
        ASSERT_NE(point, nullptr);
        if (i != 38) {
            EXPECT_STREQ(row.subOrdering, point + 1) << row.name;
        }
    }
    // Row 38 is left out of the loop's comparison, so its sub-ordering text is fixed here on its
    // own.
    EXPECT_STREQ(PixelFormatTable[38].subOrdering, "ARGB");
}

TEST(PixelFormatTable, FamilyFollowsTheNamePrefix) {
    const struct {
        const char* prefix;
        const char* family;
    } kFamilies[] = {
        {"R332", "RGB 3:3:2"},        {"R444", "RGB 4:4:4"},        {"R555", "RGB 5:5:5"},
        {"R565", "RGB 5:6:5"},        {"R666", "RGB 6:6:6"},        {"R888", "RGB 8:8:8"},
        {"ARGB1555", "aRGB 1:5:5:5"}, {"ARGB4444", "aRGB 4:4:4:4"}, {"ARGB8565", "aRGB 8:5:6:5"},
        {"ARGB8888", "aRGB 8:8:8:8"}, {"RGBA8888", "aRGB 8:8:8:8"}, {"Y411", "YUV 4:1:1"},
        {"Y422", "YUV 4:2:2"},        {"Y420", "YUV 4:2:0"},        {"Y444", "YUV 4:4:4"}};
    for (int i = 0; i < PixelFormatCount(); ++i) {
        const std::string name = PixelFormatTable[i].name;
        // A name without a point gives npos, so the whole name becomes the prefix. It then matches
        // no entry and is reported through found.
        const std::string prefix = name.substr(0, name.find('.'));
        bool found = false;
        for (const auto& f : kFamilies)
            if (prefix == f.prefix) {
                EXPECT_STREQ(PixelFormatFamily(i), f.family) << name;
                found = true;
            }
        // Without this check a row with a prefix missing from the list would pass without having
        // its family compared.
        EXPECT_TRUE(found) << name;
    }
}

// The whole name has to match: "R565" alone, a trailing space, an empty text and a null pointer
// all give -1, while letter case makes no difference.
TEST(PixelFormatTable, FindsNamesWithoutRegardToCase) {
    const struct {
        const char* name;
        int index;
    } kCases[] = {{"r565.rgb", 5},    {"R565.RGB", 5},   {"R888.B-G-R-X", 25},
                  {"y444.y-u-v", 68}, {"R332.RGB", 0},   {"Y420.U01-Y-Y+V01-Y-Y", 67},
                  {"R565", -1},       {"R565.RGB ", -1}, {"", -1}};
    for (const auto& c : kCases)
        EXPECT_EQ(FindPixelFormat(c.name), c.index) << c.name;
    EXPECT_EQ(FindPixelFormat(nullptr), -1);
}

TEST(PixelFormatTable, TextsOfARowAndPastTheEnd) {
    const char* name = "unchanged";
    const char* family = "unchanged";
    const char* sub = "unchanged";
    ASSERT_TRUE(GetPixelFormatTexts(68, &name, &family, &sub));
    EXPECT_STREQ(name, "Y444.Y-U-V");
    EXPECT_STREQ(family, "YUV 4:4:4");
    EXPECT_STREQ(sub, "Y-U-V");
    const char* untouched = "unchanged";
    // Index 69 is the end record, not a row, so it is refused like -1. One variable serves for all
    // three outputs, so a write to whichever of them would show up in the check below.
    EXPECT_FALSE(GetPixelFormatTexts(69, &untouched, &untouched, &untouched));
    EXPECT_FALSE(GetPixelFormatTexts(-1, &untouched, &untouched, &untouched));
    EXPECT_STREQ(untouched, "unchanged");
}

// Bits are negative for the YUV rows, where they stand for an average per pixel: row 41 has -12
// bits and 1.5 bytes. For RGB rows the bytes include padding, so 18 bits take 2.25 bytes in row 8
// but 4 bytes in row 22. The fractions are exact in binary, which is why the doubles can be
// compared for equality.
TEST(PixelFormatTable, FieldQueries) {
    const struct {
        int index, access, order, bits;
        double bytes;
    } kCases[] = {{0, 1, -1, 8, 1},      {1, 1, -1, 12, 1.5},   {8, 1, -1, 18, 2.25},
                  {12, 2, -1, 18, 2.25}, {22, 4, -1, 18, 4},    {38, 4, -1, 24, 4},
                  {40, 4, -1, 32, 4},    {41, 1, 0, -12, 1.5},  {49, 2, 4, -16, 2},
                  {55, 2, 5, -12, 1.5},  {56, 2, 10, -12, 1.5}, {67, 1, 11, -12, 1.5},
                  {68, 1, -1, -24, 3}};
    for (const auto& c : kCases) {
        EXPECT_EQ(PixelFormatAccessSize(c.index), c.access) << c.index;
        EXPECT_EQ(PixelFormatTable[c.index].yuvOrder, c.order) << c.index;
        EXPECT_EQ(PixelFormatBits(c.index), c.bits) << c.index;
        EXPECT_EQ(PixelFormatTable[c.index].bytesPerPixel, c.bytes) << c.index;
    }
    EXPECT_STREQ(PixelFormatSubOrdering(47), "YU-YV");
}

// The pitch is the width times the bytes per pixel, rounded up to what the format can store.
// R444.GB-R at width 3 needs 4.5 bytes and gets 5, and R888.BG-R at width 5 needs 15 and gets 16,
// while R888.RG-B stays at 15. Y411 works in groups of four pixels and six bytes, so width 5 takes
// two groups, 12 bytes.
TEST(PixelFormatTable, PitchesAndSizes) {
    const struct {
        const char* name;
        int32_t width, height, pitch, size;
    } kCases[] = {
        {"R332.RGB", 5, 3, 5, 15},
        {"R444.GB-R", 3, 2, 5, 10},
        {"R444.GB-R", 4, 1, 6, 6},
        {"R444.GB-xR", 3, 3, 6, 18},
        {"R565.RGB", 7, 2, 14, 28},
        {"R666.RG-gB-bN", 3, 3, 7, 21},
        {"R666.RG-gB-bN", 1, 1, 3, 3},
        {"R666.RGB-bN", 4, 1, 9, 9},
        {"R666.Rx-Gx-Bx", 3, 3, 9, 27},
        {"R666.x-Rx-Gx-Bx", 3, 2, 12, 24},
        {"R888.R-G-B", 640, 480, 1920, 921600},
        {"R888.BG-R", 5, 3, 16, 48},
        {"R888.BG-R", 4, 3, 12, 36},
        {"R888.RG-B", 5, 3, 15, 45},
        {"ARGB8888.ARGB", 2, 2, 8, 16},
        {"Y411.U-Y0-V-Y1-Y2-Y3", 5, 2, 12, 24},
        {"Y411.Y0-V-Y1-U-Y3-Y2", 8, 1, 12, 12},
        {"Y422.UY-VY", 3, 1, 8, 8},
        {"Y422.V-Y-U-Y", 4, 2, 8, 16},
        {"Y422.Y1Y0@VU", 3, 3, 4, 24},
        {"Y420.YU-YV+Y1Y0-Y3Y2", 5, 3, 9, 36},
        {"Y420.U-Y-Y+V-Y-Y", 2, 2, 3, 6},
        {"Y420.Y1Y0-Y3Y2@VU", 5, 3, 6, 36},
        {"Y444.Y-U-V", 3, 2, 9, 18},
    };
    // The size is not simply pitch times height for each format. Y420.YU-YV+Y1Y0-Y3Y2 at 5x3 has
    // pitch 9 and counts four lines, giving 36. Y420.Y1Y0-Y3Y2@VU at 5x3 has pitch 6, so four
    // lines make 24, and another 12 bytes bring it to 36.
    for (const auto& c : kCases) {
        const int index = FindPixelFormat(c.name);
        // An unknown name gives -1, which must not go on to the pitch and size functions as an
        // index.
        ASSERT_GE(index, 0) << c.name;
        EXPECT_EQ(PixelFormatLinePitch(index, c.width), c.pitch) << c.name << " w" << c.width;
        EXPECT_EQ(PixelFormatImageSize(index, c.width, c.height), c.size)
            << c.name << " " << c.width << "x" << c.height;
    }
}

TEST(PixelFormatTable, StandardAndRangeNames) {
    EXPECT_STREQ(YuvStandardName(BT709), "ITR BT 709");
    EXPECT_STREQ(YuvStandardName(BT601), "ITR BT 601");
    EXPECT_STREQ(YuvStandardName(SMPTE240M), "SMPTE 240M");
    // An unknown standard gives an empty text rather than a null pointer, so callers can print the
    // result directly.
    EXPECT_STREQ(YuvStandardName(5), "");
    EXPECT_STREQ(YuvRangeName(0), "YUV");
    EXPECT_STREQ(YuvRangeName(1), "YCbCr");
    EXPECT_STREQ(YuvRangeName(2), "YUV Offset (unsigned)");
    EXPECT_STREQ(YuvRangeName(3), "YCbCr Offset (unsigned)");
    // Range 3 is both studio and unsigned in chroma. The next line needs both of its calls to be
    // false: 2 is not studio, and 1 is not unsigned in chroma.
    EXPECT_TRUE(YuvRangeStudio(3) && YuvRangeChromaUnsigned(3));
    EXPECT_FALSE(YuvRangeStudio(2) || YuvRangeChromaUnsigned(1));
}

// The configuration flags and the indirect interface's data format field
// are put back after each case.
class PixelChipFormat : public ::testing::Test {
  protected:
    void SetUp() override {
        savedFlags_ = gHclData.halFlags;
        savedField_ = TheChipDef().GetFeatureRaw("iidataformat");
    }
    void TearDown() override {
        gHclData.halFlags = savedFlags_;
        TheChipDef().SetFeatureRaw("iidataformat", savedField_);
    }
    // Returns the name of the row chosen for a code and passes the chip's word through to the
    // caller. If the chosen index is not a row, GetPixelFormatTexts leaves name alone and the
    // comparison fails with "(none)". The family and sub-ordering are not wanted, so null is
    // passed for them.
    static std::string NameOf(int code, bool mddiPacking, uint16_t* word) {
        int index = -2;
        // This has to be EXPECT, since ASSERT returns without a value and cannot be used in a
        // function that returns a string.
        EXPECT_TRUE(ChipPixelFormat(code, mddiPacking, &index, word));
        const char* name = "(none)";
        GetPixelFormatTexts(index, &name, nullptr, nullptr);
        return name;
    }
    uint32_t savedFlags_ = 0;
    uint32_t savedField_ = 0;
};

// Codes 1 to 4 are refined by the field, and several field values can share a row: for code 1 both
// 0 and 5 give R666.GxBx-NRx, and for code 2 both 0 and 4 give R888.GB-NR. The word depends on the
// code alone here, so the YUV codes 3 and 4 report the same 0x5565 as code 0.
TEST_F(PixelChipFormat, ShortCodesFollowTheIndirectInterfaceField) {
    gHclData.halFlags &= ~hxfINTERFACE_MDDI;
    const struct {
        int code;
        uint32_t field;
        const char* name;
        uint16_t word;
    } kCases[] = {
        {0, 3, "R565.RGB", 0x5565},
        {1, 0, "R666.GxBx-NRx", 0x5666},
        {1, 5, "R666.GxBx-NRx", 0x5666},
        {1, 1, "R666.Bxx-RxGx", 0x5666},
        {1, 2, "R666.RxGx-Bx", 0x5666},
        {1, 3, "R666.xRx-GxBx", 0x5666},
        {1, 4, "R666.xxRGB", 0x5666},
        {2, 0, "R888.GB-NR", 0x5888},
        {2, 1, "R888.Bx-RG", 0x5888},
        {2, 2, "R888.RG-B", 0x5888},
        {2, 3, "R888.xR-GB", 0x5888},
        {2, 4, "R888.GB-NR", 0x5888},
        {3, 1, "Y422.UY-VY", 0x5565},
        {3, 2, "Y422.YU-YV", 0x5565},
        {4, 1, "Y420.UY-VY+Y0Y1-Y2Y3", 0x5565},
        {4, 0, "Y420.YU-YV+Y1Y0-Y3Y2", 0x5565},
    };
    for (const auto& c : kCases) {
        ASSERT_TRUE(TheChipDef().SetFeatureRaw("iidataformat", c.field));
        // Reads the value back through the other getter, so that a field which did not take the
        // value stops the test instead of looking like a wrong choice of row.
        ASSERT_EQ(TheChipDef().GetFeatureValue("iidataformat"), c.field);
        uint16_t word = 0;
        EXPECT_EQ(NameOf(c.code, false, &word), c.name) << c.code << " v" << c.field;
        EXPECT_EQ(word, c.word) << c.code << " v" << c.field;
        // Without the MDDI interface the packing flag changes nothing.
        EXPECT_EQ(NameOf(c.code, true, &word), c.name) << c.code << " v" << c.field;
    }
}

TEST_F(PixelChipFormat, MddiPackingOnTheMddiInterface) {
    gHclData.halFlags |= hxfINTERFACE_MDDI;
    // Field value 2 would select R666.RxGx-Bx, R888.RG-B and Y422.YU-YV for codes 1 to 3 by the
    // indirect interface's rule. The rows expected below differ from these, which shows that
    // packing on MDDI ignores the field.
    TheChipDef().SetFeatureRaw("iidataformat", 2);
    const struct {
        int code;
        const char* name;
        uint16_t word;
    } kCases[] = {{0, "R565.RGB", 0x5565},
                  {1, "R666.RG-gB-bN", 0x5666},
                  {2, "R888.GB-NR", 0x5888},
                  {3, "Y422.UY-VY", 0x5565},
                  {4, "Y420.YU-YV+Y1Y0-Y3Y2", 0x5565}};
    for (const auto& c : kCases) {
        uint16_t word = 0;
        EXPECT_EQ(NameOf(c.code, true, &word), c.name);
        EXPECT_EQ(word, c.word);
    }
    // Not packing: the indirect interface's rule.
    uint16_t word = 0;
    EXPECT_EQ(NameOf(1, false, &word), "R666.RxGx-Bx");
}

// Codes outside 0 to 4 become an index by subtracting 100, so 105 is row 5. The result is true
// even for 5 and 300, whose indexes -95 and 200 lie outside the table, so true alone does not
// promise a usable row. Those two also get the word 0x5565.
TEST_F(PixelChipFormat, FNumbersWhateverThePacking) {
    for (bool mddi : {false, true}) {
        // Starts from the saved flags in each round, so that only the MDDI bit differs between the
        // two.
        gHclData.halFlags =
            mddi ? (savedFlags_ | hxfINTERFACE_MDDI) : (savedFlags_ & ~hxfINTERFACE_MDDI);
        for (bool packing : {false, true}) {
            const struct {
                int code, index;
                uint16_t word;
            } kCases[] = {{105, 5, 0x5565}, {129, 29, 0x5888}, {115, 15, 0x5666},
                          {100, 0, 0x5565}, {147, 47, 0x5565}, {139, 39, 0x5565},
                          {5, -95, 0x5565}, {300, 200, 0x5565}};
            for (const auto& c : kCases) {
                int index = 0;
                uint16_t word = 0;
                EXPECT_TRUE(ChipPixelFormat(c.code, packing, &index, &word));
                EXPECT_EQ(index, c.index) << c.code;
                EXPECT_EQ(word, c.word) << c.code;
            }
        }
    }
}

// The console writes into out through a pointer, and out is a local, so the console has to be
// switched back to descriptors 0 and 1 before the function returns. There is no explicit flush, so
// the text must have arrived by the end of that switch.
std::string CapturedListing() {
    std::string out;
    ConsoleUseMemory("", &out);
    ListPixelFormats();
    ConsoleUseFds(0, 1);
    return out;
}

TEST(PixelFormatListing, HeaderRowsAndLegend) {
    const std::string out = CapturedListing();
    // The printed number is the row index plus 100, the same numbering that ChipPixelFormat
    // accepts. An empty line separates rows 100 and 101, whose families differ.
    const std::string header = "\n"
                               "                 List of all possible formats for SHOW\n"
                               "                 To use, specify F=n where n is the index as "
                               "given below.\n"
                               "                 Warning: The chip may not support the format "
                               "specified.\n"
                               "\n"
                               "                 Index\tBPP\tFormat\t\tSub-ordering\n"
                               "                 -----\t---\t------\t\t-------------------------"
                               "\n"
                               "                 100  \t  8\tRGB 3:3:2 \tR332.RGB\n"
                               "\n"
                               "                 101  \t 12\tRGB 4:4:4 \tR444.GB-R\n";
    EXPECT_EQ(out.substr(0, header.size()), header);
    // The leading line break ties each text to the start of a line, so a missing or extra star is
    // noticed. Negative bits are printed in parentheses, as in (16) for row 47. The last entry
    // spans two rows to show that no empty line comes between 139 and 140, which share a family.
    for (const char* line : {"\n               * 105  \t 16\tRGB 5:6:5 \tR565.RGB\n",
                             "\n                 106  \t 16\tRGB 5:6:5 \tR565.RG-gB\n",
                             "\n               * 147  \t(16)\tYUV 4:2:2 \tY422.YU-YV\n",
                             "\n               * 154  \t(12)\tYUV 4:2:0 \tY420.YU-YV+Y1Y0-Y3Y2\n",
                             "\n                 155  \t(12)\tYUV 4:2:0 \tY420.UY-VY+Y0Y1-Y2Y3\n",
                             "\n                 139  \t 32\taRGB 8:8:8:8 \tARGB8888.ARGB\n"
                             "                 140  \t 32\taRGB 8:8:8:8 \tRGBA8888.RGBA\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    const std::string footer = "                 168  \t(24)\tYUV 4:4:4 \tY444.Y-U-V\n"
                               "\n"
                               "               * Indicates valid format on this chip\n"
                               "\n"
                               "                 BPP:\n"
                               "                   Values inside parentheses indicate "
                               "effective-BPP\n"
                               "                 Sub-ordering: \n"
                               "                   x ... bits or bytes padded for alignment\n"
                               "                   + ... the next line (only shown for YUV420 "
                               "format)\n"
                               "                   - ... access size boundary\n"
                               "                   RGB666.Rx-Gx-Bx = 18bpp, 2bit padding, "
                               "1byte access\n"
                               "                   RGB888.RG-B = 24bpp packed, 2byte access "
                               "size\n"
                               "                   RGB888.xR-GB = 24bpp unpacked, 2byte access "
                               "size\n";
    // If the output were shorter than the footer, the subtraction below would wrap around and
    // substr would throw.
    ASSERT_GE(out.size(), footer.size());
    EXPECT_EQ(out.substr(out.size() - footer.size()), footer);
    // 69 rows, twelve of them marked valid.
    size_t marks = 0, rows = 0;
    // The search text is a line break and 15 spaces, so the mark stands 16 characters after the
    // line break. Row numbers run from 100 to 168, so a space and a 1 after the mark tell a row
    // from the header and legend lines. The legend's own star is followed by " I" and is not
    // counted.
    for (size_t at = out.find("\n               "); at != std::string::npos;
         at = out.find("\n               ", at + 1)) {
        const char mark = out[at + 16];
        if (out.compare(at + 17, 2, " 1") == 0) {
            ++rows;
            marks += mark == '*';
        }
    }
    EXPECT_EQ(rows, 69u);
    EXPECT_EQ(marks, 12u);
}

} // namespace
