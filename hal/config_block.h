// hxHclData: the board and panel configuration compiled into the program.
// The layout is fixed byte for byte: a configuration tool patches it in the
// program file, recognising it by its ID string, size and endian word.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kLcdSeqEntries = 1024;
constexpr int kCamSeqEntries = 256;
constexpr int kRegInitEntries = 593;

struct hxHclData {
    char halId[16];
    char description[256];
    char lcd1Strings[512];
    char lcd2Strings[512];
    char cameraStrings[256];
    char cameraDescription[80];
    uint16_t structSize;
    uint16_t crc;
    char chipId[8];
    uint16_t endianDetect;
    uint16_t reserved;
    uint32_t clkiHz;
    uint32_t oscHz;
    uint8_t usbBusSettings[6];
    uint16_t mddiLinkSpeed;
    uint32_t mddiBytesPerSubframe;
    uint32_t i2cDataRate;
    uint32_t physBaseAddress;
    uint32_t physRegOffset;
    uint32_t physMemOffset;
    uint32_t i2cDeviceId;
    uint32_t cameraI2cDeviceId;
    uint32_t cameraClockOnDelayUs;
    uint32_t cameraClockOffDelayUs;
    uint32_t halFlags;
    uint32_t lcd1Sequence[kLcdSeqEntries];
    uint32_t lcd2Sequence[kLcdSeqEntries];
    uint16_t cameraSequence[kCamSeqEntries][3];
    uint16_t regInit[kRegInitEntries][2];
};

static_assert(sizeof(hxHclData) == 13804);
static_assert(offsetof(hxHclData, structSize) == 1632);
static_assert(offsetof(hxHclData, chipId) == 1636);
static_assert(offsetof(hxHclData, halFlags) == 1700);
static_assert(offsetof(hxHclData, lcd1Sequence) == 1704);
static_assert(offsetof(hxHclData, lcd2Sequence) == 5800);
static_assert(offsetof(hxHclData, cameraSequence) == 9896);
static_assert(offsetof(hxHclData, regInit) == 11432);

constexpr size_t kConfigCrcStart = 1636; // the CRC covers bytes 1636..13803

// HAL information flags.
constexpr uint32_t hxfNO_RESET = 0x1;
constexpr uint32_t hxfPLL_LOWPOWER = 0x2;
constexpr uint32_t hxfDEBUG_REG_WRITES = 0x4;
constexpr uint32_t hxfADAPTER_USB = 0x8;
constexpr uint32_t hxfFIX_NEXT_ROW = 0x10;
constexpr uint32_t hxfNEXT_ROW_VAL = 0x20;
constexpr uint32_t hxfMDDI_DUMMY = 0x40;
constexpr uint32_t hxfINIT_PANEL_OVER_GPIO = 0x80;
constexpr uint32_t hxfINTERFACE_IND = 0x200;
constexpr uint32_t hxfINTERFACE_MDDI = 0x400;
constexpr uint32_t hxfINTERFACE_I2C = 0x800;
constexpr uint32_t hxfNO_AUTOINCR_CAM = 0x1000;
constexpr uint32_t hxfNO_REPSTART_CAM = 0x2000;
constexpr uint32_t hxfMDDI_LINKEDVP = 0x4000;
constexpr uint32_t hxfMDDI_REG_START = 0x10000;
constexpr uint32_t hxfMDDI_VP_START = 0x20000;
constexpr uint32_t hxfCHECK_REG002C = 0x40000;
constexpr uint32_t hxfCHECK_REG0500 = 0x80000;
constexpr uint32_t hxfCHECK_REG1048 = 0x100000;

// LCD init sequence entries: kind in the top four bits, data in the rest.
constexpr uint32_t hxHCL_LCD_ENDOFTABLE = 0x00000000;
constexpr uint32_t hxHCL_LCD_COMMAND = 0x10000000;
constexpr uint32_t hxHCL_LCD_PARAM = 0x20000000;
constexpr uint32_t hxHCL_LCD_DELAY = 0x40000000;
constexpr uint32_t hxHCL_LCD_FLAGMASK = 0xF0000000;
constexpr uint32_t hxHCL_LCD_DATAMASK = 0x0FFFFFFF;
// Kinds the sequence text form also knows, for camera I2C entries (device
// address, paged and sequential register writes); no LCD sequence uses them.
constexpr uint32_t hxHCL_SEQ_I2C_DEVICE_ID = 0x50000000;
constexpr uint32_t hxHCL_SEQ_I2C_AGPWRITE = 0x60000000;
constexpr uint32_t hxHCL_SEQ_I2C_AGSWRITE = 0x70000000;

// Camera I2C init entry kinds (kind, register, value).
constexpr uint16_t hxHCL_I2C_ENDOFTABLE = 0;
constexpr uint16_t hxHCL_I2C_DEVICE_ID = 1;
constexpr uint16_t hxHCL_I2C_DELAY = 2;
constexpr uint16_t hxHCL_I2C_STDWRITE = 3;
constexpr uint16_t hxHCL_I2C_AGPWRITE = 4;
constexpr uint16_t hxHCL_I2C_AGSWRITE = 5;

// Register init table markers (indexes from FFF0h up).
constexpr uint16_t VQC_REGRESERVED = 0xFFF0;
constexpr uint16_t VQC_REGWAITDRAM = 0xFFFB;
constexpr uint16_t VQC_REGWAITPLL = 0xFFFC;
constexpr uint16_t VQC_REGUPDATE = 0xFFFD;
constexpr uint16_t kRegInitEnd = 0xFFFF;

// The HAL's own instance, in the program's initialised data.
extern hxHclData gHclData;

// CRC-16/CCITT-FALSE (poly 1021h, init FFFFh, no reflection, no final XOR).
uint16_t Crc16CcittFalse(const void* data, size_t length);
// The CRC over bytes 1636..13803 of a block.
uint16_t ComputeConfigCrc(const hxHclData& block);
