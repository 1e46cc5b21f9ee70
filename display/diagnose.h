// DIAGNOSE: the chip definition's load errors, the settings the chip
// reserves, and the clocks that run outside the chip's ranges.
#pragma once

#include <cstddef>

#include "expr/values.h"

class ChipDef;

// Size of the report DIAGNOSE collects before it prints it.
constexpr size_t kDiagnoseReportSize = 4096;

// The clock warnings into `buffer` (terminated, cut to `size`); returns the
// length written.
size_t CheckClockRanges(ChipDef& chip, char* buffer, size_t size);

bool CmdDiagnose(int argc, char** argv, ExprValue* result);
