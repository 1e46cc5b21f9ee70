// The I2C-register transports of both USB adapter boards: the controller's
// registers reached as an I2C slave of the adapter's I2C master (16-bit
// registers, a 16-bit register index, both big-endian on the bus). Display
// memory is not reachable this way; those slots do nothing.
#include <cstring>
#include <vector>

#include "hal/config_block.h"
#include "hal/hal.h"
#include "hal/hal_transport.h"
#include "hal/i2c_master.h"
#include "hal/transport_usb.h"

namespace {

// A register access does not poll the master: the start is folded into the
// byte that follows it, the stop into the last byte.
constexpr uint32_t kControlStartBefore = 3;
constexpr uint32_t kControlStopAfter = 1;

enum I2cBoard { kIndirectBoard, kMddiBoard, kI2cBoards };
// The 7-bit slave address of the controller on each board, copied at open.
constinit uint32_t gDeviceId[kI2cBoards] = {};

void SendByte(uint32_t control, uint32_t byte) {
    i2cMasterPut(kI2cMasterControl, control);
    i2cMasterPut(kI2cMasterSend, byte & 0xFF);
    i2cMasterPut(kI2cMasterCommand, kI2cCommandSend);
}

uint8_t ReceiveByte(bool last) {
    i2cMasterPut(kI2cMasterControl, last ? kControlStopAfter : kI2cControlNone);
    i2cMasterPut(kI2cMasterCommand, last ? kI2cCommandReceiveLast : kI2cCommandReceive);
    return static_cast<uint8_t>(i2cMasterGet(kI2cMasterReceived));
}

// Start, the device address and the register index; a read sets bit 0 of
// the index and restarts with the read form of the address.
void Address(uint32_t device, uint32_t reg, bool read) {
    SendByte(kControlStartBefore, device * 2);
    SendByte(kI2cControlNone, reg >> 8);
    SendByte(kI2cControlNone, (reg & 0xFF) | (read ? 1 : 0));
    if (read) SendByte(kControlStartBefore, device * 2 + 1);
}

// One transaction of `count` bytes starting at `reg`; the last byte carries
// the stop.
void ReadBytes(uint32_t device, uint32_t reg, uint8_t* bytes, uint32_t count) {
    if (count == 0) return;
    Address(device, reg, true);
    for (uint32_t i = 0; i < count; ++i)
        bytes[i] = ReceiveByte(i + 1 == count);
}

void WriteBytes(uint32_t device, uint32_t reg, const uint8_t* bytes, uint32_t count) {
    if (count == 0) return;
    Address(device, reg, false);
    for (uint32_t i = 0; i < count; ++i)
        SendByte(i + 1 == count ? kControlStopAfter : kI2cControlNone, bytes[i]);
}

template <I2cBoard Board> struct I2cRegisters {
    static uint32_t Open() {
        const uint32_t opened = kUsbIndirectTransport.open();
        if (opened != 0) gDeviceId[Board] = gHclData.i2cDeviceId;
        return opened;
    }
    static uint32_t Read16Unlocked(uint32_t reg) {
        uint8_t bytes[2];
        ReadBytes(gDeviceId[Board], reg, bytes, 2);
        return static_cast<uint32_t>(bytes[0] << 8 | bytes[1]);
    }
    static void Write16Unlocked(uint32_t reg, uint32_t value) {
        const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
        WriteBytes(gDeviceId[Board], reg, bytes, 2);
    }
    static uint32_t Read16(uint32_t reg) {
        BoardLock lock;
        return Read16Unlocked(reg);
    }
    static uint32_t Read8(uint32_t reg) {
        const uint32_t word = Read16(reg & ~1u);
        return (reg & 1) != 0 ? word >> 8 : word & 0xFF;
    }
    static void Write16(uint32_t reg, uint32_t value) {
        BoardLock lock;
        Write16Unlocked(reg, value);
    }
    static void Write8(uint32_t reg, uint32_t value) {
        BoardLock lock;
        const uint32_t even = reg & ~1u;
        const uint32_t word = Read16Unlocked(even);
        const uint32_t byte = value & 0xFF;
        Write16Unlocked(even,
                        (reg & 1) != 0 ? (word & 0x00FF) | byte << 8 : (word & 0xFF00) | byte);
    }
    static uint32_t Modify(uint32_t reg, uint32_t clearMask, uint32_t set) {
        BoardLock lock;
        const uint32_t value = ((Read16Unlocked(reg) & ~clearMask) | set) & 0xFFFF;
        Write16Unlocked(reg, value);
        return value;
    }
    static uint32_t ClearBits(uint32_t reg, uint32_t bits) { return Modify(reg, bits, 0); }
    static uint32_t SetBits(uint32_t reg, uint32_t bits) { return Modify(reg, 0, bits); }

    static void ReadBurst8(uint32_t reg, uint8_t* buffer, uint32_t count) {
        if (buffer == nullptr) return;
        BoardLock lock;
        ReadBytes(gDeviceId[Board], reg, buffer, count);
    }
    static uint32_t WriteBurst8(uint32_t reg, const uint8_t* buffer, uint32_t count) {
        if (buffer == nullptr) return 0;
        BoardLock lock;
        WriteBytes(gDeviceId[Board], reg, buffer, count);
        return 1;
    }
    // 16-bit values travel high byte first.
    static void ReadBurst16(uint32_t reg, uint16_t* buffer, uint32_t count) {
        if (buffer == nullptr || count == 0) return;
        BoardLock lock;
        std::vector<uint8_t> bytes(2 * static_cast<size_t>(count));
        ReadBytes(gDeviceId[Board], reg, bytes.data(), 2 * count);
        for (uint32_t i = 0; i < count; ++i)
            buffer[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    }
    static uint32_t WriteBurst16(uint32_t reg, const uint16_t* buffer, uint32_t count) {
        if (buffer == nullptr) return 0;
        BoardLock lock;
        std::vector<uint8_t> bytes(2 * static_cast<size_t>(count));
        for (uint32_t i = 0; i < count; ++i) {
            bytes[2 * i] = static_cast<uint8_t>(buffer[i] >> 8);
            bytes[2 * i + 1] = static_cast<uint8_t>(buffer[i]);
        }
        WriteBytes(gDeviceId[Board], reg, bytes.data(), 2 * count);
        return 1;
    }
    static uint32_t WaitClear(uint32_t reg, uint32_t mask, uint32_t pollMs, uint32_t timeoutMs) {
        return usbWaitRegBits(Read16, reg, mask, false, pollMs, timeoutMs);
    }
    static uint32_t WaitSet(uint32_t reg, uint32_t mask, uint32_t pollMs, uint32_t timeoutMs) {
        return usbWaitRegBits(Read16, reg, mask, true, pollMs, timeoutMs);
    }

    // 32-bit accesses are 16-bit accesses.
    static constexpr HalTransport Table() {
        return {
            .open = Open,
            .initFromConfig = halInitFromConfig,
            .readReg8 = Read8,
            .readReg16 = Read16,
            .readReg32 = Read16,
            .writeReg8 = Write8,
            .writeReg16 = Write16,
            .writeReg32 = Write16,
            .modifyReg16 = Modify,
            .clearBitsReg16 = ClearBits,
            .setBitsReg16 = SetBits,
            .readRegBurst8 = ReadBurst8,
            .readRegBurst16 = ReadBurst16,
            .writeRegBurst8 = WriteBurst8,
            .writeRegBurst16 = WriteBurst16,
            .waitRegBitsClear = WaitClear,
            .waitRegBitsSet = WaitSet,
        };
    }
};

} // namespace

constinit const HalTransport kI2cRegisterIndTransport = I2cRegisters<kIndirectBoard>::Table();
constinit const HalTransport kI2cRegisterMddiTransport = I2cRegisters<kMddiBoard>::Table();

// The command layer keeps the 8-bit form; the transport sends device x 2.
void halI2cSetSlave(uint32_t device) {
    const I2cBoard board =
        (gHclData.halFlags & hxfINTERFACE_MDDI) != 0 ? kMddiBoard : kIndirectBoard;
    gDeviceId[board] = (device & 0xFF) >> 1;
}
