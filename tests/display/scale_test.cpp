#include "display/scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/expr/token_fixture.h"

namespace {

constexpr uint32_t kPortStatus = 0x604;
constexpr uint32_t kLcd1Driven = 0x1000;
constexpr uint32_t kUpdateRegister = 0x600;
constexpr uint32_t kUpdateBit = 0x4000;

constexpr uint32_t kPipControl = 0x804;
constexpr uint32_t kPipHscale = 0x808;
constexpr uint32_t kPipVscale = 0x80C;
constexpr uint32_t kPipImageWidth = 0x82C;
constexpr uint32_t kPipWinXEnd = 0x844;
constexpr uint32_t k3dControl = 0x918;
constexpr uint32_t k3dHscale = 0x924;
constexpr uint32_t kAreaA = 0x994;
constexpr uint32_t kAreaB = 0x980;
constexpr uint32_t kArea1Start = 0x984;
constexpr uint32_t kLinearDelta = 0x998;

// SCALE against the recording board, with LCD1 driven so that the display
// register update shows in its bit.
class ScaleTest : public TokenFixture {
  protected:
    void SetUp() override {
        TokenFixture::SetUp();
        Reset();
    }
    void Reset() {
        gFakeBoard.registers.clear();
        gFakeBoard.registers[kPortStatus] = kLcd1Driven;
    }
    static uint32_t Reg(uint32_t index) { return fake_transport::Register(index, ~0u); }
    bool Wrote() const {
        return std::any_of(Calls().begin(), Calls().end(), [](const HalCall& call) {
            return call.op.starts_with("write") || call.op.starts_with("modify");
        });
    }
};

TEST_F(ScaleTest, OptionsReachTheirRegistersAndRequestTheUpdate) {
    struct Case {
        const char* line;
        uint32_t reg, mask, value;
    } const cases[] = {
        {"scale 3d hs=200", k3dHscale, 0x1FFF, 512},
        {"scale pip hs=100 fs=on", kPipHscale, 0x1FFF, 1024},
        {"scale pip hs=100 fs=on", kPipControl, 0x80, 0x80},
        {"scale pip2 hs=50", kPipHscale, 0x1FFF, 2048}, // the summary's form
        {"SCALE Pip FS:On", kPipControl, 0x80, 0x80},
        // 102400 / 1 is beyond the field: clamped to its largest value.
        {"scale pip hs=1", kPipHscale, 0x1FFF, 0x1FFF},
        // Percents are decimal unless a suffix says otherwise.
        {"scale pip hs=25", kPipHscale, 0x1FFF, 4096},
        {"scale pip hs=19h", kPipHscale, 0x1FFF, 4096},
        {"scale 3d pas=200", kAreaA, 0x1FFF, 512},
        {"scale 3d pbs=400", kAreaB, 0x1FFF, 256},
        {"scale 3d sl1=65", kArea1Start, 0x7FF, 65},
        {"scale 3d sl4=300", 0x990, 0x7FF, 300},
        {"scale 3d w=3", k3dControl, 0x700, 0x300},
        {"scale 3d fs=on", k3dControl, 0x80, 0x80},
        {"scale 3d pi=100", kUpdateRegister, kUpdateBit, kUpdateBit}, // accepted, no effect
    };
    for (const Case& c : cases) {
        Reset();
        EXPECT_TRUE(Run(c.line)) << c.line << Output();
        EXPECT_EQ(Reg(c.reg) & c.mask, c.value) << c.line;
        EXPECT_EQ(Reg(kUpdateRegister) & kUpdateBit, kUpdateBit) << c.line;
        EXPECT_EQ(Output(), "") << c.line;
    }
}

TEST_F(ScaleTest, ThePipIgnoresThe3dOptions) {
    ASSERT_TRUE(Run("scale pip w=3 pas=200 sl1=5 pa=20 po=7"));
    EXPECT_EQ(Reg(k3dControl), 0u);
    EXPECT_EQ(Reg(kAreaA), 0u);
    EXPECT_EQ(Reg(kArea1Start), 0u);
    EXPECT_EQ(Reg(kUpdateRegister) & kUpdateBit, kUpdateBit);
}

TEST_F(ScaleTest, LinearPanoramaDelta) {
    struct Case {
        uint32_t centre, areaA, area1Start;
        uint32_t delta;    // what W=4 leaves in the delta register (77 before)
        const char* shown; // besides nothing
    } const cases[] = {
        {512, 256, 65, (256 * 256) / 64, ""},
        // Unsigned arithmetic: a centre below area A wraps, and the field clamps.
        {512, 2048, 65, 0xFFFF, ""},
        // Start line 0: the divisor wraps to 0xFFFFFFFF.
        {1024, 512, 0, 0, ""},
        // Start line 1 has no delta: the register keeps its value.
        {512, 256, 1, 77,
         "WARNING: Panorama area 1 starts at line 1; the linear delta is unchanged.\n"},
    };
    for (const Case& c : cases) {
        Reset();
        gFakeBoard.registers[k3dHscale] = c.centre;
        gFakeBoard.registers[kAreaA] = c.areaA;
        gFakeBoard.registers[kArea1Start] = c.area1Start;
        gFakeBoard.registers[kLinearDelta] = 77;
        EXPECT_TRUE(Run("scale 3d w=4")) << c.area1Start;
        EXPECT_EQ(Reg(k3dControl) & 0x700, 0x400u);
        EXPECT_EQ(Reg(kLinearDelta), c.delta) << c.centre << " " << c.areaA << " " << c.area1Start;
        EXPECT_EQ(Output(), c.shown);
    }
    // The delta uses the values the same command wrote first.
    Reset();
    ASSERT_TRUE(Run("scale 3d w=4 sl1=65 pas=400 hs=200"));
    EXPECT_EQ(Reg(kLinearDelta), 1024u);
}

TEST_F(ScaleTest, BadArgumentsWriteNothing) {
    struct Case {
        const char* line;
        const char* message;
    } const cases[] = {
        {"scale", "ERROR: SCALE requires the PIP or 3D to be specified.\n"},
        {"scale foo", "ERROR: SCALE requires PIP1 or PIP2 specifier.\n"},
        {"scale pip1 hs=100", "ERROR: SCALE requires PIP1 or PIP2 specifier.\n"},
        {"scale pip pano", "ERROR: Panorama live mode is only valid for PIP2.\n"},
        {"scale foo pano", "ERROR: Panorama live mode is only valid for PIP2.\n"},
        // Options are read before the target is looked at.
        {"scale foo hs=0", "ERROR: 'hs=0' isn't valid for HS.\n"},
        {"scale 3d hs=0", "ERROR: 'hs=0' isn't valid for HS.\n"},
        {"scale 3d HS=zz", "ERROR: 'HS=zz' isn't valid for HS.\n"},
        {"scale pip fs=maybe", "ERROR: 'fs=maybe' isn't valid for FS.\n"},
        {"scale 3d w=5", "ERROR: 'w=5' isn't valid for W.\n"},
        {"scale 3d pas=0", "ERROR: 'pas=0' isn't valid for PAS.\n"},
        {"scale 3d pbs:0", "ERROR: 'pbs:0' isn't valid for PBS.\n"},
        {"scale 3d sl3=?", "ERROR: 'sl3=?' isn't valid for SL3.\n"},
        {"scale 3d pi=0", "ERROR: 'pi=0' isn't valid for input image height/width.\n"},
        {"scale 3d pa=0", "ERROR: 'pa=0' isn't valid for area A height/width.\n"},
        {"scale 3d pb=0", "ERROR: 'pb=0' isn't valid for area B height/width.\n"},
        {"scale 3d pc=0", "ERROR: 'pc=0' isn't valid for center area height/width.\n"},
        {"scale 3d po=0", "ERROR: 'po=0' isn't valid for output image height/width.\n"},
        // The first bad option ends the command before any write.
        {"scale 3d hs=200 vs=100", "ERROR: 'vs=100' is not a valid argument.\n"},
        {"scale pip live=1", "ERROR: 'live=1' is not a valid argument.\n"},
    };
    for (const Case& c : cases) {
        Reset();
        EXPECT_FALSE(Run(c.line)) << c.line;
        EXPECT_EQ(Output(), c.message) << c.line;
        EXPECT_FALSE(Wrote()) << c.line;
    }
}

// A width option has no arithmetic: the writes before it stay, the update
// is not requested.
TEST_F(ScaleTest, WidthOptionsFailAfterTheWrites) {
    for (const char* option : {"pa=20", "pb=20", "pc=20", "po=20"}) {
        Reset();
        EXPECT_FALSE(Run(std::string("scale 3d hs=100 ") + option)) << option;
        EXPECT_EQ(Output(), "ERROR: Insufficient arguments.\n");
        EXPECT_EQ(Reg(k3dHscale), 1024u);
        EXPECT_EQ(Reg(kUpdateRegister) & kUpdateBit, 0u) << option;
    }
}

// One key in the panorama live mode (then Q), and what the PIP2 scaler's
// registers hold afterwards.
TEST_F(ScaleTest, PanoramaLiveKeys) {
    struct Case {
        const char* keys;
        uint32_t reg, before, after;
    } const cases[] = {
        {"]", kPipHscale, 1024, 1013},   // 102400 / 101
        {"[", kPipHscale, 1024, 1034},   // 102400 / 99
        {"]", kPipHscale, 8191, 7876},   // 12 % up to 13 %
        {"[", kPipHscale, 512, 514},     // 200 % would not change it: 199 %
        {"[", kPipHscale, 8191, 0x1FFF}, // 12 % is the field's lowest: 8533 clamps
        {"]]", kPipHscale, 1024, 1003},
        {"]I", kPipHscale, 1024, 1024},      // restored
        {"\x1b[3~", kPipVscale, 1024, 1034}, // DEL steps the vertical scale down
        {"\x1b[H", kPipHscale, 1024, 1024},  // HOME: area A is not initialised
        {"\x1b[A\x1b[D1y", kPipHscale, 1024, 1024},
        {"f", kPipControl, 0, 0x80},
        {"FF", kPipControl, 0, 0},
    };
    for (const Case& c : cases) {
        Reset();
        gFakeBoard.registers[c.reg] = c.before;
        EXPECT_TRUE(Run("scale 3d live", std::string(c.keys) + "q")) << c.keys;
        EXPECT_EQ(Reg(c.reg), c.after) << c.keys;
        EXPECT_EQ(Reg(kUpdateRegister) & kUpdateBit, kUpdateBit) << c.keys;
    }
}

TEST_F(ScaleTest, FullWindowWidth) {
    struct Case {
        uint32_t windowEnd, imageWidthRaw; // the window starts at 0
        uint32_t scale;                    // 1024 before
    } const cases[] = {
        {99, 199, 2048},   // 100 of 200 pixels: 50 %
        {399, 199, 512},   // 400 of 200: 200 %
        {0, 1999, 1024},   // narrower than 1 % of the source: no scale, unchanged
        {299, 2046, 7314}, // 300 of 2047 pixels: 14 %
    };
    for (const Case& c : cases) {
        Reset();
        gFakeBoard.registers[kPipHscale] = 1024;
        gFakeBoard.registers[kPipWinXEnd] = c.windowEnd;
        gFakeBoard.registers[kPipImageWidth] = c.imageWidthRaw;
        EXPECT_TRUE(Run("scale 3d pano", "xq"));
        EXPECT_EQ(Reg(kPipHscale), c.scale) << c.windowEnd << " " << c.imageWidthRaw;
    }
}

// The first PIP window's features do not exist in this chip: its scale reads
// 0 and its source width 0, so [ ] warn and X, which would divide by the
// width, does nothing.
TEST_F(ScaleTest, PipLiveModeWithoutItsFeatures) {
    EXPECT_TRUE(Run("scale pip live", "x]["));
    const std::string warning =
        "Warning: Scale register not yet initialized. No operation was done.\n\n";
    size_t warnings = 0;
    for (size_t at = Output().find(warning); at != std::string::npos;
         at = Output().find(warning, at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 2u) << Output();
    EXPECT_EQ(Reg(kUpdateRegister) & kUpdateBit, kUpdateBit);
}

} // namespace
