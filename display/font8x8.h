// The 8 x 8 font of the drawing primitives: one glyph for every code from 32
// to 127, eight rows from the top down, bit 7 the leftmost pixel.
#pragma once

#include <cstdint>

constexpr int kFontFirstCode = 32;
constexpr int kFontLastCode = 127;
constexpr int kFontGlyphCount = kFontLastCode - kFontFirstCode + 1;
constexpr int kFontCellSize = 8; // pixels across and rows down

extern const uint8_t kFont8x8[kFontGlyphCount][kFontCellSize];

// The rows of the glyph for `code`, or null when the code has none.
inline const uint8_t* FontGlyph(int code) {
    if (code < kFontFirstCode || code > kFontLastCode) return nullptr;
    return kFont8x8[code - kFontFirstCode];
}
