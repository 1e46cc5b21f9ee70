// SERINIT and SI on the controller's GPIOP registers, through the recording
// transport: the words written to GPIOP_STATUS, pin by pin.
#include "commands/serial_indirect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "tests/commands/command_test.h"

namespace {

constexpr uint32_t kConfig = 0x300;
constexpr uint32_t kPulldown = 0x318;
constexpr uint32_t kStatus = 0x324;
constexpr uint32_t kPosEdge = 0x330;
constexpr uint32_t kNegEdge = 0x33C;

// Pins on GPIOP_STATUS: chip select, clock, data out, data in.
constexpr uint32_t kCs = 0x01;
constexpr uint32_t kScl = 0x02;
constexpr uint32_t kSda = 0x04;
constexpr uint32_t kDataIn = 0x08;

class SerialIndirectTest : public CommandTest {
  protected:
    // The words written to GPIOP_STATUS, in order; false when any other
    // register was touched.
    bool StatusWrites(std::vector<uint32_t>* words) const {
        words->clear();
        for (const HalCall& c : Calls()) {
            if (c.a != kStatus || (c.op != "readReg16" && c.op != "writeReg16")) return false;
            if (c.op == "writeReg16") words->push_back(c.b);
        }
        return true;
    }
};

// The device's view: a bit is taken on each rising clock edge while chip
// select is low; chip select going high ends the frame.
struct Decoded {
    std::vector<std::vector<int>> frames;
    bool selectedThroughout = true; // chip select stayed low between frames
};
Decoded Decode(uint32_t start, const std::vector<uint32_t>& words, size_t frameBits) {
    Decoded d;
    uint32_t previous = start;
    std::vector<int> bits;
    for (size_t i = 0; i < words.size(); ++i) {
        const uint32_t w = words[i];
        const bool selected = (w & kCs) == 0;
        if (selected && (previous & kScl) == 0 && (w & kScl) != 0) {
            bits.push_back((w & kSda) != 0);
            if (bits.size() == frameBits) {
                d.frames.push_back(bits);
                bits.clear();
            }
        }
        if (!selected && (previous & kCs) == 0 && i + 1 < words.size())
            d.selectedThroughout = false;
        previous = w;
    }
    EXPECT_TRUE(bits.empty()) << "a frame ended short";
    return d;
}

std::vector<int> Bits(uint32_t value, int n) {
    std::vector<int> bits;
    for (int b = n - 1; b >= 0; --b)
        bits.push_back(value >> b & 1);
    return bits;
}

TEST_F(SerialIndirectTest, SerInitSetsUpTheFourPinsInOrder) {
    gFakeBoard.registers = {{kConfig, 0xFF30},
                            {kStatus, 0xAB00},
                            {kPulldown, 0xFFFF},
                            {kPosEdge, 0xFFFF},
                            {kNegEdge, 0x00F7}};
    ASSERT_TRUE(Run("serinit"));
    EXPECT_EQ(Output(), "");
    const std::vector<HalCall> expected = {
        {"setBitsReg16", kConfig, 0x08}, {"readReg16", kStatus},
        {"writeReg16", kStatus, 0xAB07}, {"readReg16", kPulldown},
        {"writeReg16", kPulldown, 0xF8}, {"readReg16", kPosEdge},
        {"writeReg16", kPosEdge, 0x08},  {"readReg16", kNegEdge},
        {"writeReg16", kNegEdge, 0x00},  {"readReg16", kConfig},
        {"writeReg16", kConfig, 0xFF3F},
    };
    EXPECT_EQ(Calls(), expected);
}

// A write frame of 1A5h from a port whose high byte is set: chip select
// low (the clear mask also clears bits 8-15), then for each of the nine
// bits, most significant first: data, clock low, clock high; chip select
// high again with the saved word.
TEST_F(SerialIndirectTest, WriteFrameIsNineBitsMostSignificantFirstOnTheClockPins) {
    gFakeBoard.registers[kStatus] = 0x0107;
    ASSERT_TRUE(Run("si 1a5"));
    EXPECT_EQ(Output(), "01A5  '");
    const uint32_t one[] = {0x06, 0x04, 0x06};
    const uint32_t zero[] = {0x02, 0x00, 0x02};
    std::vector<uint32_t> expected = {0x06};
    for (int bit : {1, 1, 0, 1, 0, 0, 1, 0, 1})
        expected.insert(expected.end(), bit ? std::begin(one) : std::begin(zero),
                        bit ? std::end(one) : std::end(zero));
    expected.push_back(0x0107);
    std::vector<uint32_t> words;
    ASSERT_TRUE(StatusWrites(&words));
    EXPECT_EQ(words, expected);
    EXPECT_EQ(Calls().front(), (HalCall{"readReg16", kStatus}));
}

TEST_F(SerialIndirectTest, SeveralValuesAreFramesUnderOneChipSelect) {
    const struct {
        const char* line;
        std::vector<uint32_t> values;
        const char* output;
    } cases[] = {
        {"si 29 01 11", {0x29, 0x01, 0x11}, "0029  '0001  '0011  '"},
        {"si 1ff 0", {0x1FF, 0x000}, "01FF  '0000  '"},
        {"si 100", {0x100}, "0100  '"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        gFakeBoard.registers[kStatus] = kCs | kScl | kSda;
        ASSERT_TRUE(Run(c.line));
        EXPECT_EQ(Output(), c.output);
        std::vector<uint32_t> words;
        ASSERT_TRUE(StatusWrites(&words));
        const Decoded d = Decode(kCs | kScl | kSda, words, 9);
        ASSERT_EQ(d.frames.size(), c.values.size());
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(d.frames[i], Bits(c.values[i], 9)) << i;
        EXPECT_TRUE(d.selectedThroughout);
        EXPECT_EQ(words.back(), kCs | kScl | kSda);
    }
}

// A read: chip select low, data out low, then seven clock pulses, each
// followed by a sample of data in for bits 7 down to 1; bit 0 stays 0.
TEST_F(SerialIndirectTest, ReadTakesSevenBitsAfterEachRisingClock) {
    gFakeBoard.registers[kStatus] = 0x0107;
    std::deque<uint32_t> reads = {0x0107};
    for (int bit : Bits(0xB5 >> 1, 7))
        reads.push_back(kScl | (bit ? kDataIn : 0));
    gFakeBoard.scripted[kStatus] = reads;
    ASSERT_TRUE(Run("si"));
    EXPECT_EQ(Output(), "SI > B4\n");
    std::vector<HalCall> expected = {
        {"readReg16", kStatus}, {"writeReg16", kStatus, 0x06}, {"writeReg16", kStatus, 0x02}};
    for (int i = 0; i < 7; ++i) {
        expected.push_back({"writeReg16", kStatus, 0x00});
        expected.push_back({"writeReg16", kStatus, 0x02});
        expected.push_back({"readReg16", kStatus});
    }
    expected.push_back({"writeReg16", kStatus, 0x0107});
    EXPECT_EQ(Calls(), expected);
}

TEST_F(SerialIndirectTest, AClockLowPortSendsAndReadsNothing) {
    const struct {
        const char* line;
        const char* output;
    } cases[] = {
        {"si 29", "ERROR: SCL line low before data send! Data not transfered\n0029  '"},
        {"si", "ERROR: SCL line low before data send! Data not transfered\nSI > 00\n"},
    };
    for (const auto& c : cases) {
        gFakeBoard.registers[kStatus] = kCs | kSda;
        EXPECT_TRUE(Run(c.line)) << c.line;
        EXPECT_EQ(Output(), c.output) << c.line;
        const std::vector<HalCall> expected = {{"readReg16", kStatus}};
        EXPECT_EQ(Calls(), expected) << c.line;
    }
}

} // namespace
