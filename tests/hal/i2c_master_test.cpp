// The I2C master's transactions, the camera accesses and the camera init
// sequence against the emulated adapter's master and camera module: the bus
// traffic each leaves and the status it reports.
#include <string>
#include <vector>

#include "emulated/adapter_bus.h"
#include "emulated/camera_module.h"
#include "hal/i2c_master.h"
#include "tests/emulated/usb_adapter_fixture.h"

namespace {

using Bus = std::vector<std::string>;

struct AdapterBoard {
    const char* name;
    uint32_t flags;
};
// The two interface kinds are each listed with and without hxfINTERFACE_I2C. Tests that loop over
// this table expect the same bus traffic from the four boards, so a new row is held to that too.
const AdapterBoard kAdapterBoards[] = {
    {"usb", hxfINTERFACE_IND},
    {"usb-i2c", hxfINTERFACE_IND | hxfINTERFACE_I2C},
    {"mddi", hxfINTERFACE_MDDI},
    {"mddi-i2c", hxfINTERFACE_MDDI | hxfINTERFACE_I2C},
};

// The camera tables and the emulated bus are global, so a test that depends on the camera sequence
// fills or clears it itself before calling halI2cInit.
class I2cMasterTest : public UsbBoardTest {
  protected:
    // Acquire comes first because the master offset is worked out for the board in use. The
    // transaction log is cleared last, so traffic from acquiring or selecting never shows up in a
    // test's expected bus.
    void On(uint32_t flags) {
        Acquire(flags);
        halI2cSelectMaster(i2cBoardMasterOffset());
        EmuI2cClearTransactions();
    }
    // The bus is released before the base class tears the board down, so a test that leaves it
    // stuck cannot affect that teardown or the next test.
    void TearDown() override {
        emuI2cBusStuck(false);
        UsbBoardTest::TearDown();
    }
    // One camera sequence entry at `at`.
    static void Entry(int at, uint16_t kind, uint16_t reg, uint16_t value) {
        gHclData.cameraSequence[at][0] = kind;
        gHclData.cameraSequence[at][1] = reg;
        gHclData.cameraSequence[at][2] = value;
    }
};

// In the bus strings S is a start, Sr a repeated start, P a stop, and A or N the acknowledge after
// a byte. The address byte has bit 0 set for a read, so device 78h is read as 79h.
TEST_F(I2cMasterTest, TransactionsOnEveryAdapterBoard) {
    for (const AdapterBoard& b : kAdapterBoards) {
        SCOPED_TRACE(b.name);
        On(b.flags);
        const uint8_t bytes[3] = {0x10, 0x01, 0x02};
        // The first byte, 10h, sets the camera's register pointer and the other two are stored
        // from there on, which is why the read at 10h below returns 01h and 02h.
        EXPECT_EQ(halI2cWrite(0x78, bytes, 3), 1u);
        EXPECT_EQ(halI2cStatus(), kI2cOk);
        uint8_t back[2] = {};
        // With false as the last argument the register write ends in a stop and the read is a
        // transaction of its own. With true the two are joined by a repeated start, as the next
        // test shows.
        EXPECT_EQ(halI2cReadAt(0x78, 0x10, back, 2, false), 1u);
        EXPECT_EQ(back[0], 0x01);
        EXPECT_EQ(back[1], 0x02);
        EXPECT_EQ(EmuI2cTransactions(),
                  (Bus{"S 78 A 10 A 01 A 02 A P", "S 78 A 10 A P", "S 79 A 01 A 02 N P"}));
    }
}

TEST_F(I2cMasterTest, EachTransactionLeavesItsStatus) {
    On(hxfINTERFACE_IND);
    const uint8_t bytes[2] = {0x00, 0x00};
    uint8_t buffer[4] = {};
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; the buffers
        // reach them as arguments.
        uint32_t (*run)(const uint8_t* bytes, uint8_t* buffer);
        uint32_t result;
        uint32_t status;
        Bus bus;
    };
    // An absent device ends the transaction at its address byte, so no data byte follows the N. In
    // a good read the N after the last byte is the master ending the transfer, and the status is
    // still kI2cOk.
    const Case cases[] = {
        {"write to an absent device",
         [](const uint8_t* b, uint8_t*) { return halI2cWrite(0x40, b, 2); },
         0,
         kI2cNoAckAddress,
         {"S 40 N P"}},
        {"read from an absent device",
         [](const uint8_t*, uint8_t* r) { return halI2cRead(0x40, r, 2); },
         0,
         kI2cNoAckAddress,
         {"S 41 N P"}},
        {"read at, absent",
         [](const uint8_t*, uint8_t* r) { return halI2cReadAt(0x40, 5, r, 1, true); },
         0,
         kI2cNoAckAddress,
         {"S 40 N P"}},
        {"read with the last byte unacknowledged",
         [](const uint8_t*, uint8_t* r) { return halI2cRead(0x78, r, 3); },
         1,
         kI2cOk,
         {"S 79 A 00 A 00 A 00 N P"}},
        {"read at with a repeated start",
         [](const uint8_t*, uint8_t* r) { return halI2cReadAt(0x78, 0x22, r, 1, true); },
         1,
         kI2cOk,
         {"S 78 A 22 A Sr 79 A 00 N P"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log accumulates over calls, so it is emptied for each case to make the exact
        // comparison below hold.
        EmuI2cClearTransactions();
        EXPECT_EQ(c.run(bytes, buffer), c.result);
        EXPECT_EQ(halI2cStatus(), c.status);
        EXPECT_EQ(EmuI2cTransactions(), c.bus);
    }
}

TEST_F(I2cMasterTest, AStuckBusIsABusErrorAndMovesNothing) {
    On(hxfINTERFACE_IND);
    emuI2cBusStuck(true);
    const uint8_t byte = 0;
    // The call fails before a start is logged, which separates kI2cBusError from a missing
    // acknowledge, where the address byte does appear on the bus.
    EXPECT_EQ(halI2cWrite(0x78, &byte, 1), 0u);
    EXPECT_EQ(halI2cStatus(), kI2cBusError);
    EXPECT_TRUE(EmuI2cTransactions().empty());
    // Selecting the master clears the status.
    emuI2cBusStuck(false);
    halI2cSelectMaster(kI2cMasterIndirectBoard);
    EXPECT_EQ(halI2cStatus(), kI2cOk);
}

TEST_F(I2cMasterTest, WithoutAnAdapterNothingMoves) {
    halInstallTransport(kHalNullTransport, 0);
    // The null transport alone is not the whole condition: the adapter is also marked closed. The
    // flag is put back at the end so that the fixture's teardown finds the adapter as it was.
    const bool wasOpen = gUsbAdapter.open;
    gUsbAdapter.open = false;
    const uint8_t byte = 0;
    EXPECT_EQ(halI2cWrite(0x78, &byte, 1), 0u);
    EXPECT_EQ(halI2cStatus(), kI2cBusError);
    EXPECT_EQ(halI2cHostRead(0x10), 0u);
    gUsbAdapter.open = wasOpen;
}

TEST_F(I2cMasterTest, CameraProcessorAndSensorRegisters) {
    On(hxfINTERFACE_IND);
    // A 16-bit camera register is reached through pages of 128 registers. 1A5h / 80h gives page 3,
    // written to FEh, and the remainder 25h is doubled to the byte address 4Ah. The value goes out
    // low byte first, EFh then BEh.
    EXPECT_EQ(halCamCtrlWrite(0x78, 0x1A5, 0xBEEF), 1u);
    EXPECT_EQ(EmuI2cTransactions(), (Bus{"S 78 A FE A 03 A P", "S 78 A 4A A EF A BE A P"}));
    EXPECT_EQ(EmuCameraProcessor(0x1A5), 0xBEEF);
    EXPECT_EQ(EmuCameraPage(), 3u);

    EmuCameraSetProcessor(0x12, 0x1234);
    EmuI2cClearTransactions();
    uint16_t value = 0;
    // Register 12h lies in page 0 at byte address 24h. The page is selected again by a separate
    // write, and the two data bytes 34h and 12h are put together low byte first.
    EXPECT_EQ(halCamCtrlRead(0x78, 0x12, &value), 1u);
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(EmuI2cTransactions(), (Bus{"S 78 A FE A 00 A P", "S 78 A 24 A Sr 79 A 34 A 12 N P"}));

    EmuI2cClearTransactions();
    // One sensor write takes three processor writes in page 1, at byte addresses 00h, 04h and 0Ch.
    // The sensor register travels doubled, 21h as 42h, and the value 5Ah is in the low byte of the
    // second write. Here the page is selected before each of the three.
    EXPECT_EQ(halCamSensorWrite(0x78, 0x21, 0x5A), 1u);
    EXPECT_EQ(EmuCameraSensor(0x21), 0x5A);
    EXPECT_EQ(EmuI2cTransactions(),
              (Bus{"S 78 A FE A 01 A P", "S 78 A 00 A AA A 42 A P", "S 78 A FE A 01 A P",
                   "S 78 A 04 A 5A A 00 A P", "S 78 A FE A 01 A P", "S 78 A 0C A A2 A 20 A P"}));
    EmuCameraSetSensor(0x30, 0xC3);
    uint8_t sensor = 0;
    EXPECT_EQ(halCamSensorRead(0x78, 0x30, &sensor), 1u);
    EXPECT_EQ(sensor, 0xC3);

    // Nothing answers at 50h, so the access fails and the status names the address.
    EXPECT_EQ(halCamCtrlWrite(0x50, 0x10, 1), 0u);
    EXPECT_EQ(halI2cStatus(), kI2cNoAckAddress);
}

// Standard writes to consecutive registers are merged: 10h, 11h and 12h share one transaction,
// while 20h breaks the run and starts another. The delay entry leaves no traffic.
TEST_F(I2cMasterTest, CameraInitSequence) {
    On(hxfINTERFACE_IND);
    gHclData.cameraI2cDeviceId = 0x78;
    // A zeroed entry ends the sequence, so clearing the table keeps leftovers of another test from
    // running after the last entry set here.
    memset(gHclData.cameraSequence, 0, sizeof gHclData.cameraSequence);
    Entry(0, hxHCL_I2C_STDWRITE, 0x10, 0x01);
    Entry(1, hxHCL_I2C_STDWRITE, 0x11, 0x02);
    Entry(2, hxHCL_I2C_STDWRITE, 0x12, 0x03);
    Entry(3, hxHCL_I2C_STDWRITE, 0x20, 0x04);
    Entry(4, hxHCL_I2C_DELAY, 0, 1);
    Entry(5, hxHCL_I2C_AGPWRITE, 0x1A5, 0xBEEF);
    Entry(6, hxHCL_I2C_AGPWRITE, 0x1A6, 0x1234); // same page: no second select
    Entry(7, hxHCL_I2C_AGSWRITE, 0x21, 0x5A);
    Entry(8, 9, 0, 0);                        // unknown kinds are skipped
    Entry(9, hxHCL_I2C_AGSWRITE, 0x22, 0x6B); // page 1 stays selected
    EXPECT_EQ(halI2cInit(0), 1u);
    // Unlike halCamSensorWrite, the sequence remembers the selected page. Page 3 is selected once
    // for 1A5h and 1A6h, and page 1 once for the six writes of the two sensor entries.
    EXPECT_EQ(
        EmuI2cTransactions(),
        (Bus{"S 78 A 10 A 01 A 02 A 03 A P", "S 78 A 20 A 04 A P", "S 78 A FE A 03 A P",
             "S 78 A 4A A EF A BE A P", "S 78 A 4C A 34 A 12 A P", "S 78 A FE A 01 A P",
             "S 78 A 00 A AA A 42 A P", "S 78 A 04 A 5A A 00 A P", "S 78 A 0C A A2 A 20 A P",
             "S 78 A 00 A AA A 44 A P", "S 78 A 04 A 6B A 00 A P", "S 78 A 0C A A2 A 20 A P"}));
    EXPECT_EQ(EmuCameraProcessor(0x1A6), 0x1234);
    EXPECT_EQ(EmuCameraSensor(0x21), 0x5A);
    EXPECT_EQ(EmuCameraSensor(0x22), 0x6B);

    struct Filter {
        uint32_t filter;
        bool runs;
    };
    // A nonzero filter runs the sequence only if it equals the camera's ID. A mismatch is not a
    // failure: the result is still 1, with an empty bus.
    for (const Filter f : {Filter{0x78, true}, Filter{0x42, false}}) {
        EmuI2cClearTransactions();
        EXPECT_EQ(halI2cInit(f.filter), 1u);
        EXPECT_EQ(EmuI2cTransactions().empty(), !f.runs) << f.filter;
    }
}

// The result is 0 only in the case where a camera had already answered before a later write
// failed. With no answer at all, no camera ID or no entries, the result is 1.
TEST_F(I2cMasterTest, CameraInitOutcomes) {
    On(hxfINTERFACE_IND);
    struct Case {
        const char* name;
        uint16_t device;        // the configuration's camera ID
        uint16_t entries[3][3]; // the rest stays end-of-table
        uint32_t result;
        size_t transactions;
    };
    // Registers 1 and 5 are not adjacent, so their writes cannot merge and the count shows where
    // the sequence stopped. At 50h the first write fails and the second is never sent, hence one
    // transaction.
    const Case cases[] = {
        {"no camera answers", 0x50, {{hxHCL_I2C_STDWRITE, 1, 1}, {hxHCL_I2C_STDWRITE, 5, 1}}, 1, 1},
        {"a camera answered, then another ID fails",
         0x78,
         {{hxHCL_I2C_STDWRITE, 1, 1}, {hxHCL_I2C_DEVICE_ID, 0, 0x50}, {hxHCL_I2C_STDWRITE, 5, 1}},
         0,
         2},
        {"no camera ID", 0, {{hxHCL_I2C_STDWRITE, 1, 1}}, 1, 0},
        {"an empty sequence", 0x78, {}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memset(gHclData.cameraSequence, 0, sizeof gHclData.cameraSequence);
        gHclData.cameraI2cDeviceId = c.device;
        // Rows a case leaves out are zero, so copying all three rows also writes the end-of-table
        // entry.
        for (int i = 0; i < 3; ++i)
            Entry(i, c.entries[i][0], c.entries[i][1], c.entries[i][2]);
        EmuI2cClearTransactions();
        EXPECT_EQ(halI2cInit(0), c.result);
        EXPECT_EQ(EmuI2cTransactions().size(), c.transactions);
    }
}

// The table is filled completely, with no end entry, so only its size can stop the loop. Registers
// two apart are never merged, which gives exactly one transaction per entry.
TEST_F(I2cMasterTest, CameraInitStopsAtTheEndOfTheTable) {
    On(hxfINTERFACE_IND);
    gHclData.cameraI2cDeviceId = 0x78;
    for (int i = 0; i < kCamSeqEntries; ++i)
        Entry(i, hxHCL_I2C_STDWRITE, static_cast<uint16_t>(2 * i), 1);
    // What follows the table must not be read as more entries.
    const uint32_t savedAfter = gHclData.cameraClockOnDelayUs;
    EXPECT_EQ(halI2cInit(0), 1u);
    EXPECT_EQ(EmuI2cTransactions().size(), static_cast<size_t>(kCamSeqEntries));
    EXPECT_EQ(EmuI2cTransactions().back(), "S 78 A FE A 01 A P");
    EXPECT_EQ(gHclData.cameraClockOnDelayUs, savedAfter);
}

TEST_F(I2cMasterTest, HostRegistersUseTheSlaveIdTheCommandGives) {
    for (const AdapterBoard& b : kAdapterBoards) {
        SCOPED_TRACE(b.name);
        On(b.flags);
        // The 8-bit form AAh is the controller's 7-bit address 55h.
        halI2cSetSlave(0xAA);
        // On the bus a host access sends the register index as two bytes, high byte first, and the
        // data high byte first as well: 00h 10h, then 12h 34h. A read sets bit 0 of the index, so
        // 10h is sent as 11h, and turns around with a repeated start.
        halI2cHostWrite(0x10, 0x1234);
        EXPECT_EQ(EmuReadReg(0x10, 16), 0x1234u);
        EXPECT_EQ(halI2cHostRead(0x10), 0x1234u);
        const uint16_t words[2] = {0xAAAA, 0x5555};
        halI2cHostWriteBlock(0x20, words, 2);
        uint16_t back[2] = {};
        halI2cHostReadBlock(0x20, back, 2);
        EXPECT_EQ(back[1], 0x5555);
        EXPECT_EQ(EmuI2cTransactions(),
                  (Bus{"S AA A 00 A 10 A 12 A 34 A P", "S AA A 00 A 11 A Sr AB A 12 A 34 N P",
                       "S AA A 00 A 20 A AA A AA A 55 A 55 A P",
                       "S AA A 00 A 21 A Sr AB A AA A AA A 55 A 55 N P"}));
        EmuI2cClearTransactions();
        // A null buffer or a count of zero returns before a start is sent.
        halI2cHostReadBlock(0x20, nullptr, 2);
        halI2cHostWriteBlock(0x20, words, 0);
        EXPECT_TRUE(EmuI2cTransactions().empty());
        // The new ID applies from the next access on. Only the beginning of the transaction is
        // compared, because the address byte is what matters here.
        halI2cSetSlave(0x78);
        halI2cHostRead(0x10);
        EXPECT_EQ(EmuI2cTransactions().front().substr(0, 8), "S 78 A 0");
    }
}

} // namespace
