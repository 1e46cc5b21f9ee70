#include "codegen/c_header.h"

#include <bit>

#include "chipdef/chipdef.h"
#include "codegen/c_text.h"

namespace {

void Define(std::string* out, const std::string& name, const std::string& value,
            const std::string& comment = "") {
    *out += "#define ";
    *out += name;
    *out += ' ';
    *out += value;
    if (!comment.empty()) *out += " /* " + comment + " */";
    *out += '\n';
}

std::string Decimal(uint32_t value) {
    return std::to_string(value) + "u";
}

void WriteRegisters(ChipDef& chip, const GenNames& names, std::string* out) {
    *out += "/* Registers: index, and value after reset. */\n";
    for (const RegisterName& r : names.registers) {
        const RegisterRecord& record = chip.RegisterAt(r.position);
        Define(out, r.name, HexLiteral(record.reg, chip.IndexWidth()), CommentText(record.name));
        Define(out, r.name + "_DEFAULT", HexLiteral(record.defaultValue, 8));
    }
    *out += '\n';
}

void WriteFeature(ChipDef& chip, const FeatureName& feature, std::string* out) {
    const FeatureRecord& f = chip.FeatureAt(feature.position);
    std::string title = std::string(f.key) + " (" + FeatureTypeName(f.type);
    if (f.unit != nullptr && f.unit[0] != '\0') title += "," + std::string(f.unit);
    title += ")";
    if (f.name != nullptr) title += ": " + std::string(f.name);
    if (!FeatureHasField(chip, feature.position))
        title += "; computed, no register field of its own";
    *out += "/* " + CommentText(title.c_str()) + " */\n";
    const std::string& b = feature.base;
    if (FeatureHasField(chip, feature.position)) {
        const uint32_t mask = f.mask == kNoMask ? 0xFFFFFFFFu : f.mask;
        Define(out, b + "_REG", HexLiteral(f.reg, chip.IndexWidth()));
        Define(out, b + "_SHIFT", Decimal(static_cast<uint32_t>(std::countr_zero(mask))));
        Define(out, b + "_MASK", HexLiteral(mask, 8));
        Define(out, b + "_WIDTH", Decimal(static_cast<uint32_t>(ChipDefBase::FieldWidth(mask))));
    }
    if (FeatureHasRange(chip, feature.position)) {
        const FeatureRange range = RangeOfFeature(chip, feature.position);
        Define(out, b + "_MIN", Decimal(range.min));
        Define(out, b + "_MAX", Decimal(range.max));
        Define(out, b + "_STEP", Decimal(range.step));
    }
    for (const ValueName& value : feature.values)
        Define(out, value.name, Decimal(value.raw));
}

} // namespace

std::string MakeCHeader(ChipDef& chip, const GenNames& names) {
    const std::string guard = names.prefix + "_CHIP_H";
    std::string out;
    out.reserve(1 << 20);
    out += "/* Registers and features of the " +
           CommentText(chip.GetProductText(nullptr, kProductPrefix | kProductName)) +
           ", written by tesk-gen from its chip definition.\n"
           " * List values are field values: " +
           names.prefix +
           "_FIELD_SET(register value,\n"
           " * " +
           names.prefix +
           "_<KEY>, field value) puts one in. _MIN, _MAX and _STEP are in\n"
           " * the feature's units, as TESK's SET takes them. */\n";
    out += "#ifndef " + guard + "\n#define " + guard + "\n\n#include <stdint.h>\n\n";
    Define(&out, names.prefix + "_FIELD_GET(value, feature)",
           "((((uint32_t)(value)) & feature##_MASK) >> feature##_SHIFT)");
    Define(&out, names.prefix + "_FIELD_SET(value, feature, field)",
           "((((uint32_t)(value)) & ~(uint32_t)feature##_MASK) | "
           "((((uint32_t)(field)) << feature##_SHIFT) & feature##_MASK))");
    out += '\n';
    WriteRegisters(chip, names, &out);
    out += "/* Features. */\n";
    for (const FeatureName& feature : names.features)
        WriteFeature(chip, feature, &out);
    out += "\n#endif\n";
    return out;
}
