// Transports that are not built yet. Their tables do nothing and their open
// fails, so acquisition takes its failure path: the MDDI link falls back to
// the simulated controller.
#include "hal/config_block.h"
#include "hal/hal.h"
#include "hal/hal_transport.h"

constinit const HalTransport kMddiTransport = kHalNullTransport;

void mddiLoadSettings(const hxHclData&) {}
