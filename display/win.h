// WIN: sets up the display windows (MAIN1, MAIN2, PIP2, the 3D read window)
// and the memory write paths (main, sub, 3D write), sets the composition
// colours and switches, and reports every window's current settings.
#pragma once

#include <cstdint>

#include "expr/values.h"

// WindowParams.flags bits.
constexpr uint32_t kWinEnabled = 0x1;         // EN, write path enabled
constexpr uint32_t kWinRotated = 0x2;         // rotation not 0
constexpr uint32_t kWinMirror = 0x8;          // MIR
constexpr uint32_t kWinDoubleBuffer = 0x40;   // DB
constexpr uint32_t kWinCompression = 0x100;   // COMP
constexpr uint32_t kWinPreservePip = 0x400;   // PO
constexpr uint32_t kWinPreserveAlpha = 0x800; // PA
constexpr uint32_t kWinPartialUnit = 0x1000;  // PC (clear: LC)
constexpr uint32_t kWinNormalMode = 0x2000;   // NC (clear: AC)

// One window's or path's settings, or the global colours and switches.
struct WindowParams {
    uint32_t flags;
    uint32_t startAddress;
    uint32_t backAddress;
    uint32_t stride; // bytes as the chip holds it; pixels when typed for a window
    uint32_t memHeight;
    uint32_t imageWidth, imageHeight;
    uint32_t imageX, imageY;
    uint32_t image2X, image2Y;
    uint32_t screenX, screenY;
    uint32_t screenXEnd, screenYEnd;
    uint32_t screenWidth, screenHeight;
    uint32_t background;
    uint32_t alphaKey1, alphaKey2, alphaKey3, alphaKey4;
    uint32_t transparencyColour;
    uint32_t alphaMode; // 0 = on, 1 = off
    uint32_t pipTransparency;
    uint32_t rotation; // degrees
    uint32_t format;   // 0 RGB 5:6:5, 1 RGB 8:8:8, 2 YUV 4:2:2, 3 YUV 4:2:0
};

// Fills `params` (zeroed first) from the current features and flag
// registers of the window named "MAIN1", "MAIN2", "PIP2", "MP" (or "Write"),
// "SP" or "GLOBAL" (case ignored). False for any other name.
bool ReadWindowParams(const char* name, WindowParams* params);

// The main-window alpha-blending switch behind MA: the layer mode's
// "Blended" stacking.
constexpr const char* kAlphaBlendFeature = "layermode";
constexpr uint32_t kLayerBlended = 2;
constexpr uint32_t kLayerPipOnTop = 0; // the stacking after reset

// An RGB 8:8:8 colour from Y (bits 23-16), U and V bytes.
uint32_t YuvToRgb(uint32_t yuv);
// RGB 5:6:5 widened to RGB 8:8:8.
uint32_t WidenRgb565(uint32_t rgb565);

bool CmdWin(int argc, char** argv, ExprValue* result);
