// The MDDI command family through the dispatcher: argument errors reach no
// hardware, boards without the MDDI interface are refused, and on the
// emulated MDDI board the commands move what they say on the adapter bus.
#include <gtest/gtest.h>

#include <string>

#include "commands/mddi.h"
#include "hal/mddi_host.h"
#include "hal/transport_mddi.h"
#include "platform/console.h"
#include "shell/command_table.h"
#include "shell/dispatch.h"
#include "shell/input.h"
#include "tests/commands/board_command_test.h"
#include "tests/commands/command_test.h"
#include "tests/emulated/usb_adapter_fixture.h"
#include "tests/fakes/mddi_recording.h"

namespace {

class MddiCommandTest : public CommandTest {};

TEST_F(MddiCommandTest, ArgumentErrorsTouchNoHardware) {
    // While this object exists the interface check passes, so each line gets as far as its own
    // arguments. Without it the same commands end in the refusal that the next test expects.
    MddiBoard board;
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"mddi wvp a.bin 5565 0 0 7", "ERROR: WVP requires at least 7 arguments.\n"},
        {"mddi wake 0", "ERROR: '0' isn't a valid timeout.\n"},
        {"mddi mbps 0", "ERROR: '0' isn't a valid data rate.\n"},
        {"mddi mbps 601", "ERROR: '601' isn't a valid data rate.\n"},
        {"mddi packet", "ERROR: '' isn't a valid address.\n"},
        {"mr zz", "ERROR: 'zz' isn't a valid address.\n"},
        {"mf 0 l4", "ERROR: Not enough parameters.\n"},
        {"mxa", "ERROR: Invalid/missing argument.\n"},
        {"mxb 10", "ERROR: Invalid/missing argument.\n"},
        {"md 10 2", "ERROR: '2' isn't a valid end address or length.\n"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Run(c.line)) << c.line;
        EXPECT_EQ(Output(), c.message) << c.line;
        // An empty call list shows that the argument was rejected before the first HAL access.
        EXPECT_TRUE(Calls().empty()) << c.line;
    }
}

TEST_F(MddiCommandTest, WithoutTheMddiInterfaceOnlyTheMddiHelpIsServed) {
    // Even "mr ?" is refused, so for that command the interface check comes before its help; "mddi
    // ?" below is the exception.
    for (const char* line : {"mddi", "mddi init", "mr ?", "mw 0 1", "md 0", "mf 0 l2 1", "mx 0"}) {
        EXPECT_FALSE(Run(line)) << line;
        EXPECT_EQ(Output(), "ERROR: TESK is not configured for MDDI.\n") << line;
    }
    EXPECT_TRUE(Run("mddi ?"));
    EXPECT_TRUE(OutputStartsWith("\n MDDI [INIT]\n"));
}

TEST(WvpFormats, EveryOfferedFormatHasItsPixelWidthAndAConversion) {
    // The width does not follow from the last digits: 0x5888 has 24 bits but 0x7888 has 16, so
    // each pair is spelled out.
    const struct {
        uint32_t format;
        uint32_t bits;
    } cases[] = {{0x5565, 16}, {0x5666, 18}, {0x5888, 24}, {0x4888, 32}, {0x7888, 16}, {0x5332, 8}};
    for (const auto& c : cases) {
        EXPECT_EQ(WvpFormatBits(c.format), c.bits) << std::hex << c.format;
        EXPECT_GE(WvpPixelFormat(c.format), 0) << std::hex << c.format;
    }
    // The two lookups report an unknown format differently: 0 bits for the width, but -1 for the
    // conversion, where 0 counts as a valid result.
    EXPECT_EQ(WvpFormatBits(0x1234), 0u);
    EXPECT_EQ(WvpPixelFormat(0x1234), -1);
}

TEST(WvpFormats, NoRateWithoutMeasuredTime) {
    // The 7 is a marker: a refused call must leave the caller's value alone.
    uint32_t rate = 7;
    EXPECT_FALSE(WvpFrameRate(10, 0, &rate));
    EXPECT_EQ(rate, 7u);
    // Ten frames in 500 ms are 10 * 1000 / 500 = 20 per second.
    ASSERT_TRUE(WvpFrameRate(10, 500, &rate));
    EXPECT_EQ(rate, 20u);
}

// The emulated MDDI board, acquired in this process; commands run through
// the dispatcher with the console in memory.
class MddiBoardCommands : public BoardCommandTest {
  protected:
    void SetUp() override { SetUpBoard(hxfINTERFACE_MDDI); }
};

TEST_F(MddiBoardCommands, Mf32LengthCountsUnitsOfFourAndWritesSixteenBitWords) {
    ASSERT_TRUE(Run("mf32 3000 l4 1 2 3"));
    // L4 in units of four is 16 bytes, or eight 16-bit words, so the pattern runs 1 2 3 1 2 3 1 2.
    // The ninth entry, at 0x3010, lies past the end and must still be 0.
    const uint32_t expected[] = {1, 2, 3, 1, 2, 3, 1, 2, 0};
    for (uint32_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(halReadBus16(0x3000 + 2 * i), expected[i]) << i;
    // The unit is 2 afterwards: L4 is now eight bytes.
    ASSERT_TRUE(Run("mf 3010 l4 9"));
    // Four words from 0x3010 end at 0x3016. With a unit still at four bytes the fill would put 9
    // in 0x3018 as well.
    EXPECT_EQ(halReadBus16(0x3010 + 6), 9u);
    EXPECT_EQ(halReadBus16(0x3010 + 8), 0u);
}

TEST_F(MddiBoardCommands, Mx32WritesThirtyTwoBitsInOneBusWrite) {
    // Emptied first so that the count below covers the mx32 command alone.
    gUsbWire.clear();
    ASSERT_TRUE(Run("mx32 3000 11223344"));
    EXPECT_EQ(gUsbWire.size(), 1u);
    EXPECT_EQ(halReadBus32(0x3000), 0x11223344u);
    EXPECT_EQ(output_, "[3000] < 11223344\n");
}

TEST_F(MddiBoardCommands, HibernationAndWakeFollowTheLinkStatus) {
    // The steps depend on their order, since the link state carries over. The first wake fails
    // because the link is already out of hibernation; the second succeeds because the step before
    // it put the link there.
    const struct {
        const char* line;
        bool ok;
        const char* output;
    } steps[] = {
        {"mddi hib", true, "MDDI out of hibernation.\n"},
        {"mddi wake 20", false, "MDDI Wakeup poll failed!.\n"},
        {"mddi hib en hib", true, "MDDI in hibernation.\n"},
        {"mddi wake 20", true, "MDDI Wakeup poll successful.\n"},
        {"mddi hib dis hib", true, "MDDI out of hibernation.\n"},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(Run(s.line), s.ok) << s.line;
        EXPECT_EQ(output_, s.output) << s.line;
    }
}

TEST_F(MddiBoardCommands, InitReportsTheRateOfTheLinkSpeedCode) {
    // The speed code has to be in place before mddiOpenForTest is handed the data; init then
    // writes the 6 to the link speed register.
    gHclData.mddiLinkSpeed = 6;
    mddiOpenForTest(gHclData);
    ASSERT_TRUE(Run("mddi init"));
    EXPECT_EQ(halReadBus16(kMddiHostLinkSpeed), 6u);
    EXPECT_EQ(output_, "RTD Value is 32, delay measurement is disabled   (85Mbps)\n");
    ASSERT_TRUE(Run("mddi rtd"));
    EXPECT_EQ(output_, "RTD Value is 32\n");
}

TEST_F(MddiBoardCommands, PacketWalkShowsEachDescriptorOfAChainUntilEsc) {
    // Three register-write descriptors at 3000h, 3040h and 3080h.
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t at = 0x3000 + 0x40 * i;
        halWriteBus16(at, i == 2 ? kMddiDescLast : 0);
        halWriteBus16(at + 4, 4);
        // Each descriptor links to the one 0x40 further on. The third does too, to 0x30C0, so the
        // walk has to end on its last flag and not on a null link.
        halWriteBus16(at + 10, at + 0x40);
        halWriteBus16(at + 18, kMddiTypeRegisterAccess);
        halWriteBus16(at + 22, 1);
        // The register numbers 0x20, 0x21 and 0x22 differ so that the output tells which
        // descriptor was shown.
        halWriteBus16(at + 24, 0x20 + i);
    }
    const auto packets = [&] {
        size_t n = 0;
        for (size_t p = output_.find("Register Access Packet"); p != std::string::npos;
             p = output_.find("Register Access Packet", p + 1))
            ++n;
        return n;
    };
    // The walk waits for a key between descriptors: two keys carry it through all three, while Esc
    // ends it after the one just shown. Run still succeeds after Esc.
    const struct {
        const char* keys;
        size_t shown;
    } cases[] = {{"xx", 3}, {"\x1b", 1}, {"x\x1b", 2}};
    for (const auto& c : cases) {
        ASSERT_TRUE(Run("mddi packet 3000", c.keys)) << output_;
        EXPECT_EQ(packets(), c.shown) << c.keys;
    }
    // The last case showed two descriptors, so the second one, with register 0x21, must be in the
    // output.
    EXPECT_NE(output_.find("Register start: 0021"), std::string::npos);
}

} // namespace
