// The board's kernel-mode driver: a device that answers control codes and
// maps the board's memory windows into the process. A table of operations,
// so that tests can put a model of the driver in its place.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr long kDriverControlFailed = -1;

struct DriverDevice {
    // Opens the device; false when it is absent or refuses.
    bool (*open)();
    // Closes the device and releases every window mapped through it.
    void (*close)();
    // Sends control `code` with `inLen` bytes of `in`; returns the number of
    // bytes the driver wrote to `out` (at most `outLen`), or
    // kDriverControlFailed.
    long (*control)(uint32_t code, const void* in, size_t inLen, void* out, size_t outLen);
    // The process address of `size` bytes of the window the driver reported
    // mapped at `mapped`; 0 when it cannot be reached.
    uintptr_t (*window)(uint32_t mapped, uint32_t size);
    // Restricts the process to the first processor; false when refused.
    bool (*pinToFirstCpu)();
    // One load or store of `bits` (8, 16 or 32) at byte `offset` of the
    // window mapped last. Every access to the board goes through these, so
    // that a model of the board can answer them and a trace can show them.
    uint32_t (*read)(uint32_t offset, int bits);
    void (*write)(uint32_t offset, uint32_t value, int bits);
};

// "/dev/vqc24xxx": control codes through ioctl, windows through mmap of the
// device at the reported address, window accesses as volatile loads and
// stores.
extern const DriverDevice kDriverDeviceLinux;
