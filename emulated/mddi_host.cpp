// The MDDI host controller of the emulated MDDI board, with the controller
// as its MDDI client. Its packet memory and registers are the adapter's
// (each process its own host, as each has its own adapter); the client is
// the board's controller, shared through controller.h.
//
// The host walks a descriptor chain when its linked-list pointer is
// written: Register Access packets write their items to the client register
// one after the other (as a data port takes them) or, for a read request,
// read it once per item and keep the answer for the next reverse
// encapsulation (FF00h = 600h), which puts it in the reverse buffer. Video
// Stream pixels go to the client's memory write-data port in packet order,
// so the write path that is set up places them. Capability and status
// requests (601h, 602h) answer with fixed client packets.
#include <cstring>
#include <memory>

#include "emulated/adapter_bus.h"
#include "emulated/controller.h"
#include "hal/controller_registers.h"
#include "hal/mddi_host.h"

namespace {

// Packet memory up to the end of the largest pixel piece.
constexpr uint32_t kHostMemoryBytes = 0x100000;
constexpr uint32_t kRoundTripDelay = 0x20;
constexpr uint32_t kMaxChainLength = 0x10000; // descriptors walked before giving up
constexpr uint16_t kTypeCapability = 66;
constexpr uint16_t kTypeClientStatus = 70;
constexpr uint32_t kCapabilityBytes = 76;
constexpr uint32_t kClientStatusBytes = 20;
constexpr uint32_t kReverseHeaderBytes = 14;
constexpr uint32_t kMaxReverseItems = 0x3FFF;

struct EmuMddiHost {
    std::unique_ptr<uint8_t[]> memory;
    bool linkUp = false;
    bool hibernating = false;
    bool stalled = false;
    // The answer to the last read request, waiting for reverse encapsulation.
    bool readPending = false;
    uint32_t readRegister = 0;
    uint32_t readItems = 0;
};
EmuMddiHost gHost;

uint8_t* Memory() {
    if (!gHost.memory) gHost.memory = std::make_unique<uint8_t[]>(kHostMemoryBytes);
    return gHost.memory.get();
}

uint32_t Get16(uint32_t at) {
    const uint8_t* m = Memory();
    return at + 1 < kHostMemoryBytes ? m[at] | m[at + 1] << 8 : 0;
}
uint32_t Get32(uint32_t at) {
    return Get16(at) | Get16(at + 2) << 16;
}
void Put16(uint32_t at, uint32_t value) {
    if (at + 1 >= kHostMemoryBytes) return;
    Memory()[at] = static_cast<uint8_t>(value);
    Memory()[at + 1] = static_cast<uint8_t>(value >> 8);
}
void Put32(uint32_t at, uint32_t value) {
    Put16(at, value & 0xFFFF);
    Put16(at + 2, value >> 16);
}

void Raise(uint32_t bits) {
    Put32(kMddiHostIntStatus, Get32(kMddiHostIntStatus) | bits);
}

// ---- Forward packets -------------------------------------------------------

void RegisterAccess(uint32_t descriptor) {
    const uint32_t packet = descriptor + 16;
    const uint32_t info = Get16(packet + 6);
    const uint32_t reg = Get32(packet + 8);
    const uint32_t items = info & kMaxReverseItems;
    if ((info & 0xC000) == kMddiRegisterRead) {
        gHost.readPending = true;
        gHost.readRegister = reg;
        gHost.readItems = items;
        return;
    }
    const uint32_t data = Get16(descriptor + 6);
    for (uint32_t i = 0; i < items; ++i)
        EmuWriteReg(reg, Get32(data + 4 * i), 16);
}

// The pixel bytes go to the write-data port as 16-bit units.
void VideoStream(uint32_t descriptor) {
    const uint32_t bytes = Get16(descriptor + 4);
    const uint32_t data = Get32(descriptor + 6);
    for (uint32_t i = 0; i + 1 < bytes && data + i + 1 < kHostMemoryBytes; i += 2)
        EmuWriteReg(kRegMemWritePort, Get16(data + i), 16);
}

void RunChain(uint32_t descriptor) {
    if (gHost.stalled) return;
    for (uint32_t n = 0; n < kMaxChainLength && descriptor + 40 < kHostMemoryBytes; ++n) {
        const uint32_t flags = Get16(descriptor);
        const uint32_t type = Get16(descriptor + 18);
        if (type == kMddiTypeRegisterAccess)
            RegisterAccess(descriptor);
        else if (type == kMddiTypeVideoStream)
            VideoStream(descriptor);
        if (flags & kMddiDescLast) break;
        descriptor = Get16(descriptor + 10);
    }
    Raise(kMddiIntListSent);
}

// ---- Reverse packets -------------------------------------------------------

uint32_t ReverseBuffer() {
    return Get16(kMddiHostReverseBuffer);
}

void AnswerRead() {
    if (!gHost.readPending) return;
    gHost.readPending = false;
    const uint32_t at = ReverseBuffer();
    const uint32_t items = gHost.readItems;
    Put16(at, kReverseHeaderBytes - 2 + 4 * items);
    Put16(at + 2, kMddiTypeRegisterAccess);
    Put16(at + 4, 0);
    Put16(at + 6, 0x4000 | items);
    Put32(at + 8, gHost.readRegister);
    Put16(at + 12, 0);
    for (uint32_t i = 0; i < items; ++i)
        Put32(at + kReverseHeaderBytes + 4 * i, EmuReadReg(gHost.readRegister, 16));
    Raise(kMddiIntReverseData);
}

// A client packet in the reverse buffer: length, type, client ID 0, then
// the fields ({value, bytes}) in the order the packet lists them.
template <size_t N>
void AnswerClientPacket(uint16_t type, uint32_t packetBytes, const uint32_t (&fields)[N][2]) {
    const uint32_t start = ReverseBuffer();
    Put16(start, packetBytes - 2);
    Put16(start + 2, type);
    Put16(start + 4, 0);
    uint32_t at = start + 6;
    for (const auto& field : fields) {
        for (uint32_t b = 0; b < field[1]; ++b)
            if (at + b < kHostMemoryBytes)
                Memory()[at + b] = static_cast<uint8_t>(field[0] >> (8 * b));
        at += field[1];
    }
    Raise(kMddiIntReverseData);
}

// A client of protocol 1 with a 320 x 240 RGB 5:6:5 display.
constexpr uint32_t kCapabilityFields[][2] = {
    {1, 2},   {1, 2},  {0x64, 2},   {1, 1},      {0, 1}, {0x64, 2}, {320, 2},  {240, 2}, {320, 2},
    {240, 2}, {0, 4},  {0, 2},      {0x5565, 2}, {0, 1}, {0, 2},    {0, 2},    {0, 4},   {60, 1},
    {0, 1},   {60, 2}, {0, 2},      {0, 2},      {0, 2}, {0, 1},    {0, 1},    {0, 2},   {0, 1},
    {0, 1},   {0, 2},  {0x4B56, 2}, {0x2468, 2}, {1, 4}, {1, 1},    {0x11, 1},
};
// No reverse-link request, no CRC errors, idle.
constexpr uint32_t kClientStatusFields[][2] = {{0, 2}, {0, 1}, {0, 1}, {0, 2}};

// ---- Registers -------------------------------------------------------------

void Control(uint32_t value) {
    switch (value) {
    case kMddiCtlReset:
        gHost.linkUp = false;
        gHost.hibernating = false;
        break;
    case kMddiCtlStartUp:
        gHost.hibernating = false;
        break;
    case kMddiCtlWake:
    case kMddiCtlLinkInit:
        gHost.linkUp = true;
        gHost.hibernating = false;
        break;
    case kMddiCtlHibernate:
        gHost.linkUp = false;
        gHost.hibernating = true;
        break;
    case kMddiCtlReverseRead:
        AnswerRead();
        break;
    case kMddiCtlCapability:
        AnswerClientPacket(kTypeCapability, kCapabilityBytes, kCapabilityFields);
        break;
    case kMddiCtlClientStatus:
        AnswerClientPacket(kTypeClientStatus, kClientStatusBytes, kClientStatusFields);
        break;
    default:
        break;
    }
}

// A register write of `bytes` bytes at `address` (FF00h on), after the
// bytes are stored.
void RegisterWritten(uint32_t address, uint32_t value) {
    switch (address) {
    case kMddiHostControl:
        Control(value & 0xFFFF);
        break;
    case kMddiHostListPointer:
        RunChain(value & 0xFFFF);
        break;
    default:
        break;
    }
}

// The control register takes commands and keeps none: it reads 0. The
// client asks to wake the link as soon as it hibernates.
uint32_t LoadRegister(uint32_t address) {
    switch (address & ~1u) {
    case kMddiHostControl:
        return 0;
    case kMddiHostLinkStatus:
        return (gHost.linkUp ? kMddiLinkActive : 0) |
               (gHost.hibernating ? kMddiLinkHibernating | kMddiLinkClientWake : 0);
    case kMddiHostRoundTrip:
        return kRoundTripDelay;
    default:
        return Get16(address & ~1u);
    }
}

void Read(uint32_t address, uint8_t* data, uint32_t size, int) {
    for (uint32_t i = 0; i < size; ++i) {
        const uint32_t a = address + i;
        if (a >= kMddiHostRegistersAt && a < kMddiPixelDataAt)
            data[i] = static_cast<uint8_t>(LoadRegister(a) >> (8 * (a & 1)));
        else
            data[i] = a < kHostMemoryBytes ? Memory()[a] : 0;
    }
}

void Write(uint32_t address, const uint8_t* data, uint32_t size, int) {
    if (address == kMddiHostIntStatus && size >= 2) {
        // Write 1s to clear.
        uint32_t clear = 0;
        for (uint32_t i = 0; i < size && i < 4; ++i)
            clear |= static_cast<uint32_t>(data[i]) << (8 * i);
        Put32(kMddiHostIntStatus, Get32(kMddiHostIntStatus) & ~clear);
        return;
    }
    for (uint32_t i = 0; i < size; ++i)
        if (address + i < kHostMemoryBytes) Memory()[address + i] = data[i];
    if (address >= kMddiHostRegistersAt && address < kMddiPixelDataAt && size >= 2)
        RegisterWritten(address, data[0] | data[1] << 8);
}

} // namespace

constinit const EmuAdapterBus kEmuMddiHostBus = {Read, Write};

void emuMddiHostReset(bool stalled) {
    gHost.memory.reset();
    gHost.stalled = stalled;
    gHost.linkUp = false;
    gHost.hibernating = false;
    gHost.readPending = false;
}
