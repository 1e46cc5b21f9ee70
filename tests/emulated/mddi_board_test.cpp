// The MDDI host transport against the emulated MDDI host and its client,
// the emulated controller: the packets on the adapter bus byte for byte,
// and what the controller ends up holding.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "emulated/adapter_bus.h"
#include "emulated/controller.h"
#include "hal/config_block.h"
#include "hal/controller_registers.h"
#include "hal/hal.h"
#include "hal/hal_transport.h"
#include "hal/mddi_host.h"
#include "hal/transport_mddi.h"
#include "hal/transport_sim.h"
#include "tests/hal/board_env.h"

namespace {

// A recording wire sits between the MDDI transport and the emulated host bus: each access is
// forwarded and appended to a log. Tests issue hal calls, then decode descriptors and packets from
// the logged block writes and compare the controller's registers and memory through Emu calls. The
// fixture builds the board on its own storage, selects the wire before opening the transport, and
// clears the log last so that only the test's own traffic is in it. Since the log is global and
// keeps growing, a test that loops has to clear it itself.
struct WireOp {
    char kind; // 'r', 'w', 'R' block read, 'W' block write
    uint32_t address;
    std::vector<uint8_t> bytes;
};
// The wire functions take no context argument, so the log has to live outside the fixture.
std::vector<WireOp> gWire;

// The buffer starts zeroed, so a one- or two-byte read returns a value with clear upper bits.
// `size` must not exceed 4. The top byte is cast before the shift because 0x80 << 24 does not fit
// a signed int.
uint32_t WireRead(uint32_t address, uint32_t size) {
    uint8_t bytes[4] = {};
    kEmuMddiHostBus.read(address, bytes, size, 2);
    gWire.push_back({'r', address, {bytes, bytes + size}});
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}
// The value goes out low byte first and only `size` bytes of it are used: 0x1234 with size 2 is
// sent as 34 12.
void WireWrite(uint32_t address, uint32_t size, uint32_t value) {
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    gWire.push_back({'w', address, {bytes, bytes + size}});
    kEmuMddiHostBus.write(address, bytes, size, 2);
}
// The log entry carries no bytes, so a test can see that a block read happened but not what it
// returned.
void WireReadBlock(uint32_t address, uint32_t count, void* buffer) {
    kEmuMddiHostBus.read(address, static_cast<uint8_t*>(buffer), count, 2);
    gWire.push_back({'R', address, {}});
}
void WireWriteBlock(uint32_t address, uint32_t count, const void* data) {
    const auto* p = static_cast<const uint8_t*>(data);
    gWire.push_back({'W', address, {p, p + count}});
    kEmuMddiHostBus.write(address, p, count, 2);
}
constexpr MddiHostWire kTestWire = {WireRead, WireWrite, WireReadBlock, WireWriteBlock};

// Matches the start address exactly; a block that merely covers `address` is not found. The
// entries are copies and stay valid after gWire is cleared.
std::vector<WireOp> BlockWritesTo(uint32_t address) {
    std::vector<WireOp> out;
    for (const WireOp& op : gWire)
        if (op.kind == 'W' && op.address == address) out.push_back(op);
    return out;
}
// Writing the list pointer is what starts the host on a descriptor chain, so this counts chains,
// not packets. Only single writes are considered.
int ListStarts() {
    int n = 0;
    for (const WireOp& op : gWire)
        n += op.kind == 'w' && op.address == kMddiHostListPointer;
    return n;
}

// Reads a little-endian field. Nothing checks the range, so i + 1 must lie inside the vector.
uint32_t At16(const std::vector<uint8_t>& b, size_t i) {
    return b[i] | b[i + 1] << 8;
}

// A test-owned board with the MDDI transport installed on the test wire.
class MddiBoard : public ::testing::Test {
  protected:
    MddiBoard() : env_("mdd"), storage_(kSimBlockSize, 0) {}
    // The order matters: the flags and bus setting must be in gHclData before mddiOpenForTest
    // receives it, and the test wire must be in place before the open so that every access is
    // recorded.
    void SetUp() override {
        saved_ = std::make_unique<hxHclData>(gHclData);
        ASSERT_NE(kSimulatedAttach.attach(reinterpret_cast<uintptr_t>(storage_.data()), false), 0u);
        ASSERT_TRUE(EmuControllerAttach());
        gHclData.halFlags = hxfADAPTER_USB | hxfINTERFACE_MDDI | extraFlags_;
        gHclData.usbBusSettings[0] = 0x40; // 16-bit bus: two-byte host writes
        emuMddiHostReset();
        mddiUseHostWire(&kTestWire);
        mddiOpenForTest(gHclData);
        halInstallTransport(kMddiTransport, kHalUsbHandle);
        gWire.clear();
    }
    void TearDown() override {
        // The null transport goes in first, so that no hal call can reach the MDDI transport once
        // it is closed. The storage itself is freed later, with the fixture.
        halInstallTransport(kHalNullTransport, 0);
        mddiTransportClose();
        mddiUseHostWire(nullptr);
        EmuControllerDetach();
        kSimulatedAttach.attach(0, true);
        gHclData = *saved_;
    }

    uint32_t extraFlags_ = 0;
    BoardEnv env_;
    std::vector<uint8_t> storage_;
    std::unique_ptr<hxHclData> saved_;
};

TEST_F(MddiBoard, RegisterWriteIsOneRegisterAccessPacket) {
    halWriteReg16(0x10, 0xBEEF);
    EXPECT_EQ(EmuReadReg(0x10, 16), 0xBEEFu);
    const auto writes = BlockWritesTo(kMddiRegisterWriteAt);
    ASSERT_EQ(writes.size(), 1u);
    const std::vector<uint8_t>& b = writes[0].bytes;
    // The 52 bytes are more than the 36 spelled out below; the remaining 16 are not compared. In
    // those 36, the packet length 18 is the 14 header bytes plus 4 for the single item.
    ASSERT_EQ(b.size(), 52u);
    // Descriptor: last, header 14, 4 data bytes at 2120h; packet: length 18,
    // type 146, client 0, one item, register 10h; the item.
    const uint8_t expected[] = {1,    0, 14, 0, 4,  0, 0x20, 0x21, 0,    0,    0, 0,
                                0,    0, 0,  0, 18, 0, 146,  0,    0,    0,    1, 0,
                                0x10, 0, 0,  0, 0,  0, 0,    0,    0xEF, 0xBE, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + sizeof expected),
              std::vector<uint8_t>(expected, expected + sizeof expected));
    EXPECT_EQ(ListStarts(), 1);
}

TEST_F(MddiBoard, RegisterReadComesBackThroughTheReverseBuffer) {
    // Set directly in the controller, so the log holds nothing but the traffic of the read.
    EmuWriteReg(0x20, 0x5A5A, 16);
    EXPECT_EQ(halReadReg16(0x20), 0x5A5Au);
    const auto requests = BlockWritesTo(kMddiReadRequestAt);
    ASSERT_EQ(requests.size(), 1u);
    const std::vector<uint8_t>& b = requests[0].bytes;
    ASSERT_EQ(b.size(), 46u);
    EXPECT_EQ(At16(b, 0), 17u);      // last descriptor of a read request
    EXPECT_EQ(At16(b, 2), 14u);      // header length
    // A request carries no items, so the length is 14 here where a one-register write has 18.
    EXPECT_EQ(At16(b, 16), 14u);     // packet length
    EXPECT_EQ(At16(b, 18), 146u);    // register access
    EXPECT_EQ(At16(b, 22), 0x8001u); // read, one item
    EXPECT_EQ(At16(b, 24), 0x20u);
}

TEST_F(MddiBoard, EightBitRegistersAreRefused) {
    // The refusal is reported on standard output, with the size in bytes. The read still returns
    // 0, and the empty log shows that the width is rejected before any bus access.
    testing::internal::CaptureStdout();
    EXPECT_EQ(halReadReg8(0x10), 0u);
    halWriteReg8(0x10, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR: Unsupported data width in halpMddiClientReadReg(size=1)\n"
              "ERROR: Unsupported data width in halpMddiClientWriteReg(size=1)\n");
    EXPECT_TRUE(gWire.empty());
}

TEST_F(MddiBoard, LongBurstIsSplitIntoPacketsOf1024Values) {
    // Each value equals its index, so finding 1499 in the register at the end shows that the
    // second packet (1500 - 1024 = 476 values) was applied after the first.
    std::vector<uint16_t> values(1500);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<uint16_t>(i);
    EXPECT_EQ(halWriteRegBurst16(0x30, values.data(), 1500), 1u);
    const auto writes = BlockWritesTo(kMddiRegisterWriteAt);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(At16(writes[0].bytes, 22), 1024u);
    EXPECT_EQ(At16(writes[1].bytes, 22), 476u);
    EXPECT_EQ(writes[1].bytes.size(), 2u * 476 * 2 + 66);
    EXPECT_EQ(EmuReadReg(0x30, 16), 1499u); // a port: the last value stays
}

TEST_F(MddiBoard, DisplayMemoryThroughTheIndirectRegisters) {
    halWriteMem16(0x1000, 0x1234);
    halWriteMem32(0x1004, 0xCAFEF00D);
    EXPECT_EQ(EmuReadMem(0x1000, 16), 0x1234u);
    EXPECT_EQ(EmuReadMem(0x1004, 32), 0xCAFEF00Du);
    EXPECT_EQ(halReadMem16(0x1000), 0x1234u);
    // Eight-bit memory reads work although eight-bit registers are refused; this is the high byte
    // of the 0x1234 stored at 0x1000.
    EXPECT_EQ(halReadMem8(0x1001), 0x12u);
    // An odd 8-bit block moves exactly its bytes.
    const uint8_t bytes[3] = {0xA1, 0xA2, 0xA3};
    // Nonzero values under the second and third byte show that both are overwritten, while 0x2000
    // and 0x2004 on either side must stay 0.
    EmuWriteMem(0x2002, 0x77, 8);
    EmuWriteMem(0x2003, 0x88, 8);
    halWriteMemBlock8(0x2001, bytes, 3);
    EXPECT_EQ(EmuReadMem(0x2000, 8), 0u);
    EXPECT_EQ(EmuReadMem(0x2001, 8), 0xA1u);
    EXPECT_EQ(EmuReadMem(0x2003, 8), 0xA3u);
    EXPECT_EQ(EmuReadMem(0x2004, 8), 0u);
}

TEST_F(MddiBoard, FillsChangeNothing) {
    // 0xFFFF differs from the zeroed memory, so a fill that did arrive would show.
    halFillMem16(0x100, 0xFFFF, 8);
    EXPECT_EQ(EmuReadMem(0x100, 16), 0u);
    EXPECT_TRUE(gWire.empty());
}

TEST_F(MddiBoard, RectangleInAnUnknownFormatSendsNothing) {
    const uint16_t pixels[4] = {};
    // The bounds are inclusive, columns first and then rows: 0 to 1 in both is 2 x 2 pixels. The
    // buffer size fits that, which leaves the format as the only ground for refusal.
    const HalRect rect = {0, 1, 0, 1, 0x1234};
    EXPECT_EQ(halpMddiClientWriteLinearMemCore(&rect, pixels, sizeof pixels), 0u);
    EXPECT_TRUE(gWire.empty());
}

// Unlinked packets: a rectangle of one to three rows still sends every row.
TEST_F(MddiBoard, FewRowsAreSentAtLeastOneRowPerPacket) {
    for (uint16_t rows = 1; rows <= 3; ++rows) {
        SCOPED_TRACE(rows);
        gWire.clear();
        // This format takes three bytes a pixel, so a row of 100 pixels is 300 bytes.
        std::vector<uint8_t> pixels(3u * 100 * rows, 0x11);
        const HalRect rect = {0, 99, 0, static_cast<uint16_t>(rows - 1), 0x5888};
        ASSERT_EQ(halpMddiClientWriteLinearMemCore(&rect, pixels.data(),
                                                   static_cast<uint32_t>(pixels.size())),
                  1u);
        uint32_t sentRows = 0;
        // Field 4 of a descriptor is its data length, so dividing by 300 gives whole rows. A
        // packet holding less than a row would add 0 and make the sum fall short.
        for (const WireOp& op : gWire)
            if (op.kind == 'W' && op.address >= kMddiVideoDescriptorsAt &&
                op.address < kMddiClientPacketsAt)
                sentRows += At16(op.bytes, 4) / 300;
        EXPECT_EQ(sentRows, rows);
    }
}

// The constructor sets the flag because SetUp, which runs after construction, merges it into
// halFlags before the transport is opened.
class MddiLinkedBoard : public MddiBoard {
  protected:
    MddiLinkedBoard() { extraFlags_ = hxfMDDI_LINKEDVP; }
};

// Linked packets: one descriptor per row, chains capped below the host
// registers, every pixel reaching the write-data port.
TEST_F(MddiLinkedBoard, LongRectangleGoesOutInCappedChains) {
    const uint32_t rows = 1500;
    std::vector<uint16_t> pixels(2 * rows);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint16_t>(i);
    const HalRect rect = {0, 1, 0, static_cast<uint16_t>(rows - 1), 0x5565};
    ASSERT_EQ(halpMddiClientWriteLinearMemCore(&rect, pixels.data(), 4 * rows), 1u);
    EXPECT_EQ(ListStarts(), 2);
    for (const WireOp& op : gWire) {
        if (op.kind == 'W' && op.address == kMddiVideoDescriptorsAt) {
            // A chain is copied to the host in one block, so a longer one would run over the
            // host's registers.
            EXPECT_LE(op.address + op.bytes.size(), kMddiHostRegistersAt);
        }
    }
    const auto chains = BlockWritesTo(kMddiVideoDescriptorsAt);
    ASSERT_EQ(chains.size(), 2u);
    // Descriptors lie 64 bytes apart: a field at offset f of descriptor n is at 64 * n + f, and
    // the last one starts 64 bytes before the end. The packet length 30 is the 26 header bytes
    // plus the 4 bytes of one row.
    const std::vector<uint8_t>& d = chains[0].bytes;
    EXPECT_EQ(At16(d, 0), 0u);      // more follow
    EXPECT_EQ(At16(d, 2), 26u);     // header length
    EXPECT_EQ(At16(d, 4), 4u);      // one row of two 16-bit pixels
    EXPECT_EQ(At16(d, 10), 0x140u); // next descriptor
    EXPECT_EQ(At16(d, 16), 30u);    // packet length
    EXPECT_EQ(At16(d, 18), 16u);    // video stream
    EXPECT_EQ(At16(d, 22), 0x5565u);
    EXPECT_EQ(At16(d, 24), 3u);            // first row
    // The word at offset 24 gains 32 after the first row: 3 + 32 = 35.
    EXPECT_EQ(At16(d, 64 + 24), 35u);      // next rows
    EXPECT_EQ(At16(d, d.size() - 64), 1u); // last of the chain
}

TEST_F(MddiBoard, TimedOutReadReleasesTheBoardLock) {
    emuMddiHostReset(true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(halReadReg16(0x10), 0u);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(
        out.find("ERROR: Timeout for halpMddiClientReadReg(Size=2,uiRegAddr=0010h,Val=0000h)\n"
                 "       MDDI_0018 mask:8000h\n"),
        std::string::npos);
    // A second process on the same board still gets its register access.
    EXPECT_EQ(RunChild([] {
                  // If the parent still held the lock, the child would block in halLockBoard; the
                  // alarm kills it, so the test fails instead of hanging.
                  alarm(10);
                  // The child inherits the MDDI transport whose host no longer answers; it drops
                  // that and reaches the register through the Emu calls.
                  halInstallTransport(kHalNullTransport, 0);
                  halLockBoard(true);
                  EmuWriteReg(0x12, 0x4321, 16);
                  const bool ok = EmuReadReg(0x12, 16) == 0x4321;
                  halLockBoard(false);
                  return ok ? 0 : 1;
              }),
              0);
}

TEST_F(MddiBoard, ClientCapabilityIsPrinted) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(mddiShowClientCapability(), 1u);
    const std::string out = testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the output begins with this text.
    EXPECT_EQ(
        out.rfind("\n\t\t CLIENT CAPABILITY \n----------------------------\nProtocol Version:1 ",
                  0),
        0u);
    // The numbers are printed in hexadecimal: 140 is 320 and f0 is 240.
    EXPECT_NE(out.find("\nBitmap Width:140 \nBitmap Height:f0 "), std::string::npos);
    EXPECT_NE(out.find("\nYear of Manufacture:11 "), std::string::npos);
}

} // namespace
