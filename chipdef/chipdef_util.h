// Small helpers the chip definition's loader, queries and descriptions share.
#pragma once

#include <bit>
#include <cstdint>

namespace chipdef_util {

// The suffixes of a split feature's companion keys (least, intermediate and
// most significant part).
inline constexpr const char* kCompanionSuffix[3] = {"lsb", "isb", "msb"};

inline bool NonEmpty(const char* text) {
    return text != nullptr && text[0] != '\0';
}

inline const char* OrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

// FNV-1a over the lower-case key: the key index's hash.
inline constexpr uint32_t kHashSeed = 2166136261u;
inline uint32_t HashStep(uint32_t hash, char lower) {
    return (hash ^ static_cast<unsigned char>(lower)) * 16777619u;
}

// Bounds of the lowest run of ones; false for 0.
inline bool LowestRun(uint32_t mask, int* low, int* high) {
    if (mask == 0) return false;
    *low = std::countr_zero(mask);
    *high = *low + std::countr_one(mask >> *low) - 1;
    return true;
}

} // namespace chipdef_util
