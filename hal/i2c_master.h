// The USB adapter's I2C master: general transactions with any device on the
// bus, the camera module's paged and special registers, the controller's
// registers through its I2C slave, and the camera init sequence of the
// configuration block.
#pragma once

#include <cstdint>

// The master's registers, at the master offset on the adapter bus.
constexpr uint32_t kI2cMasterStatus = 0x0; // read: status; written: configuration
constexpr uint32_t kI2cMasterCommand = 0x4;
constexpr uint32_t kI2cMasterControl = 0x8;
constexpr uint32_t kI2cMasterReceived = 0xC;
constexpr uint32_t kI2cMasterSend = 0x10;

// Status register bits.
constexpr uint32_t kI2cBusy = 1u << 0;
constexpr uint32_t kI2cNoAck = 1u << 1;
constexpr uint32_t kI2cHeld = 1u << 2; // the bus is held by this master
constexpr uint32_t kI2cIdle = 1u << 4;
constexpr uint32_t kI2cIdleLine = 1u << 5;

// Commands and start/stop controls.
constexpr uint32_t kI2cCommandSend = 1;
constexpr uint32_t kI2cCommandReceive = 3;     // and acknowledge
constexpr uint32_t kI2cCommandReceiveLast = 7; // without acknowledge
constexpr uint32_t kI2cControlNone = 0;
constexpr uint32_t kI2cControlStart = 7;
constexpr uint32_t kI2cControlStop = 5;

// Each wait on the status register gives up after this long.
constexpr uint32_t kI2cWaitMs = 2000;

// The master's offset on each adapter board.
constexpr uint32_t kI2cMasterIndirectBoard = 0x600000;
constexpr uint32_t kI2cMasterMddiBoard = 0xFFC0;
// The board's master offset as the configuration's interface flags name it.
uint32_t i2cBoardMasterOffset();

// Transaction status (halI2cStatus).
constexpr uint32_t kI2cOk = 0;
constexpr uint32_t kI2cBusError = 1;     // not idle in time, or a stop did not complete
constexpr uint32_t kI2cNoAckAddress = 2; // the device did not answer its address
constexpr uint32_t kI2cNoAckData = 3;    // the device refused a data byte

// One 16-bit access of a master register at the selected offset, under the
// board lock. Without an open adapter a read gives 0 and a write does nothing.
void i2cMasterPut(uint32_t reg, uint32_t value);
uint32_t i2cMasterGet(uint32_t reg);

// Device addresses are the 8-bit form (the 7-bit address times 2); a read
// sets bit 0 itself. Each returns 1 on success, 0 with halI2cStatus set.
uint32_t halI2cWrite(uint32_t device, const uint8_t* bytes, uint32_t count);
uint32_t halI2cRead(uint32_t device, uint8_t* buffer, uint32_t count);
// The sub-address byte, then a repeated start (`repeatedStart`) or a stop and
// a start, then the read.
uint32_t halI2cReadAt(uint32_t device, uint32_t subAddress, uint8_t* buffer, uint32_t count,
                      bool repeatedStart);
uint32_t halI2cStatus();

// Camera processor registers, paged through FEh (128 registers a page).
uint32_t halCamSelectPage(uint32_t device, uint32_t reg);
uint32_t halCamCtrlRead(uint32_t device, uint32_t reg, uint16_t* value);
uint32_t halCamCtrlWrite(uint32_t device, uint32_t reg, uint32_t value);
// Camera sensor registers, through page 1's registers 80h, 82h and 86h.
uint32_t halCamSensorRead(uint32_t device, uint32_t index, uint8_t* value);
uint32_t halCamSensorWrite(uint32_t device, uint32_t index, uint32_t value);

// The camera init sequence of the configuration, for `deviceFilter` (0: any
// device). 1 also when no camera answers at all; 0 when a device that had
// answered fails.
uint32_t halI2cInit(uint32_t deviceFilter);

// The controller's registers through its I2C slave, whatever transport is
// active: the MDDI board's I2C-register transport when the configuration names
// the MDDI interface, else the indirect board's. The block forms move `count`
// 16-bit values in one transaction; a null buffer or a count of 0 does nothing.
uint32_t halI2cHostRead(uint32_t reg);
void halI2cHostWrite(uint32_t reg, uint32_t value);
void halI2cHostReadBlock(uint32_t reg, uint16_t* buffer, uint32_t count);
void halI2cHostWriteBlock(uint32_t reg, const uint16_t* values, uint32_t count);
// The slave address those use, in the 8-bit form (the transport keeps it as
// the 7-bit address the configuration gives).
void halI2cSetSlave(uint32_t device);
