// The kernel-driver transport: a PCI evaluation board whose driver maps the
// board's window into the process. Registers go through the controller's
// index/data interface in the window, display memory through its indirect
// memory registers; every slot holds the board lock for its whole access.
#include <algorithm>
#include <cstdlib>

#include "hal/config_block.h"
#include "hal/controller_registers.h"
#include "hal/hal_transport.h"
#include "hal/timing.h"
#include "hal/transport_driver.h"
#include "platform/driver_device.h"
#include "shell/output.h"

namespace {

// Control codes of the board's driver.
constexpr uint32_t kCtlMapPhysical = 0x42408;  // physical address, length -> address
constexpr uint32_t kCtlMapPciWindow = 0x42404; // window index -> address, -, size
constexpr uint32_t kCtlUnmap = 0x4240C;        // address
constexpr uint32_t kCtlReleaseIrq = 0x42414;   // interrupt registration record
constexpr uint32_t kCtlBoardId = 0x4242C;      // answer not used
constexpr uint32_t kCtlMapPciWindowFirst = 0x42434;

constexpr int kWindowTableEntries = 6; // one per PCI base-address register
constexpr uint32_t kPhysicalMapLength = 0x200000;
constexpr uint32_t kDefaultWindowSize = 0x400000;
constexpr long kShortAnswer = 8; // an answer this short carries no window size
constexpr size_t kIrqRecordBytes = 168;
constexpr uint32_t kIndexRegisterOffset = 0;
constexpr uint32_t kDataRegisterOffset = 6;
constexpr uint32_t kOpenDataRegisterOffset = 0x200004;
constexpr uint32_t kIndexRead = 1; // an index with bit 0 set starts a read
constexpr uint32_t kRegWordMask = 0xFFFE;
// The memory interface answers within microseconds; a board that keeps it
// busy this long is not answering (the USB and MDDI transports wait as long).
constexpr uint32_t kMemPollLimitMs = 5000;

struct DriverState {
    const DriverDevice* device = &kDriverDeviceLinux;
    bool exitHookRegistered = false;
    bool open = false;
    bool irqRegistered = false; // interrupt delivery is never registered
    uint32_t windowTable[kWindowTableEntries] = {};
    uintptr_t base = 0;                            // the attached window, 0 when none
    uint32_t indexRegister = kIndexRegisterOffset; // offsets in the window
    uint32_t dataRegister = kDataRegisterOffset;
};
DriverState gDriver;

void ExitHook() {
    driverClose();
}

bool OpenDevice() {
    gDriver.open = gDriver.device->open();
    return gDriver.open;
}

// Maps PCI window 0 with `code`: the answer is the address, a word the
// program does not use, and the window size.
bool MapPciWindow(uint32_t code, uint32_t* size) {
    const uint32_t index = 0;
    uint32_t answer[3] = {};
    const long length = gDriver.device->control(code, &index, sizeof index, answer, sizeof answer);
    if (length == kDriverControlFailed) return false;
    gDriver.windowTable[0] = answer[0];
    if (length > kShortAnswer) *size = answer[2];
    return true;
}

// Maps `physicalBase`; the first attempt asks for the address of table
// entry 0, the second for the whole table.
bool MapPhysical(uint32_t physicalBase, bool wholeTable) {
    uint32_t request[3] = {physicalBase, kPhysicalMapLength, 0};
    const size_t answerBytes = wholeTable ? sizeof gDriver.windowTable : sizeof(uint32_t);
    return gDriver.device->control(kCtlMapPhysical, request, sizeof request, gDriver.windowTable,
                                   answerBytes) != kDriverControlFailed;
}

uint32_t OpenSlot() {
    DriverWindow window;
    if (!driverOpen(gHclData.physBaseAddress, &window)) return 0;
    gDriver.base = window.base;
    gDriver.indexRegister = kIndexRegisterOffset;
    gDriver.dataRegister = kOpenDataRegisterOffset;
    return 1;
}

uintptr_t Attach(uintptr_t base, bool detach) {
    gDriver.base = detach ? 0 : base;
    gDriver.indexRegister = kIndexRegisterOffset;
    gDriver.dataRegister = kDataRegisterOffset;
    return gDriver.base;
}

// ---- The index/data interface ------------------------------------------------

void SetIndex(uint32_t index) {
    gDriver.device->write(gDriver.indexRegister, index, 16);
}
uint16_t LoadData() {
    return static_cast<uint16_t>(gDriver.device->read(gDriver.dataRegister, 16));
}
void StoreData(uint32_t value) {
    gDriver.device->write(gDriver.dataRegister, value & 0xFFFF, 16);
}
// Ends every access: the index register is read back and the value ignored.
void ReadBackIndex() {
    gDriver.device->read(gDriver.indexRegister, 16);
}

uint16_t LoadRegister(uint32_t reg) {
    SetIndex(reg | kIndexRead);
    const uint16_t value = LoadData();
    ReadBackIndex();
    return value;
}
// An odd index would start a read: the word's even index selects it.
void StoreRegister(uint32_t reg, uint32_t value) {
    SetIndex(reg & kRegWordMask);
    StoreData(value);
    ReadBackIndex();
}

uint32_t ReadReg16(uint32_t reg) {
    BoardLock lock;
    return LoadRegister(reg);
}
uint32_t ReadReg8(uint32_t reg) {
    const uint32_t word = ReadReg16(reg);
    return (reg & 1) ? word >> 8 : word & 0xFF;
}
void WriteReg16(uint32_t reg, uint32_t value) {
    BoardLock lock;
    StoreRegister(reg, value);
}
void WriteReg8(uint32_t reg, uint32_t value) {
    BoardLock lock;
    const uint32_t word = LoadRegister(reg);
    const uint32_t byte = value & 0xFF;
    StoreRegister(reg, (reg & 1) ? (word & 0x00FF) | byte << 8 : (word & 0xFF00) | byte);
}
uint32_t ModifyReg16(uint32_t reg, uint32_t clearMask, uint32_t setBits) {
    BoardLock lock;
    const uint32_t value = ((LoadRegister(reg) & ~clearMask) | setBits) & 0xFFFF;
    StoreRegister(reg, value);
    return value;
}
uint32_t ClearBitsReg16(uint32_t reg, uint32_t bits) {
    return ModifyReg16(reg, bits, 0);
}
uint32_t SetBitsReg16(uint32_t reg, uint32_t bits) {
    return ModifyReg16(reg, 0, bits);
}

template <typename T> void ReadRegBurst(uint32_t reg, T* buffer, uint32_t count) {
    if (buffer == nullptr) return;
    BoardLock lock;
    SetIndex(reg | kIndexRead);
    for (uint32_t i = 0; i < count; ++i)
        buffer[i] = LoadData();
    ReadBackIndex();
}
// 8-bit values are zero-extended, 32-bit ones cut to the register's 16 bits.
template <typename T> void StoreBurst(uint32_t reg, const T* buffer, uint32_t count) {
    SetIndex(reg & kRegWordMask);
    for (uint32_t i = 0; i < count; ++i)
        StoreData(buffer[i]);
    ReadBackIndex();
}
template <typename T> uint32_t WriteRegBurst(uint32_t reg, const T* buffer, uint32_t count) {
    if (buffer == nullptr) return 0;
    BoardLock lock;
    StoreBurst(reg, buffer, count);
    return 1;
}
template <typename T> void WriteStream(const T* buffer, uint32_t count) {
    WriteRegBurst(kRegMemWritePort, buffer, count);
}

// With a poll interval the lock is released between reads, so another
// process can change the bits; without one the reads run under the lock.
template <typename Done>
uint32_t WaitReg(uint32_t reg, uint32_t pollMs, uint32_t timeoutMs, Done done) {
    const uint32_t start = halGetTickMs();
    if (pollMs != 0) {
        for (;;) {
            if (done(ReadReg16(reg))) return 1;
            if (halGetTickMs() - start >= timeoutMs) return 0;
            halSleepMs(pollMs);
        }
    }
    BoardLock lock;
    for (;;) {
        if (done(LoadRegister(reg))) return 1;
        if (halGetTickMs() - start >= timeoutMs) return 0;
    }
}
uint32_t WaitRegBitsClear(uint32_t reg, uint32_t mask, uint32_t pollMs, uint32_t timeoutMs) {
    return WaitReg(reg, pollMs, timeoutMs, [mask](uint32_t v) { return (v & mask) == 0; });
}
uint32_t WaitRegBitsSet(uint32_t reg, uint32_t mask, uint32_t pollMs, uint32_t timeoutMs) {
    return WaitReg(reg, pollMs, timeoutMs, [mask](uint32_t v) { return (v & mask) != 0; });
}

// ---- Display memory through the indirect memory registers ---------------------

// Polls the status register until `busy` is clear. A board that never
// clears it is reported once per operation, which then stops.
bool AwaitMemory(uint32_t busy) {
    SetIndex(kRegMemStatus | kIndexRead);
    bool ready = (LoadData() & busy) == 0;
    const uint32_t start = halGetTickMs();
    while (!ready && halGetTickMs() - start < kMemPollLimitMs)
        ready = (LoadData() & busy) == 0;
    ReadBackIndex();
    if (!ready)
        LogMessage(kClassErr, "ERROR: Kernel Driver: the display memory interface stays busy.\n");
    return ready;
}

// The word at `addr` (even); false when the interface did not answer.
bool LoadMemWord(uint32_t addr, uint16_t* word) {
    StoreRegister(kRegMemAddressHigh, addr >> 16);
    StoreRegister(kRegMemAddressLow, (addr & 0xFFFF) | 1);
    if (!AwaitMemory(kMemStatusReadBusy)) return false;
    *word = LoadRegister(kRegMemData);
    return true;
}
bool StoreMemWord(uint32_t addr, uint32_t word) {
    StoreRegister(kRegMemAddressHigh, addr >> 16);
    StoreRegister(kRegMemAddressLow, addr & kRegWordMask);
    StoreRegister(kRegMemData, word);
    return AwaitMemory(kMemStatusWriteBusy);
}

uint16_t MemWord(uint32_t addr) {
    uint16_t word = 0;
    LoadMemWord(addr & ~1u, &word);
    return word;
}
// Replaces one byte of its word, leaving the other as the memory holds it.
bool StoreMemByte(uint32_t addr, uint32_t value) {
    uint16_t word = 0;
    if (!LoadMemWord(addr & ~1u, &word)) return false;
    const uint32_t byte = value & 0xFF;
    return StoreMemWord(addr & ~1u,
                        (addr & 1) ? (word & 0x00FF) | byte << 8 : (word & 0xFF00) | byte);
}

uint32_t ReadMem8(uint32_t addr) {
    BoardLock lock;
    const uint16_t word = MemWord(addr);
    return (addr & 1) ? word >> 8 : word & 0xFF;
}
uint32_t ReadMem16(uint32_t addr) {
    BoardLock lock;
    return MemWord(addr);
}
uint32_t ReadMem32(uint32_t addr) {
    BoardLock lock;
    const uint32_t low = MemWord(addr);
    return low | uint32_t{MemWord(addr + 2)} << 16;
}
void WriteMem8(uint32_t addr, uint32_t value) {
    BoardLock lock;
    StoreMemByte(addr, value);
}
void WriteMem16(uint32_t addr, uint32_t value) {
    BoardLock lock;
    StoreMemWord(addr & ~1u, value);
}
void WriteMem32(uint32_t addr, uint32_t value) {
    BoardLock lock;
    if (StoreMemWord(addr & ~1u, value & 0xFFFF)) StoreMemWord((addr & ~1u) + 2, value >> 16);
}

// Exactly `count` bytes from `byteAt(i)` at `addr`: whole words where both
// bytes are the caller's, and a byte of its word where only one is.
template <typename ByteAt> void StoreBytes(uint32_t addr, uint32_t count, ByteAt byteAt) {
    uint32_t i = 0;
    if ((addr & 1) && count > 0) {
        if (!StoreMemByte(addr, byteAt(0))) return;
        i = 1;
    }
    for (; i + 1 < count; i += 2)
        if (!StoreMemWord(addr + i, byteAt(i) | byteAt(i + 1) << 8)) return;
    if (i < count) StoreMemByte(addr + i, byteAt(i));
}
// 16-bit units at `addr` (even), each its own word.
template <typename WordAt> void StoreWords(uint32_t addr, uint64_t count, WordAt wordAt) {
    for (uint64_t i = 0; i < count; ++i)
        if (!StoreMemWord(static_cast<uint32_t>(addr + 2 * i), wordAt(i))) return;
}

void FillMem8(uint32_t addr, uint32_t value, uint32_t count) {
    BoardLock lock;
    StoreBytes(addr, count, [value](uint32_t) { return value & 0xFF; });
}
void FillMem16(uint32_t addr, uint32_t value, uint32_t count) {
    BoardLock lock;
    StoreWords(addr & ~1u, count, [value](uint64_t) { return value & 0xFFFF; });
}
void FillMem32(uint32_t addr, uint32_t value, uint32_t count) {
    BoardLock lock;
    StoreWords(addr & ~1u, uint64_t{count} * 2,
               [value](uint64_t i) { return (i & 1) ? value >> 16 : value & 0xFFFF; });
}
void WriteMemBlock8(uint32_t addr, const uint8_t* buffer, uint32_t count) {
    if (buffer == nullptr) return;
    BoardLock lock;
    StoreBytes(addr, count, [buffer](uint32_t i) { return uint32_t{buffer[i]}; });
}
void WriteMemBlock16(uint32_t addr, const uint16_t* buffer, uint32_t count) {
    if (buffer == nullptr) return;
    BoardLock lock;
    StoreWords(addr & ~1u, count, [buffer](uint64_t i) { return uint32_t{buffer[i]}; });
}
void WriteMemBlock32(uint32_t addr, const uint32_t* buffer, uint32_t count) {
    if (buffer == nullptr) return;
    BoardLock lock;
    StoreWords(addr & ~1u, uint64_t{count} * 2, [buffer](uint64_t i) {
        return (i & 1) ? buffer[i / 2] >> 16 : buffer[i / 2] & 0xFFFF;
    });
}

// Words read in turn into `store(i, word)`; false once the interface stops
// answering (the rest of the caller's buffer is then cleared by the caller).
template <typename Store> bool LoadWords(uint32_t addr, uint64_t count, Store store) {
    for (uint64_t i = 0; i < count; ++i) {
        uint16_t word = 0;
        if (!LoadMemWord(static_cast<uint32_t>(addr + 2 * i), &word)) return false;
        store(i, word);
    }
    return true;
}

// Exactly `count` bytes, never one past the caller's buffer.
void ReadMemBlock8(uint32_t addr, uint8_t* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return;
    BoardLock lock;
    std::fill(buffer, buffer + count, 0);
    uint32_t i = 0;
    uint16_t word = 0;
    if (addr & 1) {
        if (!LoadMemWord(addr & ~1u, &word)) return;
        buffer[0] = static_cast<uint8_t>(word >> 8);
        i = 1;
    }
    const uint32_t pairs = (count - i) / 2;
    if (!LoadWords(addr + i, pairs, [&](uint64_t k, uint16_t word) {
            buffer[i + 2 * k] = static_cast<uint8_t>(word);
            buffer[i + 2 * k + 1] = static_cast<uint8_t>(word >> 8);
        }))
        return;
    i += 2 * pairs;
    if (i < count && LoadMemWord(addr + i, &word)) buffer[i] = static_cast<uint8_t>(word);
}
void ReadMemBlock16(uint32_t addr, uint16_t* buffer, uint32_t count) {
    if (buffer == nullptr) return;
    BoardLock lock;
    std::fill(buffer, buffer + count, 0);
    LoadWords(addr & ~1u, count, [buffer](uint64_t i, uint16_t word) { buffer[i] = word; });
}
void ReadMemBlock32(uint32_t addr, uint32_t* buffer, uint32_t count) {
    if (buffer == nullptr) return;
    BoardLock lock;
    std::fill(buffer, buffer + count, 0);
    LoadWords(addr & ~1u, uint64_t{count} * 2, [buffer](uint64_t i, uint16_t word) {
        buffer[i / 2] |= uint32_t{word} << (16 * (i & 1));
    });
}

} // namespace

bool driverOpen(uint32_t physicalBase, DriverWindow* window) {
    if (!gDriver.exitHookRegistered) {
        gDriver.exitHookRegistered = true;
        atexit(ExitHook);
    }
    const DriverDevice& device = *gDriver.device;
    uint32_t size = kDefaultWindowSize;

    device.pinToFirstCpu();
    if (!OpenDevice()) return false;
    uint32_t unused = 0;
    uint32_t boardId = 0;
    device.control(kCtlBoardId, &unused, sizeof unused, &boardId, sizeof boardId);
    bool mapped = physicalBase == 0 ? MapPciWindow(kCtlMapPciWindowFirst, &size)
                                    : MapPhysical(physicalBase, false);
    if (!mapped) {
        driverClose();
        size = kDefaultWindowSize;
        mapped = OpenDevice() && (physicalBase == 0 ? MapPciWindow(kCtlMapPciWindow, &size)
                                                    : MapPhysical(physicalBase, true));
    }

    uintptr_t base = 0;
    if (mapped && gDriver.windowTable[0] != 0) base = device.window(gDriver.windowTable[0], size);
    if (base == 0) {
        gDriver.windowTable[0] = 0;
        return false;
    }
    window->base = base;
    window->size = size;
    return true;
}

void driverClose() {
    if (!gDriver.open) return;
    gDriver.open = false;
    const DriverDevice& device = *gDriver.device;
    if (gDriver.irqRegistered) {
        uint8_t record[kIrqRecordBytes] = {};
        uint32_t answer = 0;
        device.control(kCtlReleaseIrq, record, sizeof record, &answer, sizeof answer);
        gDriver.irqRegistered = false;
    }
    for (uint32_t& entry : gDriver.windowTable) {
        device.control(kCtlUnmap, &entry, sizeof entry, nullptr, 0);
        entry = 0;
    }
    device.close();
    gDriver.base = 0;
}

void driverUseDevice(const DriverDevice* device) {
    driverClose();
    gDriver.device = device != nullptr ? device : &kDriverDeviceLinux;
}

bool driverWindowActive(uintptr_t handle) {
    return handle != 0 && handle == gDriver.base;
}

uint32_t driverWindowRead(uint32_t offset, int bits) {
    return gDriver.device->read(offset, bits);
}

void driverWindowWrite(uint32_t offset, uint32_t value, int bits) {
    gDriver.device->write(offset, value, bits);
}

constinit const HalTransport kDriverTransport = {
    .open = OpenSlot,
    .initFromConfig = halInitFromConfig,
    .readReg8 = ReadReg8,
    .readReg16 = ReadReg16,
    .readReg32 = ReadReg16,
    .writeReg8 = WriteReg8,
    .writeReg16 = WriteReg16,
    .writeReg32 = WriteReg16,
    .modifyReg16 = ModifyReg16,
    .clearBitsReg16 = ClearBitsReg16,
    .setBitsReg16 = SetBitsReg16,
    .readRegBurst16 = ReadRegBurst<uint16_t>,
    .readRegBurst32 = ReadRegBurst<uint32_t>,
    .writeRegBurst8 = WriteRegBurst<uint8_t>,
    .writeRegBurst16 = WriteRegBurst<uint16_t>,
    .writeRegBurst32 = WriteRegBurst<uint32_t>,
    .waitRegBitsClear = WaitRegBitsClear,
    .waitRegBitsSet = WaitRegBitsSet,
    .readMem8 = ReadMem8,
    .readMem16 = ReadMem16,
    .readMem32 = ReadMem32,
    .writeMem8 = WriteMem8,
    .writeMem16 = WriteMem16,
    .writeMem32 = WriteMem32,
    .fillMem8 = FillMem8,
    .fillMem16 = FillMem16,
    .fillMem32 = FillMem32,
    .readMemBlock8 = ReadMemBlock8,
    .readMemBlock16 = ReadMemBlock16,
    .readMemBlock32 = ReadMemBlock32,
    .writeMemBlock8 = WriteMemBlock8,
    .writeMemBlock16 = WriteMemBlock16,
    .writeMemBlock32 = WriteMemBlock32,
    .writeMemStream8 = WriteStream<uint8_t>,
    .writeMemStream16 = WriteStream<uint16_t>,
    .writeMemStream32 = WriteStream<uint32_t>,
};

constinit const HalWindowAttach kDriverAttach = {Attach};
