// Register breakpoints: a table of up to 32 entries, set once from the
// /break: switch, that stop TESK before or after chosen register accesses
// at a prompt that can also single-step through every register access.
#pragma once

#include <cstdint>

constexpr int kMaxBreakpoints = 32;
constexpr uint32_t kFreeBreakpoint = 0xFFFFFFFF;

// Errors of the list parser (the HAL's last-error codes).
constexpr uint32_t kBreakErrAlignment = 7;
constexpr uint32_t kBreakErrMask = 8;
constexpr uint32_t kBreakErrTiming = 9;
constexpr uint32_t kBreakErrRegister = 10;
constexpr uint32_t kBreakErrBrace = 11;
constexpr uint32_t kBreakErrMatch = 12;
constexpr uint32_t kBreakErrFull = 13;
constexpr uint32_t kBreakErrAccess = 14;

struct Breakpoint {
    uint32_t access = 0; // kBreakRead or kBreakWrite
    uint32_t timing = 0; // kBreakBefore or kBreakAfter
    uint32_t address = kFreeBreakpoint;
    uint32_t rangeEnd = 0; // the range's last byte
    bool range = false;
    uint32_t mask = 0;  // the watched bits of the aligned 32-bit word
    uint32_t shift = 0; // of the match value into that word
    bool match = false;
    uint32_t matchValue = 0;
};

struct BreakpointState {
    Breakpoint entries[kMaxBreakpoints];
    bool singleStep = false;
};

extern BreakpointState gBreakpoints;

// Marks every entry free and turns breakpoints and single-step off.
void halClearBreakpoints();
// The switch text after "/break:": entries separated by ";". Adds them and
// turns breakpoints on; on a malformed entry sets the last error (7 to 14)
// and returns false.
bool halSetBreakpoints(const char* list);
// The first entry that stops this access, or null (single-step aside).
const Breakpoint* FindBreakpointHit(uint32_t reg, uint32_t size, uint32_t access, uint32_t timing,
                                    uint32_t value);
