// The USB transports acquired over the emulated adapter, on a test-owned
// block, with every bulk write noted as hex bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "emulated/controller.h"
#include "emulated/emulate.h"
#include "hal/config_block.h"
#include "hal/hal.h"
#include "hal/hal_transport.h"
#include "hal/transport_sim.h"
#include "hal/transport_usb.h"
#include "platform/adapter_pipe.h"
#include "tests/hal/board_env.h"

// A recording pipe stands between the USB transport and the emulated adapter; it logs bulk writes
// while the switch is on and forwards all calls. Tests call Acquire, which installs the wanted
// board and then empties the log, so acquisition traffic is not in it. Acquire may be called again
// within a test, on the same storage.
inline std::vector<std::string> gUsbWire;
inline bool gUsbWireOn = false;

inline std::string HexBytes(const uint8_t* data, size_t size) {
    std::string text;
    // Room for a blank, two digits and the terminator.
    char byte[4];
    for (size_t i = 0; i < size; ++i) {
        snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X", data[i]);
        text += byte;
    }
    return text;
}

inline const AdapterPipe kRecordingAdapterPipe = {
    kEmulatedAdapterPipe.open,
    kEmulatedAdapterPipe.close,
    kEmulatedAdapterPipe.versionCheck,
    kEmulatedAdapterPipe.pipeInfo,
    [](uint32_t pipe, const uint8_t* data, size_t size, bool more) {
        // Each call becomes one entry, even when `more` is set.
        if (gUsbWireOn) gUsbWire.push_back(HexBytes(data, size));
        return kEmulatedAdapterPipe.bulkWrite(pipe, data, size, more);
    },
    kEmulatedAdapterPipe.bulkRead,
};

class UsbBoardTest : public ::testing::Test {
  protected:
    UsbBoardTest() : env_("usb"), storage_(kSimBlockSize, 0) {}
    void SetUp() override {
        saved_ = gHclData;
        ASSERT_NE(kSimulatedAttach.attach(reinterpret_cast<uintptr_t>(storage_.data()), false), 0u);
        usbUseAdapterPipe(&kRecordingAdapterPipe);
    }
    void TearDown() override {
        gUsbWireOn = false;
        usbUseAdapterPipe(nullptr);
        halInstallTransport(kHalNullTransport, 0);
        EmuControllerDetach();
        gHclData = saved_;
    }
    // Acquires the board the flags name, with bus settings byte 0 `bus`.
    void Acquire(uint32_t interfaceFlags, uint8_t bus = 0x40) {
        gHclData.halFlags = hxfADAPTER_USB | interfaceFlags;
        gHclData.usbBusSettings[0] = bus;
        halInstallTransport(kHalNullTransport, 0);
        // A failed assertion only leaves this function; the calling test carries on.
        ASSERT_EQ(halAcquireController(), 1u);
        gUsbWire.clear();
        gUsbWireOn = true;
    }
    // Reads the block itself, bypassing the transport, so it shows what really arrived.
    uint8_t Memory(uint32_t address) const { return storage_[kSimMemoryOffset + address]; }

    BoardEnv env_;
    std::vector<uint8_t> storage_;
    hxHclData saved_{};
};
