// DRAW: text, lines and boxes plotted pixel by pixel into the display memory
// of one window or write path, in that window's pixel format.
#pragma once

#include <cstdint>

#include "expr/values.h"

// The windows DRAW can draw into (the values its sticky choice is kept as).
enum DrawWindowId : int {
    kDrawMainPath = 0,
    kDrawSubPath = 1,
    kDrawMain1 = 2,
    kDrawMain2 = 3,
    kDrawPip2 = 5,
};

// The controller's embedded display memory (1280 KB): pixels addressed
// beyond it are dropped rather than written wherever the bus would wrap.
constexpr uint32_t kDisplayMemorySize = 1280u * 1024u;

struct DrawState {
    int window = kDrawPip2; // sticky: changes only when DRAW names a window
};

extern DrawState gDraw;
void ResetDrawState();

// Integer Bresenham from one end point to the other, every pixel plotted
// once through PlotPixel into the current draw target. Only the stretch of
// the line whose pixels can reach the target's memory is walked, so a line
// to a far-away coordinate costs no more than the pixels it really draws.
void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
// A width x height box with its top-left corner at (x, y): filled, or its
// four edges. A width or height below 1 draws nothing.
void DrawBox(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour, bool filled);

// The accessor of DRAW's draw target: HAL display-memory operations, by the
// first letter of the operation (R, W, A, O in either case), for 8, 16 and
// 32 bits; an access reaching past kDisplayMemorySize does nothing.
void DisplayMemoryAccessor(uint32_t address, uint32_t value, int bits, const char* op,
                           uint32_t* result);

bool CmdDraw(int argc, char** argv, ExprValue* result);
