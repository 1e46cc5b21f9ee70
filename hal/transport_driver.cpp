// The kernel-driver transport: a PCI evaluation board whose driver maps the
// board's window into the process. Registers go through the controller's
// index/data interface in the window, display memory through its indirect
// memory registers; every slot holds the board lock for its whole access.
#include <cstdlib>

#include "hal/config_block.h"
#include "hal/controller_registers.h"
#include "hal/hal_transport.h"
#include "hal/indirect_memory.h"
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

uint32_t LoadRegister(uint32_t reg) {
    SetIndex(reg | kIndexRead);
    const uint32_t value = LoadData();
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

// A board that keeps the interface busy past the limit is not answering: the
// operation says so once and stops.
bool MemoryStaysBusy() {
    LogMessage(kClassErr, "ERROR: Kernel Driver: the display memory interface stays busy.\n");
    return false;
}

using Memory = IndirectMemory<LoadRegister, StoreRegister, MemoryStaysBusy>;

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
    .readMem8 = Memory::ReadMem8,
    .readMem16 = Memory::ReadMem16,
    .readMem32 = Memory::ReadMem32,
    .writeMem8 = Memory::WriteMem8,
    .writeMem16 = Memory::WriteMem16,
    .writeMem32 = Memory::WriteMem32,
    .fillMem8 = Memory::FillMem8,
    .fillMem16 = Memory::FillMem16,
    .fillMem32 = Memory::FillMem32,
    .readMemBlock8 = Memory::ReadMemBlock8,
    .readMemBlock16 = Memory::ReadMemBlock16,
    .readMemBlock32 = Memory::ReadMemBlock32,
    .writeMemBlock8 = Memory::WriteMemBlock8,
    .writeMemBlock16 = Memory::WriteMemBlock16,
    .writeMemBlock32 = Memory::WriteMemBlock32,
    .writeMemStream8 = WriteStream<uint8_t>,
    .writeMemStream16 = WriteStream<uint16_t>,
    .writeMemStream32 = WriteStream<uint32_t>,
};

constinit const HalWindowAttach kDriverAttach = {Attach};
