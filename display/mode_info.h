// The mode reports: M (the current mode page), MM (the display-memory map)
// and DIAGNOSE (the settings that break the chip's rules). All three read
// features only, so they work without a board.
#pragma once

#include "display/diagnose.h"
#include "display/memory_map.h"
#include "expr/values.h"

// Size of the scratch text the mode page is built in.
constexpr size_t kModePageSize = 4096;

bool CmdModeInfo(int argc, char** argv, ExprValue* result);
