// The MDDI host controller on the USB adapter: its registers (FF00h to
// FFFFh) and packet memory on the adapter bus, reached with the adapter's
// READ and WRITE packets in the access mode the adapter was opened with.
// Every helper holds the board lock for itself; callers that hold it for a
// whole conversation keep it.
#pragma once

#include <cstdint>

constexpr uint32_t kMddiHostControl = 0xFF00;
constexpr uint32_t kMddiHostListPointer = 0xFF08;  // starts the descriptor chain there
constexpr uint32_t kMddiHostSubframeLow = 0xFF10;  // bytes per sub-frame, low 16 bits
constexpr uint32_t kMddiHostSubframeHigh = 0xFF12; // and high 16 bits
constexpr uint32_t kMddiHostFf14 = 0xFF14;
constexpr uint32_t kMddiHostIntStatus = 0xFF18; // 32-bit; write 1s to clear
constexpr uint32_t kMddiHostIntEnable = 0xFF1C;
constexpr uint32_t kMddiHostReverseBuffer = 0xFF20;
constexpr uint32_t kMddiHostReverseLength = 0xFF24;
constexpr uint32_t kMddiHostLinkStatus = 0xFF28;
constexpr uint32_t kMddiHostFf2c = 0xFF2C;
constexpr uint32_t kMddiHostReverseRate = 0xFF34;
constexpr uint32_t kMddiHostRoundTripSet = 0xFF38;
constexpr uint32_t kMddiHostReverseLength2 = 0xFF54;
constexpr uint32_t kMddiHostRoundTrip = 0xFF58;
constexpr uint32_t kMddiHostFf6c = 0xFF6C;
constexpr uint32_t kMddiHostLinkSpeed = 0xFFD8; // link-speed code

// Control words written to FF00h.
constexpr uint32_t kMddiCtlHibernate = 0x100;
constexpr uint32_t kMddiCtlStartUp = 0x200;
constexpr uint32_t kMddiCtlReset = 0x400;
constexpr uint32_t kMddiCtlReverseRead = 0x600;
constexpr uint32_t kMddiCtlCapability = 0x601;
constexpr uint32_t kMddiCtlClientStatus = 0x602;
constexpr uint32_t kMddiCtlLinkInit = 0x700;
constexpr uint32_t kMddiCtlWake = 0x900;

// Interrupt status bits (FF18h) and link status bits (FF28h) the HAL uses.
constexpr uint32_t kMddiIntListSent = 1u << 15;
constexpr uint32_t kMddiIntReverseData = 1u << 2;
constexpr uint32_t kMddiIntReverseCrc = 1u << 7;
constexpr uint32_t kMddiLinkActive = 1u << 0;
constexpr uint32_t kMddiLinkHibernating = 1u << 4;
constexpr uint32_t kMddiLinkClientWake = 1u << 12; // the client asks to wake the link

// The adapter-bus layout of the MDDI transport.
constexpr uint32_t kMddiReadRequestAt = 0x0;
constexpr uint32_t kMddiVideoDescriptorsAt = 0x100;
constexpr uint32_t kMddiVideoDescriptorBytes = 64;
constexpr uint32_t kMddiClientPacketsAt = 0x400;
constexpr uint32_t kMddiRegisterReverseAt = 0x1000;
constexpr uint32_t kMddiRegisterWriteAt = 0x2100;
constexpr uint32_t kMddiHostRegistersAt = 0xFF00;
constexpr uint32_t kMddiPixelDataAt = 0x10000;

// Descriptor flags and the packet types the HAL builds.
constexpr uint16_t kMddiDescLast = 1;
constexpr uint16_t kMddiDescStart = 2;
constexpr uint16_t kMddiDescReverse = 0x10; // a read request: the answer comes back
constexpr uint16_t kMddiTypeVideoStream = 16;
constexpr uint16_t kMddiTypeRegisterAccess = 146;
constexpr uint16_t kMddiRegisterRead = 0x8000; // read/write info bits 15-14 = 10

// What carries the helpers' traffic: the adapter's packet layer, or a test's
// own wire. Null restores the packet layer.
struct MddiHostWire {
    uint32_t (*read)(uint32_t address, uint32_t size);
    void (*write)(uint32_t address, uint32_t size, uint32_t value);
    void (*readBlock)(uint32_t address, uint32_t byteCount, void* buffer);
    void (*writeBlock)(uint32_t address, uint32_t byteCount, const void* data);
};
void mddiUseHostWire(const MddiHostWire* wire);

uint32_t mddiHostRead16(uint32_t address);
uint32_t mddiHostRead32(uint32_t address);
// Two bytes on a 16-bit adapter bus, else four.
void mddiHostWrite(uint32_t address, uint32_t value);
void mddiHostWriteBlock(uint32_t address, const void* data, uint32_t byteCount);
void mddiHostReadBlock(uint32_t address, void* buffer, uint32_t byteCount);

// Prints straight to the console, as every MDDI message does.
void mddiPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Polls FF18h (a 1 us delay before each read when `delayed`) at most FFFFh
// times until a bit of `mask` is set; true when one was.
bool mddiPollInterrupt(uint32_t mask, bool delayed);
// Enables `mask`, polls with delays, disables it again; on success clears
// the bits and returns 1, on time-out prints the time-out and status dump
// and returns 0.
uint32_t mddiWaitInterrupt(uint32_t mask);
// "       MDDI_0018 mask:%lXh\n" and the status dump.
void mddiReportTimeoutMask(uint32_t mask);
// The interrupt and link status dump.
void mddiShowInterruptStatus();

// Re-runs the link initialisation and takes over the measured round trip.
void mddiLinkInit();
void mddiLinkReset();
// Brings the link up with the transport's link speed and sub-frame size.
void mddiLinkStart(uint32_t linkSpeed, uint32_t bytesPerSubframe);
