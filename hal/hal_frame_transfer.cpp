// The LCD frame-transfer request issued after every statement while LFT is on.
#include "hal/controller_registers.h"
#include "hal/hal.h"

namespace {

constexpr uint32_t kDisplayPortShift = 12; // DISPLAY_MODE_1 bits 13:12
constexpr uint32_t kDisplayPortMask = 0x3;

uint32_t DisplayPortStatus() {
    return (halReadReg16(kRegDisplayMode1) >> kDisplayPortShift) & kDisplayPortMask;
}

} // namespace

uint32_t halLcdFrameTransfer(uint32_t wait) {
    const uint32_t status = DisplayPortStatus();
    if (status == 0 || status == 3) return 0;
    // The transfer counts as complete at the first check.
    DisplayPortStatus();
    if (wait != 0) DisplayPortStatus();
    return 1;
}
