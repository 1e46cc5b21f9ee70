/*
 * Chooses which peers the HAL talks to, the Linux ones or an emulated board, and can log every
 * control call, window access and bulk transfer made through them. EmulateFromEnvironment makes
 * the choice, wraps both peers in the traced tables when a trace is wanted, and installs the
 * result. Each traced function forwards to the inner peer held in gTrace and, for exchanges that
 * carry data, writes one line to the trace file. The inner peer must therefore be set before a
 * traced table is used, which TraceDriverDevice and TraceAdapterPipe do as they hand the table
 * out.
 */
#include "emulated/emulate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "emulated/controller.h"
#include "hal/config_block.h"
#include "hal/transport_driver.h"
#include "hal/transport_usb.h"
#include "platform/adapter_pipe.h"
#include "platform/driver_device.h"
#include "shell/output.h"

// A build without one of the peers still starts; choosing that board then
// fails at start-up instead of at link time.

namespace {

// The pipe interface passes no control codes for its version and information calls, so these label
// their trace lines.
constexpr uint32_t kCtlVersion = 0x222074;
constexpr uint32_t kCtlPipeInfo = 0x222000;
// The longest trace line: a control code's whole pipe information.
constexpr size_t kTraceLineSize = 64 + 3 * 2 * kAdapterPipeInfoBytes;

// The file is owned here and closed by TraceClose; the two peers are only borrowed and must
// outlive the tracing.
struct TraceState {
    FILE* file = nullptr;
    const DriverDevice* device = nullptr;
    const AdapterPipe* pipe = nullptr;
};
TraceState gTrace;

// One trace line, built then written whole.
struct TraceLine {
    char text[kTraceLineSize];
    // May exceed the buffer, because snprintf returns the length the whole text would have had.
    // Such a value means the line was cut, and later additions are ignored.
    size_t length = 0;

    void Add(const char* format, auto... values) {
        if (length >= sizeof text) return;
        const int n = snprintf(text + length, sizeof text - length, format, values...);
        if (n > 0) length += static_cast<size_t>(n);
    }
    // A count of 0 never touches the pointer, so PipeInfo can pass null for its missing input.
    void Bytes(const void* data, long count) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (long i = 0; i < count; ++i)
            Add(" %02X", bytes[i]);
    }
    ~TraceLine() {
        if (!gTrace.file) return;
        // A cut line gives up its last place to the newline. The terminating zero is overwritten
        // too, which is fine as the line is written by length.
        if (length >= sizeof text) length = sizeof text - 1;
        text[length++] = '\n';
        fwrite(text, 1, length, gTrace.file);
    }
};

// A negative outLen marks a failed call and prints "failed" in place of the reply bytes.
void TraceControl(uint32_t code, const void* in, size_t inLen, const void* out, long outLen) {
    TraceLine line;
    line.Add("ioctl %X >", static_cast<unsigned>(code));
    line.Bytes(in, static_cast<long>(inLen));
    line.Add(" <");
    if (outLen < 0)
        line.Add(" failed");
    else
        line.Bytes(out, outLen);
}

// ---- The kernel driver, traced ----------------------------------------------

bool DriverOpen() {
    return gTrace.device->open();
}
void DriverClose() {
    gTrace.device->close();
}
long DriverControl(uint32_t code, const void* in, size_t inLen, void* out, size_t outLen) {
    const long n = gTrace.device->control(code, in, inLen, out, outLen);
    // The reply is dumped by the returned count, not by the room the caller offered in outLen.
    TraceControl(code, in, inLen, out, n);
    return n;
}
uintptr_t DriverWindow(uint32_t mapped, uint32_t size) {
    return gTrace.device->window(mapped, size);
}
bool DriverPin() {
    return gTrace.device->pinToFirstCpu();
}
// The value is padded to its access width, two digits for 8 bits, four for 16 and eight for 32, so
// a 16-bit read of 1 at 40Ch gives "win-read16 40C 0001".
void TraceWindow(const char* kind, uint32_t offset, uint32_t value, int bits) {
    TraceLine line;
    line.Add("win-%s%d %X %0*X", kind, bits, static_cast<unsigned>(offset), bits / 4,
             static_cast<unsigned>(value));
}
uint32_t DriverRead(uint32_t offset, int bits) {
    // Read once and reuse the value: a second read for the trace could change the device, as
    // reading 410h on the emulated controller advances the memory address.
    const uint32_t value = gTrace.device->read(offset, bits);
    TraceWindow("read", offset, value, bits);
    return value;
}
void DriverWrite(uint32_t offset, uint32_t value, int bits) {
    gTrace.device->write(offset, value, bits);
    TraceWindow("write", offset, value, bits);
}
const DriverDevice kTracedDriver = {
    .open = DriverOpen,
    .close = DriverClose,
    .control = DriverControl,
    .window = DriverWindow,
    .pinToFirstCpu = DriverPin,
    .read = DriverRead,
    .write = DriverWrite,
};

// ---- The adapter, traced ----------------------------------------------------

bool PipeOpen(const char* name) {
    return gTrace.pipe->open(name);
}
void PipeClose() {
    gTrace.pipe->close();
}
bool PipeVersion(uint16_t version[kAdapterVersionWords]) {
    // The check may overwrite the caller's words, so what was sent is copied first. The copy also
    // supplies the byte size, since the array parameter is really a pointer.
    uint16_t sent[kAdapterVersionWords];
    memcpy(sent, version, sizeof sent);
    const bool ok = gTrace.pipe->versionCheck(version);
    TraceControl(kCtlVersion, sent, sizeof sent, version, ok ? long{sizeof sent} : -1);
    return ok;
}
bool PipeInfo(uint8_t* info, size_t size) {
    const bool ok = gTrace.pipe->pipeInfo(info, size);
    TraceControl(kCtlPipeInfo, nullptr, 0, info, ok ? static_cast<long>(size) : -1);
    return ok;
}
// Shows the bytes actually moved, which may be fewer than requested.
void TraceBulk(const char* kind, uint32_t pipe, const uint8_t* data, long n) {
    TraceLine line;
    line.Add("bulk-%s %X:", kind, static_cast<unsigned>(pipe));
    if (n == kAdapterPipeFailed)
        line.Add(" failed");
    else
        line.Bytes(data, n);
}
long PipeBulkWrite(uint32_t pipe, const uint8_t* data, size_t size, bool more) {
    const long n = gTrace.pipe->bulkWrite(pipe, data, size, more);
    TraceBulk("write", pipe, data, n);
    return n;
}
long PipeBulkRead(uint32_t pipe, uint8_t* data, size_t size, bool more) {
    const long n = gTrace.pipe->bulkRead(pipe, data, size, more);
    TraceBulk("read", pipe, data, n);
    return n;
}

const AdapterPipe kTracedPipe = {
    .open = PipeOpen,
    .close = PipeClose,
    .versionCheck = PipeVersion,
    .pipeInfo = PipeInfo,
    .bulkWrite = PipeBulkWrite,
    .bulkRead = PipeBulkRead,
};

// ---- Boards -----------------------------------------------------------------

enum class Peer { Driver, Adapter };
struct BoardKind {
    const char* name;
    uint32_t flags; // of hxfADAPTER_USB and the interface flags
    Peer peer;
};
// Must cover every flag used in kBoards, or a flag from the earlier configuration would survive a
// change of board. Going from usb-i2c to pci, for instance, has to clear both the USB and the I2C
// flag.
constexpr uint32_t kBoardFlags =
    hxfADAPTER_USB | hxfINTERFACE_IND | hxfINTERFACE_MDDI | hxfINTERFACE_I2C;
constexpr BoardKind kBoards[] = {
    {"pci", hxfINTERFACE_IND, Peer::Driver},
    {"usb", hxfADAPTER_USB | hxfINTERFACE_IND, Peer::Adapter},
    {"usb-i2c", hxfADAPTER_USB | hxfINTERFACE_IND | hxfINTERFACE_I2C, Peer::Adapter},
    {"mddi", hxfADAPTER_USB | hxfINTERFACE_MDDI, Peer::Adapter},
    {"mddi-i2c", hxfADAPTER_USB | hxfINTERFACE_MDDI | hxfINTERFACE_I2C, Peer::Adapter},
};

// The match is exact and case-sensitive, and the name must not be null.
const BoardKind* FindBoard(const char* name) {
    for (const BoardKind& board : kBoards)
        if (strcmp(board.name, name) == 0) return &board;
    return nullptr;
}

bool gEmulating = false;

} // namespace

bool TraceOpen(const char* path) {
    // Ends an earlier trace first, so its file is not leaked. If the new file can't be opened,
    // gTrace.file stays null and lines are discarded.
    TraceClose();
    gTrace.file = fopen(path, "w");
    if (!gTrace.file) return false;
    // Each exchange reaches the file as it happens.
    setvbuf(gTrace.file, nullptr, _IOLBF, 0);
    return true;
}

void TraceClose() {
    if (gTrace.file) fclose(gTrace.file);
    gTrace.file = nullptr;
}

// Only one inner device is held at a time, and it must not be the traced table itself, which would
// then call itself without end.
const DriverDevice* TraceDriverDevice(const DriverDevice* inner) {
    gTrace.device = inner;
    return &kTracedDriver;
}

const AdapterPipe* TraceAdapterPipe(const AdapterPipe* inner) {
    gTrace.pipe = inner;
    return &kTracedPipe;
}

bool EmulateConfigure(const char* board, hxHclData* block) {
    const BoardKind* kind = FindBoard(board);
    if (!kind) return false;
    block->halFlags = (block->halFlags & ~kBoardFlags) | kind->flags;
    // The CRC is computed after the flags change so that it matches the block as it now stands. An
    // unknown board name leaves the block untouched.
    block->crc = ComputeConfigCrc(*block);
    return true;
}

// With neither variable set it succeeds without installing anything, leaving the HAL's peers as
// they were.
bool EmulateFromEnvironment() {
    // Set but empty counts as unset, as for VQCBOARD.
    const char* board = getenv("VQCEMULATE");
    const char* trace = getenv("VQCTRACE");
    if (board && !*board) board = nullptr;
    if (trace && !*trace) trace = nullptr;
    const DriverDevice* device = &kDriverDeviceLinux;
    const AdapterPipe* pipe = &kAdapterPipeLinux;
    if (board) {
        const BoardKind* kind = FindBoard(board);
        if (!kind) {
            LogMessage(kClassOut,
                       "ERROR: VQCEMULATE must be one of pci, usb, usb-i2c, mddi, mddi-i2c.\n");
            return false;
        }
        if (!EmuControllerAttach()) {
            LogMessage(kClassOut, "ERROR: VQCEMULATE=%s: the emulated board has no memory.\n",
                       board);
            return false;
        }
        gEmulating = true;
        EmulateConfigure(board, &gHclData);
        // Only the peer this board uses is replaced; the other stays the Linux one.
        if (kind->peer == Peer::Driver)
            device = &kEmulatedDriverDevice;
        else
            pipe = &kEmulatedAdapterPipe;
    }
    if (trace) {
        if (!TraceOpen(trace)) {
            LogMessage(kClassOut, "ERROR: VQCTRACE: cannot open '%s' for writing.\n", trace);
            // A failed start gives back the block attached above.
            if (gEmulating) EmuControllerDetach();
            return false;
        }
        // Wrapping comes after the board is chosen, so a trace records an emulated peer just as it
        // does a real one.
        device = TraceDriverDevice(device);
        pipe = TraceAdapterPipe(pipe);
    }
    if (board || trace) {
        driverUseDevice(device);
        usbUseAdapterPipe(pipe);
    }
    return true;
}
