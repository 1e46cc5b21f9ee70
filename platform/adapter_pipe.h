// The USB adapter's generic driver: a device with bulk pipes, reached
// through control codes. A table of operations, so that tests can put an
// emulation of the adapter in its place.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr long kAdapterPipeFailed = -1;
constexpr int kAdapterVersionWords = 3;
constexpr size_t kAdapterPipeInfoBytes = 1024;

struct AdapterPipe {
    // Opens the device `name` (for example "ezusb-0") for writing; false
    // when it is absent.
    bool (*open)(const char* name);
    void (*close)();
    // Control 222074h: the driver's three version words; false when the
    // call fails.
    bool (*versionCheck)(uint16_t version[kAdapterVersionWords]);
    // Control 222000h: the pipe information; false when the call fails.
    bool (*pipeInfo)(uint8_t* info, size_t size);
    // Bulk write of `size` bytes to `pipe` (222051h, or 2220CDh when
    // another transfer of the same exchange follows): bytes transferred,
    // or kAdapterPipeFailed.
    long (*bulkWrite)(uint32_t pipe, const uint8_t* data, size_t size, bool more);
    // Bulk read of up to `size` bytes from `pipe` (22204Eh, or 2220CAh when
    // further chunks of the same read follow): bytes received, or
    // kAdapterPipeFailed.
    long (*bulkRead)(uint32_t pipe, uint8_t* data, size_t size, bool more);
};

// "/dev/<name>": every control code through ioctl.
extern const AdapterPipe kAdapterPipeLinux;
