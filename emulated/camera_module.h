// An emulated camera module on the I2C bus of the emulated USB adapter, and
// the bus traffic it sees. Its processor registers are 16-bit, 128 to a page,
// reached as auto-incrementing byte registers (register r at byte 2r, low
// byte first) of the page that byte register FEh selects; its sensor
// registers are reached through page 1: register 80h holds the sensor index
// (index << 9 | AAh), 82h the data, and writing 86h runs a command (20A2h
// writes 82h's low byte to the sensor, 82A1h reads the sensor into 82h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kEmuCameraPages = 128;
constexpr uint32_t kEmuCameraSensorRegisters = 128;
// The bus recording keeps this many transactions, dropping the oldest.
constexpr size_t kEmuI2cRecordedTransactions = 4096;

// Powers the camera up afresh at `address` (the 8-bit form; 0 takes it off
// the bus) with every register 0, and clears the recording.
void EmuCameraReset(uint32_t address);

// Its registers, for tests.
uint16_t EmuCameraProcessor(uint32_t reg); // reg = page * 128 + register
void EmuCameraSetProcessor(uint32_t reg, uint16_t value);
uint8_t EmuCameraSensor(uint32_t index);
void EmuCameraSetSensor(uint32_t index, uint8_t value);
uint32_t EmuCameraPage();

// The bus as the master drives it. After a start, the address byte: true
// when the camera answers it. Then bytes written to it (true: acknowledged)
// or read from it; a stop or a new start ends its part.
bool EmuCameraAddressed(uint8_t addressByte);
bool EmuCameraWrite(uint8_t byte);
uint8_t EmuCameraRead();

// What the camera sees on the bus, whoever is addressed: every condition and
// byte, noted as a transaction text from start to stop:
// "S 78 A FE A 01 A P" - S start, Sr repeated start, P stop, each byte in hex
// followed by A (acknowledged) or N (not acknowledged).
void EmuI2cSeesStart(bool repeated);
void EmuI2cSeesByte(uint8_t byte, bool acknowledged);
void EmuI2cSeesStop();
// The transactions seen since the last reset or clear (one still open
// included).
std::vector<std::string> EmuI2cTransactions();
void EmuI2cClearTransactions();
