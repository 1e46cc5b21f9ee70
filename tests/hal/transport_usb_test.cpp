// The USB packet layer on the wire, and what it does with peers that answer
// too much or not at all.
#include "tests/emulated/usb_adapter_fixture.h"

#include <cstring>

namespace {

using Wire = std::vector<std::string>;

// A packet starts with an 8-byte header: 02 for a write or 00 for a read, the port address low
// byte first from byte 2, and the byte count low byte first in bytes 6 and 7. A register access
// writes the index to port 0, then moves the data through port 4. A read sets bit 0 of the index,
// so register 10h goes out as 11 00.
TEST_F(UsbBoardTest, IndirectRegisterPacketsByteForByte) {
    struct Case {
        const char* name;
        uint8_t bus;
        void (*run)();
        Wire wire;
    };
    const Case cases[] = {
        {"write 16",
         0x40,
         [] { halWriteReg16(0x10, 0x1234); },
         {"02 00 00 00 00 06 02 00 10 00", "02 00 04 00 00 06 02 00 34 12"}},
        {"read 16",
         0x40,
         [] { halReadReg16(0x10); },
         {"02 00 00 00 00 06 02 00 11 00", "00 00 04 00 00 06 02 00"}},
        {"write 32",
         0x40,
         [] { halWriteReg32(0x20, 0x11223344); },
         {"02 00 00 00 00 06 02 00 20 00", "02 00 04 00 00 06 04 00 44 33 22 11"}},
        {"burst write 16, 8-bit bus widens",
         0x00,
         [] {
             // On the 8-bit bus setting the single word travels as four bytes, B2 A1 followed by
             // two zero bytes, and a read of port 0 follows it.
             const uint16_t v[1] = {0xA1B2};
             halWriteRegBurst16(0x418, v, 1);
         },
         {"02 00 00 00 00 06 02 00 18 04", "02 00 04 00 00 02 04 00 B2 A1 00 00",
          "00 00 00 00 00 06 02 00"}},
        {"memory write",
         0x40,
         [] { halWriteMem16(0x123456, 0xBEEF); },
         {"02 00 00 00 00 06 02 00 08 04", "02 00 04 00 00 06 02 00 12 00",
          "02 00 00 00 00 06 02 00 0C 04", "02 00 04 00 00 06 02 00 56 34",
          "02 00 00 00 00 06 02 00 10 04", "02 00 04 00 00 06 02 00 EF BE",
          "02 00 00 00 00 06 02 00 15 04", "00 00 04 00 00 06 02 00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole log is compared below, so each case needs it empty again before run() adds its
        // packets.
        Acquire(hxfINTERFACE_IND, c.bus);
        c.run();
        EXPECT_EQ(gUsbWire, c.wire);
    }
}

TEST_F(UsbBoardTest, I2cReadSendsTheDeviceAddressBothWays) {
    Acquire(hxfINTERFACE_IND | hxfINTERFACE_I2C);
    halReadReg16(0x10);
    Wire sent; // the bytes handed to the master's send register
    // The prefix picks two-byte writes to address 600010h. The header takes 8 x 3 = 24 characters,
    // so substr(24, 2) is the first data byte.
    for (const std::string& packet : gUsbWire)
        if (packet.compare(0, 20, "02 00 10 00 60 06 02") == 0)
            sent.push_back(packet.substr(24, 2));
    // AAh addresses the device for writing, 00 11 is index 10h with the read bit, high byte first,
    // and ABh is the same address with its read bit set.
    EXPECT_EQ(sent, (Wire{"AA", "00", "11", "AB"}));
}

TEST_F(UsbBoardTest, LongBlockWritesGoOutInChunks) {
    Acquire(hxfINTERFACE_IND);
    std::vector<uint8_t> data(100000, 0x11);
    gUsbWireOn = false;
    // Static, because a lambda that captures nothing is needed to convert to the plain function
    // pointer in AdapterPipe.
    static std::vector<std::string>* headers = nullptr;
    static const AdapterPipe kHeaders = {
        kEmulatedAdapterPipe.open,
        kEmulatedAdapterPipe.close,
        kEmulatedAdapterPipe.versionCheck,
        kEmulatedAdapterPipe.pipeInfo,
        [](uint32_t pipe, const uint8_t* d, size_t size, bool more) {
            headers->push_back(HexBytes(d, 8) + (more ? " +" : ""));
            return kEmulatedAdapterPipe.bulkWrite(pipe, d, size, more);
        },
        kEmulatedAdapterPipe.bulkRead,
    };
    Wire seen;
    headers = &seen;
    usbUseAdapterPipe(&kHeaders);
    ASSERT_EQ(kEmulatedAdapterPipe.open("ezusb-0"), true);
    gUsbAdapter.open = true;
    EXPECT_EQ(usbWriteBlock(0x20, 100000, kUsbModePort, data.data()), 1u);
    // 100,000 bytes split into 65,520 (FFF0h) and 34,480 (86B0h). Only the first chunk announces
    // more, and in port mode both keep address 20h.
    EXPECT_EQ(seen, (Wire{"02 00 20 00 00 02 F0 FF +", "02 00 20 00 00 02 B0 86"}));
    seen.clear();
    usbWriteBlock(0x20, 100000, kUsbModeBusBlock, data.data());
    // In this mode the address advances with the data: 20h + FFF0h = 10010h, sent as 10 00 01.
    EXPECT_EQ(seen[1], "02 00 10 00 01 0C B0 86"); // 20h + 65,520
}

// Peers that misbehave: one answering every read with more than asked, one
// answering nothing.
uint8_t gFlood = 0;
const AdapterPipe kFloodPipe = {
    [](const char*) { return true; },
    [] {},
    [](uint16_t*) { return true; },
    [](uint8_t*, size_t) { return true; },
    [](uint32_t, const uint8_t*, size_t size, bool) { return static_cast<long>(size); },
    [](uint32_t, uint8_t* data, size_t size, bool) -> long {
        if (gFlood == 0) return 0;
        memset(data, gFlood, size);
        data[0] = 1;
        // Bytes 0, 2 and 3 belong to the reply's header, which must not reach the caller: the test
        // expects CCh in every byte it gets.
        data[2] = data[3] = 0xFF;
        return static_cast<long>(size);
    },
};

TEST(UsbPacketLayer, ReadsCopyAtMostWhatWasAsked) {
    usbUseAdapterPipe(&kFloodPipe);
    for (uint32_t count : {1u, 3u, 8u}) {
        SCOPED_TRACE(count);
        gFlood = 0xCC;
        uint8_t buffer[16];
        memset(buffer, 0x77, sizeof buffer);
        // Reading into the middle leaves guard bytes on both sides: for a count of 8, bytes 4 to
        // 11 become CCh while 0 to 3 and 12 to 15 must stay 77h.
        EXPECT_EQ(usbReadBlock(0, count, kUsbModePort, buffer + 4), count);
        for (uint32_t i = 0; i < sizeof buffer; ++i)
            EXPECT_EQ(buffer[i], i >= 4 && i < 4 + count ? 0xCC : 0x77) << i;
        EXPECT_EQ(usbRead(0, 2, kUsbModeIndirect), 0xCCCCu);
        // Silence: a time-out, nothing written.
        gFlood = 0;
        memset(buffer, 0x77, sizeof buffer);
        EXPECT_EQ(usbReadBlock(0, count, kUsbModePort, buffer), 0u);
        EXPECT_EQ(usbRead(0, 2, kUsbModeIndirect), 0u);
        EXPECT_EQ(buffer[0], 0x77);
    }
    usbUseAdapterPipe(nullptr);
}

} // namespace
