// The unit-size suffix of register and memory command words ("x16", "d8",
// "xf24") and the access width a unit size maps to.
#pragma once

#include <cstdint>

// Reads the suffix of `word` (the characters from CommandSuffixStart on).
// No suffix leaves *unit as it is; a suffix must be a decimal number that is
// a nonzero multiple of 8 and sets *unit to that number divided by 8 (bytes).
// False for any other suffix, *unit unchanged.
bool ParseUnitSuffix(const char* word, int* unit);

// Units of 2 and 4 bytes are accessed as 16- and 32-bit values, every other
// unit as 8-bit values.
inline int AccessBits(int unit) {
    return unit == 2 ? 16 : unit == 4 ? 32 : 8;
}

// The value kept by an access of `bits` bits.
inline uint32_t CutToBits(uint32_t value, int bits) {
    return bits >= 32 ? value : value & ((1u << bits) - 1);
}

// The four usage lines of a help text with size variants: " word   tail",
// " word8  tail", " word16 tail" and " word32 tail" and a blank line, where
// word is the command word as typed, cut before its suffix. False when the
// user stopped the output.
bool PrintSizeVariantUsage(const char* word, const char* tail);
