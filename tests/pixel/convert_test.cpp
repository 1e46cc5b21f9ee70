/*
 * Runs the pixel converter on tiny images whose expected bytes are spelled out, first one pixel at
 * a time, then as whole images, and last through an accessor callback. Most image tests go through
 * Convert, which builds both descriptors, runs the conversion with a new converter and hands back
 * the bytes, the result and the printed text. Single pixels are written and read on a descriptor
 * directly, often with the two converters that the program shares. The accessor tests give the
 * descriptor a made-up address, which a callback maps to test memory; those callbacks keep their
 * state in globals, which are reset between cases.
 */
#include "pixel/convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Turns a format name into its table index. A missing name is reported as a failure but does not
// end the test, since a function that returns a value cannot use ASSERT; the negative index is
// passed on.
int Row(const char* name) {
    const int index = FindPixelFormat(name);
    EXPECT_GE(index, 0) << name;
    return index;
}

// Gives the test a converter of its own. Tests that change the colour standard need one, because
// FileConverter() and DrawConverter() are shared and other tests rely on their BT601 setting.
PixelConverter NewConverter() {
    PixelConverter converter;
    InitPixelConverter(&converter);
    return converter;
}

// Runs `call` with the console captured; returns what it printed.
template <typename Call> std::string Captured(Call call) {
    std::string out;
    // The console writes into a local string, so it must be switched back to descriptors 0 and 1
    // before this function returns.
    ConsoleUseMemory("", &out);
    call();
    ConsoleUseFds(0, 1);
    return out;
}

// A converted image: its bytes (exactly imageSize), the result and what was
// printed.
struct Converted {
    Bytes bytes;
    int32_t result = 0;
    std::string printed;
    // The descriptor as the call left it, with the pitch it filled in. Its data pointer refers to
    // the buffer held by bytes.
    ImageDesc destination{};
};

// The source is taken by value because a descriptor needs a writable pointer. Bit 0 of a range
// selects studio range and bit 1 chroma stored with 128 added, so 0 is full range with signed
// chroma and 3 is studio range with offset chroma.
Converted Convert(const char* from, int32_t width, int32_t height, Bytes source, const char* to,
                  int fromRange = 0, int toRange = 0) {
    PixelConverter converter = NewConverter();
    ImageDesc src = MakeImageDesc(source.data(), static_cast<int32_t>(source.size()), Row(from),
                                  width, height, fromRange);
    const int toRow = Row(to);
    Converted out;
    // Sized exactly as the format demands and zeroed, so bytes that the conversion does not touch
    // appear as 0 in the result.
    out.bytes.assign(static_cast<size_t>(PixelFormatImageSize(toRow, width, height)), 0);
    out.destination = MakeImageDesc(out.bytes.data(), static_cast<int32_t>(out.bytes.size()), toRow,
                                    width, height, toRange);
    out.printed = Captured([&] { out.result = ConvertImage(&converter, &src, &out.destination); });
    return out;
}

// ---- one pixel of every RGB row ----------------------------------------

// The colour A 80h, R 200, G 100, B 50 written into a zeroed 1 x 1 image,
// and what reading it back gives (the components widened again).
struct RgbPixelCase {
    const char* format;
    // Bytes from the start of the image. The rest of a longer image is expected to be 0.
    Bytes stored;
    // Alpha is 0 for rows that store none, even though the colour written has 80h.
    uint32_t readBack;
};

// For "R565.RGB" the components shrink to 25, 25 and 6, which pack to CB26h, stored low byte
// first. Reading widens them to CEh, 65h and 31h, so the colour does not come back exactly. For
// "R332.RGB" they shrink to 6, 3 and 0, which is CCh; red returns as 192 + 31 = DFh, green as 60h
// because its top bit is clear.
const RgbPixelCase kRgbPixels[] = {
    {"R332.RGB", {0xCC}, 0x00DF6000},
    {"R444.GB-R", {0x63, 0x0C}, 0x00CF6030},
    {"R444.GB-xR", {0x63, 0x0C}, 0x00CF6030},
    {"R444.GB-Rx", {0x63, 0xC0}, 0x00CF6030},
    {"R555.xRGB", {0x86, 0x65}, 0x00CF6030},
    {"R565.RGB", {0x26, 0xCB}, 0x00CE6531},
    {"R565.RG-gB", {0xCB, 0x26}, 0x00CE6531},
    {"R565.gB-RG", {0x26, 0xCB}, 0x00CE6531},
    {"R666.RG-gB-bN", {0x4C, 0x26, 0x03}, 0x00CB6530},
    {"R666.RGB-bN", {0x26, 0x4C, 0x03}, 0x00CB6530},
    {"R666.Rx-Gx-Bx", {0xC8, 0x64, 0x30}, 0x00CB6530},
    {"R666.Bx-Gx-Rx", {0x30, 0x64, 0xC8}, 0x00CB6530},
    {"R666.xR-rG-gB", {0x03, 0x26, 0x4C}, 0x00CB6530},
    {"R666.BxGx-Rx", {0x64, 0x30, 0xC8}, 0x00CB6530},
    {"R666.GxBx-NRx", {0x30, 0x64, 0xC8}, 0x00CB6530},
    {"R666.RxGx-Bx", {0x64, 0xC8, 0x30}, 0x00CB6530},
    {"R666.x-Rx-Gx-Bx", {0x00, 0xC8, 0x64, 0x30}, 0x00CB6530},
    {"R666.x-Bx-Gx-Rx", {0x00, 0x30, 0x64, 0xC8}, 0x00CB6530},
    {"R666.x-xR-rG-gB", {0x00, 0x03, 0x26, 0x4C}, 0x00CB6530},
    {"R666.xRx-GxBx", {0xC8, 0x00, 0x30, 0x64}, 0x00CB6530},
    {"R666.xBx-GxRx", {0x30, 0x00, 0xC8, 0x64}, 0x00CB6530},
    {"R666.Bxx-RxGx", {0x00, 0x30, 0x64, 0xC8}, 0x00CB6530},
    {"R666.xRxGxBx", {0x30, 0x64, 0xC8, 0x00}, 0x00CB6530},
    {"R666.xxRGB", {0x4C, 0x26, 0x03, 0x00}, 0x00CB6530},
    {"R888.xRGB", {0x32, 0x64, 0xC8, 0x00}, 0x00C86432},
    {"R888.B-G-R-x", {0x32, 0x64, 0xC8, 0x00}, 0x00C86432},
    {"R888.xR-GB", {0xC8, 0x00, 0x32, 0x64}, 0x00C86432},
    {"R888.x-R-G-B", {0x00, 0xC8, 0x64, 0x32}, 0x00C86432},
    {"R888.x-B-G-R", {0x00, 0x32, 0x64, 0xC8}, 0x00C86432},
    {"R888.R-G-B", {0xC8, 0x64, 0x32}, 0x00C86432},
    {"R888.B-G-R", {0x32, 0x64, 0xC8}, 0x00C86432},
    {"R888.RG-B", {0x64, 0xC8, 0x32}, 0x00C86432},
    {"R888.BG-R", {0x64, 0x32, 0x00, 0xC8}, 0x00C86432},
    {"R888.GB-NR", {0x32, 0x64, 0xC8}, 0x00C86432},
    {"R888.xB-GR", {0x32, 0x00, 0xC8, 0x64}, 0x00C86432},
    {"R888.Bx-RG", {0x00, 0x32, 0x64, 0xC8}, 0x00C86432},
    {"ARGB1555.ARGB", {0x86, 0xE5}, 0xFFCF6030},
    {"ARGB4444.ARGB", {0x63, 0x8C}, 0x8FCF6030},
    {"ARGB8565.ARxGxBx", {0x30, 0x64, 0xC8, 0x80}, 0x80CF6430},
    {"ARGB8888.ARGB", {0x32, 0x64, 0xC8, 0x80}, 0x80C86432},
    {"RGBA8888.RGBA", {0x80, 0x32, 0x64, 0xC8}, 0x80C86432},
};

TEST(ConvertPixel, EveryRgbRowWritesAndReadsItsLayout) {
    for (const auto& c : kRgbPixels) {
        const int row = Row(c.format);
        Bytes image(static_cast<size_t>(PixelFormatImageSize(row, 1, 1)), 0);
        ImageDesc desc =
            MakeImageDesc(image.data(), static_cast<int32_t>(image.size()), row, 1, 1, 0);
        // Written through one shared converter and read through the other, so both must agree on
        // the layout.
        WritePixelArgb(DrawConverter(), 0, 0, &desc, 0x80C86432);
        Bytes expected = c.stored;
        // Some rows need more bytes for a single pixel than it fills, because of line padding or a
        // shared bit stream; these extra bytes must still be 0.
        expected.resize(image.size(), 0);
        EXPECT_EQ(image, expected) << c.format;
        EXPECT_EQ(ReadPixelArgb(FileConverter(), 0, 0, &desc), c.readBack) << c.format;
        // MakeImageDesc leaves the pitch at 0, and the pixel calls fill it in from the width.
        EXPECT_EQ(desc.pitch, PixelFormatLinePitch(row, 1)) << c.format;
    }
}

// Two rules exist, and the row decides which one applies. A 5-bit 16 becomes 128 + 4 = 84h by
// replication but 128 + 7 = 87h by top-bit fill. Using the wrong rule still gives a plausible
// colour, so the exact values matter. In the replicated green case, 33 becomes 132 + 2 = 86h.
TEST(ConvertPixel, WideningRules) {
    const struct {
        const char* format;
        Bytes stored;
        uint32_t argb;
    } kCases[] = {
        // Bit replication: 5 bits v -> 8v + v/4, 6 bits v -> 4v + v/16.
        {"R565.RGB", {0x00, 0xF8}, 0x00FF0000},
        {"R565.RGB", {0x1F, 0x00}, 0x000000FF},
        {"R565.RGB", {0xE0, 0x07}, 0x0000FF00},
        {"R565.RGB", {0x20, 0x84}, 0x00848600}, // R 16, G 33, B 0
        {"R666.Rx-Gx-Bx", {0x80, 0x7C, 0x04}, 0x00827D04},
        // Top-bit fill: the freed low bits are ones when the top bit is set.
        {"R555.xRGB", {0x00, 0x40}, 0x00870000}, // R5 = 16 -> 128 + 7
        {"R555.xRGB", {0x00, 0x3C}, 0x00780000}, // R5 = 15 -> 120
        {"R332.RGB", {0x81}, 0x009F0040},        // R3 4, G3 0, B2 1
        {"R444.GB-xR", {0x8F, 0x07}, 0x00708FFF},
        {"ARGB1555.ARGB", {0x00, 0x80}, 0xFF000000},
        {"ARGB1555.ARGB", {0xFF, 0x7F}, 0x00FFFFFF},
        {"ARGB4444.ARGB", {0x00, 0x70}, 0x70000000},
        {"ARGB8565.ARxGxBx", {0x80, 0x80, 0x80, 0x01}, 0x01878387},
    };
    for (const auto& c : kCases) {
        // Copied because a descriptor takes a writable pointer and the table is const.
        Bytes image = c.stored;
        ImageDesc desc =
            MakeImageDesc(image.data(), static_cast<int32_t>(image.size()), Row(c.format), 1, 1, 0);
        EXPECT_EQ(ReadPixelArgb(FileConverter(), 0, 0, &desc), c.argb) << c.format;
    }
}

// The image holds only FFh, so a read that wrapped to another line or slipped past an edge would
// return a colour and not 0.
TEST(ConvertPixel, ReadsOutsideTheImageGiveZero) {
    Bytes image(16, 0xFF);
    ImageDesc desc = MakeImageDesc(image.data(), 16, Row("R888.xRGB"), 2, 2, 0);
    for (auto [x, y] : {std::pair{2, 0}, std::pair{0, 2}, std::pair{-1, 0}, std::pair{0, -1}})
        EXPECT_EQ(ReadPixelArgb(FileConverter(), x, y, &desc), 0u) << x << "," << y;
    // The last pixel inside the image still reads normally, which shows that the zeros above come
    // from the coordinates. The unused top byte is dropped.
    EXPECT_EQ(ReadPixelArgb(FileConverter(), 1, 1, &desc), 0xFFFFFFFFu & 0x00FFFFFF);
}

TEST(ConvertPixel, UnknownFormatsAreRefused) {
    Bytes image(4, 0x11);
    // The table has 69 rows, so 69 is the first index past its end.
    ImageDesc desc = MakeImageDesc(image.data(), 4, 69, 1, 1, 0);
    WritePixelArgb(DrawConverter(), 0, 0, &desc, 0xFFFFFFFF);
    EXPECT_EQ(ReadPixelArgb(FileConverter(), 0, 0, &desc), 0u);
    // Index 0 is valid here, but the unknown name takes precedence and the write is still refused.
    desc.formatIndex = 0;
    desc.formatName = "R999.RGB";
    WritePixelArgb(DrawConverter(), 0, 0, &desc, 0xFFFFFFFF);
    EXPECT_EQ(image, Bytes(4, 0x11));
    desc.formatName = "r888.xrgb";
    // Names match without regard to case, and the lookup stores the index it found in the
    // descriptor, replacing the 0.
    EXPECT_EQ(ReadPixelArgb(FileConverter(), 0, 0, &desc), 0x00111111u);
    EXPECT_EQ(desc.formatIndex, 24);
}

// A plain buffer is never written outside its capacity, whatever the
// coordinates.
TEST(ConvertPixel, PlainBufferWritesStayInsideTheCapacity) {
    // The list mixes whole bytes, 16-bit units, half bytes, an 18-bit stream, packed chroma and a
    // separate chroma plane, because each computes its addresses in its own way.
    for (const char* format : {"R888.R-G-B", "R565.RGB", "R888.xRGB", "R444.GB-R", "R666.RG-gB-bN",
                               "Y422.UY-VY", "Y420.Y1Y0-Y3Y2@VU"}) {
        // The image starts 16 bytes in, so there are watched bytes on both sides of it.
        Bytes image(64, 0xAA);
        const int row = Row(format);
        ImageDesc desc =
            MakeImageDesc(image.data() + 16, PixelFormatImageSize(row, 2, 2), row, 2, 2, 0);
        // Coordinates to the left, above, just below and far outside. Some of them may compute to
        // an address inside the buffer; only the bytes around it are checked.
        for (auto [x, y] : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{1, 2}, std::pair{0, 5},
                            std::pair{-3, -3}})
            WritePixelArgb(DrawConverter(), x, y, &desc, 0x00123456);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(image[i], 0xAA) << format << " before, byte " << i;
        // Starts at the capacity that the descriptor carries, so the first byte it does not cover
        // is the first one examined.
        for (size_t i = 16 + static_cast<size_t>(desc.capacity); i < image.size(); ++i)
            EXPECT_EQ(image[i], 0xAA) << format << " after, byte " << i;
    }
}

// ---- YUV pixels -------------------------------------------------------------

// (200, 100, 50) in BT601 full range: Y 124, U -41, V 54; in the studio
// range: Y 122, Cb 91, Cr 175.
TEST(ConvertPixel, YuvRowsWriteLumaAndChroma) {
    // One colour has four stored forms, as Y, U, V: range 0 gives 7Ch D7h 36h, range 1 gives 7Ah
    // DBh 2Fh, range 2 gives 7Ch 57h B6h and range 3 gives 7Ah 5Bh AFh. Each case sets a single
    // pixel, so the zeros show which bytes belong to others.
    const struct {
        const char* format;
        int32_t width, height;
        int x, y, range;
        Bytes stored;
    } kCases[] = {
        {"Y422.UY-VY", 2, 1, 0, 0, 0, {0x7C, 0xD7, 0x00, 0x36}},
        {"Y422.UY-VY", 2, 1, 1, 0, 0, {0x00, 0xD7, 0x7C, 0x36}},
        {"Y422.Y-U-Y-V", 2, 1, 0, 0, 2, {0x7C, 0x57, 0x00, 0xB6}},
        {"Y422.VY-UY", 2, 1, 0, 0, 0, {0x7C, 0x36, 0x00, 0xD7}},
        {"Y422.YU-YV", 2, 1, 0, 0, 1, {0xDB, 0x7A, 0x2F, 0x00}},
        {"Y422.U-Y-V-Y", 2, 1, 0, 0, 3, {0x5B, 0x7A, 0xAF, 0x00}},
        {"Y422.YV-YU", 2, 1, 1, 0, 0, {0x36, 0x00, 0xD7, 0x7C}},
        {"Y422.V-Y-U-Y", 2, 1, 0, 0, 0, {0x36, 0x7C, 0xD7, 0x00}},
        {"Y422.Y1Y0@VU", 2, 1, 0, 0, 0, {0x7C, 0x00, 0xD7, 0x36}},
        {"Y422.Y1Y0@VU", 2, 1, 1, 0, 0, {0x00, 0x7C, 0x00, 0x00}}, // odd x: luma only
        {"Y422.UY-VY", 2, 1, 2, 0, 0, {0, 0, 0, 0}},               // right of the image
        // 4:1:1: chroma moves a quarter of the way (from 0 here).
        {"Y411.U-Y0-V-Y1-Y2-Y3", 4, 1, 0, 0, 0, {0x7C, 0xF6, 0x00, 0x0D, 0x00, 0x00}},
        {"Y411.V-Y0-U-Y1-Y2-Y3", 4, 1, 2, 0, 0, {0x00, 0x0D, 0x00, 0xF6, 0x00, 0x7C}},
        {"Y411.Y0-U-Y1-V-Y3-Y2", 4, 1, 3, 0, 0, {0xF6, 0x00, 0x0D, 0x00, 0x00, 0x7C}},
        {"Y411.Y0-V-Y1-U-Y3-Y2", 4, 1, 1, 0, 0, {0x0D, 0x00, 0xF6, 0x7C, 0x00, 0x00}},
        // 4:2:0: chroma only from the first line of a pair.
        {"Y420.YU-YV+Y1Y0-Y3Y2", 2, 2, 0, 0, 0, {0xD7, 0x7C, 0x36, 0x00, 0x00, 0x00}},
        {"Y420.YU-YV+Y1Y0-Y3Y2", 2, 2, 1, 1, 0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x7C}},
        {"Y420.UY-VY+Y0Y1-Y2Y3", 2, 2, 1, 1, 0, {0x00, 0x00, 0x00, 0x00, 0x7C, 0x00}},
        {"Y420.Y-V-Y-U+Y0-Y1-Y2-Y3", 2, 2, 1, 0, 0, {0x00, 0x36, 0x7C, 0xD7, 0x00, 0x00}},
        {"Y420.U-Y-Y+V-Y-Y", 2, 2, 1, 0, 0, {0xD7, 0x00, 0x7C, 0x36, 0x00, 0x00}},
        {"Y420.U-Y-Y+V-Y-Y", 2, 2, 0, 1, 0, {0x00, 0x00, 0x00, 0x00, 0x7C, 0x00}},
        {"Y420.UY-Y+VY-Y", 2, 2, 1, 0, 0, {0x00, 0xD7, 0x36, 0x7C, 0x00, 0x00}},
        {"Y420.Y1Y0-Y3Y2@VU", 2, 2, 0, 0, 0, {0x7C, 0x00, 0x00, 0x00, 0xD7, 0x36}},
        {"Y420.Y1Y0-Y3Y2@VU", 2, 2, 1, 0, 0, {0x00, 0x7C, 0x00, 0x00, 0x00, 0x00}},
        {"Y420.Y1Y0-Y3Y2@VU", 2, 2, 0, 1, 0, {0x00, 0x00, 0x7C, 0x00, 0x00, 0x00}},
        {"Y444.Y-U-V", 1, 1, 0, 0, 0, {0x36, 0xD7, 0x7C}},
    };
    for (const auto& c : kCases) {
        const int row = Row(c.format);
        // Zeroed because the 4:1:1 rows blend with the chroma already there: from 0, -41 / 4 gives
        // -10 (F6h) and 54 / 4 gives 13 (0Dh).
        Bytes image(static_cast<size_t>(PixelFormatImageSize(row, c.width, c.height)), 0);
        ImageDesc desc = MakeImageDesc(image.data(), static_cast<int32_t>(image.size()), row,
                                       c.width, c.height, c.range);
        WritePixelArgb(DrawConverter(), c.x, c.y, &desc, 0x00C86432);
        EXPECT_EQ(image, c.stored) << c.format << " (" << c.x << "," << c.y << ")";
    }
}

// Four pixels share one chroma pair in these rows, so a single write must not replace it outright.
// The new value is a quarter of the pixel's chroma plus three quarters of the old, and the
// division depends on whether the chroma is signed.
TEST(ConvertPixel, Y411ChromaMovesAQuarterOfTheWay) {
    // Signed chroma: (-41 + 3 * -20) / 4 = -25 (toward zero); offset chroma:
    // (87 + 3 * 200) / 4 = 171.
    Bytes image = {0, 0xEC, 0, 0x10, 0, 0};
    ImageDesc desc = MakeImageDesc(image.data(), 6, Row("Y411.U-Y0-V-Y1-Y2-Y3"), 4, 1, 0);
    WritePixelArgb(DrawConverter(), 1, 0, &desc, 0x00C86432);
    EXPECT_EQ(image, (Bytes{0, 0xE7, 0x7C, 0x19, 0, 0})); // V: (54 + 48) / 4 = 25
    Bytes offset = {0, 200, 0, 128, 0, 0};
    desc = MakeImageDesc(offset.data(), 6, Row("Y411.U-Y0-V-Y1-Y2-Y3"), 4, 1, 2);
    WritePixelArgb(DrawConverter(), 0, 0, &desc, 0x00C86432);
    EXPECT_EQ(offset, (Bytes{0x7C, 171, 0, 141, 0, 0})); // V: (182 + 384) / 4
    // Writing the same colour again and again settles next to its chroma
    // (87, 182) instead of drifting away.
    for (int i = 0; i < 40; ++i)
        WritePixelArgb(DrawConverter(), 0, 0, &desc, 0x00C86432);
    // U comes down from above and reaches its goal: from 88, (87 + 264) / 4 is 87 after
    // truncation.
    EXPECT_EQ(offset[1], 87);
    // V rises from below and stops three short, because (182 + 3 * 179) / 4 = 719 / 4 truncates to
    // 179 again.
    EXPECT_EQ(offset[3], 179);
}

TEST(ConvertPixel, YuvRowsReadBackAsRgb) {
    // Y 124, U -41, V 54 -> R 199, G 99, B 51 (BT601, full range).
    const struct {
        // Only the luma of the tested pixel and the chroma of its group are set. Any other luma
        // byte is 0, so choosing the wrong one gives a different colour. In the width 3 planar
        // case the luma line is padded to four bytes, which puts the chroma of pixel 2 at bytes 6
        // and 7.
        const char* format;
        int32_t width, height;
        int x, y, range;
        Bytes stored;
    } kCases[] = {
        {"Y422.UY-VY", 2, 1, 1, 0, 0, {0x00, 0xD7, 0x7C, 0x36}},
        {"Y422.Y-U-Y-V", 2, 1, 0, 0, 2, {0x7C, 0x57, 0x00, 0xB6}},
        {"Y422.Y1Y0@VU", 3, 1, 2, 0, 0, {0, 0, 0x7C, 0, 0, 0, 0xD7, 0x36}},
        {"Y411.Y0-U-Y1-V-Y3-Y2", 4, 1, 3, 0, 0, {0xD7, 0, 0x36, 0, 0, 0x7C}},
        {"Y420.Y-U-Y-V+Y0-Y1-Y2-Y3", 2, 2, 1, 1, 0, {0, 0xD7, 0, 0x36, 0, 0x7C}},
        {"Y420.U-Y-Y+V-Y-Y", 2, 2, 0, 1, 0, {0xD7, 0, 0, 0x36, 0x7C, 0}},
        {"Y420.UY-Y+VY-Y", 2, 2, 0, 0, 0, {0x7C, 0xD7, 0x36, 0, 0, 0}},
        {"Y420.Y1Y0-Y3Y2@VU", 2, 2, 1, 1, 0, {0, 0, 0, 0x7C, 0xD7, 0x36}},
        {"Y444.Y-U-V", 1, 1, 0, 0, 0, {0x36, 0xD7, 0x7C}},
    };
    for (const auto& c : kCases) {
        Bytes image = c.stored;
        ImageDesc desc = MakeImageDesc(image.data(), static_cast<int32_t>(image.size()),
                                       Row(c.format), c.width, c.height, c.range);
        // C7h, 63h, 33h is one step away from the 200, 100, 50 that encodes to these values;
        // rounding in both directions keeps the trip from being exact.
        EXPECT_EQ(ReadPixelArgb(FileConverter(), c.x, c.y, &desc), 0x00C76333u) << c.format;
    }
}

// ---- colour mathematics -----------------------------------------------------

TEST(ConvertColour, RgbToYuvInEveryStandardAndRange) {
    const struct {
        int32_t standard;
        int range;
        // The bytes as stored, so with signed chroma a negative value appears in two's complement:
        // DCh is -36.
        uint8_t y, u, v;
    } kCases[] = {
        // Studio chroma stored signed: Cb 95 -> DFh, Cr 173 -> 2Dh.
        {BT709, 0, 117, 0xDC, 52},     {BT709, 1, 117, 0xDF, 0x2D},
        {BT470, 0, 124, 0xD7, 53},     {BT470, 1, 122, 0xDB, 0x2F},
        {BT601, 0, 124, 0xD7, 54},     {BT601, 1, 122, 0xDB, 0x2F},
        {SMPTE170M, 0, 124, 0xD7, 54}, {SMPTE170M, 3, 122, 91, 175},
        {SMPTE240M, 0, 116, 0xDC, 52}, {SMPTE240M, 1, 116, 0xDF, 0x2C},
        {BT601, 2, 124, 87, 182},      {SMPTE240M, 3, 116, 95, 172},
    };
    for (const auto& c : kCases) {
        PixelConverter converter = NewConverter();
        // Set before the pixel is written, since the standard belongs to the converter and not to
        // the descriptor.
        SetYuvStandard(&converter, c.standard);
        Bytes image(3, 0);
        ImageDesc desc = MakeImageDesc(image.data(), 3, Row("Y444.Y-U-V"), 1, 1, c.range);
        WritePixelArgb(&converter, 0, 0, &desc, 0x00C86432);
        // This row lies in memory as V, U, Y, the reverse of the order in its name.
        EXPECT_EQ(image, (Bytes{c.v, c.u, c.y})) << c.standard << " range " << c.range;
    }
}

// The second colour leaves the representable range on purpose: in BT709 its blue is about 200 +
// 111 = 311 and must stop at FFh instead of wrapping.
TEST(ConvertColour, YuvToRgbInEveryStandardAndRange) {
    // Y 124, chroma -41 / 54 (stored per range), and Y 200, chroma 60 / -90.
    const struct {
        int32_t standard;
        bool studio;
        uint32_t first, second;
    } kCases[] = {
        {BT709, false, 0xD16A30, 0x3AE6FF},     {BT709, true, 0xDE6927, 0x34F9FF},
        {BT470, false, 0xC76333, 0x4AF4FF},     {BT470, true, 0xD3612A, 0x46FFFF},
        {BT601, false, 0xC76333, 0x49F3FF},     {BT601, true, 0xD3612B, 0x46FFFF},
        {SMPTE170M, false, 0xC76333, 0x49F3FF}, {SMPTE170M, true, 0xD3612B, 0x46FFFF},
        {SMPTE240M, false, 0xD16B31, 0x3AE5FF}, {SMPTE240M, true, 0xDE6A28, 0x34F7FF},
    };
    // Both chroma forms must decode to the same colour, since they differ only in the added 128.
    for (const auto& c : kCases)
        for (bool offset : {false, true}) {
            PixelConverter converter = NewConverter();
            SetYuvStandard(&converter, c.standard);
            const int k = offset ? 128 : 0;
            // Without the offset -41 is stored as D7h, with it as 87. The conversion to uint8_t
            // does the wrapping for negative values.
            Bytes image = {uint8_t(54 + k),  uint8_t(-41 + k), 124,
                           uint8_t(-90 + k), uint8_t(60 + k),  200};
            // Builds the range number from its two bits: studio range and offset chroma.
            ImageDesc desc = MakeImageDesc(image.data(), 6, Row("Y444.Y-U-V"), 2, 1,
                                           (c.studio ? 1 : 0) | (offset ? 2 : 0));
            EXPECT_EQ(ReadPixelArgb(&converter, 0, 0, &desc), c.first) << c.standard;
            EXPECT_EQ(ReadPixelArgb(&converter, 1, 0, &desc), c.second) << c.standard;
        }
}

// 7 is not one of the standards. Neither direction falls back to BT601: the read gives 0, and the
// write replaces the old bytes with zeros, where white would otherwise have a luma of 255.
TEST(ConvertColour, UnknownStandardGivesZeros) {
    PixelConverter converter = NewConverter();
    SetYuvStandard(&converter, 7);
    Bytes image = {0x36, 0xD7, 0x7C};
    ImageDesc desc = MakeImageDesc(image.data(), 3, Row("Y444.Y-U-V"), 1, 1, 0);
    EXPECT_EQ(ReadPixelArgb(&converter, 0, 0, &desc), 0u);
    WritePixelArgb(&converter, 0, 0, &desc, 0x00FFFFFF);
    EXPECT_EQ(image, (Bytes{0, 0, 0}));
}

// Full to studio squeezes luma into 16..235 and chroma into 16..240, truncating the result: 100 *
// 219 / 255 + 16 is 101.9 and becomes 101. The way back stretches again, so 100 becomes 84 * 255 /
// 219 = 97. Input outside the studio limits is clamped: chroma 0 ends at -128 and 255 at 127.
// Between ranges 1 and 3 only the chroma form differs, so the luma 100 stays.
TEST(ConvertColour, RangeConversionsBetweenYuvRows) {
    // Y444 to Y444: only the data range changes.
    const struct {
        int from, to;
        Bytes source, expected; // V, U, Y
    } kCases[] = {
        {0, 0, {0x36, 0xD7, 100}, {0x36, 0xD7, 100}},
        {0, 2, {0x36, 0xD7, 100}, {182, 87, 100}},
        {2, 0, {182, 87, 100}, {0x36, 0xD7, 100}},
        {0, 1, {0x36, 0xD7, 100}, {175 - 128, uint8_t(91 - 128), 101}},
        {0, 3, {0x36, 0xD7, 100}, {175, 91, 101}},
        {2, 3, {182, 87, 100}, {175, 91, 101}},
        {3, 0, {175, 91, 100}, {53, uint8_t(-42), 97}},
        {1, 0, {47, uint8_t(91 - 128), 100}, {53, uint8_t(-42), 97}},
        {3, 2, {175, 91, 100}, {53 + 128, 128 - 42, 97}},
        {3, 0, {128, 128, 16}, {0, 0, 0}},
        {3, 0, {16, 240, 235}, {uint8_t(-127), 127, 255}},
        {3, 0, {0, 255, 255}, {uint8_t(-128), 127, 255}},
        {1, 3, {47, uint8_t(91 - 128), 100}, {175, 91, 100}},
        {3, 1, {175, 91, 100}, {47, uint8_t(91 - 128), 100}},
        {3, 3, {175, 91, 100}, {175, 91, 100}},
        {0, 3, {127, 0x80, 255}, {239, 15, 235}}, // extremes stay inside 0..255
    };
    for (const auto& c : kCases) {
        const Converted out = Convert("Y444.Y-U-V", 1, 1, c.source, "Y444.Y-U-V", c.from, c.to);
        EXPECT_EQ(out.bytes, c.expected) << c.from << " -> " << c.to;
    }
}

// The two ends of studio luma, 16 and 235, must map exactly to 0 and 255. The chroma is 0 in
// signed form and stays neutral.
TEST(ConvertColour, StudioLumaSpansTheFullRange) {
    const Converted out = Convert("Y422.Y-U-Y-V", 2, 1, {16, 0, 235, 0}, "Y422.Y-U-Y-V", 1, 0);
    EXPECT_EQ(out.bytes, (Bytes{0, 0, 255, 0}));
}

// ---- image conversion -------------------------------------------------------

TEST(ConvertImage, RgbRowsFromATopDownPicture) {
    // Two pixels, (200, 100, 50) and (10, 20, 250).
    const Bytes picture = {200, 100, 50, 10, 20, 250};
    // Two pixels are enough to show how neighbours share bytes. In "R444.GB-R" they are the 12-bit
    // values C63h and 01Fh; the second is placed above the first, which gives 01FC63h and the
    // bytes 63h, FCh, 01h. In "R565.RGB" the second pixel shrinks to 1, 5 and 31, which is 08BFh.
    const struct {
        const char* format;
        Bytes stored;
    } kCases[] = {
        {"R565.RGB", {0x26, 0xCB, 0xBF, 0x08}},
        {"R888.R-G-B", {200, 100, 50, 10, 20, 250}},
        {"R888.B-G-R", {50, 100, 200, 250, 20, 10}},
        // Two pixels sharing three bytes.
        {"R444.GB-R", {0x63, 0xFC, 0x01}},
        // The pair of a 16-bit stream row as it lies in memory.
        {"R888.RG-B", {100, 200, 10, 50, 250, 20}},
        {"R888.BG-R", {100, 50, 250, 200, 10, 20}},
        {"R666.BxGx-Rx", {100, 48, 248, 200, 8, 20}},
        {"R666.RxGx-Bx", {100, 200, 8, 48, 248, 20}},
        // 36 bits: 3264Ch then 217Eh, least significant bit first; the
        // fifth byte of the 16-bit stream has no partner and stays.
        {"R666.RG-gB-bN", {0x4C, 0x26, 0xFB, 0x85, 0x00}},
        {"R666.RGB-bN", {0x26, 0x4C, 0x85, 0xFB, 0x00}},
    };
    for (const auto& c : kCases) {
        const Converted out = Convert("R888.R-G-B", 2, 1, picture, c.format);
        // The result is the image size in bytes, including a trailing byte that no pixel uses.
        EXPECT_EQ(out.result, static_cast<int32_t>(c.stored.size())) << c.format;
        EXPECT_EQ(out.bytes, c.stored) << c.format;
        EXPECT_EQ(out.printed, "") << c.format;
        // And back: the components as far as the row keeps them.
        const Converted back = Convert(c.format, 2, 1, out.bytes, c.format);
        // Converting a row to itself must change nothing: widening a component and cutting it down
        // again has to give the same stored bits.
        EXPECT_EQ(back.bytes, c.stored) << c.format;
    }
}

// Covers rows that swap the bytes of each 16-bit unit when the line has an odd number of bytes.
// Swapping the last one as well would touch a byte outside the image.
TEST(ConvertImage, OddStreamLengthsKeepTheLastByteInside) {
    // 3 x 1 "R888.RG-B" is 9 bytes: the ninth has no partner and stays.
    const Bytes picture = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Converted out = Convert("R888.R-G-B", 3, 1, picture, "R888.RG-B");
    // Each pair changes places, 1 2 to 2 1 and so on, and only the 9 keeps its position.
    EXPECT_EQ(out.bytes, (Bytes{2, 1, 4, 3, 6, 5, 8, 7, 9}));
    EXPECT_EQ(Convert("R888.RG-B", 3, 1, out.bytes, "R888.R-G-B").bytes, picture);
    // "R888.BG-R" pads odd lines to an even pitch, so every byte has one.
    const Converted padded = Convert("R888.R-G-B", 3, 1, picture, "R888.BG-R");
    // Swapping each pair back gives 3 2 1, 6 5 4, 9 8 7 and one pad byte, which is blue, green,
    // red for each pixel. The pad is why the buffer has ten bytes and a 0 near the end.
    EXPECT_EQ(padded.bytes, (Bytes{2, 3, 6, 1, 4, 5, 8, 9, 0, 7}));
}

TEST(ConvertImage, BitStreamIgnoresThePitch) {
    // Width 3: pixel (0, 1) starts at bit 54 (byte 6, bit 6), not at the
    // line pitch of 7 bytes.
    Bytes picture(3 * 3 * 2, 0);
    // Makes the first pixel of the second line white and leaves the others black, so its bits are
    // the only ones set in the stream.
    picture[9] = picture[10] = picture[11] = 255;
    const Converted out = Convert("R888.R-G-B", 3, 2, picture, "R666.RG-gB-bN");
    EXPECT_EQ(out.destination.pitch, 7);
    // Two lines of seven bytes, although the stream itself needs only 108 bits, or 13 and a half
    // bytes.
    Bytes expected(14, 0);
    // The 18 bits of the white pixel start at bit 6 of this byte: two bits here and eight in each
    // of the next two bytes.
    expected[6] = 0xC0;
    expected[7] = 0xFF;
    expected[8] = 0xFF;
    EXPECT_EQ(out.bytes, expected);
    Bytes back(18, 0);
    PixelConverter converter = NewConverter();
    ImageDesc src =
        MakeImageDesc(const_cast<uint8_t*>(out.bytes.data()), 14, Row("R666.RG-gB-bN"), 3, 2, 0);
    ImageDesc dst = MakeImageDesc(back.data(), 18, Row("R888.R-G-B"), 3, 2, 0);
    EXPECT_EQ(ConvertImage(&converter, &src, &dst), 18);
    // An exact match is possible because 6-bit 63 widens to 255 and 0 stays 0.
    EXPECT_EQ(back, picture);
}

TEST(ConvertImage, ThreeWideImageToYuv422) {
    // Red, green, blue: BT601 full range, signed chroma.
    const Converted out =
        Convert("R888.R-G-B", 3, 1, {255, 0, 0, 0, 255, 0, 0, 0, 255}, "Y422.UY-VY");
    EXPECT_EQ(out.printed, "WARNING: YUV 4:2:2 requires width to be a multiple of 2.  Output "
                           "will be padded.\n");
    // Three pixels are padded to four at two bytes each, and the pitch covers the padded line as
    // well.
    EXPECT_EQ(out.result, 8);
    EXPECT_EQ(out.destination.pitch, 8);
    // Pair 2 repeats pixel 2 as its second pixel.
    EXPECT_EQ(out.bytes, (Bytes{0x4C, 0xD5, 0x95, 0x7F, 0x1D, 0x7F, 0x1D, 0xEC}));
}

// A Y444 picture whose pixel (x, y) has Y 40h + 10h y + x, U 20h + 10h y + x
// and V 60h + 10h y + x (full range, signed chroma) passes through YUV rows
// unchanged except for the subsampling.
Bytes Y444Picture(int width, int height) {
    Bytes picture;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // With up to 16 columns each pixel has its own k, so a sample taken from the wrong
            // place changes the output.
            const uint8_t k = static_cast<uint8_t>(16 * y + x);
            // In the order in which the Y444 row lies in memory: V, U, Y.
            picture.insert(picture.end(),
                           {uint8_t(0x60 + k), uint8_t(0x20 + k), uint8_t(0x40 + k)});
        }
    return picture;
}

TEST(ConvertImage, EveryYuvLayout) {
    const struct {
        const char* format;
        int32_t width, height;
        Bytes stored;
    } kCases[] = {
        {"Y422.UY-VY", 4, 1, {0x40, 0x20, 0x41, 0x60, 0x42, 0x22, 0x43, 0x62}},
        {"Y422.Y-U-Y-V", 4, 1, {0x40, 0x20, 0x41, 0x60, 0x42, 0x22, 0x43, 0x62}},
        {"Y422.VY-UY", 4, 1, {0x40, 0x60, 0x41, 0x20, 0x42, 0x62, 0x43, 0x22}},
        {"Y422.Y-V-Y-U", 4, 1, {0x40, 0x60, 0x41, 0x20, 0x42, 0x62, 0x43, 0x22}},
        {"Y422.YU-YV", 4, 1, {0x20, 0x40, 0x60, 0x41, 0x22, 0x42, 0x62, 0x43}},
        {"Y422.U-Y-V-Y", 4, 1, {0x20, 0x40, 0x60, 0x41, 0x22, 0x42, 0x62, 0x43}},
        {"Y422.YV-YU", 4, 1, {0x60, 0x40, 0x20, 0x41, 0x62, 0x42, 0x22, 0x43}},
        {"Y422.V-Y-U-Y", 4, 1, {0x60, 0x40, 0x20, 0x41, 0x62, 0x42, 0x22, 0x43}},
        {"Y422.Y1Y0@VU", 4, 1, {0x40, 0x41, 0x42, 0x43, 0x20, 0x60, 0x22, 0x62}},
        // Odd width: luma lines padded to the even pitch, the chroma plane
        // after them.
        {"Y422.Y1Y0@VU",
         3,
         2,
         {0x40, 0x41, 0x42, 0x42, 0x50, 0x51, 0x52, 0x52, 0x20, 0x60, 0x22, 0x62, 0x30, 0x70, 0x32,
          0x72}},
        {"Y422.YU-YV", 3, 1, {0x20, 0x40, 0x60, 0x41, 0x22, 0x42, 0x62, 0x42}},
        {"Y411.U-Y0-V-Y1-Y2-Y3", 4, 1, {0x40, 0x20, 0x41, 0x60, 0x43, 0x42}},
        {"Y411.V-Y0-U-Y1-Y2-Y3", 4, 1, {0x40, 0x60, 0x41, 0x20, 0x43, 0x42}},
        {"Y411.Y0-U-Y1-V-Y3-Y2", 4, 1, {0x20, 0x40, 0x60, 0x41, 0x42, 0x43}},
        {"Y411.Y0-V-Y1-U-Y3-Y2", 4, 1, {0x60, 0x40, 0x20, 0x41, 0x42, 0x43}},
        // Width 5: the second group repeats the line's last pixel.
        {"Y411.Y0-U-Y1-V-Y3-Y2",
         5,
         1,
         {0x20, 0x40, 0x60, 0x41, 0x42, 0x43, 0x24, 0x44, 0x64, 0x44, 0x44, 0x44}},
        {"Y420.YU-YV+Y1Y0-Y3Y2", 2, 2, {0x20, 0x40, 0x60, 0x41, 0x50, 0x51}},
        {"Y420.UY-VY+Y0Y1-Y2Y3", 2, 2, {0x40, 0x20, 0x41, 0x60, 0x51, 0x50}},
        {"Y420.U-Y-V-Y+Y0-Y1-Y2-Y3", 2, 2, {0x20, 0x40, 0x60, 0x41, 0x50, 0x51}},
        {"Y420.U-Y-V-Y+Y1-Y0-Y3-Y2", 2, 2, {0x20, 0x40, 0x60, 0x41, 0x51, 0x50}},
        {"Y420.V-Y-U-Y+Y0-Y1-Y2-Y3", 2, 2, {0x60, 0x40, 0x20, 0x41, 0x50, 0x51}},
        {"Y420.V-Y-U-Y+Y1-Y0-Y3-Y2", 2, 2, {0x60, 0x40, 0x20, 0x41, 0x51, 0x50}},
        {"Y420.Y-U-Y-V+Y0-Y1-Y2-Y3", 2, 2, {0x40, 0x20, 0x41, 0x60, 0x50, 0x51}},
        {"Y420.Y-U-Y-V+Y1-Y0-Y3-Y2", 2, 2, {0x40, 0x20, 0x41, 0x60, 0x51, 0x50}},
        {"Y420.Y-V-Y-U+Y0-Y1-Y2-Y3", 2, 2, {0x40, 0x60, 0x41, 0x20, 0x50, 0x51}},
        {"Y420.Y-V-Y-U+Y1-Y0-Y3-Y2", 2, 2, {0x40, 0x60, 0x41, 0x20, 0x51, 0x50}},
        // Means of the four samples: U (20h + 21h + 30h + 31h) / 4 = 28h.
        {"Y420.U-Y-Y+V-Y-Y", 2, 2, {0x28, 0x40, 0x41, 0x68, 0x50, 0x51}},
        {"Y420.UY-Y+VY-Y", 2, 2, {0x40, 0x28, 0x68, 0x41, 0x51, 0x50}},
        // Means of the upper pair only.
        {"Y420.U01-Y-Y+V01-Y-Y", 2, 2, {0x20, 0x40, 0x41, 0x60, 0x50, 0x51}},
        {"Y420.Y1Y0-Y3Y2@VU", 2, 2, {0x40, 0x41, 0x50, 0x51, 0x20, 0x60}},
        {"Y420.Y1Y0-Y3Y2@VU",
         4,
         2,
         {0x40, 0x41, 0x42, 0x43, 0x50, 0x51, 0x52, 0x53, 0x20, 0x60, 0x22, 0x62}},
        {"Y444.Y-U-V", 2, 1, {0x60, 0x20, 0x40, 0x61, 0x21, 0x41}},
    };
    for (const auto& c : kCases) {
        const Converted out =
            Convert("Y444.Y-U-V", c.width, c.height, Y444Picture(c.width, c.height), c.format);
        EXPECT_EQ(out.bytes, c.stored) << c.format << " " << c.width << "x" << c.height;
        EXPECT_EQ(out.result, static_cast<int32_t>(c.stored.size())) << c.format;
    }
}

// Only the luma survives subsampling for each pixel, so the chroma has to be compared with the
// pixel it was sampled from. That pixel is the corner of the group, found by clearing low bits of
// the coordinates.
TEST(ConvertImage, YuvLayoutsReadBack) {
    // Back to Y444: each pixel gets its own luma and its group's chroma.
    const struct {
        const char* format;
        int32_t width, height;
    } kCases[] = {{"Y422.YV-YU", 4, 2},           {"Y422.Y1Y0@VU", 3, 2},
                  {"Y411.U-Y0-V-Y1-Y2-Y3", 8, 1}, {"Y420.V-Y-U-Y+Y1-Y0-Y3-Y2", 4, 2},
                  {"Y420.U01-Y-Y+V01-Y-Y", 4, 2}, {"Y420.Y1Y0-Y3Y2@VU", 4, 4},
                  {"Y420.UY-Y+VY-Y", 2, 2}};
    for (const auto& c : kCases) {
        const int row = Row(c.format);
        const Converted there =
            Convert("Y444.Y-U-V", c.width, c.height, Y444Picture(c.width, c.height), c.format);
        const Converted back = Convert(c.format, c.width, c.height, there.bytes, "Y444.Y-U-V");
        const Bytes picture = Y444Picture(c.width, c.height);
        const bool quads = strcmp(PixelFormatFamily(row), "YUV 4:1:1") == 0;
        const bool pairs = strcmp(PixelFormatFamily(row), "YUV 4:2:0") == 0;
        // These rows store an average over the group, such as 28h where the corner pixel has 20h,
        // so there is no single source pixel to compare with and only their luma is checked.
        const bool means = PixelFormatTable[row].yuvOrder == 9;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const size_t at = 3 * static_cast<size_t>(y * c.width + x);
                // Four columns share chroma in 4:1:1 and two in the other families, so x = 6
                // belongs to column 4 or to column 6.
                const int gx = quads ? x & ~3 : x & ~1;
                // Only 4:2:0 shares chroma between lines; in the others each line has its own.
                const int gy = pairs ? y & ~1 : y;
                const size_t group = 3 * static_cast<size_t>(gy * c.width + gx);
                EXPECT_EQ(back.bytes[at + 2], picture[at + 2]) << c.format << " Y " << x;
                if (means) continue;
                EXPECT_EQ(back.bytes[at + 1], picture[group + 1]) << c.format << " U " << x;
                EXPECT_EQ(back.bytes[at], picture[group]) << c.format << " V " << x;
            }
    }
}

// The same picture bytes are averaged twice, and only the range argument changes how they are
// understood. Averaging signed chroma as if it were offset would turn a value near 0 into one near
// 127.
TEST(ConvertImage, ChromaMeansRoundPerForm) {
    // U -1, -2, 0, 0: signed mean toward zero is 0; as offset bytes
    // (255 + 254 + 0 + 0) / 4 rounds down to 127.
    const Bytes picture = {0, 0xFF, 10, 0, 0xFE, 11, 5, 0, 12, 7, 0, 13};
    // V is 0, 0, 5, 7 and averages to 3 in either form, because none of its values is negative.
    const Converted signedMean = Convert("Y444.Y-U-V", 2, 2, picture, "Y420.U-Y-Y+V-Y-Y", 0, 0);
    EXPECT_EQ(signedMean.bytes, (Bytes{0x00, 10, 11, 3, 12, 13}));
    const Converted offsetMean = Convert("Y444.Y-U-V", 2, 2, picture, "Y420.U-Y-Y+V-Y-Y", 2, 2);
    EXPECT_EQ(offsetMean.bytes, (Bytes{127, 10, 11, 3, 12, 13}));
    // Upper pair only: (-1 + -2) / 2 = -1; (255 + 254) / 2 = 254.
    EXPECT_EQ(Convert("Y444.Y-U-V", 2, 2, picture, "Y420.U01-Y-Y+V01-Y-Y", 0, 0).bytes,
              (Bytes{0xFF, 10, 11, 0, 12, 13}));
    EXPECT_EQ(Convert("Y444.Y-U-V", 2, 2, picture, "Y420.U01-Y-Y+V01-Y-Y", 2, 2).bytes,
              (Bytes{254, 10, 11, 0, 12, 13}));
}

// White has no colour, so its chroma is neutral: 128 in the offset form and 0 in the signed one,
// with luma at 255.
TEST(ConvertImage, WhiteToYuv420) {
    const Bytes white(12, 255);
    EXPECT_EQ(Convert("R888.R-G-B", 2, 2, white, "Y420.YU-YV+Y1Y0-Y3Y2", 0, 2).bytes,
              (Bytes{128, 255, 128, 255, 255, 255}));
    EXPECT_EQ(Convert("R888.R-G-B", 2, 2, white, "Y420.YU-YV+Y1Y0-Y3Y2", 0, 0).bytes,
              (Bytes{0, 255, 0, 255, 255, 255}));
}

// Both dimensions are odd, so a column and a line have to be made up. They repeat the last real
// pixel and line, so no source data beyond the picture is needed.
TEST(ConvertImage, OddSizesToYuv420) {
    const Converted out =
        Convert("Y444.Y-U-V", 5, 3, Y444Picture(5, 3), "Y420.U-Y-V-Y+Y0-Y1-Y2-Y3");
    EXPECT_EQ(out.printed,
              "WARNING: YUV 4:2:0 requires width to be a multiple of 2.  Output will be padded.\n"
              "WARNING: YUV 4:2:0 requires height to be a multiple of 2. Output will be padded.\n");
    // 5 x 3 is padded to 6 x 4, and 24 pixels at one and a half bytes make 36. A single line
    // accounts for 9 bytes, a pair of lines for 18.
    EXPECT_EQ(out.result, 36);
    EXPECT_EQ(out.destination.pitch, 9);
    // Line pair 1 (bytes 18..35) reads source line 2 twice; the third pixel
    // pair repeats its first pixel.
    const Bytes expected = {0x20, 0x40, 0x60, 0x41, 0x22, 0x42, 0x62, 0x43, 0x24, 0x44, 0x64, 0x44,
                            0x50, 0x51, 0x52, 0x53, 0x54, 0x54, 0x40, 0x60, 0x80, 0x61, 0x42, 0x62,
                            0x82, 0x63, 0x44, 0x64, 0x84, 0x64, 0x60, 0x61, 0x62, 0x63, 0x64, 0x64};
    EXPECT_EQ(out.bytes, expected);
}

// A warning appears only for a dimension that the family really groups. Height 3 is fine for 4:2:2
// and 4:1:1 but not for 4:2:0, and width 6 is even but not a multiple of 4. The texts differ in
// spacing, and the comparison is exact.
TEST(ConvertImage, SubsamplingWarnings) {
    const char* k422 =
        "WARNING: YUV 4:2:2 requires width to be a multiple of 2.  Output will be padded.\n";
    const char* k420w =
        "WARNING: YUV 4:2:0 requires width to be a multiple of 2.  Output will be padded.\n";
    const char* k420h =
        "WARNING: YUV 4:2:0 requires height to be a multiple of 2. Output will be padded.\n";
    const char* k411 =
        "WARNING: YUV 4:1:1 requires width to be a multiple of 4.  Output will be padded.\n";
    const struct {
        const char* format;
        int32_t width, height;
        std::string printed;
    } kCases[] = {
        {"Y422.Y1Y0@VU", 5, 3, k422},       {"Y422.YU-YV", 4, 3, ""},
        {"Y420.Y1Y0-Y3Y2@VU", 4, 3, k420h}, {"Y420.UY-Y+VY-Y", 3, 2, k420w},
        {"Y420.UY-Y+VY-Y", 4, 4, ""},       {"Y411.V-Y0-U-Y1-Y2-Y3", 6, 1, k411},
        {"Y411.V-Y0-U-Y1-Y2-Y3", 8, 3, ""}, {"Y444.Y-U-V", 3, 3, ""},
        {"R888.R-G-B", 3, 3, ""},
    };
    for (const auto& c : kCases) {
        const Converted out =
            Convert("Y444.Y-U-V", c.width, c.height, Y444Picture(c.width, c.height), c.format);
        EXPECT_EQ(out.printed, c.printed) << c.format;
        // An odd size is only a warning; the conversion still has to deliver an image.
        EXPECT_GT(out.result, 0) << c.format;
    }
}

// The warnings go to the console in order with the other output.
TEST(ConvertImage, WarningsKeepTheirPlaceInTheOutput) {
    // Text before, the warning and text after all go into one string, so a warning sent to
    // standard output by another route would be missing or out of order.
    std::string out;
    ConsoleUseMemory("", &out);
    ConsoleWriteText("before\n");
    Bytes source(9, 0), destination(8, 0);
    PixelConverter converter = NewConverter();
    ImageDesc src = MakeImageDesc(source.data(), 9, Row("R888.R-G-B"), 3, 1, 0);
    ImageDesc dst = MakeImageDesc(destination.data(), 8, Row("Y422.UY-VY"), 3, 1, 0);
    ConvertImage(&converter, &src, &dst);
    ConsoleWriteText("after\n");
    ConsoleUseFds(0, 1);
    EXPECT_EQ(out, "before\nWARNING: YUV 4:2:2 requires width to be a multiple of 2.  Output "
                   "will be padded.\nafter\n");
}

// The destination's x and y choose where reading starts in the source; they do not move the
// output, which begins at the first byte. The clipped size and the resulting pitches are written
// back into the descriptors.
TEST(ConvertImage, ClipsTheDestinationToTheSource) {
    // Source 8 x 4, destination at x = 2 with width 10: width 6.
    Bytes source(8 * 4 * 3);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i);
    Bytes destination(10 * 4 * 3, 0xEE);
    PixelConverter converter = NewConverter();
    ImageDesc src = MakeImageDesc(source.data(), 96, Row("R888.R-G-B"), 8, 4, 0);
    // The requested 10 x 9 would need 270 bytes and only 120 are offered. The call succeeds
    // because capacity is compared with the clipped size, 54 bytes.
    ImageDesc dst = MakeImageDesc(destination.data(), 120, Row("R888.R-G-B"), 10, 9, 0);
    dst.x = 2;
    dst.y = 1;
    // Width is min(10, 8 - 2) = 6 and height min(9, 4 - 1) = 3, at three bytes a pixel.
    EXPECT_EQ(ConvertImage(&converter, &src, &dst), 6 * 3 * 3);
    EXPECT_EQ(dst.width, 6);
    EXPECT_EQ(dst.height, 3);
    EXPECT_EQ(dst.pitch, 18);
    EXPECT_EQ(src.pitch, 24);
    // Each output line is read one source line further down, at 24 bytes a line, and two pixels,
    // or 6 bytes, to the right.
    for (int y = 0; y < 3; ++y)
        for (int b = 0; b < 18; ++b)
            EXPECT_EQ(destination[y * 18 + b], source[(y + 1) * 24 + 6 + b]) << y << "," << b;
    EXPECT_EQ(destination[54], 0xEE);
}

// A refusal must come before the first write, so each case checks for a result of 0 and a
// destination that is still all AAh. The cases lack room, name no known format, have an unusable
// pitch or leave no area to convert.
TEST(ConvertImage, RefusesWithoutWriting) {
    const struct {
        const char* what;
        const char* toName;
        int to;
        // capacityShort is taken off the exact image size, so 1 offers a single byte too little. A
        // pitch of 0 means that it is worked out from the width, and x is the start column in the
        // source.
        int32_t width, height, capacityShort, pitch, x;
    } kCases[] = {
        {"capacity one short, R565", nullptr, 5, 4, 4, 1, 0, 0},
        {"capacity one short, R666 stream", nullptr, 8, 3, 3, 1, 0, 0},
        {"capacity one short, Y420", nullptr, 54, 3, 3, 1, 0, 0},
        {"capacity one short, Y422 planar", nullptr, 49, 3, 3, 1, 0, 0},
        {"capacity one short, Y411", nullptr, 41, 3, 1, 1, 0, 0},
        {"index past the table", nullptr, 69, 2, 2, 0, 0, 0},
        {"negative index", nullptr, -1, 2, 2, 0, 0, 0},
        {"unknown name", "R000.RGB", 5, 2, 2, 0, 0, 0},
        {"negative pitch", nullptr, 5, 2, 2, 0, -4, 0},
        {"wide pitch beyond the capacity", nullptr, 5, 2, 2, 0, 6, 0},
        {"nothing left after clipping", nullptr, 5, 2, 2, 0, 0, 4},
    };
    for (const auto& c : kCases) {
        Bytes source(4 * 4 * 3, 0x55);
        Bytes destination(256, 0xAA);
        PixelConverter converter = NewConverter();
        ImageDesc src = MakeImageDesc(source.data(), 48, Row("R888.R-G-B"), 4, 4, 0);
        // PixelFormatImageSize is asked only about rows that exist; the bad indexes get an
        // arbitrary 16 bytes, enough for the refusal to be about the format.
        const int32_t size =
            c.to >= 0 && c.to < 69 ? PixelFormatImageSize(c.to, c.width, c.height) : 16;
        ImageDesc dst =
            MakeImageDesc(destination.data(), size - c.capacityShort, c.to, c.width, c.height, 0);
        // Null for most cases, which leaves the index in charge. The unknown name is paired with a
        // valid index and must still be refused.
        dst.formatName = c.toName;
        dst.pitch = c.pitch;
        dst.x = c.x;
        // Starts at -1 so that the 0 checked below can only come from the call.
        int32_t result = -1;
        // Captured only to keep any message off the test's output; its text is not examined.
        Captured([&] { result = ConvertImage(&converter, &src, &dst); });
        EXPECT_EQ(result, 0) << c.what;
        EXPECT_EQ(destination, Bytes(256, 0xAA)) << c.what;
    }
    // The source's own format is checked too.
    Bytes destination(16, 0xAA);
    PixelConverter converter = NewConverter();
    // Here the destination is valid and the source index is past the table, so both descriptors
    // must be checked.
    ImageDesc src = MakeImageDesc(destination.data(), 16, 70, 2, 2, 0);
    ImageDesc dst = MakeImageDesc(destination.data(), 16, 5, 2, 2, 0);
    EXPECT_EQ(ConvertImage(&converter, &src, &dst), 0);
    // A name resolves and is written back.
    Bytes picture(12, 0);
    src = MakeImageDesc(picture.data(), 12, 0, 2, 2, 0);
    src.formatName = "r888.r-g-b";
    dst.formatName = "R565.RGB";
    dst.formatIndex = 0;
    // Both descriptors start with index 0, but the names win: 2 x 2 pixels at two bytes give 8,
    // and the found indexes replace the zeros.
    EXPECT_EQ(ConvertImage(&converter, &src, &dst), 8);
    EXPECT_EQ(src.formatIndex, 29);
    EXPECT_EQ(dst.formatIndex, 5);
}

// A pitch larger than the line is accepted as long as the lines fit: two lines at 10 bytes take
// exactly the 20 available.
TEST(ConvertImage, WidePitchWithRoomForIt) {
    Bytes source = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Bytes destination(20, 0xEE);
    PixelConverter converter = NewConverter();
    ImageDesc src = MakeImageDesc(source.data(), 12, Row("R888.R-G-B"), 2, 2, 0);
    ImageDesc dst = MakeImageDesc(destination.data(), 20, Row("R888.R-G-B"), 2, 2, 0);
    dst.pitch = 10;
    // Counts the pixel bytes, 6 for each line, and not the four gap bytes after it, which keep
    // their EEh.
    EXPECT_EQ(ConvertImage(&converter, &src, &dst), 12);
    EXPECT_EQ(destination, (Bytes{1, 2, 3, 4,  5,  6,  0xEE, 0xEE, 0xEE, 0xEE,
                                  7, 8, 9, 10, 11, 12, 0xEE, 0xEE, 0xEE, 0xEE}));
}

// Every row, at awkward sizes: the destination is written only inside its
// imageSize, and the source is read only inside its own.
struct Access {
    // The limits start reversed, so the first recorded access sets both of them.
    uint32_t lowest = UINT32_MAX, highest = 0;
    const uint8_t* bytes = nullptr;
};
// An accessor is a plain function without a context argument, so what it needs and what it learns
// must live in a global.
Access gAccess;

// Notes the range of addresses used and serves reads from gAccess.bytes, which stands at address
// 1000h. Writes are recorded but not stored.
void RecordingAccessor(uint32_t address, uint32_t, int bits, const char* op, uint32_t* result) {
    // The last byte of the unit and not its start, so a 16-bit access at the final byte of an
    // image counts as one byte too far.
    const uint32_t last = address + static_cast<uint32_t>(bits / 8) - 1;
    gAccess.lowest = std::min(gAccess.lowest, address);
    gAccess.highest = std::max(gAccess.highest, last);
    if (op[0] == 'R') {
        // Collected from the highest byte down, which makes the lowest address the least
        // significant byte.
        uint32_t v = 0;
        for (int i = bits / 8 - 1; i >= 0; --i)
            v = v << 8 | gAccess.bytes[address - 0x1000 + static_cast<uint32_t>(i)];
        *result = v;
    }
}

// Runs each table row at sizes that do not divide evenly into pairs, quads or bytes. Writing is
// checked with filled margins around the destination, reading with an accessor that records
// addresses, because a stray read leaves no mark in memory.
TEST(ConvertImage, EveryRowStaysInsideItsImage) {
    const Bytes picture = Y444Picture(16, 16); // 768 bytes
    for (int row = 0; row < PixelFormatCount(); ++row) {
        for (auto [w, h] : {std::pair{1, 1}, std::pair{3, 3}, std::pair{5, 1}, std::pair{7, 2},
                            std::pair{2, 5}}) {
            const int32_t size = PixelFormatImageSize(row, w, h);
            Bytes destination(static_cast<size_t>(size) + 32, 0xAA);
            PixelConverter converter = NewConverter();
            // The picture is larger than needed; each size uses only its first 3 * w * h bytes,
            // since the pitch follows from w.
            ImageDesc src = MakeImageDesc(const_cast<uint8_t*>(picture.data()), 768,
                                          Row("Y444.Y-U-V"), w, h, 0);
            ImageDesc dst = MakeImageDesc(destination.data() + 16, size, row, w, h, 0);
            // Odd sizes print padding warnings, which are expected; only an error message counts
            // as a failure.
            ASSERT_EQ(Captured([&] {
                          EXPECT_EQ(ConvertImage(&converter, &src, &dst), size);
                      }).find("ERROR"),
                      std::string::npos);
            for (int i = 0; i < 16; ++i)
                ASSERT_EQ(destination[i], 0xAA)
                    << PixelFormatTable[row].name << " " << w << "x" << h;
            for (size_t i = 16 + static_cast<size_t>(size); i < destination.size(); ++i)
                ASSERT_EQ(destination[i], 0xAA)
                    << PixelFormatTable[row].name << " " << w << "x" << h;

            // Read it back through an accessor that records the addresses.
            gAccess = Access{};
            // The image just written becomes the memory behind the accessor, so the second
            // conversion reads real data.
            gAccess.bytes = destination.data() + 16;
            Bytes back(static_cast<size_t>(3 * w * h), 0);
            // 1000h is no real pointer, only the base from which addresses are computed. Capacity
            // is 0 because there is no plain buffer, and the conversion must work nevertheless.
            ImageDesc from =
                MakeImageDesc(reinterpret_cast<uint8_t*>(uintptr_t{0x1000}), 0, row, w, h, 0);
            from.accessor = RecordingAccessor;
            ImageDesc to = MakeImageDesc(back.data(), static_cast<int32_t>(back.size()),
                                         Row("Y444.Y-U-V"), w, h, 0);
            EXPECT_GT(ConvertImage(&converter, &from, &to), 0);
            EXPECT_GE(gAccess.lowest, 0x1000u) << PixelFormatTable[row].name;
            EXPECT_LT(gAccess.highest, 0x1000u + static_cast<uint32_t>(size))
                << PixelFormatTable[row].name << " " << w << "x" << h;
        }
    }
}

// ---- the accessor path -------------------------------------------------------

struct AccessRecord {
    // One call of the accessor. Comparing whole lists checks the addresses, widths and operations
    // and also their order.
    uint32_t address, value;
    int bits;
    std::string op;
    bool operator==(const AccessRecord&) const = default;
};
std::vector<AccessRecord> gRecords;
// Stands for the memory at address 2000h and must be cleared between cases, since the AND and OR
// operations build on what it holds.
uint8_t gMemory[64];

// Logs the call, then carries it out on gMemory. The first letter is enough to tell the operations
// apart. A read returns before the store at the end, while the others fall through to it.
void MemoryAccessor(uint32_t address, uint32_t value, int bits, const char* op, uint32_t* result) {
    gRecords.push_back({address, value, bits, op});
    uint8_t* at = gMemory + (address - 0x2000);
    const int n = bits / 8;
    // The old unit is assembled before the operation is known, because reads return it and AND and
    // OR combine it with the new value.
    uint32_t unit = 0;
    for (int i = n - 1; i >= 0; --i)
        unit = unit << 8 | at[i];
    switch (op[0]) {
    case 'R':
        *result = unit;
        return;
    case 'W':
        unit = value;
        break;
    case 'A':
        unit &= value;
        break;
    case 'O':
        unit |= value;
        break;
    }
    for (int i = 0; i < n; ++i)
        at[i] = static_cast<uint8_t>(unit >> (8 * i));
}

// The width of each access is part of a row's contract, since memory behind an accessor may react
// to it. "R565.RGB" goes out as one 16-bit write, while "R565.RG-gB" becomes two byte writes with
// the higher address first. In "R444.GB-R" two pixels share a byte, so the first pixel clears its
// half with AND F0h and adds its red with OR 0Ch, which keeps the neighbour's half.
TEST(ConvertAccessor, UnitAccessesFollowTheRow) {
    const struct {
        const char* format;
        int x;
        std::vector<AccessRecord> writes;
    } kCases[] = {
        {"R565.RGB", 1, {{0x2002, 0xCB26, 16, "WR"}}},
        {"R565.RG-gB", 0, {{0x2001, 0x26, 8, "WR"}, {0x2000, 0xCB, 8, "WR"}}},
        {"R888.xRGB", 1, {{0x2004, 0xC86432, 32, "WR"}}},
        {"ARGB8888.ARGB", 0, {{0x2000, 0x80C86432, 32, "WR"}}},
        {"R888.xR-GB", 0, {{0x2000, 0x00C8, 16, "WR"}, {0x2002, 0x6432, 16, "WR"}}},
        {"R888.R-G-B",
         1,
         {{0x2003, 0xC8, 8, "WR"}, {0x2004, 0x64, 8, "WR"}, {0x2005, 0x32, 8, "WR"}}},
        {"R444.GB-R",
         0,
         {{0x2000, 0x63, 8, "WR"}, {0x2001, 0xF0, 8, "AND"}, {0x2001, 0x0C, 8, "OR"}}},
        {"Y422.UY-VY",
         1,
         {{0x2002, 0x7C, 8, "WR"}, {0x2001, 0xD7, 8, "WR"}, {0x2003, 0x36, 8, "WR"}}},
    };
    for (const auto& c : kCases) {
        memset(gMemory, 0, sizeof gMemory);
        gRecords.clear();
        ImageDesc desc =
            MakeImageDesc(reinterpret_cast<uint8_t*>(uintptr_t{0x2000}), 0, Row(c.format), 2, 2, 0);
        desc.accessor = MemoryAccessor;
        WritePixelArgb(DrawConverter(), c.x, 0, &desc, 0x80C86432);
        EXPECT_EQ(gRecords, c.writes) << c.format;
        // The write's records go, so the list afterwards holds only what the read did, and a read
        // must not modify memory.
        gRecords.clear();
        const uint32_t back = ReadPixelArgb(FileConverter(), c.x, 0, &desc);
        EXPECT_NE(back, 0u) << c.format;
        for (const AccessRecord& r : gRecords)
            EXPECT_EQ(r.op, "RD") << c.format;
    }
    // DRAW addresses display memory without clipping: a YUV row still skips
    // pixels to the right of the image, an RGB row does not.
    gRecords.clear();
    ImageDesc desc =
        MakeImageDesc(reinterpret_cast<uint8_t*>(uintptr_t{0x2000}), 0, Row("Y422.UY-VY"), 2, 2, 0);
    desc.accessor = MemoryAccessor;
    // Column 2 is the first one outside a width of 2. For the YUV row no access at all may happen.
    WritePixelArgb(DrawConverter(), 2, 0, &desc, 0xFFFFFF);
    EXPECT_TRUE(gRecords.empty());
    desc.formatIndex = Row("R565.RGB");
    WritePixelArgb(DrawConverter(), 2, 0, &desc, 0xFFFFFF);
    // Column 2 at two bytes a pixel is 2004h, which is also the start of the next line; the write
    // goes through regardless.
    EXPECT_EQ(gRecords, (std::vector<AccessRecord>{{0x2004, 0xFFFF, 16, "WR"}}));
}

// Checks the starting state that other tests count on, and that the two shared converters are
// separate objects, so that a standard set on one does not affect the other.
TEST(ConvertConverter, InstancesStartOnBt601) {
    for (PixelConverter* c : {FileConverter(), DrawConverter()}) {
        EXPECT_EQ(c->standard, BT601);
        EXPECT_TRUE(c->pointSampleChroma);
        EXPECT_EQ(c->formatCount, 69);
        EXPECT_EQ(c->table, PixelFormatTable);
    }
    EXPECT_NE(FileConverter(), DrawConverter());
    PixelConverter fresh = NewConverter();
    EXPECT_EQ(fresh.source.data, nullptr);
    EXPECT_EQ(fresh.sourceBytesPerPixel, 0.0);
    // The single range argument 3 is split into its two bits, one for studio range and one for
    // unsigned chroma. The pitch stays 0 until a call works it out, and without a name or an
    // accessor the index and the plain buffer are used.
    ImageDesc d = MakeImageDesc(nullptr, 10, 5, 3, 4, 3);
    EXPECT_EQ(d.pitch, 0);
    EXPECT_EQ(d.studioRange, 1);
    EXPECT_EQ(d.chromaUnsigned, 1);
    EXPECT_EQ(d.accessor, nullptr);
    EXPECT_EQ(d.formatName, nullptr);
}

} // namespace
