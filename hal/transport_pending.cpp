// Transports that are not built yet. Their tables do nothing and their open
// fails, so acquisition takes its failure path: the MDDI link falls back to
// the simulated controller, the I2C-register transports simply fail.
#include "hal/config_block.h"
#include "hal/hal.h"
#include "hal/hal_transport.h"

constinit const HalTransport kMddiTransport = kHalNullTransport;
constinit const HalTransport kI2cRegisterIndTransport = kHalNullTransport;
constinit const HalTransport kI2cRegisterMddiTransport = kHalNullTransport;

void mddiLoadSettings(const hxHclData&) {}

void halI2cSelectMaster(uint32_t) {}
