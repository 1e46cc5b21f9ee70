// The MDDI host controller's registers on the adapter bus (FF00h to FFFFh):
// the few steps other layers take on the link outside a transfer.
#pragma once

#include <cstdint>

constexpr uint32_t kMddiHostLinkSpeed = 0xFFD8; // link-speed code

uint32_t mddiHostRead16(uint32_t address);
// Two bytes on a 16-bit adapter bus, else four.
void mddiHostWrite(uint32_t address, uint32_t value);
// Re-runs the link initialisation and takes over the measured round trip.
void mddiLinkInit();
