// The C identifiers the generated files use: made from the chip
// definition's keys, valid C, unique over the whole header, and the same on
// every run over the same chip definition.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ChipDef;

struct ValueName {
    std::string name; // the full macro name
    uint32_t raw;     // the field value it stands for
};

struct FeatureName {
    int position;     // in the chip definition's feature table
    std::string base; // the prefix of every macro of the feature
    std::vector<ValueName> values;
};

struct RegisterName {
    int position; // in the chip definition's register table
    std::string name;
};

struct GenNames {
    std::string prefix;                  // the product, e.g. VQC24680
    std::string lowerPrefix;             // the same in lower case, for the tables' arrays
    std::vector<RegisterName> registers; // the product's registers, in document order
    std::vector<FeatureName> features;   // the product's features, in document order
};

// A text as an identifier part: letters upper-cased, digits kept, every run
// of other characters one "_", none at either end.
std::string IdentifierPart(const char* text);

// Whether the feature has a field in a register (shift, mask and width).
bool FeatureHasField(ChipDef& chip, int position);
// Whether the feature's value is a number with a range (numb, addr, freq).
bool FeatureHasRange(ChipDef& chip, int position);

GenNames MakeGenNames(ChipDef& chip);

// The range of a feature with one, as SET checks it (a configuration rule's
// own range where there is one).
struct FeatureRange {
    uint32_t min;
    uint32_t max;
    uint32_t step;
};
FeatureRange RangeOfFeature(ChipDef& chip, int position);
// The value the feature shows after reset (from its register's reset value),
// as TESK shows it; false for a feature without a register field.
bool FeatureResetValue(ChipDef& chip, int position, uint32_t* value);
