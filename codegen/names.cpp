// Naming rules (the README lists them for users of the files):
// - every macro starts with the product (prefix and name, e.g. VQC24680_);
// - a register is PRODUCT_REG_<LEXNAME>; a LEXNAME that several registers
//   share gets the register index as four hex digits on each of them;
// - a feature is PRODUCT_<KEY> followed by _REG, _SHIFT, _MASK, _WIDTH, _MIN,
//   _MAX, _STEP, and its list values PRODUCT_<KEY>_V_<VALUE NAME>;
// - whatever still meets a name taken earlier in document order gets _2,
//   _3, ... on its whole stem, so earlier names never change.
#include "codegen/names.h"

#include <cstdio>
#include <map>
#include <unordered_set>

#include "chipdef/chipdef.h"

namespace {

constexpr const char* kFieldSuffixes[] = {"_REG", "_SHIFT", "_MASK", "_WIDTH"};
constexpr const char* kRangeSuffixes[] = {"_MIN", "_MAX", "_STEP"};

using Taken = std::unordered_set<std::string>;

// The first of stem, stem_2, stem_3, ... for which none of the names made
// with `suffixes` is taken; those names are then taken.
std::string ClaimStem(Taken* taken, const std::string& stem,
                      const std::vector<std::string>& suffixes) {
    for (int repeat = 1;; ++repeat) {
        const std::string candidate = repeat == 1 ? stem : stem + "_" + std::to_string(repeat);
        bool free = true;
        for (const std::string& suffix : suffixes)
            if (taken->count(candidate + suffix)) {
                free = false;
                break;
            }
        if (!free) continue;
        for (const std::string& suffix : suffixes)
            taken->insert(candidate + suffix);
        return candidate;
    }
}

// The names a list setting is known by: its VALUE, READVALUE and WRITEVALUE.
void AddSettingNames(const FeatureValueRecord& setting, std::vector<ValueName>* names,
                     Taken* seen) {
    for (const char* text : {setting.value, setting.readValue, setting.writeValue}) {
        if (text == nullptr) continue;
        std::string part = IdentifierPart(text);
        if (part.empty()) {
            char number[16];
            snprintf(number, sizeof number, "%X", setting.index);
            part = number;
        }
        // The same name for the same value once; for another value, numbered.
        bool same = false;
        for (const ValueName& known : *names)
            same = same || (known.name == part && known.raw == setting.index);
        if (same) continue;
        part = ClaimStem(seen, part, {""});
        names->push_back({part, setting.index});
        if (setting.toIndex > setting.index)
            names->push_back({ClaimStem(seen, part + "_LAST", {""}), setting.toIndex});
    }
}

} // namespace

std::string IdentifierPart(const char* text) {
    std::string part;
    bool gap = false;
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit) {
            gap = true;
            continue;
        }
        if (gap && !part.empty()) part += '_';
        gap = false;
        part += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return part;
}

bool FeatureHasField(ChipDef& chip, int position) {
    const FeatureRecord& f = chip.FeatureAt(position);
    return f.reg != kNoRegister && !f.span && f.mask != 0;
}

bool FeatureHasRange(ChipDef& chip, int position) {
    const uint32_t type = chip.FeatureAt(position).type;
    return type == kFeatureNumb || type == kFeatureAddr || type == kFeatureFreq;
}

GenNames MakeGenNames(ChipDef& chip) {
    GenNames names;
    const int product = chip.SelectedProduct();
    if (product >= 0) {
        const ProductRecord& p = chip.ProductAt(product);
        names.prefix = IdentifierPart(
            (std::string(p.prefix ? p.prefix : "") + (p.name ? p.name : p.keyName)).c_str());
    }
    if (names.prefix.empty()) names.prefix = "CHIP";
    for (char c : names.prefix)
        names.lowerPrefix += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;

    Taken taken;
    std::map<std::string, int> lexUses;
    for (int i = 0; i < chip.RegisterCount(); ++i)
        if (chip.AppliesToProduct(chip.RegisterAt(i).product))
            ++lexUses[IdentifierPart(chip.RegisterAt(i).lexName)];
    for (int i = 0; i < chip.RegisterCount(); ++i) {
        const RegisterRecord& r = chip.RegisterAt(i);
        if (!chip.AppliesToProduct(r.product)) continue;
        std::string stem = names.prefix + "_REG_" + IdentifierPart(r.lexName);
        if (lexUses[IdentifierPart(r.lexName)] > 1) {
            char index[16];
            snprintf(index, sizeof index, "_%0*X", chip.IndexWidth(), r.reg);
            stem += index;
        }
        names.registers.push_back({i, ClaimStem(&taken, stem, {"", "_DEFAULT"})});
    }

    for (int i = 0; i < chip.FeatureCount(); ++i) {
        const FeatureRecord& f = chip.FeatureAt(i);
        if (f.key == nullptr || !chip.AppliesToProduct(f.product)) continue;
        FeatureName feature{i, "", {}};
        Taken seen;
        for (int s = 0; s < f.valueCount; ++s)
            if (chip.AppliesToProduct(f.values[s].product))
                AddSettingNames(f.values[s], &feature.values, &seen);
        std::vector<std::string> suffixes;
        if (FeatureHasField(chip, i))
            suffixes.assign(std::begin(kFieldSuffixes), std::end(kFieldSuffixes));
        if (FeatureHasRange(chip, i))
            suffixes.insert(suffixes.end(), std::begin(kRangeSuffixes), std::end(kRangeSuffixes));
        for (const ValueName& value : feature.values)
            suffixes.push_back("_V_" + value.name);
        // A feature with nothing of its own still holds its stem.
        suffixes.push_back("");
        feature.base = ClaimStem(&taken, names.prefix + "_" + IdentifierPart(f.key), suffixes);
        for (ValueName& value : feature.values)
            value.name = feature.base + "_V_" + value.name;
        names.features.push_back(std::move(feature));
    }
    return names;
}

FeatureRange RangeOfFeature(ChipDef& chip, int position) {
    const FeatureRecord& f = chip.FeatureAt(position);
    // Keyed queries answer for the first feature of a key only.
    int head = -1;
    if (chip.FindFeature(f.key, &head) && head == position)
        return {chip.GetFeatureMin(f.key), chip.GetFeatureMax(f.key), chip.GetFeatureStep(f.key)};
    return {f.min, f.max, f.step};
}

bool FeatureResetValue(ChipDef& chip, int position, uint32_t* value) {
    if (!FeatureHasField(chip, position)) return false;
    const FeatureRecord& f = chip.FeatureAt(position);
    const uint32_t raw = chip.ExtractField(position, chip.RegisterDefault(f.reg));
    if (!FeatureHasRange(chip, position)) {
        *value = raw;
        return true;
    }
    const uint32_t scaled =
        ChipDefBase::ApplyScale(ChipDefBase::ApplyScale(raw, f.op1, false), f.op2, false);
    const FeatureRange range = RangeOfFeature(chip, position);
    *value = scaled < range.min ? range.min : scaled > range.max ? range.max : scaled;
    return true;
}
