// SHOW: synthetic test pictures (a colour swatch, a gradient, a ruler grid)
// rendered at any size, converted into the controller's pixel format and
// sent through the memory write-data port, as one MDDI video packet or as a
// raw block to the MDDI host adapter; animated, paced, limited and timed.
#pragma once

#include <cstdint>
#include <memory>

#include "expr/values.h"

// TestPatternParams::pattern.
constexpr uint32_t kPatternOldDefault = 0;
constexpr uint32_t kPatternFill = 1;
constexpr uint32_t kPatternGrid = 2;
constexpr uint32_t kPatternOld = 4;

// One SHOW run's picture.
struct TestPatternParams {
    uint32_t pattern = kPatternOldDefault;
    uint32_t offset = 0; // animation offset in pixels
    int32_t formatIndex = -1;
    int32_t standard = 0;  // YuvStandard of the conversion
    uint32_t yuvRange = 0; // bit 0 studio range, bit 1 unsigned chroma
    int32_t width = 0, height = 0;
    int32_t lineWidth = 1;
    uint8_t* pixels = nullptr; // receives PixelFormatImageSize bytes
    uint32_t foreground = 0x00FF00, background = 0;
    int32_t gridWidth = 100, gridHeight = 100;
    uint8_t showLabels = 0;
};

// Draws the pattern into a 32-bit "R888.xRGB" picture and converts it into
// `pixels`; false when the picture cannot be had or the conversion refuses.
bool RenderTestPattern(const TestPatternParams& params);

// A run of frames of one picture whose offset alone moves. GRID's rows come
// in few kinds: where the output format keeps each row to its own bytes,
// each kind is drawn and converted once a frame and copied to its rows. An
// RGB frame whose offset brings back the last picture is left as it is.
struct TestPatternFrames {
    TestPatternParams params;
    std::unique_ptr<uint32_t[]> picture;                  // the rendering picture
    std::unique_ptr<uint32_t[]> kinds;                    // GRID: one rendered row a line kind
    std::unique_ptr<uint8_t[]> converted;                 // with row copies: those rows converted
    std::unique_ptr<uint8_t[]> columns, rows;             // GRID's line kinds
    std::unique_ptr<uint8_t[]> staticColumns, staticRows; // the same without the cross
    bool rowCopies = false;
    bool reuse = false;
    uint64_t shown = UINT64_MAX; // what of the offset the last picture showed
};

// False when the pictures cannot be had. params.offset is ignored.
bool StartTestPatternFrames(TestPatternFrames* frames, const TestPatternParams& params);
// The frame at `offset` into params.pixels; false when the conversion refuses.
bool RenderTestPatternFrame(TestPatternFrames* frames, uint32_t offset);

bool CmdShow(int argc, char** argv, ExprValue* result);
