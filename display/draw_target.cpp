/*
 * Keeps one descriptor as shared state and plots pixels and text into it. Until SetDrawTarget
 * fills it, its zero width and height and missing accessor make PlotPixel drop everything.
 * DrawText breaks each glyph into PlotPixel calls, and PlotPixel hands whatever passes its bounds
 * checks to the drawing converter.
 */
#include "display/draw_target.h"

#include <cmath>

#include "display/font8x8.h"
#include "pixel/pixel_format.h"

namespace {

ImageDesc gDrawTarget{};

} // namespace

void SetDrawTarget(const ImageDesc& target) {
    gDrawTarget = target;
}

const ImageDesc& CurrentDrawTarget() {
    return gDrawTarget;
}

int32_t TargetPitch(const ImageDesc& target) {
    // A pitch set in the descriptor wins, even a negative one; only 0 falls back on the pitch
    // derived from format and width.
    if (target.pitch != 0) return target.pitch;
    if (target.formatIndex < 0 || target.formatIndex >= PixelFormatCount()) return 0;
    return PixelFormatLinePitch(target.formatIndex, target.width);
}

double TargetBytesPerPixel(const ImageDesc& target) {
    if (target.formatIndex < 0 || target.formatIndex >= PixelFormatCount()) return 0;
    return PixelFormatTable[target.formatIndex].bytesPerPixel;
}

void PlotPixel(int32_t x, int32_t y, uint32_t argb) {
    // A picture in memory ends at its edges; display memory is bounded below.
    if (!gDrawTarget.accessor &&
        (x < 0 || y < 0 || x >= gDrawTarget.width || y >= gDrawTarget.height))
        return;
    if (gDrawTarget.accessor) {
        // The sum is formed in 64 bits so that an address outside 32 bits shows up instead of
        // wrapping. Rounding down matters left of x = 0: at half a byte per pixel, x = -1 gives
        // byte -1, where a plain cast would give 0.
        const int64_t address =
            static_cast<int64_t>(reinterpret_cast<uintptr_t>(gDrawTarget.data)) +
            int64_t{y} * TargetPitch(gDrawTarget) +
            static_cast<int64_t>(std::floor(x * TargetBytesPerPixel(gDrawTarget)));
        if (address < 0 || address > int64_t{UINT32_MAX}) return;
    }
    WritePixelArgb(DrawConverter(), x, y, &gDrawTarget, argb);
}

void DrawText(int32_t x, int32_t y, const char* text, uint32_t foreground, uint32_t background) {
    const bool transparent = background == foreground;
    int32_t penX = x;
    int32_t penY = y;
    for (const char* p = text; *p != '\0'; ++p) {
        const int code = static_cast<unsigned char>(*p);
        if (code == '\n') {
            penX = x;
            penY += kFontCellSize;
            continue;
        }
        const uint8_t* glyph = FontGlyph(code);
        if (!glyph) continue;
        for (int row = 0; row < kFontCellSize; ++row) {
            for (int column = 0; column < kFontCellSize; ++column) {
                // Column 0 tests bit 7, so a row of 0x18 sets columns 3 and 4.
                const bool set = (glyph[row] & (0x80u >> column)) != 0;
                if (set)
                    PlotPixel(penX + column, penY + row, foreground);
                else if (!transparent)
                    PlotPixel(penX + column, penY + row, background);
            }
        }
        penX += kFontCellSize;
    }
}
