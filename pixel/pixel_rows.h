// Inside the conversion engine: how an image's bytes are reached (plain
// memory or the accessor), the colour mathematics, and the row operations
// the format table is built from.
#pragma once

#include <cstdint>

#include "pixel/convert.h"

namespace pixel {

// ---- memory ---------------------------------------------------------------

inline uint32_t AccessAddress(const ImageDesc* image, int64_t offset) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(image->data) +
                                 static_cast<uintptr_t>(offset));
}

// Plain-memory stores outside [0, capacity) are dropped: a single-pixel
// write with coordinates outside a buffer must not reach past it. (The
// accessor path has no such bound: display memory is the accessor's.)
inline bool StoreInside(const ImageDesc* image, int64_t offset, int bytes) {
    return offset >= 0 && offset + bytes <= image->capacity;
}

inline uint8_t Load8(const ImageDesc* image, int64_t offset) {
    if (image->accessor) {
        uint32_t value = 0;
        image->accessor(AccessAddress(image, offset), 0, 8, "RD", &value);
        return static_cast<uint8_t>(value);
    }
    return image->data[offset];
}

inline void Store8(ImageDesc* image, int64_t offset, uint8_t value) {
    if (image->accessor) {
        uint32_t unused = 0;
        image->accessor(AccessAddress(image, offset), value, 8, "WR", &unused);
    } else if (StoreInside(image, offset, 1)) {
        image->data[offset] = value;
    }
}

// unit := (unit AND keep) OR bits, for one byte.
void Modify8(ImageDesc* image, int64_t offset, uint8_t keep, uint8_t bits);

// A little-endian unit of 1, 2 or 4 bytes.
uint32_t LoadUnit(const ImageDesc* image, int64_t offset, int bytes);
void StoreUnit(ImageDesc* image, int64_t offset, uint32_t value, int bytes);

// Rows whose data is a byte stream in 16-bit little-endian units keep
// logical byte k at offset k XOR 1. The last byte of a stream of odd length
// has no partner inside the image and stays where it is, so the image never
// reaches past its imageSize.
inline int64_t StreamOffset(int64_t k, int64_t streamEnd) {
    const int64_t swapped = k ^ 1;
    return swapped < streamEnd ? swapped : k;
}

// ---- colour mathematics ---------------------------------------------------

// RGB -> YUV: Y = yr R + yg G + yb B, U = ub B - (ur R + ug G),
// V = vr R - vg G - vb B, evaluated left to right in double; the studio
// range then adds 16 to Y and 128 to the chroma.
struct ForwardMatrix {
    double yr, yg, yb, ub, ur, ug, vr, vg, vb;
};
// YUV -> RGB: each component is (cy Y + cu U) + cv V, evaluated left to
// right; a missing term has coefficient 0 (adding 0 * U changes nothing).
// The studio range uses 1.1644 (Y - 16) for Y.
struct InverseMatrix {
    double ry, ru, rv, gy, gu, gv, by, bu, bv;
};
// Null for a standard outside 0..4 (every table gives zeros then).
const ForwardMatrix* ForwardMatrixOf(int32_t standard, bool studio);
const InverseMatrix* InverseMatrixOf(int32_t standard, bool studio);

// Y, U, V of the sample from its R, G, B, in the given data range.
void RgbToYuv(int32_t standard, bool studio, bool chromaUnsigned, PixelSample* sample);
// R, G, B of the sample from its stored Y, U, V (A becomes 0).
void YuvToRgb(int32_t standard, bool studio, bool chromaUnsigned, PixelSample* sample);
// Y, U, V from the source's data range to the destination's.
void ConvertYuvRange(const ImageDesc* source, const ImageDesc* destination, PixelSample* sample);

// True for the rows whose family text begins with "YUV": exactly the rows
// with a negative bitsPerPixel.
inline bool RowIsYuv(int index) {
    return PixelFormatTable[index].bitsPerPixel < 0;
}

// What a reader does after unpacking: the other half of the sample for the
// converter's destination.
inline void FinishRgbSample(const PixelConverter* converter, PixelSample* sample) {
    // Y, U, V only matter to a YUV destination; an RGB destination never
    // looks at them.
    const ImageDesc& d = converter->destination;
    if (RowIsYuv(d.formatIndex))
        RgbToYuv(converter->standard, d.studioRange, d.chromaUnsigned, sample);
}
void FinishYuvSample(const PixelConverter* converter, const ImageDesc* source, PixelSample* sample);

// A request outside the source's readable extent.
inline bool OutsideSource(const ImageDesc* image, int x, int y) {
    return x < 0 || y < 0 || x >= image->x + image->width || y >= image->y + image->height;
}

// ---- row operations (rgb_rows.cpp, yuv_rows.cpp) ----------------------------
// One operation serves every row of a layout family: it finds its row's
// layout through the descriptor's formatIndex, which names the row whenever
// the engine calls it.

// Rows whose pixel is one little- or big-endian word of 1 to 4 bytes.
void ReadWordPixel(PixelConverter* converter, int x, int y, const ImageDesc* image,
                   PixelSample* sample);
void WriteWordPixel(PixelConverter* converter, int x, int y, ImageDesc* image,
                    const PixelSample* sample);
// "R444.GB-R": two pixels in three bytes.
void ReadR444PackedPixel(PixelConverter* converter, int x, int y, const ImageDesc* image,
                         PixelSample* sample);
void WriteR444PackedPixel(PixelConverter* converter, int x, int y, ImageDesc* image,
                          const PixelSample* sample);
// The 18-bit streams "R666.RG-gB-bN" and "R666.RGB-bN".
void ReadBitStreamPixel(PixelConverter* converter, int x, int y, const ImageDesc* image,
                        PixelSample* sample);
void WriteBitStreamPixel(PixelConverter* converter, int x, int y, ImageDesc* image,
                         const PixelSample* sample);
// "Y444.Y-U-V".
void ReadY444Pixel(PixelConverter* converter, int x, int y, const ImageDesc* image,
                   PixelSample* sample);
void WriteY444Pixel(PixelConverter* converter, int x, int y, ImageDesc* image,
                    const PixelSample* sample);
// The destination loop of the RGB rows and "Y444.Y-U-V": one sample per
// pixel through the row's writePixel.
void ConvertPixelByPixel(PixelConverter* converter);

// The subsampled YUV families.
void ReadY411Pixel(PixelConverter* converter, int x, int y, const ImageDesc* image,
                   PixelSample* sample);
void WriteY411Pixel(PixelConverter* converter, int x, int y, ImageDesc* image,
                    const PixelSample* sample);
void ConvertToY411(PixelConverter* converter);
void ReadY422Pixel(PixelConverter* converter, int x, int y, const ImageDesc* image,
                   PixelSample* sample);
void WriteY422Pixel(PixelConverter* converter, int x, int y, ImageDesc* image,
                    const PixelSample* sample);
void ConvertToY422(PixelConverter* converter);
void ReadY420Pixel(PixelConverter* converter, int x, int y, const ImageDesc* image,
                   PixelSample* sample);
void WriteY420Pixel(PixelConverter* converter, int x, int y, ImageDesc* image,
                    const PixelSample* sample);
void ConvertToY420(PixelConverter* converter);

// Bytes a destination of this width, height and pitch may reach; the
// imageSize when the pitch is the default one.
int64_t DestinationExtent(int index, int32_t width, int32_t height, int32_t pitch);

} // namespace pixel
