// The drawing primitives SHOW's labels and DRAW plot through: one current
// draw target and single pixels and 8 x 8 text written into it by the
// drawing converter, so any pixel format and any accessor of the target's
// descriptor are honoured.
#pragma once

#include <cstdint>

#include "pixel/convert.h"

// Makes `target` the current draw target. The descriptor is copied; the
// pixels it points at must outlive the plotting.
void SetDrawTarget(const ImageDesc& target);
// The current draw target, for drawing routines that bound their loops by
// the memory it reaches.
const ImageDesc& CurrentDrawTarget();
// The row pitch and bytes per pixel of `target`'s format (0 and 0 for an
// unknown format): what its pixel (x, y) lies y * pitch + x * bytes in.
int32_t TargetPitch(const ImageDesc& target);
double TargetBytesPerPixel(const ImageDesc& target);
// WritePixelArgb of the drawing converter for (x, y) in the current target.
// Through an accessor, a pixel whose address does not fit 32 bits is
// dropped: cut to 32 bits it would land somewhere else entirely.
void PlotPixel(int32_t x, int32_t y, uint32_t argb);
// The text with its top-left corner at (x, y): codes 32 to 127 draw their
// glyph and move the pen 8 to the right, a line feed moves it back to x and
// 8 rows down, every other code is skipped. A clear glyph bit plots
// `background`, unless it equals `foreground`: then the pixel is left alone.
void DrawText(int32_t x, int32_t y, const char* text, uint32_t foreground, uint32_t background);
