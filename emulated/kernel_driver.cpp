// The emulated kernel driver of the PCI evaluation board: it answers the
// board driver's control codes and maps one window, 4 MB like the board's,
// whose index register (offset 0) and data register (offset 6, and 200004h
// where the transport's own open slot puts it) are the controller's
// index/data host interface, answered through the emulated controller. An
// odd index starts a read of the register (index AND FFFEh), an even one
// selects it for writing. The rest of the window is plain memory that the
// adapter-bus operations may reach.
#include <cstring>
#include <new>

#include "emulated/controller.h"
#include "emulated/emulate.h"
#include "platform/driver_device.h"

namespace {

constexpr uint32_t kCtlMapPhysical = 0x42408;
constexpr uint32_t kCtlMapPciWindow = 0x42404;
constexpr uint32_t kCtlUnmap = 0x4240C;
constexpr uint32_t kCtlReleaseIrq = 0x42414;
constexpr uint32_t kCtlBoardId = 0x4242C;
constexpr uint32_t kCtlMapPciWindowFirst = 0x42434;

constexpr uint32_t kWindowSize = 0x400000;
// The address the driver reports for window 0; only window() gives it a
// place in the process.
constexpr uint32_t kMappedAddress = 0xE0000000;
constexpr uint32_t kBoardId = 0x24680;
constexpr size_t kWindowTableBytes = 24; // six mapped addresses
constexpr size_t kPciAnswerBytes = 12;   // address, a word left 0, window size

constexpr uint32_t kIndexRegister = 0;
constexpr uint32_t kDataRegister = 6;
constexpr uint32_t kOpenDataRegister = 0x200004;
constexpr uint32_t kIndexRead = 1;

struct EmuDriver {
    bool open = false;
    uint8_t* window = nullptr; // kWindowSize bytes once mapped
    uint16_t index = 0;
};
EmuDriver gEmu;

bool Open() {
    if (gEmu.open) return true;
    gEmu.open = EmuControllerAttach();
    return gEmu.open;
}

void Close() {
    delete[] gEmu.window;
    gEmu.window = nullptr;
    gEmu.index = 0;
    if (gEmu.open) EmuControllerDetach();
    gEmu.open = false;
}

long Answer(void* out, size_t outLen, const void* answer, size_t answerBytes) {
    const size_t n = outLen < answerBytes ? outLen : answerBytes;
    if (n > 0) memcpy(out, answer, n);
    return static_cast<long>(n);
}

// Only PCI window 0 exists on the board.
long MapPciWindow(const void* in, size_t inLen, void* out, size_t outLen) {
    uint32_t index = 0;
    if (inLen < sizeof index) return kDriverControlFailed;
    memcpy(&index, in, sizeof index);
    if (index != 0) return kDriverControlFailed;
    const uint32_t answer[3] = {kMappedAddress, 0, kWindowSize};
    return Answer(out, outLen, answer, kPciAnswerBytes);
}

// Any physical range maps to the board's window; a 24-byte answer is the
// whole window table.
long MapPhysical(size_t inLen, void* out, size_t outLen) {
    if (inLen < 2 * sizeof(uint32_t)) return kDriverControlFailed;
    const uint32_t table[kWindowTableBytes / 4] = {kMappedAddress};
    return Answer(out, outLen, table, outLen >= kWindowTableBytes ? kWindowTableBytes : 4);
}

long Control(uint32_t code, const void* in, size_t inLen, void* out, size_t outLen) {
    if (!gEmu.open) return kDriverControlFailed;
    const uint32_t zero = 0;
    switch (code) {
    case kCtlBoardId:
        return Answer(out, outLen, &kBoardId, sizeof kBoardId);
    case kCtlMapPciWindowFirst:
    case kCtlMapPciWindow:
        return MapPciWindow(in, inLen, out, outLen);
    case kCtlMapPhysical:
        return MapPhysical(inLen, out, outLen);
    case kCtlUnmap:
        return inLen >= sizeof(uint32_t) ? 0 : kDriverControlFailed;
    case kCtlReleaseIrq:
        return Answer(out, outLen, &zero, sizeof zero);
    default:
        return kDriverControlFailed;
    }
}

uintptr_t Window(uint32_t mapped, uint32_t size) {
    if (!gEmu.open || mapped != kMappedAddress || size == 0 || size > kWindowSize) return 0;
    if (gEmu.window == nullptr) gEmu.window = new (std::nothrow) uint8_t[kWindowSize]();
    return reinterpret_cast<uintptr_t>(gEmu.window);
}

// The process stays where it is: the emulator has no processor to keep.
bool PinToFirstCpu() {
    return true;
}

bool IsDataRegister(uint32_t offset) {
    return offset == kDataRegister || offset == kOpenDataRegister;
}

uint32_t LoadPlain(uint32_t offset, int bits) {
    uint32_t value = 0;
    if (gEmu.window != nullptr && offset + bits / 8 <= kWindowSize)
        memcpy(&value, gEmu.window + offset, bits / 8);
    return value;
}

uint32_t Read(uint32_t offset, int bits) {
    if (bits == 16 && offset == kIndexRegister) return gEmu.index;
    if (bits == 16 && IsDataRegister(offset))
        return (gEmu.index & kIndexRead) ? EmuReadReg(gEmu.index & ~kIndexRead, 16) : 0;
    return LoadPlain(offset, bits);
}

void Write(uint32_t offset, uint32_t value, int bits) {
    if (bits == 16 && offset == kIndexRegister) {
        gEmu.index = static_cast<uint16_t>(value);
        return;
    }
    if (bits == 16 && IsDataRegister(offset)) {
        // An odd index selects no register for writing.
        if ((gEmu.index & kIndexRead) == 0) EmuWriteReg(gEmu.index, value & 0xFFFF, 16);
        return;
    }
    if (gEmu.window != nullptr && offset + bits / 8 <= kWindowSize)
        memcpy(gEmu.window + offset, &value, bits / 8);
}

} // namespace

const DriverDevice kEmulatedDriverDevice = {Open,          Close, Control, Window,
                                            PinToFirstCpu, Read,  Write};
