/*
 * Opens AVI files through the reader and checks the state it ends in, the frame range it reports
 * and the pixels it returns. Besides fixture files made by ffmpeg, the input is built in memory: a
 * shape describes the file, small helpers nest its chunks, and one formula gives the pixels both
 * when a frame is stored and when it is compared. The reader is a single global object, so an open
 * replaces the previous file, and the fixture closes it after a test.
 */
#include "files/avi_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "files/image_files.h"
#include "pixel/pixel_format.h"
#include "tests/files/image_test_util.h"

namespace {

// Least significant byte first. Negative sizes arrive converted to unsigned, so a height of -2 is
// stored as FE FF FF FF.
std::string Le32(uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

std::string Le16(uint16_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8)};
}

// The size field counts the data without the pad byte that keeps the next chunk on an even offset.
// Seven bytes of data give a size of 7 and a chunk of 8 + 7 + 1 = 16 bytes.
std::string Chunk(const std::string& id, const std::string& data) {
    std::string chunk = id + Le32(static_cast<uint32_t>(data.size())) + data;
    if (data.size() & 1) chunk += '\0';
    return chunk;
}

// The four-byte list type is part of the data, so the list's size is 4 more than its children.
std::string List(const std::string& type, const std::string& children) {
    return Chunk("LIST", type + children);
}

// The colour depends on column, row and picture, so a swapped row, channel or frame shows up.
// Pixel (2, 1) of picture 1 is red 34, green 116, blue 208. Large coordinates wrap to eight bits,
// the same way for writer and checker.
Rgb AviPixel(int x, int y, int k) {
    return {static_cast<uint8_t>(16 * x + k + 1), static_cast<uint8_t>(16 * y + 100),
            static_cast<uint8_t>(250 - 40 * k - x)};
}

// A file in the shape ffmpeg and other writers produce, with knobs for the
// ways real and hostile files differ.
struct AviShape {
    int32_t width = 3;
    int32_t height = 2; // negative: rows stored top-down
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    // The number of the first frame: with 5 and three frames the stream runs from 5 up to, but not
    // including, 8.
    uint32_t start = 0;
    int64_t length = -1; // the stream header's frame count; -1: the frames stored
    int frames = 3;
    std::string streamType = "vids";
    bool mainHeader = true;
    bool streamHeader = true;
    // The bytes of the bitmap header kept in the format chunk; 40 is the whole header.
    size_t formatSize = 40;
    bool paddedRows = true;
    bool recLists = false;
    int emptyFrame = -1; // a dropped frame: an empty chunk
    // False leaves out the index as well as the frame list.
    bool movi = true;
};

std::string FrameChunkData(const AviShape& shape, int k) {
    // Widened before the sign is changed, because the negative of INT32_MIN does not fit 32 bits.
    const int64_t rows = shape.height < 0 ? -int64_t{shape.height} : shape.height;
    // Without this exit a negative width would turn into a huge unsigned size, and the lowest
    // height would ask for 2^31 rows.
    if (shape.width <= 0 || rows > 4096) return std::string(24, 'x'); // sizes no frame has
    const size_t tight = static_cast<size_t>(shape.width) * 3;
    // Rounds up to a multiple of four: 3 pixels take 9 bytes and are stored in 12, while 4 pixels
    // take 12 and need no padding.
    const size_t stride = shape.paddedRows ? (tight + 3) & ~size_t{3} : tight;
    std::string data(stride * rows, '\0');
    for (int r = 0; r < rows; ++r) {
        // A positive height stores the bottom row first, so with two rows the first one stored is
        // y = 1.
        const int y = shape.height < 0 ? r : static_cast<int>(rows) - 1 - r;
        for (int x = 0; x < shape.width; ++x) {
            const Rgb c = AviPixel(x, y, k);
            char* p = &data[r * stride + 3 * x];
            p[0] = static_cast<char>(c.b);
            p[1] = static_cast<char>(c.g);
            p[2] = static_cast<char>(c.r);
        }
    }
    return data;
}

// Assembles headers, filler, frames and index in file order. The values agree with each other by
// default: 500000 microseconds a frame in the main header is the rate of 2 over a scale of 1 in
// the stream header. Both headers come to 56 bytes and the format to 40.
std::string BuildAvi(const AviShape& shape) {
    std::string avih = Le32(500000) + std::string(12, '\0') + Le32(shape.frames) + Le32(0) +
                       Le32(1) + Le32(0) + Le32(shape.width) + Le32(shape.height) +
                       std::string(16, '\0');
    const uint32_t length = shape.length < 0 ? shape.frames : static_cast<uint32_t>(shape.length);
    std::string strh = shape.streamType + std::string(4, '\0') + Le32(0) + Le32(0) + Le32(0) +
                       Le32(1) + Le32(2) + Le32(shape.start) + Le32(length) + std::string(20, '\0');
    std::string strf = Le32(40) + Le32(shape.width) + Le32(shape.height) + Le16(1) +
                       Le16(shape.bitCount) + Le32(shape.compression) + std::string(20, '\0');
    // Cuts the finished header, so 39 gives one that lacks just its last byte.
    strf.resize(shape.formatSize);
    std::string strl = (shape.streamHeader ? Chunk("strh", strh) : "") + Chunk("strf", strf) +
                       Chunk("JUNK", std::string(30, '\0'));
    std::string hdrl = (shape.mainHeader ? Chunk("avih", avih) : "") + List("strl", strl);
    std::string movi;
    for (int k = 0; k < shape.frames; ++k) {
        const bool empty = k == shape.emptyFrame;
        // The two ids alternate, so a reader that knows one of them would miss every second frame
        // of stream 0.
        std::string frame = Chunk(k % 2 ? "00db" : "00dc", empty ? "" : FrameChunkData(shape, k));
        frame += Chunk("01wb", "audio"); // another stream's chunk
        movi += shape.recLists ? List("rec ", frame) : frame;
    }
    // The filler has an odd length, so the frame list is found only if the pad byte is stepped
    // over.
    std::string body = "AVI " + List("hdrl", hdrl) + Chunk("JUNK", std::string(7, 'j'));
    // The index has room for 16 bytes a frame but holds filler, so frames can be located only by
    // walking the frame list.
    if (shape.movi) body += List("movi", movi) + Chunk("idx1", std::string(16 * shape.frames, 'i'));
    return "RIFF" + Le32(static_cast<uint32_t>(body.size())) + body;
}

class AviReaderTest : public ImageFileTest {
  protected:
    void TearDown() override {
        // Closed before the base class cleans up and before memory_ is destroyed, since the open
        // stream may still read from it. Closing twice is fine: some tests have already done so.
        CloseAvi();
        ImageFileTest::TearDown();
    }
    // Opens `bytes` from memory; the bytes stay alive until the next call.
    bool OpenBytes(const std::string& bytes) {
        memory_ = bytes;
        // An empty string gives a null stream, which the reader must report as FileFailed.
        FILE* file = memory_.empty() ? nullptr : fmemopen(memory_.data(), memory_.size(), "rb");
        return OpenAviFile(file, "memory.avi", &width_, &height_, &first_, &end_);
    }
    // Every pixel of stream position `frame`, which shows picture k.
    void ExpectFrame(int32_t frame, int k, Rgb (*pixel)(int, int, int)) {
        size_t size = 0;
        const uint8_t* bitmap = GetAviFrame(frame, &size);
        ASSERT_NE(bitmap, nullptr) << frame;
        // Returned rows are padded to four bytes whatever the file did. A 3 x 2 frame is 40 bytes
        // of header and two rows of 12, 64 in all.
        const size_t stride = (static_cast<size_t>(width_) * 3 + 3) & ~size_t{3};
        ASSERT_EQ(size, 40 + stride * height_);
        EXPECT_EQ(bitmap[0], 40);
        EXPECT_EQ(bitmap[4] | bitmap[5] << 8, width_);
        // The height is positive even for files stored top-down, so the rows handed out must run
        // from the bottom up.
        EXPECT_EQ(bitmap[8] | bitmap[9] << 8 | bitmap[10] << 16 | bitmap[11] << 24, height_);
        EXPECT_EQ(bitmap[14], 24);
        EXPECT_EQ(bitmap[16], 0);
        for (int r = 0; r < height_; ++r) { // bottom row first
            const uint8_t* row = bitmap + 40 + r * stride;
            for (int x = 0; x < width_; ++x)
                EXPECT_EQ((Rgb{row[3 * x + 2], row[3 * x + 1], row[3 * x]}),
                          pixel(x, height_ - 1 - r, k))
                    << "frame " << frame << " pixel (" << x << ", " << height_ - 1 - r << ")";
            for (size_t pad = 3 * width_; pad < stride; ++pad)
                EXPECT_EQ(row[pad], 0);
        }
    }

    std::string memory_;
    int32_t width_ = 0, height_ = 0, first_ = 0, end_ = 0;
};

TEST_F(AviReaderTest, FfmpegFilesGiveEveryFrame) {
    for (const char* name : {"ff.avi", "ff_bottomup.avi"}) {
        ASSERT_TRUE(OpenAvi(FixturePath(name).c_str(), &width_, &height_, &first_, &end_)) << name;
        EXPECT_EQ(gAviReader.state, AviState::Open);
        EXPECT_EQ(width_, kFixtureWidth);
        EXPECT_EQ(height_, kFixtureHeight);
        EXPECT_EQ(first_, 0);
        EXPECT_EQ(end_, 3);
        for (int k = 0; k < 3; ++k)
            ExpectFrame(k, k, FixturePixel);
        size_t size = 0;
        // The end is exclusive: three frames are 0, 1 and 2, and a number on either side of them
        // gives null.
        EXPECT_EQ(GetAviFrame(3, &size), nullptr);
        EXPECT_EQ(GetAviFrame(-1, &size), nullptr);
    }
    CloseAvi();
    size_t size = 0;
    EXPECT_EQ(gAviReader.state, AviState::Closed);
    EXPECT_EQ(GetAviFrame(0, &size), nullptr);
    EXPECT_EQ(TakeOutput(), "");
}

TEST_F(AviReaderTest, FramesConvertToPictures) {
    ASSERT_TRUE(OpenAvi(FixturePath("ff.avi").c_str(), &width_, &height_, &first_, &end_));
    const int rgb = FindPixelFormat("R888.R-G-B");
    for (int k = 0; k < 3; ++k) {
        size_t size = 0;
        const uint8_t* bitmap = GetAviFrame(k, &size);
        ASSERT_NE(bitmap, nullptr);
        // 5 x 3 pixels of three bytes each.
        std::vector<uint8_t> picture(45);
        ASSERT_TRUE(ConvertDibFrame(width_, height_, bitmap, size, picture.data(), 45, rgb, 0))
            << TakeOutput();
        ExpectFixturePicture(picture.data(), k, "ff.avi frame " + std::to_string(k));
    }
}

TEST_F(AviReaderTest, RowLayoutsAndChunkListsWritersUse) {
    // Starts from the default shape and applies one change, so a table row names just what
    // differs.
    const auto shape = [](auto change) {
        AviShape s;
        change(s);
        return s;
    };
    // The headers are the same for padded and unpadded rows; the chunk size alone tells them
    // apart, 24 against 18 bytes for 3 x 2. The last two rows use 1024, the longest side accepted,
    // since RefusedFiles expects 1025 to be too large.
    const struct {
        const char* what;
        AviShape shape;
    } cases[] = {
        {"bottom-up", shape([](AviShape&) {})},
        {"top-down", shape([](AviShape& s) { s.height = -2; })},
        {"unpadded rows", shape([](AviShape& s) { s.paddedRows = false; })},
        {"unpadded top-down", shape([](AviShape& s) { s.paddedRows = false, s.height = -2; })},
        {"rows without padding", shape([](AviShape& s) { s.width = 4; })},
        {"rec lists", shape([](AviShape& s) { s.recLists = true; })},
        {"1024 wide", shape([](AviShape& s) { s.width = 1024, s.height = 1, s.frames = 1; })},
        {"1024 high", shape([](AviShape& s) { s.width = 1, s.height = -1024, s.frames = 1; })},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(OpenBytes(BuildAvi(c.shape))) << c.what;
        EXPECT_EQ(width_, c.shape.width);
        EXPECT_EQ(height_, c.shape.height < 0 ? -c.shape.height : c.shape.height);
        EXPECT_EQ(first_, 0);
        EXPECT_EQ(end_, c.shape.frames);
        for (int k = 0; k < c.shape.frames; ++k) {
            SCOPED_TRACE(c.what);
            ExpectFrame(k, k, AviPixel);
        }
    }
}

TEST_F(AviReaderTest, FrameNumbersFollowTheStream) {
    AviShape shape;
    shape.start = 5;
    ASSERT_TRUE(OpenBytes(BuildAvi(shape)));
    EXPECT_EQ(first_, 5);
    EXPECT_EQ(end_, 8);
    size_t size = 0;
    // Numbers are not rebased to zero, so 0 lies before a stream that starts at 5.
    EXPECT_EQ(GetAviFrame(0, &size), nullptr);
    ExpectFrame(5, 0, AviPixel);
    ExpectFrame(7, 2, AviPixel);
    // The stream header's count is capped by the frames stored, so that no
    // caller sizes its buffers by a count the file does not hold.
    shape = AviShape{};
    shape.length = 0x7FFFFFFF;
    ASSERT_TRUE(OpenBytes(BuildAvi(shape)));
    EXPECT_EQ(end_, 3);
    // A count below the stored number is kept, and the third frame is then out of range.
    shape.length = 2;
    ASSERT_TRUE(OpenBytes(BuildAvi(shape)));
    EXPECT_EQ(end_, 2);
    // A dropped frame is stored as an empty chunk and repeats the one before.
    shape = AviShape{};
    shape.emptyFrame = 1;
    ASSERT_TRUE(OpenBytes(BuildAvi(shape)));
    ExpectFrame(1, 0, AviPixel);
    ExpectFrame(2, 2, AviPixel);
}

TEST_F(AviReaderTest, RefusedFiles) {
    const auto shape = [](auto change) {
        AviShape s;
        change(s);
        return BuildAvi(s);
    };
    auto fixture = [](const char* name) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(ReadWholeFile(FixturePath(name).c_str(), &bytes)) << name;
        return Bytes(bytes);
    };
    // In a built file the RIFF size is at offset 4, the form type at 8, the first list at 12 and
    // that list's size at 16; the edits below rely on these places.
    std::string hugeRiff = BuildAvi({});
    hugeRiff.replace(4, 4, Le32(0xFFFFFFFF)); // a RIFF size past the end is cut to the file
    std::string hugeHdrl = BuildAvi({});
    hugeHdrl.replace(16, 4, Le32(0xFFFFFFF0)); // hdrl swallows the rest: no movi beside it
    std::string oddHdrl = BuildAvi({});
    oddHdrl.replace(16, 4, Le32(3)); // too short for its list type
    std::string truncated = BuildAvi({});
    // 48 + 8 bytes remove the index. Of the other 16, 14 are the audio chunk after the last frame
    // and 2 belong to the frame itself, leaving it 22 of its 24 bytes.
    truncated.resize(truncated.size() - 16 * 3 - 8 - 8 - 8); // into the last frame
    const struct {
        const char* what;
        std::string bytes;
        // The stage at which opening stops. The size is judged before a frame is looked for: the
        // 100000 x 100000 file has no frames, yet it must report TooLarge and not
        // FirstFrameFailed.
        AviState state;
        int32_t endFrame; // when it opens
    } cases[] = {
        {"ffmpeg 16-bit", fixture("ff_rgb555.avi"), AviState::FirstFrameFailed, 0},
        {"ffmpeg png", fixture("ff_png.avi"), AviState::FirstFrameFailed, 0},
        {"1025 x 768", shape([](AviShape& s) { s.width = 1025, s.height = 768, s.frames = 1; }),
         AviState::TooLarge, 0},
        {"768 x 1025", shape([](AviShape& s) { s.width = 768, s.height = -1025, s.frames = 1; }),
         AviState::TooLarge, 0},
        {"100000 x 100000",
         shape([](AviShape& s) { s.width = 100000, s.height = 100000, s.frames = 0; }),
         AviState::TooLarge, 0},
        {"compressed", shape([](AviShape& s) { s.compression = 0x47504A4D; }),
         AviState::FirstFrameFailed, 0},
        {"32-bit", shape([](AviShape& s) { s.bitCount = 32; }), AviState::FirstFrameFailed, 0},
        {"no width", shape([](AviShape& s) { s.width = 0; }), AviState::FirstFrameFailed, 0},
        {"negative width", shape([](AviShape& s) { s.width = -3; }), AviState::FirstFrameFailed, 0},
        {"no height", shape([](AviShape& s) { s.height = 0; }), AviState::FirstFrameFailed, 0},
        {"lowest height", shape([](AviShape& s) { s.height = INT32_MIN; }),
         AviState::FirstFrameFailed, 0},
        {"no frames", shape([](AviShape& s) { s.frames = 0; }), AviState::FirstFrameFailed, 0},
        {"no movi", shape([](AviShape& s) { s.movi = false; }), AviState::FirstFrameFailed, 0},
        {"empty first frame", shape([](AviShape& s) { s.emptyFrame = 0; }),
         AviState::FirstFrameFailed, 0},
        {"audio stream", shape([](AviShape& s) { s.streamType = "auds"; }),
         AviState::DecompressorFailed, 0},
        {"short format", shape([](AviShape& s) { s.formatSize = 39; }),
         AviState::DecompressorFailed, 0},
        {"no stream header", shape([](AviShape& s) { s.streamHeader = false; }),
         AviState::StreamFailed, 0},
        {"no main header", shape([](AviShape& s) { s.mainHeader = false; }), AviState::InfoFailed,
         0},
        {"frame numbers past 2^31", shape([](AviShape& s) { s.start = 0x7FFFFFFE; }),
         AviState::InfoFailed, 0},
        {"not RIFF", "RIFX" + BuildAvi({}).substr(4), AviState::FileFailed, 0},
        {"WAVE", BuildAvi({}).replace(8, 4, "WAVE"), AviState::FileFailed, 0},
        {"empty", "", AviState::FileFailed, 0},
        {"RIFF of size 0", std::string("RIFF\0\0\0\0AVI ", 12), AviState::FileFailed, 0},
        {"RIFF size past the end", hugeRiff, AviState::Open, 3},
        {"hdrl size past the end", hugeHdrl, AviState::FirstFrameFailed, 0},
        {"hdrl size 3", oddHdrl, AviState::StreamFailed, 0},
        {"truncated in the last frame", truncated, AviState::Open, 2},
    };
    for (const auto& c : cases) {
        // The cases share one reader with no close in between, so the state must describe the
        // latest attempt and not an earlier one.
        const bool opened = OpenBytes(c.bytes);
        EXPECT_EQ(opened, c.state == AviState::Open) << c.what;
        EXPECT_EQ(gAviReader.state, c.state) << c.what;
        if (opened) {
            EXPECT_EQ(end_, c.endFrame) << c.what;
        }
    }
    EXPECT_EQ(TakeOutput(), "");
}

// A valid file cut at every length opens or fails, never reads past what
// it has, and never hands out a frame it does not hold.
TEST_F(AviReaderTest, EveryTruncationIsSafe) {
    AviShape shape;
    shape.recLists = true;
    const std::string whole = BuildAvi(shape);
    // Runs from no bytes to the whole file, both included. The nested lists put cuts inside two
    // levels of sizes.
    for (size_t n = 0; n <= whole.size(); ++n) {
        if (!OpenBytes(whole.substr(0, n))) continue;
        for (int32_t frame = first_; frame < end_; ++frame) {
            size_t size = 0;
            EXPECT_NE(GetAviFrame(frame, &size), nullptr) << n << " " << frame;
        }
    }
}

TEST_F(AviReaderTest, OpeningClosesWhatWasOpen) {
    ASSERT_TRUE(OpenAvi(FixturePath("ff.avi").c_str(), &width_, &height_, &first_, &end_));
    // A failed open still closes the earlier file, so its frames are gone too.
    EXPECT_FALSE(OpenAvi(Path("missing.avi").c_str(), &width_, &height_, &first_, &end_));
    EXPECT_EQ(gAviReader.state, AviState::FileFailed);
    EXPECT_EQ(gAviReader.file, nullptr);
    size_t size = 0;
    EXPECT_EQ(GetAviFrame(0, &size), nullptr);
    // Names are found as the platform finds them: case ignored.
    Write("CLIP.AVI", BuildAvi({}));
    EXPECT_TRUE(OpenAvi(Path("clip.avi").c_str(), &width_, &height_, &first_, &end_));
    // The name kept is the one asked for, not the spelling found on disk.
    EXPECT_EQ(gAviReader.name, Path("clip.avi"));
}

} // namespace
