// The MDDI host transport's client operations and diagnostics. Messages go
// straight to the console. Sizes are 2 or 4 bytes; any other size prints
// the operation's unsupported-width error.
#pragma once

#include <cstdint>

#include "hal/hal.h"

struct hxHclData;

// Bits per pixel of a video data format descriptor, 0 for one the transport
// cannot send.
uint32_t mddiFormatBits(uint32_t format);

// The register value, or 0 after printing the time-out.
uint32_t halpMddiClientReadReg(int size, uint32_t reg);
// 1 when the host sent the packet, else 0 after printing the time-out.
uint32_t halpMddiClientWriteReg(int size, uint32_t reg, uint32_t value);
// `count` 16-bit values to `reg`, 1024 values per packet.
uint32_t halpMddiClientWriteRegBurst(int size, uint32_t reg, const uint16_t* values,
                                     uint32_t count);
// `count` values of `size` bytes read from `reg`, 1024 per packet.
void mddiReadRegBurst(int size, uint32_t reg, void* buffer, uint32_t count);
// A rectangle of pixels in the rectangle's video data format as video
// stream packets; 0 for an unknown format or too few bytes.
uint32_t halpMddiClientWriteLinearMemCore(const HalRect* rect, const void* pixels,
                                          uint32_t byteCount);

uint32_t mddiShowClientCapability();
// Brings the link up again with the transport's link speed and sub-frame size.
void mddiRestartLink();
// Prints the client's status and restarts the link.
uint32_t mddiShowClientStatus();

// Sets up the transport's settings and packet mirror without opening the
// adapter (tests that carry the host traffic on their own wire).
uint32_t mddiOpenForTest(const hxHclData& config);
void mddiTransportClose();
