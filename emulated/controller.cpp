// The controller behind every emulated board. It works in the simulated
// controller's block, so a simulated-controller process on the same
// VQCBOARD sees the same registers and memory, and adds what the simulated
// transport leaves out: the indirect memory interface and the memory
// write-data port really move display memory.
#include "emulated/controller.h"

#include <cstring>

#include "chipdef/chipdef.h"
#include "hal/controller_registers.h"
#include "hal/hal_transport.h"
#include "hal/transport_sim.h"

namespace {

constexpr uint32_t kRegWordMask = 0xFFFE;
constexpr uint32_t kMemorySize = kSimBlockSize - kSimMemoryOffset;

constexpr uint32_t kRegHostConfig = 0x400;    // bits 2:0 host data type
constexpr uint32_t kRegMemPathConfig = 0x500; // MEM_PATH_CONFIG
constexpr uint32_t kSelectSubPath = 1u << 0;  // memwritePath
constexpr uint32_t kPathUpdateBits = 3u << 4; // mainRu, subRu: taken at once
constexpr uint32_t kFrameResetBits = 3u << 6; // write-only
constexpr uint32_t kOverflowBits = 3u << 8;   // write 1 to clear
constexpr uint32_t kPathEnable = 1u << 0;     // mainwritepath, subwritepath
constexpr uint32_t kPathMirror = 1u << 3;     // main path only
constexpr uint32_t kPathRotateShift = 1;      // main path only, 2 bits of 90 degrees
constexpr uint32_t kPathDoubleMode = 1u << 6; // doubleMode, subdoublemode
constexpr uint32_t kPathDoubleStatus = 1u << 7;
constexpr uint32_t kPathMemReset = 1u << 15;

// One memory write path's registers and the MEM_PATH_CONFIG bits that
// concern it.
struct WritePath {
    uint32_t config, startA, startB, stride, width, height, xStart, yStart;
    uint32_t writeDisable, frameReset, registerUpdate;
    bool rotates; // rotation and mirror exist on the main path only
};
constexpr WritePath kPaths[] = {
    {0x504, 0x508, 0x510, 0x518, 0x520, 0x524, 0x528, 0x52C, 1u << 10, 1u << 6, 1u << 4, true},
    {0x580, 0x584, 0x58C, 0x594, 0x59C, 0x5A0, 0x5A4, 0x5A8, 1u << 11, 1u << 7, 1u << 5, false},
};
constexpr int kPathCount = 2;

// Where a path stands in its image, kept in the block beyond the register
// file (where no register lies) so that every process sees the same place.
struct PathCursor {
    uint32_t pixel; // pixels of the image stored so far
    uint32_t byte;  // bytes of the current pixel stored so far
};
// The colour look-up table: two words an entry behind the index register
// 64Ch and the data register 650h, reachable only while LUTBypass (bit 5 of
// 600h) is clear.
constexpr uint32_t kRegLutIndex = 0x64C;
constexpr uint32_t kRegLutData = 0x650;
constexpr uint32_t kLutBypass = 1u << 5;
constexpr uint32_t kLutWords = 512;
struct HiddenState {
    PathCursor cursor[kPathCount];
    uint16_t lut[kLutWords];
};
constexpr uint32_t kHiddenStateOffset = 0x80000;
static_assert(kHiddenStateOffset >= kSimRegisterFileSize &&
              kHiddenStateOffset + sizeof(HiddenState) <= kSimMemoryOffset);

uint8_t* Block() {
    return halSimulatedBlock();
}
HiddenState& Hidden() {
    return *reinterpret_cast<HiddenState*>(Block() + kHiddenStateOffset);
}

uint16_t LoadWord(uint32_t offset) {
    const uint8_t* p = Block() + offset;
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
void StoreWord(uint32_t offset, uint32_t value) {
    uint8_t* p = Block() + offset;
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}
uint16_t GetReg(uint32_t reg) {
    return LoadWord(reg & kRegWordMask);
}
void SetReg(uint32_t reg, uint32_t value) {
    StoreWord(reg & kRegWordMask, value);
}

// Display memory: bytes outside it read 0 and are not stored.
uint8_t LoadByte(uint32_t address) {
    return address < kMemorySize ? Block()[kSimMemoryOffset + address] : 0;
}
void StoreByte(uint32_t address, uint8_t value) {
    if (address < kMemorySize) Block()[kSimMemoryOffset + address] = value;
}
uint32_t LoadUnit(uint32_t address, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= uint32_t{LoadByte(address + i)} << (8 * i);
    return value;
}
void StoreUnit(uint32_t address, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        StoreByte(address + i, static_cast<uint8_t>(value >> (8 * i)));
}

// ---- Indirect memory interface ----------------------------------------------

uint32_t IndirectAddress() {
    return (uint32_t{GetReg(kRegMemAddressHigh)} << 16) | (GetReg(kRegMemAddressLow) & 0xFFFEu);
}
// The address advances by one word; the read bit of 40Ch stays as written.
void AdvanceIndirectAddress() {
    const uint32_t next = IndirectAddress() + 2;
    SetReg(kRegMemAddressHigh, next >> 16);
    SetReg(kRegMemAddressLow, (next & 0xFFFEu) | (GetReg(kRegMemAddressLow) & 1u));
}
// A read cycle latches the word at the address into the data register.
void LatchIndirectWord() {
    SetReg(kRegMemData, LoadUnit(IndirectAddress(), 2));
}
bool ReadCycle() {
    return (GetReg(kRegMemAddressLow) & 1u) != 0;
}

// ---- Memory write paths -----------------------------------------------------

// Bytes per pixel of the host data type; 0 for YUV 4:2:0, whose planes are
// stored one after another from the start address.
uint32_t BytesPerPixel() {
    switch (GetReg(kRegHostConfig) & 7u) {
    case 1: // RGB 6:6:6
    case 2: // RGB 8:8:8
        return 3;
    case 6: // YUV 4:2:0
        return 0;
    default: // RGB 5:6:5, YUV 4:2:2
        return 2;
    }
}

struct PathGeometry {
    uint32_t start, stride, width, height, x, y;
};
PathGeometry Geometry(const WritePath& path) {
    const uint32_t config = GetReg(path.config);
    const bool bufferB = (config & kPathDoubleMode) && (config & kPathDoubleStatus);
    return {(GetReg(bufferB ? path.startB : path.startA) & 0x3FFFu) * 256,
            (GetReg(path.stride) & 0x3FFu) * 32,
            (GetReg(path.width) & 0x7FFu) + 1,
            (GetReg(path.height) & 0x7FFu) + 1,
            GetReg(path.xStart) & 0x7FFu,
            GetReg(path.yStart) & 0x7FFu};
}

// Pixel (x, y) of the incoming image lands at (dx, dy) of the memory area:
// mirrored first, then turned clockwise.
void Place(const WritePath& path, const PathGeometry& g, uint32_t x, uint32_t y, uint32_t* dx,
           uint32_t* dy) {
    const uint32_t config = GetReg(path.config);
    if (path.rotates && (config & kPathMirror)) x = g.width - 1 - x;
    switch (path.rotates ? (config >> kPathRotateShift) & 3u : 0) {
    case 1:
        *dx = g.height - 1 - y, *dy = x;
        break;
    case 2:
        *dx = g.width - 1 - x, *dy = g.height - 1 - y;
        break;
    case 3:
        *dx = y, *dy = g.width - 1 - x;
        break;
    default:
        *dx = x, *dy = y;
        break;
    }
}

void StorePathBytes(int pathIndex, uint32_t value, int bytes) {
    const WritePath& path = kPaths[pathIndex];
    if ((GetReg(path.config) & kPathEnable) == 0) return;
    if (GetReg(kRegMemPathConfig) & path.writeDisable) return;
    const PathGeometry g = Geometry(path);
    const uint32_t bpp = BytesPerPixel();
    const uint32_t pixels = g.width * g.height;
    PathCursor& c = Hidden().cursor[pathIndex];
    for (int i = 0; i < bytes; ++i) {
        const uint8_t byte = static_cast<uint8_t>(value >> (8 * i));
        if (bpp == 0) {
            StoreByte(g.start + c.byte, byte);
            if (++c.byte >= pixels * 3 / 2) c.byte = 0;
            continue;
        }
        if (c.pixel >= pixels) c.pixel = 0, c.byte = 0;
        uint32_t dx, dy;
        Place(path, g, c.pixel % g.width, c.pixel / g.width, &dx, &dy);
        StoreByte(g.start + (g.y + dy) * g.stride + (g.x + dx) * bpp + c.byte, byte);
        if (++c.byte == bpp) {
            c.byte = 0;
            if (++c.pixel == pixels) c.pixel = 0;
        }
    }
}

void RestartPath(int pathIndex) {
    Hidden().cursor[pathIndex] = {};
}

// Writing a path's geometry, resetting its memory or frame, or taking over
// its registers starts its image again at the first pixel.
void PathRegisterWritten(uint32_t reg, uint32_t value) {
    for (int i = 0; i < kPathCount; ++i) {
        const WritePath& p = kPaths[i];
        if (reg == p.config && (value & kPathMemReset)) RestartPath(i);
        if (reg > p.config && reg <= p.yStart) RestartPath(i);
        if (reg == kRegMemPathConfig && (value & (p.frameReset | p.registerUpdate))) RestartPath(i);
    }
}

// A register word as stored after a write, with the side effects of the
// registers that act.
void WriteWord(uint32_t reg, uint32_t word, uint32_t high, int bits) {
    switch (reg) {
    case kRegMemAddressLow:
        SetReg(reg, word);
        if (ReadCycle()) LatchIndirectWord();
        return;
    case kRegMemData:
        SetReg(reg, word);
        StoreUnit(IndirectAddress(), word, 2);
        AdvanceIndirectAddress();
        return;
    case kRegMemStatus:
        return; // read-only
    case kRegLutData:
        SetReg(reg, word);
        if (!(GetReg(kRegDisplayMode0) & kLutBypass))
            Hidden().lut[GetReg(kRegLutIndex) % kLutWords] = static_cast<uint16_t>(word);
        return;
    case kRegMemWritePort: {
        const int path = (GetReg(kRegMemPathConfig) & kSelectSubPath) ? 1 : 0;
        StorePathBytes(path, word | (high << 16), bits / 8);
        return;
    }
    case kRegMemPathConfig:
        PathRegisterWritten(reg, word);
        SetReg(reg, word & ~(kPathUpdateBits | kFrameResetBits | kOverflowBits));
        return;
    default:
        PathRegisterWritten(reg, word);
        SetReg(reg, word);
        if (bits == 32 && (reg & 2u) == 0) SetReg(reg + 2, high);
        return;
    }
}

} // namespace

bool EmuControllerAttach() {
    if (!Block()) kSimulatedAttach.attach(0, false);
    if (!Block()) return false;
    BoardLock lock;
    // A new board (register 4 still 0) powers up with the reset values.
    if (GetReg(4) == 0) {
        ChipDef& chip = TheChipDef();
        for (int i = 0; i < chip.RegisterCount(); ++i) {
            const RegisterRecord& r = chip.RegisterAt(i);
            if (r.reg < kSimRegisterFileSize) SetReg(r.reg, r.defaultValue & 0xFFFFu);
        }
        Hidden() = {};
    }
    return true;
}

void EmuControllerDetach() {
    if (Block()) kSimulatedAttach.attach(0, true);
}

uint32_t EmuReadReg(uint32_t reg, int bits) {
    BoardLock lock;
    if (!Block() || reg >= kSimRegisterFileSize) return 0;
    const uint32_t word = reg & kRegWordMask;
    uint32_t value;
    switch (word) {
    case kRegMemData:
        value = GetReg(word);
        AdvanceIndirectAddress();
        if (ReadCycle()) LatchIndirectWord();
        break;
    case kRegMemStatus:
        value = GetReg(word) & ~(kMemStatusReadBusy | kMemStatusWriteBusy);
        break;
    case kRegLutData:
        value = (GetReg(kRegDisplayMode0) & kLutBypass)
                    ? 0
                    : Hidden().lut[GetReg(kRegLutIndex) % kLutWords];
        break;
    default:
        value = halSimulatedStatus(word, GetReg(word));
        break;
    }
    if (bits == 8) return (reg & 1u) ? value >> 8 : value & 0xFFu;
    if (bits == 32 && (word & 2u) == 0) value |= uint32_t{GetReg(word + 2)} << 16;
    return value;
}

void EmuWriteReg(uint32_t reg, uint32_t value, int bits) {
    BoardLock lock;
    if (!Block() || reg >= kSimRegisterFileSize) return;
    const uint32_t word = reg & kRegWordMask;
    if (bits == 8) {
        const uint32_t old = GetReg(word);
        const uint32_t merged =
            (reg & 1u) ? (old & 0xFFu) | ((value & 0xFFu) << 8) : (old & 0xFF00u) | (value & 0xFFu);
        // A byte into the write-data port is one byte of pixel data.
        if (word == kRegMemWritePort) return WriteWord(word, value & 0xFFu, 0, 8);
        return WriteWord(word, merged, 0, 16);
    }
    WriteWord(word, value & 0xFFFFu, bits == 32 ? value >> 16 : 0, bits);
}

uint32_t EmuReadMem(uint32_t address, int bits) {
    BoardLock lock;
    if (!Block()) return 0;
    return LoadUnit(address, bits / 8);
}

void EmuWriteMem(uint32_t address, uint32_t value, int bits) {
    BoardLock lock;
    if (!Block()) return;
    StoreUnit(address, value, bits / 8);
}

uint32_t EmuLutEntry(const uint8_t* block, uint32_t entry) {
    static_assert(kEmuLutEntries * 2 == kLutWords);
    const auto& hidden = *reinterpret_cast<const HiddenState*>(block + kHiddenStateOffset);
    const uint32_t redGreen = hidden.lut[2 * (entry % kEmuLutEntries)];
    const uint32_t blue = hidden.lut[2 * (entry % kEmuLutEntries) + 1];
    return (redGreen & 0xFF) << 16 | (redGreen >> 8 & 0xFF) << 8 | (blue & 0xFF);
}
