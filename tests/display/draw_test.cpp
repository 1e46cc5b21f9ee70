/*
 * Checks the drawing code at three levels. Line and box calls go to a fake draw target whose
 * accessor turns each written address back into a coordinate, so the plotted pixels can be
 * compared with a reference walk or counted. The DRAW command then runs against a recording
 * transport, where the 16-bit memory writes are compared as address and value pairs. Last, a whole
 * scene is drawn on the simulated controller and compared with a stored picture. The draw target,
 * the plotted-pixel log and the selected window are shared state, so each test resets what it
 * relies on before drawing.
 */
#include "display/draw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "chipdef/chipdef.h"
#include "display/draw_target.h"
#include "display/font8x8.h"
#include "files/image_files.h"
#include "hal/hal.h"
#include "hal/hal_transport.h"
#include "hal/transport_sim.h"
#include "tests/commands/command_test.h"

namespace {

// ---- DrawLine against the textbook walk -----------------------------------------

// The line as the step-by-step Bresenham walk plots it, in order.
std::vector<std::pair<int, int>> ReferenceLine(int x1, int y1, int x2, int y2) {
    // Works out the expected pixels without calling the drawing code. The result is ordered,
    // because the tests compare sequences and not just sets. Identical end points fall through to
    // the y-major half, whose loop then does not run, leaving one point.
    std::vector<std::pair<int, int>> points;
    // After this swap x can only grow, so the x-major loop needs a sign for y alone.
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    // The strict comparison sends dx == dy to the y-major half below, which fixes the plotting
    // order of exact diagonals.
    if (dx > dy) {
        const int step = y2 > y1 ? 1 : -1;
        // e is the scaled distance from the ideal line, and its sign decides whether y moves. For
        // (0,0) to (3,1), dx = 3 and dy = 1, so e starts at -1. At x = 1 y stays and e becomes 1,
        // at x = 2 y steps to 1 and e becomes -3, and at x = 3 y stays. The points are (0,0),
        // (1,0), (2,1), (3,1).
        int e = 2 * dy - dx, y = y1;
        points.emplace_back(x1, y1);
        for (int x = x1 + 1; x <= x2; ++x) {
            if (e >= 0) {
                y += step;
                e += 2 * (dy - dx);
            } else {
                e += 2 * dy;
            }
            points.emplace_back(x, y);
        }
        return points;
    }
    // Steep lines run from the smaller y to the larger. This can undo the first swap: (3,0) to
    // (0,3) becomes (0,3) to (3,0) above and is turned back here, so it starts at (3,0) and steps
    // x by -1.
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int step = x2 > x1 ? 1 : -1;
    int e = 2 * dx - dy, x = x1;
    points.emplace_back(x1, y1);
    for (int y = y1 + 1; y <= y2; ++y) {
        if (e >= 0) {
            x += step;
            e += 2 * (dx - dy);
        } else {
            e += 2 * dx;
        }
        points.emplace_back(x, y);
    }
    return points;
}

// A draw target that notes the pixel of every write: a 1000-pixel-wide
// "R888.xRGB" canvas with its origin far inside the 32-bit bus.
constexpr uint32_t kOrigin = 0x40000000;
// Also the row stride in pixels, which NotePixel uses to split an address offset into x and y.
constexpr int kCanvasWidth = 1000;
std::vector<std::pair<int, int>> gPlotted;

// Inverts the address calculation of a plotted pixel. Accesses whose operation does not start with
// an upper-case W are answered with 0 and not logged.
void NotePixel(uint32_t address, uint32_t, int, const char* op, uint32_t* result) {
    *result = 0;
    if (op[0] != 'W') return;
    // The subtraction is done in 64 bits so that pixels left of or above the origin give a
    // negative offset instead of wrapping.
    const int64_t offset = (int64_t{address} - kOrigin) / 4;
    // Canvas coordinates stay within +-kCanvasWidth / 2 in these tests.
    int64_t y = offset / kCanvasWidth, x = offset % kCanvasWidth;
    // Division truncates toward zero, so a negative x shows up as a large remainder in the
    // neighbouring row. Pixel (-7, 9) has offset 8993, which splits into y = 8, x = 993 and is
    // corrected to (-7, 9).
    if (x > kCanvasWidth / 2) x -= kCanvasWidth, ++y;
    // The mirror case for rows above the origin: (4, -9) has offset -8996, which splits into y =
    // -8, x = -996 and is corrected to (4, -9).
    if (x < -kCanvasWidth / 2) x += kCanvasWidth, --y;
    gPlotted.emplace_back(static_cast<int>(x), static_cast<int>(y));
}

// The origin is a bus address and not real storage, so the accessor must be in place before
// anything is drawn. The log is cleared as well, giving each test an empty start.
void UseNotingTarget() {
    ImageDesc target = MakeImageDesc(reinterpret_cast<uint8_t*>(uintptr_t{kOrigin}), 0,
                                     FindPixelFormat("R888.xRGB"), kCanvasWidth, kCanvasWidth, 0);
    target.accessor = NotePixel;
    SetDrawTarget(target);
    gPlotted.clear();
}

TEST(DrawLineTest, PlotsTheTextbookWalkInItsOrder) {
    UseNotingTarget();
    // The cases cover flat and steep lines, both diagonals, a single point, and vertical and
    // horizontal runs, several of them given right to left or bottom to top.
    const int cases[][4] = {
        {0, 0, 3, 1},   {5, 5, 5, 5},   {3, 0, 0, 3},   {0, 3, 3, 0},  {10, 2, -7, 9},
        {-4, 9, 4, -9}, {0, 0, 0, -12}, {0, 0, -12, 0}, {2, 2, 40, 3}, {7, -3, -6, 30},
    };
    for (const auto& c : cases) {
        gPlotted.clear();
        DrawLine(c[0], c[1], c[2], c[3], 0xFFFFFF);
        EXPECT_EQ(gPlotted, ReferenceLine(c[0], c[1], c[2], c[3]))
            << c[0] << "," << c[1] << " to " << c[2] << "," << c[3];
    }
    // Every slope in a small fan, both directions.
    for (int x = -20; x <= 20; ++x)
        for (int y = -20; y <= 20; y += 3) {
            // The far end moves with x, from (10, 7) down to (-10, 7), so the slopes vary on both
            // sides of vertical. Starting at -20 in steps of 3, y also reaches 7, which adds
            // horizontal lines and, at x = 0, a single point.
            gPlotted.clear();
            DrawLine(x, y, -x / 2, 7, 0xFFFFFF);
            ASSERT_EQ(gPlotted, ReferenceLine(x, y, -x / 2, 7)) << x << "," << y;
        }
}

// With dx == dy the x-major branch would start at the left end, (0, 3). Starting at (3, 0) shows
// that the tie goes to the y-major walk.
TEST(DrawLineTest, EqualSlopesTakeTheYMajorBranch) {
    UseNotingTarget();
    DrawLine(3, 0, 0, 3, 0xFF0000);
    const std::vector<std::pair<int, int>> expected = {{3, 0}, {2, 1}, {1, 2}, {0, 3}};
    EXPECT_EQ(gPlotted, expected);
}

TEST(DrawBoxTest, HollowBoxDrawsItsEdgesAndFilledBoxEveryPixel) {
    UseNotingTarget();
    DrawBox(10, 10, 4, 3, 0, false);
    // Two edges of 4 pixels and two of 3 make 14 plots.
    EXPECT_EQ(gPlotted.size(), 14u); // 10 border pixels, the corners twice
    // The set drops the repeated corners, leaving the distinct pixels: 4 x 3 minus the 2 inside.
    std::set<std::pair<int, int>> border(gPlotted.begin(), gPlotted.end());
    EXPECT_EQ(border.size(), 10u);
    EXPECT_EQ(border.count({11, 11}), 0u);
    gPlotted.clear();
    DrawBox(10, 10, 4, 3, 0, true);
    std::set<std::pair<int, int>> filled(gPlotted.begin(), gPlotted.end());
    // The log and the set having the same size shows that a filled box plots no pixel twice.
    EXPECT_EQ(gPlotted.size(), 12u);
    EXPECT_EQ(filled.size(), 12u);
    gPlotted.clear();
    // A zero or negative width or height must draw nothing, hollow or filled.
    for (const auto& size : {std::pair{0, 0}, {0, 5}, {5, 0}, {-1, 3}}) {
        DrawBox(0, 0, size.first, size.second, 0, false);
        DrawBox(0, 0, size.first, size.second, 0, true);
    }
    EXPECT_TRUE(gPlotted.empty());
}

// ---- The command on the recording transport -------------------------------------

class DrawCommandTest : public CommandTest {
  protected:
    // The selected window outlives a single command, so it is reset here to keep one test from
    // steering the next. MAIN1 gets a small window at address 0: 8 pixels of 2 bytes give a pitch
    // of 16 bytes.
    void SetUp() override {
        CommandTest::SetUp();
        ResetDrawState();
        SetMain1(0, 8, 4);
    }
    void SetMain1(uint32_t start, uint32_t width, uint32_t height) {
        TheChipDef().SetFeatureValue("main1saddr", start);
        TheChipDef().SetFeatureValue("main1imgwidth", width);
        TheChipDef().SetFeatureValue("main1imgheight", height);
    }
    // The 16-bit writes the command made, as (address, value).
    std::vector<std::pair<uint32_t, uint32_t>> Writes() const {
        // Reads and writes of other sizes are left out. The log holds the calls of the latest Run,
        // so this must be asked before the next command.
        std::vector<std::pair<uint32_t, uint32_t>> writes;
        for (const HalCall& call : Calls())
            if (call.op == "writeMem16") writes.emplace_back(call.a, call.b);
        return writes;
    }
};

using WriteList = std::vector<std::pair<uint32_t, uint32_t>>;

TEST_F(DrawCommandTest, LineWritesItsPixelsInTheWindowFormat) {
    EXPECT_TRUE(Run("draw main1 line 0 0 3 1 R00FF00"));
    EXPECT_EQ(Output(), "");
    // The line covers (0,0), (1,0), (2,1) and (3,1). An address is y * 16 + x * 2, so (2,1) lands
    // at 20 and (3,1) at 22. Pure green becomes 0x07E0 in the 16-bit format.
    EXPECT_EQ(Writes(), (WriteList{{0, 0x07E0}, {2, 0x07E0}, {20, 0x07E0}, {22, 0x07E0}}));
    // No window word is given, so MAIN1 from the previous command still applies. The point (5, 5)
    // lies outside the 8 x 4 window and is still written, because the window size does not clip.
    EXPECT_TRUE(Run("draw line 5 5 5 5 R0"));
    EXPECT_EQ(Writes(), (WriteList{{5 * 16 + 10, 0}}));
}

TEST_F(DrawCommandTest, WindowWordIsStickyAndReported) {
    // The rows depend on their order, since each bare DRAW reports what an earlier row selected.
    // The first one shows the state after a reset.
    ExpectSteps({
        {"draw", true, "Draw set to use PIP2 window.\n", {}},
        {"draw main1", true, "Draw set to use MAIN1 window.\n", {}},
        {"DRAW", true, "Draw set to use MAIN1 window.\n", {}},
        {"draw Mp", true, "Draw set to use MAIN path.\n", {}},
        {"draw sp", true, "Draw set to use SUB path.\n", {}},
        {"draw main2", true, "Draw set to use MAIN2 window.\n", {}},
        {"draw pip2", true, "Draw set to use PIP2 window.\n", {}},
        // A window change stays even when the rest of the command fails.
        {"draw main2 foo 1 2 3 4 5", false, "ERROR: Invalid/missing argument.\n", {}},
        {"draw", true, "Draw set to use MAIN2 window.\n", {}},
    });
}

TEST_F(DrawCommandTest, EachWindowDrawsAtItsOwnStartAddress) {
    struct Row {
        const char* word;
        const char* start;
        const char* width;
    };
    const Row rows[] = {
        {"mp", "mainargbysaddr", "mainimgwidth"},   {"sp", "subargbysaddr", "subimgwidth"},
        {"main1", "main1saddr", "main1imgwidth"},   {"main2", "main2saddr", "main2imgwidth"},
        {"pip2", "pip2argbysaddr", "pip2imgwidth"},
    };
    for (const Row& row : rows) {
        // A width of 10 gives a pitch of 20 bytes, so pixel (1, 1) is expected 22 bytes after the
        // start.
        TheChipDef().SetFeatureValue(row.width, 10);
        TheChipDef().SetFeatureValue(row.start, 0x2000);
        // The expected address is built from the value read back and not from the one set. It must
        // not be 0, or a window that ignored its start address could go unnoticed.
        const uint32_t start = TheChipDef().GetFeatureValue(row.start);
        ASSERT_NE(start, 0u) << row.start;
        EXPECT_TRUE(Run(std::string("draw ") + row.word + " line 1 1 1 1 RFFFFFF")) << row.word;
        EXPECT_EQ(Writes(), (WriteList{{start + 20 + 2, 0xFFFF}})) << row.word;
    }
}

TEST_F(DrawCommandTest, ArgumentErrors) {
    const char* const missing = "ERROR: Invalid/missing argument.\n";
    const char* const bad = "ERROR: Invalid DRAW argument.\n";
    // An unknown shape or a wrong number of arguments gives the first message. With the right
    // count, an unreadable number, colour or quoted text gives the second. The empty call lists
    // show that a refused command does not touch the controller.
    ExpectSteps({
        {"draw foo 1 2 3 4 5", false, missing, {}},
        {"draw line 1 2 3 4", false, missing, {}},
        {"draw line 1 2 3 4 5 6", false, missing, {}},
        {"draw text 0 0 R0 R0 5", false, bad, {}},
        {"draw text 0 0 R0 R0 \"A", false, bad, {}},
        {"draw line x 0 1 1 R0", false, bad, {}},
        {"draw box 0 0 1 1 Q0", false, bad, {}},
        {"draw rect 0 0 1 zz R0", false, bad, {}},
    });
}

TEST_F(DrawCommandTest, TextWithEqualColoursDrawsOnlyTheGlyph) {
    EXPECT_TRUE(Run("draw main1 text 0 0 RFFFFFF RFFFFFF \"A\""));
    int set = 0;
    // Counts the set bits of the glyph, which is how many pixels may be written when both colours
    // match: 28 for this A.
    for (int row = 0; row < 8; ++row)
        set += __builtin_popcount(FontGlyph('A')[row]);
    EXPECT_EQ(Writes().size(), static_cast<size_t>(set));
    EXPECT_TRUE(Run("draw main1 text 0 0 RFFFFFF R0 \"A\""));
    // Different colours also paint the clear bits, so the whole 8 x 8 cell is written.
    EXPECT_EQ(Writes().size(), 64u);
}

TEST_F(DrawCommandTest, OnlyYuvPrefixedColoursAreConverted) {
    // Y EB8080 is studio-range white, Y 108080 black.
    EXPECT_TRUE(Run("draw main1 text 0 0 YEB8080 R0000FF \" \""));
    // A space has no set bits, so the writes carry the background colour alone. It stays pure blue
    // although the foreground beside it is given as YUV, so the prefix counts per colour.
    for (const auto& write : Writes())
        EXPECT_EQ(write.second, 0x001Fu);
    EXPECT_TRUE(Run("draw main1 line 0 0 0 0 YEB8080"));
    EXPECT_EQ(Writes(), (WriteList{{0, 0xFFFF}}));
    EXPECT_TRUE(Run("draw main1 line 0 0 0 0 Y108080"));
    EXPECT_EQ(Writes(), (WriteList{{0, 0x0000}}));
}

TEST_F(DrawCommandTest, PixelsOutsideDisplayMemoryAreDropped) {
    // Coordinates outside the window stay allowed as long as memory holds
    // them; the last word of memory is written, the next one never.
    SetMain1(kDisplayMemorySize - 0x400, 8, 4);
    // The expected positions are worked out from the start address as it reads back, and the next
    // check makes sure it is still close to the end of memory.
    const uint32_t start = TheChipDef().GetFeatureValue("main1saddr");
    ASSERT_GT(start, kDisplayMemorySize - 0x1000);
    const uint32_t x = (kDisplayMemorySize - start) / 2 - 2; // the last two pixels of memory
    EXPECT_TRUE(
        Run("draw main1 line " + std::to_string(x) + " 0 " + std::to_string(x + 5) + " 0 R1"));
    // The line asks for six pixels, x to x + 5, but two fit. Their value is 0 because a blue of 1
    // is too small to survive in the 16-bit format.
    EXPECT_EQ(Writes(), (WriteList{{kDisplayMemorySize - 4, 0}, {kDisplayMemorySize - 2, 0}}));
    // A row so far down that its address passes 2^32 would wrap to the
    // start of memory.
    SetMain1(0, 8, 4);
    EXPECT_TRUE(Run("draw main1 line 0 268435456 3 268435456 RFFFFFF")); // 16 x 2^28 = 2^32
    EXPECT_TRUE(Writes().empty());
    // 4294967295 is -1: one pixel before the window, which starts memory.
    EXPECT_TRUE(Run("draw main1 line 0 0 4294967295 0 RFFFFFF"));
    // Read as -1, the end point gives a two-pixel line of which one pixel lies in memory. Taken as
    // a huge positive x, it would have filled memory to its end.
    EXPECT_EQ(Writes(), (WriteList{{0, 0xFFFF}}));
    for (const HalCall& call : Calls())
        EXPECT_LT(call.a, kDisplayMemorySize) << call;
}

TEST_F(DrawCommandTest, HugeShapesWalkOnlyTheMemoryTheyReach) {
    const uint32_t wholeMemory = kDisplayMemorySize / 2; // 16-bit pixels
    // A line is not cut at the window's right edge, so this one runs on through the following rows
    // and writes each 16-bit word of memory once.
    EXPECT_TRUE(Run("draw main1 line 0 0 2147483647 0 R1"));
    EXPECT_EQ(Writes().size(), wholeMemory);
    EXPECT_TRUE(Run("draw main1 line 0 0 0 2147483647 R1"));
    // One pixel per 16-byte row.
    EXPECT_EQ(Writes().size(), kDisplayMemorySize / 16);
    // Rows wider than the pitch overlap: the box still fills memory once.
    EXPECT_TRUE(Run("draw main1 rect 0 0 2147483647 2147483647 R1"));
    EXPECT_EQ(Writes().size(), wholeMemory);
    EXPECT_TRUE(Run("draw main1 box 0 0 2147483647 2147483647 R1"));
    // An upper bound and not an exact count, since the edges of a hollow box may overlap.
    EXPECT_LE(Writes().size(), 2 * wholeMemory);
    // Narrow rows: each reachable row once.
    EXPECT_TRUE(Run("draw main1 rect 0 0 2 2147483647 R1"));
    EXPECT_EQ(Writes().size(), 2u * (kDisplayMemorySize / 16));
    EXPECT_TRUE(Run("draw main1 box 0 0 0 0 R1"));
    EXPECT_TRUE(Calls().empty());
}

TEST_F(DrawCommandTest, HelpNamesTheCommandWordAsTyped) {
    // The dispatcher hands over the word lower-cased; the help prints what it gets.
    EXPECT_TRUE(Run("Draw ?", "", CmdDraw));
    // The handler is called directly with a mixed-case word, so the help must echo "Draw"
    // unchanged.
    EXPECT_TRUE(OutputStartsWith("\n Draw [MAIN1|MAIN2|PIP2] [TEXT|LINE|BOX|RECT ..]\n"
                                 " Draw MAIN1 TEXT x y fg bg \"text\"          = Draws text"));
    EXPECT_TRUE(Calls().empty());
}

// ---- The display-memory accessor -------------------------------------------------

TEST_F(DrawCommandTest, AccessorMapsEachOperationToItsHalCall) {
    // Gives the two bytes at the tested address known, different contents.
    gFakeBoard.memory[0x100] = 0xF0;
    gFakeBoard.memory[0x101] = 0x0F;
    struct Case {
        const char* op;
        int bits;
        uint32_t value;
        std::vector<std::string> calls;
    };
    // Operation names are accepted in either case. AND and OR become a read followed by a write of
    // the same width. An unknown operation or a width of 24 bits makes no call and yields 0.
    const Case cases[] = {
        {"RD", 8, 0, {"readMem8"}},
        {"rd", 16, 0, {"readMem16"}},
        {"RD", 32, 0, {"readMem32"}},
        {"WR", 8, 0x12, {"writeMem8"}},
        {"wr", 16, 0x1234, {"writeMem16"}},
        {"WR", 32, 0x12345678, {"writeMem32"}},
        {"AND", 16, 0xFF00, {"readMem16", "writeMem16"}},
        {"or", 8, 0x01, {"readMem8", "writeMem8"}},
        {"XOR", 16, 1, {}},
        {"WR", 24, 1, {}},
    };
    for (const Case& c : cases) {
        gFakeBoard.calls.clear();
        // Starts at a value other than 0, so the check below can tell a result that was set to 0
        // from one left untouched.
        uint32_t result = 99;
        DisplayMemoryAccessor(0x100, c.value, c.bits, c.op, &result);
        std::vector<std::string> ops;
        for (const HalCall& call : Calls())
            ops.push_back(call.op);
        EXPECT_EQ(ops, c.calls) << c.op << " " << c.bits;
        if (c.calls.empty()) {
            EXPECT_EQ(result, 0u) << c.op << " " << c.bits;
        }
    }
    // The accessor is called directly here, not through Run, so the log has to be emptied by hand.
    gFakeBoard.calls.clear();
    uint32_t result = 0;
    // The address is still inside memory but the second byte of the access is not, so the range
    // check must take the width into account. The next call starts exactly at the end.
    DisplayMemoryAccessor(kDisplayMemorySize - 1, 0, 16, "WR", &result);
    DisplayMemoryAccessor(kDisplayMemorySize, 0, 8, "RD", &result);
    EXPECT_TRUE(Calls().empty());
}

// ---- A scene read back from the simulated controller --------------------------

// Text, lines, a filled and an empty box drawn into MAIN1 on the simulated
// controller, read back pixel by pixel from its display memory and written
// by TESK's own PPM writer, must match the frozen picture byte for byte.
// TESK_WRITE_REFERENCES=1 refreezes it (look at it before committing).
TEST_F(DrawCommandTest, SceneMatchesItsReferencePicture) {
    std::vector<uint8_t> block(kSimBlockSize);
    const uintptr_t base = reinterpret_cast<uintptr_t>(block.data());
    ASSERT_EQ(kSimulatedAttach.attach(base, false), base);
    // From here on HAL calls reach the simulated controller and no longer the recording board.
    halInstallTransport(kSimulatedTransport, base);
    constexpr int kWidth = 64, kHeight = 48;
    // SetUp left MAIN1 at 8 x 4, so the window is set again to the size of the scene.
    SetMain1(0, kWidth, kHeight);
    // The order matters because later shapes paint over earlier ones. The first rectangle covers
    // all 64 x 48 pixels, so no leftover memory shows in the picture, and it selects MAIN1 for the
    // lines after it. The second text has equal colours and lets that background show through.
    const char* const scene[] = {
        "draw main1 rect 0 0 64 48 R000040",
        "draw text 4 4 RFFFF00 R000040 \"TESK\"",
        "draw text 4 14 RFFFFFF RFFFFFF \"Ag1!\"",
        "draw line 0 47 63 24 R00FF00",
        "draw line 10 30 20 46 RFF0000",
        "draw rect 40 30 16 10 Y515AF0",
        "draw box 36 26 24 18 RFF00FF",
    };
    for (const char* line : scene)
        ASSERT_TRUE(Run(line)) << line << ": " << Output();

    std::vector<uint8_t> pixels(kWidth * kHeight * 2);
    // The window starts at 0 and its rows follow without gaps, so i serves both as memory address
    // and as buffer index. Each word is stored low byte first.
    for (size_t i = 0; i < pixels.size(); i += 2) {
        const uint32_t word = halReadMem16(static_cast<uint32_t>(i));
        pixels[i] = static_cast<uint8_t>(word);
        pixels[i + 1] = static_cast<uint8_t>(word >> 8);
    }
    kSimulatedAttach.attach(0, true);

    // Found relative to this source file, so the test does not depend on the working directory.
    const std::filesystem::path reference =
        std::filesystem::path(__FILE__).parent_path() / "references" / "draw_scene.ppm";
    // The process id keeps test runs going on at the same time from overwriting each other's
    // picture.
    const std::filesystem::path written = std::filesystem::temp_directory_path() /
                                          ("draw_scene_" + std::to_string(getpid()) + ".ppm");
    ASSERT_TRUE(SavePpmImage(written.c_str(), pixels.data(), pixels.size(),
                             FindPixelFormat("R565.RGB"), 0, kWidth, kHeight));
    std::vector<uint8_t> actual, expected;
    ASSERT_TRUE(ReadWholeFile(written.c_str(), &actual));
    // The copy happens before the reference is read, so a refreezing run compares the new picture
    // with itself.
    if (const char* refreeze = getenv("TESK_WRITE_REFERENCES"); refreeze && *refreeze == '1')
        std::filesystem::copy_file(written, reference,
                                   std::filesystem::copy_options::overwrite_existing);
    // Its bytes are already in memory, and removing it now leaves no file behind when a comparison
    // below fails.
    std::filesystem::remove(written);
    ASSERT_TRUE(ReadWholeFile(reference.c_str(), &expected)) << reference;
    // Must come before the loop, which indexes both buffers with the size of one.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        ASSERT_EQ(actual[i], expected[i]) << "byte " << i;
}

} // namespace
