/*
 * Keeps a private copy of a controller block's register file and answers HAL register reads from
 * it, while display memory and look-up table reads go to the block itself. Attaching sets the
 * block pointer, installs the transport and takes the first snapshot; later snapshots refresh the
 * registers alone. One global state holds mapping, block and copy, so one board is attached at a
 * time. After a detach, memory reads give 0, but the last register copy stays readable.
 */
#include "panel/board_view.h"

#include <cstring>

#include "chipdef/chipdef.h"
#include "emulated/controller.h"
#include "hal/hal_transport.h"
#include "hal/transport_sim.h"
#include "panel/compose.h"
#include "platform/shared_memory.h"

namespace {

struct PanelBoardState {
    SharedMapping mapping;
    const uint8_t* block = nullptr;
    uint8_t registers[kSimRegisterFileSize] = {};
};
PanelBoardState gPanel;

constexpr uint32_t kWordMask = 0xFFFE;

uint16_t Word(uint32_t reg) {
    // Addresses wrap at 64 KB and drop bit 0, so 0x10601 reads the word at 0x0600, low byte first.
    const uint32_t at = reg & kWordMask;
    if (at + 1 >= kSimRegisterFileSize) return 0;
    return static_cast<uint16_t>(gPanel.registers[at] | gPanel.registers[at + 1] << 8);
}

// The registers read as the emulated controller answers them: status bits
// ready, a 32-bit read of an aligned register spanning two stored words.
uint32_t ReadReg8(uint32_t reg) {
    const uint16_t word = halSimulatedStatus(reg, Word(reg));
    return (reg & 1u) ? word >> 8 : word & 0xFFu;
}
uint32_t ReadReg16(uint32_t reg) {
    return halSimulatedStatus(reg, Word(reg));
}
uint32_t ReadReg32(uint32_t reg) {
    uint32_t value = halSimulatedStatus(reg, Word(reg));
    // With bit 1 of the address set, the upper 16 bits stay 0. The second word is taken as stored,
    // without the status adjustment.
    if ((reg & 2u) == 0) value |= uint32_t{Word(reg + 2)} << 16;
    return value;
}

uint32_t ReadMemUnit(uint32_t addr, uint32_t bytes) {
    uint32_t value = 0;
    // Bytes past the end of display memory read as 0; the 64-bit sum keeps an address near 2^32
    // from wrapping to the start.
    for (uint32_t i = 0; i < bytes; ++i)
        if (uint64_t{addr} + i < PanelMemorySize())
            value |= uint32_t{PanelMemory()[addr + i]} << (8 * i);
    return value;
}
uint32_t ReadMem8(uint32_t addr) {
    return ReadMemUnit(addr, 1);
}
uint32_t ReadMem16(uint32_t addr) {
    return ReadMemUnit(addr & ~1u, 2);
}
uint32_t ReadMem32(uint32_t addr) {
    return ReadMemUnit(addr & ~1u, 4);
}

uint32_t Opened() {
    return 1;
}

// Every other slot keeps the null table's do-nothing entry: the panel never
// writes to the board.
const HalTransport kPanelTransport = {
    .open = Opened,
    .readReg8 = ReadReg8,
    .readReg16 = ReadReg16,
    .readReg32 = ReadReg32,
    .readMem8 = ReadMem8,
    .readMem16 = ReadMem16,
    .readMem32 = ReadMem32,
};

} // namespace

bool PanelAttachBoard(const char* board, std::string* error) {
    // Detaching first means a failed open leaves no block attached.
    PanelDetachBoard();
    const std::string name = halSimulatedBlockName(board);
    if (!SharedMemoryOpenReadOnly(name.c_str(), kSimBlockSize, &gPanel.mapping, error))
        return false;
    PanelAttachBlock(static_cast<const uint8_t*>(gPanel.mapping.base));
    return true;
}

void PanelAttachBlock(const uint8_t* block) {
    gPanel.block = block;
    halInstallTransport(kPanelTransport, 0);
    // Features read the chip (through the transport), not the working table.
    SetChipDefHardwareMode(true);
    PanelTakeSnapshot();
}

void PanelDetachBoard() {
    // A block passed straight to PanelAttachBlock has no mapping and stays its caller's to free.
    if (gPanel.mapping.base) SharedMemoryDetach(&gPanel.mapping);
    gPanel.block = nullptr;
}

void PanelTakeSnapshot() {
    if (gPanel.block) memcpy(gPanel.registers, gPanel.block, kSimRegisterFileSize);
}

const uint8_t* PanelRegisters() {
    return gPanel.registers;
}

const uint8_t* PanelMemory() {
    return gPanel.block ? gPanel.block + kSimMemoryOffset : nullptr;
}

size_t PanelMemorySize() {
    return gPanel.block ? kSimBlockSize - kSimMemoryOffset : 0;
}

static_assert(kEmuLutEntries == kLutSize);
uint32_t PanelLutEntry(uint32_t entry) {
    return gPanel.block ? EmuLutEntry(gPanel.block, entry) : 0;
}
