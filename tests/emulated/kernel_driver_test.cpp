// The emulated kernel driver: its control codes, and the real kernel-driver
// transport running against it, so that registers and display memory of the
// board's block change as on the chip and a simulated-controller process on
// the same board sees them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "emulated/controller.h"
#include "emulated/emulate.h"
#include "hal/config_block.h"
#include "hal/hal.h"
#include "hal/hal_transport.h"
#include "hal/transport_driver.h"
#include "hal/transport_sim.h"
#include "platform/driver_device.h"
#include "tests/hal/board_env.h"

namespace {

// The driver is exercised at two levels: first by raw control calls on the device, then by the hal
// functions once a transport has been acquired through that same device. Most effects are checked
// from both sides, by a hal read and by an Emu read that looks at the controller without going
// through the transport. The fixture swaps the process-wide configuration, active transport and
// device in SetUp and puts them back in TearDown, so its tests rely on the acquisition there
// having succeeded.
const DriverDevice& kEmu = kEmulatedDriverDevice;

TEST(EmulatedDriver, ControlCodes) {
    BoardEnv env("edc");
    EXPECT_EQ(kEmu.control(0x4242C, nullptr, 0, nullptr, 0), kDriverControlFailed); // not open
    ASSERT_TRUE(kEmu.open());
    struct Case {
        const char* name;
        uint32_t code;
        std::vector<uint32_t> in;
        size_t outBytes;
        // Every row that succeeds expects the answer's size in bytes here, equal to outBytes; a
        // refused call expects kDriverControlFailed.
        long returned;
        std::vector<uint32_t> out;
    };
    // The rows run in order on one open device, so a later row meets whatever state the earlier
    // ones left.
    const Case cases[] = {
        {"board id", 0x4242C, {0}, 4, 4, {0x24680}},
        {"PCI window 0 by index", 0x42434, {0}, 12, 12, {0xE0000000, 0, 0x400000}},
        {"PCI window 0, second attempt", 0x42404, {0}, 12, 12, {0xE0000000, 0, 0x400000}},
        {"no PCI window 1", 0x42434, {1}, 12, kDriverControlFailed, {0, 0, 0}},
        {"a short answer buffer", 0x42404, {0}, 4, 4, {0xE0000000}},
        {"physical range, entry 0", 0x42408, {0x10000000, 0x200000, 0}, 4, 4, {0xE0000000}},
        {"physical range, whole table",
         0x42408,
         {0x10000000, 0x200000, 0},
         24,
         24,
         {0xE0000000, 0, 0, 0, 0, 0}},
        {"unmap", 0x4240C, {0xE0000000}, 0, 0, {}},
        {"release interrupts", 0x42414, std::vector<uint32_t>(42), 4, 4, {0}},
        {"an unknown code", 0x42400, {0}, 4, kDriverControlFailed, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A 12-byte answer gets 3 + 1 words. A 0-byte answer still gets the guard, so data() never
        // comes from an empty vector.
        std::vector<uint32_t> out(c.outBytes / 4 + 1, 0xAAAAAAAA); // one guard word
        EXPECT_EQ(kEmu.control(c.code, c.in.data(), c.in.size() * 4, out.data(), c.outBytes),
                  c.returned);
        EXPECT_EQ(out.back(), 0xAAAAAAAAu) << "written past the answer buffer";
        out.pop_back();
        // Refused rows list zeros that are not compared; only their return value and guard word
        // count.
        if (c.returned != kDriverControlFailed) {
            EXPECT_EQ(out, c.out);
        }
    }
    // One byte beyond the 0x400000-byte window gives 0, and so does a base other than 0xE0000000.
    // The exact size still maps, although the unmap row has already run.
    EXPECT_EQ(kEmu.window(0xE0000000, 0x400001), 0u);
    EXPECT_EQ(kEmu.window(0x1000, 0x400000), 0u);
    EXPECT_NE(kEmu.window(0xE0000000, 0x400000), 0u);
    kEmu.close();
}

// The real transport acquired through the emulated driver, on a board of
// the test's own.
class EmulatedPciBoard : public ::testing::Test {
  protected:
    void SetUp() override {
        // All three saves come before the first assertion, because TearDown runs even when SetUp
        // fails and needs valid values to restore.
        savedConfig_ = std::make_unique<hxHclData>(gHclData);
        savedTable_ = gHalActive;
        savedHandle_ = halControllerHandle();
        driverUseDevice(&kEmulatedDriverDevice);
        gHclData.halFlags = hxfINTERFACE_IND;
        gHclData.physBaseAddress = 0;
        halInstallTransport(kHalNullTransport, 0);
        ASSERT_EQ(halAcquireController(), 1u);
        // Without this check the tests could pass over a simulated block and never touch the
        // driver.
        ASSERT_FALSE(halUsingSimulatedController());
    }
    void TearDown() override {
        driverUseDevice(nullptr);
        gHclData = *savedConfig_;
        halInstallTransport(savedTable_, savedHandle_);
    }

    BoardEnv env_{"epci"};
    std::unique_ptr<hxHclData> savedConfig_;
    HalTransport savedTable_;
    uintptr_t savedHandle_ = 0;
};

TEST_F(EmulatedPciBoard, MapsTheWholeWindowAndPowersUpWithResetValues) {
    EXPECT_EQ(halWindowSize(), 0x400000u);
    EXPECT_NE(halReadReg16(4), 0u); // the chip definition's reset value, not a blank block
}

TEST_F(EmulatedPciBoard, RegistersThroughTheIndexDataInterface) {
    halWriteReg16(0x10, 0x1234);
    EXPECT_EQ(halReadReg16(0x10), 0x1234u);
    EXPECT_EQ(EmuReadReg(0x10, 16), 0x1234u);
    halWriteReg8(0x11, 0xAB);
    // Address 0x11 is the high byte of the register at 0x10, so 0x1234 becomes 0xAB34.
    EXPECT_EQ(halReadReg16(0x10), 0xAB34u);
    EXPECT_EQ(halReadReg8(0x10), 0x34u);
    // The first mask is cleared and the second set: 0xAB34 without 0xFF00 is 0x0034, and with
    // 0x0100 it is 0x0134. The new value is returned.
    EXPECT_EQ(halModifyReg16(0x10, 0xFF00, 0x0100), 0x0134u);
    EXPECT_EQ(EmuReadReg(0x10, 16), 0x0134u);
}

TEST_F(EmulatedPciBoard, DisplayMemoryMovesRealData) {
    const uint16_t words[4] = {0x1111, 0x2222, 0x3333, 0x4444};
    halWriteMemBlock16(0x1000, words, 4);
    EXPECT_EQ(EmuReadMem(0x1004, 16), 0x3333u);
    uint16_t back[4] = {};
    halReadMemBlock16(0x1000, back, 4);
    EXPECT_EQ(memcmp(back, words, sizeof words), 0);

    halWriteMem32(0x2000, 0xCAFEBABE);
    EXPECT_EQ(halReadMem32(0x2000), 0xCAFEBABEu);
    EXPECT_EQ(EmuReadMem(0x2000, 32), 0xCAFEBABEu);

    // Odd counts and addresses: exactly the bytes asked for, neighbours kept.
    EmuWriteMem(0x3000, 0x55555555, 32);
    const uint8_t bytes[3] = {1, 2, 3};
    halWriteMemBlock8(0x3001, bytes, 3);
    EXPECT_EQ(EmuReadMem(0x3000, 32), 0x03020155u);
    // Only three bytes are asked for, so the fourth 0xEE must survive.
    uint8_t got[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    halReadMemBlock8(0x3001, got, 3);
    EXPECT_EQ(got[0] | got[1] << 8 | got[2] << 16 | uint32_t{got[3]} << 24, 0xEE030201u);
    // Fill counts are in elements: three bytes leave the 0x03 at 0x3003 alone, and the single
    // 16-bit element below replaces only the low half.
    halFillMem8(0x3000, 0x7A, 3);
    EXPECT_EQ(EmuReadMem(0x3000, 32), 0x037A7A7Au);
    halFillMem16(0x3000, 0x1234, 1);
    halFillMem32(0x3004, 0x89ABCDEF, 1);
    EXPECT_EQ(EmuReadMem(0x3000, 32), 0x037A1234u);
    EXPECT_EQ(EmuReadMem(0x3004, 32), 0x89ABCDEFu);
}

TEST_F(EmulatedPciBoard, SharedWithASimulatedControllerProcess) {
    halWriteReg16(0x20, 0x4321);
    halWriteMem16(0x400, 0xBEEF);
    // The child's exit code tells the failures apart: 2 for no attachment, 1 for values that
    // differ. It writes 0x22 in both remaining cases, which lets the parent check the opposite
    // direction on its own.
    const int child = RunChild([] {
        uintptr_t base = kSimulatedAttach.attach(0, false);
        if (base == 0) return 2;
        halInstallTransport(kSimulatedTransport, base, kSimBlockSize);
        const bool same = halReadReg16(0x20) == 0x4321 && halReadMem16(0x400) == 0xBEEF;
        halWriteReg16(0x22, 0x5AA5);
        return same ? 0 : 1;
    });
    EXPECT_EQ(child, 0);
    EXPECT_EQ(halReadReg16(0x22), 0x5AA5u);
}

} // namespace
