/*
 * Pins the shipped configuration record gHclData byte by byte, so that an accidental edit to a
 * default, to the structure's layout or to the CRC routine fails here. The checks build on one
 * another: the CRC function is first proved on known strings, then applied to the record, then to
 * copies with one changed byte to find which bytes it covers. Field offsets and raw little-endian
 * bytes come next, and after them the values, the panel sequences and the register table. The two
 * counting helpers find where a table ends, and the later tests use the same lengths as fixed
 * numbers. gHclData itself is only read.
 */
#include "hal/config_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Number of entries before the first end-of-table entry.
int CountLcdEntries(const uint32_t (&sequence)[kLcdSeqEntries]) {
    int n = 0;
    // The bound is tested before the element is read, so a table with no end entry gives
    // kLcdSeqEntries instead of running off the array.
    while (n < kLcdSeqEntries && sequence[n] != hxHCL_LCD_ENDOFTABLE)
        ++n;
    return n;
}

// Looks only at the register column, since the end marker is an index; the value stored beside it
// does not matter. A table without the marker gives kRegInitEntries.
int CountRegInitEntries(const hxHclData& block) {
    int n = 0;
    while (n < kRegInitEntries && block.regInit[n][0] != kRegInitEnd)
        ++n;
    return n;
}

// An entry carries its kind in the bits of hxHCL_LCD_FLAGMASK and its data below them. Cmd, Par
// and Delay simply OR the two, so the data must not reach into the kind bits.
uint32_t Cmd(uint32_t data) {
    return hxHCL_LCD_COMMAND | data;
}
uint32_t Par(uint32_t data) {
    return hxHCL_LCD_PARAM | data;
}
uint32_t Delay(uint32_t ms) {
    return hxHCL_LCD_DELAY | ms;
}

TEST(ConfigBlockCrc, CheckValues) {
    struct Case {
        const char* text;
        uint16_t crc;
    };
    const Case cases[] = {
        {"123456789", 0x29B1},
        {"", 0xFFFF}, // no bytes: the initial value, no final XOR
        {"A", 0xB915},
    };
    // strlen leaves out the terminating zero, so "A" is a CRC over one byte and the empty string
    // over none.
    for (const Case& c : cases)
        EXPECT_EQ(Crc16CcittFalse(c.text, strlen(c.text)), c.crc) << '"' << c.text << '"';
}

// The stored and the computed CRC are each held against a literal. Changing a covered default and
// resealing the record still fails here until the literal is updated too, which makes such a
// change deliberate.
TEST(ConfigBlockCrc, ShippedBlockMatchesStoredCrc) {
    EXPECT_EQ(gHclData.crc, 0x2011);
    EXPECT_EQ(ComputeConfigCrc(gHclData), 0x2011);
}

// Flips one byte of a copy of the default block and reports whether the
// computed CRC moved.
bool CrcChangesWhenByteChanges(size_t offset) {
    // Works on a heap copy, so the shared record stays intact for the other tests.
    auto copy = std::make_unique<hxHclData>(gHclData);
    const uint16_t before = ComputeConfigCrc(*copy);
    // XOR with 1 changes the byte whatever it held, and a CRC always reacts to a single flipped
    // bit, so an unchanged result means the byte is not covered.
    reinterpret_cast<unsigned char*>(copy.get())[offset] ^= 0x01;
    return ComputeConfigCrc(*copy) != before;
}

TEST(ConfigBlockCrc, CoversBytesFrom1636On) {
    // The offsets take the first and last covered byte, several field starts and one spot behind
    // the table's end: 11432 + 4 * 285 + 2 = 12574 is the value half of register entry 285, the
    // end entry. Unused table space is therefore covered as well.
    const size_t covered[] = {1636, 1646, 1700, 1704, 5800, 9896, 11432, 11432 + 4 * 285 + 2,
                              13803};
    for (size_t offset : covered)
        EXPECT_TRUE(CrcChangesWhenByteChanges(offset)) << "offset " << offset;
}

TEST(ConfigBlockCrc, IgnoresHeaderSizeAndCrcFields) {
    // 1634 and 1635 are the CRC field itself. Were it covered, storing the result would change the
    // result.
    const size_t notCovered[] = {0, 16, 16 + 255, 272, 784, 1296, 1552, 1632, 1634, 1635};
    for (size_t offset : notCovered)
        EXPECT_FALSE(CrcChangesWhenByteChanges(offset)) << "offset " << offset;
}

TEST(ConfigBlockLayout, FieldOffsets) {
    struct Field {
        const char* name;
        size_t actual;
        size_t expected;
    };
    // The offsets also fix the array sizes. From lcd1Sequence at 1704 to lcd2Sequence at 5800
    // there are 4096 bytes, which is 1024 entries of 32 bits.
    const Field fields[] = {
        {"halId", offsetof(hxHclData, halId), 0},
        {"description", offsetof(hxHclData, description), 16},
        {"lcd1Strings", offsetof(hxHclData, lcd1Strings), 272},
        {"lcd2Strings", offsetof(hxHclData, lcd2Strings), 784},
        {"cameraStrings", offsetof(hxHclData, cameraStrings), 1296},
        {"cameraDescription", offsetof(hxHclData, cameraDescription), 1552},
        {"structSize", offsetof(hxHclData, structSize), 1632},
        {"crc", offsetof(hxHclData, crc), 1634},
        {"chipId", offsetof(hxHclData, chipId), 1636},
        {"endianDetect", offsetof(hxHclData, endianDetect), 1644},
        {"reserved", offsetof(hxHclData, reserved), 1646},
        {"clkiHz", offsetof(hxHclData, clkiHz), 1648},
        {"oscHz", offsetof(hxHclData, oscHz), 1652},
        {"usbBusSettings", offsetof(hxHclData, usbBusSettings), 1656},
        {"mddiLinkSpeed", offsetof(hxHclData, mddiLinkSpeed), 1662},
        {"mddiBytesPerSubframe", offsetof(hxHclData, mddiBytesPerSubframe), 1664},
        {"i2cDataRate", offsetof(hxHclData, i2cDataRate), 1668},
        {"physBaseAddress", offsetof(hxHclData, physBaseAddress), 1672},
        {"physRegOffset", offsetof(hxHclData, physRegOffset), 1676},
        {"physMemOffset", offsetof(hxHclData, physMemOffset), 1680},
        {"i2cDeviceId", offsetof(hxHclData, i2cDeviceId), 1684},
        {"cameraI2cDeviceId", offsetof(hxHclData, cameraI2cDeviceId), 1688},
        {"cameraClockOnDelayUs", offsetof(hxHclData, cameraClockOnDelayUs), 1692},
        {"cameraClockOffDelayUs", offsetof(hxHclData, cameraClockOffDelayUs), 1696},
        {"halFlags", offsetof(hxHclData, halFlags), 1700},
        {"lcd1Sequence", offsetof(hxHclData, lcd1Sequence), 1704},
        {"lcd2Sequence", offsetof(hxHclData, lcd2Sequence), 5800},
        {"cameraSequence", offsetof(hxHclData, cameraSequence), 9896},
        {"regInit", offsetof(hxHclData, regInit), 11432},
    };
    for (const Field& f : fields)
        EXPECT_EQ(f.actual, f.expected) << f.name;
}

// The record is patched in the program file, so its bytes are checked as
// stored, little-endian.
TEST(ConfigBlockDefaults, IdentityAsStoredBytes) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&gHclData);
    // The text has 13 characters and the array 16, so the comparison also demands zero padding up
    // to the end of the field.
    const unsigned char halId[16] = "24680 HAL EXE";
    EXPECT_EQ(memcmp(bytes, halId, sizeof halId), 0);
    const unsigned char chipId[8] = "24680";
    EXPECT_EQ(memcmp(bytes + 1636, chipId, sizeof chipId), 0);
    // The low byte comes first: 13804 is 35ECh, stored as EC 35.
    EXPECT_EQ(bytes[1632] | bytes[1633] << 8, 13804);
    EXPECT_EQ(bytes[1634] | bytes[1635] << 8, 0x2011);
    EXPECT_EQ(bytes[1644] | bytes[1645] << 8, 0x1234);
}

TEST(ConfigBlockDefaults, TextFieldsAndPoolsEmpty) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&gHclData);
    // Runs from the description at 16 up to the byte before structSize at 1632, so the string
    // pools and the camera description are included.
    for (size_t i = 16; i < 1632; ++i)
        ASSERT_EQ(bytes[i], 0) << "offset " << i;
}

TEST(ConfigBlockDefaults, BoardSettings) {
    const hxHclData& b = gHclData;
    EXPECT_EQ(b.structSize, sizeof(hxHclData));
    EXPECT_EQ(b.reserved, 0);
    EXPECT_EQ(b.clkiHz, 27000000u);
    EXPECT_EQ(b.oscHz, 24000000u);
    const uint8_t usb[6] = {0x00, 0x55, 0x99, 0x5A, 0xAA, 0xAA};
    EXPECT_EQ(memcmp(b.usbBusSettings, usb, sizeof usb), 0);
    EXPECT_EQ(b.mddiLinkSpeed, 1);
    EXPECT_EQ(b.mddiBytesPerSubframe, 0x1FFFEu);
    EXPECT_EQ(b.i2cDataRate, 1u);
    EXPECT_EQ(b.physBaseAddress, 0u);
    EXPECT_EQ(b.physRegOffset, 0u);
    EXPECT_EQ(b.physMemOffset, 0x200000u);
    EXPECT_EQ(b.i2cDeviceId, 0x55u);
    EXPECT_EQ(b.cameraI2cDeviceId, 0x78u);
    EXPECT_EQ(b.cameraClockOnDelayUs, 1250000u);
    EXPECT_EQ(b.cameraClockOffDelayUs, 70000u);
    EXPECT_EQ(b.halFlags, 0x4209u);
    // The same value is checked as a number and as named flags, so renumbering a flag constant is
    // noticed even when the record has not changed.
    EXPECT_EQ(b.halFlags, hxfNO_RESET | hxfADAPTER_USB | hxfINTERFACE_IND | hxfMDDI_LINKEDVP);
}

TEST(ConfigBlockDefaults, SequenceLengths) {
    EXPECT_EQ(CountLcdEntries(gHclData.lcd1Sequence), 562);
    EXPECT_EQ(CountLcdEntries(gHclData.lcd2Sequence), 129);
    EXPECT_EQ(gHclData.cameraSequence[0][0], hxHCL_I2C_ENDOFTABLE);
    EXPECT_EQ(CountRegInitEntries(gHclData), 285);
}

// Every entry up to the end is one of the three kinds a panel sequence
// runner acts on; anything else would be skipped silently.
TEST(ConfigBlockDefaults, PanelEntriesHaveKnownKinds) {
    // Iterating over pointers to the arrays keeps their length in the type, which CountLcdEntries
    // needs for its reference parameter.
    for (const auto* sequence : {&gHclData.lcd1Sequence, &gHclData.lcd2Sequence}) {
        const int n = CountLcdEntries(*sequence);
        ASSERT_GT(n, 0);
        EXPECT_EQ((*sequence)[0] & hxHCL_LCD_FLAGMASK, hxHCL_LCD_DELAY);
        for (int i = 0; i < n; ++i) {
            const uint32_t kind = (*sequence)[i] & hxHCL_LCD_FLAGMASK;
            EXPECT_TRUE(kind == hxHCL_LCD_COMMAND || kind == hxHCL_LCD_PARAM ||
                        kind == hxHCL_LCD_DELAY)
                << "entry " << i;
        }
        // Starts at n, so the end entry must itself be 0, and nothing may be left over behind it.
        for (int i = n; i < kLcdSeqEntries; ++i)
            ASSERT_EQ((*sequence)[i], 0u) << "entry " << i;
    }
}

TEST(ConfigBlockDefaults, QuotedPanelEntries) {
    const std::vector<uint32_t> lcd1Start = {Delay(1),  Cmd(0xB2), Par(0x80), Par(0x00), Cmd(0xB0),
                                             Par(0x03), Par(0xB6), Par(0x02), Par(0x8A)};
    for (size_t i = 0; i < lcd1Start.size(); ++i)
        EXPECT_EQ(gHclData.lcd1Sequence[i], lcd1Start[i]) << "LCD1 entry " << i;

    const std::vector<uint32_t> lcd2Start = {Delay(0x64), Cmd(0xB0), Par(0xCA), Par(0x00),
                                             Par(0x00),   Par(0xF8), Par(0xDC), Par(0x0E),
                                             Par(0x00),   Par(0x80)};
    for (size_t i = 0; i < lcd2Start.size(); ++i)
        EXPECT_EQ(gHclData.lcd2Sequence[i], lcd2Start[i]) << "LCD2 entry " << i;

    // The last four of 129 entries sit at indexes 125 to 128; index 129 is the end entry.
    const uint32_t lcd2End[] = {Cmd(0x11), Delay(0x3E8), Cmd(0x29), Cmd(0x2C)};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(gHclData.lcd2Sequence[129 - 4 + i], lcd2End[i]) << "LCD2 end entry " << i;
}

TEST(ConfigBlockDefaults, QuotedRegisterEntries) {
    const uint16_t start[][2] = {
        {0x001C, 0x0030}, {0x0020, 0x3044}, {0x0024, 0x401A}, {0x0028, 0x000A}, {0x002C, 0x0001}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(gHclData.regInit[i][0], start[i][0]) << "entry " << i;
        EXPECT_EQ(gHclData.regInit[i][1], start[i][1]) << "entry " << i;
    }
    // Entry 5 is a marker rather than a register, so only the index column is checked.
    EXPECT_EQ(gHclData.regInit[5][0], VQC_REGWAITPLL);

    std::vector<int> updates;
    for (int i = 0; i < 285; ++i)
        if (gHclData.regInit[i][0] == VQC_REGUPDATE) updates.push_back(i);
    // An ASSERT, because the lines below index updates[0] and updates[1].
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(gHclData.regInit[updates[0]][1], 0x20);
    EXPECT_EQ(updates[1], 284);
    EXPECT_EQ(gHclData.regInit[284][1], 0x4000);
    EXPECT_EQ(gHclData.regInit[285][0], kRegInitEnd);
}

// Register indexes are 32-bit aligned; a typo in the table would write a
// register that does not exist.
TEST(ConfigBlockDefaults, RegisterIndexesAlignedOrMarkers) {
    for (int i = 0; i < 285; ++i) {
        const uint16_t index = gHclData.regInit[i][0];
        // Values from VQC_REGRESERVED upwards are markers, not register indexes, so the alignment
        // rule does not apply to them.
        if (index >= VQC_REGRESERVED) {
            EXPECT_TRUE(index == VQC_REGWAITPLL || index == VQC_REGUPDATE) << "entry " << i;
        } else {
            EXPECT_EQ(index % 4, 0) << "entry " << i;
            // 0040h is a multiple of 4 and would pass the alignment check, so it needs a check of
            // its own.
            EXPECT_NE(index, 0x0040) << "entry " << i << " would reset the chip";
        }
    }
}

} // namespace
