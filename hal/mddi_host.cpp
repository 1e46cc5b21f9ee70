// MDDI host controller register helpers, interrupt waits and the link
// start-up and reset steps.
#include "hal/mddi_host.h"

#include <cstdarg>
#include <cstdio>

#include "hal/config_block.h"
#include "hal/hal.h"
#include "hal/hal_transport.h"
#include "hal/transport_usb.h"

namespace {

constexpr uint8_t kBusWidthBits = 0x60;
constexpr uint8_t kBusWidth16 = 0x40;
constexpr uint32_t kMaxPolls = 0xFFFF;
// The link-active poll: every 100 us for at most one second.
constexpr uint32_t kLinkPollUs = 100;
constexpr uint32_t kLinkPollLimit = 10000;

uint32_t UsbRead(uint32_t address, uint32_t size) {
    return usbRead(address, size, gUsbAdapter.mode);
}
void UsbWrite(uint32_t address, uint32_t size, uint32_t value) {
    usbWrite(address, size, gUsbAdapter.mode, value);
}
void UsbReadBlock(uint32_t address, uint32_t byteCount, void* buffer) {
    usbReadBlock(address, byteCount, gUsbAdapter.mode, buffer);
}
void UsbWriteBlock(uint32_t address, uint32_t byteCount, const void* data) {
    usbWriteBlock(address, byteCount, gUsbAdapter.mode, data);
}

constexpr MddiHostWire kUsbWire = {UsbRead, UsbWrite, UsbReadBlock, UsbWriteBlock};
const MddiHostWire* gWire = &kUsbWire;

// The link-active bit, polled every 100 us; warns when it never comes.
void WaitLinkActive() {
    for (uint32_t i = 0; i < kLinkPollLimit; ++i) {
        if (mddiHostRead16(kMddiHostLinkStatus) & kMddiLinkActive) return;
        halDelayUs(kLinkPollUs);
    }
    mddiPrint("\nWARNING: MDDI link did not become active.\n");
}

} // namespace

void mddiUseHostWire(const MddiHostWire* wire) {
    gWire = wire != nullptr ? wire : &kUsbWire;
}

uint32_t mddiHostRead16(uint32_t address) {
    BoardLock lock;
    return gWire->read(address, 2) & 0xFFFF;
}

uint32_t mddiHostRead32(uint32_t address) {
    BoardLock lock;
    return gWire->read(address, 4);
}

void mddiHostWrite(uint32_t address, uint32_t value) {
    BoardLock lock;
    const bool bus16 = (gHclData.usbBusSettings[0] & kBusWidthBits) == kBusWidth16;
    gWire->write(address, bus16 ? 2 : 4, value);
}

void mddiHostWriteBlock(uint32_t address, const void* data, uint32_t byteCount) {
    BoardLock lock;
    gWire->writeBlock(address, byteCount, data);
}

void mddiHostReadBlock(uint32_t address, void* buffer, uint32_t byteCount) {
    BoardLock lock;
    gWire->readBlock(address, byteCount, buffer);
}

void mddiPrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    fflush(stdout);
}

bool mddiPollInterrupt(uint32_t mask, bool delayed) {
    BoardLock lock;
    for (uint32_t i = 0; i < kMaxPolls; ++i) {
        if (delayed) halDelayUs(1);
        if (mddiHostRead32(kMddiHostIntStatus) & mask) return true;
    }
    return false;
}

void mddiReportTimeoutMask(uint32_t mask) {
    mddiPrint("       MDDI_0018 mask:%lXh\n", static_cast<unsigned long>(mask));
    mddiShowInterruptStatus();
}

uint32_t mddiWaitInterrupt(uint32_t mask) {
    BoardLock lock;
    const uint32_t enabled = mddiHostRead16(kMddiHostIntEnable);
    mddiHostWrite(kMddiHostIntEnable, enabled | mask);
    const bool raised = mddiPollInterrupt(mask, true);
    mddiHostWrite(kMddiHostIntEnable, mddiHostRead16(kMddiHostIntEnable) & ~mask);
    if (!raised) {
        mddiPrint("ERROR: Timeout waiting for MDDI interrupt()\n");
        mddiReportTimeoutMask(mask);
        return 0;
    }
    mddiHostWrite(kMddiHostIntStatus, mask);
    return 1;
}

void mddiShowInterruptStatus() {
    static const char* const kInterruptBits[16] = {
        nullptr,
        "   Secondary linked list pointer has been read\n",
        nullptr,
        "   Display has held the data line high long enough to wake up host core\n",
        "   Primary data underflow in the forward data FIFO\n",
        "   Secondary data underflow in the forward data FIFO\n",
        "   Reverse link data overflow in the reverse FIFO\n",
        "   Reverse link CRC error\n",
        "   MDDI receiver input\n",
        "   Primary linked list pointer was overwritten\n",
        "   Secondary linked list pointer was overwritten\n",
        "   Reverse Pointer was overwritten\n",
        "   A DMA failure occurred in the AHB interface\n",
        "   Link is active\n",
        "   Link is in hibernation\n",
        "   Primary linked list has been transmitted\n",
    };
    static const char* const kStatusBits[15] = {
        " LINK ACTIVE \n",
        " NEW REVERSE POINTER \n",
        " NEW PRIMARY POINTER \n",
        " NEW SECONDARY POINTER \n",
        " IN HYBERNATION \n",
        " PRIMARY LINK LIST DONE \n",
        " SECONDARY LINK LIST DONE \n",
        " SEND TIMING PACKET \n",
        " SEND REV ENCAP WITH FLAGS \n",
        " SEND POWER DOWN \n",
        " DO HANDSHAKE \n",
        " RTD MEAS FAIL \n",
        " CLIENT WAKEUP REQ \n",
        " DMA ABORT \n",
        " REV OVERFLOW DATA \n",
    };
    BoardLock lock;
    const uint32_t interrupts = mddiHostRead32(kMddiHostIntStatus);
    for (int bit = 15; bit >= 0; --bit)
        if (kInterruptBits[bit] != nullptr && (interrupts >> bit & 1))
            mddiPrint("%s", kInterruptBits[bit]);
    const uint32_t status = mddiHostRead16(kMddiHostLinkStatus);
    mddiPrint("Status register is %x \n", status);
    for (int bit = 14; bit >= 0; --bit)
        if (status >> bit & 1) mddiPrint("%s", kStatusBits[bit]);
}

void mddiLinkInit() {
    BoardLock lock;
    mddiHostWrite(kMddiHostControl, kMddiCtlLinkInit);
    halDelayUs(100);
    mddiHostWrite(kMddiHostReverseRate, 5);
    mddiHostWrite(kMddiHostRoundTripSet, mddiHostRead16(kMddiHostRoundTrip));
}

void mddiLinkReset() {
    BoardLock lock;
    mddiPrint("\nWARNING: Resetting MDDI link.");
    mddiHostWrite(kMddiHostControl, kMddiCtlReset);
    halDelayUs(1000);
    mddiHostWrite(kMddiHostControl, kMddiCtlWake);
    halDelayUs(1000);
    WaitLinkActive();
    mddiLinkInit();
}

void mddiLinkStart(uint32_t linkSpeed, uint32_t bytesPerSubframe) {
    constexpr uint32_t kStepMs = 100;
    BoardLock lock;
    mddiHostWrite(kMddiHostLinkSpeed, linkSpeed);
    mddiHostWrite(kMddiHostControl, kMddiCtlReset);
    halSleepMs(kStepMs);
    mddiHostWrite(kMddiHostIntEnable, 0);
    mddiHostWrite(kMddiHostFf2c, 2);
    mddiHostWrite(kMddiHostReverseRate, 5);
    mddiHostWrite(kMddiHostSubframeLow, bytesPerSubframe & 0xFFFF);
    mddiHostWrite(kMddiHostSubframeHigh, bytesPerSubframe >> 16);
    mddiHostWrite(kMddiHostFf14, 1);
    if (linkSpeed == 1) mddiHostWrite(kMddiHostFf6c, 17);
    mddiHostWrite(kMddiHostControl, kMddiCtlStartUp);
    halSleepMs(kStepMs);
    mddiHostWrite(kMddiHostControl, kMddiCtlWake);
    halSleepMs(kStepMs);
    WaitLinkActive();
    mddiLinkInit();
    mddiHostWrite(kMddiHostIntStatus, 0xFFFF);
}
