// The MDDI host transport: the controller is an MDDI client behind the host
// controller on the USB adapter. Register accesses are Register Access
// packets, rectangles Video Stream packets, built in a host-side mirror of
// the adapter space and started through the host's linked-list pointer.
#include "hal/transport_mddi.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "hal/config_block.h"
#include "hal/controller_registers.h"
#include "hal/hal.h"
#include "hal/hal_transport.h"
#include "hal/indirect_memory.h"
#include "hal/mddi_client.h"
#include "hal/mddi_host.h"
#include "hal/transport_usb.h"

namespace {

// Bounds the host-side mirror, which holds descriptors, register data and replies at their adapter
// offsets. Pixel data goes to the adapter straight from the caller's buffer, which is why a video
// piece (983039 bytes) may be larger than the mirror (524288 bytes).
constexpr size_t kMirrorBytes = 512 * 1024;
// Bytes of 16-bit values per burst piece: half of it, 1024 values, is the most one burst packet
// carries.
constexpr uint32_t kBurstPieceBytes = 2048;
constexpr uint32_t kBurstReverseBytes = 0xEF00;
constexpr uint32_t kRequestBlockBytes = 4096;
// Serves both as the number of request bytes uploaded and as the number of reply bytes fetched for
// a single register read.
constexpr uint32_t kReadRequestBytes = 46;
constexpr uint32_t kReverseItemsAt = 14; // first data item of a reverse packet
constexpr uint32_t kVideoPieceBytes = 0xEFFFF;
// The video packet's length field is 16 bits wide and holds the data size plus the 26 of
// kHeaderVideo: 65502 + 26 = 65528 still fits.
constexpr uint32_t kMaxSubframeBytes = 65502;
// Video descriptors at 100h + 64 i stay below the host registers.
constexpr uint32_t kMaxChainDescriptors =
    (kMddiHostRegistersAt - kMddiVideoDescriptorsAt) / kMddiVideoDescriptorBytes;
constexpr uint16_t kHeaderRegister = 14;
constexpr uint16_t kHeaderVideo = 26;
constexpr uint16_t kAttrFirstRow = 3;
// kAttrFirstRow plus bit 0x20. WriteLinkedRows leaves the rectangle and start position zero in
// packets that have this bit.
constexpr uint16_t kAttrNextRow = 35;

// The settings come from mddiLoadSettings, the mirror from Open, and neither sets up the other's
// part. A null mirror marks the transport as closed, and the register and rectangle entry points
// test it before they build anything. With bytesPerSubframe still 0, WritePackedRows refuses every
// rectangle.
struct MddiState {
    uint32_t linkSpeed = 0;
    uint32_t bytesPerSubframe = 0;
    uint32_t flags = 0;
    std::unique_ptr<uint8_t[]> mirror;
};
MddiState gMddi;

bool Flag(uint32_t f) {
    return (gMddi.flags & f) != 0;
}
// The number of extra items in front of the real data in a register reply. Readers must both ask
// for that many more and skip 4 bytes for each, or they would return the dummy as the value.
uint32_t DummyItems() {
    return Flag(hxfMDDI_DUMMY) ? 1 : 0;
}

// Does no bounds or null check: the offset must be below kMirrorBytes and the transport open.
uint8_t* Mirror(uint32_t offset) {
    return gMddi.mirror.get() + offset;
}
// Stores the low 16 bits, low byte first, so 0x1234 becomes 34 12. Higher bits are dropped
// silently, so callers must keep lengths and addresses within 16 bits. Writing bytes also makes
// odd offsets and any host byte order work.
void Put16(uint32_t offset, uint32_t value) {
    uint8_t* p = Mirror(offset);
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}
// Low half first, through Put16, so the offset need not be a multiple of 4; the video descriptor's
// data address at offset 6 relies on that.
void Put32(uint32_t offset, uint32_t value) {
    Put16(offset, value & 0xFFFF);
    Put16(offset + 2, value >> 16);
}
uint32_t Get16(uint32_t offset) {
    const uint8_t* p = Mirror(offset);
    return p[0] | p[1] << 8;
}

// A register-access descriptor and packet header at `at`.
void BuildRegisterPacket(uint32_t at, uint16_t flags, uint32_t dataLength, uint32_t dataAddress,
                         uint32_t packetLength, uint32_t info, uint32_t reg) {
    // The same place is reused for every packet, so fields not set below, such as the link at
    // offset 10, must not keep old contents. The 32 bytes cover the descriptor (0 to 15) and the
    // packet header (from 16); write data follows directly at 32.
    memset(Mirror(at), 0, 32);
    Put16(at + 0, flags);
    Put16(at + 2, kHeaderRegister);
    Put16(at + 4, dataLength);
    Put16(at + 6, dataAddress);
    Put16(at + 16, packetLength);
    Put16(at + 18, kMddiTypeRegisterAccess);
    Put16(at + 20, 0);
    Put16(at + 22, info);
    Put32(at + 24, reg);
}

uint16_t RegisterWriteFlags() {
    return Flag(hxfMDDI_REG_START) ? kMddiDescLast | kMddiDescStart : kMddiDescLast;
}

// Only 2 and 4 pass. The 8-bit table entries reach this check too, so they print the error and
// return 0 without any bus traffic.
bool UnsupportedWidth(int size, const char* function) {
    if (size == 2 || size == 4) return false;
    mddiPrint("ERROR: Unsupported data width in %s(size=%d)\n", function, size);
    return true;
}

// Enables, polls (no delay) and disables `mask`; true when it was raised.
bool AwaitUndelayed(uint32_t mask) {
    // Only `mask` is added and later removed, so other enabled interrupts stay as they were. The
    // status bit is left raised; the caller acknowledges it.
    mddiHostWrite(kMddiHostIntEnable, mddiHostRead16(kMddiHostIntEnable) | mask);
    const bool raised = mddiPollInterrupt(mask, false);
    mddiHostWrite(kMddiHostIntEnable, mddiHostRead16(kMddiHostIntEnable) & ~mask);
    return raised;
}

// ---- Register reads --------------------------------------------------------

void ReadReverse(uint32_t reg, uint32_t items, uint32_t reverseBytes, uint32_t sendBytes) {
    // Starts a register read but does not wait for it. The caller must hold the board lock and
    // then await the list-sent interrupt. The reply buffer, its length and the request block are
    // all in place before the list pointer is written, because that write sets the packet going.
    mddiHostWrite(kMddiHostReverseLength2, reverseBytes);
    BuildRegisterPacket(kMddiReadRequestAt, kMddiDescReverse | kMddiDescLast, 0, 0, kHeaderRegister,
                        kMddiRegisterRead | items, reg);
    mddiHostWrite(kMddiHostReverseBuffer, kMddiRegisterReverseAt);
    mddiHostWrite(kMddiHostReverseLength, reverseBytes);
    mddiHostWriteBlock(kMddiReadRequestAt, Mirror(kMddiReadRequestAt), sendBytes);
    mddiHostWrite(kMddiHostListPointer, kMddiReadRequestAt);
}

void ReportReadTimeout(int size, uint32_t reg) {
    // Val is printed as 0 because no reply exists at this point.
    mddiPrint("ERROR: Timeout for halpMddiClientReadReg(Size=%d,uiRegAddr=%04lXh,Val=%04lXh)\n",
              size, static_cast<unsigned long>(reg), 0ul);
    mddiReportTimeoutMask(kMddiIntListSent);
}

void ReportReverseTimeout(int size, uint32_t reg) {
    mddiPrint("ERROR: Timeout for halpMddiClientReadReg(Size=%d,uiRegAddr=%04lXh) reverse packet "
              "interrupt.\n",
              size, static_cast<unsigned long>(reg));
    mddiReportTimeoutMask(kMddiIntReverseData);
}

// ---- Register writes -------------------------------------------------------

uint32_t SendRegisterWrite(int size, uint32_t reg, uint32_t items, const uint32_t* values,
                           uint32_t valueCount, bool burst) {
    // Each value takes a 4-byte slot in the packet. A 16-bit burst of 3 values gives n = 6: 12
    // data bytes, packet length 26, item count 3 and an upload of 78 bytes (32 header, 12 data, 34
    // trailing). A single write has one slot, packet length 18 and an upload of 52 bytes.
    const uint32_t n = items * static_cast<uint32_t>(size);
    const uint32_t dataBytes = burst ? 2 * n : 4;
    const uint32_t dataAt = kMddiRegisterWriteAt + 32;
    BuildRegisterPacket(kMddiRegisterWriteAt, RegisterWriteFlags(), dataBytes, dataAt,
                        burst ? 2 * n + 14 : 18, burst ? n / 2 : 1, reg);
    // The upload runs past the data, so the trailing bytes are cleared as well; otherwise remains
    // of a longer earlier burst would be sent along.
    memset(Mirror(dataAt), 0, dataBytes + 34);
    for (uint32_t i = 0; i < valueCount; ++i)
        Put32(dataAt + 4 * i, values[i]);
    // Covers upload, start, wait and acknowledge, so that no other holder of the board lock can
    // replace the packet while it is being sent. Inside a burst or ModifyReg16 the lock is already
    // held and this only nests.
    BoardLock lock;
    mddiHostWriteBlock(kMddiRegisterWriteAt, Mirror(kMddiRegisterWriteAt), burst ? 2 * n + 66 : 52);
    mddiHostWrite(kMddiHostListPointer, kMddiRegisterWriteAt);
    if (!mddiPollInterrupt(kMddiIntListSent, false)) {
        if (burst)
            mddiPrint("ERROR: Timeout for halpMddiClientWriteReg(size=%d,reg=%04lXh)\n", size,
                      static_cast<unsigned long>(reg));
        else
            mddiPrint("ERROR: Timeout for halpMddiClientWriteReg(size=%d,reg=%04lXh,Val=%04lXh)\n",
                      size, static_cast<unsigned long>(reg), static_cast<unsigned long>(values[0]));
        mddiReportTimeoutMask(kMddiIntListSent);
        return 0;
    }
    // The poll does not acknowledge the interrupt. Left raised, it could make the next packet look
    // sent before it is.
    mddiHostWrite(kMddiHostIntStatus, kMddiIntListSent);
    return 1;
}

// ---- Table entries ---------------------------------------------------------

uint32_t ReadReg8(uint32_t reg) {
    return halpMddiClientReadReg(1, reg);
}
uint32_t ReadReg16(uint32_t reg) {
    return halpMddiClientReadReg(2, reg);
}
uint32_t ReadReg32(uint32_t reg) {
    return halpMddiClientReadReg(4, reg);
}
void WriteReg8(uint32_t reg, uint32_t value) {
    halpMddiClientWriteReg(1, reg, value);
}
void WriteReg16(uint32_t reg, uint32_t value) {
    halpMddiClientWriteReg(2, reg, value);
}
void WriteReg32(uint32_t reg, uint32_t value) {
    halpMddiClientWriteReg(4, reg, value);
}

// The lock spans the read and the write, so another process cannot change the register in between.
// Returns the value computed, not one read back: 0x1234 with clearMask 0x00F0 and set 0x0001 gives
// 0x1205.
uint32_t ModifyReg16(uint32_t reg, uint32_t clearMask, uint32_t set) {
    BoardLock lock;
    const uint32_t value = (halpMddiClientReadReg(2, reg) & ~clearMask) | set;
    halpMddiClientWriteReg(2, reg, value & 0xFFFF);
    return value & 0xFFFF;
}
uint32_t ClearBits16(uint32_t reg, uint32_t bits) {
    return ModifyReg16(reg, bits, 0);
}
uint32_t SetBits16(uint32_t reg, uint32_t bits) {
    return ModifyReg16(reg, 0, bits);
}

// Width 1 is refused by the callee, so this reports the error and leaves the buffer untouched.
void ReadBurst8(uint32_t reg, uint8_t*, uint32_t) {
    halpMddiClientReadReg(1, reg);
}
void ReadBurst16(uint32_t reg, uint16_t* buffer, uint32_t count) {
    mddiReadRegBurst(2, reg, buffer, count);
}
void ReadBurst32(uint32_t reg, uint32_t* buffer, uint32_t count) {
    mddiReadRegBurst(4, reg, buffer, count);
}

// The null pointer is never followed: the width check in the callee fails first and the result is
// 0.
uint32_t WriteBurst8(uint32_t reg, const uint8_t*, uint32_t) {
    return halpMddiClientWriteRegBurst(1, reg, nullptr, 0);
}
uint32_t WriteBurst16(uint32_t reg, const uint16_t* buffer, uint32_t count) {
    return halpMddiClientWriteRegBurst(2, reg, buffer, count);
}
uint32_t WriteBurst32(uint32_t reg, const uint32_t* buffer, uint32_t count) {
    // Every item carries one 16-bit value.
    auto values = std::make_unique<uint16_t[]>(std::max<uint32_t>(count, 1));
    // The upper half of each element is dropped, so 0x00012345 is sent as 0x2345.
    for (uint32_t i = 0; i < count; ++i)
        values[i] = static_cast<uint16_t>(buffer[i]);
    return halpMddiClientWriteRegBurst(4, reg, values.get(), count);
}

// Clearing needs all the mask's bits to be 0, while setting is satisfied by one of them. With mask
// 0x0003 and value 0x0001 the set form is done and the clear form is not. A zero mask counts as
// cleared at once and never as set.
bool WaitDone(bool cleared, uint32_t value, uint32_t mask) {
    return cleared ? (value & mask) == 0 : (value & mask) != 0;
}

// The register is read before the clock is checked, so a timeout of 0 still gets one try. The
// unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
// The board lock is taken per read, not for the whole wait, so others can use the board between
// polls, even with pollMs 0, unless the caller holds the lock.
uint32_t Wait(bool cleared, uint32_t reg, uint32_t mask, uint32_t pollMs, uint32_t timeoutMs) {
    const uint32_t start = halGetTickMs();
    for (;;) {
        if (WaitDone(cleared, halpMddiClientReadReg(2, reg), mask)) return 1;
        if (halGetTickMs() - start >= timeoutMs) return 0;
        if (pollMs != 0) halSleepMs(pollMs);
    }
}
uint32_t WaitClear(uint32_t reg, uint32_t mask, uint32_t pollMs, uint32_t timeoutMs) {
    return Wait(true, reg, mask, pollMs, timeoutMs);
}
uint32_t WaitSet(uint32_t reg, uint32_t mask, uint32_t pollMs, uint32_t timeoutMs) {
    return Wait(false, reg, mask, pollMs, timeoutMs);
}

// Display memory: every access a client register access.
uint32_t ClientRead16(uint32_t reg) {
    return halpMddiClientReadReg(2, reg);
}
void ClientWrite16(uint32_t reg, uint32_t value) {
    halpMddiClientWriteReg(2, reg, value);
}
using ClientMemory = IndirectMemory<ClientRead16, ClientWrite16>;

// MFLOAD and MFDUMP reach the client's registers and memory through these
// once this transport is open.
uint32_t ClientOpReadReg(int size, uint32_t reg) {
    return halpMddiClientReadReg(size, reg);
}
uint32_t ClientOpWriteReg(int size, uint32_t reg, uint32_t value) {
    return halpMddiClientWriteReg(size, reg, value);
}
// A result of 0 can be a refused width or a memory word that is zero; the printed error tells them
// apart.
uint32_t ClientOpReadMem(int size, uint32_t addr) {
    if (UnsupportedWidth(size, "mddiClientReadMem")) return 0;
    return size == 2 ? ClientMemory::ReadMem16(addr) : ClientMemory::ReadMem32(addr);
}
// A result of 1 means the width was accepted. The outcome of the register accesses behind the
// write is not passed on.
uint32_t ClientOpWriteMem(int size, uint32_t addr, uint32_t value) {
    if (UnsupportedWidth(size, "mddiClientWriteMem")) return 0;
    if (size == 2)
        ClientMemory::WriteMem16(addr, value);
    else
        ClientMemory::WriteMem32(addr, value);
    return 1;
}
// `buffer` must hold elements of `size` bytes, since it is cast to that element type.
uint32_t ClientOpReadMemBlock(int size, uint32_t addr, void* buffer, uint32_t count) {
    if (UnsupportedWidth(size, "mddiClientReadMemBlock")) return 0;
    if (size == 2)
        ClientMemory::ReadMemBlock16(addr, static_cast<uint16_t*>(buffer), count);
    else
        ClientMemory::ReadMemBlock32(addr, static_cast<uint32_t*>(buffer), count);
    return 1;
}
uint32_t ClientOpWriteMemBlock(int size, uint32_t addr, const void* data, uint32_t count) {
    if (UnsupportedWidth(size, "mddiClientWriteMemBlock")) return 0;
    if (size == 2)
        ClientMemory::WriteMemBlock16(addr, static_cast<const uint16_t*>(data), count);
    else
        ClientMemory::WriteMemBlock32(addr, static_cast<const uint32_t*>(data), count);
    return 1;
}
// Initialised by position, so the entries must stay in the member order of MddiClientOps. Several
// have similar signatures, and a swap may not be caught by the compiler.
constexpr MddiClientOps kTransportClient = {ClientOpReadReg,      ClientOpWriteReg,
                                            ClientOpReadMem,      ClientOpWriteMem,
                                            ClientOpReadMemBlock, ClientOpWriteMemBlock};

uint32_t Open() {
    BoardLock lock;
    // Nothing else is changed when the adapter cannot be opened. The mirror comes before the
    // client operations are installed, because those return 0 or do nothing without it.
    if (usbOpen(0, kUsbModeMddi, gHclData.usbBusSettings) == 0) return 0;
    gMddi.mirror = std::make_unique<uint8_t[]>(kMirrorBytes);
    mddiInstallClient(kTransportClient);
    return 1;
}

// Ends in the width error like the other 8-bit bursts, so no memory is written.
void Stream8(const uint8_t* buffer, uint32_t count) {
    WriteBurst8(kRegMemWritePort, buffer, count);
}
void Stream16(const uint16_t* buffer, uint32_t count) {
    WriteBurst16(kRegMemWritePort, buffer, count);
}
void Stream32(const uint32_t* buffer, uint32_t count) {
    WriteBurst32(kRegMemWritePort, buffer, count);
}

// The slot gets no buffer length, so the size is worked out from the rectangle and the caller must
// supply that much. Edges are inclusive: 0 to 239 by 0 to 319 at 16 bits is 240 * 320 * 2 = 153600
// bytes. The result of the transfer is dropped, since the slot returns nothing.
void WriteRect(const HalRect* rect, const void* data) {
    const uint32_t bits = mddiFormatBits(rect->format);
    const uint32_t w = rect->right - rect->left + 1u;
    const uint32_t h = rect->bottom - rect->top + 1u;
    halpMddiClientWriteLinearMemCore(rect, data, w * h * bits / 8);
}

// ---- Video stream ------------------------------------------------------------

// One video-stream descriptor and packet header, 64 bytes at `at`.
struct VideoPacket {
    uint16_t flags;
    uint32_t dataBytes;
    uint32_t dataAddress;
    uint16_t next;
    uint16_t format;
    uint16_t attributes;
    uint16_t left, top, right, bottom, xStart, yStart;
    uint32_t pixelCount;
};

// Only fills the mirror; the caller uploads the block and starts it. Unlike a register packet, the
// data address takes 32 bits. The header fields follow from offset 16 as consecutive 16-bit words,
// so their order in the array is the packet layout: format lands at 22, left at 26 and pixelCount
// at 38. A 480-byte row gets packet length 506.
void BuildVideoPacket(uint32_t at, const VideoPacket& v) {
    memset(Mirror(at), 0, kMddiVideoDescriptorBytes);
    Put16(at + 0, v.flags);
    Put16(at + 2, kHeaderVideo);
    Put16(at + 4, v.dataBytes);
    Put32(at + 6, v.dataAddress);
    Put16(at + 10, v.next);
    const uint16_t fields[] = {static_cast<uint16_t>(v.dataBytes + kHeaderVideo),
                               kMddiTypeVideoStream,
                               0,
                               v.format,
                               v.attributes,
                               v.left,
                               v.top,
                               v.right,
                               v.bottom,
                               v.xStart,
                               v.yStart,
                               static_cast<uint16_t>(v.pixelCount)};
    for (size_t i = 0; i < std::size(fields); ++i)
        Put16(at + 16 + 2 * static_cast<uint32_t>(i), fields[i]);
}

// `last` ends a chain. The start flag depends on the settings alone and is the same for each
// packet.
uint16_t VideoFlags(bool last) {
    const uint16_t start = Flag(hxfMDDI_VP_START) ? kMddiDescStart : 0;
    return static_cast<uint16_t>((last ? kMddiDescLast : 0) | start);
}

// Linked video packets: one per row, at most one chain of descriptors below
// the host registers (and pixel data below the adapter's limit) at a time.
uint32_t WriteLinkedRows(const HalRect& r, const uint8_t* pixels, uint32_t bits) {
    const uint32_t w = r.right - r.left + 1u;
    const uint32_t rows = r.bottom - r.top + 1u;
    const uint32_t rowBytes = bits * w / 8;
    // A chain is limited by the descriptor slots and by the pixel area. At 480 bytes a row the
    // pixel limit alone allows 983039 / 480 = 2047 rows. At least one row is taken, so the loop
    // always advances.
    const uint32_t chainRows = std::min(
        kMaxChainDescriptors, std::max<uint32_t>(1, kVideoPieceBytes / std::max(rowBytes, 1u)));
    const bool fixed = Flag(hxfFIX_NEXT_ROW);
    // With hxfFIX_NEXT_ROW every row gets this one value, 3 or 35, and the first row of a chain is
    // no longer treated apart.
    const uint16_t fixedAttr = static_cast<uint16_t>((Flag(hxfNEXT_ROW_VAL) ? 32 : 0) + 3);
    BoardLock lock;
    for (uint32_t first = 0; first < rows; first += chainRows) {
        const uint32_t n = std::min(chainRows, rows - first);
        mddiHostWriteBlock(kMddiPixelDataAt, pixels + static_cast<size_t>(first) * rowBytes,
                           n * rowBytes);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t row = first + i;
            VideoPacket v{};
            v.flags = VideoFlags(i + 1 == n);
            v.dataBytes = rowBytes;
            v.dataAddress = kMddiPixelDataAt + i * rowBytes;
            // Points at the following slot. The last row gets an address too, but is marked with
            // kMddiDescLast.
            v.next = static_cast<uint16_t>(kMddiVideoDescriptorsAt +
                                           kMddiVideoDescriptorBytes * (i + 1));
            v.format = r.format;
            // `i` counts within the chain, so each new chain opens with a packet that carries the
            // full geometry again.
            v.attributes = fixed ? fixedAttr : (i == 0 ? kAttrFirstRow : kAttrNextRow);
            if ((v.attributes & 0x20) == 0) {
                v.left = r.left;
                v.top = r.top;
                v.right = r.right;
                v.bottom = r.bottom;
                v.xStart = r.left;
                // `row` counts from the top of the rectangle, not of the chain: with top 10 and
                // chains of 100 rows, the second chain starts at 110.
                v.yStart = static_cast<uint16_t>(r.top + row);
            }
            v.pixelCount = w;
            BuildVideoPacket(kMddiVideoDescriptorsAt + kMddiVideoDescriptorBytes * i, v);
        }
        mddiHostWriteBlock(kMddiVideoDescriptorsAt, Mirror(kMddiVideoDescriptorsAt),
                           n * kMddiVideoDescriptorBytes);
        // Pixels and descriptors must both be on the adapter before this write starts the chain.
        mddiHostWrite(kMddiHostListPointer, kMddiVideoDescriptorsAt);
        // The next chain reuses the same pixel and descriptor areas, so this one has to be
        // finished first. On failure the rows of earlier chains have already been sent.
        if (!mddiWaitInterrupt(kMddiIntListSent)) return 0;
    }
    return 1;
}

// The number of rows a packet is rounded down to a multiple of. With it the data of a full packet
// is a multiple of 4 bytes at each pixel size: two rows at 16 bits, one at 32, four at the rest.
uint32_t RowRounding(uint32_t bits) {
    if (bits == 16) return 2;
    if (bits == 32) return 1;
    return 4;
}

// Unlinked: pieces of whole rows, each sent as packets of as many rows as a
// sub-frame holds (at least one).
uint32_t WritePackedRows(const HalRect& r, const uint8_t* pixels, uint32_t bits) {
    const uint32_t w = r.right - r.left + 1u;
    const uint32_t rows = r.bottom - r.top + 1u;
    const uint64_t rowBits = static_cast<uint64_t>(w) * bits;
    const uint32_t rowBytes = static_cast<uint32_t>(rowBits / 8);
    // At 240 pixels of 16 bits a row has 3840 bits, and 983039 * 8 / 3840 gives 2047 rows a piece.
    // The 64-bit arithmetic keeps wide rows from overflowing. The division relies on the caller
    // having refused formats of 0 bits.
    const uint32_t pieceRows = static_cast<uint32_t>(kVideoPieceBytes * 8ull / rowBits);
    const uint32_t subframe = std::min(gMddi.bytesPerSubframe, kMaxSubframeBytes);
    // A row is never split between packets, so one that exceeds the piece or the sub-frame cannot
    // be sent at all. This is checked before anything is transferred.
    if (pieceRows == 0 || static_cast<uint64_t>(subframe) * 8 < rowBits) {
        mddiPrint("ERROR: One row of %u pixels does not fit an MDDI sub-frame.\n", w);
        return 0;
    }
    BoardLock lock;
    uint32_t descriptor = 0;
    for (uint32_t first = 0; first < rows; first += pieceRows) {
        const uint32_t n = std::min(pieceRows, rows - first);
        const uint32_t pieceBytes = n * rowBytes;
        mddiHostWriteBlock(kMddiPixelDataAt, pixels + static_cast<size_t>(first) * rowBytes,
                           pieceBytes);
        // With a sub-frame of 5300 bytes and 3840-bit rows, 42400 / 3840 gives 11 rows, rounded
        // down to 10. The rounding can reach 0, for example from 3 rows at 8 bits, and the lower
        // limit of 1 then keeps the inner loop advancing.
        uint32_t perPacket = static_cast<uint32_t>(std::min(pieceBytes, subframe) * 8ull / rowBits);
        perPacket -= perPacket % RowRounding(bits);
        perPacket = std::max<uint32_t>(perPacket, 1);
        for (uint32_t done = 0; done < n; done += perPacket) {
            const uint32_t count = std::min(perPacket, n - done);
            // The counter runs on across pieces and wraps at the last slot below the host
            // registers. A slot is free again by then, because each packet is waited for before
            // the next is built.
            const uint32_t at = kMddiVideoDescriptorsAt +
                                kMddiVideoDescriptorBytes * (descriptor++ % kMaxChainDescriptors);
            VideoPacket v{};
            // Every packet is a list of its own here, so each is marked last and its link stays 0.
            v.flags = VideoFlags(true);
            v.dataBytes = count * rowBytes;
            v.dataAddress = kMddiPixelDataAt + done * rowBytes;
            v.format = r.format;
            v.attributes = kAttrFirstRow;
            v.left = r.left;
            // The rectangle describes the whole piece, while yStart below gives the packet's first
            // row. With r.top 0, first 2047 and done 10, top is 2047 and yStart 2057.
            v.top = static_cast<uint16_t>(r.top + first);
            v.right = r.right;
            v.bottom = static_cast<uint16_t>(r.top + first + n - 1);
            v.xStart = r.left;
            v.yStart = static_cast<uint16_t>(r.top + first + done);
            v.pixelCount = w * count;
            BuildVideoPacket(at, v);
            mddiHostWriteBlock(at, Mirror(at), kMddiVideoDescriptorBytes);
            mddiHostWrite(kMddiHostListPointer, at);
            if (!mddiWaitInterrupt(kMddiIntListSent)) return 0;
        }
    }
    return 1;
}

// ---- Client packets ----------------------------------------------------------

bool AwaitClientPacket() {
    // Unlike AwaitUndelayed this does not enable the interrupt; the callers enable all of them
    // beforehand.
    if (!mddiPollInterrupt(kMddiIntReverseData, false)) {
        mddiPrint("ERROR: Timeout for halpMddiClientReadLinearMem forward path.");
        mddiShowInterruptStatus();
        return false;
    }
    // A checksum error is only reported. The packet still counts as received and its fields are
    // printed.
    if (mddiHostRead32(kMddiHostIntStatus) & kMddiIntReverseCrc)
        mddiPrint("ERROR: CRC error on reverse encapsulation.");
    return true;
}

// Reads the fields of a client packet in order; `widths` in bytes.
struct PacketField {
    const char* format;
    int bytes;
};
// Assembles each field low byte first, so 78 56 34 12 prints as 12345678. The packet length is not
// passed in, so the widths must not add up to more than the buffer: the capability table uses 63
// of 70 bytes, the status table 6 of 14.
void PrintFields(const uint8_t* packet, const PacketField* fields, size_t count) {
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        uint32_t value = 0;
        for (int b = 0; b < fields[i].bytes; ++b)
            value |= static_cast<uint32_t>(packet[at + b]) << (8 * b);
        at += fields[i].bytes;
        mddiPrint(fields[i].format, value);
    }
}

} // namespace

// ---- Public entry points -------------------------------------------------------

uint32_t mddiFormatBits(uint32_t format) {
    switch (format) {
    case 0x4888:
        return 32;
    case 0x5332:
        return 8;
    case 0x5565:
        return 16;
    case 0x5666:
        return 18;
    case 0x5888:
        return 24;
    case 0x7888: // YUV 4:2:2: two bytes a pixel
        return 16;
    // 0 doubles as the mark of an unknown format; halpMddiClientWriteLinearMemCore refuses it
    // before it could become a divisor.
    default:
        return 0;
    }
}

// The flags are looked up whenever a packet is built, so a change applies from the next access.
// The link speed takes effect only when mddiRestartLink passes it on.
void mddiLoadSettings(const hxHclData& config) {
    gMddi.linkSpeed = config.mddiLinkSpeed;
    gMddi.bytesPerSubframe = config.mddiBytesPerSubframe;
    gMddi.flags = config.halFlags;
}

// From here on the register and rectangle entry points return without touching the adapter, until
// a new open allocates the mirror.
void mddiTransportClose() {
    gMddi.mirror.reset();
}

// Gives the entry points a mirror and settings without opening the adapter or installing the
// client operations.
uint32_t mddiOpenForTest(const hxHclData& config) {
    mddiLoadSettings(config);
    gMddi.mirror = std::make_unique<uint8_t[]>(kMirrorBytes);
    return 1;
}

// Works in two steps: the request goes out and its list-sent interrupt is awaited, then the
// reverse read is triggered and the reply fetched into the mirror. Returns 0 for a refused width,
// a closed transport or a time-out as well as for a register that holds 0.
uint32_t halpMddiClientReadReg(int size, uint32_t reg) {
    if (UnsupportedWidth(size, "halpMddiClientReadReg") || !gMddi.mirror) return 0;
    // Every path out releases the lock: a time-out must not leave the board
    // locked for the other processes on it.
    BoardLock lock;
    const uint32_t items = 1 + DummyItems();
    // 16 bytes plus 4 for each item, the same sum as 2 * d + 16 in mddiReadRegBurst.
    const uint32_t reverseBytes = items == 2 ? 24 : 20;
    ReadReverse(reg, items, reverseBytes, kReadRequestBytes);
    if (!AwaitUndelayed(kMddiIntListSent)) {
        ReportReadTimeout(size, reg);
        return 0;
    }
    mddiHostWrite(kMddiHostIntStatus, kMddiIntListSent);
    // Triggers the reply, so it must come after the request has been reported as sent.
    mddiHostWrite(kMddiHostControl, kMddiCtlReverseRead);
    if (!AwaitUndelayed(kMddiIntReverseData)) {
        ReportReverseTimeout(size, reg);
        return 0;
    }
    mddiHostReadBlock(kMddiRegisterReverseAt, Mirror(kMddiRegisterReverseAt), kReadRequestBytes);
    // The value sits 14 bytes into the reply, or 18 when a dummy item precedes it. A 32-bit value
    // is joined from two 16-bit halves, the low one first.
    const uint32_t item = kMddiRegisterReverseAt + kReverseItemsAt + 4 * DummyItems();
    const uint32_t value = size == 2 ? Get16(item) : Get16(item) | Get16(item + 2) << 16;
    mddiHostWrite(kMddiHostIntStatus, 0xFFFF);
    return value;
}

uint32_t halpMddiClientWriteReg(int size, uint32_t reg, uint32_t value) {
    if (UnsupportedWidth(size, "halpMddiClientWriteReg") || !gMddi.mirror) return 0;
    const uint32_t item = size == 2 ? value & 0xFFFF : value;
    return SendRegisterWrite(size, reg, 1, &item, 1, false);
}

// Sends pieces of at most 1024 values, each to the same `reg`: 2500 values go out as 1024, 1024
// and 452. The lock is held across all of them, so nothing from another process comes between. A
// failed piece ends the burst with 0, though earlier pieces have been written; a count of 0
// returns 1 without sending.
uint32_t halpMddiClientWriteRegBurst(int size, uint32_t reg, const uint16_t* values,
                                     uint32_t count) {
    if (UnsupportedWidth(size, "halpMddiClientWriteRegBurst") || !gMddi.mirror) return 0;
    const uint32_t perPiece = kBurstPieceBytes / 2;
    auto items = std::make_unique<uint32_t[]>(perPiece);
    BoardLock lock;
    for (uint32_t done = 0; done < count; done += perPiece) {
        const uint32_t n = std::min(perPiece, count - done);
        for (uint32_t i = 0; i < n; ++i)
            items[i] = values[done + i];
        if (!SendRegisterWrite(size, reg, n, items.get(), n, true)) return 0;
    }
    return 1;
}

// `size` is not checked here: 2 fills a uint16_t buffer and every other value a uint32_t one. Each
// element receives 16 bits of data, zero-extended in the wider buffer. There is no result, so
// after a time-out the elements from the current piece on simply keep their old contents.
void mddiReadRegBurst(int size, uint32_t reg, void* buffer, uint32_t count) {
    if (!gMddi.mirror) return;
    const uint32_t perPiece = kBurstPieceBytes / 2;
    BoardLock lock;
    for (uint32_t done = 0; done < count; done += perPiece) {
        const uint32_t n = std::min(perPiece, count - done);
        memset(Mirror(kMddiRegisterReverseAt), 0, kBurstReverseBytes);
        // Three 16-bit values without a dummy give d = 6, a request for 3 items and a reply of 28
        // bytes; a dummy makes it d = 8, 4 items and 32 bytes.
        const uint32_t d = static_cast<uint32_t>(size) * (n + DummyItems());
        ReadReverse(reg, d / 2, 2 * d + 16, kRequestBlockBytes);
        if (!AwaitUndelayed(kMddiIntListSent)) {
            ReportReadTimeout(size, reg);
            // Unlike the single read, a burst that times out also resets the link before giving
            // up.
            mddiLinkReset();
            return;
        }
        mddiHostWrite(kMddiHostIntStatus, kMddiIntReverseData);
        mddiHostWrite(kMddiHostControl, kMddiCtlReverseRead);
        if (!AwaitUndelayed(kMddiIntReverseData)) {
            ReportReverseTimeout(size, reg);
            mddiLinkReset();
            return;
        }
        mddiHostWrite(kMddiHostIntStatus, kMddiIntReverseData);
        mddiHostReadBlock(kMddiRegisterReverseAt, Mirror(kMddiRegisterReverseAt),
                          kBurstReverseBytes);
        const uint32_t items = kMddiRegisterReverseAt + kReverseItemsAt + 4 * DummyItems();
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t value = Get16(items + 4 * i);
            if (size == 2)
                static_cast<uint16_t*>(buffer)[done + i] = static_cast<uint16_t>(value);
            else
                static_cast<uint32_t*>(buffer)[done + i] = value;
        }
    }
    mddiHostWrite(kMddiHostIntStatus, kMddiIntListSent | kMddiIntReverseData);
}

uint32_t halpMddiClientWriteLinearMemCore(const HalRect* rect, const void* pixels,
                                          uint32_t byteCount) {
    const uint32_t bits = mddiFormatBits(rect->format);
    // The edges are inclusive, so equal ones mean one pixel, and reversed ones must be refused
    // before the subtraction below wraps.
    if (bits == 0 || !gMddi.mirror || rect->right < rect->left || rect->bottom < rect->top)
        return 0;
    const uint32_t w = rect->right - rect->left + 1u;
    const uint32_t rows = rect->bottom - rect->top + 1u;
    // `byteCount` is the size of the caller's buffer: more than needed is accepted, less is
    // refused. The product is 64-bit so that a large rectangle cannot wrap to a small size and
    // pass.
    if (static_cast<uint64_t>(w) * rows * bits / 8 > byteCount) return 0;
    const auto* data = static_cast<const uint8_t*>(pixels);
    return Flag(hxfMDDI_LINKEDVP) ? WriteLinkedRows(*rect, data, bits)
                                  : WritePackedRows(*rect, data, bits);
}

uint32_t mddiShowClientCapability() {
    static const PacketField kFields[] = {
        {"\nProtocol Version:%x ", 2},
        {"\nMinimum Protocol Version:%x ", 2},
        {"\nPre-calibration Data Rate Capability:%x ", 2},
        {"\nInterface Type Capability:%x ", 1},
        {"\nNumber of alternative displays:%x ", 1},
        {"\nPost Calibration Data Rate Capability:%x ", 2},
        {"\nBitmap Width:%x ", 2},
        {"\nBitmap Height:%x ", 2},
        {"\nDisplay Window Width:%x ", 2},
        {"\nDisplay Window Height:%x ", 2},
        {"\nColor Map Size:%x ", 4},
        {"\nColor Map RGB Width:%x ", 2},
        {"\nRGB Capability:%x ", 2},
        {"\nMonochrome Capability:%x ", 1},
        {"\nYCbCr Capability:%x ", 2},
        {"\nBayer Capability:%x ", 2},
        {"\nClient Feature Capability:%x ", 4},
        {"\nMax Video Frame Rate:%x ", 1},
        {"\nMin Video Frame Rate:%x ", 1},
        {"\nMin Subframe Rate:%x ", 2},
        {"\nAudio Buffer Depth:%x ", 2},
        {"\nAudio ChannelCapability:%x ", 2},
        {"\nAudio Sample Rate Capability:%x ", 2},
        {"\nAudio Sample Resolution:%x ", 1},
        {"\nMic Sample Resolution:%x ", 1},
        {"\nMic Sample Capability:%x ", 2},
        {"\nKeyboard Data Format:%x ", 1},
        {"\nPointing Device Format:%x ", 1},
        {"\nContent Protection Type:%x ", 2},
        {"\nManufacturer Name:%x ", 2},
        {"\nProduct Code:%x ", 2},
        {"\nSerial Number:%x ", 4},
        {"\nWeek of Manufacture:%x ", 1},
        {"\nYear of Manufacture:%x ", 1},
    };
    BoardLock lock;
    mddiHostWrite(kMddiHostReverseRate, 5);
    mddiHostWrite(kMddiHostRoundTripSet, 12);
    // AwaitClientPacket only polls, so the interrupts have to be enabled here.
    mddiHostWrite(kMddiHostIntEnable, 0xFFFF);
    mddiHostWrite(kMddiHostFf2c, 2);
    mddiHostWrite(kMddiHostFf14, 1);
    mddiHostWrite(kMddiHostReverseLength2, 76);
    mddiHostWrite(kMddiHostReverseBuffer, kMddiClientPacketsAt);
    mddiHostWrite(kMddiHostReverseLength, 76);
    // Clears what earlier transfers left raised before the request on the next line, so that an
    // old reverse-data interrupt is not taken for this reply.
    mddiHostWrite(kMddiHostIntStatus, 0xFFFF);
    mddiHostWrite(kMddiHostControl, kMddiCtlCapability);
    if (!AwaitClientPacket()) return 0;
    uint8_t packet[70] = {};
    // The fields start 6 bytes into the reply; 6 + 70 makes up the 76 bytes set as the reverse
    // length.
    mddiHostReadBlock(kMddiClientPacketsAt + 6, packet, sizeof packet);
    mddiHostWrite(kMddiHostIntStatus, kMddiIntReverseData);
    mddiPrint("\n\t\t CLIENT CAPABILITY \n");
    mddiPrint("----------------------------");
    PrintFields(packet, kFields, std::size(kFields));
    return 1;
}

uint32_t mddiShowClientStatus() {
    static const PacketField kFields[] = {
        {"\nReverse Link Request:%x ", 2},
        {"\nCRC Error Count:%x ", 1},
        {"\nClient Status:%x ", 1},
        {"\nClient Busy Flags:%x ", 2},
    };
    BoardLock lock;
    mddiHostWrite(kMddiHostIntEnable, 0xFFFF);
    mddiHostWrite(kMddiHostFf2c, 2);
    mddiHostWrite(kMddiHostFf14, 1);
    mddiHostWrite(kMddiHostReverseBuffer, kMddiClientPacketsAt);
    mddiHostWrite(kMddiHostReverseLength, 14);
    mddiHostWrite(kMddiHostIntStatus, 0xFFFF);
    mddiHostWrite(kMddiHostControl, kMddiCtlClientStatus);
    if (!AwaitClientPacket()) return 0;
    uint8_t packet[14] = {};
    mddiHostReadBlock(kMddiClientPacketsAt + 6, packet, sizeof packet);
    mddiHostWrite(kMddiHostIntStatus, kMddiIntReverseData);
    mddiPrint("\n\t\t CLIENT STATUS \n");
    mddiPrint("----------------------------");
    PrintFields(packet, kFields, std::size(kFields));
    // Restarts the link with the loaded settings after a status reply has been printed, still
    // under the board lock. The time-out path returns before this.
    mddiRestartLink();
    return 1;
}

void mddiRestartLink() {
    mddiLinkStart(gMddi.linkSpeed, gMddi.bytesPerSubframe);
}

// Slots not named here, such as the fillMem ones, keep the table's default values. The 8-bit
// register and stream slots are filled, but end in the unsupported-width message.
constinit const HalTransport kMddiTransport = {
    .open = Open,
    .initFromConfig = halInitFromConfig,
    .readReg8 = ReadReg8,
    .readReg16 = ReadReg16,
    .readReg32 = ReadReg32,
    .writeReg8 = WriteReg8,
    .writeReg16 = WriteReg16,
    .writeReg32 = WriteReg32,
    .modifyReg16 = ModifyReg16,
    .clearBitsReg16 = ClearBits16,
    .setBitsReg16 = SetBits16,
    .readRegBurst8 = ReadBurst8,
    .readRegBurst16 = ReadBurst16,
    .readRegBurst32 = ReadBurst32,
    .writeRegBurst8 = WriteBurst8,
    .writeRegBurst16 = WriteBurst16,
    .writeRegBurst32 = WriteBurst32,
    .waitRegBitsClear = WaitClear,
    .waitRegBitsSet = WaitSet,
    .readMem8 = ClientMemory::ReadMem8,
    .readMem16 = ClientMemory::ReadMem16,
    .readMem32 = ClientMemory::ReadMem32,
    .writeMem8 = ClientMemory::WriteMem8,
    .writeMem16 = ClientMemory::WriteMem16,
    .writeMem32 = ClientMemory::WriteMem32,
    .readMemBlock8 = ClientMemory::ReadMemBlock8,
    .readMemBlock16 = ClientMemory::ReadMemBlock16,
    .readMemBlock32 = ClientMemory::ReadMemBlock32,
    .writeMemBlock8 = ClientMemory::WriteMemBlock8,
    .writeMemBlock16 = ClientMemory::WriteMemBlock16,
    .writeMemBlock32 = ClientMemory::WriteMemBlock32,
    .writeMemStream8 = Stream8,
    .writeMemStream16 = Stream16,
    .writeMemStream32 = Stream32,
    .writeMemRect = WriteRect,
};
