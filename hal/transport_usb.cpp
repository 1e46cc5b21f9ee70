// The USB adapter board: opening the adapter, the READ/WRITE packet layer,
// and the USB indirect transport, which reaches the controller's index/data
// interface on the adapter bus.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hal/config_block.h"
#include "hal/hal.h"
#include "hal/hal_transport.h"
#include "hal/indirect_memory.h"
#include "hal/transport_usb.h"
#include "platform/adapter_pipe.h"

// Talks to the controller through a USB adapter in two layers. The usb functions wrap each
// transfer in an 8-byte READ or WRITE packet, send it through gPipe and poll for the answer; the
// Ind functions build register access on them by writing a register number to the index port and
// then moving data through the data port. Both layers share this state and the static packet
// buffers. The packet layer takes no lock, so the Ind functions hold BoardLock from the index
// write to the last data transfer. usbOpen must succeed before registers are used.
constinit UsbAdapterState gUsbAdapter;

namespace {

constexpr uint32_t kPipeOut = 0;
constexpr uint32_t kPipeIn = 2;
constexpr uint16_t kMinDriverMajor = 1;
constexpr uint16_t kMinDriverMinor = 0x22;

constexpr uint8_t kCodeRead = 0;
constexpr uint8_t kCodeWrite = 2;
constexpr uint8_t kCodeSetConfig = 4;
constexpr uint8_t kCodeGetConfig = 5;
// The top two bits of an answer's first byte are dropped before it is compared, so 83h counts as
// type 3, an acknowledgement.
constexpr uint8_t kAnswerTypeMask = 0x3F;
constexpr uint8_t kAnswerReadData = 1;
constexpr uint8_t kAnswerAck = 3;
constexpr uint8_t kAnswerConfig = 6;
constexpr uint8_t kAnswerRefusal = 11;
constexpr size_t kConfigHeaderBytes = 2;
constexpr size_t kConfigTableBytes = kUsbChipSelects * kUsbBusSettingsBytes;
constexpr size_t kConfigPacketBytes = kConfigHeaderBytes + kConfigTableBytes; // 26
constexpr uint32_t kAnswerTimeoutMs = 5;
constexpr size_t kPacketHeaderBytes = 8; // READ and WRITE
constexpr size_t kAnswerHeaderBytes = 4; // read data
constexpr uint32_t kAddressMask = 0xFFFFFF;
// With this mode bit set, block transfers move the address on by each chunk; with it clear, every
// chunk goes to the same address, as a data port needs.
constexpr uint8_t kModeAdvances = 0x08;
// The most bytes that fit the 32-bit value usbRead returns and usbWrite takes.
constexpr uint32_t kMaxSingleBytes = 4;

// Block transfers go through these, so an answer never lands in a caller's
// buffer: what arrives is copied out only as far as the caller asked.
uint8_t gOutPacket[kPacketHeaderBytes + kUsbChunkBytes];
// ReadChunk rounds an odd chunk up by one byte, so a full chunk fits here only while
// kUsbChunkBytes is even.
uint8_t gInStage[kAnswerHeaderBytes + kUsbChunkBytes];

// Never null: usbUseAdapterPipe puts the Linux pipe back when it is given null, so callers use it
// unchecked.
const AdapterPipe* gPipe = &kAdapterPipeLinux;

// The 8-byte READ/WRITE header: code, 0, the 24-bit address, mode, count.
void PutHeader(uint8_t* packet, uint8_t code, uint32_t address, uint8_t mode, uint32_t count) {
    // The sum is cut to 24 bits and so wraps past FFFFFFh. It goes out low byte first: 012345h
    // with base 0 becomes 45h, 23h, 01h.
    const uint32_t a = (address + gUsbAdapter.base) & kAddressMask;
    packet[0] = code;
    packet[1] = 0;
    packet[2] = static_cast<uint8_t>(a);
    packet[3] = static_cast<uint8_t>(a >> 8);
    packet[4] = static_cast<uint8_t>(a >> 16);
    packet[5] = mode;
    packet[6] = static_cast<uint8_t>(count);
    packet[7] = static_cast<uint8_t>(count >> 8);
}

// The 5 ms an answer may take, counted from the first receive that did not
// bring it: an answer already waiting, as most are, costs no clock read.
struct AnswerWait {
    bool counting = false;
    uint32_t start = 0;

    // After a receive without the answer: true once the time is up.
    bool Expired() {
        // The first call only starts the clock and returns false, so a caller polls at least twice
        // before giving up. If it sees tick 100, the first call at tick 105 or later returns true.
        // The unsigned difference stays right when the tick counter wraps.
        const uint32_t now = halGetTickMs();
        if (!counting) {
            counting = true;
            start = now;
        }
        return now - start >= kAnswerTimeoutMs;
    }
    // After a receive that brought part of it: the time starts again.
    void Restart() { counting = false; }
};

// SET CONFIG with the whole bus settings table.
void SendSetConfig() {
    // All chip selects travel in one packet, so the entries that usbOpen did not change go out as
    // the table currently holds them.
    uint8_t packet[kConfigPacketBytes] = {kCodeSetConfig, 0};
    memcpy(packet + kConfigHeaderBytes, gUsbAdapter.settings, kConfigTableBytes);
    gPipe->bulkWrite(kPipeOut, packet, sizeof packet, true);
}

// 1 when the adapter acknowledges within 5 ms; 0 on a refusal, a failed
// receive or the time-out. Other answers are ignored.
uint32_t WaitAck() {
    uint8_t packet[kConfigPacketBytes];
    AnswerWait wait;
    for (;;) {
        const long received = gPipe->bulkRead(kPipeIn, packet, sizeof packet, false);
        if (received == kAdapterPipeFailed) return 0;
        if (received > 0) {
            const uint8_t type = packet[0] & kAnswerTypeMask;
            if (type == kAnswerAck) return 1;
            if (type == kAnswerRefusal) return 0;
        }
        if (wait.Expired()) return 0;
    }
}

// GET CONFIG: copies the adapter's four bus settings entries into the table.
// False when no configuration answer arrived within 5 ms.
bool RefreshConfig() {
    const uint8_t request[kConfigHeaderBytes] = {kCodeGetConfig, 0};
    gPipe->bulkWrite(kPipeOut, request, sizeof request, true);
    uint8_t packet[kConfigPacketBytes];
    AnswerWait wait;
    for (;;) {
        const long received = gPipe->bulkRead(kPipeIn, packet, sizeof packet, false);
        if (received == kAdapterPipeFailed) return false;
        // Only a full 26-byte configuration answer is taken; a shorter one or another type is
        // passed over and the wait goes on. On failure the table keeps its previous contents.
        if (received == static_cast<long>(kConfigPacketBytes) &&
            (packet[0] & kAnswerTypeMask) == kAnswerConfig) {
            memcpy(gUsbAdapter.settings, packet + kConfigHeaderBytes, kConfigTableBytes);
            return true;
        }
        if (wait.Expired()) return false;
    }
}

// Harmless when nothing is open, so usbOpen and usbUseAdapterPipe can call it without checking
// first.
void CloseAdapter() {
    if (gUsbAdapter.open) gPipe->close();
    gUsbAdapter.open = false;
}

uint32_t IndirectOpen() {
    // A nonzero controller handle counts as already open: success is reported without touching the
    // adapter. Otherwise chip select 0 is opened in indirect mode with the configured bus
    // settings, under the board lock.
    if (halControllerHandle() != 0) return 1;
    uint8_t settings[kUsbBusSettingsBytes];
    memcpy(settings, gHclData.usbBusSettings, sizeof settings);
    BoardLock lock;
    return usbOpen(0, kUsbModeIndirect, settings);
}

} // namespace

void usbDeviceName(const char* board, char* name, size_t size) {
    // Only the first character counts: "3" gives ezusb-3 and "12" gives ezusb-1, while null or a
    // first character outside 0 to 7 gives ezusb-0.
    const char digit = board != nullptr && board[0] >= '0' && board[0] <= '7' ? board[0] : '0';
    snprintf(name, size, "ezusb-%c", digit);
}

uint32_t usbOpen(uint32_t chipSelect, uint8_t mode, const uint8_t* settings) {
    // Closing comes before the argument check, so a call with a bad chip select or null settings
    // still ends the previous session.
    CloseAdapter();
    if (chipSelect >= kUsbChipSelects || settings == nullptr) return 0;
    char name[16];
    usbDeviceName(getenv("VQCBOARD"), name, sizeof name);
    if (!gPipe->open(name)) return 0;
    // Set before the version check because CloseAdapter closes the pipe only while this flag is
    // true; the failure path below depends on it.
    gUsbAdapter.open = true;
    uint16_t version[kAdapterVersionWords] = {};
    if (!gPipe->versionCheck(version) || version[0] < kMinDriverMajor ||
        version[1] < kMinDriverMinor) {
        CloseAdapter();
        return 0;
    }
    uint8_t info[kAdapterPipeInfoBytes];
    gPipe->pipeInfo(info, sizeof info);

    gUsbAdapter.chipSelect = chipSelect;
    gUsbAdapter.mode = mode;
    gUsbAdapter.base = 0;
    memcpy(gUsbAdapter.settings[chipSelect], settings, kUsbBusSettingsBytes);
    // The settings must be in the table before it is sent. Neither answer decides the result:
    // after a refusal or a time-out the open still returns 1. If the adapter then reports its
    // configuration, that replaces the table, so later calls see what the adapter holds and not
    // what was requested; without a report the requested values stay.
    SendSetConfig();
    WaitAck();
    RefreshConfig();
    return 1;
}

// Lets the check of n against the setting count also keep n inside one row of the table.
static_assert(kHalAdapterSettingCount == kUsbBusSettingsBytes);

// Answers from the table in memory without any USB traffic; a closed adapter or an n out of range
// gives 0.
uint32_t halReadAdapterSetting(uint32_t n) {
    if (!gUsbAdapter.open || n >= kHalAdapterSettingCount) return 0;
    return gUsbAdapter.settings[gUsbAdapter.chipSelect % kUsbChipSelects][n];
}

// Changes only the table in memory, keeps just the low byte of value and sends nothing to the
// adapter. Setting 0 also steers EightBitBus, so a change there alters how the next 16-bit burst
// is laid out.
void halWriteAdapterSetting(uint32_t n, uint32_t value) {
    if (!gUsbAdapter.open || n >= kHalAdapterSettingCount) return;
    gUsbAdapter.settings[gUsbAdapter.chipSelect % kUsbChipSelects][n] = static_cast<uint8_t>(value);
}

// Closes through the old pipe before switching, since the new one knows nothing of the open
// session. Only the pointer is kept, so the pipe object must stay alive while it is in use.
void usbUseAdapterPipe(const AdapterPipe* pipe) {
    CloseAdapter();
    gPipe = pipe != nullptr ? pipe : &kAdapterPipeLinux;
}

// ---- Packet layer ----------------------------------------------------------------

void usbWrite(uint32_t address, uint32_t size, uint8_t mode, uint32_t value) {
    // Larger sizes are cut to what gOutPacket can hold. Up to 4 bytes come from value, low byte
    // first, so 1234h with size 2 sends 34h, 12h; a larger size sends zeros throughout and ignores
    // value.
    if (size > kUsbChunkBytes) size = kUsbChunkBytes;
    uint8_t* packet = gOutPacket;
    PutHeader(packet, kCodeWrite, address, mode, size);
    for (uint32_t i = 0; i < size; ++i)
        packet[kPacketHeaderBytes + i] =
            size <= kMaxSingleBytes ? static_cast<uint8_t>(value >> 8 * i) : 0;
    gPipe->bulkWrite(kPipeOut, packet, kPacketHeaderBytes + size, false);
}

uint32_t usbRead(uint32_t address, uint32_t size, uint8_t mode) {
    // Sizes outside 1 to 4 return 0 without sending a request. A failed receive and a time-out
    // also return 0, so a caller can't tell them from a register that reads zero.
    if (size == 0 || size > kMaxSingleBytes) return 0;
    uint8_t request[kPacketHeaderBytes];
    PutHeader(request, kCodeRead, address, mode, size);
    gPipe->bulkWrite(kPipeOut, request, sizeof request, true);
    uint8_t answer[kPacketHeaderBytes + kMaxSingleBytes];
    AnswerWait wait;
    for (;;) {
        const long received = gPipe->bulkRead(kPipeIn, answer, kPacketHeaderBytes + size, false);
        if (received == kAdapterPipeFailed) return 0;
        if (received > 0 && (answer[0] & kAnswerTypeMask) == kAnswerReadData) {
            // The data length is what arrived less the 4 header bytes, capped at size. An answer
            // shorter than its header makes it negative, the loop does not run and the result is
            // 0. Data bytes 34h, 12h give 1234h.
            const long data =
                std::min<long>(received - static_cast<long>(kAnswerHeaderBytes), size);
            uint32_t value = 0;
            for (long i = 0; i < data; ++i)
                value |= static_cast<uint32_t>(answer[kAnswerHeaderBytes + i]) << 8 * i;
            return value;
        }
        if (wait.Expired()) return 0;
    }
}

uint32_t usbWriteBlock(uint32_t address, uint32_t byteCount, uint8_t mode, const void* data) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (uint32_t done = 0; done < byteCount;) {
        // The data is copied behind the header so that both leave in one bulk write. The last
        // argument of that write is true for every chunk but the final one. A byteCount of 0 sends
        // nothing and still returns 1.
        const uint32_t chunk = std::min(byteCount - done, kUsbChunkBytes);
        PutHeader(gOutPacket, kCodeWrite, address, mode, chunk);
        memcpy(gOutPacket + kPacketHeaderBytes, bytes + done, chunk);
        done += chunk;
        gPipe->bulkWrite(kPipeOut, gOutPacket, kPacketHeaderBytes + chunk, done < byteCount);
        if ((mode & kModeAdvances) != 0) address += chunk;
    }
    return 1;
}

namespace {

// One chunk of a block read: the adapter sends the count rounded up to
// even; the first answer must be read data, whose header count limits what
// is reported. Bytes copied to `out` (at most `chunk`), or -1 when a
// receive failed or nothing more arrived in time.
long ReadChunk(uint32_t address, uint32_t chunk, uint8_t mode, uint8_t* out, bool more) {
    uint8_t request[kPacketHeaderBytes];
    PutHeader(request, kCodeRead, address, mode, chunk);
    gPipe->bulkWrite(kPipeOut, request, sizeof request, true);
    const uint32_t expected = (chunk + 1) & ~1u;
    uint32_t arrived = 0;
    uint32_t reported = 0;
    uint32_t limit = chunk;
    bool headerSeen = false;
    AnswerWait wait;
    // arrived counts data bytes received, including the padding byte of an odd chunk, while
    // reported counts those copied out. For a chunk of 5, 6 bytes are expected and the first
    // receive asks for 10; if all come, the header is dropped, 5 bytes are copied and 5 is
    // returned.
    while (arrived < expected) {
        const size_t ask = expected - arrived + (headerSeen ? 0 : kAnswerHeaderBytes);
        const long received = gPipe->bulkRead(kPipeIn, gInStage, ask, more);
        if (received == kAdapterPipeFailed) return -1;
        if (received <= 0) {
            if (wait.Expired()) return -1;
            continue;
        }
        wait.Restart();
        const uint8_t* data = gInStage;
        size_t length = static_cast<size_t>(received);
        if (!headerSeen) {
            if ((gInStage[0] & kAnswerTypeMask) != kAnswerReadData || length < kAnswerHeaderBytes)
                continue; // not the answer to this request
            headerSeen = true;
            // The header's count, low byte first, can lower the limit but never raise it above
            // chunk, so out is not overrun. Bytes past the limit still count as arrived, which
            // lets the loop drain the whole answer.
            limit = std::min<uint32_t>(chunk, gInStage[2] | gInStage[3] << 8);
            data += kAnswerHeaderBytes;
            length -= kAnswerHeaderBytes;
        }
        // Once the limit is reached this is 0, and later receives only move arrived forward.
        const size_t copy = std::min<size_t>(length, limit - reported);
        memcpy(out + reported, data, copy);
        reported += static_cast<uint32_t>(copy);
        arrived += static_cast<uint32_t>(length);
    }
    return reported;
}

} // namespace

uint32_t usbReadBlock(uint32_t address, uint32_t byteCount, uint8_t mode, void* buffer) {
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    uint32_t total = 0;
    for (uint32_t done = 0; done < byteCount;) {
        const uint32_t chunk = std::min(byteCount - done, kUsbChunkBytes);
        // Each chunk lands at its own offset even if an earlier one reported fewer bytes. The
        // returned total is therefore a count and does not mark where valid data ends. One failed
        // chunk makes the whole result 0, though earlier chunks are already in the buffer.
        const long got = ReadChunk(address, chunk, mode, bytes + done, done + chunk < byteCount);
        if (got < 0) return 0;
        total += static_cast<uint32_t>(got);
        done += chunk;
        if ((mode & kModeAdvances) != 0) address += chunk;
    }
    return total;
}

// ---- USB indirect transport ------------------------------------------------------

namespace {

constexpr uint32_t kIndexPort = 0;
constexpr uint32_t kDataPort = 4;
constexpr uint8_t kBusWidthBits = 0x60;

// True when both width bits in setting 0 of the current chip select are clear. The 16-bit bursts
// ask this on each call, so they follow a change to the table.
bool EightBitBus() {
    return (gUsbAdapter.settings[gUsbAdapter.chipSelect % kUsbChipSelects][0] & kBusWidthBits) == 0;
}

void PutIndex(uint32_t index) {
    usbWrite(kIndexPort, 2, gUsbAdapter.mode, index);
}
// The value is dropped; the read itself is the point. Burst reads do it between the index and the
// data, burst writes after the last data.
void ReadIndexBack() {
    usbRead(kIndexPort, 2, gUsbAdapter.mode);
}

// Reads put the index with bit 0 set and writes put it as given: register 1Ch is read through
// index 1Dh and written through 1Ch. Registers passed to the write functions should therefore be
// even. The caller must hold the board lock, or another process could move the index before the
// data transfer.
uint32_t IndRead16Unlocked(uint32_t reg) {
    PutIndex(reg | 1);
    return usbRead(kDataPort, 2, gUsbAdapter.mode);
}
void IndWrite16Unlocked(uint32_t reg, uint32_t value) {
    PutIndex(reg);
    usbWrite(kDataPort, 2, gUsbAdapter.mode, value & 0xFFFF);
}

uint32_t IndReadReg16(uint32_t reg) {
    BoardLock lock;
    return IndRead16Unlocked(reg);
}
// Reads the whole word at the even address and picks a half: with 1234h stored, the even register
// gives 34h and the odd one 12h.
uint32_t IndReadReg8(uint32_t reg) {
    const uint32_t word = IndReadReg16(reg & ~1u);
    return (reg & 1) != 0 ? word >> 8 : word & 0xFF;
}
uint32_t IndReadReg32(uint32_t reg) {
    BoardLock lock;
    PutIndex(reg | 1);
    ReadIndexBack();
    return usbRead(kDataPort, 4, gUsbAdapter.mode) & 0xFFFF;
}
void IndWriteReg16(uint32_t reg, uint32_t value) {
    BoardLock lock;
    IndWrite16Unlocked(reg, value);
}
// The register is written as a whole word, so the other byte is read first and put back. One lock
// covers both steps, otherwise a change made in between would be lost. With 1234h stored, writing
// ABh gives 12ABh at the even address and AB34h at the odd one.
void IndWriteReg8(uint32_t reg, uint32_t value) {
    BoardLock lock;
    const uint32_t even = reg & ~1u;
    const uint32_t word = IndRead16Unlocked(even);
    const uint32_t byte = value & 0xFF;
    IndWrite16Unlocked(even, (reg & 1) != 0 ? (word & 0x00FF) | byte << 8 : (word & 0xFF00) | byte);
}
void IndWriteReg32(uint32_t reg, uint32_t value) {
    BoardLock lock;
    PutIndex(reg);
    usbWrite(kDataPort, 4, gUsbAdapter.mode, value);
}
uint32_t IndModifyReg16(uint32_t reg, uint32_t clearMask, uint32_t set) {
    BoardLock lock;
    // Clearing comes before setting, so a bit in both masks ends up set. 00F0h with clearMask
    // 0030h and set 0001h gives 00C1h. The value returned is the one written, not read back from
    // the register.
    const uint32_t value = ((IndRead16Unlocked(reg) & ~clearMask) | set) & 0xFFFF;
    IndWrite16Unlocked(reg, value);
    return value;
}
uint32_t IndClearBitsReg16(uint32_t reg, uint32_t bits) {
    return IndModifyReg16(reg, bits, 0);
}
uint32_t IndSetBitsReg16(uint32_t reg, uint32_t bits) {
    return IndModifyReg16(reg, 0, bits);
}

// The index is put once, and each byte is then a separate request to the data port. A byte whose
// read fails is stored as 0, with no other sign to the caller.
void IndReadRegBurst8(uint32_t reg, uint8_t* buffer, uint32_t count) {
    if (buffer == nullptr) return;
    BoardLock lock;
    PutIndex(reg | 1);
    ReadIndexBack();
    for (uint32_t i = 0; i < count; ++i)
        buffer[i] = static_cast<uint8_t>(usbRead(kDataPort, 1, gUsbAdapter.mode));
}
uint32_t IndWriteRegBurst8(uint32_t reg, const uint8_t* buffer, uint32_t count) {
    if (buffer == nullptr) return 0;
    BoardLock lock;
    PutIndex(reg);
    for (uint32_t i = 0; i < count; ++i)
        usbWrite(kDataPort, 1, gUsbAdapter.mode, buffer[i]);
    ReadIndexBack();
    return 1;
}

// On an 8-bit bus every 16-bit value travels as a 32-bit unit.
void IndReadRegBurst16(uint32_t reg, uint16_t* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return;
    BoardLock lock;
    PutIndex(reg | 1);
    ReadIndexBack();
    if (!EightBitBus()) {
        usbReadBlock(kDataPort, 2 * count, kUsbModePort, buffer);
        return;
    }
    // Each value takes two 16-bit units with the wanted half first, so every second unit is kept:
    // a count of 3 reads 12 bytes and uses units 0, 2 and 4. The vector starts zeroed, so values
    // that did not arrive become 0; on a wider bus the caller's buffer keeps its old contents
    // instead.
    std::vector<uint16_t> units(2 * static_cast<size_t>(count));
    usbReadBlock(kDataPort, 4 * count, kUsbModePort, units.data());
    for (uint32_t i = 0; i < count; ++i)
        buffer[i] = units[2 * i];
}
uint32_t IndWriteRegBurst16(uint32_t reg, const uint16_t* buffer, uint32_t count) {
    if (buffer == nullptr) return 0;
    BoardLock lock;
    PutIndex(reg);
    if (!EightBitBus()) {
        usbWriteBlock(kDataPort, 2 * count, kUsbModePort, buffer);
    } else {
        // Widens each value to 32 bits with a zero upper half, the layout the burst read takes
        // apart: 1234h goes out as 34h, 12h, 0, 0.
        const std::vector<uint32_t> units(buffer, buffer + count);
        usbWriteBlock(kDataPort, 4 * count, kUsbModePort, units.data());
    }
    ReadIndexBack();
    return 1;
}
void IndReadRegBurst32(uint32_t reg, uint32_t* buffer, uint32_t count) {
    if (buffer == nullptr) return;
    BoardLock lock;
    // The 32-bit bursts write the index and read it back as 4 bytes, where the narrower ones use
    // 2.
    usbWrite(kIndexPort, 4, gUsbAdapter.mode, reg | 1);
    usbRead(kIndexPort, 4, gUsbAdapter.mode);
    usbReadBlock(kDataPort, 4 * count, kUsbModePort, buffer);
}
uint32_t IndWriteRegBurst32(uint32_t reg, const uint32_t* buffer, uint32_t count) {
    if (buffer == nullptr) return 0;
    BoardLock lock;
    usbWrite(kIndexPort, 4, gUsbAdapter.mode, reg);
    usbWriteBlock(kDataPort, 4 * count, kUsbModePort, buffer);
    usbRead(kIndexPort, 4, gUsbAdapter.mode);
    return 1;
}

// The stream writers set no display memory address themselves; they only feed the memory write
// port, so the write position must be set up beforehand. A null buffer is ignored, because the
// burst functions return early.
void IndWriteStream8(const uint8_t* buffer, uint32_t count) {
    IndWriteRegBurst8(kRegMemWritePort, buffer, count);
}
void IndWriteStream16(const uint16_t* buffer, uint32_t count) {
    IndWriteRegBurst16(kRegMemWritePort, buffer, count);
}
void IndWriteStream32(const uint32_t* buffer, uint32_t count) {
    IndWriteRegBurst32(kRegMemWritePort, buffer, count);
}

using IndMemory = IndirectMemory<IndRead16Unlocked, IndWrite16Unlocked>;

} // namespace

// 16-bit reads until the bits are as wanted: with a poll interval, sleeps
// between reads until the time-out is used up; without, polls until the
// clock shows it elapsed. Each read takes the lock for itself, so another
// process can change the bits meanwhile.
uint32_t usbWaitRegBits(uint32_t (*read16)(uint32_t), uint32_t reg, uint32_t mask, bool set,
                        uint32_t pollMs, uint32_t timeoutMs) {
    const uint32_t start = halGetTickMs();
    for (;;) {
        // With several mask bits, waiting for set ends as soon as one of them is set, while
        // waiting for clear needs all of them clear: for mask 0006h, a read of 0002h satisfies set
        // but not clear.
        const bool bits = (read16(reg) & mask) != 0;
        if (bits == set) return 1;
        // Checked after the read, so even a time-out of 0 tests the register once. The sleep isn't
        // shortened to the time left, so the wait can run over by about one poll interval.
        if (halGetTickMs() - start >= timeoutMs) return 0;
        if (pollMs != 0) halSleepMs(pollMs);
    }
}

namespace {

uint32_t IndWaitClear(uint32_t reg, uint32_t mask, uint32_t pollMs, uint32_t timeoutMs) {
    return usbWaitRegBits(IndReadReg16, reg, mask, false, pollMs, timeoutMs);
}
uint32_t IndWaitSet(uint32_t reg, uint32_t mask, uint32_t pollMs, uint32_t timeoutMs) {
    return usbWaitRegBits(IndReadReg16, reg, mask, true, pollMs, timeoutMs);
}

} // namespace

// The memory entries come from IndirectMemory built on the two unlocked 16-bit accessors, which
// take no lock of their own, unlike the register entries above them.
constinit const HalTransport kUsbIndirectTransport = {
    .open = IndirectOpen,
    .initFromConfig = halInitFromConfig,
    .readReg8 = IndReadReg8,
    .readReg16 = IndReadReg16,
    .readReg32 = IndReadReg32,
    .writeReg8 = IndWriteReg8,
    .writeReg16 = IndWriteReg16,
    .writeReg32 = IndWriteReg32,
    .modifyReg16 = IndModifyReg16,
    .clearBitsReg16 = IndClearBitsReg16,
    .setBitsReg16 = IndSetBitsReg16,
    .readRegBurst8 = IndReadRegBurst8,
    .readRegBurst16 = IndReadRegBurst16,
    .readRegBurst32 = IndReadRegBurst32,
    .writeRegBurst8 = IndWriteRegBurst8,
    .writeRegBurst16 = IndWriteRegBurst16,
    .writeRegBurst32 = IndWriteRegBurst32,
    .waitRegBitsClear = IndWaitClear,
    .waitRegBitsSet = IndWaitSet,
    .readMem8 = IndMemory::ReadMem8,
    .readMem16 = IndMemory::ReadMem16,
    .readMem32 = IndMemory::ReadMem32,
    .writeMem8 = IndMemory::WriteMem8,
    .writeMem16 = IndMemory::WriteMem16,
    .writeMem32 = IndMemory::WriteMem32,
    .fillMem8 = IndMemory::FillMem8,
    .fillMem16 = IndMemory::FillMem16,
    .fillMem32 = IndMemory::FillMem32,
    .readMemBlock8 = IndMemory::ReadMemBlock8,
    .readMemBlock16 = IndMemory::ReadMemBlock16,
    .readMemBlock32 = IndMemory::ReadMemBlock32,
    .writeMemBlock8 = IndMemory::WriteMemBlock8,
    .writeMemBlock16 = IndMemory::WriteMemBlock16,
    .writeMemBlock32 = IndMemory::WriteMemBlock32,
    .writeMemStream8 = IndWriteStream8,
    .writeMemStream16 = IndWriteStream16,
    .writeMemStream32 = IndWriteStream32,
};
