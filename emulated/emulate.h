// Choosing an emulated board at start-up (VQCEMULATE) and tracing the wire
// to the kernel driver or the adapter (VQCTRACE).
#pragma once

struct DriverDevice;
struct AdapterPipe;
struct hxHclData;

// The emulated kernel driver of the PCI board (emulated/kernel_driver.cpp):
// its control codes and a window with the controller's index/data interface
// and indirect memory registers.
extern const DriverDevice kEmulatedDriverDevice;
// The emulated USB adapter (emulated/usb_adapter.cpp): the packet protocol,
// its bus settings and the bus of the board kind behind it.
extern const AdapterPipe kEmulatedAdapterPipe;

// Reads VQCEMULATE and VQCTRACE; runs before anything reads the
// configuration block. An emulated board sets the block's interface flags
// (and its CRC, as a configuring tool would) and puts its peer in place of
// the device; a trace wraps whichever device is in use. False, with the
// reason printed, when TESK must end with exit code 1. The trace file
// stays open until the process ends, so the exit hooks' exchanges show too.
bool EmulateFromEnvironment();

// Makes `block` name the emulated board `board` (a VQCEMULATE value): its
// adapter and interface flags, and the CRC updated; false for an unknown
// value.
bool EmulateConfigure(const char* board, hxHclData* block);

// The trace on its own (tests): lines go to `path`, and the returned
// tables forward every call to `inner`, noting each exchange.
bool TraceOpen(const char* path);
void TraceClose();
const DriverDevice* TraceDriverDevice(const DriverDevice* inner);
const AdapterPipe* TraceAdapterPipe(const AdapterPipe* inner);
