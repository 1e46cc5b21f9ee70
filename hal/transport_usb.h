// The USB adapter: opening it and the packet layer that the USB indirect,
// I2C-register and MDDI transports share.
#pragma once

#include <cstddef>
#include <cstdint>

struct AdapterPipe;

constexpr int kUsbChipSelects = 4;
constexpr int kUsbBusSettingsBytes = 6;
// Access modes; bit 3 makes the address advance over a long transfer.
constexpr uint8_t kUsbModePort = 2;
constexpr uint8_t kUsbModeIndirect = 6;
constexpr uint8_t kUsbModeBus = 8;
constexpr uint8_t kUsbModeBusBlock = 12;
constexpr uint8_t kUsbModeMddi = 14;
// The most data bytes one READ or WRITE packet carries.
constexpr uint32_t kUsbChunkBytes = 65520;

struct UsbAdapterState {
    bool open = false;
    uint32_t chipSelect = 0;
    uint8_t mode = 0;  // placed in every READ and WRITE packet
    uint32_t base = 0; // added to every adapter address
    uint8_t settings[kUsbChipSelects][kUsbBusSettingsBytes] = {};
};
extern UsbAdapterState gUsbAdapter;

// The adapter device's name: "ezusb-" followed by the first character of
// `board` (VQCBOARD) when that is "0" to "7", else "ezusb-0".
void usbDeviceName(const char* board, char* name, size_t size);
// Opens the adapter, checks its driver version and loads `settings` into the
// bus settings of `chipSelect`; 1 when the adapter is usable, else 0.
// The caller holds the board lock.
uint32_t usbOpen(uint32_t chipSelect, uint8_t mode, const uint8_t* settings);
// Replaces the adapter's driver interface (tests); null restores the device.
void usbUseAdapterPipe(const AdapterPipe* pipe);

// Packet layer: single and block reads and writes of the adapter's address
// space. The caller holds the board lock.
void usbWrite(uint32_t address, uint32_t size, uint8_t mode, uint32_t value);
uint32_t usbRead(uint32_t address, uint32_t size, uint8_t mode);
uint32_t usbWriteBlock(uint32_t address, uint32_t byteCount, uint8_t mode, const void* data);
// Bytes read (at most byteCount; never more land in `buffer`), 0 when a
// receive failed.
uint32_t usbReadBlock(uint32_t address, uint32_t byteCount, uint8_t mode, void* buffer);

// The wait slots of the adapter's register transports: 16-bit reads of
// `reg` through `read16` until the `mask` bits are all clear (set false) or
// one is set (set true); 1, or 0 when `timeoutMs` passed first.
uint32_t usbWaitRegBits(uint32_t (*read16)(uint32_t), uint32_t reg, uint32_t mask, bool set,
                        uint32_t pollMs, uint32_t timeoutMs);
