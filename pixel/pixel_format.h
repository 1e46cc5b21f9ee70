// The built-in table of named pixel formats: each row's layout numbers and
// the five operations the conversion engine drives it with, the YUV colour
// standards and data ranges, the format the chip's interface is set for, and
// the format listing.
#pragma once

#include <cstdint>

struct PixelSample;
struct ImageDesc;
struct PixelConverter;

// A row's operations find its layout through image->formatIndex, which must
// name the row (ConvertImage, ReadPixelArgb and WritePixelArgb see to it).
//
// Unpacks source pixel (x, y) of `image` into `sample` (A, R, G, B or Y, U, V
// and the other half computed for the destination).
using ReadPixelOp = void (*)(PixelConverter* converter, int x, int y, const ImageDesc* image,
                             PixelSample* sample);
// Packs `sample` as pixel (x, y) of `image`.
using WritePixelOp = void (*)(PixelConverter* converter, int x, int y, ImageDesc* image,
                              const PixelSample* sample);
// The destination-driven loop that converts converter->source into
// converter->destination.
using ConvertImageOp = void (*)(PixelConverter* converter);
using ImageSizeOp = int32_t (*)(int32_t width, int32_t height);
using LinePitchOp = int32_t (*)(int32_t width);

constexpr int kPixelTextSize = 40;

struct PixelFormat {
    int32_t accessSize;   // 1, 2 or 4 bytes per access unit; 0 ends the table
    int32_t yuvOrder;     // -1 for RGB rows, else the arrangement code 0..11
    int32_t bitsPerPixel; // negative for YUV rows: minus the effective depth
    double bytesPerPixel; // possibly fractional (1.5, 2.25)
    char family[kPixelTextSize];
    char subOrdering[kPixelTextSize];
    char name[kPixelTextSize];
    WritePixelOp writePixel;
    ReadPixelOp readPixel;
    ConvertImageOp convertImage;
    ImageSizeOp imageSize;
    LinePitchOp linePitch;
};

// 69 rows followed by one all-zero record.
extern const PixelFormat PixelFormatTable[];
constexpr int kPixelFormatCount = 69;
// Rows before the terminating record, counted once.
int PixelFormatCount();

enum YuvStandard : int32_t {
    BT709 = 0,
    BT470 = 1,
    BT601 = 2,
    SMPTE170M = 3,
    SMPTE240M = 4,
};
const char* YuvStandardName(int32_t standard); // "ITR BT 601", ...; "" outside 0..4

// YD=n values: bit 0 studio range, bit 1 unsigned (offset) chroma.
constexpr int kYuvRangeCount = 4;
const char* YuvRangeName(int range); // "YUV", "YCbCr", "YUV Offset (unsigned)", ...
inline bool YuvRangeStudio(int range) {
    return (range & 1) != 0;
}
inline bool YuvRangeChromaUnsigned(int range) {
    return (range & 2) != 0;
}

// MDDI video data format words.
constexpr uint16_t kMddiFormat565 = 0x5565;
constexpr uint16_t kMddiFormat666 = 0x5666;
constexpr uint16_t kMddiFormat888 = 0x5888;

// Index of the row named `name` (case ignored, first match), or -1.
int FindPixelFormat(const char* name);
// False, leaving the outputs alone, when index is not a row.
bool GetPixelFormatTexts(int index, const char** name, const char** family,
                         const char** subOrdering);
int32_t PixelFormatAccessSize(int index);
int32_t PixelFormatBits(int index);
const char* PixelFormatFamily(int index);
const char* PixelFormatSubOrdering(int index);
int32_t PixelFormatLinePitch(int index, int32_t width);
int32_t PixelFormatImageSize(int index, int32_t width, int32_t height);

// The format for a short format code (0..4) as the chip's interface is set,
// or for an F-number (index + 100). Always succeeds; the caller checks the
// index.
bool ChipPixelFormat(int code, bool mddiPacking, int* index, uint16_t* mddiDataFormat);

// SHOW's "??" listing, in class OUT.
void ListPixelFormats();
