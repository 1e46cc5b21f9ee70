// The HAL's process-wide state and acquisition: which transport the
// configuration selects, and the fallback to the simulated controller.
#include "hal/config_block.h"
#include "hal/hal.h"
#include "hal/hal_transport.h"
#include "hal/transport_driver.h"
#include "hal/transport_sim.h"

namespace {

constexpr uintptr_t kDriverDefaultMemoryOffset = 0x200000;
constexpr uint32_t kI2cMasterMddiBoard = 0xFFC0;
constexpr uint32_t kI2cMasterIndirectBoard = 0x600000;

struct HalState {
    uintptr_t handle = 0;  // 0 = not acquired
    size_t windowSize = 0; // bytes at handle that the adapter-bus operations may reach
    bool acquiredOnce = false;
    bool simulated = false; // the simulated controller is the active transport
    uint32_t auxStatus[2] = {};
    uintptr_t registerAddress = 0;
    uintptr_t memoryAddress = 0;
    uint32_t i2cMasterOffset = 0;
};
constinit HalState gHal;

} // namespace

void halInstallTransport(const HalTransport& transport, uintptr_t handle, size_t windowSize) {
    gHalActive = transport;
    gHal.handle = handle;
    gHal.windowSize = windowSize;
    gHal.simulated = false;
}

uintptr_t halControllerHandle() {
    return gHal.handle;
}
uintptr_t halRegisterAddress() {
    return gHal.registerAddress;
}
uintptr_t halMemoryAddress() {
    return gHal.memoryAddress;
}
uint32_t halI2cMasterOffset() {
    return gHal.i2cMasterOffset;
}
bool halUsingSimulatedController() {
    return gHal.simulated;
}

bool halHostRangeMapped(uintptr_t addr, size_t size) {
    const auto inside = [&](uintptr_t base, size_t length) {
        return base != 0 && addr >= base && size <= length && addr - base <= length - size;
    };
    if (gHal.handle != kHalUsbHandle && inside(gHal.handle, gHal.windowSize)) return true;
    const uint8_t* block = halSimulatedBlock();
    return block != nullptr && inside(reinterpret_cast<uintptr_t>(block), kSimBlockSize);
}

size_t halWindowSize() {
    return gHal.windowSize;
}

// ---- Acquisition -----------------------------------------------------------------

namespace {

// No driver opened: run on the simulated controller (shared block, or a
// private buffer when the block cannot be had).
uint32_t FallBackToSimulated() {
    const uintptr_t base = kSimulatedAttach.attach(0, false);
    halInstallTransport(kSimulatedTransport, base, base == 0 ? 0 : kSimBlockSize);
    gHal.simulated = true;
    halSetLastError(kHalErrFallback);
    return 0;
}

uint32_t AcquireKernelDriver(const hxHclData& config) {
    DriverWindow window;
    if (!driverOpen(config.physBaseAddress, &window)) return FallBackToSimulated();
    // Only the indirect interface is served over the kernel driver.
    if ((config.halFlags & hxfINTERFACE_IND) == 0) return 0;
    halInstallTransport(kDriverTransport, window.base, window.size);
    kDriverAttach.attach(window.base, false);
    gHal.registerAddress = window.base + config.physRegOffset;
    gHal.memoryAddress = config.physRegOffset == config.physMemOffset
                             ? window.base + kDriverDefaultMemoryOffset
                             : window.base + config.physMemOffset;
    return 1;
}

// Installs a USB table and opens it; on success the handle becomes the USB
// marker.
bool OpenUsbTransport(const HalTransport& transport, uint32_t i2cMasterOffset) {
    halInstallTransport(transport, 0);
    gHal.i2cMasterOffset = i2cMasterOffset;
    if (gHalActive.open() == 0) return false;
    gHal.handle = kHalUsbHandle;
    return true;
}

uint32_t AcquireUsbAdapter(const hxHclData& config) {
    const uint32_t flags = config.halFlags;
    const bool i2c = (flags & hxfINTERFACE_I2C) != 0;
    // MDDI first: a configuration naming both interfaces gets the MDDI link.
    if (flags & hxfINTERFACE_MDDI) {
        if (!i2c) {
            mddiLoadSettings(config);
            return OpenUsbTransport(kMddiTransport, kI2cMasterMddiBoard) ? 1
                                                                         : FallBackToSimulated();
        }
        if (!OpenUsbTransport(kI2cRegisterMddiTransport, kI2cMasterMddiBoard)) return 0;
        halI2cSelectMaster(kI2cMasterMddiBoard);
        return 1;
    }
    if (flags & hxfINTERFACE_IND) {
        if (!i2c)
            return OpenUsbTransport(kUsbIndirectTransport, kI2cMasterIndirectBoard)
                       ? 1
                       : FallBackToSimulated();
        if (!OpenUsbTransport(kI2cRegisterIndTransport, kI2cMasterIndirectBoard)) return 0;
        halI2cSelectMaster(kI2cMasterIndirectBoard);
        return 1;
    }
    return 0;
}

} // namespace

uint32_t halAcquireController() {
    halSetLastError(kHalOk);
    if (!gHal.acquiredOnce) {
        gHal.acquiredOnce = true;
        gHal.auxStatus[0] = 0;
        gHal.auxStatus[1] = 0;
    }
    if (gHal.handle != 0) return 1;
    const hxHclData& config = gHclData;
    if ((config.halFlags & hxfADAPTER_USB) == 0) return AcquireKernelDriver(config);
    return AcquireUsbAdapter(config);
}

void halDetachController() {
    if (!gHal.simulated) return;
    kSimulatedAttach.attach(0, true);
    halInstallTransport(kHalNullTransport, 0);
}
