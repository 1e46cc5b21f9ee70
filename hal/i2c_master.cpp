// The adapter's I2C master driven step by step: each step writes the master's
// registers and polls its status, so a transaction is a start, bytes and a
// stop with the status telling which step failed.
#include "hal/i2c_master.h"

#include <iterator>

#include "hal/config_block.h"
#include "hal/hal.h"
#include "hal/hal_transport.h"
#include "hal/transport_usb.h"

namespace {

constexpr uint32_t kMasterConfigBits = 0xC0;
constexpr uint32_t kCamPageSelect = 0xFE;
constexpr uint32_t kCamPageRegisters = 0x7F;
constexpr uint32_t kCamNoPage = ~0u;
// Page 1's registers that reach the sensor.
constexpr uint32_t kCamSensorIndex = 0x80;
constexpr uint32_t kCamSensorData = 0x82;
constexpr uint32_t kCamSensorCommand = 0x86;
constexpr uint32_t kCamSensorMarker = 0xAA;
constexpr uint32_t kCamSensorReadCommand = 0x82A1;
constexpr uint32_t kCamSensorWriteCommand = 0x20A2;

struct I2cMasterState {
    uint32_t offset = 0;
    uint32_t status = kI2cOk;
};
constinit I2cMasterState gI2c;

bool Fail(uint32_t status) {
    gI2c.status = status;
    return false;
}

// Polls the status until `bits` are all set (set true) or all clear.
bool WaitStatus(uint32_t bits, bool set) {
    const uint32_t start = halGetTickMs();
    for (;;) {
        const uint32_t status = i2cMasterGet(kI2cMasterStatus) & bits;
        if (set ? status == bits : status == 0) return true;
        if (halGetTickMs() - start >= kI2cWaitMs) return false;
    }
}

bool Idle() {
    return WaitStatus(kI2cIdle, true) && WaitStatus(kI2cIdleLine, true);
}

bool Command(uint32_t control, uint32_t command) {
    i2cMasterPut(kI2cMasterControl, control);
    i2cMasterPut(kI2cMasterCommand, command);
    return WaitStatus(kI2cBusy, false);
}

bool Start() {
    gI2c.status = kI2cOk;
    if (!gUsbAdapter.open) return Fail(kI2cBusError);
    if ((i2cMasterGet(kI2cMasterStatus) & kI2cHeld) == 0 && !WaitStatus(kI2cIdle, true))
        return Fail(kI2cBusError);
    if (!WaitStatus(kI2cIdleLine, true)) return Fail(kI2cBusError);
    if (!Command(kI2cControlStart, kI2cCommandSend)) return Fail(kI2cBusError);
    return true;
}

bool Send(uint32_t byte) {
    i2cMasterPut(kI2cMasterSend, byte & 0xFF);
    if (!Command(kI2cControlNone, kI2cCommandSend)) return Fail(kI2cBusError);
    if (i2cMasterGet(kI2cMasterStatus) & kI2cNoAck) return Fail(kI2cNoAckData);
    return true;
}

bool Receive(bool last, uint8_t* byte) {
    if (!Command(kI2cControlNone, last ? kI2cCommandReceiveLast : kI2cCommandReceive))
        return Fail(kI2cBusError);
    *byte = static_cast<uint8_t>(i2cMasterGet(kI2cMasterReceived));
    return true;
}

bool Stop() {
    if (!gUsbAdapter.open) return Fail(kI2cBusError);
    if ((i2cMasterGet(kI2cMasterStatus) & kI2cHeld) != 0 &&
        !Command(kI2cControlStop, kI2cCommandSend))
        return Fail(kI2cBusError);
    if (!Idle()) return Fail(kI2cBusError);
    return true;
}

// The address byte: a device that does not answer it is status 2.
bool SendAddress(uint32_t address) {
    if (Send(address)) return true;
    if (gI2c.status == kI2cNoAckData) gI2c.status = kI2cNoAckAddress;
    return false;
}

bool ReceiveAll(uint8_t* buffer, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (!Receive(i + 1 == count, &buffer[i])) return false;
    return true;
}

// A failed step still ends the transaction with a stop, so the bus is left
// free; the stop's own failure is reported only when the steps succeeded.
uint32_t Finish(bool ok) {
    const uint32_t status = gI2c.status;
    const bool stopped = Stop();
    if (!ok) gI2c.status = status;
    return ok && stopped ? 1 : 0;
}

bool MddiBoard() {
    return (gHclData.halFlags & hxfINTERFACE_MDDI) != 0;
}

const HalTransport& HostTransport() {
    return MddiBoard() ? kI2cRegisterMddiTransport : kI2cRegisterIndTransport;
}

} // namespace

uint32_t i2cBoardMasterOffset() {
    return MddiBoard() ? kI2cMasterMddiBoard : kI2cMasterIndirectBoard;
}

void i2cMasterPut(uint32_t reg, uint32_t value) {
    if (!gUsbAdapter.open) return;
    BoardLock lock;
    usbWrite(gI2c.offset + reg, 2, gUsbAdapter.mode, value);
}

uint32_t i2cMasterGet(uint32_t reg) {
    if (!gUsbAdapter.open) return 0;
    BoardLock lock;
    return usbRead(gI2c.offset + reg, 2, gUsbAdapter.mode);
}

void halI2cSelectMaster(uint32_t masterOffset) {
    gI2c.status = kI2cOk;
    gI2c.offset = masterOffset;
    BoardLock lock;
    const uint32_t config = i2cMasterGet(kI2cMasterStatus);
    i2cMasterPut(kI2cMasterStatus, config | gHclData.i2cDataRate << 8 | kMasterConfigBits);
}

uint32_t halI2cStatus() {
    return gI2c.status;
}

uint32_t halI2cWrite(uint32_t device, const uint8_t* bytes, uint32_t count) {
    if (!Start()) return 0;
    bool ok = SendAddress(device & 0xFF);
    for (uint32_t i = 0; ok && i < count; ++i)
        ok = Send(bytes[i]);
    return Finish(ok);
}

uint32_t halI2cRead(uint32_t device, uint8_t* buffer, uint32_t count) {
    if (!Start()) return 0;
    return Finish(SendAddress((device | 1) & 0xFF) && ReceiveAll(buffer, count));
}

uint32_t halI2cReadAt(uint32_t device, uint32_t subAddress, uint8_t* buffer, uint32_t count,
                      bool repeatedStart) {
    if (!Start()) return 0;
    bool ok = SendAddress(device & 0xFF) && Send(subAddress);
    if (ok && !repeatedStart) ok = Stop();
    ok = ok && Start() && SendAddress((device | 1) & 0xFF) && ReceiveAll(buffer, count);
    return Finish(ok);
}

uint32_t halCamSelectPage(uint32_t device, uint32_t reg) {
    const uint8_t bytes[2] = {kCamPageSelect, static_cast<uint8_t>((reg >> 7) & kCamPageRegisters)};
    return halI2cWrite(device, bytes, 2);
}

uint32_t halCamCtrlRead(uint32_t device, uint32_t reg, uint16_t* value) {
    uint8_t bytes[2] = {};
    const uint32_t ok = halCamSelectPage(device, reg) &&
                        halI2cReadAt(device, (reg & kCamPageRegisters) * 2, bytes, 2, true);
    *value = static_cast<uint16_t>(bytes[1] << 8 | bytes[0]);
    return ok;
}

uint32_t halCamCtrlWrite(uint32_t device, uint32_t reg, uint32_t value) {
    const uint8_t bytes[3] = {static_cast<uint8_t>((reg & kCamPageRegisters) * 2),
                              static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    return halCamSelectPage(device, reg) && halI2cWrite(device, bytes, 3);
}

uint32_t halCamSensorRead(uint32_t device, uint32_t index, uint8_t* value) {
    uint16_t word = 0;
    const uint32_t ok = halCamCtrlWrite(device, kCamSensorIndex, index << 9 | kCamSensorMarker) &&
                        halCamCtrlWrite(device, kCamSensorCommand, kCamSensorReadCommand) &&
                        halCamCtrlRead(device, kCamSensorData, &word);
    *value = static_cast<uint8_t>(word);
    return ok;
}

uint32_t halCamSensorWrite(uint32_t device, uint32_t index, uint32_t value) {
    return halCamCtrlWrite(device, kCamSensorIndex, index << 9 | kCamSensorMarker) &&
           halCamCtrlWrite(device, kCamSensorData, value & 0xFF) &&
           halCamCtrlWrite(device, kCamSensorCommand, kCamSensorWriteCommand);
}

namespace {

using CameraEntry = uint16_t[3];

// Walks the camera sequence from `at`; the page the last paged write selected
// is remembered so a run of writes to one page selects it once.
struct CameraWalk {
    uint32_t device = 0;
    uint32_t page = kCamNoPage;
    uint32_t succeeded = 0; // ORed results of the writes
};

// Selects `page` unless it is current; its result counts only where the
// caller says so.
bool SelectPage(CameraWalk& walk, uint32_t page, bool counts = false) {
    if (page == walk.page) return true;
    const uint8_t bytes[2] = {kCamPageSelect, static_cast<uint8_t>(page)};
    const uint32_t ok = halI2cWrite(walk.device, bytes, 2);
    if (counts) walk.succeeded |= ok;
    walk.page = ok ? page : kCamNoPage;
    return ok != 0;
}

// A standard write and the entries after it that write the next registers
// go out as one transaction; returns the entries consumed.
int StandardWrite(CameraWalk& walk, const CameraEntry* entries, int at, int end, bool* ok) {
    uint8_t bytes[1 + kCamSeqEntries];
    uint32_t count = 0;
    bytes[count++] = static_cast<uint8_t>(entries[at][1]);
    bytes[count++] = static_cast<uint8_t>(entries[at][2]);
    int used = 1;
    while (at + used < end && entries[at + used][0] == hxHCL_I2C_STDWRITE &&
           entries[at + used][1] == static_cast<uint16_t>(entries[at][1] + used)) {
        bytes[count++] = static_cast<uint8_t>(entries[at + used][2]);
        ++used;
    }
    const uint32_t result = halI2cWrite(walk.device, bytes, count);
    walk.succeeded |= result;
    walk.page = kCamNoPage;
    *ok = result != 0;
    return used;
}

bool ProcessorWrite(CameraWalk& walk, uint32_t reg, uint32_t value) {
    if (!SelectPage(walk, (reg >> 7) & kCamPageRegisters)) return false;
    const uint8_t bytes[3] = {static_cast<uint8_t>((reg & kCamPageRegisters) * 2),
                              static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    const uint32_t ok = halI2cWrite(walk.device, bytes, 3);
    walk.succeeded |= ok;
    if (!ok) walk.page = kCamNoPage;
    return ok != 0;
}

bool SensorWrite(CameraWalk& walk, uint32_t reg, uint32_t value) {
    const uint8_t index[3] = {0x00, kCamSensorMarker, static_cast<uint8_t>(reg * 2)};
    const uint8_t data[3] = {0x04, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    const uint8_t command[3] = {0x0C, static_cast<uint8_t>(kCamSensorWriteCommand),
                                static_cast<uint8_t>(kCamSensorWriteCommand >> 8)};
    bool ok = SelectPage(walk, 1, true);
    if (ok) {
        const uint32_t first = halI2cWrite(walk.device, index, 3);
        walk.succeeded |= first;
        ok = first && halI2cWrite(walk.device, data, 3) && halI2cWrite(walk.device, command, 3);
    }
    if (!ok) walk.page = kCamNoPage;
    return ok;
}

} // namespace

uint32_t halI2cInit(uint32_t deviceFilter) {
    halI2cSelectMaster(i2cBoardMasterOffset());
    const CameraEntry* entries = gHclData.cameraSequence;
    CameraWalk walk;
    walk.device = gHclData.cameraI2cDeviceId & 0xFFFF;
    if ((deviceFilter != 0 && deviceFilter != walk.device) || walk.device == 0 ||
        entries[0][0] == hxHCL_I2C_ENDOFTABLE)
        return 1;
    constexpr int end = static_cast<int>(std::size(gHclData.cameraSequence));
    bool ok = true;
    for (int at = 0; ok && at < end;) {
        const uint32_t reg = entries[at][1];
        const uint32_t value = entries[at][2];
        switch (entries[at][0]) {
        case hxHCL_I2C_ENDOFTABLE:
            return 1;
        case hxHCL_I2C_DEVICE_ID:
            walk.device = value & 0xFF;
            walk.page = kCamNoPage;
            break;
        case hxHCL_I2C_DELAY:
            halDelayUs(value * 1000);
            break;
        case hxHCL_I2C_STDWRITE:
            at += StandardWrite(walk, entries, at, end, &ok);
            continue;
        case hxHCL_I2C_AGPWRITE:
            ok = ProcessorWrite(walk, reg, value);
            break;
        case hxHCL_I2C_AGSWRITE:
            ok = SensorWrite(walk, reg, value);
            break;
        default:
            break;
        }
        ++at;
    }
    if (ok) return 1;
    return walk.succeeded == 0 && gI2c.status == kI2cNoAckAddress ? 1 : 0;
}

uint32_t halI2cHostRead(uint32_t reg) {
    return gUsbAdapter.open ? HostTransport().readReg16(reg) : 0;
}

void halI2cHostWrite(uint32_t reg, uint32_t value) {
    if (gUsbAdapter.open) HostTransport().writeReg16(reg, value);
}

void halI2cHostReadBlock(uint32_t reg, uint16_t* buffer, uint32_t count) {
    if (gUsbAdapter.open && buffer != nullptr && count != 0)
        HostTransport().readRegBurst16(reg, buffer, count);
}

void halI2cHostWriteBlock(uint32_t reg, const uint16_t* values, uint32_t count) {
    if (gUsbAdapter.open && values != nullptr && count != 0)
        HostTransport().writeRegBurst16(reg, values, count);
}
