// The I commands against the emulated adapter's master and camera module:
// the remembered sub-addresses and counts, the bytes on the wire and the
// count limits, with the console in memory.
#include "commands/i2c.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulated/adapter_bus.h"
#include "emulated/camera_module.h"
#include "tests/commands/board_command_test.h"

namespace {

using Bus = std::vector<std::string>;

// One command line, what it prints and the transactions it leaves.
struct Line {
    const char* line;
    bool ok;
    const char* output;
    Bus bus;
};

class I2cCommands : public BoardCommandTest {
  protected:
    void SetUp() override {
        SetUpBoard(hxfINTERFACE_IND);
        ResetI2cCommandState();
        // Camera page 0, byte registers 10h-13h: 5Ah A5h 3Ch C3h.
        EmuCameraSetProcessor(0x08, 0xA55A);
        EmuCameraSetProcessor(0x09, 0xC33C);
        ASSERT_TRUE(Run("id 78"));
    }
    void Expect(const std::vector<Line>& lines) {
        for (const Line& l : lines) {
            EmuI2cClearTransactions();
            EXPECT_EQ(Run(l.line), l.ok) << l.line;
            EXPECT_EQ(output_, l.output) << l.line;
            EXPECT_EQ(EmuI2cTransactions(), l.bus) << l.line;
        }
    }
};

TEST_F(I2cCommands, WritesPutTheSubAddressFirstAndWordsLowByteFirst) {
    Expect({
        {"i 20 1 2 3",
         true,
         "ID78[20] < 01  00000001b   1t\nID78[21] < 02  00000010b   2t\n"
         "ID78[22] < 03  00000011b   3t\n",
         {"S 78 A 20 A 01 A 02 A 03 A P"}},
        {"i 20 1ff", true, "ID78[20] < FF  11111111b 255t\n", {"S 78 A 20 A FF A P"}},
        {"i16 1234 abcd",
         true,
         "ID78[1234] < ABCD  1010101111001101b 43981t\n",
         {"S 78 A 34 A 12 A CD A AB A P"}},
        {"i16 10 1 2",
         true,
         "ID78[0010] < 0001  0000000000000001b     1t\nID78[0011] < 0002  0000000000000010b     "
         "2t\n",
         {"S 78 A 10 A 00 A 01 A 00 A 02 A 00 A P"}},
    });
}

TEST_F(I2cCommands, ReadsFollowTheRepeatedStartFlag) {
    Expect({
        {"i 10", true, "ID78[10] > 5A  01011010b  90t\n", {"S 78 A 10 A P", "S 79 A 5A N P"}},
        {"irs 1", true, "I2C Repeated Start condition: ON\n", {}},
        {"i 11", true, "ID78[11] > A5  10100101b 165t\n", {"S 78 A 11 A Sr 79 A A5 N P"}},
        {"ir 10 2",
         true,
         "ID78[10] > 5A  01011010b  90t\nID78[11] > A5  10100101b 165t\n",
         {"S 78 A 10 A Sr 79 A 5A A A5 N P"}},
        {"irs 0", true, "I2C Repeated Start condition: OFF\n", {}},
        // The camera takes the sub-address's high byte as data for byte
        // register 10h, so the word comes from 11h and 12h, low byte first.
        {"i16 10",
         true,
         "ID78[0010] > 3CA5  0011110010100101b 15525t\n",
         {"S 78 A 10 A 00 A P", "S 79 A A5 A 3C N P"}},
    });
}

// Each command keeps its own sub-address; IR's count stays until changed,
// and an argument that fails leaves what parsed before it remembered.
TEST_F(I2cCommands, SubAddressesAndCountsAreRemembered) {
    const char* two = "ID78[12] > 3C  00111100b  60t\nID78[13] > C3  11000011b 195t\n";
    const Bus readTwo = {"S 78 A 12 A P", "S 79 A 3C A C3 N P"};
    Expect({
        {"ir 12 2", true, two, readTwo},
        {"ir", true, two, readTwo},
        {"i 10", true, "ID78[10] > 5A  01011010b  90t\n", {"S 78 A 10 A P", "S 79 A 5A N P"}},
        {"ir", true, two, readTwo},
        {"ir 10",
         true,
         "ID78[10] > 5A  01011010b  90t\nID78[11] > A5  10100101b 165t\n",
         {"S 78 A 10 A P", "S 79 A 5A A A5 N P"}},
        {"ir 12 zz", false, "ERROR: Invalid/missing argument.\n", {}},
        {"ir", true, two, readTwo},
        {"i", true, "ID78[10] > 5A  01011010b  90t\n", {"S 78 A 10 A P", "S 79 A 5A N P"}},
        // The camera keeps the high sub-address byte at 12h and answers from 13h.
        {"ir16 12 1",
         true,
         "ID78[0012] > 00C3  0000000011000011b   195t\n",
         {"S 78 A 12 A 00 A P", "S 79 A C3 A 00 N P"}},
        {"ir16",
         true,
         "ID78[0012] > 00C3  0000000011000011b   195t\n",
         {"S 78 A 12 A 00 A P", "S 79 A C3 A 00 N P"}},
    });
}

TEST_F(I2cCommands, CountsOutsideTheirRangeAreRefusedBeforeTheBus) {
    Expect({
        {"ir 10 0", false, "ERROR: '0' isn't valid for Count.\n", {}},
        {"ir 10 100", false, "ERROR: '100' isn't valid for Count.\n", {}},
        {"ir16 10 0", false, "ERROR: '0' isn't valid for Count.\n", {}},
        {"ir16 10 10000", false, "ERROR: '10000' isn't valid for Count.\n", {}},
        {"ig 10 0", false, "ERROR: '0' isn't valid for Count.\n", {}},
    });
    // The largest IR count is one transaction of FFh bytes, the last one
    // not acknowledged.
    EmuI2cClearTransactions();
    ASSERT_TRUE(Run("ir 0 ff"));
    const Bus bus = EmuI2cTransactions();
    ASSERT_EQ(bus.size(), 2u);
    EXPECT_EQ(bus[0], "S 78 A 00 A P");
    EXPECT_EQ(bus[1].substr(0, 7), "S 79 A ");
    EXPECT_EQ(bus[1].size(), 7 + 254 * 5 + 6u); // "S 79 A ", 254 x "XX A ", "XX N P"
    EXPECT_EQ(bus[1].substr(bus[1].size() - 4), " N P");
    size_t lines = 0;
    for (char c : output_)
        lines += c == '\n';
    EXPECT_EQ(lines, 255u);
    EXPECT_EQ(output_.substr(output_.rfind("ID78")), "ID78[FE] > 00  00000000b   0t\n");
}

} // namespace
