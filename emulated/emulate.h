// Choosing an emulated board at start-up (VQCEMULATE) and tracing the wire
// to the kernel driver or the adapter (VQCTRACE).
#pragma once

struct DriverDevice;
struct AdapterPipe;

// The emulated kernel driver of the PCI board (emulated/kernel_driver.cpp):
// its control codes and a window with the controller's index/data interface
// and indirect memory registers.
extern const DriverDevice kEmulatedDriverDevice;
// The emulated USB adapter (emulated/usb_adapter.cpp): the packet protocol,
// its bus settings and the bus of the board kind behind it.
extern const AdapterPipe kEmulatedAdapterPipe;
