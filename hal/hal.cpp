// The HAL's public register and memory operations: each one adds the
// access-log record and the breakpoint checks around one call through the
// active dispatch table.
#include "hal/hal.h"

#include "hal/hal_diagnostics.h"
#include "hal/hal_transport.h"

// Operations in this file go through this table, which halInstallTransport overwrites as a whole
// when a transport is chosen. Until then it holds the null transport, and constinit fixes that
// value before any dynamic initialiser runs, so an early call still finds a filled table. Reads
// call their slot first and log afterwards, once there is data to record; writes, fills and bit
// changes log first and then call. Breakpoint checks surround only the single-register operations,
// while bursts and display memory are logged without them.
constinit HalTransport gHalActive = kHalNullTransport;

// ---- Registers --------------------------------------------------------------

namespace {

// The caller fetches the slot from gHalActive before this runs, so a table installed during the
// first breakpoint check would not affect this access. The size is in bytes and gives the
// breakpoint check the span of the access from reg on.
uint32_t ReadReg(uint32_t (*slot)(uint32_t), uint32_t kind, uint32_t size, uint32_t reg) {
    // The value is not known yet, so the check before the read gets 0; only the one after it sees
    // the real value.
    HalBreakCheck(reg, size, kBreakRead, kBreakBefore, 0);
    const uint32_t value = slot(reg);
    HalLogAccess(kind, reg, value, 1, nullptr);
    HalBreakCheck(reg, size, kBreakRead, kBreakAfter, value);
    return value;
}

void WriteReg(void (*slot)(uint32_t, uint32_t), uint32_t kind, uint32_t size, uint32_t reg,
              uint32_t value) {
    // Both checks and the log get the caller's value uncut: halWriteReg8 with 1FFh is recorded as
    // 1FFh, whatever width the transport then writes.
    HalBreakCheck(reg, size, kBreakWrite, kBreakBefore, value);
    HalLogAccess(kind, reg, value, 1, nullptr);
    slot(reg, value);
    HalBreakCheck(reg, size, kBreakWrite, kBreakAfter, value);
}

// Shared by the clear and set operations, which differ only in slot and log kind. The record and
// the first check carry the operand bits; the second check and the return value carry what the
// slot gives back.
uint32_t ChangeBits(uint32_t (*slot)(uint32_t, uint32_t), uint32_t kind, uint32_t reg,
                    uint32_t bits) {
    HalBreakCheck(reg, 2, kBreakReadModifyWrite, kBreakBefore, bits);
    HalLogAccess(kind, reg, bits, 1, nullptr);
    const uint32_t value = slot(reg, bits);
    HalBreakCheck(reg, 2, kBreakReadModifyWrite, kBreakAfter, value);
    return value;
}

} // namespace

uint32_t halReadReg8(uint32_t reg) {
    return ReadReg(gHalActive.readReg8, kLogReadReg8, 1, reg);
}
uint32_t halReadReg16(uint32_t reg) {
    return ReadReg(gHalActive.readReg16, kLogReadReg16, 2, reg);
}
uint32_t halReadReg32(uint32_t reg) {
    return ReadReg(gHalActive.readReg32, kLogReadReg32, 4, reg);
}

// Register writes pass the value unchanged: the transport cuts it to width.
void halWriteReg8(uint32_t reg, uint32_t value) {
    WriteReg(gHalActive.writeReg8, kLogWriteReg8, 1, reg, value);
}
void halWriteReg16(uint32_t reg, uint32_t value) {
    WriteReg(gHalActive.writeReg16, kLogWriteReg16, 2, reg, value);
}
void halWriteReg32(uint32_t reg, uint32_t value) {
    WriteReg(gHalActive.writeReg32, kLogWriteReg32, 4, reg, value);
}

// Kept apart from ChangeBits because its slot takes two operands. The log keeps setBits but not
// clearMask. With an old value of F3h, clearMask F0h and setBits 05h, the new value is 03h OR 05h
// = 07h: the record shows 05h, the second check gets 07h.
uint32_t halModifyReg16(uint32_t reg, uint32_t clearMask, uint32_t setBits) {
    HalBreakCheck(reg, 2, kBreakReadModifyWrite, kBreakBefore, setBits);
    HalLogAccess(kLogModifyReg16, reg, setBits, 1, nullptr);
    const uint32_t value = gHalActive.modifyReg16(reg, clearMask, setBits);
    HalBreakCheck(reg, 2, kBreakReadModifyWrite, kBreakAfter, value);
    return value;
}
uint32_t halClearBitsReg16(uint32_t reg, uint32_t bits) {
    return ChangeBits(gHalActive.clearBitsReg16, kLogClearBitsReg16, reg, bits);
}
uint32_t halSetBitsReg16(uint32_t reg, uint32_t bits) {
    return ChangeBits(gHalActive.setBitsReg16, kLogSetBitsReg16, reg, bits);
}

// The count is in units of the buffer's element type, not bytes. A null buffer or zero count
// returns before the transport or the log is reached, so it leaves no record.
void halReadRegBurst8(uint32_t reg, uint8_t* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return;
    gHalActive.readRegBurst8(reg, buffer, count);
    // Logged after the transfer because the record takes its data from the buffer; the value field
    // carries the count.
    HalLogAccess(kLogReadRegBurst8, reg, count, count, buffer);
}
void halReadRegBurst16(uint32_t reg, uint16_t* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return;
    gHalActive.readRegBurst16(reg, buffer, count);
    HalLogAccess(kLogReadRegBurst16, reg, count, count, buffer);
}
// Returns 0 for a null buffer or zero count, otherwise whatever the transport's slot returns.
uint32_t halWriteRegBurst8(uint32_t reg, const uint8_t* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return 0;
    HalLogAccess(kLogWriteRegBurst8, reg, count, count, buffer);
    return gHalActive.writeRegBurst8(reg, buffer, count);
}
uint32_t halWriteRegBurst16(uint32_t reg, const uint16_t* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return 0;
    HalLogAccess(kLogWriteRegBurst16, reg, count, count, buffer);
    return gHalActive.writeRegBurst16(reg, buffer, count);
}

// The whole polling loop belongs to the transport, so a wait appears here as one call with no log
// record and no breakpoint check.
uint32_t halWaitRegBitsClear(uint32_t reg, uint32_t mask, uint32_t pollMs, uint32_t timeoutMs) {
    return gHalActive.waitRegBitsClear(reg, mask, pollMs, timeoutMs);
}
uint32_t halWaitRegBitsSet(uint32_t reg, uint32_t mask, uint32_t pollMs, uint32_t timeoutMs) {
    return gHalActive.waitRegBitsSet(reg, mask, pollMs, timeoutMs);
}

const char* halBurstRead32Message() {
    return "\nError: 32 bit register burst reads not supported";
}
const char* halBurstWrite32Message() {
    return "\nError: 32 bit register burst writes not supported";
}

// ---- Display memory -----------------------------------------------------------

uint32_t halReadMem8(uint32_t addr) {
    const uint32_t value = gHalActive.readMem8(addr);
    HalLogAccess(kLogReadMem8, addr, value, 1, nullptr);
    return value;
}
uint32_t halReadMem16(uint32_t addr) {
    const uint32_t value = gHalActive.readMem16(addr);
    HalLogAccess(kLogReadMem16, addr, value, 1, nullptr);
    return value;
}
uint32_t halReadMem32(uint32_t addr) {
    const uint32_t value = gHalActive.readMem32(addr);
    HalLogAccess(kLogReadMem32, addr, value, 1, nullptr);
    return value;
}

// 8- and 16-bit memory writes and fills pass only the low bits of the value.
void halWriteMem8(uint32_t addr, uint32_t value) {
    // Cut before logging, so the record and the transport see the same value: 1234h becomes 34h in
    // both.
    value &= 0xFF;
    HalLogAccess(kLogWriteMem8, addr, value, 1, nullptr);
    gHalActive.writeMem8(addr, value);
}
namespace {
// F writes one unit at a time through here: with the log off the write is a
// test and a jump, the logging copy keeps its frame to itself.
[[gnu::noinline]] void LoggedWriteMem16(uint32_t addr, uint32_t value) {
    // Appends directly because halWriteMem16 has already tested gHalAccessLogOn.
    HalAppendLogRecord(kLogWriteMem16, addr, value, 1, nullptr);
    gHalActive.writeMem16(addr, value);
}
} // namespace
void halWriteMem16(uint32_t addr, uint32_t value) {
    value &= 0xFFFF;
    if (gHalAccessLogOn) return LoggedWriteMem16(addr, value);
    gHalActive.writeMem16(addr, value);
}
void halWriteMem32(uint32_t addr, uint32_t value) {
    HalLogAccess(kLogWriteMem32, addr, value, 1, nullptr);
    gHalActive.writeMem32(addr, value);
}

// A fill is logged under the kind of the matching single write, with its count, and reaches the
// transport as one call. A count of 0 is not filtered here.
void halFillMem8(uint32_t addr, uint32_t value, uint32_t count) {
    value &= 0xFF;
    HalLogFill(kLogWriteMem8, addr, value, count);
    gHalActive.fillMem8(addr, value, count);
}
void halFillMem16(uint32_t addr, uint32_t value, uint32_t count) {
    value &= 0xFFFF;
    HalLogFill(kLogWriteMem16, addr, value, count);
    gHalActive.fillMem16(addr, value, count);
}
void halFillMem32(uint32_t addr, uint32_t value, uint32_t count) {
    HalLogFill(kLogWriteMem32, addr, value, count);
    gHalActive.fillMem32(addr, value, count);
}

// Block reads follow the register bursts: empty requests are dropped, and the log waits until the
// buffer is filled.
void halReadMemBlock8(uint32_t addr, uint8_t* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return;
    gHalActive.readMemBlock8(addr, buffer, count);
    HalLogAccess(kLogReadMemBlock8, addr, count, count, buffer);
}
void halReadMemBlock16(uint32_t addr, uint16_t* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return;
    gHalActive.readMemBlock16(addr, buffer, count);
    HalLogAccess(kLogReadMemBlock16, addr, count, count, buffer);
}
void halReadMemBlock32(uint32_t addr, uint32_t* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return;
    gHalActive.readMemBlock32(addr, buffer, count);
    HalLogAccess(kLogReadMemBlock32, addr, count, count, buffer);
}

// Block and stream writes log address 0: the log shows the count and data.
void halWriteMemBlock8(uint32_t addr, const uint8_t* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return;
    HalLogAccess(kLogWriteMemBlock8, 0, count, count, buffer);
    // Only the log record has address 0; the transport still gets the real one.
    gHalActive.writeMemBlock8(addr, buffer, count);
}
void halWriteMemBlock16(uint32_t addr, const uint16_t* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return;
    HalLogAccess(kLogWriteMemBlock16, 0, count, count, buffer);
    gHalActive.writeMemBlock16(addr, buffer, count);
}
void halWriteMemBlock32(uint32_t addr, const uint32_t* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return;
    HalLogAccess(kLogWriteMemBlock32, 0, count, count, buffer);
    gHalActive.writeMemBlock32(addr, buffer, count);
}
// Streams carry no address of their own and share the block writes' log kinds, so the log does not
// tell the two apart.
void halWriteMemStream8(const uint8_t* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return;
    HalLogAccess(kLogWriteMemBlock8, 0, count, count, buffer);
    gHalActive.writeMemStream8(buffer, count);
}
void halWriteMemStream16(const uint16_t* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return;
    HalLogAccess(kLogWriteMemBlock16, 0, count, count, buffer);
    gHalActive.writeMemStream16(buffer, count);
}
void halWriteMemStream32(const uint32_t* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return;
    HalLogAccess(kLogWriteMemBlock32, 0, count, count, buffer);
    gHalActive.writeMemStream32(buffer, count);
}

// The transport reads the rectangle record, so a missing record is refused
// like missing data.
void halWriteMemRect(const HalRect* rect, const void* data) {
    if (rect == nullptr || data == nullptr) return;
    // The size of the rectangle is not worked out here, so the record has a count of 0 and only
    // marks that the write took place.
    HalLogAccess(kLogWriteMemRect, 0, 0, 0, data);
    gHalActive.writeMemRect(rect, data);
}
