// What tesk-panel shows of a frame: a region of it, scaled, as a picture or
// as terminal cells.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "panel/compose.h"

struct PanelRegion {
    uint32_t x = 0, y = 0, width = 0, height = 0; // width 0: the whole frame
};

// Cuts `region` out of `frame`; false with a message when it does not lie
// inside the frame.
bool CropFrame(const PanelFrame& frame, const PanelRegion& region, PanelFrame* out,
               std::string* error);
// Nearest-pixel scaling to `width` x `height` (each at least 1).
void ScaleFrame(const PanelFrame& frame, uint32_t width, uint32_t height, PanelFrame* out);

// The frame drawn as cells of a 24-bit colour terminal from its top-left
// corner, two pixel rows a cell (upper-half block: foreground the upper
// pixel, background the lower); the caller sizes the frame to fit.
std::string RenderCells(const PanelFrame& frame);

// The byte ranges of display memory the enabled windows read, for the
// watch mode's change signal.
std::vector<std::pair<size_t, size_t>> UsedMemory(const PanelSettings& settings, size_t memorySize);
// A cheap hash of `size` bytes, folded into `seed`.
uint64_t HashBytes(uint64_t seed, const uint8_t* data, size_t size);
