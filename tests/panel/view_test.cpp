/*
 * Checks cropping, scaling, terminal drawing, change hashing and memory ranges against results
 * worked out by hand. The crop and scale tests use frames whose pixels hold their own indices, so
 * an expected list names exactly the source pixels that must come through. The other tests build
 * their small inputs in place.
 */
#include "panel/view.h"

#include <gtest/gtest.h>

namespace {

// Pixel (x, y) holds y * width + x: at width 8, pixel (2, 1) is 10.
PanelFrame Numbered(uint32_t width, uint32_t height) {
    PanelFrame f;
    f.width = width;
    f.height = height;
    for (uint32_t i = 0; i < width * height; ++i)
        f.pixels.push_back(i);
    return f;
}

TEST(PanelViewTest, RegionsCutInsideThePanelOnly) {
    const PanelFrame frame = Numbered(8, 6);
    PanelFrame part;
    std::string error;
    ASSERT_TRUE(CropFrame(frame, {2, 1, 3, 2}, &part, &error));
    EXPECT_EQ(part.width, 3u);
    EXPECT_EQ(part.height, 2u);
    EXPECT_EQ(part.pixels, (std::vector<uint32_t>{10, 11, 12, 18, 19, 20}));
    ASSERT_TRUE(CropFrame(frame, {}, &part, &error)); // no region: the whole panel
    EXPECT_EQ(part.pixels, frame.pixels);
    // Past the right edge (6 + 3 > 8), past the bottom (5 + 2 > 6), a width without a height, and
    // an x whose 32-bit sum with the width wraps to 1.
    const PanelRegion outside[] = {{6, 0, 3, 1}, {0, 5, 1, 2}, {0, 0, 1, 0}, {0xFFFFFFFF, 0, 2, 1}};
    for (const PanelRegion& r : outside) {
        EXPECT_FALSE(CropFrame(frame, r, &part, &error)) << r.x << "," << r.y;
        EXPECT_NE(error.find("does not lie inside the 8 x 6 panel"), std::string::npos) << error;
    }
}

TEST(PanelViewTest, ScalingTakesTheNearestPixel) {
    const PanelFrame frame = Numbered(2, 2);
    PanelFrame big, small;
    ScaleFrame(frame, 4, 4, &big);
    EXPECT_EQ(big.pixels, (std::vector<uint32_t>{0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3}));
    // Each target column spans two source columns and the single row spans four; the first of each
    // is taken, giving 0 and 2.
    ScaleFrame(Numbered(4, 4), 2, 1, &small);
    EXPECT_EQ(small.pixels, (std::vector<uint32_t>{0, 2}));
}

// Upper pixel as foreground, lower as background of an upper-half block;
// colours are sent only where they change; an odd last row has black below.
TEST(PanelViewTest, CellsCarryTwoPixelRows) {
    PanelFrame f;
    f.width = 2;
    f.height = 3;
    f.pixels = {0xFF0000, 0xFF0000, 0x0000FF, 0x00FF00, 0x123456, 0x123456};
    const std::string cells = RenderCells(f);
    const std::string block = "\xE2\x96\x80";
    EXPECT_EQ(cells, "\x1b[1;1H\x1b[38;2;255;0;0m\x1b[48;2;0;0;255m" + block +
                         "\x1b[48;2;0;255;0m" + block + "\x1b[0m" +
                         "\x1b[2;1H\x1b[38;2;18;52;86m\x1b[48;2;0;0;0m" + block + block +
                         "\x1b[0m");
}

TEST(PanelViewTest, ChangeSignalSeesEveryByte) {
    std::vector<uint8_t> data(1003, 7);
    const uint64_t base = HashBytes(0, data.data(), data.size());
    // 1003 is no multiple of 8, so the last two offsets lie in the tail that a loop over 8-byte
    // words would leave over.
    for (size_t at : {size_t{0}, size_t{500}, size_t{1001}, size_t{1002}}) {
        data[at] ^= 1;
        EXPECT_NE(HashBytes(0, data.data(), data.size()), base) << at;
        data[at] ^= 1;
    }
    EXPECT_EQ(HashBytes(0, data.data(), data.size()), base);
}

// The signal covers what enabled windows read, clipped to display memory.
TEST(PanelViewTest, UsedMemoryCoversEnabledWindows) {
    PanelSettings s;
    s.main1.enabled = true;
    s.main1.address = 0x100;
    s.main1.window.stride = 64;
    s.main1.window.imageY = 2;
    s.main1.window.imageHeight = 8;
    s.pip.enabled = true;
    s.pip.address = 0x2000;
    s.pip.window.stride = 1024;
    s.pip.window.imageHeight = 100;
    s.main2.address = 0; // disabled
    const auto areas = UsedMemory(s, 0x3000);
    ASSERT_EQ(areas.size(), 2u);
    // Rows above imageY count too: 2 + 8 rows of stride 64.
    EXPECT_EQ(areas[0], (std::pair<size_t, size_t>{0x100, 64 * 10 * 2}));
    // 1024 * 100 * 2 bytes would run past 0x3000, so only the 0x1000 bytes up to there remain.
    EXPECT_EQ(areas[1], (std::pair<size_t, size_t>{0x2000, 0x1000}));
}

} // namespace
