/*
 * Checks the image file functions with two kinds of input: small files built in memory from a
 * pixel formula, and fixture pictures of 5 x 3 pixels read from disk. Decoders are first run on
 * bytes in memory, then the loaders and savers run on real paths and convert to or from a named
 * pixel format. Printed messages are part of the contract, so the fixture-based cases compare them
 * through TakeOutput, which hands over what was printed since its previous call; a check left out
 * would leave its text for the next one. Buffers are often filled with 0xEE beforehand so that a
 * byte written out of place shows up.
 */
#include "files/image_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pixel/convert.h"
#include "pixel/pixel_format.h"
#include "tests/files/image_test_util.h"

namespace {

// Overwrites bytes in place, lowest byte first, so the string must already reach at + bytes and
// bytes may be at most 4. A signed value cast by the caller keeps its two's complement form: -2 is
// stored as FE FF FF FF.
void PutLe(std::string* s, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        (*s)[at + i] = static_cast<char>(v >> (8 * i));
}

// A 24-bit BMP whose pixel (x, y) is FixturePixel-like `pixel(x, y)`, rows
// bottom-up (or top-down for a negative height), padded to 4.
struct BmpShape {
    // The defaults describe a file that decodes, so a test changes just the field it is about. The
    // order of the fields matters, because callers also fill them by position: {3, 2, 32} sets
    // width, height and bitCount.
    int32_t width = 3;
    int32_t height = 2;
    // Goes into the header only; MakeBmp lays out three bytes a pixel whatever is set here.
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    // Two letters and the terminating NUL; just the two letters reach the file.
    char magic[3] = "BM";
};

// In a 3 x 2 picture red runs from 0x01 to 0x13, green from 0x80 to 0x92 and blue from 0xDE to
// 0xF0. The ranges do not overlap and no pixel repeats, so swapped channels, flipped rows and
// shifted columns all change the result.
Rgb SmallPixel(int x, int y) {
    return {static_cast<uint8_t>(0x10 * y + x + 1), static_cast<uint8_t>(0x80 + 0x10 * y + x),
            static_cast<uint8_t>(0xF0 - 0x10 * y - x)};
}

// Builds header and pixels from the same shape, so the result is consistent unless a test damages
// it afterwards. The height must be one that can be negated, which is why INT32_MIN is patched
// into a finished file by the test that needs it.
std::string MakeBmp(const BmpShape& shape) {
    const int32_t rows = shape.height < 0 ? -shape.height : shape.height;
    // Rounds the row up to a multiple of 4: width 3 gives (9 + 3) & ~3 = 12, width 5 gives (15 +
    // 3) & ~3 = 16.
    const size_t stride = (static_cast<size_t>(shape.width) * 3 + 3) & ~size_t{3};
    // The zero fill also supplies the row padding and the header fields that are not set below.
    std::string file(54 + stride * rows, '\0');
    file[0] = shape.magic[0];
    file[1] = shape.magic[1];
    PutLe(&file, 2, static_cast<uint32_t>(file.size()), 4);
    // Offset of the pixel data: 14 bytes of file header plus the 40-byte info header whose length
    // is stored next.
    PutLe(&file, 10, 54, 4);
    PutLe(&file, 14, 40, 4);
    PutLe(&file, 18, static_cast<uint32_t>(shape.width), 4);
    // The sign has to survive, since a negative height is what marks the rows as top-down.
    PutLe(&file, 22, static_cast<uint32_t>(shape.height), 4);
    PutLe(&file, 26, 1, 2);
    PutLe(&file, 28, shape.bitCount, 2);
    PutLe(&file, 30, shape.compression, 4);
    for (int32_t r = 0; r < rows; ++r) {
        const int y = shape.height < 0 ? r : rows - 1 - r;
        for (int x = 0; x < shape.width; ++x) {
            const Rgb c = SmallPixel(x, y);
            const size_t at = 54 + r * stride + 3 * x;
            // BMP stores blue first, so red ends up at the highest of the three offsets.
            file[at] = static_cast<char>(c.b);
            file[at + 1] = static_cast<char>(c.g);
            file[at + 2] = static_cast<char>(c.r);
        }
    }
    return file;
}

bool DecodeBmp(const std::string& file, RgbPicture* picture) {
    return DecodeBmpImage(reinterpret_cast<const uint8_t*>(file.data()), file.size(), "t.bmp",
                          picture);
}

// The name passed along is not opened; it is what the decoder quotes in messages such as "'t.ppm'
// is too short".
bool DecodePpm(const std::string& file, RgbPicture* picture) {
    return DecodePpmImage(reinterpret_cast<const uint8_t*>(file.data()), file.size(), "t.ppm",
                          picture);
}

// An unknown name fails the test but does not stop it, because the fatal ASSERT macros cannot be
// used in a function that returns a value. The negative index then goes on to the caller.
int Format(const char* name) {
    const int index = FindPixelFormat(name);
    EXPECT_GE(index, 0) << name;
    return index;
}

// The whole text after the last point of the last path component decides. So "x.bmpx" and
// "pics.bmp/frame" are raw, while a bare ".bmp" still counts as an extension.
TEST(ImageFileKindTest, ByExtensionIgnoringCase) {
    const struct {
        const char* path;
        ImageFileKind kind;
    } cases[] = {
        {"a.bmp", ImageFileKind::Bmp},     {"A.BMP", ImageFileKind::Bmp},
        {"dir/x.Ppm", ImageFileKind::Ppm}, {"d.hex", ImageFileKind::Hex},
        {"v.YUV", ImageFileKind::Yuv},     {"m.avi", ImageFileKind::Avi},
        {"raw.bin", ImageFileKind::Raw},   {"noextension", ImageFileKind::Raw},
        {"x.bmp.gz", ImageFileKind::Raw},  {"pics.bmp/frame", ImageFileKind::Raw},
        {"x.bmpx", ImageFileKind::Raw},    {".bmp", ImageFileKind::Bmp},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImageFileKindOf(c.path), c.kind) << c.path;
}

// The number is taken from exactly the four characters before the last point. In "a12345.ppm" it
// is 2345 and the leading 1 stays part of the name, hence "a12346.ppm" for 2346. A next number
// above 9999 simply takes more digits, as in "v10000.yuv".
TEST(ImageFrameSequenceTest, FourDigitsBeforeThePoint) {
    const struct {
        const char* path;
        bool sequence;
        int number;
        int next;         // the name formed for this number
        const char* name; // or null when it cannot be formed
    } cases[] = {
        {"frame0007.bmp", true, 7, 8, "frame0008.bmp"},
        {"frame7.bmp", false, 0, 8, nullptr},
        {"frame0007", false, 0, 8, nullptr},
        {"vid_0000.BMP", true, 0, 12, "vid_0012.BMP"},
        {"a12345.ppm", true, 2345, 2346, "a12346.ppm"},
        {"pics/0099.hex", true, 99, 100, "pics/0100.hex"},
        {"v9999.yuv", true, 9999, 10000, "v10000.yuv"},
        {"12.3456/ab.bmp", false, 0, 1, nullptr}, // the digits are in the folder
        {"x0a12.bmp", false, 0, 1, nullptr},
        {"0001.tar.gz", false, 0, 1, nullptr}, // ".tar" precedes the last point
    };
    for (const auto& c : cases) {
        int number = -1;
        size_t at = 0;
        EXPECT_EQ(IsFrameSequenceName(c.path, &number, &at), c.sequence) << c.path;
        // The number is compared for sequence names only; nothing is required of it when the name
        // is refused.
        if (c.sequence) {
            EXPECT_EQ(number, c.number) << c.path;
        }
        char name[64];
        EXPECT_EQ(FrameSequenceName(c.path, c.next, name, sizeof name), c.name != nullptr)
            << c.path;
        // The buffer starts uninitialized, so it may be read only where a name was expected to be
        // formed.
        if (c.name) {
            EXPECT_STREQ(name, c.name);
        }
    }
    // "frame0008.bmp" has 13 characters, so 14 bytes is the smallest buffer that also holds the
    // NUL.
    char exact[14];
    EXPECT_TRUE(FrameSequenceName("frame0007.bmp", 8, exact, sizeof exact));
    EXPECT_FALSE(FrameSequenceName("frame0007.bmp", 8, exact, sizeof exact - 1)); // no NUL
}

using ImageBmpTest = ImageFileTest;

// 3 x 2: rows of 9 pixel bytes and 3 padding bytes; the file's first row is
// the picture's last.
TEST_F(ImageBmpTest, RowsArePaddedAndBottomUp) {
    const std::string file = MakeBmp({});
    // A 54-byte header and two padded rows of 12 bytes make 78.
    ASSERT_EQ(file.size(), 54u + 2 * 12);
    EXPECT_EQ(static_cast<uint8_t>(file[54 + 2]), SmallPixel(0, 1).r); // file row 0 = line 1
    // The sign of the height affects only the order of rows in the file. Both versions must decode
    // to the same picture, with the height reported as a positive 2.
    for (const int32_t height : {2, -2}) {
        BmpShape shape;
        shape.height = height;
        RgbPicture picture;
        ASSERT_TRUE(DecodeBmp(MakeBmp(shape), &picture)) << height;
        ASSERT_EQ(picture.width, 3);
        ASSERT_EQ(picture.height, 2);
        // The decoded picture is packed without padding: 3 x 2 pixels of 3 bytes. Pixel (x, y)
        // therefore starts at 3 * (y * 3 + x).
        ASSERT_EQ(picture.pixels.size(), 18u);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                const uint8_t* p = &picture.pixels[3 * (y * 3 + x)];
                EXPECT_EQ((Rgb{p[0], p[1], p[2]}), SmallPixel(x, y)) << height << " " << x << y;
            }
    }
    EXPECT_EQ(TakeOutput(), "");
}

// Each file is checked twice, by decoding its bytes in memory and by asking ReadImageSize for the
// path, so the two ways of reading the header must agree on 5 x 3.
TEST_F(ImageBmpTest, ToolFilesLoadPixelForPixel) {
    for (const char* name :
         {"im_v5.bmp", "im_v3.bmp", "nb.bmp", "nb_os2.bmp", "ff.bmp", "topdown.bmp"}) {
        std::vector<uint8_t> file;
        ASSERT_TRUE(ReadWholeFile(FixturePath(name).c_str(), &file)) << name;
        RgbPicture picture;
        ASSERT_TRUE(DecodeBmpImage(file.data(), file.size(), name, &picture)) << name;
        ASSERT_EQ(picture.width, kFixtureWidth) << name;
        ASSERT_EQ(picture.height, kFixtureHeight) << name;
        ExpectFixturePicture(picture.pixels.data(), 0, name);
        int32_t width = 0, height = 0;
        EXPECT_TRUE(ReadImageSize(FixturePath(name).c_str(), &width, &height)) << name;
        EXPECT_EQ(width, kFixtureWidth) << name;
        EXPECT_EQ(height, kFixtureHeight) << name;
    }
    EXPECT_EQ(TakeOutput(), "");
}

// CheckBmpFile is stricter than the decoder: "im_v5.bmp" is refused here because its pixels start
// at offset 138, although DecodeBmpImage loads it. The messages also fix the order of the checks:
// the magic, then the header type, then the depth.
TEST_F(ImageBmpTest, FsizeCheck) {
    auto fixture = [](const char* name) {
        std::vector<uint8_t> file;
        EXPECT_TRUE(ReadWholeFile(FixturePath(name).c_str(), &file)) << name;
        return Bytes(file);
    };
    BmpShape notBitmap;
    notBitmap.magic[0] = 'X';
    // The cut files end inside a field. 29 bytes hold only half of the bit count at offset 28, and
    // 12 bytes only half of the pixel offset at 10; both have their magic, so the header type is
    // what is reported.
    const struct {
        std::string file;
        bool ok;
        int32_t width, height;
        const char* output;
    } cases[] = {
        {fixture("nb.bmp"), true, 5, 3, ""},
        {fixture("nb_os2.bmp"), true, 5, 3, ""}, // the core header: offset 26
        {fixture("topdown.bmp"), true, 5, 3, ""},
        {fixture("nb_4bit.bmp"), false, 0, 0, " It doesn't support header type\n"}, // offset 118
        {fixture("im_v5.bmp"), false, 0, 0, " It doesn't support header type\n"},   // offset 138
        {MakeBmp(notBitmap), false, 0, 0, " It is not a bit map file.\n"},
        {"B", false, 0, 0, " It is not a bit map file.\n"},
        {MakeBmp({}).substr(0, 29), false, 0, 0, " It doesn't support header type\n"},
        {MakeBmp({}).substr(0, 12), false, 0, 0, " It doesn't support header type\n"},
        {MakeBmp({3, 2, 32}), false, 0, 0, " It doesn't support it excluding 24bpp.\n"},
    };
    for (const auto& c : cases) {
        // A refused file must leave the size at 0, which the refused rows expect.
        int32_t width = 0, height = 0;
        EXPECT_EQ(CheckBmpFile(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size(),
                               &width, &height),
                  c.ok);
        EXPECT_EQ(TakeOutput(), c.output);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

using ImagePpmTest = ImageFileTest;

// Binary and text files of the same picture must give identical pixels, so one expected picture
// serves all three names.
TEST_F(ImagePpmTest, ToolFilesLoadPixelForPixel) {
    for (const char* name : {"seq0000.ppm", "im_p3.ppm", "nb_p3.ppm"}) {
        std::vector<uint8_t> file;
        ASSERT_TRUE(ReadWholeFile(FixturePath(name).c_str(), &file)) << name;
        RgbPicture picture;
        ASSERT_TRUE(DecodePpmImage(file.data(), file.size(), name, &picture)) << name;
        ASSERT_EQ(picture.width, kFixtureWidth);
        ASSERT_EQ(picture.height, kFixtureHeight);
        ExpectFixturePicture(picture.pixels.data(), 0, name);
    }
    EXPECT_EQ(TakeOutput(), "");
}

// A comment is accepted between the magic and the width but not further on. Blanks may be mixed
// freely between the numbers, yet the maximum must be followed by one, so "255x" and a file ending
// in "255" are both refused.
TEST_F(ImagePpmTest, HeaderForms) {
    // The P3 rows spell out the same values 1 to 6, so this one string is the expected picture for
    // both encodings.
    const std::string pixels6("\x01\x02\x03\x04\x05\x06", 6);
    const struct {
        std::string file;
        bool ok;
        const char* output;
    } cases[] = {
        {"P6\n2 1\n255\n" + pixels6, true, ""},
        {"P6\n# made by hand\n2 1\n255\n" + pixels6, true, ""}, // comment after the magic
        {"P6\n2 1\n# a comment\n255\n" + pixels6, false,
         "ERROR: Failed to read PPM info header.\n"},
        {"P6\n2\n# a comment\n1\n255\n" + pixels6, false,
         "ERROR: Failed to read PPM info header.\n"},
        {"P6 2 1 255 " + pixels6, true, ""}, // any one character ends the magic
        {"P6\n  2\t1\r\n255\n" + pixels6, true, ""},
        {"P3\n2 1\n255\n1 2 3\n4 5 6\n", true, ""},
        {"P3\n# c\n2 1 255 1 2 3 4 5 6", true, ""},
        {"P5\n2 1\n255\n" + pixels6, false, "ERROR: Failed to read PPM info header.\n"},
        {"p6\n2 1\n255\n" + pixels6, false, "ERROR: Failed to read PPM info header.\n"},
        {"P6\n2 1\n255", false, "ERROR: Failed to read PPM info header.\n"}, // no blank after
        {"P6\n2 1\n255x" + pixels6, false, "ERROR: Failed to read PPM info header.\n"},
        {"P6\n2 x\n255\n" + pixels6, false, "ERROR: Failed to read PPM info header.\n"},
        {"P6", false, "ERROR: Failed to read PPM info header.\n"},
    };
    for (const auto& c : cases) {
        RgbPicture picture;
        EXPECT_EQ(DecodePpm(c.file, &picture), c.ok) << c.file;
        EXPECT_EQ(TakeOutput(), c.output) << c.file;
        if (c.ok) {
            EXPECT_EQ(Bytes(picture.pixels), pixels6) << c.file;
        }
    }
}

// With a maximum of 255, text samples are reduced modulo 256 and not clamped: 300 gives 44 and
// 1000000 gives 64. A leading zero does not mean octal, as 0255 is still 255. The last sample is
// beyond 64 bits and must come out as 255 too.
TEST_F(ImagePpmTest, AsciiSamplesKeepTheirLowByte) {
    RgbPicture picture;
    ASSERT_TRUE(DecodePpm("P3\n2 1\n255\n256 300 65535\n1000000 511 0255\n", &picture));
    EXPECT_EQ(picture.pixels, (std::vector<uint8_t>{0, 44, 255, 64, 255, 255}));
    ASSERT_TRUE(DecodePpm("P3\n1 1\n255\n4294967296 4294967551 99999999999999999999\n", &picture));
    // 2^32, 2^32 + 255, and 10^20 - 1 (= 255 mod 256)
    EXPECT_EQ(picture.pixels, (std::vector<uint8_t>{0, 255, 255}));
}

// P6 samples above maxval 255 are two bytes, most significant first; every
// sample of such a file is scaled to 8 bits, rounded (v * 255 / maxval).
std::string WideP6(int width, int height, unsigned maxValue,
                   std::initializer_list<unsigned> samples) {
    // The header is written from the arguments while the data comes from the list alone, so a
    // caller can pass fewer samples than the size calls for and get a short file.
    std::string file = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n" +
                       std::to_string(maxValue) + "\n";
    for (unsigned v : samples) {
        // Only 16 bits are stored, so samples must not exceed 65535.
        file += static_cast<char>(v >> 8);
        file += static_cast<char>(v & 0xFF);
    }
    return file;
}

TEST_F(ImagePpmTest, WideSamplesScaleToEightBits) {
    // At maximum 65535 the scale is v / 257: 0x1234 is 4660 and gives 18.1, so 18; 32768 gives
    // 127.502, so 128; 32767 gives 127.498, so 127. Text files with a wide maximum are scaled and
    // clamped as well, unlike those with maximum 255. The last row needs its explicit length of
    // 17, since a plain literal would end at the zero byte.
    const struct {
        std::string file;
        std::vector<uint8_t> pixels;
    } cases[] = {
        // 0x1234 read low byte first would give 52, not 18.
        {WideP6(2, 1, 65535, {0, 65535, 0x1234, 32768, 32767, 128}), {0, 255, 18, 128, 127, 0}},
        {WideP6(1, 1, 65535, {129, 0x100, 0xFF00}), {1, 1, 254}},
        // 10-bit samples; a sample above the maximum is full scale.
        {WideP6(2, 1, 1023, {1023, 512, 2, 3, 2000, 0x3FF}), {255, 128, 0, 1, 255, 255}},
        // The smallest wide maximum: 128 of 256 is exactly half, rounded up.
        {WideP6(1, 1, 256, {256, 128, 1}), {255, 128, 1}},
        {"P3\n2 1\n65535\n65535 0 32768\n4660 1 32767\n", {255, 0, 128, 18, 0, 127}},
        {"P3\n1 1\n1023\n1023 512 70000\n", {255, 128, 255}},
        // Maximum 255 still takes each byte as it is.
        {std::string("P6\n2 1\n255\n\x12\x34\xff\x00\x80\x01", 17),
         {0x12, 0x34, 0xFF, 0x00, 0x80, 0x01}},
    };
    for (const auto& c : cases) {
        RgbPicture picture;
        ASSERT_TRUE(DecodePpm(c.file, &picture)) << c.file;
        EXPECT_EQ(picture.pixels, c.pixels) << c.file;
    }
    EXPECT_EQ(TakeOutput(), "");
}

TEST_F(ImagePpmTest, WideFileNeedsTwoBytesASample) {
    // Enough for one byte a sample, short of two: refused, size read too.
    std::string file = WideP6(2, 1, 65535, {1, 2, 3});
    // Three samples gave 6 bytes and these make 9, while 2 x 1 pixels of three 2-byte samples need
    // 12.
    file += "\x04\x05\x06";
    RgbPicture picture;
    EXPECT_FALSE(DecodePpm(file, &picture));
    EXPECT_EQ(TakeOutput(), "ERROR: 't.ppm' is too short for its 2 x 1 image.\n");
    int32_t width = 0, height = 0;
    // The size query must refuse with the same message as the decoder, so a caller learns of the
    // short file before it makes room for the picture.
    EXPECT_FALSE(DecodeImageSize(ImageFileKind::Ppm, reinterpret_cast<const uint8_t*>(file.data()),
                                 file.size(), "t.ppm", &width, &height));
    EXPECT_EQ(TakeOutput(), "ERROR: 't.ppm' is too short for its 2 x 1 image.\n");
    // Now there are 15 bytes; the 3 beyond the needed 12 are ignored.
    file += std::string("\x07\x08\x09\x0a\x0b\x0c", 6);
    EXPECT_TRUE(DecodePpm(file, &picture));
    EXPECT_EQ(TakeOutput(), "");
}

TEST_F(ImagePpmTest, WideFileLoadsIntoTheFormat) {
    // (65535, 32768, 0) is (255, 128, 0) in 8 bits: 0xFC00 in "R565.RGB".
    const std::string path = Write("wide.ppm", WideP6(1, 1, 65535, {65535, 32768, 0}));
    int32_t width = 0, height = 0;
    ASSERT_TRUE(ReadImageSize(path.c_str(), &width, &height));
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 1);
    std::vector<uint8_t> out(2);
    ASSERT_TRUE(LoadPpmImage(path.c_str(), out.data(), 2, Format("R565.RGB"), 0));
    // The packed pixel is stored low byte first. Red gives 31 << 11 = 0xF800 and green (128 >> 2)
    // << 5 = 0x400, together 0xFC00.
    EXPECT_EQ(out[0] | out[1] << 8, 0xFC00);
    EXPECT_EQ(TakeOutput(), "");
}

using ImageHexTest = ImageFileTest;

TEST_F(ImageHexTest, WritesSixteenEntriesALine) {
    // Twenty entries fill one line of 16 and begin a second. The expected text shows that every
    // entry is followed by a blank, and that CR LF follows the sixteenth entry but not the shorter
    // last line.
    std::vector<uint8_t> data(20);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 13 + 5);
    const std::string path = Path("out.hex");
    // "R332.RGB" holds one byte a pixel: 20 x 1 is 20 bytes.
    ASSERT_TRUE(SaveHexFile(path.c_str(), data.data(), data.size(), Format("R332.RGB"), 20, 1));
    EXPECT_EQ(ReadFileBytes(path), "05 12 1F 2C 39 46 53 60 6D 7A 87 94 A1 AE BB C8 \r\n"
                                   "D5 E2 EF FC ");
    // Longer than the data, so that a write past the twentieth byte would replace an 0xEE.
    std::vector<uint8_t> back(32, 0xEE);
    size_t count = 0;
    // A null destination with capacity 0 only counts the entries, which lets a caller size its
    // buffer before the second call.
    ASSERT_TRUE(LoadHexFile(path.c_str(), nullptr, 0, &count));
    EXPECT_EQ(count, 20u);
    ASSERT_TRUE(LoadHexFile(path.c_str(), back.data(), back.size(), &count));
    EXPECT_EQ(count, 20u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
    EXPECT_EQ(back[20], 0xEE);
    // A second save replaces the file.
    ASSERT_TRUE(SaveHexFile(path.c_str(), data.data(), data.size(), Format("R332.RGB"), 2, 1));
    // Just two entries remain, so the old content was cut off and not merely overwritten at the
    // start.
    EXPECT_EQ(ReadFileBytes(path), "05 12 ");
    EXPECT_EQ(TakeOutput(), "");
}

TEST_F(ImageHexTest, ReadsNumbersAsScanfHexDoes) {
    // Values keep their low byte: "100" becomes 0x00, and "-0x10" becomes 0xF0. On failure the
    // count covers the values stored before the bad one, and the offset is where that number
    // starts. "0x" is the odd case: its 0 is taken as a value, then the x at offset 1 is refused.
    const struct {
        const char* text;
        bool ok;
        std::vector<uint8_t> values;
        const char* output;
    } cases[] = {
        {"", true, {}, ""},
        {" \r\n\t", true, {}, ""},
        {"1f 2A\r\nff", true, {0x1F, 0x2A, 0xFF}, ""},
        {"0x10 0X7f 100 ABCDEF12", true, {0x10, 0x7F, 0x00, 0x12}, ""},
        {"-1 +3 -0x10", true, {0xFF, 0x03, 0xF0}, ""},
        {"12 zz 34", false, {0x12}, "ERROR: Bad number in 'h.hex' at byte offset 3.\n"},
        {"12 - 34", false, {0x12}, "ERROR: Bad number in 'h.hex' at byte offset 3.\n"},
        {"0x", false, {0x00}, "ERROR: Bad number in 'h.hex' at byte offset 1.\n"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> values(8, 0xEE);
        // Starts at a value no row expects, so an empty text must set the count to 0 itself.
        size_t count = 99;
        const size_t length = strlen(c.text);
        EXPECT_EQ(ParseHexText(reinterpret_cast<const uint8_t*>(c.text), length, "h.hex",
                               values.data(), values.size(), &count),
                  c.ok)
            << c.text;
        EXPECT_EQ(TakeOutput(), c.output) << c.text;
        ASSERT_EQ(count, c.values.size()) << c.text;
        EXPECT_TRUE(std::equal(c.values.begin(), c.values.end(), values.begin())) << c.text;
    }
}

TEST_F(ImageHexTest, StoresNoMoreThanTheCapacity) {
    const std::string text = "1 2 3 4 5 6";
    // The array has five elements but only 3 are offered as capacity, so a store beyond the limit
    // would stay inside the array and be seen. The count still reports all 6 numbers.
    uint8_t values[5] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    size_t count = 0;
    ASSERT_TRUE(ParseHexText(reinterpret_cast<const uint8_t*>(text.data()), text.size(), "h",
                             values, 3, &count));
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(values[2], 3);
    EXPECT_EQ(values[3], 0xEE);
}

// Files that are broken, truncated or lie about their size: the size query
// and the loader both refuse with a message, before allocating the picture.
TEST_F(ImageFileTest, HostileFilesAreRefused) {
    // Changes only the two size fields; the file keeps the 24 pixel bytes of a 3 x 2 picture, so
    // the header claims more or less than is there.
    auto bmpWith = [](int32_t width, int32_t height, size_t keep = std::string::npos) {
        std::string file = MakeBmp({});
        PutLe(&file, 18, static_cast<uint32_t>(width), 4);
        PutLe(&file, 22, static_cast<uint32_t>(height), 4);
        return file.substr(0, keep);
    };
    std::string farOffset = MakeBmp({});
    // Close to the top of 32 bits: adding the 24 bytes of the image in 32-bit arithmetic would
    // wrap round to 8 and seem to lie within the file.
    PutLe(&farOffset, 10, 0xFFFFFFF0, 4);
    BmpShape rle;
    rle.compression = 1;
    BmpShape notBitmap;
    notBitmap.magic[1] = 'A';
    const std::string invalid = "ERROR: '%s' has an invalid image size";
    const std::string readFailed = "Image read failed\n";
    // An empty loaderMessage means the loader prints the same text as the size query. Otherwise
    // that text goes to stderr and the normal output stays empty. The sizes lie on both sides of
    // the limit: 15000 x 15000 passes it and fails for lack of data, 100000 x 100000 is refused
    // outright. "short.bmp" keeps one full row and 8 of the 9 pixel bytes of the next. The height
    // INT32_MIN is reported as 2147483648, which does not fit in an int32_t.
    const struct {
        const char* name;
        std::string file;
        std::string sizeMessage;   // ReadImageSize
        std::string loaderMessage; // the loader (stderr for a BMP row)
    } cases[] = {
        {"huge.bmp", bmpWith(100000, 100000), invalid + " (100000 x 100000).\n", ""},
        {"big.bmp", bmpWith(15000, 15000),
         "ERROR: '%s' is too short for its 15000 x 15000 image.\n", readFailed},
        {"zero.bmp", bmpWith(0, 2), invalid + " (0 x 2).\n", ""},
        {"negative.bmp", bmpWith(-3, 2), invalid + " (-3 x 2).\n", ""},
        {"lowest.bmp", bmpWith(3, INT32_MIN), invalid + " (3 x 2147483648).\n", ""},
        {"flat.bmp", bmpWith(3, 0), invalid + " (3 x 0).\n", ""},
        {"short.bmp", MakeBmp({}).substr(0, 54 + 12 + 8),
         "ERROR: '%s' is too short for its 3 x 2 image.\n", readFailed},
        {"offset.bmp", farOffset, "ERROR: '%s' is too short for its 3 x 2 image.\n", readFailed},
        {"header.bmp", MakeBmp({}).substr(0, 40), "ERROR: Failed to read BMP info header.\n", ""},
        {"tiny.bmp", "BM", "ERROR: Failed to read BMP info header.\n", ""},
        {"magic.bmp", MakeBmp(notBitmap), "ERROR: '%s' isn't a 24-bit uncompressed BMP file.\n",
         ""},
        {"rle.bmp", MakeBmp(rle), "ERROR: '%s' isn't a 24-bit uncompressed BMP file.\n", ""},
        {"deep.bmp", MakeBmp({3, 2, 32}), "ERROR: '%s' isn't a 24-bit uncompressed BMP file.\n",
         ""},
        {"huge.ppm", "P6\n100000 100000\n255\n123", invalid + " (100000 x 100000).\n", ""},
        {"digits.ppm", "P6\n99999999999999999999 1\n255\n1", invalid + " (4294967296 x 1).\n", ""},
        {"big.ppm", "P6\n15000 15000\n255\n123",
         "ERROR: '%s' is too short for its 15000 x 15000 image.\n", ""},
        {"zero.ppm", "P6\n0 1\n255\n", invalid + " (0 x 1).\n", ""},
        {"short.ppm", "P6\n2 1\n255\n12345", "ERROR: '%s' is too short for its 2 x 1 image.\n", ""},
        {"ascii.ppm", "P3\n2 2\n255\n1 2 3", "ERROR: '%s' is too short for its 2 x 2 image.\n", ""},
        {"magic.ppm", "P7\n1 1\n255\n123", "ERROR: Failed to read PPM info header.\n", ""},
        {"empty.ppm", "", "ERROR: Failed to read PPM info header.\n", ""},
    };
    // The messages quote the full path, known only once the file has been written, so it is put in
    // place of the first "%s". Patterns without one pass through unchanged.
    auto expand = [](const std::string& pattern, const std::string& path) {
        const size_t at = pattern.find("%s");
        return at == std::string::npos ? pattern
                                       : pattern.substr(0, at) + path + pattern.substr(at + 2);
    };
    // Shared by all rows and never refilled, so the comparison after each load also proves that
    // earlier refusals wrote nothing.
    std::vector<uint8_t> destination(64, 0xEE);
    for (const auto& c : cases) {
        const std::string path = Write(c.name, c.file);
        int32_t width = -1, height = -1;
        EXPECT_FALSE(ReadImageSize(path.c_str(), &width, &height)) << c.name;
        EXPECT_EQ(TakeOutput(), expand(c.sizeMessage, path)) << c.name;
        EXPECT_EQ(width, -1);
        // Capturing starts just before the load and must be ended by GetCapturedStderr before the
        // next row starts it again.
        testing::internal::CaptureStderr();
        // The loaders do not choose by extension themselves, so the row's name picks the one to
        // call.
        const bool loaded = ImageFileKindOf(c.name) == ImageFileKind::Bmp
                                ? LoadBmpImage(path.c_str(), destination.data(), 64, 29, 0)
                                : LoadPpmImage(path.c_str(), destination.data(), 64, 29, 0);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(loaded) << c.name;
        if (c.loaderMessage.empty()) {
            EXPECT_EQ(TakeOutput(), expand(c.sizeMessage, path)) << c.name;
            EXPECT_EQ(errors, "") << c.name;
        } else {
            EXPECT_EQ(TakeOutput(), "") << c.name;
            EXPECT_EQ(errors, c.loaderMessage) << c.name;
        }
        EXPECT_EQ(destination, std::vector<uint8_t>(64, 0xEE)) << c.name;
    }
    // P3 that passes the size check but then runs out, or holds a word.
    const struct {
        // In "few.ppm" the 8 characters of data could hold three one-digit samples with blanks
        // between them, so only parsing shows that one is missing. In "word.ppm" the header takes
        // 11 bytes and "1 " two more, which puts the bad word at offset 13.
        const char* name;
        const char* text;
        const char* message;
    } ascii[] = {
        {"few.ppm", "P3\n1 1\n255\n1      2", "ERROR: '%s' is too short for its 1 x 1 image.\n"},
        {"word.ppm", "P3\n1 1\n255\n1 two 3", "ERROR: Bad number in '%s' at byte offset 13.\n"},
    };
    for (const auto& c : ascii) {
        const std::string path = Write(c.name, c.text);
        EXPECT_FALSE(LoadPpmImage(path.c_str(), destination.data(), 64, 29, 0)) << c.name;
        EXPECT_EQ(TakeOutput(), expand(c.message, path)) << c.name;
    }
    // Files that are not there fail quietly: the callers report them.
    int32_t width = 0, height = 0;
    size_t count = 0;
    const std::string missing = Path("missing");
    EXPECT_FALSE(ReadImageSize((missing + ".bmp").c_str(), &width, &height));
    EXPECT_FALSE(LoadBmpImage((missing + ".bmp").c_str(), destination.data(), 64, 29, 0));
    EXPECT_FALSE(LoadPpmImage((missing + ".ppm").c_str(), destination.data(), 64, 29, 0));
    EXPECT_FALSE(LoadHexFile((missing + ".hex").c_str(), nullptr, 0, &count));
    EXPECT_TRUE(ReadImageSize((missing + ".yuv").c_str(), &width, &height)); // not looked at
    EXPECT_EQ(TakeOutput(), "");
}

// ---- through the conversion engine -----------------------------------------

using ImageConvertTest = ImageFileTest;

TEST_F(ImageConvertTest, LoadersConvertIntoTheFormat) {
    const int rgb = Format("R888.R-G-B");
    const int bgr = Format("R888.B-G-R");
    for (const char* name : {"nb.bmp", "topdown.bmp", "im_v5.bmp", "seq0000.ppm", "nb_p3.ppm"}) {
        const std::string path = FixturePath(name);
        // 45 bytes hold 5 x 3 pixels of 3 bytes; the other 4 are guard bytes that the capacity
        // passed to the loader leaves out.
        std::vector<uint8_t> out(45 + 4, 0xEE);
        const bool bmp = ImageFileKindOf(name) == ImageFileKind::Bmp;
        ASSERT_TRUE(bmp ? LoadBmpImage(path.c_str(), out.data(), 45, rgb, 0)
                        : LoadPpmImage(path.c_str(), out.data(), 45, rgb, 0))
            << name << TakeOutput();
        ExpectFixturePicture(out.data(), 0, name);
        EXPECT_EQ(out[45], 0xEE);
        ASSERT_TRUE(bmp ? LoadBmpImage(path.c_str(), out.data(), 45, bgr, 0)
                        : LoadPpmImage(path.c_str(), out.data(), 45, bgr, 0));
        // Here blue comes first in memory, so the bytes are read back in reverse. The last pixel
        // (4, 2) starts at 3 * 14 = 42 and has its red at 44.
        EXPECT_EQ((Rgb{out[2], out[1], out[0]}), FixturePixel(0, 0)) << name;
        EXPECT_EQ((Rgb{out[44], out[43], out[42]}), FixturePixel(4, 2)) << name;
    }
    // "R565.RGB": pixel (1, 0) = (50, 32, 24) packs to 0x3103.
    std::vector<uint8_t> out(30);
    ASSERT_TRUE(LoadBmpImage(FixturePath("nb.bmp").c_str(), out.data(), 30, Format("R565.RGB"), 0));
    // Pixel (1, 0) is the second 16-bit unit, at bytes 2 and 3. The parts are 6 << 11 = 0x3000, 8
    // << 5 = 0x100 and 3.
    EXPECT_EQ(out[2] | out[3] << 8, (50 >> 3) << 11 | (32 >> 2) << 5 | (24 >> 3));
    EXPECT_EQ(TakeOutput(), "");
}

// A destination one byte short and a format index outside the table give the same message, and
// neither may leave a partly converted picture behind.
TEST_F(ImageConvertTest, ShortDestinationIsRefused) {
    const int rgb = Format("R888.R-G-B");
    std::vector<uint8_t> out(45, 0xEE);
    for (const char* name : {"nb.bmp", "seq0000.ppm"}) {
        const std::string path = FixturePath(name);
        const bool bmp = ImageFileKindOf(name) == ImageFileKind::Bmp;
        EXPECT_FALSE(bmp ? LoadBmpImage(path.c_str(), out.data(), 44, rgb, 0)
                         : LoadPpmImage(path.c_str(), out.data(), 44, rgb, 0));
        EXPECT_EQ(TakeOutput(), "ERROR: Convert library operation failed.\n") << name;
        // The BMP loader gets an index that is too high and the PPM loader a negative one, so both
        // ends of the range are covered.
        EXPECT_FALSE(bmp ? LoadBmpImage(path.c_str(), out.data(), 45, 69, 0)
                         : LoadPpmImage(path.c_str(), out.data(), 45, -1, 0));
        EXPECT_EQ(TakeOutput(), "ERROR: Convert library operation failed.\n") << name;
    }
    EXPECT_EQ(out, std::vector<uint8_t>(45, 0xEE));
}

TEST_F(ImageConvertTest, DibFrameIsBottomUpAfterItsHeader) {
    // 3 x 2, a header of 44 bytes (its first field), rows of 12 bytes.
    std::vector<uint8_t> dib(44 + 24, 0);
    // The header length is a four-byte field, low byte first, whose other bytes are already zero.
    // It differs from the usual 40, so the pixels are found only if the field is really read.
    dib[0] = 44;
    for (int r = 0; r < 2; ++r)
        for (int x = 0; x < 3; ++x) {
            const Rgb c = SmallPixel(x, 1 - r);
            uint8_t* p = &dib[44 + 12 * r + 3 * x];
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
    std::vector<uint8_t> out(18);
    ASSERT_TRUE(
        ConvertDibFrame(3, 2, dib.data(), dib.size(), out.data(), 18, Format("R888.R-G-B"), 0));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const uint8_t* p = &out[3 * (3 * y + x)];
            EXPECT_EQ((Rgb{p[0], p[1], p[2]}), SmallPixel(x, y));
        }
    // The last row may lack its padding; anything shorter is refused.
    EXPECT_TRUE(
        ConvertDibFrame(3, 2, dib.data(), dib.size() - 3, out.data(), 18, Format("R888.R-G-B"), 0));
    // The frame is 68 bytes long, and its last pixel ends at 44 + 12 + 9 = 65. Dropping 3 bytes
    // leaves exactly that; dropping 4 cuts into the last pixel.
    EXPECT_FALSE(
        ConvertDibFrame(3, 2, dib.data(), dib.size() - 4, out.data(), 18, Format("R888.R-G-B"), 0));
    EXPECT_EQ(TakeOutput(), "ERROR: 'AVI frame' is too short for its 3 x 2 image.\n");
    dib[0] = 0xFF; // a header length past the end
    EXPECT_FALSE(
        ConvertDibFrame(3, 2, dib.data(), dib.size(), out.data(), 18, Format("R888.R-G-B"), 0));
    // Three bytes cannot even hold the length field, so this must be refused before the field is
    // read.
    EXPECT_FALSE(ConvertDibFrame(3, 2, dib.data(), 3, out.data(), 18, Format("R888.R-G-B"), 0));
    EXPECT_EQ(TakeOutput(), "ERROR: 'AVI frame' is too short for its 3 x 2 image.\n"
                            "ERROR: 'AVI frame' is too short for its 3 x 2 image.\n");
}

TEST_F(ImageConvertTest, SavedPpmIsBinaryTopDown) {
    std::vector<uint8_t> file;
    ASSERT_TRUE(ReadWholeFile(FixturePath("seq0001.ppm").c_str(), &file));
    // The pixels are the last 45 bytes of the file, which avoids parsing the header here.
    const std::vector<uint8_t> rgb(file.end() - 45, file.end());
    const std::string path = Path("out.ppm");
    ASSERT_TRUE(SavePpmImage(path.c_str(), rgb.data(), rgb.size(), Format("R888.R-G-B"), 0, 5, 3));
    // The whole file is compared, so the header must match the fixture's byte for byte as well as
    // the pixels.
    EXPECT_EQ(ReadFileBytes(path), Bytes(file));
    // From "R888.xRGB" (B, G, R, 0 in memory) and back in through the loader.
    std::vector<uint8_t> xrgb(60);
    // Reverses the three colours into blue, green, red; the fourth byte keeps the zero from the
    // vector. Saving this must produce the same file as before.
    for (int i = 0; i < 15; ++i) {
        xrgb[4 * i] = rgb[3 * i + 2];
        xrgb[4 * i + 1] = rgb[3 * i + 1];
        xrgb[4 * i + 2] = rgb[3 * i];
    }
    ASSERT_TRUE(SavePpmImage(path.c_str(), xrgb.data(), xrgb.size(), Format("R888.xRGB"), 0, 5, 3));
    EXPECT_EQ(ReadFileBytes(path), Bytes(file));
    std::vector<uint8_t> back(45);
    ASSERT_TRUE(LoadPpmImage(path.c_str(), back.data(), 45, Format("R888.R-G-B"), 0));
    // The picture came from "seq0001.ppm", so it is compared with fixture picture 1 and not with 0
    // as elsewhere.
    ExpectFixturePicture(back.data(), 1, "saved");
    EXPECT_EQ(TakeOutput(), "");
}

TEST_F(ImageConvertTest, SaveNeedsTheWholeSourceImage) {
    // One byte less than the 45 that a 5 x 3 image needs at 3 bytes a pixel.
    std::vector<uint8_t> data(44);
    const std::string ppm = Path("out.ppm"), hex = Path("out.hex");
    EXPECT_FALSE(SavePpmImage(ppm.c_str(), data.data(), 44, Format("R888.R-G-B"), 0, 5, 3));
    EXPECT_FALSE(SaveHexFile(hex.c_str(), data.data(), 44, Format("R888.R-G-B"), 5, 3));
    EXPECT_EQ(TakeOutput(), "ERROR: A 5 x 3 image needs 45 bytes of data, 44 given.\n"
                            "ERROR: A 5 x 3 image needs 45 bytes of data, 44 given.\n");
    // These calls have data enough for their size, so it is the format index, or the zero width in
    // the third, that makes them fail.
    EXPECT_FALSE(SavePpmImage(ppm.c_str(), data.data(), 44, 69, 0, 1, 1));
    EXPECT_FALSE(SaveHexFile(hex.c_str(), data.data(), 44, -1, 1, 1));
    EXPECT_FALSE(SavePpmImage(ppm.c_str(), data.data(), 44, Format("R888.R-G-B"), 0, 0, 3));
    EXPECT_EQ(TakeOutput(), "ERROR: Convert library operation failed.\n"
                            "ERROR: Convert library operation failed.\n"
                            "ERROR: Convert library operation failed.\n");
    // The arguments are checked before the file is opened, so a refused save leaves no empty file
    // and would not destroy an existing one.
    EXPECT_FALSE(std::filesystem::exists(ppm));
    EXPECT_FALSE(std::filesystem::exists(hex));
    // A file that cannot be created fails without a message of its own; one
    // that cannot be written completely says so.
    EXPECT_FALSE(SaveHexFile(Path("no/such.hex").c_str(), data.data(), 44, 0, 2, 2));
    EXPECT_EQ(TakeOutput(), "");
    // Opening this Linux device works but writing to it reports a full disk, which reaches the
    // write failure without filling a real one. Elsewhere the step is left out.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_FALSE(SavePpmImage("/dev/full", data.data(), 44, Format("R888.R-G-B"), 0, 2, 2));
        EXPECT_EQ(TakeOutput(), "ERROR: '/dev/full' file write operation failed.\n");
    }
}

// The PPM TESK writes opens in ImageMagick with the same pixels.
TEST_F(ImageConvertTest, SavedPpmOpensInImageMagick) {
    const char* tool = nullptr;
    for (const char* candidate : {"magick", "convert"}) {
        // The exit status is that of grep, the last command in the pipe, so 0 means the output
        // really named ImageMagick. A different program called "convert" is thereby passed over.
        const std::string probe =
            std::string(candidate) + " -version 2>/dev/null | grep -q ImageMagick";
        if (system(probe.c_str()) == 0) {
            tool = candidate;
            break;
        }
    }
    if (!tool) GTEST_SKIP() << "ImageMagick is not installed";
    // Seven pixels make rows of 21 bytes, not a multiple of 4, so any row padding in the saved
    // file would shift the pixels. As 37 is odd, the 63 byte values set below are all different.
    std::vector<uint8_t> rgb(7 * 3 * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>(i * 37 + 11);
    const std::string ppm = Path("tesk.ppm"), raw = Path("back.rgb");
    ASSERT_TRUE(SavePpmImage(ppm.c_str(), rgb.data(), rgb.size(), Format("R888.R-G-B"), 0, 7, 3));
    // Writes bare 8-bit red, green and blue bytes with no header, so the result can be compared
    // directly with the source buffer.
    const std::string command = std::string(tool) + " " + ppm + " -depth 8 rgb:" + raw;
    ASSERT_EQ(system(command.c_str()), 0) << command;
    EXPECT_EQ(ReadFileBytes(raw), Bytes(rgb));
}

} // namespace
