// The simulated controller: registers and display memory kept in a 4 MB
// block, shared between processes through a named shared-memory object.
// It stores what is written and makes the status bits the HAL polls read
// as ready.
#include "hal/transport_sim.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include "hal/controller_registers.h"
#include "hal/hal.h"
#include "hal/hal_transport.h"
#include "hal/timing.h"
#include "platform/shared_memory.h"
#include "shell/output.h"

namespace {

// Register file layout inside the block.
constexpr uint32_t kIndexRegister = 0; // simulated index register of the bursts
constexpr uint32_t kDataPort = 4;      // simulated data port of the bursts
constexpr uint32_t kRegWordMask = 0xFFFE;
constexpr uint32_t kRegByteMask = 0xFFFF;
constexpr uint32_t kWriteReg16Limit = 0x2000; // 16-bit writes above it are ignored

struct SimState {
    uint8_t* block = nullptr;         // the block in use
    SharedMapping mapping;            // the shared object, when that is the block
    uint8_t* privateBuffer = nullptr; // the private buffer, when that is the block
};
SimState gSim;

// Register word at a masked offset: always inside the first 64 KB.
uint16_t LoadWord(uint32_t offset) {
    return static_cast<uint16_t>(gSim.block[offset] | (gSim.block[offset + 1] << 8));
}
void StoreWord(uint32_t offset, uint32_t value) {
    gSim.block[offset] = static_cast<uint8_t>(value);
    gSim.block[offset + 1] = static_cast<uint8_t>(value >> 8);
}
uint16_t GetReg(uint32_t reg) {
    return LoadWord(reg & kRegWordMask);
}
void SetReg(uint32_t reg, uint32_t value) {
    StoreWord(reg & kRegWordMask, value);
}

// The byte of display memory at addr + i, or null outside the block.
uint8_t* MemoryByte(uint32_t addr, uint32_t i) {
    const uint64_t offset = uint64_t{kSimMemoryOffset} + addr + i;
    return offset < kSimBlockSize ? gSim.block + offset : nullptr;
}
// A unit wholly inside the block is one copy (the block is little-endian
// like the host); one that crosses the block's end keeps the bytes inside.
uint32_t LoadMemory(uint32_t addr, uint32_t bytes) {
    uint32_t value = 0;
    if (const uint8_t* last = MemoryByte(addr, bytes - 1)) {
        memcpy(&value, last - (bytes - 1), bytes);
        return value;
    }
    for (uint32_t i = 0; i < bytes; ++i)
        if (const uint8_t* p = MemoryByte(addr, i)) value |= uint32_t{*p} << (8 * i);
    return value;
}
void StoreMemory(uint32_t addr, uint32_t bytes, uint32_t value) {
    if (uint8_t* last = MemoryByte(addr, bytes - 1)) {
        memcpy(last - (bytes - 1), &value, bytes);
        return;
    }
    for (uint32_t i = 0; i < bytes; ++i)
        if (uint8_t* p = MemoryByte(addr, i)) *p = static_cast<uint8_t>(value >> (8 * i));
}
static_assert(std::endian::native == std::endian::little, "the block's words are little-endian");

// The status bits the HAL and the commands wait on read as ready: PLL locked,
// SDRAM ready, panel interface idle, sub path and display settings latched,
// and the power-state handshake of DISPLAY_MODE_1 answered.
uint16_t EmulateStatus(uint32_t reg, uint16_t value) {
    switch (reg & kRegWordMask) {
    case kRegPowerSave:
        return static_cast<uint16_t>((value & ~0xF8u) | 0x100u);
    case kRegSdramStatus:
        return static_cast<uint16_t>(value | 0x2233u);
    case kRegLcd2FrameXfer:
        return static_cast<uint16_t>(value & ~0x11u);
    case kRegSubPathConfig:
        return static_cast<uint16_t>(value & ~0x100u);
    case kRegDisplayMode0:
        return static_cast<uint16_t>(value & ~0x4000u);
    case kRegDisplayMode1:
        return static_cast<uint16_t>((value & 0xFFFu) | ((value & 0x300u) << 4));
    default:
        return value;
    }
}

// Block transfers and fills go word by word through the indirect memory
// registers; only those registers change. After `words` words starting at
// `addr` they hold the last word's address and, for writes, its data.
void IndirectAddressAfter(uint32_t addr, uint64_t words) {
    const uint32_t last = static_cast<uint32_t>(addr + 2 * (words - 1));
    SetReg(kRegMemAddressHigh, last >> 16);
    SetReg(kRegMemAddressLow, (last & 0xFFFF) | 1);
}
void IndirectWrite(uint32_t addr, uint64_t words, uint16_t lastWord) {
    if (words == 0) return;
    IndirectAddressAfter(addr, words);
    SetReg(kRegMemData, lastWord);
}
// Every word read returns the data register; the address registers end at
// the last word.
uint16_t IndirectRead(uint32_t addr, uint64_t words) {
    if (words > 0) IndirectAddressAfter(addr, words);
    return GetReg(kRegMemData);
}

void ReleaseBlock() {
    halOnBoardLockLost(nullptr);
    if (gSim.mapping.base) SharedMemoryDetach(&gSim.mapping);
    delete[] gSim.privateBuffer;
    gSim.privateBuffer = nullptr;
    gSim.block = nullptr;
}

bool UsePrivateBuffer() {
    gSim.privateBuffer = new (std::nothrow) uint8_t[kSimBlockSize]();
    if (!gSim.privateBuffer) {
        LogMessage(kClassOut, "WARNING: cannot allocate the simulated controller's 4 MB buffer.\n");
        return false;
    }
    gSim.block = gSim.privateBuffer;
    return true;
}

// The board lock failed after the block was shared: go on with a private
// copy of what the board holds now, unshared rather than unserialised.
void StopSharing(const char* lockName) {
    if (!halSimulatedBlockShared()) return;
    uint8_t* copy = new (std::nothrow) uint8_t[kSimBlockSize];
    if (copy) memcpy(copy, gSim.block, kSimBlockSize);
    SharedMemoryDetach(&gSim.mapping);
    gSim.privateBuffer = copy;
    gSim.block = copy;
    LogMessage(kClassOut,
               "WARNING: lock '%s' cannot be locked; the simulated controller uses a private "
               "buffer.\n",
               lockName);
}

// ---- Slots -----------------------------------------------------------------

uint32_t SimOpen() {
    if (!gSim.block) UsePrivateBuffer(); // allocated zeroed
    return gSim.block != nullptr;
}

uint32_t SimReadReg8(uint32_t reg) {
    BoardLock lock;
    if (!gSim.block) return 0;
    return gSim.block[reg & kRegByteMask];
}

uint32_t SimReadReg16(uint32_t reg) {
    BoardLock lock;
    if (!gSim.block) return 0;
    return EmulateStatus(reg, GetReg(reg));
}

uint32_t SimReadReg32(uint32_t reg) {
    BoardLock lock;
    if (!gSim.block) return 0;
    return GetReg(reg);
}

void SimWriteReg8(uint32_t reg, uint32_t value) {
    BoardLock lock;
    if (!gSim.block) return;
    gSim.block[reg & kRegByteMask] = static_cast<uint8_t>(value);
}

void SimWriteReg16(uint32_t reg, uint32_t value) {
    BoardLock lock;
    if (!gSim.block || reg > kWriteReg16Limit) return;
    SetReg(reg, value);
}

void SimWriteReg32(uint32_t reg, uint32_t value) {
    BoardLock lock;
    if (!gSim.block) return;
    SetReg(reg, value);
}

uint32_t SimModifyReg16(uint32_t reg, uint32_t clearMask, uint32_t setBits) {
    BoardLock lock;
    if (!gSim.block) return 0;
    const uint16_t value = static_cast<uint16_t>((GetReg(reg) & ~clearMask) | setBits);
    SetReg(reg, value);
    return value;
}

uint32_t SimClearBitsReg16(uint32_t reg, uint32_t bits) {
    return SimModifyReg16(reg, bits, 0);
}
uint32_t SimSetBitsReg16(uint32_t reg, uint32_t bits) {
    return SimModifyReg16(reg, 0, bits);
}

// Slot 11 of this table is no attach: an 8-bit burst read does nothing.
void SimReadRegBurst8(uint32_t, uint8_t*, uint32_t) {}

void SimReadRegBurst16(uint32_t reg, uint16_t* buffer, uint32_t count) {
    BoardLock lock;
    if (!gSim.block || !buffer) return;
    SetReg(kIndexRegister, reg | 1);
    for (uint32_t i = 0; i < count; ++i)
        buffer[i] = GetReg(kDataPort);
}

void SimReadRegBurst32(uint32_t reg, uint32_t* buffer, uint32_t count) {
    BoardLock lock;
    if (!gSim.block || !buffer) return;
    SetReg(kIndexRegister, reg | 1);
    for (uint32_t i = 0; i < count; ++i)
        buffer[i] = GetReg(kDataPort);
}

uint32_t SimWriteRegBurst8(uint32_t reg, const uint8_t* buffer, uint32_t count) {
    BoardLock lock;
    if (!gSim.block || !buffer) return 0;
    SetReg(kIndexRegister, reg);
    if (count > 0) SetReg(kDataPort, buffer[count - 1]);
    return 1;
}

uint32_t SimWriteRegBurst16(uint32_t reg, const uint16_t* buffer, uint32_t) {
    BoardLock lock;
    if (!gSim.block || !buffer) return 0;
    SetReg(kIndexRegister, reg);
    return 1;
}

uint32_t SimWriteRegBurst32(uint32_t reg, const uint32_t* buffer, uint32_t count) {
    BoardLock lock;
    if (!gSim.block || !buffer) return 0;
    SetReg(kIndexRegister, reg);
    if (count > 0) SetReg(kDataPort, buffer[count - 1]);
    return 1;
}

uint32_t SimWaitRegBitsClear(uint32_t reg, uint32_t mask, uint32_t pollMs, uint32_t timeoutMs) {
    if (pollMs == 0) return 1;
    const uint32_t start = halGetTickMs();
    for (;;) {
        if ((SimReadReg16(reg) & mask) == 0) return 1;
        if (halGetTickMs() - start >= timeoutMs) return 0;
        halSleepMs(pollMs);
    }
}

uint32_t SimWaitRegBitsSet(uint32_t reg, uint32_t mask, uint32_t pollMs, uint32_t timeoutMs) {
    const uint32_t start = halGetTickMs();
    if (pollMs != 0) {
        for (;;) {
            if ((SimReadReg16(reg) & mask) != 0) return 1;
            if (halGetTickMs() - start >= timeoutMs) return 0;
            halSleepMs(pollMs);
        }
    }
    {
        BoardLock lock;
        if (!gSim.block) return 0;
        SetReg(kIndexRegister, reg | 1);
    }
    for (;;) {
        {
            // Locked per poll so that another process can set the bit.
            BoardLock lock;
            if (gSim.block && (GetReg(kDataPort) & mask) != 0) return 1;
        }
        if (halGetTickMs() - start >= timeoutMs) return 0;
    }
}

// The single memory accesses are made in batches under a lock the command
// holds: that path is a leaf without a frame, and only an access on its own
// goes through the out-of-line copy that takes the lock.
template <auto Access, class... Args> [[gnu::noinline]] auto LockedAccess(Args... args) {
    BoardLock lock;
    return Access(args...);
}

uint32_t LoadMem8(uint32_t addr) {
    return gSim.block ? LoadMemory(addr, 1) : 0;
}
uint32_t LoadMem16(uint32_t addr) {
    return gSim.block ? LoadMemory(addr & ~1u, 2) : 0;
}
void StoreMem8(uint32_t addr, uint32_t value) {
    if (gSim.block) StoreMemory(addr, 1, value);
}
void StoreMem16(uint32_t addr, uint32_t value) {
    if (gSim.block) StoreMemory(addr & ~1u, 2, value);
}
void StoreMem32(uint32_t addr, uint32_t value) {
    if (gSim.block) StoreMemory(addr & ~1u, 4, value);
}

uint32_t SimReadMem8(uint32_t addr) {
    return tBoardLockDepth ? LoadMem8(addr) : LockedAccess<LoadMem8>(addr);
}

// Serves 32-bit reads too (see the table).
uint32_t SimReadMem16(uint32_t addr) {
    return tBoardLockDepth ? LoadMem16(addr) : LockedAccess<LoadMem16>(addr);
}

void SimWriteMem8(uint32_t addr, uint32_t value) {
    tBoardLockDepth ? StoreMem8(addr, value) : LockedAccess<StoreMem8>(addr, value);
}

void SimWriteMem16(uint32_t addr, uint32_t value) {
    tBoardLockDepth ? StoreMem16(addr, value) : LockedAccess<StoreMem16>(addr, value);
}

void SimWriteMem32(uint32_t addr, uint32_t value) {
    tBoardLockDepth ? StoreMem32(addr, value) : LockedAccess<StoreMem32>(addr, value);
}

// An 8-bit fill writes count / 2 words holding the byte twice (an odd last
// byte is dropped), a 32-bit fill two words per value, low word first.
void SimFillMem8(uint32_t addr, uint32_t value, uint32_t count) {
    BoardLock lock;
    if (!gSim.block) return;
    IndirectWrite(addr, count / 2, static_cast<uint16_t>((value & 0xFF) * 0x0101));
}

void SimFillMem16(uint32_t addr, uint32_t value, uint32_t count) {
    BoardLock lock;
    if (!gSim.block) return;
    IndirectWrite(addr, count, static_cast<uint16_t>(value));
}

void SimFillMem32(uint32_t addr, uint32_t value, uint32_t count) {
    BoardLock lock;
    if (!gSim.block) return;
    IndirectWrite(addr, uint64_t{count} * 2, static_cast<uint16_t>(value >> 16));
}

// Fills `size` bytes with the data register's word over and over, low byte
// first: what every block read returns, whatever its unit. Copied in growing
// pieces of at most kRepeatPiece bytes, which stay in the cache.
constexpr size_t kRepeatPiece = 4096;
void RepeatWord(void* buffer, uint64_t size, uint16_t word) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    const uint8_t pair[2] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
    uint64_t filled = std::min<uint64_t>(size, 2);
    memcpy(out, pair, filled);
    while (filled < size) {
        const uint64_t piece = std::min({filled, uint64_t{kRepeatPiece}, size - filled});
        memcpy(out + filled, out, piece);
        filled += piece;
    }
}

// An 8-bit block moves count bytes as (count + 1) / 2 words.
void SimReadMemBlock8(uint32_t addr, uint8_t* buffer, uint32_t count) {
    BoardLock lock;
    if (!gSim.block || !buffer) return;
    RepeatWord(buffer, count, IndirectRead(addr, (uint64_t{count} + 1) / 2));
}

void SimReadMemBlock16(uint32_t addr, uint16_t* buffer, uint32_t count) {
    BoardLock lock;
    if (!gSim.block || !buffer) return;
    RepeatWord(buffer, uint64_t{count} * 2, IndirectRead(addr, count));
}

// Both halves of every element hold the word.
void SimReadMemBlock32(uint32_t addr, uint32_t* buffer, uint32_t count) {
    BoardLock lock;
    if (!gSim.block || !buffer) return;
    RepeatWord(buffer, uint64_t{count} * 4, IndirectRead(addr, uint64_t{count} * 2));
}

void SimWriteMemBlock8(uint32_t addr, const uint8_t* buffer, uint32_t count) {
    BoardLock lock;
    if (!gSim.block || !buffer || count == 0) return;
    // An odd count's last word carries the last byte alone: the byte after
    // the buffer is not read.
    const uint32_t lastEven = (count - 1) & ~1u;
    const uint16_t last = static_cast<uint16_t>(
        buffer[lastEven] | (lastEven + 1 < count ? buffer[lastEven + 1] << 8 : 0));
    IndirectWrite(addr, (uint64_t{count} + 1) / 2, last);
}

void SimWriteMemBlock16(uint32_t addr, const uint16_t* buffer, uint32_t count) {
    BoardLock lock;
    if (!gSim.block || !buffer || count == 0) return;
    IndirectWrite(addr, count, buffer[count - 1]);
}

void SimWriteMemBlock32(uint32_t addr, const uint32_t* buffer, uint32_t count) {
    BoardLock lock;
    if (!gSim.block || !buffer || count == 0) return;
    IndirectWrite(addr, uint64_t{count} * 2, static_cast<uint16_t>(buffer[count - 1] >> 16));
}

void SimWriteMemStream8(const uint8_t* buffer, uint32_t count) {
    SimWriteRegBurst8(kRegMemWritePort, buffer, count);
}
void SimWriteMemStream16(const uint16_t* buffer, uint32_t count) {
    SimWriteRegBurst16(kRegMemWritePort, buffer, count);
}
void SimWriteMemStream32(const uint32_t* buffer, uint32_t count) {
    SimWriteRegBurst32(kRegMemWritePort, buffer, count);
}

void SimWriteMemRect(const HalRect*, const void*) {}

uintptr_t SimAttach(uintptr_t base, bool detach) {
    ReleaseBlock();
    if (detach) return 0;
    if (base != 0) {
        gSim.block = reinterpret_cast<uint8_t*>(base);
    } else {
        const std::string name = halSimulatedBlockName(halBoardInstance());
        std::string error;
        // A board is shared only under its lock.
        if (SharedMemoryAttach(name.c_str(), kSimBlockSize, &gSim.mapping, &error) &&
            !halBoardLockReady(&error))
            SharedMemoryDetach(&gSim.mapping);
        if (gSim.mapping.base) {
            gSim.block = static_cast<uint8_t*>(gSim.mapping.base);
            halOnBoardLockLost(StopSharing);
        } else {
            LogMessage(kClassOut, "WARNING: %s; the simulated controller uses a private buffer.\n",
                       error.c_str());
            if (!UsePrivateBuffer()) return 0;
        }
    }
    BoardLock lock;
    if (LoadWord(kDataPort) == 0) memset(gSim.block, 0, kSimRegisterFileSize);
    return reinterpret_cast<uintptr_t>(gSim.block);
}

} // namespace

uint16_t halSimulatedStatus(uint32_t reg, uint16_t value) {
    return EmulateStatus(reg, value);
}

std::string halSimulatedBlockName(const char* board) {
    return std::string("/orven corp.") + (board ? board : "");
}

uint8_t* halSimulatedBlock() {
    return gSim.block;
}

bool halSimulatedBlockShared() {
    return gSim.block && gSim.block == gSim.mapping.base;
}

const HalTransport kSimulatedTransport = {
    .open = SimOpen,
    .initFromConfig = halInitFromConfig,
    .readReg8 = SimReadReg8,
    .readReg16 = SimReadReg16,
    .readReg32 = SimReadReg32,
    .writeReg8 = SimWriteReg8,
    .writeReg16 = SimWriteReg16,
    .writeReg32 = SimWriteReg32,
    .modifyReg16 = SimModifyReg16,
    .clearBitsReg16 = SimClearBitsReg16,
    .setBitsReg16 = SimSetBitsReg16,
    .readRegBurst8 = SimReadRegBurst8,
    .readRegBurst16 = SimReadRegBurst16,
    .readRegBurst32 = SimReadRegBurst32,
    .writeRegBurst8 = SimWriteRegBurst8,
    .writeRegBurst16 = SimWriteRegBurst16,
    .writeRegBurst32 = SimWriteRegBurst32,
    .waitRegBitsClear = SimWaitRegBitsClear,
    .waitRegBitsSet = SimWaitRegBitsSet,
    .readMem8 = SimReadMem8,
    .readMem16 = SimReadMem16,
    // A 32-bit read returns the 16-bit word at the even address.
    .readMem32 = SimReadMem16,
    .writeMem8 = SimWriteMem8,
    .writeMem16 = SimWriteMem16,
    .writeMem32 = SimWriteMem32,
    .fillMem8 = SimFillMem8,
    .fillMem16 = SimFillMem16,
    .fillMem32 = SimFillMem32,
    .readMemBlock8 = SimReadMemBlock8,
    .readMemBlock16 = SimReadMemBlock16,
    .readMemBlock32 = SimReadMemBlock32,
    .writeMemBlock8 = SimWriteMemBlock8,
    .writeMemBlock16 = SimWriteMemBlock16,
    .writeMemBlock32 = SimWriteMemBlock32,
    .writeMemStream8 = SimWriteMemStream8,
    .writeMemStream16 = SimWriteMemStream16,
    .writeMemStream32 = SimWriteMemStream32,
    .writeMemRect = SimWriteMemRect,
};

const HalWindowAttach kSimulatedAttach = {SimAttach};
