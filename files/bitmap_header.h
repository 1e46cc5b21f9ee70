// The little-endian fields of BMP and AVI files and the 40-byte bitmap
// header they share (BMP info header, AVI stream format, packed frames).
#pragma once

#include <cstddef>
#include <cstdint>

inline uint16_t LoadLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t LoadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void StoreLe16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreLe32(uint8_t* p, uint32_t v) {
    StoreLe16(p, v);
    StoreLe16(p + 2, v >> 16);
}

constexpr size_t kBitmapInfoHeaderSize = 40;
constexpr uint32_t kBitmapUncompressed = 0; // BI_RGB

// The fields TESK uses; the resolutions and colour counts are not read.
struct BitmapInfoHeader {
    uint32_t size = 0;
    int32_t width = 0;
    int32_t height = 0; // negative: rows stored top-down
    uint16_t bitCount = 0;
    uint32_t compression = 0;
};

// `p` holds at least kBitmapInfoHeaderSize bytes.
inline BitmapInfoHeader ParseBitmapInfoHeader(const uint8_t* p) {
    BitmapInfoHeader h;
    h.size = LoadLe32(p);
    h.width = static_cast<int32_t>(LoadLe32(p + 4));
    h.height = static_cast<int32_t>(LoadLe32(p + 8));
    h.bitCount = LoadLe16(p + 14);
    h.compression = LoadLe32(p + 16);
    return h;
}

// The header of a packed bottom-up 24-bit frame; `p` has room for 40 bytes.
void StoreBitmapInfoHeader(uint8_t* p, int32_t width, int32_t height);

// Bytes of one blue-green-red row padded to a multiple of 4, for a width
// already checked to be positive and sane.
inline uint64_t DibRowBytes(int64_t width) {
    return (static_cast<uint64_t>(width) * 3 + 3) & ~uint64_t{3};
}

// Pictures TESK holds: both sides positive, and at most 2^28 pixels, so
// that every format's image size (up to 4 bytes a pixel, more with the
// YUV rows' rounding for narrow pictures) fits the converter's 32 bits.
bool PictureSizeValid(int64_t width, int64_t height);
