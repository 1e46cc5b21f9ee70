// The conversion engine: converts a rectangular image between any two rows of
// the pixel format table through one intermediate sample, and reads or
// writes single pixels (optionally through an accessor into display memory).
#pragma once

#include <cstdint>

#include "pixel/pixel_format.h"

struct PixelSample {
    uint8_t A, R, G, B, Y, U, V;
};

// Accessor contract: op "RD" stores the unit at `address` into *result; "WR"
// writes value; "AND"/"OR" combine value into the unit. `bits` is 8, 16 or 32.
using PixelAccessor = void (*)(uint32_t address, uint32_t value, int bits, const char* op,
                               uint32_t* result);

struct ImageDesc {
    uint8_t* data;          // first byte; a display-memory address when accessor is set
    int32_t capacity;       // bytes at data; checked for the destination only
    const char* formatName; // looked up when given; the index is written back
    int32_t formatIndex;
    int32_t width, height;
    int32_t pitch; // 0: the row's linePitch(width), written back
    int32_t x, y;
    uint8_t chromaUnsigned;
    uint8_t studioRange;
    PixelAccessor accessor;
};

struct PixelConverter {
    ReadPixelOp readPixel;
    WritePixelOp writePixel;
    ImageSizeOp imageSize;
    ConvertImageOp convertImage;
    ImageDesc source;
    ImageDesc destination;
    double sourceBytesPerPixel;
    double destinationBytesPerPixel;
    int32_t standard;
    bool pointSampleChroma;
    const PixelFormat* table;
    int formatCount;
};

// Zeroed descriptors, BT601, point-sampled chroma, the table counted.
void InitPixelConverter(PixelConverter* converter);

// The two converters that live for the whole run: file transfers and SHOW's
// lookups, and single-pixel drawing.
PixelConverter* FileConverter();
PixelConverter* DrawConverter();

// An ImageDesc for a plain buffer: pitch 0 (default), x = y = 0, no accessor.
ImageDesc MakeImageDesc(uint8_t* data, int32_t capacity, int formatIndex, int32_t width,
                        int32_t height, int yuvRange);

// Bytes the destination occupies (its imageSize), or 0 when refused: an
// unknown name, an index outside the table, nothing left to convert after
// clipping, a negative pitch, or a destination capacity below the bytes the
// conversion writes (the imageSize, more with a pitch wider than the
// default). A refused conversion writes nothing. May clip destination
// width/height and writes back format indexes and default pitches.
//
// The source is the caller's contract: its data must hold the bytes its
// format, width, height and pitch describe (the imageSize with the default
// pitch). The engine reads nothing outside that: pixels outside the source
// read as zero. The destination is written only inside the bytes counted
// against its capacity.
int32_t ConvertImage(PixelConverter* converter, ImageDesc* source, ImageDesc* destination);
// One pixel as A << 24 | R << 16 | G << 8 | B (YUV rows converted to RGB);
// 0 outside the image or for an unknown format.
uint32_t ReadPixelArgb(PixelConverter* converter, int x, int y, ImageDesc* image);
// Writes one pixel. Through an accessor, display memory is addressed
// without clipping; a plain buffer is never written outside its capacity.
// YUV rows ignore pixels to the right of the image.
void WritePixelArgb(PixelConverter* converter, int x, int y, ImageDesc* image, uint32_t argb);
void SetYuvStandard(PixelConverter* converter, int32_t standard);
