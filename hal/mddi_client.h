// The MDDI client operations the file commands MFLOAD and MFDUMP use: the
// controller's registers and display memory reached as an MDDI client behind
// the host controller. Sizes are 2 or 4 bytes. The block operations and the
// writes return 1 when done and 0 after printing their own error; single
// reads return the value.
//
// The active table starts as the MDDI transport's client entries. This build
// has no MDDI transport yet, so they answer as a transport without an MDDI
// link does: writes and block reads fail, single reads give 0. Tests install
// a recording table.
#pragma once

#include <cstdint>

struct MddiClientOps {
    uint32_t (*readReg)(int size, uint32_t reg);
    uint32_t (*writeReg)(int size, uint32_t reg, uint32_t value);
    uint32_t (*readMem)(int size, uint32_t addr);
    uint32_t (*writeMem)(int size, uint32_t addr, uint32_t value);
    // `count` units of `size` bytes from or to consecutive addresses.
    uint32_t (*readMemBlock)(int size, uint32_t addr, void* buffer, uint32_t count);
    uint32_t (*writeMemBlock)(int size, uint32_t addr, const void* data, uint32_t count);
};

// The entries of a transport without an MDDI link.
extern const MddiClientOps kMddiNoClient;

const MddiClientOps& mddiClient();
void mddiInstallClient(const MddiClientOps& ops);
// Back to the transport's own entries.
void mddiResetClient();
