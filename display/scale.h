// SCALE: reports and sets the horizontal scalers of the PIP window and of the
// 3D path (with the 3D path's panorama settings), and the live modes in which
// single keys step the scale registers while the picture updates.
#pragma once

#include <cstdint>

#include "expr/values.h"

// A scale register holds the source step per output pixel in 1/1024, so
// 100 % is 1024; users work in percent.
constexpr uint32_t kScalePercentBase = 102400;

// The percent a scale register shows; 0 for a register of 0.
constexpr uint32_t ScalePercent(uint32_t reg) {
    return reg == 0 ? 0 : kScalePercentBase / reg;
}

bool CmdScale(int argc, char** argv, ExprValue* result);
