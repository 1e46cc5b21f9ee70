// SHOW: synthetic test pictures (a colour swatch, a gradient, a ruler grid)
// rendered at any size, converted into the controller's pixel format and
// sent through the memory write-data port, as one MDDI video packet or as a
// raw block to the MDDI host adapter; animated, paced, limited and timed.
#pragma once

#include <cstdint>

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

bool CmdShow(int argc, char** argv, ExprValue* result);
