// Hand-made loops for the conversions the file and display commands run
// most. Each gives exactly the bytes of the table-driven loop.
#pragma once

#include "pixel/convert.h"

namespace pixel {

// Runs the converter's prepared conversion when a fast loop covers it;
// false leaves it to the destination row's convertImage.
bool RunFastPath(PixelConverter* converter);

// Off: every conversion takes the table-driven loop (tests compare both).
void EnableFastPaths(bool on);

} // namespace pixel
