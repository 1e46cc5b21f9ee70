// Access log and register breakpoints. Neither is built in yet: both hooks
// do nothing, so every public operation already calls them in its place.
#include "hal/hal_diagnostics.h"

void HalLogAccess(uint32_t, uint32_t, uint32_t, uint32_t, const void*) {}

void HalBreakCheck(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
