// The HAL's public operations: each one adds the access-log record and the
// breakpoint checks around one call through the active dispatch table.
// Acquisition chooses the transport; initialisation runs the configuration.
#include "hal/hal.h"

#include <cstring>

#include "hal/config_block.h"
#include "hal/controller_registers.h"
#include "hal/hal_diagnostics.h"
#include "hal/hal_transport.h"
#include "hal/transport_driver.h"
#include "hal/transport_sim.h"
#include "hal/transport_usb.h"
#include "shell/output.h"

constinit HalTransport gHalActive = kHalNullTransport;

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

// ---- Registers --------------------------------------------------------------

namespace {

uint32_t ReadReg(uint32_t (*slot)(uint32_t), uint32_t kind, uint32_t size, uint32_t reg) {
    HalBreakCheck(reg, size, kBreakRead, kBreakBefore, 0);
    const uint32_t value = slot(reg);
    HalLogAccess(kind, reg, value, 1, nullptr);
    HalBreakCheck(reg, size, kBreakRead, kBreakAfter, value);
    return value;
}

void WriteReg(void (*slot)(uint32_t, uint32_t), uint32_t kind, uint32_t size, uint32_t reg,
              uint32_t value) {
    HalBreakCheck(reg, size, kBreakWrite, kBreakBefore, value);
    HalLogAccess(kind, reg, value, 1, nullptr);
    slot(reg, value);
    HalBreakCheck(reg, size, kBreakWrite, kBreakAfter, value);
}

uint32_t ChangeBits(uint32_t (*slot)(uint32_t, uint32_t), uint32_t kind, uint32_t reg,
                    uint32_t bits) {
    HalBreakCheck(reg, 2, kBreakReadModifyWrite, kBreakBefore, bits);
    HalLogAccess(kind, reg, bits, 1, nullptr);
    const uint32_t value = slot(reg, bits);
    HalBreakCheck(reg, 2, kBreakReadModifyWrite, kBreakAfter, value);
    return value;
}

} // namespace

uint32_t halReadReg8(uint32_t reg) {
    return ReadReg(gHalActive.readReg8, kLogReadReg8, 1, reg);
}
uint32_t halReadReg16(uint32_t reg) {
    return ReadReg(gHalActive.readReg16, kLogReadReg16, 2, reg);
}
uint32_t halReadReg32(uint32_t reg) {
    return ReadReg(gHalActive.readReg32, kLogReadReg32, 4, reg);
}

// Register writes pass the value unchanged: the transport cuts it to width.
void halWriteReg8(uint32_t reg, uint32_t value) {
    WriteReg(gHalActive.writeReg8, kLogWriteReg8, 1, reg, value);
}
void halWriteReg16(uint32_t reg, uint32_t value) {
    WriteReg(gHalActive.writeReg16, kLogWriteReg16, 2, reg, value);
}
void halWriteReg32(uint32_t reg, uint32_t value) {
    WriteReg(gHalActive.writeReg32, kLogWriteReg32, 4, reg, value);
}

uint32_t halModifyReg16(uint32_t reg, uint32_t clearMask, uint32_t setBits) {
    HalBreakCheck(reg, 2, kBreakReadModifyWrite, kBreakBefore, setBits);
    HalLogAccess(kLogModifyReg16, reg, setBits, 1, nullptr);
    const uint32_t value = gHalActive.modifyReg16(reg, clearMask, setBits);
    HalBreakCheck(reg, 2, kBreakReadModifyWrite, kBreakAfter, value);
    return value;
}
uint32_t halClearBitsReg16(uint32_t reg, uint32_t bits) {
    return ChangeBits(gHalActive.clearBitsReg16, kLogClearBitsReg16, reg, bits);
}
uint32_t halSetBitsReg16(uint32_t reg, uint32_t bits) {
    return ChangeBits(gHalActive.setBitsReg16, kLogSetBitsReg16, reg, bits);
}

void halReadRegBurst8(uint32_t reg, uint8_t* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return;
    gHalActive.readRegBurst8(reg, buffer, count);
    HalLogAccess(kLogReadRegBurst8, reg, count, count, buffer);
}
void halReadRegBurst16(uint32_t reg, uint16_t* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return;
    gHalActive.readRegBurst16(reg, buffer, count);
    HalLogAccess(kLogReadRegBurst16, reg, count, count, buffer);
}
uint32_t halWriteRegBurst8(uint32_t reg, const uint8_t* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return 0;
    HalLogAccess(kLogWriteRegBurst8, reg, count, count, buffer);
    return gHalActive.writeRegBurst8(reg, buffer, count);
}
uint32_t halWriteRegBurst16(uint32_t reg, const uint16_t* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return 0;
    HalLogAccess(kLogWriteRegBurst16, reg, count, count, buffer);
    return gHalActive.writeRegBurst16(reg, buffer, count);
}

uint32_t halWaitRegBitsClear(uint32_t reg, uint32_t mask, uint32_t pollMs, uint32_t timeoutMs) {
    return gHalActive.waitRegBitsClear(reg, mask, pollMs, timeoutMs);
}
uint32_t halWaitRegBitsSet(uint32_t reg, uint32_t mask, uint32_t pollMs, uint32_t timeoutMs) {
    return gHalActive.waitRegBitsSet(reg, mask, pollMs, timeoutMs);
}

const char* halBurstRead32Message() {
    return "\nError: 32 bit register burst reads not supported";
}
const char* halBurstWrite32Message() {
    return "\nError: 32 bit register burst writes not supported";
}

// ---- Display memory -----------------------------------------------------------

uint32_t halReadMem8(uint32_t addr) {
    const uint32_t value = gHalActive.readMem8(addr);
    HalLogAccess(kLogReadMem8, addr, value, 1, nullptr);
    return value;
}
uint32_t halReadMem16(uint32_t addr) {
    const uint32_t value = gHalActive.readMem16(addr);
    HalLogAccess(kLogReadMem16, addr, value, 1, nullptr);
    return value;
}
uint32_t halReadMem32(uint32_t addr) {
    const uint32_t value = gHalActive.readMem32(addr);
    HalLogAccess(kLogReadMem32, addr, value, 1, nullptr);
    return value;
}

// 8- and 16-bit memory writes and fills pass only the low bits of the value.
void halWriteMem8(uint32_t addr, uint32_t value) {
    value &= 0xFF;
    HalLogAccess(kLogWriteMem8, addr, value, 1, nullptr);
    gHalActive.writeMem8(addr, value);
}
void halWriteMem16(uint32_t addr, uint32_t value) {
    value &= 0xFFFF;
    HalLogAccess(kLogWriteMem16, addr, value, 1, nullptr);
    gHalActive.writeMem16(addr, value);
}
void halWriteMem32(uint32_t addr, uint32_t value) {
    HalLogAccess(kLogWriteMem32, addr, value, 1, nullptr);
    gHalActive.writeMem32(addr, value);
}

void halFillMem8(uint32_t addr, uint32_t value, uint32_t count) {
    value &= 0xFF;
    HalLogAccess(kLogWriteMem8, addr, value, count, nullptr);
    gHalActive.fillMem8(addr, value, count);
}
void halFillMem16(uint32_t addr, uint32_t value, uint32_t count) {
    value &= 0xFFFF;
    HalLogAccess(kLogWriteMem16, addr, value, count, nullptr);
    gHalActive.fillMem16(addr, value, count);
}
void halFillMem32(uint32_t addr, uint32_t value, uint32_t count) {
    HalLogAccess(kLogWriteMem32, addr, value, count, nullptr);
    gHalActive.fillMem32(addr, value, count);
}

void halReadMemBlock8(uint32_t addr, uint8_t* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return;
    gHalActive.readMemBlock8(addr, buffer, count);
    HalLogAccess(kLogReadMemBlock8, addr, count, count, buffer);
}
void halReadMemBlock16(uint32_t addr, uint16_t* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return;
    gHalActive.readMemBlock16(addr, buffer, count);
    HalLogAccess(kLogReadMemBlock16, addr, count, count, buffer);
}
void halReadMemBlock32(uint32_t addr, uint32_t* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return;
    gHalActive.readMemBlock32(addr, buffer, count);
    HalLogAccess(kLogReadMemBlock32, addr, count, count, buffer);
}

// Block and stream writes log address 0: the log shows the count and data.
void halWriteMemBlock8(uint32_t addr, const uint8_t* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return;
    HalLogAccess(kLogWriteMemBlock8, 0, count, count, buffer);
    gHalActive.writeMemBlock8(addr, buffer, count);
}
void halWriteMemBlock16(uint32_t addr, const uint16_t* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return;
    HalLogAccess(kLogWriteMemBlock16, 0, count, count, buffer);
    gHalActive.writeMemBlock16(addr, buffer, count);
}
void halWriteMemBlock32(uint32_t addr, const uint32_t* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return;
    HalLogAccess(kLogWriteMemBlock32, 0, count, count, buffer);
    gHalActive.writeMemBlock32(addr, buffer, count);
}
void halWriteMemStream8(const uint8_t* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return;
    HalLogAccess(kLogWriteMemBlock8, 0, count, count, buffer);
    gHalActive.writeMemStream8(buffer, count);
}
void halWriteMemStream16(const uint16_t* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return;
    HalLogAccess(kLogWriteMemBlock16, 0, count, count, buffer);
    gHalActive.writeMemStream16(buffer, count);
}
void halWriteMemStream32(const uint32_t* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return;
    HalLogAccess(kLogWriteMemBlock32, 0, count, count, buffer);
    gHalActive.writeMemStream32(buffer, count);
}

// The transport reads the rectangle record, so a missing record is refused
// like missing data.
void halWriteMemRect(const HalRect* rect, const void* data) {
    if (rect == nullptr || data == nullptr) return;
    HalLogAccess(kLogWriteMemRect, 0, 0, 0, data);
    gHalActive.writeMemRect(rect, data);
}

// ---- Adapter bus -----------------------------------------------------------------
// Over USB each access is one packet; otherwise it goes straight to the
// controller handle's window, which is never touched while the handle is 0
// or the USB marker, nor outside the window.

namespace {

bool BusOverUsb() {
    return (gHclData.halFlags & hxfADAPTER_USB) != 0;
}

// The window address of `bytes` bytes at `addr`, or null when they are not
// all inside the mapped window.
volatile uint8_t* WindowAt(uint32_t addr, uint64_t bytes) {
    if (gHal.handle == 0 || gHal.handle == kHalUsbHandle) return nullptr;
    if (static_cast<uint64_t>(addr) + bytes > gHal.windowSize) return nullptr;
    return reinterpret_cast<volatile uint8_t*>(gHal.handle + addr);
}

// Window units may sit at any byte address.
using Unaligned16 = volatile uint16_t __attribute__((aligned(1)));
using Unaligned32 = volatile uint32_t __attribute__((aligned(1)));

template <typename T> uint32_t LoadUnit(volatile uint8_t* p) {
    if constexpr (sizeof(T) == 1)
        return *p;
    else if constexpr (sizeof(T) == 2)
        return *reinterpret_cast<Unaligned16*>(p);
    else
        return *reinterpret_cast<Unaligned32*>(p);
}

template <typename T> void StoreUnit(volatile uint8_t* p, uint32_t value) {
    if constexpr (sizeof(T) == 1)
        *p = static_cast<uint8_t>(value);
    else if constexpr (sizeof(T) == 2)
        *reinterpret_cast<Unaligned16*>(p) = static_cast<uint16_t>(value);
    else
        *reinterpret_cast<Unaligned32*>(p) = value;
}

template <typename T> uint32_t BusRead(uint32_t addr) {
    BoardLock lock;
    if (BusOverUsb())
        return usbRead(addr, sizeof(T), sizeof(T) == 4 ? kUsbModeBusBlock : kUsbModeBus);
    volatile uint8_t* p = WindowAt(addr, sizeof(T));
    return p == nullptr ? 0 : LoadUnit<T>(p);
}

template <typename T> void BusWrite(uint32_t addr, uint32_t value) {
    BoardLock lock;
    if (BusOverUsb()) {
        usbWrite(addr, sizeof(T), sizeof(T) == 4 ? kUsbModeBusBlock : kUsbModeBus, value);
        return;
    }
    volatile uint8_t* p = WindowAt(addr, sizeof(T));
    if (p != nullptr) StoreUnit<T>(p, value);
}

template <typename T> void BusReadBlock(uint32_t addr, T* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return;
    BoardLock lock;
    if (BusOverUsb()) {
        usbReadBlock(addr, count * sizeof(T), kUsbModeBusBlock, buffer);
        return;
    }
    volatile uint8_t* p = WindowAt(addr, static_cast<uint64_t>(count) * sizeof(T));
    if (p == nullptr) return;
    for (uint32_t i = 0; i < count; ++i)
        buffer[i] = static_cast<T>(LoadUnit<T>(p + i * sizeof(T)));
}

template <typename T> void BusWriteBlock(uint32_t addr, const T* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return;
    BoardLock lock;
    if (BusOverUsb()) {
        usbWriteBlock(addr, count * sizeof(T), kUsbModeBusBlock, buffer);
        return;
    }
    volatile uint8_t* p = WindowAt(addr, static_cast<uint64_t>(count) * sizeof(T));
    if (p == nullptr) return;
    for (uint32_t i = 0; i < count; ++i)
        StoreUnit<T>(p + i * sizeof(T), buffer[i]);
}

} // namespace

uint32_t halReadBus8(uint32_t addr) {
    return BusRead<uint8_t>(addr);
}
uint32_t halReadBus16(uint32_t addr) {
    return BusRead<uint16_t>(addr);
}
uint32_t halReadBus32(uint32_t addr) {
    return BusRead<uint32_t>(addr);
}
void halWriteBus8(uint32_t addr, uint32_t value) {
    BusWrite<uint8_t>(addr, value);
}
void halWriteBus16(uint32_t addr, uint32_t value) {
    BusWrite<uint16_t>(addr, value);
}
void halWriteBus32(uint32_t addr, uint32_t value) {
    BusWrite<uint32_t>(addr, value);
}
void halReadBusBlock8(uint32_t addr, uint8_t* buffer, uint32_t count) {
    BusReadBlock(addr, buffer, count);
}
void halReadBusBlock16(uint32_t addr, uint16_t* buffer, uint32_t count) {
    BusReadBlock(addr, buffer, count);
}
void halReadBusBlock32(uint32_t addr, uint32_t* buffer, uint32_t count) {
    BusReadBlock(addr, buffer, count);
}
void halWriteBusBlock8(uint32_t addr, const uint8_t* buffer, uint32_t count) {
    BusWriteBlock(addr, buffer, count);
}
void halWriteBusBlock16(uint32_t addr, const uint16_t* buffer, uint32_t count) {
    BusWriteBlock(addr, buffer, count);
}
void halWriteBusBlock32(uint32_t addr, const uint32_t* buffer, uint32_t count) {
    BusWriteBlock(addr, buffer, count);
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

// ---- Initialisation --------------------------------------------------------------

namespace {

constexpr uint32_t kInitNoReset = 0x0001;
constexpr uint32_t kInitNoRegisters = 0x0010;
constexpr uint32_t kInitNoPanels = 0x0020;
constexpr uint32_t kInitNoMemoryClear = 0x0080;
constexpr uint32_t kInitNoConfigCheck = 0x8000;
constexpr uint32_t kInitInvertedForm = 0x80F10000;
constexpr uint32_t kInitInvertedMask = 0x80F1;

constexpr uint32_t kSoftwareResetDelayUs = 500;
constexpr uint32_t kMemoryClearWords = 0xA0000; // 2.5 MB from address 0

// The register table's back-to-back polls give up after this long (the
// messages name it), leaving the unspecified error as last error.
constexpr uint32_t kReadyPollLimitMs = 1000;
constexpr uint32_t kDramReady = 0x1;
constexpr uint32_t kPllLocked = 0x100;
constexpr uint32_t kUpdateBit = 0x4000; // DISPLAY_MODE_0 bit 14 latches the settings

// Panel interface.
constexpr uint32_t kGpioLines = 0x7;
constexpr uint32_t kGpioSelect = 0x1; // chip select, active low
constexpr uint32_t kGpioClock = 0x2;
constexpr uint32_t kGpioData = 0x4;
constexpr uint32_t kSerialBits = 9;
constexpr uint32_t kSerialHalfClockUs = 10;
constexpr uint32_t kPanelLcd2 = 0x40;
constexpr uint32_t kPanelBusy = 0x10;
constexpr uint32_t kPanelWaitMs = 1000;
constexpr uint32_t kPanelSelectBits = 0x300;

// Polls `reg` back to back until `bit` reads set; false when the limit
// expires first.
bool PollUntilSet(uint32_t reg, uint32_t bit) {
    const uint32_t start = halGetTickMs();
    while ((halReadReg16(reg) & bit) == 0)
        if (halGetTickMs() - start >= kReadyPollLimitMs) return false;
    return true;
}

// Runs the register init table. False when a ready poll timed out: the
// entries after it assume that its condition was met, so the table stops.
bool RunRegisterTable(const hxHclData& config) {
    for (const auto& entry : config.regInit) {
        const uint16_t reg = entry[0];
        const uint16_t value = entry[1];
        if (reg == kRegInitEnd) break;
        if (reg < VQC_REGRESERVED) {
            halWriteReg16(reg, value);
        } else if (reg == VQC_REGWAITDRAM) {
            if (!PollUntilSet(kRegSdramStatus, kDramReady)) {
                LogMessage(kClassErr, "ERROR: DRAM not ready (register 0094h bit 0 still clear "
                                      "after 1000 ms).\n");
                return false;
            }
        } else if (reg == VQC_REGWAITPLL) {
            if ((halReadReg16(kRegClockSource) & 3) == 2 &&
                !PollUntilSet(kRegPowerSave, kPllLocked)) {
                LogMessage(kClassErr, "ERROR: PLL not locked (register 002Ch bit 8 still clear "
                                      "after 1000 ms).\n");
                return false;
            }
        } else if (reg == VQC_REGUPDATE) {
            if (value & kUpdateBit) halSetBitsReg16(kRegDisplayMode0, kUpdateBit);
        }
    }
    return true;
}

bool WaitPanelReady() {
    return halWaitRegBitsClear(kRegLcd2FrameXfer, kPanelBusy, 0, kPanelWaitMs);
}

// Sends the COMMAND entries of `sequence` over the three GPIO lines of
// GPIOP_STATUS. False when the clock line does not read back as set.
bool RunSerialGpioPanel(const uint32_t* sequence) {
    halWriteReg16(kRegGpiopStatus, halReadReg16(kRegGpiopStatus) | kGpioLines);
    for (uint32_t reg : {kRegGpiopPulldown, kRegGpiopPosEdge, kRegGpiopNegEdge})
        halWriteReg16(reg, halReadReg16(reg) & ~kGpioLines);
    halWriteReg16(kRegGpiopConfig, halReadReg16(kRegGpiopConfig) | kGpioLines);

    uint32_t lines = halReadReg16(kRegGpiopStatus);
    if ((lines & kGpioClock) == 0) return false;
    lines &= ~kGpioSelect;
    halWriteReg16(kRegGpiopStatus, lines);
    for (int i = 0; i < kLcdSeqEntries && sequence[i] != hxHCL_LCD_ENDOFTABLE; ++i) {
        if ((sequence[i] & hxHCL_LCD_FLAGMASK) != hxHCL_LCD_COMMAND) continue;
        const uint32_t data = sequence[i] & hxHCL_LCD_DATAMASK;
        for (uint32_t bit = kSerialBits; bit-- > 0;) {
            lines = (data >> bit) & 1 ? lines | kGpioData : lines & ~kGpioData;
            halWriteReg16(kRegGpiopStatus, lines);
            halWriteReg16(kRegGpiopStatus, lines & ~kGpioClock);
            halDelayUs(kSerialHalfClockUs);
            lines |= kGpioClock;
            halWriteReg16(kRegGpiopStatus, lines);
            halDelayUs(kSerialHalfClockUs);
        }
    }
    halWriteReg16(kRegGpiopStatus, lines | kGpioSelect);
    return true;
}

// Sends `sequence` to panel `panel` (1 or 2) through the parallel panel
// interface. False when a wait for the interface timed out.
bool RunParallelPanel(uint32_t panel, const uint32_t* sequence) {
    if (!WaitPanelReady()) return false;
    halModifyReg16(kRegDisplayMode1, kPanelSelectBits, panel << 8);
    halModifyReg16(kRegLcdConfig, kPanelLcd2, panel == 1 ? 0 : kPanelLcd2);
    for (int i = 0; i < kLcdSeqEntries && sequence[i] != hxHCL_LCD_ENDOFTABLE; ++i) {
        const uint32_t kind = sequence[i] & hxHCL_LCD_FLAGMASK;
        const uint32_t data = sequence[i] & hxHCL_LCD_DATAMASK;
        if (kind == hxHCL_LCD_COMMAND || kind == hxHCL_LCD_PARAM) {
            if (!WaitPanelReady()) return false;
            halWriteReg16(kind == hxHCL_LCD_COMMAND ? kRegLcdCommand : kRegLcdParam, data);
        } else if (kind == hxHCL_LCD_DELAY) {
            halSleepMs(data);
        }
    }
    return true;
}

// LCD1 then LCD2; a panel whose first entry is 0 is skipped. A failure gives
// up all panel initialisation, but the panel selection is always restored.
void RunPanelSequences(const hxHclData& config) {
    const uint32_t selection = halReadReg16(kRegDisplayMode1) & kPanelSelectBits;
    bool completed = true;
    for (uint32_t panel = 1; panel <= 2 && completed; ++panel) {
        const uint32_t* sequence = panel == 1 ? config.lcd1Sequence : config.lcd2Sequence;
        if (sequence[0] == hxHCL_LCD_ENDOFTABLE) continue;
        if (panel == 1 && (config.halFlags & hxfINIT_PANEL_OVER_GPIO))
            completed = RunSerialGpioPanel(sequence);
        else
            completed = RunParallelPanel(panel, sequence);
    }
    if (completed) WaitPanelReady();
    halModifyReg16(kRegDisplayMode1, kPanelSelectBits, selection);
}

bool HasPanelSequence(const hxHclData& config) {
    return config.lcd1Sequence[0] != hxHCL_LCD_ENDOFTABLE ||
           config.lcd2Sequence[0] != hxHCL_LCD_ENDOFTABLE;
}

} // namespace

uint32_t halInitFromConfig() {
    if (gHal.handle != 0 && RunRegisterTable(gHclData)) RunPanelSequences(gHclData);
    return 1;
}

uint32_t halInitController(uint32_t options) {
    halSetLastError(kHalOk);
    // A single-step request: skip every step but the one asked for.
    if (options & kInitInvertedForm) options = (~options >> 16) & kInitInvertedMask;
    const hxHclData& config = gHclData;

    if ((options & kInitNoConfigCheck) == 0) {
        if (config.crc == 0) {
            LogMessage(kClassOut, "WARNING: This program has not been configured!\n");
        } else if (config.crc != ComputeConfigCrc(config)) {
            halSetLastError(kHalErrCrc);
            return 0;
        }
    }
    if (gHal.handle == 0) {
        halSetLastError(kHalErrNotAcquired);
        return 0;
    }
    if ((options & kInitNoReset) == 0 && (config.halFlags & hxfNO_RESET) == 0) {
        halWriteReg16(kRegSoftReset, 0xFFFF);
        halDelayUs(kSoftwareResetDelayUs);
    }
    if ((options & kInitNoRegisters) == 0 && !RunRegisterTable(config)) {
        halSetLastError(kHalErrUnspecified);
        return 0;
    }
    if ((options & kInitNoPanels) == 0 && HasPanelSequence(config)) RunPanelSequences(config);
    if ((options & kInitNoMemoryClear) == 0) halFillMem32(0, 0, kMemoryClearWords);
    return halGetLastError(nullptr, 0) == kHalOk;
}

// ---- LCD frame transfer ------------------------------------------------------------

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
