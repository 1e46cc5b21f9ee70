// What sits on the emulated USB adapter's bus behind its READ and WRITE
// packets: the controller's index/data ports on the indirect board (and the
// controller as an I2C slave), the MDDI host controller on the MDDI board.
// The emulated adapter answers the packet protocol and hands each transfer
// to the bus of its board kind.
#pragma once

#include <cstdint>

struct EmuAdapterBus {
    // `size` bytes at the bus byte address `address`, in units of
    // `unitBytes` (1, 2 or 4) as the packet's bus width says.
    void (*read)(uint32_t address, uint8_t* data, uint32_t size, int unitBytes);
    void (*write)(uint32_t address, const uint8_t* data, uint32_t size, int unitBytes);
};

// The MDDI host controller of the MDDI board (emulated/mddi_host.cpp): its
// registers at FF00h..FFFFh and its packet memory below them.
extern const EmuAdapterBus kEmuMddiHostBus;
// Powers the emulated MDDI host up afresh; with `stalled` its linked lists
// are never sent (a host that stops answering).
void emuMddiHostReset(bool stalled = false);

// Holds the I2C bus's lines low (true) or lets them go: while held the
// adapter's I2C master never reports the bus idle and moves nothing.
void emuI2cBusStuck(bool stuck);
