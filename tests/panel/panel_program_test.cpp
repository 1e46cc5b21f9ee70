// build/tesk sets an emulated board up, build/tesk-panel composes it: the
// frames are read back from the PNG files and compared pixel by pixel.
// Arguments: the tesk program, the tesk-panel program, the tests folder.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "files/image_files.h"
#include "tests/panel/png_read.h"

namespace {

std::string gTesk, gPanel, gTests;

struct Result {
    int code = -1;
    std::string output;
};

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every case runs in its own folder on its own board.
class PanelProgramTest : public testing::Test {
  protected:
    void SetUp() override {
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        board_ = "panel" + std::to_string(getpid()) + name;
        dir_ = std::filesystem::temp_directory_path() / board_;
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        shm_unlink(("/orven corp." + board_).c_str());
        shm_unlink(("/24806QXEMutex" + board_).c_str());
        std::filesystem::remove_all(dir_);
    }
    Result Shell(const std::string& command) {
        const std::string out = (dir_ / "output.txt").string();
        const std::string line = "cd '" + dir_.string() + "' && VQCBOARD='" + board_ + "' " +
                                 command + " > '" + out + "' 2>&1";
        Result r;
        const int status = std::system(line.c_str());
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.output = ReadText(out);
        return r;
    }
    // Runs TESK on the emulated USB board with `lines` as its input.
    void Tesk(const std::vector<std::string>& lines) {
        std::ofstream script(dir_ / "input.txt");
        for (const std::string& l : lines)
            script << l << "\n";
        script << "q\n";
        script.close();
        const Result r = Shell("VQCEMULATE=usb '" + gTesk + "' < input.txt");
        ASSERT_EQ(r.code, 0) << r.output;
        ASSERT_EQ(r.output.find("ERROR"), std::string::npos) << r.output;
    }
    Result Panel(const std::string& args) { return Shell("'" + gPanel + "' " + args); }
    // Composes the board into frame.png and reads it back.
    void Frame(PngPicture* picture, const std::string& args = "") {
        const Result r = Panel("-o frame.png " + args);
        ASSERT_EQ(r.code, 0) << r.output;
        ASSERT_TRUE(ReadPng((dir_ / "frame.png").string(), picture));
    }
    static uint32_t At(const PngPicture& p, uint32_t x, uint32_t y) {
        return p.pixels[size_t{y} * p.width + x];
    }
    struct PixelCase {
        uint32_t x, y, colour;
    };
    static void ExpectPixels(const PngPicture& frame, std::initializer_list<PixelCase> cases) {
        for (const PixelCase& c : cases)
            EXPECT_EQ(At(frame, c.x, c.y), c.colour) << c.x << "," << c.y;
    }
    // The reference picture compared with the frame's area at (x, y).
    void ExpectPicture(const PngPicture& frame, const std::filesystem::path& file, uint32_t x0,
                       uint32_t y0) {
        const std::string bytes = ReadText(file);
        RgbPicture want;
        ASSERT_TRUE(DecodePpmImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                   "want", &want))
            << file;
        for (int32_t y = 0; y < want.height; ++y)
            for (int32_t x = 0; x < want.width; ++x) {
                const uint8_t* p = &want.pixels[(size_t(y) * want.width + x) * 3];
                const uint32_t rgb = uint32_t{p[0]} << 16 | p[1] << 8 | p[2];
                ASSERT_EQ(At(frame, x0 + x, y0 + y), rgb)
                    << file.filename() << " pixel (" << x << ", " << y << ")";
            }
    }
    std::string board_;
    std::filesystem::path dir_;
};

constexpr uint32_t kPictureWidth = 64, kPictureHeight = 32;

void WriteGradient(const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << kPictureWidth << " " << kPictureHeight << "\n255\n";
    for (uint32_t y = 0; y < kPictureHeight; ++y)
        for (uint32_t x = 0; x < kPictureWidth; ++x)
            out << static_cast<char>(x * 4) << static_cast<char>(y * 8)
                << static_cast<char>(255 - x * 3);
}

// A picture loaded into MAIN1 (RGB 8:8:8) at (4, 2) of an 80 x 48 panel.
const std::vector<std::string> kPictureBoard = {
    "set hdp 80t",
    "set vdp 48t",
    "set main1 1",
    "set mainformat 1",
    "win bg=203040",
    "win mp sa=0 so=192 h=32 iw=64 ih=32 ix=0 iy=0",
    "win main1 sa=0 so=64 f=1 h=32 iw=64 ih=32 ix=0 iy=0 dx=4 dy=2",
    "fload16 picture.ppm REG 418 L1 F=888",
};

TEST_F(PanelProgramTest, FloadedPictureShowsPixelForPixel) {
    WriteGradient(dir_ / "picture.ppm");
    Tesk(kPictureBoard);
    PngPicture frame;
    Frame(&frame);
    ASSERT_EQ(frame.width, 80u);
    ASSERT_EQ(frame.height, 48u);
    ExpectPicture(frame, dir_ / "picture.ppm", 4, 2);
    EXPECT_EQ(At(frame, 3, 2), 0x203040u);
    EXPECT_EQ(At(frame, 68, 33), 0x203040u);
    EXPECT_EQ(At(frame, 4, 34), 0x203040u);

    // --region and --scale take a part and enlarge it.
    Frame(&frame, "--region 4,2,8,4 --scale 2");
    ASSERT_EQ(frame.width, 16u);
    ASSERT_EQ(frame.height, 8u);
    EXPECT_EQ(At(frame, 15, 7), (7u * 4) << 16 | (3u * 8) << 8 | (255 - 7 * 3));
}

// PIP2 (RGB 5:6:5) over the picture: its upper half blue, its lower half
// the transparency colour, which shows the picture through.
TEST_F(PanelProgramTest, PipTransparencyShowsThePictureBelow) {
    WriteGradient(dir_ / "picture.ppm");
    std::vector<std::string> lines = kPictureBoard;
    lines.insert(lines.end(), {
                                  "set pip2 1",
                                  "win pip f=0 sa=10000 so=16 h=8 iw=16 ih=8 ix=0 iy=0 dw=. dh=. "
                                  "dx=20 dy=10",
                                  "f16 10000 L64 001F",
                                  "f16 10080 L64 07E0",
                                  "win pt=on trp=R00FF00",
                              });
    Tesk(lines);
    PngPicture frame;
    Frame(&frame);
    const auto picture = [](uint32_t x, uint32_t y) {
        x -= 4;
        y -= 2;
        return (x * 4) << 16 | (y * 8) << 8 | (255 - x * 3);
    };
    ExpectPixels(frame, {
                            {20, 10, 0x0000FF},
                            {35, 13, 0x0000FF},
                            {20, 14, picture(20, 14)},
                            {35, 17, picture(35, 17)},
                            {19, 10, picture(19, 10)},
                            {36, 13, picture(36, 13)},
                        });
}

// The blended layer mode: a MAIN1 pixel of alpha key colour 1 (ratio 4/16)
// over PIP2's blue: (4 * FFh) / 16 = 3Fh red, (12 * FFh) / 16 = BFh blue;
// line 16 starts with 32 green pixels.
TEST_F(PanelProgramTest, AlphaBlendedPairGivesTheHandComputedPixels) {
    Tesk({
        "set hdp 64t",
        "set vdp 32t",
        "set main1 1",
        "set pip2 1",
        "set mainformat 0",
        "win main1 sa=0 so=64 f=0 h=32 iw=64 ih=32 ix=0 iy=0 dx=0 dy=0",
        "f16 0 L800 F800",
        "f16 800 L20 07E0",
        "win pip f=0 sa=10000 so=32 h=16 iw=32 ih=16 ix=0 iy=0 dw=. dh=. dx=16 dy=8",
        "f16 10000 L200 001F",
        "win ma=on a1=RF800 bg=000000",
        "set alpha1 1",
        "set alpha1ratio 4",
    });
    PngPicture frame;
    Frame(&frame);
    ExpectPixels(frame, {
                            {16, 8, 0x3F00BF},
                            {47, 23, 0x3F00BF},
                            // Beside PIP2 the key colour blends with the black background.
                            {15, 8, 0x3F0000},
                            {48, 23, 0x3F0000},
                            {0, 0, 0x3F0000},
                            // Not a key colour: opaque, over PIP2 too.
                            {0, 16, 0x00FF00},
                            {20, 16, 0x00FF00},
                            {32, 16, 0x3F00BF},
                        });
}

// SHOW GRID and a DRAW scene composed from the board match the pictures
// frozen for those commands.
TEST_F(PanelProgramTest, ShowAndDrawMatchTheirReferences) {
    Tesk({
        "set hdp 128t",
        "set vdp 96t",
        "set main1 1",
        "set mainformat 0",
        "win main1 sa=0 so=128 h=96 iw=128 ih=96 ix=0 iy=0 dx=0 dy=0",
        "win mp sa=0 so=256 h=96 iw=128 ih=96 ix=0 iy=0",
        "show grid w=128 h=96 gw=32 gh=24 f=0 fg=ffff00 bg=000080",
    });
    PngPicture frame;
    Frame(&frame);
    const std::filesystem::path references = std::filesystem::path(gTests) / "display/references";
    ExpectPicture(frame, references / "show_grid_r565.ppm", 0, 0);

    Tesk({
        "set hdp 64t",
        "set vdp 48t",
        "win main1 sa=0 so=64 h=48 iw=64 ih=48 ix=0 iy=0 dx=0 dy=0",
        "draw main1 rect 0 0 64 48 R000040",
        "draw text 4 4 RFFFF00 R000040 \"TESK\"",
        "draw text 4 14 RFFFFFF RFFFFFF \"Ag1!\"",
        "draw line 0 47 63 24 R00FF00",
        "draw line 10 30 20 46 RFF0000",
        "draw rect 40 30 16 10 Y515AF0",
        "draw box 36 26 24 18 RFF00FF",
    });
    Frame(&frame);
    ExpectPicture(frame, references / "draw_scene.ppm", 0, 0);
}

// The pseudo-colour mode through a table set by L: MAIN1 holds the words
// 3210h (bytes 10h 32h) on every line but line 8, which holds FEDCh (bytes
// DCh FEh); the frame is compared whole, at 4 and at 8 bits an index.
TEST_F(PanelProgramTest, PseudoColourShowsTheTableSetByL) {
    const std::map<uint32_t, uint32_t> table = {
        {0x0, 0x112233},  {0x1, 0xFF0000},  {0x2, 0x00FF00},  {0x3, 0x0000FF},
        {0xC, 0x123456},  {0xD, 0x808080},  {0xE, 0x010203},  {0xF, 0xFEDCBA},
        {0x10, 0xAABBCC}, {0x32, 0x0A0B0C}, {0xDC, 0x214365}, {0xFE, 0x998877},
    };
    // MAIN1 lines of 64 bytes; the table serves the display (LUTBypass set)
    // while L opens it for each entry and closes it again.
    std::vector<std::string> lines = {
        "set hdp 40t",     "set vdp 16t",
        "set main1 1",     "set mainformat 0",
        "win bg=203040",   "win main1 sa=0 so=32 f=0 h=16 iw=32 ih=16 ix=0 iy=0 dx=0 dy=0",
        "f16 0 L200 3210", "f16 200 L20 FEDC",
        "set lut 1",
    };
    for (const auto& [entry, rgb] : table) {
        char line[32];
        snprintf(line, sizeof line, "L %X %X %X %X", entry, rgb >> 16, rgb >> 8 & 0xFF, rgb & 0xFF);
        lines.push_back(line);
    }
    const struct {
        const char* format;
        uint32_t line0[4], line8[4]; // the indices of pixels 4n to 4n + 3
    } depths[] = {
        {"set pseudoformat 2", {0x1, 0x0, 0x3, 0x2}, {0xD, 0xC, 0xF, 0xE}},
        {"set pseudoformat 3", {0x10, 0x32, 0x10, 0x32}, {0xDC, 0xFE, 0xDC, 0xFE}},
    };
    for (const auto& depth : depths) {
        lines.insert(lines.end(), {"set pseudomode 1", depth.format});
        Tesk(lines);
        lines.clear();
        PngPicture frame;
        Frame(&frame);
        ASSERT_EQ(frame.width, 40u);
        ASSERT_EQ(frame.height, 16u);
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 40; ++x) {
                const uint32_t index = y == 8 ? depth.line8[x % 4] : depth.line0[x % 4];
                const uint32_t want = x >= 32 ? 0x203040u : table.at(index);
                ASSERT_EQ(At(frame, x, y), want)
                    << depth.format << " pixel (" << x << ", " << y << ")";
            }
    }
}

// Clear messages and exit codes: 1 for a board or configuration that
// cannot be shown, 2 for options that make no sense.
TEST_F(PanelProgramTest, RefusalsSayWhy) {
    Result r = Panel("-o frame.png");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.output.find("tesk-panel: board '" + board_ + "' does not exist"), std::string::npos)
        << r.output;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "frame.png"));

    Tesk({"set hdp 64t", "set vdp 32t", "set pseudomode 1"});
    r = Panel("-o frame.png");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.output.find("tesk-panel: pseudo-colour mode needs the look-up table"),
              std::string::npos)
        << r.output;

    Tesk({"set pseudomode 0"});
    const struct {
        const char* args;
        int code;
        const char* message;
    } cases[] = {
        {"-o frame.png --region 60,0,8,8", 1,
         "the region 60,0,8,8 does not lie inside the 64 x 32"},
        {"-o /no/such/folder/frame.png", 1, "cannot open '/no/such/folder/frame.png'"},
        {"", 2, "give -o FILE or --watch"},
        {"--scale 0 -o x.png", 2, "--scale needs a number"},
        {"--region 1,2,3 -o x.png", 2, "--region needs X,Y,W,H"},
        {"--frobnicate", 2, "unknown option '--frobnicate'"},
        {"--help", 0, "Usage: tesk-panel [-o FILE] [--watch]"},
    };
    for (const auto& c : cases) {
        r = Panel(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << ": " << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << ": " << r.output;
    }

    // A frame enlarged past 32 M pixels is refused; a part of it is not.
    Tesk({"set hdp 800t", "set vdp 480t"});
    r = Panel("-o frame.png --scale 16");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.output.find("the scaled frame of 12800 x 7680 pixels is too large"),
              std::string::npos)
        << r.output;
    r = Panel("-o frame.png --scale 16 --region 0,0,100,100");
    EXPECT_EQ(r.code, 0) << r.output;
}

// The watch mode in a real terminal: the screen follows a change made by a
// second TESK process, and Ctrl-C ends it.
TEST_F(PanelProgramTest, WatchFollowsChangesInATerminal) {
    if (std::system("command -v tmux > /dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux";
    Tesk({"set hdp 64t", "set vdp 32t", "win bg=000080"});
    const std::string tmux = "tmux -L " + board_ + " -f /dev/null ";
    const std::string capture = tmux + "capture-pane -p -e -t panel";
    ASSERT_EQ(Shell(tmux + "new-session -d -s panel -x 80 -y 24 \"VQCBOARD='" + board_ + "' '" +
                    gPanel + "' --watch; sleep 30\"")
                  .code,
              0);
    const auto screenHas = [&](const std::string& text) {
        for (int i = 0; i < 50; ++i) {
            if (Shell(capture).output.find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };
    EXPECT_TRUE(screenHas("48;2;0;0;128")) << Shell(capture).output;
    EXPECT_TRUE(screenHas("board " + board_ + ", 64 x 32, Ctrl-C ends"));
    Tesk({"win bg=FF8000"});
    EXPECT_TRUE(screenHas("48;2;255;128;0")) << Shell(capture).output;
    Shell(tmux + "send-keys -t panel C-c");
    const bool ended = [&] {
        for (int i = 0; i < 50; ++i) {
            if (Shell("pgrep -f \"^" + gPanel + " --watch\" | xargs -r ps -o args= -p | grep -c '" +
                      board_ + "'")
                    .output.find('0') == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }();
    Shell(tmux + "kill-server");
    EXPECT_TRUE(ended);
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc != 4) {
        fprintf(stderr, "usage: %s TESK TESK-PANEL TESTS-FOLDER\n", argv[0]);
        return 2;
    }
    gTesk = std::filesystem::absolute(argv[1]).string();
    gPanel = std::filesystem::absolute(argv[2]).string();
    gTests = std::filesystem::absolute(argv[3]).string();
    return RUN_ALL_TESTS();
}
