// The kernel-driver transport's device side: opening the board's driver and
// mapping its window, used by acquisition.
#pragma once

#include <cstdint>

struct DriverDevice;

struct DriverWindow {
    uintptr_t base = 0; // the window in this process; the controller handle
    uint32_t size = 0;  // bytes
};

// Opens the driver and maps the window at `physicalBase`, or PCI window 0
// when it is 0. Restricts the process to the first processor.
bool driverOpen(uint32_t physicalBase, DriverWindow* window);
// Unmaps every window and closes the driver (the exit hook's work).
void driverClose();
// Replaces the driver interface (tests); null restores the board's device.
void driverUseDevice(const DriverDevice* device);

// The adapter-bus operations reach the kernel driver's window through the
// device, so that an emulated driver answers them too.
bool driverWindowActive(uintptr_t handle);
uint32_t driverWindowRead(uint32_t offset, int bits);
void driverWindowWrite(uint32_t offset, uint32_t value, int bits);
