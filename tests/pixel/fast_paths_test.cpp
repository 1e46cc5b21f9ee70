// The hand-made loops must give exactly the table-driven loop's bytes.
#include "pixel/fast_paths.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pixel/convert.h"
#include "platform/console.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One conversion: width and height size the destination, x and y go into its descriptor, and the
// ranges belong to the source and destination side respectively.
struct Case {
    const char* from;
    const char* to;
    int32_t sourceWidth, sourceHeight;
    int32_t width, height, x, y;
    int fromRange, toRange;
    int32_t standard;
};

std::string Describe(const Case& c) {
    return std::string(c.from) + " -> " + c.to + " " + std::to_string(c.width) + "x" +
           std::to_string(c.height) + "+" + std::to_string(c.x) + "+" + std::to_string(c.y) +
           " ranges " + std::to_string(c.fromRange) + "/" + std::to_string(c.toRange) +
           " standard " + std::to_string(c.standard);
}

// The destination bytes (with a guard band either side) and the result.
Bytes Run(const Case& c, const Bytes& source, bool fast, int32_t* result) {
    // The size comes from the destination format, so two runs of one case return vectors of equal
    // length and can be compared byte by byte.
    const int toRow = FindPixelFormat(c.to);
    const int32_t size = PixelFormatImageSize(toRow, c.width, c.height);
    // The 64 extra bytes are 32 before and 32 after the image. A stray write there by only one of
    // the two loops shows up as a difference.
    Bytes out(static_cast<size_t>(size) + 64, 0xA5);
    PixelConverter converter;
    // A new converter for each run, so nothing set up by the fast run can carry over into the
    // table run.
    InitPixelConverter(&converter);
    SetYuvStandard(&converter, c.standard);
    // The descriptor wants a mutable pointer, hence the cast. The source has to stay unchanged,
    // because both runs of a case read the same bytes.
    ImageDesc src =
        MakeImageDesc(const_cast<uint8_t*>(source.data()), static_cast<int32_t>(source.size()),
                      FindPixelFormat(c.from), c.sourceWidth, c.sourceHeight, c.fromRange);
    ImageDesc dst = MakeImageDesc(out.data() + 32, size, toRow, c.width, c.height, c.toRange);
    dst.x = c.x;
    dst.y = c.y;
    // The switch is not part of the converter, so it is set just before the conversion and turned
    // on again below for whatever runs next.
    pixel::EnableFastPaths(fast);
    std::string printed;
    // Catches anything the conversion prints, which would otherwise mix with the test's own
    // output.
    ConsoleUseMemory("", &printed);
    *result = ConvertImage(&converter, &src, &dst);
    // Takes the console off `printed` before that string goes out of scope.
    ConsoleUseFds(0, 1);
    pixel::EnableFastPaths(true);
    return out;
}

void ExpectSameBytes(const Case& c, const Bytes& source) {
    int32_t fastResult = 0, tableResult = 0;
    const Bytes fast = Run(c, source, true, &fastResult);
    const Bytes table = Run(c, source, false, &tableResult);
    EXPECT_EQ(fastResult, tableResult) << Describe(c);
    // Two refusals would also agree and leave both buffers at 0xA5, so the result must be positive
    // for the comparison to mean anything.
    EXPECT_GT(tableResult, 0) << Describe(c);
    if (fast == table) return;
    size_t at = 0;
    // Needs no bounds check: the vectors have equal length and are known to differ.
    while (fast[at] == table[at])
        ++at;
    // Taking off the 32 guard bytes makes offset 0 the first byte of the image.
    ADD_FAILURE() << Describe(c) << ": first difference at byte " << at - 32 << ": fast "
                  << int{fast[at]} << ", table " << int{table[at]};
}

// The same seed gives the same bytes on every run, so a failing case can be repeated.
Bytes RandomBytes(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(n);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

const char* const kPackedY422[] = {"Y422.UY-VY",   "Y422.VY-UY",   "Y422.YU-YV",   "Y422.YV-YU",
                                   "Y422.Y-U-Y-V", "Y422.Y-V-Y-U", "Y422.U-Y-V-Y", "Y422.V-Y-U-Y"};

// Sizes around the loops' 8- and 16-pixel steps, odd ones, and rectangles
// that start inside a larger source.
struct Shape {
    int32_t sourceWidth, sourceHeight, width, height, x, y;
};
// 15 and 17 sit on either side of a 16-pixel step, and 37 leaves 5 pixels after four 8-pixel
// steps. The last two reach beyond the source: 3 + 40 columns of 40, and a 30 x 9 target from a 24
// x 2 source.
const Shape kShapes[] = {{64, 3, 64, 3, 0, 0}, {37, 5, 37, 5, 0, 0}, {1, 1, 1, 1, 0, 0},
                         {15, 2, 15, 2, 0, 0}, {17, 3, 17, 3, 0, 0}, {33, 4, 20, 3, 6, 1},
                         {40, 4, 40, 2, 3, 2}, {24, 2, 30, 9, 0, 0}};

TEST(ConvertFastPath, RgbPairsMatchTheTable) {
    unsigned seed = 1;
    for (const Shape& s : kShapes)
        for (auto [from, to] :
             {std::pair{"R888.R-G-B", "R565.RGB"}, std::pair{"R565.RGB", "R888.R-G-B"},
              std::pair{"R888.xRGB", "R565.RGB"}}) {
            const Case c{from, to, s.sourceWidth, s.sourceHeight, s.width, s.height, s.x, s.y,
                         0,    0,  BT601};
            // The source buffer is sized by the source format, since bytes per pixel differ
            // between the pairs.
            const int row = FindPixelFormat(from);
            ExpectSameBytes(c, RandomBytes(static_cast<size_t>(PixelFormatImageSize(
                                               row, s.sourceWidth, s.sourceHeight)),
                                           seed++));
        }
}

TEST(ConvertFastPath, Yuv422PairsMatchTheTableInEveryRangeAndStandard) {
    unsigned seed = 100;
    for (const char* y422 : kPackedY422)
        for (int range = 0; range < 4; ++range)
            for (int32_t standard = BT709; standard <= SMPTE240M; ++standard)
                for (const Shape& s : kShapes) {
                    // The swept range applies to the Y422 side in both directions: it is the
                    // target range here and the source range in `back`, while the RGB side keeps
                    // 0.
                    const Case there{
                        "R888.R-G-B", y422, s.sourceWidth, s.sourceHeight, s.width, s.height, s.x,
                        s.y,          0,    range,         standard};
                    ExpectSameBytes(
                        there, RandomBytes(static_cast<size_t>(3 * s.sourceWidth * s.sourceHeight),
                                           seed++));
                    const int row = FindPixelFormat(y422);
                    const Case back{y422,     "R888.R-G-B", s.sourceWidth, s.sourceHeight, s.width,
                                    s.height, s.x,          s.y,           range,          0,
                                    standard};
                    ExpectSameBytes(back, RandomBytes(static_cast<size_t>(PixelFormatImageSize(
                                                          row, s.sourceWidth, s.sourceHeight)),
                                                      seed++));
                }
}

// Pictures whose colour sums land exactly on whole numbers: black, white,
// greys, primaries, neutral chroma.
TEST(ConvertFastPath, FlatColoursMatchTheTable) {
    // 256 greys, then 11 colours of 32 pixels each: 608 pixels. A run of 32 fills whole 16-pixel
    // steps with one colour, while the greys change at each pixel.
    Bytes rgb;
    for (int v = 0; v < 256; ++v)
        rgb.insert(rgb.end(), {uint8_t(v), uint8_t(v), uint8_t(v)});
    for (uint32_t c : {0x000000u, 0xFFFFFFu, 0xFF0000u, 0x00FF00u, 0x0000FFu, 0x808080u, 0xFFFF00u,
                       0x00FFFFu, 0xFF00FFu, 0x101010u, 0xEBEBEBu})
        for (int k = 0; k < 32; ++k)
            rgb.insert(rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    const int32_t pixels = static_cast<int32_t>(rgb.size() / 3);
    Bytes yuv; // every luma with neutral chroma (signed 0 and offset 128), then extremes
    for (int v = 0; v < 256; ++v)
        yuv.insert(yuv.end(), {uint8_t(v), 0, uint8_t(255 - v), 0});
    for (int v = 0; v < 256; ++v)
        yuv.insert(yuv.end(), {uint8_t(v), 128, uint8_t(v), 128});
    // The casts wrap modulo 256, which spreads the values: v = 40 gives 280, stored as 24.
    for (int v = 0; v < 256; v += 5)
        yuv.insert(yuv.end(), {uint8_t(v), uint8_t(v * 7), uint8_t(v), uint8_t(v * 13)});
    // Four bytes hold two pixels: 256 + 256 + 52 groups make 1128 pixels, converted as a single
    // row.
    const int32_t yuvPixels = static_cast<int32_t>(yuv.size() / 2);
    for (int range = 0; range < 4; ++range)
        for (int32_t standard = BT709; standard <= SMPTE240M; ++standard) {
            for (const char* y422 : {"Y422.UY-VY", "Y422.YV-YU"}) {
                ExpectSameBytes(
                    {"R888.R-G-B", y422, pixels, 1, pixels, 1, 0, 0, 0, range, standard}, rgb);
                ExpectSameBytes(
                    {y422, "R888.R-G-B", yuvPixels, 1, yuvPixels, 1, 0, 0, range, 0, standard},
                    yuv);
            }
        }
}

// Every colour once, in the system's setting (BT601, full range, signed
// chroma): 4096 x 4096 pixels.
TEST(ConvertFastPath, EveryColourToYuv422) {
    // Three bytes for each of 2^24 colours. Pixel c has colour c, so the position of a difference
    // tells which colour went wrong.
    Bytes rgb(size_t{3} << 24);
    for (uint32_t c = 0; c < (1u << 24); ++c) {
        rgb[3 * c] = static_cast<uint8_t>(c >> 16);
        rgb[3 * c + 1] = static_cast<uint8_t>(c >> 8);
        rgb[3 * c + 2] = static_cast<uint8_t>(c);
    }
    ExpectSameBytes({"R888.R-G-B", "Y422.UY-VY", 4096, 4096, 4096, 4096, 0, 0, 0, 0, BT601}, rgb);
}

// Every luma with every chroma pair, BT601, full range, signed chroma.
TEST(ConvertFastPath, EveryYuvToRgb) {
    // 2^23 groups of four bytes, two pixels each, fill the 4096 x 4096 picture exactly.
    Bytes yuv(size_t{2} << 24);
    for (uint32_t n = 0; n < (1u << 23); ++n) {
        // The low 16 bits of n are the chroma pair, the rest a luma step. For n = 0x51234 the luma
        // is 5 and the chroma 0x1234, so the bytes are 10, 0x34, 11, 0x12. The two lumas 2 * luma
        // and 2 * luma + 1 together cover 0 to 255.
        const uint32_t chroma = n & 0xFFFF, luma = n >> 16; // luma 0..127
        uint8_t* pair = &yuv[4 * size_t{n}];
        pair[0] = static_cast<uint8_t>(2 * luma);
        pair[1] = static_cast<uint8_t>(chroma);
        pair[2] = static_cast<uint8_t>(2 * luma + 1);
        pair[3] = static_cast<uint8_t>(chroma >> 8);
    }
    ExpectSameBytes({"Y422.UY-VY", "R888.R-G-B", 4096, 4096, 4096, 4096, 0, 0, 0, 0, BT601}, yuv);
}

} // namespace
