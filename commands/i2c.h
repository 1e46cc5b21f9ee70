// The I command family: raw and 16-bit register transfers with I2C devices,
// camera processor and sensor registers, the bus scan, the camera init and
// the USB adapter's I2C host registers.
#pragma once

#include <cstdint>

#include "expr/values.h"

// What the I commands remember between calls.
struct I2cCommandState {
    uint32_t slaveId = 0; // 8-bit form (7-bit address x 2); 0: not set
    bool repeatedStart = false;
    uint32_t byteAddress = 0; // IR, IAPR, IASR
    uint32_t readCount = 1;   // IR
    uint32_t wordAddress = 0; // IR16
    uint32_t wordCount = 1;   // IR16
    uint32_t address = 0;     // I, IAP, IAS
    uint32_t address16 = 0;   // I16
    bool masterSelected = false;
};

extern I2cCommandState gI2cCommands;
void ResetI2cCommandState();

bool CmdI2c(int argc, char** argv, ExprValue* result);
