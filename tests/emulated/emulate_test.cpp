/*
 * Checks how a board name is turned into flags and a checksum in a configuration block, and how
 * traffic to a driver or an adapter is logged. For the trace, peers with fixed answers are
 * wrapped, and calls through the wrappers must return the peer's own result while adding a line to
 * the file. The trace is opened before the first call and closed before the file is read back.
 */
#include "emulated/emulate.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "hal/config_block.h"
#include "platform/adapter_pipe.h"
#include "platform/driver_device.h"

namespace {

TEST(EmulateConfigure, EachBoardSetsItsFlagsAndAValidCrc) {
    struct Case {
        const char* board;
        uint32_t flags;
    };
    const Case cases[] = {
        {"pci", hxfINTERFACE_IND},
        {"usb", hxfADAPTER_USB | hxfINTERFACE_IND},
        {"usb-i2c", hxfADAPTER_USB | hxfINTERFACE_IND | hxfINTERFACE_I2C},
        {"mddi", hxfADAPTER_USB | hxfINTERFACE_MDDI},
        {"mddi-i2c", hxfADAPTER_USB | hxfINTERFACE_MDDI | hxfINTERFACE_I2C},
    };
    // The flags that tell boards apart; bits outside this mask must come through unchanged.
    constexpr uint32_t kBoardFlags =
        hxfADAPTER_USB | hxfINTERFACE_IND | hxfINTERFACE_MDDI | hxfINTERFACE_I2C;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board);
        // Works on a copy, so gHclData stays the reference for each comparison.
        hxHclData block = gHclData;
        block.halFlags |= kBoardFlags; // every flag of another board goes
        ASSERT_TRUE(EmulateConfigure(c.board, &block));
        EXPECT_EQ(block.halFlags & kBoardFlags, c.flags);
        EXPECT_EQ(block.halFlags & ~kBoardFlags, gHclData.halFlags & ~kBoardFlags);
        EXPECT_EQ(block.crc, ComputeConfigCrc(block));
        // Nothing else of the shipped block changes.
        block.halFlags = gHclData.halFlags;
        // With the flags and the checksum put back, the whole block must match byte for byte,
        // which exposes a change to any other field.
        block.crc = gHclData.crc;
        EXPECT_EQ(memcmp(&block, &gHclData, sizeof block), 0);
    }
    hxHclData block = gHclData;
    // Names are matched with their case, and a refused name must leave the block untouched.
    EXPECT_FALSE(EmulateConfigure("USB", &block));
    EXPECT_FALSE(EmulateConfigure("", &block));
    EXPECT_EQ(memcmp(&block, &gHclData, sizeof block), 0);
}

// ---- The trace ----------------------------------------------------------------

// Peers that answer with fixed bytes.
long Control(uint32_t, const void*, size_t, void* out, size_t outLen) {
    // A call without room for an answer fails, which gives the trace a failed exchange to record.
    // Otherwise the answer is cut to the caller's size: four bytes get 01 00 22 00.
    if (outLen == 0) return kDriverControlFailed;
    const uint8_t answer[] = {0x01, 0x00, 0x22, 0x00, 0xAB, 0x0C};
    const size_t n = std::min(outLen, sizeof answer);
    memcpy(out, answer, n);
    return static_cast<long>(n);
}
const DriverDevice kAnsweringDriver = {
    .open = [] { return true; },
    .close = [] {},
    .control = Control,
    .window = [](uint32_t, uint32_t) -> uintptr_t { return 0; },
    .pinToFirstCpu = [] { return true; },
    .read = [](uint32_t, int) -> uint32_t { return 0; },
    .write = [](uint32_t, uint32_t, int) {},
};
const AdapterPipe kAnsweringPipe = {
    .open = [](const char*) { return true; },
    .close = [] {},
    .versionCheck =
        [](uint16_t v[kAdapterVersionWords]) {
            // The trace shows these words low byte first, as 01 00 22 00 00 00.
            v[0] = 1, v[1] = 0x22, v[2] = 0;
            return true;
        },
    .pipeInfo = [](uint8_t*, size_t) { return false; },
    // Takes at most three bytes at a time; pipe 5 is not there.
    .bulkWrite = [](uint32_t pipe, const uint8_t*, size_t size, bool) -> long {
        // Short writes make the accepted length differ from the requested one, so the trace must
        // follow the result and not the size passed in.
        return pipe == 5 ? kAdapterPipeFailed : std::min<long>(3, size);
    },
    .bulkRead = [](uint32_t, uint8_t* data, size_t size, bool) -> long {
        const uint8_t answer[] = {0x03, 0x00};
        memcpy(data, answer, std::min(size, sizeof answer));
        return static_cast<long>(std::min(size, sizeof answer));
    },
};

// A file that cannot be opened yields an empty string, so the comparison with the expected text
// fails.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Trace, EveryExchangeIsOneLineOfItsBytes) {
    // The process id keeps test runs going on at the same time from sharing a file.
    const std::string path = "/tmp/tesk_trace_" + std::to_string(getpid()) + ".txt";
    ASSERT_TRUE(TraceOpen(path.c_str()));
    const DriverDevice* driver = TraceDriverDevice(&kAnsweringDriver);
    const AdapterPipe* pipe = TraceAdapterPipe(&kAnsweringPipe);

    const uint8_t in[] = {0x00, 0x00, 0x20, 0x00};
    uint8_t out[8] = {};
    EXPECT_EQ(driver->control(0x4242C, in, sizeof in, out, 4), 4);
    EXPECT_EQ(memcmp(out, "\x01\x00\x22\x00", 4), 0);
    EXPECT_EQ(driver->control(0x4240C, in, sizeof in, nullptr, 0), kDriverControlFailed);
    uint16_t version[kAdapterVersionWords] = {};
    // The version and pipe information calls have no code argument, yet they are logged as ioctl
    // lines with codes of their own.
    EXPECT_TRUE(pipe->versionCheck(version));
    EXPECT_EQ(version[1], 0x22);
    uint8_t info[kAdapterPipeInfoBytes];
    EXPECT_FALSE(pipe->pipeInfo(info, sizeof info));
    const uint8_t packet[] = {0x00, 0x00, 0x20, 0x00, 0x00, 0x06, 0x02, 0x00};
    // Only three of the eight bytes are taken, so the line lists 00 00 20 and the caller gets 3.
    EXPECT_EQ(pipe->bulkWrite(0, packet, sizeof packet, false), 3);
    EXPECT_EQ(pipe->bulkWrite(5, packet, sizeof packet, true), kAdapterPipeFailed);
    uint8_t answer[16] = {};
    // Sixteen bytes are asked for but two arrive, and only those two are logged.
    EXPECT_EQ(pipe->bulkRead(2, answer, sizeof answer, false), 2);
    TraceClose();

    EXPECT_EQ(ReadFile(path), "ioctl 4242C > 00 00 20 00 < 01 00 22 00\n"
                              "ioctl 4240C > 00 00 20 00 < failed\n"
                              "ioctl 222074 > 00 00 00 00 00 00 < 01 00 22 00 00 00\n"
                              "ioctl 222000 > < failed\n"
                              "bulk-write 0: 00 00 20\n"
                              "bulk-write 5: failed\n"
                              "bulk-read 2: 03 00\n");
    unlink(path.c_str());
}

TEST(Trace, AFileThatCannotBeOpenedIsRefused) {
    // The directory is missing, so the file cannot be created either.
    EXPECT_FALSE(TraceOpen("/nonexistent-dir/trace.txt"));
}

} // namespace
