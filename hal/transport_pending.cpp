// Transports that are not built yet. Their tables do nothing and their open
// fails, so acquisition takes its failure path: the I2C-register transports
// simply fail.
#include "hal/config_block.h"
#include "hal/hal.h"
#include "hal/hal_transport.h"

constinit const HalTransport kI2cRegisterIndTransport = kHalNullTransport;
constinit const HalTransport kI2cRegisterMddiTransport = kHalNullTransport;

void halI2cSelectMaster(uint32_t) {}
