#include "panel/compose.h"

#include "display/win.h"
#include "tests/panel/panel_fixture.h"

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kGrey = 0x404040;

struct PixelCase {
    uint32_t x, y, colour;
};

class ComposeTest : public PanelBoardTest {
  protected:
    // A 16 x 8 panel on grey whose windows hold RGB 8:8:8.
    void RgbPanel() {
        Panel(16, 8, kGrey);
        Set("mainformat", 1);
        Set("pip2format", 1);
    }
};

// Each window's pixels land where WIN places the window; the background
// fills what no window covers.
TEST_F(ComposeTest, WindowsLandWhereTheyArePlaced) {
    Panel(32, 16, kGrey);
    Set("mainformat", 1);
    Window("main1", 0, 192, 8, 4, 2, 3);
    Fill888(0, 192, 8, 4, kRed);
    Put(192 * 1 + 3 * 5, kBlue, 3); // image pixel (5, 1)
    PanelFrame f;
    std::string error;
    ASSERT_TRUE(Compose(&f, &error)) << error;
    ASSERT_EQ(f.width, 32u);
    ASSERT_EQ(f.height, 16u);
    const PixelCase cases[] = {
        {0, 0, kGrey}, {2, 3, kRed},  {9, 6, kRed},  {10, 3, kGrey},
        {9, 7, kGrey}, {1, 3, kGrey}, {7, 4, kBlue}, {31, 15, kGrey},
    };
    for (const PixelCase& c : cases)
        EXPECT_EQ(At(f, c.x, c.y), c.colour) << c.x << "," << c.y;
}

// The input formats decode through the conversion engine as WIN reports
// colours: RGB 5:6:5 widened as WIN widens it, YUV as WIN converts it.
TEST_F(ComposeTest, InputFormatsAgreeWithWinColours) {
    Panel(16, 4);
    Window("main1", 0, 64, 4, 2, 0, 0);
    Set("mainformat", 0);
    const uint16_t rgb565[] = {0xF800, 0x07E0, 0x001F, 0x8410, 0x1234};
    for (uint16_t value : rgb565) {
        Fill565(0, 64, 4, 2, value);
        PanelFrame f;
        std::string error;
        ASSERT_TRUE(Compose(&f, &error)) << error;
        EXPECT_EQ(At(f, 1, 1), WidenRgb565(value)) << std::hex << value;
    }
    // YUV 4:2:2 as the words Y0:U and Y1:V (luma in the high byte): two
    // pixels share their chroma.
    Set("mainformat", 2);
    const uint32_t yuv[][3] = {{0x80, 0x80, 0x80}, {0x40, 0x60, 0xC0}, {0xE0, 0x20, 0x90}};
    for (const auto& c : yuv) {
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 4; x += 2)
                Put(y * 64 + 2 * x, c[1] | c[0] << 8 | c[2] << 16 | c[0] << 24, 4);
        PanelFrame f;
        std::string error;
        ASSERT_TRUE(Compose(&f, &error)) << error;
        const uint32_t want = YuvToRgb(c[0] << 16 | c[1] << 8 | c[2]);
        for (int ch = 0; ch <= 16; ch += 8) // rounding may differ by one step
            EXPECT_NEAR(At(f, 2, 1) >> ch & 0xFF, want >> ch & 0xFF, 1) << c[0];
    }
}

// PIP2 over MAIN1, MAIN over PIP2, and PIP2's transparency colour showing
// the layer below.
TEST_F(ComposeTest, LayerModesAndTransparency) {
    RgbPanel();
    Window("main1", 0, 64, 8, 8, 0, 0);
    Fill888(0, 64, 8, 8, kRed);
    Window("pip2", 0x1000, 64, 8, 4, 4, 2);
    Fill888(0x1000, 64, 8, 4, kBlue);
    Put(0x1000 + 64 * 1 + 3 * 1, kGreen, 3); // PIP pixel (1, 1): panel (5, 3)
    struct Case {
        const char* what;
        uint32_t layerMode, transparency;
        uint32_t x, y, colour;
    } const cases[] = {
        {"PIP2 on top", 0, 0, 6, 4, kBlue},
        {"PIP2 on top, outside MAIN1", 0, 0, 10, 4, kBlue},
        {"PIP2 on top, MAIN1 alone", 0, 0, 2, 1, kRed},
        {"MAIN on top", 1, 0, 6, 4, kRed},
        {"MAIN on top, PIP2 beside", 1, 0, 10, 4, kBlue},
        {"transparent pixel shows MAIN1", 0, 1, 5, 3, kRed},
        {"other pixels stay", 0, 1, 6, 3, kBlue},
        {"transparent outside MAIN1 shows background", 0, 1, 10, 3, kBlue},
    };
    for (const Case& c : cases) {
        Set("layermode", c.layerMode);
        Set("pip2trans", c.transparency);
        Set("pip2red", 0);
        Set("pip2green", 0xFF);
        Set("pip2blue", 0);
        PanelFrame f;
        std::string error;
        ASSERT_TRUE(Compose(&f, &error)) << error;
        EXPECT_EQ(At(f, c.x, c.y), c.colour) << c.what;
    }
    // A transparent PIP2 pixel outside every MAIN window shows the background.
    Set("layermode", 0);
    Set("pip2trans", 1);
    Put(0x1000 + 64 * 1 + 3 * 7, kGreen, 3); // panel (11, 3)
    PanelFrame f;
    std::string error;
    ASSERT_TRUE(Compose(&f, &error)) << error;
    EXPECT_EQ(At(f, 11, 3), kGrey);
}

// In the blended mode a MAIN pixel of an enabled key colour is mixed with
// what lies below at its key's ratio, per channel, truncated.
TEST_F(ComposeTest, AlphaKeysBlendAtTheirRatio) {
    Panel(16, 4, 0x102030);
    Set("mainformat", 1);
    Set("pip2format", 1);
    Window("main1", 0, 64, 8, 4, 0, 0);
    Window("pip2", 0x1000, 64, 4, 4, 0, 0);
    Fill888(0x1000, 64, 4, 4, 0x20A0F0);
    const uint32_t key1 = 0xC04000, key2 = 0x00FF80;
    Fill888(0, 64, 8, 4, key1);
    Put(3 * 1, key2, 3); // MAIN pixel (1, 0)
    Put(3 * 2, kRed, 3); // (2, 0): no key colour
    Put(3 * 5, key2, 3); // (5, 0): over the background
    Set("layermode", kLayerBlended);
    Set("alpha1", 1);
    Set("alpha1red", 0xC0);
    Set("alpha1green", 0x40);
    Set("alpha1blue", 0);
    Set("alpha1ratio", 4);
    Set("alpha2", 1);
    Set("alpha2red", 0);
    Set("alpha2green", 0xFF);
    Set("alpha2blue", 0x80);
    Set("alpha2ratio", 12);
    PanelFrame f;
    std::string error;
    ASSERT_TRUE(Compose(&f, &error)) << error;
    const PixelCase cases[] = {
        // (4 * C0 + 12 * 20) / 16 = 48h, (4 * 40 + 12 * A0) / 16 = 88h, 12 * F0 / 16 = B4h
        {0, 0, 0x4888B4},
        // (12 * 0 + 4 * 20) / 16 = 08h, (12 * FF + 4 * A0) / 16 = E7h, (12 * 80 + 4 * F0) / 16 =
        // 9Ch
        {1, 0, 0x08E79C},
        {2, 0, kRed},
        // over the background 102030h: (4 * 10) / 16 = 04h, (12 * FF + 4 * 20) / 16 = C7h,
        // (12 * 80 + 4 * 30) / 16 = 6Ch
        {5, 0, 0x04C76C},
        // key 1 over the background: (4 * C0 + 12 * 10) / 16 = 3Ch, (4 * 40 + 12 * 20) / 16 = 28h,
        // 12 * 30 / 16 = 24h
        {6, 2, 0x3C2824},
    };
    for (const PixelCase& c : cases)
        EXPECT_EQ(At(f, c.x, c.y), c.colour) << c.x << "," << c.y;
    // A disabled key leaves the pixel opaque.
    Set("alpha1", 0);
    ASSERT_TRUE(Compose(&f, &error)) << error;
    EXPECT_EQ(At(f, 0, 0), key1);
}

// MAIN1 lies over MAIN2; doubling repeats memory pixels; PIP2 scales by its
// source step and shows the layer below past its image.
TEST_F(ComposeTest, OverlapDoublingAndScaling) {
    RgbPanel();
    Window("main2", 0x2000, 64, 8, 8, 0, 0);
    Fill888(0x2000, 64, 8, 8, kGreen);
    Window("main1", 0, 64, 2, 2, 0, 0);
    Fill888(0, 64, 2, 2, kRed);
    Put(3, kBlue, 3); // MAIN1 pixel (1, 0)
    Set("main1hdouble", 1);
    Set("main1vdouble", 1);
    PanelFrame f;
    std::string error;
    ASSERT_TRUE(Compose(&f, &error)) << error;
    EXPECT_EQ(At(f, 0, 0), kRed);
    EXPECT_EQ(At(f, 2, 1), kBlue);
    EXPECT_EQ(At(f, 3, 1), kBlue);
    EXPECT_EQ(At(f, 1, 3), kRed);
    EXPECT_EQ(At(f, 4, 0), kGreen); // MAIN2 beside the doubled MAIN1
    EXPECT_EQ(At(f, 9, 0), kGrey);

    // PIP2 at 200 %: 2 x 2 source pixels fill its 4 x 4 window; a window
    // wider than the scaled image shows MAIN2 beyond it.
    Window("pip2", 0x4000, 64, 2, 2, 8, 0);
    Set("pip2winxend", 13);
    Set("pip2winyend", 3);
    Fill888(0x4000, 64, 2, 2, kBlue);
    Put(0x4000 + 64 + 3, kRed, 3); // PIP pixel (1, 1)
    Set("pip2hscale", 512);
    Set("pip2vscale", 512);
    ASSERT_TRUE(Compose(&f, &error)) << error;
    EXPECT_EQ(At(f, 8, 0), kBlue);
    EXPECT_EQ(At(f, 11, 3), kRed);
    EXPECT_EQ(At(f, 10, 2), kRed);
    EXPECT_EQ(At(f, 9, 1), kBlue);
    EXPECT_EQ(At(f, 12, 0), kGrey); // past the scaled image, no MAIN window there
}

// The pseudo-colour mode: a known table and windows of indices.
class PseudoColourTest : public ComposeTest {
  protected:
    static uint32_t TableColour(uint32_t e) { return e << 16 | (255 - e) << 8 | (e * 7 & 0xFF); }
    // Pseudo-colour at `format` (0 1 bpp ... 3 8 bpp) with the table serving
    // the display.
    void Pseudo(uint32_t format) {
        Set("pseudomode", 1);
        Set("pseudoformat", format);
        Set("lut", 1);
    }
    bool ComposeWithTable(PanelFrame* frame, std::string* error) {
        PanelAttachBlock(block_.data());
        PanelSettings settings;
        ReadPanelSettings(&settings);
        for (uint32_t e = 0; e < kLutSize; ++e)
            settings.lut[e] = TableColour(e);
        return ComposePanel(settings, PanelMemory(), PanelMemorySize(), frame, error);
    }
};

// Each depth unpacks its indices from the top bits of a byte down. Line 0
// starts 1Bh E4h (0001 1011 1110 0100b), line 1 (64 bytes on) 36h C8h
// (0011 0110 1100 1000b). The window's own format (YUV here) plays no part.
TEST_F(PseudoColourTest, IndicesAtEachDepthShowTheirTableEntries) {
    struct Case {
        uint32_t format, imageX, x, y, index;
    } const cases[] = {
        {0, 0, 0, 0, 0},    {0, 0, 3, 0, 1},    {0, 0, 5, 0, 0},    {0, 0, 8, 0, 1},
        {0, 0, 15, 0, 0},   {0, 0, 2, 1, 1},    {0, 0, 7, 1, 0},    {1, 0, 0, 0, 0},
        {1, 0, 1, 0, 1},    {1, 0, 2, 0, 2},    {1, 0, 3, 0, 3},    {1, 0, 4, 0, 3},
        {1, 0, 7, 0, 0},    {1, 0, 1, 1, 3},    {1, 1, 0, 0, 1},    {1, 1, 6, 0, 0},
        {2, 0, 0, 0, 0x1},  {2, 0, 1, 0, 0xB},  {2, 0, 2, 0, 0xE},  {2, 0, 3, 0, 0x4},
        {2, 1, 0, 0, 0xB},  {2, 0, 1, 1, 0x6},  {3, 0, 0, 0, 0x1B}, {3, 0, 1, 0, 0xE4},
        {3, 0, 0, 1, 0x36}, {3, 0, 1, 1, 0xC8}, {3, 1, 0, 0, 0xE4},
    };
    for (const Case& c : cases) {
        SetUp();
        Panel(16, 4, kGrey);
        Set("mainformat", 2);
        Window("main1", 0, 64, 16 >> c.format, 2, 0, 0);
        Set("main1imgxstart", c.imageX);
        Put(0, 0xE41B, 2);
        Put(64, 0xC836, 2);
        Pseudo(c.format);
        PanelFrame f;
        std::string error;
        ASSERT_TRUE(ComposeWithTable(&f, &error)) << error;
        EXPECT_EQ(At(f, c.x, c.y), TableColour(c.index))
            << "format " << c.format << " ix " << c.imageX << " at " << c.x << "," << c.y;
    }
}

// PIP2 takes indices too, and the transparency colour compares with the
// table colour at 8:8:8 precision even where the format is RGB 5:6:5.
TEST_F(PseudoColourTest, TableColoursKeepTheLayerRules) {
    Panel(16, 8, kGrey);
    Set("mainformat", 0);
    Set("pip2format", 0);
    Window("main1", 0, 64, 16, 8, 0, 0);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; x += 4)
            Put(y * 64 + x, 0x0A0A0A0A, 4); // 8 pixels of index 0Ah
    Window("pip2", 0x1000, 64, 4, 2, 4, 2);
    Put(0x1000, 0x03020100, 4);
    Put(0x1040, 0x03020100, 4);
    Pseudo(3);
    const uint32_t exact = TableColour(2), near = TableColour(1) ^ 0x000001;
    const struct {
        uint32_t transparency, x, y, colour;
    } cases[] = {
        {exact, 4, 2, TableColour(0)},  {exact, 5, 3, TableColour(1)},
        {exact, 6, 2, TableColour(10)}, {exact, 7, 3, TableColour(3)},
        {near, 5, 2, TableColour(1)},   {exact, 2, 2, TableColour(10)},
    };
    for (const auto& c : cases) {
        Set("pip2trans", 1);
        Set("pip2red", c.transparency >> 16);
        Set("pip2green", c.transparency >> 8 & 0xFF);
        Set("pip2blue", c.transparency & 0xFF);
        PanelFrame f;
        std::string error;
        ASSERT_TRUE(ComposeWithTable(&f, &error)) << error;
        EXPECT_EQ(At(f, c.x, c.y), c.colour) << std::hex << c.transparency << " " << c.x;
    }
    // A stride shorter than a line of indices is refused (16 at 8 bpp).
    Set("main1memstride", 8);
    PanelFrame f;
    std::string error;
    EXPECT_FALSE(ComposeWithTable(&f, &error));
    EXPECT_NE(error.find("shorter than its image line of 16 bytes"), std::string::npos) << error;
}

// What cannot be composed is refused with a message naming the cause.
TEST_F(ComposeTest, UncomposableConfigurationsAreRefused) {
    struct Case {
        const char* what;
        const char* key;
        uint32_t value;
        const char* message;
    } const cases[] = {
        {"image past the end of memory", "main1saddr", 0x2FFF00, "MAIN1 image ends beyond"},
        {"stride shorter than a line", "main1memstride", 16, "shorter than its image line"},
        {"pseudo-colour mode", "pseudomode", 1, "look-up table"},
    };
    for (const Case& c : cases) {
        SetUp();
        Panel(16, 8);
        Set("mainformat", 1);
        Window("main1", 0, 64, 16, 8, 0, 0);
        Set(c.key, c.value);
        PanelFrame f;
        std::string error;
        EXPECT_FALSE(Compose(&f, &error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(f.pixels.empty()) << c.what;
    }
}

// The panel never writes to the board it shows.
TEST_F(ComposeTest, ComposingLeavesTheBoardUntouched) {
    Panel(16, 8, kGrey);
    Window("main1", 0, 64, 8, 8, 0, 0);
    const std::vector<uint8_t> before = block_;
    PanelFrame f;
    std::string error;
    ASSERT_TRUE(Compose(&f, &error)) << error;
    halWriteReg16(0x604, 0);
    halWriteMem16(0, 0xFFFF);
    EXPECT_TRUE(block_ == before);
}

} // namespace
