// The frame the panel shows, composed from the display registers (read by
// feature name, as WIN reads and reports them) and display memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "display/win.h"

constexpr int kAlphaKeyCount = 4;
constexpr uint32_t kScaleUnity = 1024; // PIP2 scale: source step in 1/1024
constexpr uint32_t kLutSize = 256;     // entries of the colour look-up table

struct PanelLayer {
    bool enabled = false;
    WindowParams window{};
    int formatIndex = -1;         // row of the pixel format table
    uint32_t stepX = kScaleUnity; // source step per panel pixel (PIP2 scaling,
    uint32_t stepY = kScaleUnity; // MAIN pixel doubling), in 1/1024
    uint32_t address = 0;         // the buffer displayed (A or B)
};

struct AlphaKey {
    bool enabled = false;
    uint32_t colour = 0; // RGB 8:8:8
    uint32_t ratio = 0;  // weight of the key-coloured pixel in sixteenths
};

struct PanelSettings {
    uint32_t width = 0, height = 0;
    uint32_t background = 0;
    uint32_t layerMode = 0; // 0 PIP2 on top, 1 MAIN on top, 2 blended
    bool pipTransparency = false;
    uint32_t transparencyColour = 0;
    AlphaKey keys[kAlphaKeyCount];
    // Pseudo-colour: every window holds look-up table indices of
    // pseudoBits bits, shown through the table while it serves the display.
    bool pseudoColour = false;
    uint32_t pseudoBits = 8; // 1, 2, 4 or 8
    bool lutServesDisplay = false;
    uint32_t lut[kLutSize] = {}; // RGB 8:8:8
    PanelLayer main1, main2, pip;
};

// One frame: RGB 8:8:8 pixels (0xRRGGBB), row by row.
struct PanelFrame {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// Reads the settings through the chip definition's features.
void ReadPanelSettings(PanelSettings* settings);
// Composes the frame from `memory`; false with a message (nothing composed)
// for a configuration that cannot be shown: an empty or oversized panel, a
// format the pixel table has no row for, a pseudo-colour mode while the
// look-up table is open for register access, or an enabled window whose
// image lies outside display memory.
bool ComposePanel(const PanelSettings& settings, const uint8_t* memory, size_t memorySize,
                  PanelFrame* frame, std::string* error);
