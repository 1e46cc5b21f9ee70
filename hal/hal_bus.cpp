// The adapter-bus operations: the connection's own address space (MDDI
// host registers, the board's registers), without log or breakpoints.
#include "hal/config_block.h"
#include "hal/hal.h"
#include "hal/hal_transport.h"
#include "hal/transport_driver.h"
#include "hal/transport_usb.h"
#include "shell/output.h"

// Over USB each access is one packet; otherwise it goes straight to the
// controller handle's window, which is never touched while the handle is 0
// or the USB marker, nor outside the window.

namespace {

// The adapter's packets carry a 24-bit bus address.
constexpr size_t kUsbBusSize = size_t{1} << 24;

// True when `bytes` bytes at `addr` lie inside a bus of `size` bytes; else
// said, since the access then does nothing.
bool InsideBus(uint32_t addr, uint64_t bytes, size_t size) {
    if (static_cast<uint64_t>(addr) + bytes <= size) return true;
    LogMessage(kClassErr,
               "ERROR: Adapter bus address %Xh (%llu bytes) is outside the %zXh-byte window "
               "TESK mapped.\n",
               addr, static_cast<unsigned long long>(bytes), size);
    return false;
}

// The window address of `bytes` bytes at `addr`, or null when they are not
// all inside the mapped window.
volatile uint8_t* WindowAt(uint32_t addr, uint64_t bytes) {
    if (halControllerHandle() == 0 || halControllerHandle() == kHalUsbHandle) return nullptr;
    if (!InsideBus(addr, bytes, halWindowSize())) return nullptr;
    return reinterpret_cast<volatile uint8_t*>(halControllerHandle() + addr);
}

// Where an access goes: out as packets, to a window address, or nowhere.
// Decided, and a refusal said, before the board lock is taken, so that no
// message (and no page pause) waits under the lock.
struct BusRoute {
    bool usb = false;
    volatile uint8_t* window = nullptr;
};
BusRoute RouteOf(uint32_t addr, uint64_t bytes) {
    BusRoute route;
    if (gHclData.halFlags & hxfADAPTER_USB)
        route.usb = InsideBus(addr, bytes, kUsbBusSize);
    else
        route.window = WindowAt(addr, bytes);
    return route;
}

// The kernel driver's window is the board's: its units go through the
// driver device, so that an emulated driver answers them.
bool ThroughDriver() {
    return driverWindowActive(halControllerHandle());
}
uint32_t WindowOffset(volatile uint8_t* p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) - halControllerHandle());
}

// Window units may sit at any byte address.
using Unaligned16 = volatile uint16_t __attribute__((aligned(1)));
using Unaligned32 = volatile uint32_t __attribute__((aligned(1)));

template <typename T> uint32_t LoadUnit(volatile uint8_t* p) {
    if (ThroughDriver()) return driverWindowRead(WindowOffset(p), 8 * sizeof(T));
    if constexpr (sizeof(T) == 1)
        return *p;
    else if constexpr (sizeof(T) == 2)
        return *reinterpret_cast<Unaligned16*>(p);
    else
        return *reinterpret_cast<Unaligned32*>(p);
}

template <typename T> void StoreUnit(volatile uint8_t* p, uint32_t value) {
    if (ThroughDriver()) {
        driverWindowWrite(WindowOffset(p), value, 8 * sizeof(T));
        return;
    }
    if constexpr (sizeof(T) == 1)
        *p = static_cast<uint8_t>(value);
    else if constexpr (sizeof(T) == 2)
        *reinterpret_cast<Unaligned16*>(p) = static_cast<uint16_t>(value);
    else
        *reinterpret_cast<Unaligned32*>(p) = value;
}

template <typename T> uint32_t BusRead(uint32_t addr) {
    const BusRoute route = RouteOf(addr, sizeof(T));
    BoardLock lock;
    if (route.usb) return usbRead(addr, sizeof(T), sizeof(T) == 4 ? kUsbModeBusBlock : kUsbModeBus);
    return route.window == nullptr ? 0 : LoadUnit<T>(route.window);
}

template <typename T> void BusWrite(uint32_t addr, uint32_t value) {
    const BusRoute route = RouteOf(addr, sizeof(T));
    BoardLock lock;
    if (route.usb)
        usbWrite(addr, sizeof(T), sizeof(T) == 4 ? kUsbModeBusBlock : kUsbModeBus, value);
    else if (route.window != nullptr)
        StoreUnit<T>(route.window, value);
}

template <typename T> void BusReadBlock(uint32_t addr, T* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return;
    const BusRoute route = RouteOf(addr, static_cast<uint64_t>(count) * sizeof(T));
    BoardLock lock;
    if (route.usb) {
        usbReadBlock(addr, count * sizeof(T), kUsbModeBusBlock, buffer);
    } else if (route.window != nullptr) {
        for (uint32_t i = 0; i < count; ++i)
            buffer[i] = static_cast<T>(LoadUnit<T>(route.window + i * sizeof(T)));
    }
}

template <typename T> void BusWriteBlock(uint32_t addr, const T* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return;
    const BusRoute route = RouteOf(addr, static_cast<uint64_t>(count) * sizeof(T));
    BoardLock lock;
    if (route.usb) {
        usbWriteBlock(addr, count * sizeof(T), kUsbModeBusBlock, buffer);
    } else if (route.window != nullptr) {
        for (uint32_t i = 0; i < count; ++i)
            StoreUnit<T>(route.window + i * sizeof(T), buffer[i]);
    }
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
