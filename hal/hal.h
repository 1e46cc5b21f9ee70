// The hardware access layer's public operations.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kHalErrorCount = 16;
constexpr int kHalOk = 0;
constexpr int kHalErrFallback = 2; // no driver opened; running on the simulated controller
constexpr int kHalErrCrc = 4;
constexpr int kHalErrNotAcquired = 5;
constexpr int kHalErrUnspecified = 15; // also: a ready poll of the register init table timed out

// Returns the last error code; when `text` is not null it receives at most
// `size` characters of the error text.
uint32_t halGetLastError(char* text, size_t size);
void halSetLastError(uint32_t code);

// Formats the version text into `buffer`, always NUL-terminated at size - 1.
void halGetVersionText(const char* programName, const char* description, const char* revision,
                       char* buffer, size_t size);

// ---- Registers (reg is a byte index) -------------------------------------
uint32_t halReadReg8(uint32_t reg);
uint32_t halReadReg16(uint32_t reg);
uint32_t halReadReg32(uint32_t reg);
void halWriteReg8(uint32_t reg, uint32_t value);
void halWriteReg16(uint32_t reg, uint32_t value);
void halWriteReg32(uint32_t reg, uint32_t value);
// New value = (old AND NOT clearMask) OR setBits; returns it.
uint32_t halModifyReg16(uint32_t reg, uint32_t clearMask, uint32_t setBits);
uint32_t halClearBitsReg16(uint32_t reg, uint32_t bits);
uint32_t halSetBitsReg16(uint32_t reg, uint32_t bits);
void halReadRegBurst8(uint32_t reg, uint8_t* buffer, uint32_t count);
void halReadRegBurst16(uint32_t reg, uint16_t* buffer, uint32_t count);
uint32_t halWriteRegBurst8(uint32_t reg, const uint8_t* buffer, uint32_t count);
uint32_t halWriteRegBurst16(uint32_t reg, const uint16_t* buffer, uint32_t count);
// 1 when the bits cleared (or a mask bit got set), 0 on time-out.
uint32_t halWaitRegBitsClear(uint32_t reg, uint32_t mask, uint32_t pollMs, uint32_t timeoutMs);
uint32_t halWaitRegBitsSet(uint32_t reg, uint32_t mask, uint32_t pollMs, uint32_t timeoutMs);

// The texts callers print when a user asks for a 32-bit register burst.
const char* halBurstRead32Message();
const char* halBurstWrite32Message();

// ---- Display memory (addr is a byte address) -----------------------------
uint32_t halReadMem8(uint32_t addr);
uint32_t halReadMem16(uint32_t addr);
uint32_t halReadMem32(uint32_t addr);
void halWriteMem8(uint32_t addr, uint32_t value);
void halWriteMem16(uint32_t addr, uint32_t value);
void halWriteMem32(uint32_t addr, uint32_t value);
void halFillMem8(uint32_t addr, uint32_t value, uint32_t count);
void halFillMem16(uint32_t addr, uint32_t value, uint32_t count);
void halFillMem32(uint32_t addr, uint32_t value, uint32_t count);
void halReadMemBlock8(uint32_t addr, uint8_t* buffer, uint32_t count);
void halReadMemBlock16(uint32_t addr, uint16_t* buffer, uint32_t count);
void halReadMemBlock32(uint32_t addr, uint32_t* buffer, uint32_t count);
void halWriteMemBlock8(uint32_t addr, const uint8_t* buffer, uint32_t count);
void halWriteMemBlock16(uint32_t addr, const uint16_t* buffer, uint32_t count);
void halWriteMemBlock32(uint32_t addr, const uint32_t* buffer, uint32_t count);
void halWriteMemStream8(const uint8_t* buffer, uint32_t count);
void halWriteMemStream16(const uint16_t* buffer, uint32_t count);
void halWriteMemStream32(const uint32_t* buffer, uint32_t count);

// Slot 37: five 16-bit fields (inclusive pixel coordinates, format code).
struct HalRect {
    uint16_t left, right, top, bottom, format;
};
void halWriteMemRect(const HalRect* rect, const void* data);

// ---- Adapter bus (the connection's own address space) --------------------
uint32_t halReadBus8(uint32_t addr);
uint32_t halReadBus16(uint32_t addr);
uint32_t halReadBus32(uint32_t addr);
void halWriteBus8(uint32_t addr, uint32_t value);
void halWriteBus16(uint32_t addr, uint32_t value);
void halWriteBus32(uint32_t addr, uint32_t value);
void halReadBusBlock8(uint32_t addr, uint8_t* buffer, uint32_t count);
void halReadBusBlock16(uint32_t addr, uint16_t* buffer, uint32_t count);
void halReadBusBlock32(uint32_t addr, uint32_t* buffer, uint32_t count);
void halWriteBusBlock8(uint32_t addr, const uint8_t* buffer, uint32_t count);
void halWriteBusBlock16(uint32_t addr, const uint16_t* buffer, uint32_t count);
void halWriteBusBlock32(uint32_t addr, const uint32_t* buffer, uint32_t count);
// The USB adapter's bus settings bytes of its selected chip select; reads
// give 0 and writes are dropped while no adapter is open.
constexpr uint32_t kHalAdapterSettingCount = 6;
uint32_t halReadAdapterSetting(uint32_t n);
void halWriteAdapterSetting(uint32_t n, uint32_t value);

// ---- Control --------------------------------------------------------------
// Nonzero when a real transport is open; 0 with last error 2 when it fell
// back to the simulated controller.
uint32_t halAcquireController();
// Releases the simulated controller at exit (no-op on other transports).
void halDetachController();
// True while the simulated controller is the active transport.
bool halUsingSimulatedController();
// Options: 0x1 no reset, 0x10 no register table, 0x20 no panel sequences,
// 0x40 ignored, 0x80 no memory clear, 0x8000 no configuration check; or the
// inverted single-step form (any bit of 0x80F10000).
uint32_t halInitController(uint32_t options);
uint32_t halLcdFrameTransfer(uint32_t wait);
// Points the I2C master at its registers at `masterOffset` on the adapter.
void halI2cSelectMaster(uint32_t masterOffset);

// The controller handle: 0 before acquisition; the mapped window of the
// kernel driver or simulated controller, or 0xFF on the USB transports.
uintptr_t halControllerHandle();
// Addresses the configuration features read (kernel driver only, else 0).
uintptr_t halRegisterAddress();
uintptr_t halMemoryAddress();
// True when the `size` bytes of this process at `addr` all lie in memory the
// HAL itself has mapped (the controller window of the kernel driver or the
// simulated controller's block). Host-address accesses are refused otherwise.
bool halHostRangeMapped(uintptr_t addr, size_t size);

// ---- Timing, lock, timer --------------------------------------------------
void halDelayUs(uint32_t microseconds);
uint32_t halGetTickMs();
void halSleepMs(uint32_t milliseconds);
// Lock (true) or unlock (false) the board: the mutex "24806QXEMutex%s"
// shared by every process on the same VQCBOARD; recursive per thread.
void halLockBoard(bool lock);
using HalTimerCallback = void (*)(uintptr_t user);
struct HalTimer;
HalTimer* halStartTimer(uint32_t periodMs, HalTimerCallback callback, uintptr_t user);
void halStopTimer(HalTimer* timer);
