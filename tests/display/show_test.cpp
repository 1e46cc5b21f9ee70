// SHOW: the pattern rules on the rendered picture, what each mode asks of
// the HAL, the loop's ends, the argument errors, and reference pictures of
// every pattern captured from the stream as the controller receives it.
#include "display/show.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "chipdef/chipdef.h"
#include "files/image_files.h"
#include "pixel/pixel_format.h"
#include "platform/console.h"
#include "tests/commands/command_test.h"
#include "tests/fakes/mddi_recording.h"

namespace {

// ---- Patterns ------------------------------------------------------------------

// A pattern rendered into "R888.xRGB", so each pixel reads back as 0xRRGGBB.
struct Picture {
    int32_t width, height;
    std::vector<uint32_t> words;
    uint32_t At(int x, int y) const { return words[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
};

Picture Render(TestPatternParams p) {
    Picture picture{p.width, p.height, std::vector<uint32_t>(size_t(p.width) * p.height)};
    p.formatIndex = FindPixelFormat("R888.xRGB");
    p.pixels = reinterpret_cast<uint8_t*>(picture.words.data());
    EXPECT_TRUE(RenderTestPattern(p));
    return picture;
}

TestPatternParams Pattern(uint32_t pattern, int32_t width, int32_t height, uint32_t offset = 0) {
    TestPatternParams p;
    p.pattern = pattern;
    p.width = width;
    p.height = height;
    p.offset = offset;
    p.foreground = 0x00FF00;
    p.background = 0x000010;
    return p;
}

constexpr uint32_t kFg = 0x00FF00, kBg = 0x000010;

TEST(ShowPattern, GridRulesAtOffsetZero) {
    const Picture g = Render(Pattern(kPatternGrid, 320, 240));
    // 1-based (X, Y) as the rules count them.
    const auto at = [&](int x, int y) { return g.At(x - 1, y - 1); };
    for (int x = 1; x <= 320; ++x) {
        EXPECT_EQ(at(x, 1), kFg) << x;
        EXPECT_EQ(at(x, 240), kFg) << x;
    }
    for (int y = 1; y <= 240; ++y) {
        EXPECT_EQ(at(1, y), kFg) << y;
        EXPECT_EQ(at(320, y), kFg) << y;
        EXPECT_EQ(at(100, y), y % 10 == 0 && y < 240 ? 0u : kFg) << y;
    }
    EXPECT_EQ(at(50, 50), kFg); // cell centre
    EXPECT_EQ(at(51, 51), kBg); // plain cell
    EXPECT_EQ(at(10, 2), kFg);  // ruler tick beside the frame
    EXPECT_EQ(at(50, 4), kFg);  // half line near the frame
    EXPECT_EQ(at(7, 150), kBg); // nothing: no cross at offset 0
}

TEST(ShowPattern, GridCrossMovesWithTheOffset) {
    TestPatternParams p = Pattern(kPatternGrid, 64, 48, 20);
    p.lineWidth = 2;
    const Picture g = Render(p);
    // bx = 20 mod 62, by = 20 mod 46: columns X 20-21 and rows Y 20-21.
    EXPECT_EQ(g.At(19, 30), kFg); // X = 20 on a plain row
    EXPECT_EQ(g.At(30, 20), kFg); // Y = 21 on a plain column
    EXPECT_EQ(g.At(19, 19), kBg); // where the bars meet the pattern shows
    EXPECT_EQ(g.At(17, 30), kBg);
}

TEST(ShowPattern, GridOfUnitBoxesOrFullWidthLinesStaysDefined) {
    // 16 x 12 at offset 8, pixel (5, 9): X = 6, Y = 10, off the cross.
    const struct {
        int32_t gw, gh, lw;
        uint32_t pixel;
    } cases[] = {
        {1, 100, 1, 0},     // every column a box line, Y on a ruler tick
        {100, 1, 1, kFg},   // every row a box line, X off the ticks
        {1, 1, 1, 0},       // both
        {100, 100, 16, kFg} // a line as wide as the picture: all frame
    };
    for (const auto& c : cases) {
        TestPatternParams p = Pattern(kPatternGrid, 16, 12, 8);
        p.gridWidth = c.gw;
        p.gridHeight = c.gh;
        p.lineWidth = c.lw;
        const Picture g = Render(p);
        EXPECT_EQ(g.At(5, 9), c.pixel) << c.gw << " " << c.gh << " " << c.lw;
        EXPECT_EQ(g.At(0, 0), kFg);
    }
}

TEST(ShowPattern, FillFloorsFollowTheOffset) {
    // Offset 0: a grey ramp down the picture; 100: green at least 144;
    // 200: every component at least 32.
    const Picture ramp = Render(Pattern(kPatternFill, 16, 16, 0));
    EXPECT_EQ(ramp.At(0, 0), 0x000000u);
    EXPECT_EQ(ramp.At(15, 15), 0xFFFFFFu);
    EXPECT_EQ(ramp.At(15, 7), 0x7F7F7Fu); // i = 127: 255 * 128 / 256
    const Picture green = Render(Pattern(kPatternFill, 16, 16, 100));
    EXPECT_EQ(green.At(0, 0), 0x009000u);
    EXPECT_EQ(green.At(15, 15), 0xFF90FFu);
    const Picture all = Render(Pattern(kPatternFill, 16, 16, 200));
    EXPECT_EQ(all.At(0, 0), 0x202020u);
}

TEST(ShowPattern, OldBandsMarkLabelsAndShift) {
    TestPatternParams p = Pattern(kPatternOld, 320, 240);
    p.showLabels = 1;
    const Picture o = Render(p);
    EXPECT_EQ(o.At(0, 100), 0xFFFFFFu);
    EXPECT_EQ(o.At(318, 100), 0xFFFFFFu);
    EXPECT_EQ(o.At(100, 239), 0xFFFFFFu);
    const uint32_t v = 255 * 99 / 316; // x = 100, j = 99
    EXPECT_EQ(o.At(100, 60), v << 16);
    EXPECT_EQ(o.At(100, 61), v << 8);
    EXPECT_EQ(o.At(100, 178), v);
    EXPECT_EQ(o.At(100, 179), v << 16 | v << 8 | v);
    EXPECT_EQ(o.At(317, 30), 0xFF0000u); // the ramp ends at 255
    // The mark: x 145..176 on rows 2..19, inverted.
    EXPECT_EQ(o.At(145, 10), 0xFFFFFFu ^ (255u * 144 / 316) << 16);
    EXPECT_EQ(o.At(176, 19), 0xFFFFFFu ^ (255u * 175 / 316) << 16);
    EXPECT_EQ(o.At(144, 10), (255u * 143 / 316) << 16);
    EXPECT_EQ(o.At(145, 20), (255u * 144 / 316) << 16);
    // Labels: the format's family at y = 110 and "320x240" at y = 122; a
    // glyph's clear bits paint the label background black.
    bool blackAt110 = false, blackAt122 = false, whiteAt122 = false;
    for (int x = 132; x < 188; ++x) {
        blackAt110 = blackAt110 || o.At(x, 110) == 0;
        blackAt122 = blackAt122 || o.At(x, 122) == 0;
        whiteAt122 = whiteAt122 || o.At(x, 123) == 0xFFFFFF;
    }
    EXPECT_TRUE(blackAt110 && blackAt122 && whiteAt122);
    EXPECT_NE(o.At(100, 109), 0u);

    p.offset = 330; // s = 10
    const Picture shifted = Render(p);
    for (int x = 0; x < 320; ++x)
        ASSERT_EQ(shifted.At(x, 150), o.At((x + 10) % 320, 150)) << x;
}

TEST(ShowPattern, OldBelowFivePixelsIsBlack) {
    const Picture o = Render(Pattern(kPatternOld, 4, 9));
    for (uint32_t w : o.words)
        EXPECT_EQ(w & 0xFFFFFF, 0u);
}

// A run's frames, with their shortcuts (row copies, an unchanged picture
// left as it is), give every format byte for byte the picture rendered in
// full at each offset, and the same conversion warnings. The offsets bring
// back earlier pictures (FILL repeats after 255, GRID's cross after W - LW).
TEST(ShowPattern, FramesOfARunMatchTheirFullRendering) {
    const uint32_t offsets[] = {0, 0, 4, 8, 255, 510, 39, 1000003};
    const struct {
        uint32_t pattern;
        int32_t width, height, lineWidth;
    } cases[] = {{kPatternGrid, 40, 24, 1}, {kPatternGrid, 37, 25, 3}, {kPatternGrid, 38, 7, 7},
                 {kPatternGrid, 44, 21, 2}, {kPatternFill, 37, 6, 1},  {kPatternOld, 40, 24, 1}};
    for (int format = 0; format < PixelFormatCount(); ++format)
        for (const auto& c : cases) {
            TestPatternParams p = Pattern(c.pattern, c.width, c.height);
            p.formatIndex = format;
            p.lineWidth = c.lineWidth;
            p.gridWidth = 16;
            p.gridHeight = 12;
            p.showLabels = 1;
            const size_t bytes =
                static_cast<size_t>(PixelFormatImageSize(format, c.width, c.height));
            std::vector<uint8_t> run(bytes), full;
            p.pixels = run.data();
            TestPatternFrames frames;
            ASSERT_TRUE(StartTestPatternFrames(&frames, p));
            for (uint32_t offset : offsets) {
                std::string runOutput, fullOutput;
                ConsoleUseMemory("", &runOutput);
                ASSERT_TRUE(RenderTestPatternFrame(&frames, offset));
                ConsoleFlush();
                full.assign(bytes, 0);
                TestPatternParams q = p;
                q.pixels = full.data();
                q.offset = offset;
                ConsoleUseMemory("", &fullOutput);
                ASSERT_TRUE(RenderTestPattern(q));
                ConsoleFlush();
                ConsoleUseFds(0, 1);
                ASSERT_EQ(run, full) << PixelFormatTable[format].name << " pattern " << c.pattern
                                     << " " << c.width << "x" << c.height << " offset " << offset;
                ASSERT_EQ(runOutput, fullOutput) << PixelFormatTable[format].name;
            }
        }
}

// ---- The command ------------------------------------------------------------------

class ShowTest : public CommandTest {
  protected:
    void SetUp() override {
        CommandTest::SetUp();
        TheChipDef().SetHardwareMode(true); // features read the recording board
        SetSize(0x520, 0x524, 4, 3);        // main path 4 x 3
    }
    void TearDown() override {
        TheChipDef().SetHardwareMode(false);
        CommandTest::TearDown();
    }
    void SetSize(uint32_t widthReg, uint32_t heightReg, uint32_t w, uint32_t h) {
        gFakeBoard.registers[widthReg] = w - 1;
        gFakeBoard.registers[heightReg] = h - 1;
    }
    // The calls that write or wait (the feature reads left out).
    std::vector<HalCall> Sends() const {
        std::vector<HalCall> sends;
        for (const HalCall& c : Calls())
            if (c.op.rfind("read", 0) != 0) sends.push_back(c);
        return sends;
    }
    void Expect(const std::string& line, bool ok, const std::string& output,
                const std::string& keys = "") {
        EXPECT_EQ(Run(line, keys), ok) << line;
        EXPECT_EQ(Output(), output) << line;
    }
};

const HalCall kStreamWait{"waitRegBitsClear", 0x414, 1, 5000, 0};

TEST_F(ShowTest, NoArgumentsSendsOldToTheMainPathAsOne16BitStream) {
    Expect("show", true, "MAIN path via RP, 4x3, RGB 5:6:5 [suborder:RGB]\n");
    EXPECT_EQ(Sends(), (std::vector<HalCall>{{"writeMemStream16", 0, 12}, kStreamWait}));
}

TEST_F(ShowTest, TargetsReadTheirImageSize) {
    SetSize(0x59C, 0x5A0, 5, 2);
    SetSize(0x690, 0x694, 6, 2);
    SetSize(0x82C, 0x830, 7, 2);
    gFakeBoard.registers[0x400] = 2; // host data type RGB 8:8:8
    const struct {
        const char* line;
        const char* output;
    } cases[] = {
        {"show sp", "SUB path via RP, 5x2, "},
        {"show MAIN1", "MAIN1 window via RP, 6x2, "},
        {"show pip", "PIP2 window, 7x2, "},
        {"show pip2 mp", "MAIN path via RP, 4x3, "},
        {"show main1 w=9 h=8", "MAIN1 window via RP, 9x8, "},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(Run(c.line)) << c.line;
        EXPECT_TRUE(OutputStartsWith(c.output)) << c.line << ": " << Output();
    }
}

TEST_F(ShowTest, AVariableHoldingAWindowNameSelectsIt) {
    SetSize(0x690, 0x694, 6, 2);
    ASSERT_TRUE(Run("set $w \"main1\""));
    EXPECT_TRUE(Run("show $w"));
    EXPECT_TRUE(OutputStartsWith("MAIN1 window via RP, 6x2, ")) << Output();
}

TEST_F(ShowTest, OddByteStreamPadsItsLastUnitWithZero) {
    // F=112 is a 3-byte-per-pixel format: 2 x 2 gives 9 bytes, 5 units.
    ASSERT_TRUE(Run("show F=112 W=2 H=2"));
    ASSERT_EQ(Sends().front(), (HalCall{"writeMemStream16", 0, 5}));
    ASSERT_EQ(gFakeBoard.transfers.back().size(), 5u);
    EXPECT_EQ(gFakeBoard.transfers.back()[4] >> 8, 0u);
}

TEST_F(ShowTest, UnitWidthsPickTheStream) {
    const struct {
        const char* line;
        HalCall stream;
    } cases[] = {
        {"show F=2 W=4 H=2", {"writeMemStream16", 0, 12}},  // R888.GB-NR, 16-bit units
        {"show F=124 W=4 H=2", {"writeMemStream32", 0, 8}}, // R888.xRGB
        {"show F=3 W=4 H=2", {"writeMemStream16", 0, 8}},   // YUV 4:2:2
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Run(c.line)) << c.line << Output();
        EXPECT_EQ(Sends(), (std::vector<HalCall>{c.stream, kStreamWait})) << c.line;
    }
}

TEST_F(ShowTest, WvpSendsOneRectangleWithoutWaiting) {
    Expect("show wvp 5565 0 0 319 239", true, "Via WVP, 320x240, RGB 5:6:5 [suborder:RGB]\n");
    EXPECT_EQ(Sends(), (std::vector<HalCall>{{"writeMemRect", 0, 319, 0, 239, 0x5565}}));
    Expect("show wvp 5888 10 20 13 21 rp", true,
           "MAIN path via RP, 4x2, RGB 8:8:8 [suborder:GB-NR]\n");
}

TEST_F(ShowTest, WvpOnAnMddiBoardCarriesTheFormatsDataWord) {
    MddiBoard mddi;
    ASSERT_TRUE(Run("show WVP 5666 0 0 3 1"));
    ASSERT_EQ(Sends().size(), 1u);
    EXPECT_EQ(Sends()[0], (HalCall{"writeMemRect", 0, 3, 0, 1, 0x5666}));
}

TEST_F(ShowTest, DelaySendsUnitByUnitAndNothingOnAnMddiBoard) {
    ASSERT_TRUE(Run("show D=1 W=2 H=2"));
    EXPECT_EQ(Sends(), std::vector<HalCall>(4, HalCall{"writeRegBurst16", 0x418, 1}));
    MddiBoard mddi;
    ASSERT_TRUE(Run("show D=1 W=2 H=2"));
    EXPECT_TRUE(Sends().empty());
}

TEST_F(ShowTest, MhostNeedsTheMddiConfigurationAndStaysInsideTheWindow) {
    Expect("show mhost 0 4 2", false, "ERROR: TESK is not configured for MDDI.\n");
    MddiBoard mddi;
    // On the USB adapter the window is its 24-bit address space.
    Expect("show mhost FFFFF8 4 2", false,
           "Via MHOST, 4x2, RGB 5:6:5 [suborder:RGB]\n"
           "ERROR: MHOST range FFFFF8h-1000007h lies outside the adapter window.\n");
    // Elsewhere it is the mapped window of the controller handle.
    gHclData.halFlags &= ~hxfADAPTER_USB;
    std::vector<uint8_t> window(64, 0xEE);
    halInstallTransport(kRecordingTransport, reinterpret_cast<uintptr_t>(window.data()),
                        window.size());
    Expect("show mhost 10 4 2 grid", true, "Via MHOST, 4x2, RGB 5:6:5 [suborder:RGB]\n");
    EXPECT_EQ(window[15], 0xEE);
    EXPECT_EQ(window[16] | window[17] << 8, 0x07E0); // green frame
    EXPECT_EQ(window[32], 0xEE);
    Expect("show mhost 31 4 2", false,
           "Via MHOST, 4x2, RGB 5:6:5 [suborder:RGB]\n"
           "ERROR: MHOST range 00031h-00040h lies outside the adapter window.\n");
    halInstallTransport(kRecordingTransport, 1);
}

TEST_F(ShowTest, FrameCountAnimationAndKeys) {
    ASSERT_TRUE(Run("show ani n=10 g=8 w=2 h=2"));
    EXPECT_EQ(Sends().size(), 20u);
    // Endless animation: one key ends it; SPACE steps, another key resumes,
    // and input that has ended ends it too.
    const struct {
        const char* keys;
        size_t frames;
    } cases[] = {{"x", 1}, {"", 1}, {" x", 3}, {"  ", 3}};
    for (const auto& c : cases) {
        ASSERT_TRUE(Run("show ani w=2 h=2", c.keys)) << c.keys;
        EXPECT_EQ(Sends().size(), 2 * c.frames) << "keys '" << c.keys << "'";
    }
}

// Each frame of a run is the picture at its offset: N alone moves the
// offset as ANI does; an offset that brings the picture back sends it again.
TEST_F(ShowTest, FramesCarryThePictureAtTheirOffset) {
    const struct {
        const char* line;
        uint32_t pattern, step;
        bool same;
    } cases[] = {
        {"show grid w=8 h=6 f=0 n=3", kPatternGrid, 4, false},
        {"show grid ani w=8 h=6 f=0 n=3", kPatternGrid, 4, false},
        {"show fill w=8 h=4 f=0 n=3 g=100", kPatternFill, 100, false},
        {"show fill w=8 h=4 f=0 n=3 g=255", kPatternFill, 255, true},
        {"show old w=8 h=6 f=0 n=3 g=8", kPatternOld, 8, true},
    };
    for (const auto& c : cases) {
        gFakeBoard.transfers.clear();
        ASSERT_TRUE(Run(c.line)) << c.line << Output();
        ASSERT_EQ(gFakeBoard.transfers.size(), 3u) << c.line;
        TestPatternParams p = Pattern(c.pattern, 8, c.pattern == kPatternFill ? 4 : 6);
        p.formatIndex = FindPixelFormat("R565.RGB");
        p.background = 0;
        p.showLabels = 1;
        for (uint32_t k = 0; k < 3; ++k) {
            std::vector<uint16_t> want(static_cast<size_t>(p.width * p.height));
            p.pixels = reinterpret_cast<uint8_t*>(want.data());
            p.offset = k * c.step;
            ASSERT_TRUE(RenderTestPattern(p));
            EXPECT_EQ(gFakeBoard.transfers[k], std::vector<uint32_t>(want.begin(), want.end()))
                << c.line << " frame " << k;
        }
        EXPECT_EQ(gFakeBoard.transfers[0] == gFakeBoard.transfers[1], c.same) << c.line;
        EXPECT_EQ(gFakeBoard.transfers[1] == gFakeBoard.transfers[2], c.same) << c.line;
    }
}

TEST_F(ShowTest, TimeLimitEndsTheAnimation) {
    // Input that has ended does not end an animation with a time limit.
    ASSERT_TRUE(Run("show ani w=2 h=2 st=30"));
    EXPECT_GE(Sends().size(), 2u);
}

TEST_F(ShowTest, RateIsReported) {
    ASSERT_TRUE(Run("show n=3 w=2 h=2 fps"));
    EXPECT_NE(Output().find("\nFrame rate: "), std::string::npos) << Output();
    ASSERT_TRUE(Run("show n=2 w=2 h=2 fr=100"));
    EXPECT_NE(Output().find("\nFrame rate: "), std::string::npos) << Output();
}

TEST_F(ShowTest, ArgumentErrorsSendNothing) {
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"show w=0", "ERROR: 'w=0' isn't valid for Width.\n"},
        {"show H:x", "ERROR: 'H:x' isn't valid for Height.\n"},
        {"show lw=0", "ERROR: 'lw=0' isn't valid for LineWidth.\n"},
        {"show d=0", "ERROR: 'd=0' isn't valid for Delay.\n"},
        {"show g=0", "ERROR: 'g=0' isn't valid for GridIncrement.\n"},
        {"show f=q", "ERROR: 'f=q' isn't valid for data input format.\n"},
        {"show fn=q", "ERROR: 'fn=q' isn't valid for Format Number.\n"},
        {"show fg=q", "ERROR: 'fg=q' isn't valid for Foreground Color.\n"},
        {"show bg=q", "ERROR: 'bg=q' isn't valid for Background Color.\n"},
        {"show gw=0", "ERROR: 'gw=0' isn't valid for Grid Width.\n"},
        {"show gh=0", "ERROR: 'gh=0' isn't valid for Grid Height.\n"},
        {"show n=q", "ERROR: 'n=q' isn't valid for Frame Count.\n"},
        {"show st=0", "ERROR: 'st=0' isn't valid for Animation Time.\n"},
        {"show fr=0", "ERROR: 'fr=0' isn't valid for Frame Rate.\n"},
        {"show YD=4", "ERROR: 'YD=4' isn't valid for YUV data range.\n"},
        {"show yd=1", "ERROR: Invalid/missing argument.\n"},
        {"show grid bogus", "ERROR: Invalid/missing argument.\n"},
        {"show wvp 5565 0 0 319", "ERROR: WVP requires at least 5 arguments.\n"},
        {"show wvp 1234 0 0 3 3",
         "ERROR: '1234' isn't a valid Video Data Format Descriptor argument.\n"},
        {"show wvp 5565 q 0 3 3", "ERROR: 'q' isn't a valid X Left Edge argument.\n"},
        {"show wvp 5565 0 q 3 3", "ERROR: 'q' isn't a valid Y Top Edge argument.\n"},
        {"show wvp 5565 0 0 q 3", "ERROR: 'q' isn't a valid X Right Edge argument.\n"},
        {"show wvp 5565 0 0 3 q", "ERROR: 'q' isn't a valid Y Bottom Edge argument.\n"},
        {"show mhost 0 3", "ERROR: MHOST requires at least 1 argument.\n"},
        {"show mhost q 3 3", "ERROR: 'q' isn't a valid start address.\n"},
        {"show mhost 0 0 3", "ERROR: '0' isn't valid for Width.\n"},
        {"show mhost 0 3 0", "ERROR: '0' isn't valid for Height.\n"},
        {"show w=1", "MAIN path via RP, ERROR: Width or height is too small.\n"},
        {"show F=5", "ERROR: Invalid bpp, can't determine color data format.\n"},
        {"show F=169", "ERROR: Invalid bpp, can't determine color data format.\n"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Run(c.line)) << c.line;
        EXPECT_EQ(Output(), c.message) << c.line;
        EXPECT_TRUE(Sends().empty()) << c.line;
    }
}

TEST_F(ShowTest, FormatListOnlyWithTwoQuestionMarks) {
    ASSERT_TRUE(Run("show ?"));
    const std::string brief = Output();
    EXPECT_NE(brief.find(" ??            - Extended help message."), std::string::npos);
    ASSERT_TRUE(Run("show ??"));
    EXPECT_EQ(Output().find(" ??            - Extended help message."), std::string::npos);
    EXPECT_NE(Output().find("List of all possible formats for SHOW"), std::string::npos);
    EXPECT_NE(Output().find(" Examples:"), std::string::npos);
}

// ---- Reference pictures -------------------------------------------------------------
//
// Each pattern in RGB 5:6:5, RGB 8:8:8 and YUV 4:2:2, captured from the stream
// the recording transport received and written by TESK's own PPM writer. Set
// TESK_WRITE_REFERENCES=1 to write them anew (and then look at them).

std::filesystem::path ReferenceDir() {
    return std::filesystem::path(__FILE__).parent_path() / "references";
}

struct Reference {
    const char* name;
    const char* line;
    const char* format;
};
const Reference kReferences[] = {
    {"show_fill_r565", "show fill w=128 h=96 f=0", "R565.RGB"},
    {"show_grid_r565", "show grid w=128 h=96 gw=32 gh=24 f=0 fg=ffff00 bg=000080", "R565.RGB"},
    {"show_old_r565", "show old w=128 h=96 f=0", "R565.RGB"},
    {"show_fill_r888", "show fill w=128 h=96 f=2", "R888.GB-NR"},
    {"show_grid_r888", "show grid w=128 h=96 gw=32 gh=24 f=2 lw=3", "R888.GB-NR"},
    {"show_old_r888", "show old w=128 h=96 f=2", "R888.GB-NR"},
    {"show_fill_y422", "show fill w=128 h=96 f=3", "Y422.YU-YV"},
    {"show_grid_y422", "show grid w=128 h=96 gw=32 gh=24 f=3 fg=ff0000 bg=0000ff", "Y422.YU-YV"},
    {"show_old_y422", "show old w=128 h=96 f=3", "Y422.YU-YV"},
};

TEST_F(ShowTest, PatternsMatchTheirReferencePictures) {
    const bool write = getenv("TESK_WRITE_REFERENCES") != nullptr;
    for (const Reference& r : kReferences) {
        gFakeBoard.transfers.clear();
        ASSERT_TRUE(Run(r.line)) << r.line << Output();
        ASSERT_EQ(gFakeBoard.transfers.size(), 1u) << r.line;
        std::vector<uint8_t> stream;
        for (uint32_t unit : gFakeBoard.transfers[0])
            for (int b = 0; b < 2; ++b)
                stream.push_back(static_cast<uint8_t>(unit >> (8 * b)));
        const int format = FindPixelFormat(r.format);
        const std::string frozen = (ReferenceDir() / (std::string(r.name) + ".ppm")).string();
        const std::string fresh = testing::TempDir() + r.name + ".ppm";
        ASSERT_TRUE(SavePpmImage(write ? frozen.c_str() : fresh.c_str(), stream.data(),
                                 stream.size(), format, 2, 128, 96))
            << r.name;
        if (write) continue;
        std::vector<uint8_t> a, b;
        ASSERT_TRUE(ReadWholeFile(frozen.c_str(), &a)) << frozen;
        ASSERT_TRUE(ReadWholeFile(fresh.c_str(), &b));
        RgbPicture want, got;
        ASSERT_TRUE(DecodePpmImage(a.data(), a.size(), "want", &want));
        ASSERT_TRUE(DecodePpmImage(b.data(), b.size(), "got", &got));
        ASSERT_EQ(got.width, want.width);
        ASSERT_EQ(got.height, want.height);
        for (size_t i = 0; i < want.pixels.size(); ++i)
            ASSERT_EQ(got.pixels[i], want.pixels[i])
                << r.name << ": pixel (" << i / 3 % 128 << ", " << i / 3 / 128 << ")";
        std::filesystem::remove(fresh);
    }
}

} // namespace
