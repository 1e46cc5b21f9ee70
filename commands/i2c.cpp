#include "commands/i2c.h"

#include <new>
#include <vector>

#include "hal/hal.h"
#include "hal/i2c_master.h"
#include "shell/arguments.h"
#include "shell/output.h"
#include "shell/text.h"

I2cCommandState gI2cCommands;

void ResetI2cCommandState() {
    gI2cCommands = I2cCommandState{};
}

namespace {

// IR moves at most this many bytes, IR16 this many words, IG this many
// values (twice as many bytes in one transaction).
constexpr uint32_t kMaxReadCount = 0xFF;
constexpr uint32_t kMaxWordCount = 0xFFFF;
constexpr uint32_t kMaxHostCount = 0x7FFF;

bool InvalidArgument() {
    return LogMessage(kClassErr, "ERROR: Invalid/missing argument.\n");
}

const char* StatusText(uint32_t status) {
    switch (status) {
    case kI2cOk:
        return "No error";
    case kI2cBusError:
        return "SCL/SDA line stuck low";
    case kI2cNoAckAddress:
        return "NACK device ID";
    case kI2cNoAckData:
        return "NACK device data";
    default:
        return "Unknown error";
    }
}

bool WriteError() {
    return LogMessage(kClassErr, "I2C write error: %s!\n", StatusText(halI2cStatus()));
}
bool ReadError() {
    return LogMessage(kClassErr, "I2C read error: %s!\n", StatusText(halI2cStatus()));
}

bool Parse(const char* text, uint32_t* value) {
    return ParseNumericArgument(text, kDefaultRadix, value) == 0;
}

// A count argument: 1 to `max`.
bool ParseCount(const char* text, uint32_t max, uint32_t* count) {
    uint32_t value = 0;
    if (!Parse(text, &value)) return InvalidArgument();
    if (value == 0 || value > max) return BadOptionValue(text, "Count");
    *count = value;
    return true;
}

// The radix-2 text of a byte (8 digits) or word (16).
const char* Binary(uint32_t value, int digits) {
    return FormatNumber(NextTempText(), value, 2, digits);
}

// "ID%02X[%02X] > %02X  %sb %3ut" and its relatives: `wide` words, `arrow`
// the direction.
bool PrintByte(uint32_t address, char arrow, uint32_t value) {
    return LogMessage(kClassSet, "ID%02X[%02X] %c %02X  %sb %3ut\n", gI2cCommands.slaveId,
                      address & 0xFF, arrow, value & 0xFF, Binary(value & 0xFF, 8), value & 0xFF);
}
bool PrintWord(uint32_t address, char arrow, uint32_t value) {
    return LogMessage(kClassSet, "ID%02X[%04X] %c %04X  %sb %5ut\n", gI2cCommands.slaveId,
                      address & 0xFFFF, arrow, value & 0xFFFF, Binary(value & 0xFFFF, 16),
                      value & 0xFFFF);
}

bool Help() {
    return PrintHelp({"\n",
                      " II [DeviceID]   - DeviceID in hex\n",
                      " ID [SlaveID]\n",
                      " IR[16] [Addr [Count]]\n",
                      " I[16] [Addr [Data...]]\n",
                      " IRS [0|1]\n",
                      " IAP [Addr [Data...]] - Agilent Camera processor write.\n",
                      " IAPR [Addr [Count]] - Agilent Camera processor read.\n",
                      " IAS [Addr [Data...]] - Agilent Camera sensor write.\n",
                      " IASR [Addr [Count]] - Agilent Camera sensor read.\n",
                      " IG Addr [Count] - USB I2C host read.\n",
                      " IS Addr Data... - USB I2C host write.\n",
                      "\n",
                      " Read/write to I2C bus.\n",
                      " II      - Initialize I2C devices.\n",
                      " ID      - Set I2C slave device ID.\n",
                      " IR      - Read \"Count\" sub-addresses, starting at \"Addr\".\n",
                      " IRS     - Set or clear I2C Repeated Start condition for reads.\n",
                      " IT      - [DEBUG] Test all Slave IDs (I 0 0) to find devices.\n",
                      " Addr    - The slave sub-address. If there is no Addr, the I2C command\n",
                      "           will read from the last Addr you specified.\n",
                      " Data    - Values to write to I2C[Addr].\n"});
}

bool InitDevices(int argc, char** argv, ExprValue* result) {
    if (argc > 2) return InvalidArgument();
    uint32_t device = 0;
    if (argc == 2) {
        if (!Parse(argv[1], &device)) return InvalidArgument();
        if ((device & 1) != 0 || device < 0x02 || device > 0xFE)
            return LogMessage(kClassErr, "ERROR: DeviceID must be even and between 02h and FEh.\n");
        if (!LogMessage(kClassOut, "Initializing I2C for device 0x%02lX\n",
                        static_cast<unsigned long>(device)))
            return false;
    } else if (!LogMessage(kClassOut, "Initializing I2C for all devices\n")) {
        return false;
    }
    if (!halI2cInit(device))
        return LogMessage(kClassErr, "ERROR: I2C bus/device initialization failure.\n");
    result->number = 1;
    return true;
}

bool SlaveId(int argc, char** argv) {
    if (argc == 2) {
        uint32_t id = 0;
        if (!Parse(argv[1], &id)) return InvalidArgument();
        gI2cCommands.slaveId = id & 0xFF;
        halI2cSetSlave(gI2cCommands.slaveId);
    }
    return LogMessage(kClassSet, "I2C Slave Device ID = %02Xh\n", gI2cCommands.slaveId);
}

bool RepeatedStart(int argc, char** argv) {
    if (argc > 2) return InvalidArgument();
    uint32_t flag = 0;
    if (argc == 2 && Parse(argv[1], &flag)) gI2cCommands.repeatedStart = flag != 0;
    return LogMessage(kClassSet, "I2C Repeated Start condition: %s\n",
                      gI2cCommands.repeatedStart ? "ON" : "OFF");
}

bool Scan() {
    const uint8_t bytes[2] = {0x00, 0x00};
    for (uint32_t id = 2; id <= 0xFE; id += 2) {
        halI2cWrite(id, bytes, 2);
        const uint32_t status = halI2cStatus();
        if (status == kI2cBusError)
            return LogMessage(kClassErr, "I2C test error: %s!\n", StatusText(status));
        if (status == kI2cNoAckAddress) continue;
        if (!LogMessage(kClassSet, "I2C Device found at Slave ID %02X.\n", id)) return false;
    }
    return true;
}

bool ProcessorRead(int argc, char** argv, ExprValue* result) {
    if (argc != 2 || !Parse(argv[1], &gI2cCommands.byteAddress)) return InvalidArgument();
    const uint32_t reg = gI2cCommands.byteAddress;
    uint16_t value = 0;
    if (!halCamCtrlRead(gI2cCommands.slaveId, reg, &value)) return ReadError();
    result->number = value;
    return LogMessage(kClassSet, "ID%02X[%02X] < %04X  %s  %5ut\n", gI2cCommands.slaveId, reg,
                      value, Binary(value, 16), value);
}

bool SensorRead(int argc, char** argv, ExprValue* result) {
    uint32_t reg = 0;
    if (argc != 2 || !Parse(argv[1], &reg)) return InvalidArgument();
    gI2cCommands.byteAddress = reg & 0xFF;
    uint8_t value = 0;
    if (!halCamSensorRead(gI2cCommands.slaveId, gI2cCommands.byteAddress, &value))
        return ReadError();
    result->number = value;
    return LogMessage(kClassSet, "ID%02X[%02X] > %02X  %s  %3ut\n", gI2cCommands.slaveId,
                      gI2cCommands.byteAddress, value, Binary(value, 8), value);
}

bool ProcessorWrite(int argc, char** argv) {
    uint32_t data = 0;
    if (argc != 3 || !Parse(argv[1], &gI2cCommands.address) || !Parse(argv[2], &data))
        return InvalidArgument();
    const uint32_t reg = gI2cCommands.address;
    data &= 0xFFFF;
    if (!halCamCtrlWrite(gI2cCommands.slaveId, reg, data)) return WriteError();
    return LogMessage(kClassSet, "ID%02X[%02X] < %04X  %s  %5ut\n", gI2cCommands.slaveId, reg, data,
                      Binary(data, 16), data);
}

bool SensorWrite(int argc, char** argv) {
    uint32_t data = 0;
    if (argc != 3 || !Parse(argv[1], &gI2cCommands.address) || !Parse(argv[2], &data))
        return InvalidArgument();
    const uint32_t reg = gI2cCommands.address;
    data &= 0xFF;
    if (!halCamSensorWrite(gI2cCommands.slaveId, reg, data)) return WriteError();
    return LogMessage(kClassSet, "ID%02X[%02X] < %02X  %s  %3ut\n", gI2cCommands.slaveId, reg, data,
                      Binary(data, 8), data);
}

bool ReadBytes(int argc, char** argv) {
    if (argc > 3) return InvalidArgument();
    uint32_t address = 0;
    if (argc > 1) {
        if (!Parse(argv[1], &address)) return InvalidArgument();
        gI2cCommands.byteAddress = address & 0xFF;
    }
    if (argc > 2 && !ParseCount(argv[2], kMaxReadCount, &gI2cCommands.readCount)) return false;
    const uint32_t start = gI2cCommands.byteAddress;
    const uint32_t count = gI2cCommands.readCount;
    uint8_t bytes[kMaxReadCount];
    if (!halI2cReadAt(gI2cCommands.slaveId, start, bytes, count, gI2cCommands.repeatedStart))
        return ReadError();
    for (uint32_t k = 0; k < count; ++k)
        if (!PrintByte(start + k, '>', bytes[k])) return false;
    return true;
}

// IR16 and the I16 read: the sub-address low byte first, then the words.
bool ReadWords(uint32_t address, uint8_t* bytes, uint32_t count) {
    const uint8_t sub[2] = {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8)};
    if (!halI2cWrite(gI2cCommands.slaveId, sub, 2)) return WriteError();
    if (!halI2cRead(gI2cCommands.slaveId, bytes, 2 * count)) return ReadError();
    return true;
}

bool ReadWordList(int argc, char** argv) {
    if (argc > 3) return InvalidArgument();
    uint32_t address = 0;
    if (argc > 1) {
        if (!Parse(argv[1], &address)) return InvalidArgument();
        gI2cCommands.wordAddress = address & 0xFFFF;
    }
    if (argc > 2 && !ParseCount(argv[2], kMaxWordCount, &gI2cCommands.wordCount)) return false;
    const uint32_t start = gI2cCommands.wordAddress;
    const uint32_t count = gI2cCommands.wordCount;
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(2 * size_t{count});
    } catch (const std::bad_alloc&) {
        return NoMemory();
    }
    if (!ReadWords(start, bytes.data(), count)) return false;
    for (uint32_t k = 0; k < count; ++k)
        if (!PrintWord(start + k, '>', bytes[2 * k] | bytes[2 * k + 1] << 8)) return false;
    return true;
}

// The data values of I, I16 and IS from argument 2 on; false after the
// message when one does not parse.
bool ParseData(int argc, char** argv, uint32_t values[kMaxValueList], int* count) {
    if (ParseValueList(values, count, kDefaultRadix, 2, argc, argv) != 0) return InvalidArgument();
    return true;
}

bool ByteTransfer(int argc, char** argv, ExprValue* result) {
    uint32_t address = 0;
    if (argc > 1) {
        if (!Parse(argv[1], &address)) return InvalidArgument();
        gI2cCommands.address = address & 0xFF;
    }
    const uint32_t start = gI2cCommands.address;
    if (argc <= 2) {
        uint8_t byte = 0;
        if (!halI2cReadAt(gI2cCommands.slaveId, start, &byte, 1, gI2cCommands.repeatedStart))
            return ReadError();
        result->number = byte;
        return PrintByte(start, '>', byte);
    }
    uint32_t values[kMaxValueList];
    int count = 0;
    if (!ParseData(argc, argv, values, &count)) return false;
    uint8_t bytes[1 + kMaxValueList];
    bytes[0] = static_cast<uint8_t>(start);
    for (int k = 0; k < count; ++k)
        bytes[1 + k] = static_cast<uint8_t>(values[k]);
    if (!halI2cWrite(gI2cCommands.slaveId, bytes, 1 + static_cast<uint32_t>(count)))
        return WriteError();
    for (int k = 0; k < count; ++k)
        if (!PrintByte(start + static_cast<uint32_t>(k), '<', values[k])) return false;
    return true;
}

bool WordTransfer(int argc, char** argv, ExprValue* result) {
    uint32_t address = 0;
    if (argc > 1) {
        if (!Parse(argv[1], &address)) return InvalidArgument();
        gI2cCommands.address16 = address & 0xFFFF;
    }
    const uint32_t start = gI2cCommands.address16;
    if (argc <= 2) {
        uint8_t bytes[2] = {};
        if (!ReadWords(start, bytes, 1)) return false;
        result->number = static_cast<uint32_t>(bytes[0] | bytes[1] << 8);
        return PrintWord(start, '>', result->number);
    }
    uint32_t values[kMaxValueList];
    int count = 0;
    if (!ParseData(argc, argv, values, &count)) return false;
    uint8_t bytes[2 + 2 * kMaxValueList];
    uint32_t n = 0;
    bytes[n++] = static_cast<uint8_t>(start);
    bytes[n++] = static_cast<uint8_t>(start >> 8);
    for (int k = 0; k < count; ++k) {
        bytes[n++] = static_cast<uint8_t>(values[k]);
        bytes[n++] = static_cast<uint8_t>(values[k] >> 8);
    }
    if (!halI2cWrite(gI2cCommands.slaveId, bytes, n)) return WriteError();
    for (int k = 0; k < count; ++k)
        if (!PrintWord(start + static_cast<uint32_t>(k), '<', values[k])) return false;
    return true;
}

bool HostRead(int argc, char** argv) {
    uint32_t address = 0;
    uint32_t count = 1;
    if (argc < 2 || argc > 3 || !Parse(argv[1], &address)) return InvalidArgument();
    if (argc == 3 && !ParseCount(argv[2], kMaxHostCount, &count)) return false;
    address &= 0xFFFF;
    if (count == 1)
        return LogMessage(kClassSet, "IG[%04X] > %04X\n", address, halI2cHostRead(address));
    std::vector<uint16_t> values;
    try {
        values.resize(count);
    } catch (const std::bad_alloc&) {
        return LogMessage(kClassErr, "ERROR: Could not allocate memory.\n");
    }
    halI2cHostReadBlock(address, values.data(), count);
    for (uint32_t k = 0; k < count; ++k)
        if (!LogMessage(kClassSet, "IG[%04X] > %04X\n", (address + 4 * k) & 0xFFFF, values[k]))
            return false;
    return true;
}

bool HostWrite(int argc, char** argv) {
    uint32_t address = 0;
    if (argc < 3 || !Parse(argv[1], &address)) return InvalidArgument();
    address &= 0xFFFF;
    uint32_t values[kMaxValueList];
    int count = 0;
    if (!ParseData(argc, argv, values, &count)) return false;
    uint16_t words[kMaxValueList];
    for (int k = 0; k < count; ++k)
        words[k] = static_cast<uint16_t>(values[k]);
    if (count == 1)
        halI2cHostWrite(address, words[0]);
    else
        halI2cHostWriteBlock(address, words, static_cast<uint32_t>(count));
    for (int k = 0; k < count; ++k)
        if (!LogMessage(kClassSet, "IS[%04X] < %04X\n",
                        (address + 4 * static_cast<uint32_t>(k)) & 0xFFFF, words[k]))
            return false;
    return true;
}

} // namespace

bool CmdI2c(int argc, char** argv, ExprValue* result) {
    result->isText = false;
    result->number = 0;
    if (WantsHelp(argc, argv)) return Help();
    if (!gI2cCommands.masterSelected) {
        halI2cSelectMaster(i2cBoardMasterOffset());
        gI2cCommands.masterSelected = true;
    }
    const char* word = argv[0];
    if (EqualNoCase(word, "ii")) return InitDevices(argc, argv, result);
    if (EqualNoCase(word, "id")) return SlaveId(argc, argv);
    if (EqualNoCase(word, "irs")) return RepeatedStart(argc, argv);
    if (EqualNoCase(word, "it")) return Scan();
    if (gI2cCommands.slaveId == 0)
        return LogMessage(kClassErr, "ERROR: I2C Slave Device ID not set (use the ID command)!\n");
    if (EqualNoCase(word, "iapr")) return ProcessorRead(argc, argv, result);
    if (EqualNoCase(word, "iasr")) return SensorRead(argc, argv, result);
    if (EqualNoCase(word, "iap")) return ProcessorWrite(argc, argv);
    if (EqualNoCase(word, "ias")) return SensorWrite(argc, argv);
    if (EqualNoCase(word, "ir")) return ReadBytes(argc, argv);
    if (EqualNoCase(word, "ir16")) return ReadWordList(argc, argv);
    if (EqualNoCase(word, "i16")) return WordTransfer(argc, argv, result);
    if (EqualNoCase(word, "ig")) return HostRead(argc, argv);
    if (EqualNoCase(word, "is")) return HostWrite(argc, argv);
    return ByteTransfer(argc, argv, result);
}
