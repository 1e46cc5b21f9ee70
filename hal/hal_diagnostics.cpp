// Access log and register breakpoints. Neither is built in yet: the log stays
// off and the breakpoint hook does nothing, so every public operation already
// calls them in its place.
#include "hal/hal_diagnostics.h"

bool gHalAccessLogOn = false;

void HalAppendLogRecord(uint32_t, uint32_t, uint32_t, uint32_t, const void*) {}

void HalBreakCheck(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
