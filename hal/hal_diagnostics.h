// The hooks through which the public operations reach the access log and the
// register breakpoints. Each hook checks its own enable flag, so the public
// operations call them unconditionally, in their fixed order.
#pragma once

#include <cstdint>

// Access-log record kinds written by the public operations.
constexpr uint32_t kLogReadReg8 = 1;
constexpr uint32_t kLogReadReg16 = 2;
constexpr uint32_t kLogReadReg32 = 3;
constexpr uint32_t kLogWriteReg8 = 4;
constexpr uint32_t kLogWriteReg16 = 5;
constexpr uint32_t kLogWriteReg32 = 6;
constexpr uint32_t kLogSetBitsReg16 = 8;
constexpr uint32_t kLogClearBitsReg16 = 11;
constexpr uint32_t kLogModifyReg16 = 14;
constexpr uint32_t kLogReadRegBurst8 = 16;
constexpr uint32_t kLogReadRegBurst16 = 17;
constexpr uint32_t kLogWriteRegBurst8 = 18;
constexpr uint32_t kLogWriteRegBurst16 = 19;
constexpr uint32_t kLogReadMem8 = 26;
constexpr uint32_t kLogReadMem16 = 27;
constexpr uint32_t kLogReadMem32 = 28;
constexpr uint32_t kLogWriteMem8 = 29; // also fills
constexpr uint32_t kLogWriteMem16 = 30;
constexpr uint32_t kLogWriteMem32 = 31;
constexpr uint32_t kLogReadMemBlock8 = 32;
constexpr uint32_t kLogReadMemBlock16 = 33;
constexpr uint32_t kLogReadMemBlock32 = 34;
constexpr uint32_t kLogWriteMemBlock8 = 38; // also stream writes
constexpr uint32_t kLogWriteMemBlock16 = 39;
constexpr uint32_t kLogWriteMemBlock32 = 40;
constexpr uint32_t kLogWriteMemRect = 43;

// Breakpoint check: kind of access and when it is checked.
constexpr uint32_t kBreakRead = 0;
constexpr uint32_t kBreakWrite = 1;
constexpr uint32_t kBreakReadModifyWrite = 2;
constexpr uint32_t kBreakBefore = 0;
constexpr uint32_t kBreakAfter = 1;

// Set while the access log is on (a /debug: switch with r or w).
extern bool gHalAccessLogOn;
void HalAppendLogRecord(uint32_t kind, uint32_t addr, uint32_t value, uint32_t count,
                        const void* data);
void HalAppendFillRecord(uint32_t kind, uint32_t addr, uint32_t value, uint32_t count);

// Appends an access-log record when logging is on.
//   value: the value read or written; for bursts, blocks and streams the
//          number of units (the record's "value or count" field).
//   count: the number of units: 1 for single accesses, the element count of
//          bursts, blocks and streams.
//   data:  the units of bursts, blocks, streams and rectangles, else null.
// Block and stream writes pass address 0, the rectangle write address,
// value and count 0.
// The flag is tested inline: with the log off, a single access pays a test
// and no call.
inline void HalLogAccess(uint32_t kind, uint32_t addr, uint32_t value, uint32_t count,
                         const void* data) {
    if (gHalAccessLogOn) HalAppendLogRecord(kind, addr, value, count, data);
}
// A fill of `count` units of `value`: its own record, never merged with
// single writes.
inline void HalLogFill(uint32_t kind, uint32_t addr, uint32_t value, uint32_t count) {
    if (gHalAccessLogOn) HalAppendFillRecord(kind, addr, value, count);
}

// Set while register breakpoints are on (a /break: list was accepted).
extern bool gHalBreakpointsOn;
void halCheckBreakpoint(uint32_t reg, uint32_t size, uint32_t access, uint32_t timing,
                        uint32_t value);

// Stops at a matching register breakpoint when breakpoints are on.
//   size 1, 2 or 4; access kBreakRead/Write/ReadModifyWrite; timing
//   kBreakBefore/After; value: the value written (before and after a write),
//   0 before a read and the value read after it, the bits before a
//   read-modify-write and the new value after it.
inline void HalBreakCheck(uint32_t reg, uint32_t size, uint32_t access, uint32_t timing,
                          uint32_t value) {
    if (gHalBreakpointsOn) halCheckBreakpoint(reg, size, access, timing, value);
}
