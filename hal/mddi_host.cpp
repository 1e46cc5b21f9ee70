// MDDI host controller register helpers over the adapter bus.
#include "hal/mddi_host.h"

#include "hal/config_block.h"
#include "hal/hal.h"
#include "hal/hal_transport.h"

namespace {

constexpr uint32_t kMddiHostControl = 0xFF00;
constexpr uint32_t kMddiHostLinkInit = 0x700;
constexpr uint32_t kMddiHostReverseRate = 0xFF34;
constexpr uint32_t kMddiHostRoundTripSet = 0xFF38;
constexpr uint32_t kMddiHostRoundTrip = 0xFF58;
constexpr uint8_t kBusWidthBits = 0x60;
constexpr uint8_t kBusWidth16 = 0x40;

} // namespace

uint32_t mddiHostRead16(uint32_t address) {
    return halReadBus16(address);
}

void mddiHostWrite(uint32_t address, uint32_t value) {
    if ((gHclData.usbBusSettings[0] & kBusWidthBits) == kBusWidth16)
        halWriteBus16(address, value);
    else
        halWriteBus32(address, value);
}

void mddiLinkInit() {
    BoardLock lock;
    mddiHostWrite(kMddiHostControl, kMddiHostLinkInit);
    halDelayUs(100);
    mddiHostWrite(kMddiHostReverseRate, 5);
    mddiHostWrite(kMddiHostRoundTripSet, mddiHostRead16(kMddiHostRoundTrip));
}
