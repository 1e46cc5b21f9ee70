#include "display/draw_target.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "display/font8x8.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kPaper = 0x123456; // what the canvas holds before drawing

// A plain "R888.xRGB" canvas made the draw target.
struct Canvas {
    int32_t width, height;
    std::vector<uint32_t> pixels;

    Canvas(int32_t w, int32_t h) : width(w), height(h), pixels(static_cast<size_t>(w * h), kPaper) {
        ImageDesc target = MakeImageDesc(reinterpret_cast<uint8_t*>(pixels.data()),
                                         static_cast<int32_t>(pixels.size() * 4),
                                         FindPixelFormat("R888.xRGB"), w, h, 0);
        SetDrawTarget(target);
    }
    uint32_t At(int x, int y) const {
        return pixels[static_cast<size_t>(y * width + x)] & 0xFFFFFF;
    }
};

bool GlyphBit(char c, int column, int row) {
    return (FontGlyph(c)[row] & (0x80u >> column)) != 0;
}

TEST(FontTest, CapitalAIsTheDocumentedGlyphAndBlankIsEmpty) {
    const uint8_t a[8] = {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00};
    for (int row = 0; row < 8; ++row) {
        EXPECT_EQ(FontGlyph('A')[row], a[row]) << row;
        EXPECT_EQ(FontGlyph(' ')[row], 0) << row;
    }
}

TEST(FontTest, EveryPrintableCodeHasItsOwnVisibleGlyph) {
    std::set<std::string> seen;
    for (int code = 33; code <= kFontLastCode; ++code) {
        const uint8_t* glyph = FontGlyph(code);
        ASSERT_NE(glyph, nullptr) << code;
        const std::string rows(glyph, glyph + kFontCellSize);
        EXPECT_NE(rows, std::string(kFontCellSize, '\0')) << "code " << code << " is blank";
        EXPECT_TRUE(seen.insert(rows).second) << "code " << code << " repeats another glyph";
    }
    EXPECT_EQ(FontGlyph(31), nullptr);
    EXPECT_EQ(FontGlyph(128), nullptr);
}

TEST(DrawTextTest, GlyphBitsPlotForegroundAndClearBitsBackground) {
    Canvas canvas(20, 12);
    DrawText(2, 3, "A", kWhite, kBlue);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool inCell = x >= 2 && x < 10 && y >= 3 && y < 11;
            const uint32_t expected = !inCell                       ? kPaper
                                      : GlyphBit('A', x - 2, y - 3) ? kWhite
                                                                    : kBlue;
            ASSERT_EQ(canvas.At(x, y), expected) << x << "," << y;
        }
}

TEST(DrawTextTest, EqualColoursLeaveClearBitsAlone) {
    Canvas canvas(8, 8);
    DrawText(0, 0, "A", kWhite, kWhite);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(canvas.At(x, y), GlyphBit('A', x, y) ? kWhite : kPaper) << x << "," << y;
}

// Pen movement: each case draws `text` and expects glyph `c` with its cell
// at (x, y), nothing anywhere else but the other listed cells.
struct PenCase {
    const char* text;
    struct Cell {
        char c;
        int x, y;
    } cells[2];
};

class DrawTextPenTest : public testing::TestWithParam<PenCase> {};

TEST_P(DrawTextPenTest, CellsLandWherePenMovesSay) {
    const PenCase& test = GetParam();
    Canvas expected(32, 24);
    for (const PenCase::Cell& cell : test.cells)
        if (cell.c) DrawText(cell.x, cell.y, std::string(1, cell.c).c_str(), kWhite, kBlue);
    Canvas actual(32, 24);
    DrawText(4, 0, test.text, kWhite, kBlue);
    EXPECT_EQ(actual.pixels, expected.pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Pen, DrawTextPenTest,
    testing::Values(PenCase{"AB", {{'A', 4, 0}, {'B', 12, 0}}},
                    // A line feed returns to the starting x, one cell lower.
                    PenCase{"A\nB", {{'A', 4, 0}, {'B', 4, 8}}},
                    // Codes without a glyph are skipped without moving the pen.
                    PenCase{"\tA\x80\x1f"
                            "B",
                            {{'A', 4, 0}, {'B', 12, 0}}},
                    PenCase{"\n\nZ", {{'Z', 4, 16}, {0, 0, 0}}}));

TEST(DrawTextTest, TextOffTheCanvasNeverWritesOutsideIt) {
    // The draw target's capacity bounds a plain buffer: a glyph partly left
    // of or below the canvas writes only its pixels that fall inside.
    std::vector<uint32_t> guarded(3 * 16 + 2, 0xABCDEF);
    ImageDesc target = MakeImageDesc(reinterpret_cast<uint8_t*>(guarded.data() + 1), 16 * 3 * 4,
                                     FindPixelFormat("R888.xRGB"), 16, 3, 0);
    SetDrawTarget(target);
    DrawText(-4, 1, "AW", kWhite, kBlue);
    DrawText(0, -100, "A", kWhite, kBlue);
    EXPECT_EQ(guarded.front(), 0xABCDEFu);
    EXPECT_EQ(guarded.back(), 0xABCDEFu);
    // Row 1 of the target holds glyph row 0: A's column 4 lands at x = 0.
    EXPECT_EQ(guarded[1 + 16 + 0] & 0xFFFFFF, GlyphBit('A', 4, 0) ? kWhite : kBlue);
}

TEST(PlotPixelTest, APlainPictureEndsAtItsEdges) {
    // Past the right edge is the next row's start in memory: not drawn there.
    std::vector<uint32_t> pixels(16 * 3, 0xABCDEF);
    SetDrawTarget(MakeImageDesc(reinterpret_cast<uint8_t*>(pixels.data()), 16 * 3 * 4,
                                FindPixelFormat("R888.xRGB"), 16, 3, 0));
    for (const auto& [x, y] : {std::pair{16, 0}, {-1, 1}, {0, 3}, {0, -1}})
        PlotPixel(x, y, kWhite);
    EXPECT_EQ(pixels, std::vector<uint32_t>(16 * 3, 0xABCDEF));
    // An empty target takes nothing.
    SetDrawTarget(ImageDesc{});
    PlotPixel(0, 0, kWhite);
}

TEST(PlotPixelTest, WritesInTheTargetFormat) {
    uint16_t pixels[4] = {};
    SetDrawTarget(MakeImageDesc(reinterpret_cast<uint8_t*>(pixels), sizeof pixels,
                                FindPixelFormat("R565.RGB"), 2, 2, 0));
    PlotPixel(1, 1, 0x00FF00);
    PlotPixel(0, 1, 0xFF0000);
    EXPECT_EQ(pixels[3], 0x07E0);
    EXPECT_EQ(pixels[2], 0xF800);
    EXPECT_EQ(pixels[0], 0);
}

// Every unit access of a plotted pixel goes through the target's accessor.
std::vector<std::string> gAccesses;
void RecordAccess(uint32_t address, uint32_t value, int bits, const char* op, uint32_t* result) {
    gAccesses.push_back(std::string(op) + " " + std::to_string(address) + " " +
                        std::to_string(value) + " " + std::to_string(bits));
    *result = 0;
}

TEST(PlotPixelTest, GoesThroughTheAccessorAtTheTargetAddress) {
    ImageDesc target = MakeImageDesc(reinterpret_cast<uint8_t*>(uintptr_t{0x1000}), 0,
                                     FindPixelFormat("R565.RGB"), 10, 10, 0);
    target.pitch = 20;
    target.accessor = RecordAccess;
    SetDrawTarget(target);
    gAccesses.clear();
    PlotPixel(3, 2, 0x0000FF);
    ASSERT_EQ(gAccesses.size(), 1u);
    EXPECT_EQ(gAccesses[0], "WR " + std::to_string(0x1000 + 2 * 20 + 3 * 2) + " 31 16");
}

} // namespace
