// FLOAD and MFLOAD through the recording transport and the recording MDDI
// client: what reaches the controller, byte for byte, and what is printed.
#include "files/fload.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "hal/hal.h"
#include "tests/fakes/mddi_recording.h"
#include "tests/files/file_command_test.h"
#include "tests/files/image_test_util.h"

namespace {

using CallList = std::vector<HalCall>;
using Units = std::vector<uint32_t>;

// The two masked writes F=1 must make to register 400h, mask before value: the field under mask
// 70h is cleared, then the field under mask 7 is set to 1. The order matters, because the tests
// compare whole call lists.
const HalCall kFormat1[] = {{"modifyReg16", 0x400, 0x70, 0}, {"modifyReg16", 0x400, 7, 1}};

// R565.RGB of a pixel, and of fixture frame k top-down.
uint32_t Rgb565(Rgb c) {
    // Keeps the top 5, 6 and 5 bits of red, green and blue and drops the rest without rounding.
    // Red 255 with no green or blue gives 1Fh << 11 = F800h. The shifts bind tighter than |, so
    // the unbracketed last term is still blue >> 3.
    return static_cast<uint32_t>((c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3);
}
// The expected transfer for one fixture frame, one 16-bit unit per pixel. Frames are 5 x 3, so
// this returns 15 units, the 0000Fh length seen in the printed reports.
Units FixtureRgb565(int k) {
    Units units;
    // Rows are the outer loop and run from the top, so the list matches the order in which a frame
    // must be sent, whatever row order the file stores.
    for (int y = 0; y < kFixtureHeight; ++y)
        for (int x = 0; x < kFixtureWidth; ++x)
            units.push_back(Rgb565(FixturePixel(x, y, k)));
    return units;
}

// Gives every test a five-byte file. Five is deliberately no multiple of 2 or 4, so 16-bit and
// 32-bit loads both end in a partial unit.
class FloadTest : public FileCommandTest {
  protected:
    void SetUp() override {
        // The base must run first: Put() writes into dir_, which FileCommandTest::SetUp creates.
        FileCommandTest::SetUp();
        Put("five.bin", std::string("ABCDE"));
    }
};

// Each line must print exactly its message, make no HAL call and leave five.bin untouched. A value
// that doesn't parse and one that parses but has no meaning get different messages, as F=zz and
// F=3 show. Numbers here are hexadecimal: O=10 is byte 16, beyond the five bytes. No pic.bmp or
// clip.avi is created, so those rows also fix that the missing format is reported before any
// attempt to open the file.
TEST_F(FloadTest, ArgumentErrorsReachNothing) {
    const Refusal cases[] = {
        {"fload %s MEM", "ERROR: FLOAD requires a minimum of four arguments.\n"},
        {"fload %s MEM xyz .", "ERROR: 'xyz' isn't a valid start address.\n"},
        {"fload %s MEM 10 5", "ERROR: '5' isn't a valid end address or length.\n"},
        {"fload %s MEM 0 . 0", "ERROR: nTimes must be greater than 0.\n"},
        {"fload %s MEM 0 . zz", "ERROR: 'zz' isn't valid for nTimes.\n"},
        {"fload %s MEM 0 . N=0", "ERROR: nTimes must be greater than 0.\n"},
        {"fload %s MEM 0 . N=zz", "ERROR: 'N=zz' isn't valid for nTimes.\n"},
        {"fload %s MEM 0 . B=maybe", "ERROR: 'B=maybe' isn't valid.\n"},
        {"fload %s MEM 0 . A:x", "ERROR: 'A:x' isn't valid.\n"},
        {"fload %s MEM 0 . D=zz", "ERROR: 'D=zz' isn't valid for Delay.\n"},
        {"fload %s MEM 0 . O=zz", "ERROR: 'O=zz' isn't valid for Offset.\n"},
        {"fload %s MEM 0 . FRM=zz", "ERROR: 'FRM=zz' isn't valid for Frame Count.\n"},
        {"fload %s MEM 0 . L=zz", "ERROR: 'L=zz' isn't valid for Loop Count.\n"},
        {"fload %s MEM 0 . FR=0", "ERROR: 'FR=0' isn't valid for Frame Rate.\n"},
        {"fload %s MEM 0 . F=zz", "ERROR: 'F=zz' isn't valid for data input format.\n"},
        {"fload %s MEM 0 . FN=zz", "ERROR: 'FN=zz' isn't valid for Format Number.\n"},
        {"fload %s MEM 0 . WF=12", "ERROR: 'WF=12' isn't valid for File Datawidth.\n"},
        {"fload %s MEM 0 . YD=4", "ERROR: 'YD=4' isn't valid for YUV data range.\n"},
        {"fload %s MEM 0 . VFR=16", "ERROR: 'VFR=16' isn't valid for VOUT Frame Rate.\n"},
        {"fload %s MEM 0 . VLD=1024", "ERROR: 'VLD=1024' isn't valid for VOUT Line Delay.\n"},
        {"fload %s MEM 0 . ROT=45", "ERROR: 'ROT=45' isn't valid for rotation.\n"},
        {"fload %s MEM 0 . GPIO=24", "ERROR: 'GPIO=24' isn't valid for GPIO Pin.\n"},
        {"fload %s MEM 0 . F=3", "ERROR: invalid data input format.\n"},
        {"fload %s MEM 0 . F=1 FN=6", "ERROR: invalid data input format.\n"},
        {"fload %s MEM 0 . F=2 FN=5", "ERROR: invalid data input format.\n"},
        {"fload %s XYZ 0 .", "ERROR: FLOAD requires MEM, REG or SYS specifier.\n"},
        {"fload %s MEM 0 . O=10",
         "ERROR: Reached end of file before starting offset 10h reached.\n"},
        {"fload \"nofile.bin\" MEM 0 .",
         "ERROR: Could not open file 'nofile.bin' for binary reading.\n"},
        {"fload \"pic.bmp\" MEM 0 .", "ERROR: Host write data input format must be specified.\n"},
        {"fload \"clip.avi\" REG 418 L1",
         "ERROR: Host write data input format must be specified.\n"},
    };
    // Rows without a "%s" name their own file. The quoted path is still passed to the formatter
    // and goes unused, and five.bin remains the file checked for changes.
    ExpectRefusals(cases, "five.bin");
    // CmdFload is passed to Run explicitly, so the refusal of the width suffix 7 is tested in the
    // command's own handler.
    EXPECT_FALSE(Run("fload7 " + Q("five.bin") + " MEM 0 .", "", CmdFload));
    EXPECT_EQ(Out(), "ERROR: 'fload7' isn't a valid command.\n");
}

// F picks the low field and FN the field under mask 70h. For F=1 and F=2 the second field is (FN -
// 1) << 4, so F=888 FN=2 writes 10h and 2 and leaves FF12h. F=0 writes zero there even with FN=4,
// and leaving FN out also gives zero.
TEST_F(FloadTest, FormatOptionSetsTheHostFormatRegister) {
    struct Case {
        const char* options;
        uint32_t numberBits, family;
    } cases[] = {
        {"F=0", 0x00, 0},        {"F=565", 0x00, 0},    {"F=0 FN=4", 0x00, 0},   {"F=1", 0x00, 1},
        {"F=666 FN=3", 0x20, 1}, {"F=2 FN=4", 0x30, 2}, {"F=888 FN=2", 0x10, 2},
    };
    for (const Case& c : cases) {
        // Seeded anew for each case, so bits of the last case can't hide a missing write. The high
        // byte FFh lies outside both masks and must survive, which proves that only the two fields
        // are changed.
        gFakeBoard.registers[0x400] = 0xFF00;
        const std::string line = "fload " + Q("five.bin") + " REG 100 B=OFF " + c.options;
        Ok(line);
        // Fatal, because the next checks index the first two calls. The register writes of the
        // file's own bytes follow them and aren't checked here.
        ASSERT_GE(Calls().size(), 2u) << line;
        EXPECT_EQ(Calls()[0], (HalCall{"modifyReg16", 0x400, 0x70, c.numberBits})) << line;
        EXPECT_EQ(Calls()[1], (HalCall{"modifyReg16", 0x400, 0x07, c.family})) << line;
        EXPECT_EQ(gFakeBoard.registers[0x400], 0xFF00 | c.numberBits | c.family) << line;
    }
}

// The BMP of the example line: converted to "R666.Bx-Gx-Rx" (3 bytes a
// pixel, 6 bits at the top of each byte) and sent as one 16-bit burst.
TEST_F(FloadTest, BmpToSixteenBitDataPortInOneBurst) {
    // The values wrap at 256, as with x = 319, which becomes 63. That does no harm, since the same
    // function makes the file and the expected bytes. Three different gradients make swapped
    // channels or rows visible.
    auto pixel = [](int x, int y) {
        return std::array<uint8_t, 3>{static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                                      static_cast<uint8_t>(x * 7 + y * 3)};
    };
    Put("image.bmp", MakeBmp(320, 240, pixel));
    Ok("fload16 " + Q("image.bmp") + " REG 418 L1 F=1 EOF B=ON");
    // EOF sets nTimes from the converted picture, not from the BMP file: 320 * 240 pixels * 3
    // bytes = 230400 bytes, or 115200 values of 16 bits.
    EXPECT_EQ(Out(), "image.bmp->Register  Start=00418h Len=00001h Data=16 bits\n"
                     "nTimes=115200 offset=0h\n");
    EXPECT_EQ(Calls(), (CallList{kFormat1[0], kFormat1[1], {"writeRegBurst16", 0x418, 115200}}));
    ASSERT_EQ(gFakeBoard.transfers.size(), 1u);
    std::vector<uint8_t> expected;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const auto c = pixel(x, y);
            // Blue goes first, then green, then red, each with its low two bits cleared. Pixel (1,
            // 0) is red 1, green 0, blue 7 and becomes the bytes 04 00 00.
            expected.insert(expected.end(),
                            {static_cast<uint8_t>(c[2] & 0xFC), static_cast<uint8_t>(c[1] & 0xFC),
                             static_cast<uint8_t>(c[0] & 0xFC)});
        }
    const Units& sent = gFakeBoard.transfers[0];
    ASSERT_EQ(sent.size(), expected.size() / 2);
    // The first byte of each pair is the low half of the value. Pixels of three bytes straddle the
    // values: value 0 holds blue and green of pixel 0, value 1 its red and the blue of pixel 1.
    // The fatal check stops at the first difference instead of printing thousands.
    for (size_t i = 0; i < sent.size(); ++i)
        ASSERT_EQ(sent[i], uint32_t{expected[2 * i]} | uint32_t{expected[2 * i + 1]} << 8)
            << "value " << i;
}

TEST_F(FloadTest, NumberedSequenceLoadsTheFramesThatExist) {
    CopyFixture("seq0000.ppm", "seq0000.ppm");
    CopyFixture("seq0001.ppm", "seq0001.ppm");
    // Three frames are asked for but two exist. The missing one is no error, and the report still
    // shows the requested count, frames=3. Both frames go to the same start address.
    Ok("fload " + Q("seq0000.ppm") + " MEM 0 . F=0 FRM=3");
    EXPECT_EQ(Out(), "Buffering data...\n"
                     "loaded seq0000.ppm\n"
                     "loaded seq0001.ppm\n"
                     "Mode=LINEAR\n"
                     "seq0000.ppm->Memory  Delay=0us Start=00000h Len=0000Fh Data=16-bits\n"
                     "nTimes=1 offset=0h frames=3 LoadAll=Off\n");
    EXPECT_EQ(Calls(), (CallList{{"modifyReg16", 0x400, 0x70, 0},
                                 {"modifyReg16", 0x400, 7, 0},
                                 {"writeMemStream16", 0, 15},
                                 {"writeMemStream16", 0, 15}}));
    EXPECT_EQ(gFakeBoard.transfers, (std::vector<Units>{FixtureRgb565(0), FixtureRgb565(1)}));

    CopyFixture("seq0002.ppm", "seq0002.ppm");
    Ok("fload " + Q("seq0000.ppm") + " MEM 0 . F=0 A=ON NOV");
    // With NOV a dot per loaded frame replaces the file names. The first line is 18 characters and
    // the three dots with their newline are 4, hence 22.
    EXPECT_EQ(Out().substr(0, 22), "Buffering data...\n...\n");
    // Transfers pile up over commands until a test clears them: two from the first load and three
    // from this one.
    EXPECT_EQ(gFakeBoard.transfers.size(), 5u);
    EXPECT_EQ(gFakeBoard.transfers.back(), FixtureRgb565(2));
}

// Pictures written by other programs reach the controller as the same pixels.
TEST_F(FloadTest, ToolMadePicturesLoadPixelForPixel) {
    // All of these hold the picture of frame 0 in different encodings, so one expected transfer
    // serves them all. Differences in header, row order or number notation must not show in what
    // is sent.
    const char* const fixtures[] = {"im_v5.bmp",  "im_v3.bmp", "im_p3.ppm", "nb.bmp",
                                    "nb_os2.bmp", "nb_p3.ppm", "ff.bmp",    "topdown.bmp"};
    for (const char* fixture : fixtures) {
        SCOPED_TRACE(fixture);
        // Without this the transfers of earlier fixtures would stay in the list and the comparison
        // with a single frame would fail.
        gFakeBoard.transfers.clear();
        CopyFixture(fixture, fixture);
        Ok("fload " + Q(fixture) + " MEM 0 . F=0");
        EXPECT_EQ(gFakeBoard.transfers, std::vector<Units>{FixtureRgb565(0)});
    }
}

TEST_F(FloadTest, NothingIsSentWhenALaterFrameFailsToLoad) {
    CopyFixture("seq0000.ppm", "seq0000.ppm");
    // The P5 header is a greyscale one, which the loader refuses. The explicit length of 12 counts
    // the header's 11 characters and one pixel byte.
    Put("seq0001.ppm", std::string("P5\n1 1\n255\n\x01", 12));
    EXPECT_FALSE(Run("fload " + Q("seq0000.ppm") + " MEM 0 . F=0 FRM=2"));
    // Frame 0 is valid, yet no memory write appears: frames are all loaded before the first is
    // sent. The format register is already set by then, so a failed load still leaves that change
    // behind.
    EXPECT_EQ(Calls(), (CallList{{"modifyReg16", 0x400, 0x70, 0}, {"modifyReg16", 0x400, 7, 0}}));
    EXPECT_NE(Out().find("ERROR: Failed to read PPM info header.\n"), std::string::npos) << Out();
}

TEST_F(FloadTest, AviFramesFromTheStreamStart) {
    CopyFixture("ff.avi", "clip.avi");
    Ok("fload " + Q("clip.avi") + " MEM 0 . F=0 FRM=2");
    EXPECT_EQ(Out(), "Size=(5 x 3 ) Start=0  End=3 \n"
                     "..\n"
                     "Mode=LINEAR\n"
                     "clip.avi->Memory  Delay=0us Start=00000h Len=0000Fh Data=16-bits\n"
                     "nTimes=1 offset=0h frames=2 LoadAll=Off\n");
    EXPECT_EQ(gFakeBoard.transfers, (std::vector<Units>{FixtureRgb565(0), FixtureRgb565(1)}));
    Ok("fload " + Q("clip.avi") + " MEM 0 . F=0");
    // Two transfers remain from the FRM=2 load, and without FRM the three frames from Start=0 to
    // End=3 are added.
    EXPECT_EQ(gFakeBoard.transfers.size(), 5u); // every frame of the stream
    EXPECT_EQ(gFakeBoard.transfers.back(), FixtureRgb565(2));
}

TEST_F(FloadTest, RawFilesInBurstMode) {
    std::string data;
    // Every byte equals its own position, so an expected value shows where it was read: 1110h
    // comes from bytes 16 and 17.
    for (int i = 0; i < 32; ++i)
        data += static_cast<char>(i);
    Put("raw.bin", data);
    // Memory and the data port treat N differently. For memory, L3 N=2 sends the same three bytes
    // twice to the same address. For a register with L1, N=3 reads on through the file and sends
    // three successive units in one burst. WF=32 with L4 covers 4 * 2 = 8 file bytes, so two
    // 32-bit values, 03020100h and 07060504h, are cut to their low halves.
    ExpectLoads(
        {
            // O=10: from byte 16 to the end of the file.
            {"fload %s MEM 0 . O=10",
             {{"writeMemStream16", 0, 8}},
             {{0x1110, 0x1312, 0x1514, 0x1716, 0x1918, 0x1B1A, 0x1D1C, 0x1F1E}}},
            // A length beyond the file sends what the file holds.
            {"fload32 %s M 0 L100 O=18", {{"writeMemStream32", 0, 2}}, {{0x1B1A1918, 0x1F1E1D1C}}},
            {"fload8 %s MEM 0 L3 N=2",
             {{"writeMemStream8", 0, 3}, {"writeMemStream8", 0, 3}},
             {{0, 1, 2}, {0, 1, 2}}},
            {"fload8 %s REG 418 L1 N=3", {{"writeRegBurst8", 0x418, 3}}, {{0, 1, 2}}},
            {"fload8 %s REG 418 L1 EOF O=1C", {{"writeRegBurst8", 0x418, 4}}, {{28, 29, 30, 31}}},
            // An odd byte count goes as a last word holding the odd byte.
            {"fload %s REG 418 L1 N=2 O=1D", {{"writeRegBurst16", 0x418, 2}}, {{0x1E1D, 0x001F}}},
            // WF=16 with 32-bit units: every 16-bit value zero-extended.
            // The length counts file bytes: L2 of 32-bit units is four 16-bit values.
            {"fload32 %s MEM 0 L2 WF=16 O=4",
             {{"writeMemStream32", 0, 4}},
             {{0x0504, 0x0706, 0x0908, 0x0B0A}}},
            // WF=32 with 16-bit units: the low half of every 32-bit value.
            {"fload16 %s MEM 0 L4 WF=32", {{"writeMemStream16", 0, 2}}, {{0x0100, 0x0504}}},
            {"fload16 %s MEM 0 . WF=8 O=1E", {{"writeMemStream16", 0, 2}}, {{0x1E, 0x1F}}},
        },
        "raw.bin");
}

// A 16-bit file of 3000 values read as 32-bit units: the rewritten frame is
// twice the file's size and every value arrives.
TEST_F(FloadTest, WiderUnitsThanTheFileFitTheirBuffer) {
    std::string data;
    Units expected;
    for (uint32_t i = 0; i < 3000; ++i) {
        // The multiplier is odd, so no two of the 3000 values are equal modulo 65536, and a lost,
        // doubled or moved value is caught. For i = 1 the value is 9E37h, stored as 37 9E.
        const uint32_t v = (i * 40503u) & 0xFFFF;
        data += static_cast<char>(v & 0xFF);
        data += static_cast<char>(v >> 8);
        expected.push_back(v);
    }
    Put("wide.raw", data);
    Ok("fload32 " + Q("wide.raw") + " MEM 0 . WF=16");
    EXPECT_EQ(Calls(), (CallList{{"writeMemStream32", 0, 3000}}));
    ASSERT_EQ(gFakeBoard.transfers.size(), 1u);
    EXPECT_EQ(gFakeBoard.transfers[0], expected);
    EXPECT_TRUE(OutputStartsWith("Mode=LINEAR\n"));
    // The printed length counts units sent, not file bytes: BB8h is 3000, from a file of 6000
    // bytes.
    EXPECT_NE(Out().find("Len=00BB8h Data=32-bits"), std::string::npos) << Out();
}

TEST_F(FloadTest, ThirtyTwoBitDataPortIsRefused) {
    Put("data.raw", std::string("\x01\x02\x03\x04", 4));
    // L1 with EOF selects the burst path, where the 32-bit width is refused after the report is
    // printed. Two 16-bit values in four bytes give nTimes=2. Single 32-bit register writes do
    // work, as the L2 case of SingleUnitPassesRestartAtStart shows.
    EXPECT_FALSE(Run("fload32 " + Q("data.raw") + " REG 418 L1 EOF WF=16"));
    EXPECT_EQ(Out(), "data.raw->Register  Start=00418h Len=00001h Data=32 bits\n"
                     "nTimes=2 offset=0h\n"
                     "\nError: 32 bit register burst writes not supported\n");
    EXPECT_EQ(Calls(), CallList{});
}

// The 8-bit data port gets nTimes values, never more than the frame holds.
TEST_F(FloadTest, EightBitBurstStopsAtTheFrame) {
    Put("tiny.bmp", MakeBmp(5, 3, [](int x, int y) {
            return std::array<uint8_t, 3>{static_cast<uint8_t>(8 * x), static_cast<uint8_t>(y), 0};
        }));
    Ok("fload8 " + Q("tiny.bmp") + " REG 418 L1 F=0 N=100000");
    // F=0 makes two bytes per pixel, so 5 * 3 pixels give 30 bytes. The padding that fills each
    // BMP row to 16 bytes isn't counted. The burst is the last call because the format writes come
    // before it.
    EXPECT_EQ(Calls().back(), (HalCall{"writeRegBurst8", 0x418, 30}));
    Ok("fload8 " + Q("tiny.bmp") + " REG 418 L1 F=0 N=4");
    EXPECT_EQ(Calls().back(), (HalCall{"writeRegBurst8", 0x418, 4}));
}

TEST_F(FloadTest, HexFileGoesAsItIs) {
    // The text is parsed into the five bytes 01 to 05, with spaces and line ends only separating
    // them. The odd last byte fills the low half of a third value.
    Put("data.hex", std::string("01 02 03\r\n04 05\r\n"));
    Ok("fload16 " + Q("data.hex") + " REG 418 L1");
    EXPECT_EQ(Calls(), (CallList{{"writeRegBurst16", 0x418, 3}}));
    EXPECT_EQ(gFakeBoard.transfers, (std::vector<Units>{{0x0201, 0x0403, 0x0005}}));
}

// B=OFF, no length, a 5-byte file: three registers, the last holding the
// fifth byte; memory gets the two whole units.
TEST_F(FloadTest, SingleUnitsFromAFiveByteFile) {
    Ok("fload " + Q("five.bin") + " REG 100 B=OFF");
    EXPECT_EQ(Out(), "five.bin->Register  Start=00100h Len=00002h Data=16 bits\n"
                     "nTimes=1 offset=0h\n");
    EXPECT_EQ(Calls(), (CallList{{"writeReg16", 0x100, 0x4241},
                                 {"writeReg16", 0x102, 0x4443},
                                 {"writeReg16", 0x104, 0x0045}}));
    Ok("fload " + Q("five.bin") + " MEM 0 . B=OFF");
    EXPECT_EQ(Out(), "Mode=LINEAR\n"
                     "five.bin->Memory  Delay=0us Start=00000h Len=00002h Data=16-bits\n"
                     "nTimes=1 offset=0h frames=1 LoadAll=Off\n");
    EXPECT_EQ(Calls(), (CallList{{"fillMem16", 0, 0x4241, 1}, {"fillMem16", 2, 0x4443, 1}}));
}

TEST_F(FloadTest, SingleUnitPassesRestartAtStart) {
    ExpectLoads(
        {
            // Each pass starts again at Start and reads on in the file.
            {"fload8 %s REG 10 L2 N=2",
             {{"writeReg8", 0x10, 'A'},
              {"writeReg8", 0x11, 'B'},
              {"writeReg8", 0x10, 'C'},
              {"writeReg8", 0x11, 'D'}}},
            // The end of the file ends all passes.
            {"fload %s REG 10 L2 N=5",
             {{"writeReg16", 0x10, 0x4241},
              {"writeReg16", 0x12, 0x4443},
              {"writeReg16", 0x10, 0x0045}}},
            // A register length other than one unit is no data port.
            {"fload32 %s R 20 L2", {{"writeReg32", 0x20, 0x44434241}, {"writeReg32", 0x24, 0x45}}},
            // EOF: as many passes as the file has units.
            {"fload8 %s REG 30 L1 EOF D=1",
             {{"writeReg8", 0x30, 'A'},
              {"writeReg8", 0x30, 'B'},
              {"writeReg8", 0x30, 'C'},
              {"writeReg8", 0x30, 'D'},
              {"writeReg8", 0x30, 'E'}}},
            {"fload8 %s MEM 7 L2 B=OFF O=3", {{"fillMem8", 7, 'D', 1}, {"fillMem8", 8, 'E', 1}}},
        },
        "five.bin");
}

// Host memory outside what TESK mapped is refused before anything is stored.
TEST_F(FloadTest, SystemAreaOutsideTheMappedMemoryIsRefused) {
    EXPECT_FALSE(Run("fload " + Q("five.bin") + " SYS 1000 ."));
    // The message is the whole output, so the refusal comes before any report line.
    EXPECT_EQ(Out(), "ERROR: Address 00001000h is outside the memory TESK has mapped.\n");
    EXPECT_EQ(Calls(), CallList{});
}

TEST_F(FloadTest, LoopsAndKeys) {
    CopyFixture("seq0000.ppm", "seq0000.ppm");
    CopyFixture("seq0001.ppm", "seq0001.ppm");
    const std::string line = "fload " + Q("seq0000.ppm") + " MEM 0 . F=0 A=ON NOV ";
    // L=3: three passes over both frames.
    Ok(line + "L=3");
    EXPECT_EQ(gFakeBoard.transfers.size(), 6u);
    // A waiting key ends the pass after the frame just sent.
    gFakeBoard.transfers.clear();
    // The second argument supplies the waiting key. L=0 sets no limit on the passes, so the key is
    // what ends this run, after one of the two frames, and ending that way counts as success.
    EXPECT_TRUE(Run(line + "L=0", "x"));
    EXPECT_EQ(gFakeBoard.transfers.size(), 1u);
    // FPS reports the rate of the first pass; FR paces it.
    Ok(line + "FPS L=2");
    // The rate depends on the machine's timing, so only the text around the number is checked.
    EXPECT_NE(Out().find("\nFrame rate: "), std::string::npos) << Out();
    EXPECT_EQ(Out().substr(Out().size() - 5), " fps\n");
    Ok(line + "FR=500");
    EXPECT_NE(Out().find("\nFrame rate: "), std::string::npos) << Out();
}

// Loops that have nothing to send end: a pass of no units never reaches the
// end of the file, and a loop of no frames never polls the key.
TEST_F(FloadTest, EmptyPassesEnd) {
    // N=* repeats until the file ends, but L0 reads nothing and so never gets there. If the guard
    // for empty passes were lost, this test would hang rather than report a failure.
    ExpectLoads({{"fload %s MEM 0 L0 B=OFF N=*", {}}}, "five.bin");
    CopyFixture("ff.avi", "clip.avi");
    // The format register is written even when no frame follows, so these two calls are expected
    // and no memory write is.
    ExpectLoads({{"fload %s MEM 0 . F=0 FRM=0 L=0",
                  {{"modifyReg16", 0x400, 0x70, 0}, {"modifyReg16", 0x400, 7, 0}}}},
                "clip.avi");
}

TEST_F(FloadTest, VideoOutOptionsAreAcceptedAndInert) {
    Ok("fload " + Q("five.bin") + " MEM 0 L2 VFR=3 VLD=5 ROT=90 GPIO=1 MIRROR X=1");
    // The options parse, but the only call is the two-unit memory write that L2 asks for.
    EXPECT_EQ(Calls(), (CallList{{"writeMemStream16", 0, 2}}));
}

TEST_F(FloadTest, HelpListsTheCommandWord) {
    Ok("fload16 ?");
    // The help shows the plain command word with its optional widths, not the fload16 that was
    // typed. Only the opening lines are compared, so the option list below may change freely.
    EXPECT_TRUE(OutputStartsWith("\n fload[16|32] Filename Area Start [End|Len] [Options..]\n\n"
                                 " Reads contents of file and writes to register/memory.\n"));
    Ok("mfload32 ?");
    EXPECT_TRUE(OutputStartsWith(
        "\n mfload[16|32] Filename Area Start [End|Len] [Options..]\n"
        " mfload32  memory.bin MEM 1000 2000           ' Loads to display memory\n"
        " mfload fifoload.bin REG 123 L1 N:16t D:10    ' Loads FIFO to REG[123]\n\n"));
}

// ---- MFLOAD -------------------------------------------------------------------

TEST_F(FloadTest, MfloadNeedsAnMddiBoard) {
    // Even without arguments the answer concerns the board, so that check comes before the
    // argument count.
    EXPECT_FALSE(Run("mfload"));
    EXPECT_EQ(Out(), "ERROR: TESK is not configured for MDDI.\n");
    EXPECT_EQ(Calls(), CallList{});
}

TEST_F(FloadTest, MfloadArgumentErrors) {
    // Needed before any line is run: without it every case would end in the refusal tested above.
    MddiBoard board;
    // Unlike FLOAD, the end may be left out, so three arguments suffice. An option with "=" may
    // take its place, as N=2 does in the next test, but the bare word FPS there is read as an end
    // address and refused.
    const Refusal cases[] = {
        {"mfload %s MEM", "ERROR: FLOAD requires a minimum of three arguments.\n"},
        {"mfload %s SYS 0", "ERROR: MFLOAD requires MEM, or REG specifier.\n"},
        {"mfload %s MEM 0 D=0", "ERROR: Delay must be greater than 0.\n"},
        {"mfload %s MEM 0 . F=4", "ERROR: invalid data input format.\n"},
        {"mfload %s MEM 0 FPS", "ERROR: 'FPS' isn't a valid end address or length.\n"},
        {"mfload \"x.ppm\" MEM 0", "ERROR: Host write data input format must be specified.\n"},
    };
    ExpectRefusals(cases, "five.bin");
}

TEST_F(FloadTest, MfloadThroughTheClientOperations) {
    MddiBoard board;
    Put("six.bin", std::string("ABCDEF"));
    // The last number of each call is the unit size in bytes, and block writes give the unit count
    // before it. N=9 stops at the three units that six bytes hold. With 32-bit units only ABCD
    // fills a unit, and the two bytes left over aren't written to memory.
    ExpectLoads(
        {
            {"mfload %s MEM 1000 N=2",
             {{"mddiWriteMemBlock", 0x1000, 3, 2}, {"mddiWriteMemBlock", 0x1000, 3, 2}}},
            {"mfload32 %s M 20 L1", {{"mddiWriteMemBlock", 0x20, 1, 4}}},
            // The data port: nTimes units of the frame one by one, at most the frame.
            {"mfload %s REG 418 L1 N=2",
             {{"mddiWriteReg", 0x418, 0x4241, 2}, {"mddiWriteReg", 0x418, 0x4443, 2}}},
            {"mfload %s REG 418 L1 EOF",
             {{"mddiWriteReg", 0x418, 0x4241, 2},
              {"mddiWriteReg", 0x418, 0x4443, 2},
              {"mddiWriteReg", 0x418, 0x4645, 2}}},
            {"mfload %s REG 418 L1 N=9 FPS",
             {{"mddiWriteReg", 0x418, 0x4241, 2},
              {"mddiWriteReg", 0x418, 0x4443, 2},
              {"mddiWriteReg", 0x418, 0x4645, 2}}},
            {"mfload %s REG 100 B=OFF",
             {{"mddiWriteReg", 0x100, 0x4241, 2},
              {"mddiWriteReg", 0x102, 0x4443, 2},
              {"mddiWriteReg", 0x104, 0x4645, 2}}},
            {"mfload32 %s MEM 40 B=OFF D=2", {{"mddiWriteMem", 0x40, 0x44434241, 4}}},
        },
        "six.bin");
    Ok("mfload " + Q("six.bin") + " MEM 1000");
    // With neither end nor length the whole file is sent: six bytes are three units. MFLOAD prints
    // no Mode line, unlike FLOAD.
    EXPECT_EQ(Out(), "six.bin->Memory  Delay=0us Start=01000h Len=00003h Data=16-bits\n"
                     "nTimes=1 offset=0h frames=1 LoadAll=Off\n");
    EXPECT_EQ(gFakeBoard.transfers.back(), (Units{0x4241, 0x4443, 0x4645}));
}

TEST_F(FloadTest, MfloadFormatsAndFailures) {
    MddiBoard board;
    CopyFixture("seq0000.ppm", "pic.ppm");
    Ok("mfload " + Q("pic.ppm") + " MEM 0 . F=0");
    EXPECT_EQ(Calls(), (CallList{{"mddiWriteMemBlock", 0, 15, 2}}));
    EXPECT_EQ(gFakeBoard.transfers.back(), FixtureRgb565(0));
    // "R888.B-G-R": three bytes a pixel, blue first.
    Ok("mfload " + Q("pic.ppm") + " MEM 0 . F=2");
    // 15 pixels of three bytes are 45 bytes, rounded up to 23 units of 16 bits. The last unit
    // carries a single byte.
    EXPECT_EQ(Calls(), (CallList{{"mddiWriteMemBlock", 0, 23, 2}}));
    const Rgb first = FixturePixel(0, 0);
    EXPECT_EQ(gFakeBoard.transfers.back()[0], uint32_t{first.b} | uint32_t{first.g} << 8);
    // A client write that fails ends the command.
    gMddiRecording.calls = 0;
    gMddiRecording.failAt = 1;
    EXPECT_FALSE(Run("mfload " + Q("pic.ppm") + " REG 100 B=OFF F=0"));
    // The picture would need 15 register writes, so stopping at two shows that the failure ends
    // the loop at once.
    EXPECT_EQ(Calls().size(), 2u);
    // The default client: a transport without an MDDI link.
    mddiResetClient();
    EXPECT_FALSE(Run("mfload " + Q("pic.ppm") + " REG 100 B=OFF F=0"));
    // The board still counts as configured for MDDI, so the command gets as far as its first write
    // before failing, and the report is already out. Len is 1Ch = 28, the distance from the first
    // to the fifteenth 16-bit register.
    EXPECT_EQ(Out(), "pic.ppm->Register  Start=00100h Len=0001Ch Data=16 bits\n"
                     "nTimes=1 offset=0h\n"
                     "ERROR: This transport has no MDDI link to the controller.\n");
}

// A sparse file of `bytes` bytes: it takes no disk space.
void PutSparse(const std::string& path, uint64_t bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ftruncate(fileno(f), static_cast<off_t>(bytes)), 0);
    fclose(f);
}

// A raw file goes out as it is read, in pieces of 1 MiB: the data the
// controller gets is the file's, whatever its size, without holding it all.
TEST_F(FloadTest, RawFilesStreamInPieces) {
    constexpr size_t kPiece = 1 << 20;
    std::string bytes(2 * kPiece + 5, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    Put("big.bin", bytes);
    auto units16 = [&](size_t from, size_t count) {
        Units u;
        for (size_t i = 0; i < count; ++i) {
            const size_t at = from + 2 * i;
            const uint8_t lo = static_cast<uint8_t>(bytes[at]);
            const uint8_t hi = at + 1 < bytes.size() ? static_cast<uint8_t>(bytes[at + 1]) : 0;
            u.push_back(static_cast<uint32_t>(lo | hi << 8));
        }
        return u;
    };
    auto units8 = [&](size_t from, size_t count) {
        Units u;
        for (size_t i = 0; i < count; ++i)
            u.push_back(static_cast<uint8_t>(bytes[from + i]));
        return u;
    };
    const std::vector<LoadCase> cases = {
        {"fload16 %s REG 418 L1 EOF",
         {{"writeRegBurst16", 0x418, kPiece / 2},
          {"writeRegBurst16", 0x418, kPiece / 2},
          {"writeRegBurst16", 0x418, 3}},
         {units16(0, kPiece / 2), units16(kPiece, kPiece / 2), units16(2 * kPiece, 3)}},
        // nTimes bounds the values an 8-bit data port takes.
        {"fload8 %s REG 418 L1 N=1048579",
         {{"writeRegBurst8", 0x418, kPiece}, {"writeRegBurst8", 0x418, 3}},
         {units8(0, kPiece), units8(kPiece, 3)}},
        // Memory takes the whole file nTimes times, each copy in pieces.
        {"fload8 %s MEM 0 . N=2",
         {{"writeMemStream8", 0, kPiece},
          {"writeMemStream8", 0, kPiece},
          {"writeMemStream8", 0, 5},
          {"writeMemStream8", 0, kPiece},
          {"writeMemStream8", 0, kPiece},
          {"writeMemStream8", 0, 5}}},
    };
    ExpectLoads(cases, "big.bin");
}

// Where the file's size decides a length or a count, a file too large for
// 32 bits is refused instead of wrapping to a count of nothing.
TEST_F(FloadTest, FilesTooLargeForTheCountsAreRefused) {
    PutSparse(Path("huge.bin"), (uint64_t{1} << 33) + 2);
    const char* message =
        "ERROR: 'huge.bin' holds 8589934594 bytes, more than the command's 32-bit counts can "
        "take.\n";
    const std::string lines[] = {"fload %s MEM 0 .", "fload %s REG 418 L1 EOF",
                                 "fload %s REG 100 L10 B=OFF N=*", "fload8 %s SYS 0 ."};
    for (const std::string& pattern : lines) {
        const std::string line = Line(pattern.c_str(), "huge.bin");
        EXPECT_FALSE(Run(line)) << line;
        EXPECT_EQ(Out(), message) << line;
        EXPECT_EQ(Calls(), CallList{}) << line;
    }
    // A length given keeps the load to what fits.
    Ok(Line("fload8 %s MEM 0 L3 B=OFF", "huge.bin"));
    EXPECT_EQ(Calls().size(), 3u);
    // A picture that large is none TESK can convert: refused before it is read.
    PutSparse(Path("huge.bmp"), uint64_t{3} << 30);
    EXPECT_FALSE(Run(Line("fload %s REG 418 L1 F=0", "huge.bmp")));
    EXPECT_EQ(Out(), "ERROR: 'huge.bmp' holds 3221225472 bytes, more than the command's 32-bit "
                     "counts can take.\n");
    EXPECT_EQ(Calls().size(), 2u); // only F='s format register, which comes first
}

} // namespace
