// What the tool prints about a register or a feature: labels naming it with
// its location and access attributes, a feature's description block and a
// register's reference page with its bit diagram.
//
// Returned texts live in the scratch-text ring (NextTempText): copy them to
// keep them. The pages are appended to a caller's string.
#pragma once

#include <cstdint>
#include <string>

#include "chipdef/chipdef.h"

// Label parts, combined by the caller.
constexpr unsigned kLabelName = 0x01;
constexpr unsigned kLabelLocation = 0x02;
constexpr unsigned kLabelBitRange = 0x04; // instead of the location
constexpr unsigned kLabelAttributes = 0x08;
constexpr unsigned kLabelShort = 0x10;

// Null for a key that does not exist.
const char* FeatureLabel(ChipDefBase& chip, const char* key, unsigned flags);
// "UNKNOWN" for an index the chip definition does not define.
const char* RegisterLabel(ChipDefBase& chip, uint32_t index, unsigned flags);
// DESC, or for a key ending in lsb/isb/msb a generated sentence, or "".
const char* FeatureDescriptionText(ChipDefBase& chip, const char* key);
// An OP1/OP2 scale with a blank before its number: "+1" -> "+ 1".
const char* FormatOperation(const char* scale);
// The name of the setting holding `raw` (numbers formatted as the feature
// shows them), UNIT included.
const char* SettingText(ChipDefBase& chip, const char* key, uint32_t raw, bool readNames);

// Appends the description block (no final line end); false, and nothing
// appended, for a key that does not exist.
bool FeatureDescription(ChipDefBase& chip, const char* key, std::string* out, const char* indent,
                        const char* lineEnd, bool withBitColumn, int width);
// Appends the description block and, for numb and addr, the range line
// ("  hdp = MIN:16, MAX:1024, STEP:2"; STEP only above 1), begun by lineEnd
// and indent; no final line end. False, and nothing appended, for a key that
// does not exist.
bool FeatureReference(ChipDefBase& chip, const char* key, std::string* out, const char* indent,
                      const char* lineEnd, int width);
// Appends the register page (no final line end). With byTablePosition,
// `index` is a position in the configuration's register table.
void RegisterDescription(ChipDefBase& chip, uint32_t index, std::string* out, bool byTablePosition,
                         const char* indent, const char* lineEnd, int width, bool compact);

// The same over the program's chip definition.
inline const char* FeatureLabel(const char* key, unsigned flags) {
    return FeatureLabel(TheChipDef(), key, flags);
}
inline const char* RegisterLabel(uint32_t index, unsigned flags) {
    return RegisterLabel(TheChipDef(), index, flags);
}
inline bool FeatureDescription(const char* key, std::string* out, const char* indent,
                               const char* lineEnd, bool withBitColumn, int width) {
    return FeatureDescription(TheChipDef(), key, out, indent, lineEnd, withBitColumn, width);
}
inline bool FeatureReference(const char* key, std::string* out, const char* indent,
                             const char* lineEnd, int width) {
    return FeatureReference(TheChipDef(), key, out, indent, lineEnd, width);
}
inline void RegisterDescription(uint32_t index, std::string* out, bool byTablePosition,
                                const char* indent, const char* lineEnd, int width, bool compact) {
    RegisterDescription(TheChipDef(), index, out, byTablePosition, indent, lineEnd, width, compact);
}
