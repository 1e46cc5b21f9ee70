#include "codegen/csv_files.h"

#include <bit>
#include <cstdio>

#include "chipdef/chipdef.h"

namespace {

constexpr const char* kHeaderRow =
    "key,name,register,bits,type,default,minimum,maximum,step,unit,description\r\n";

std::string Text(const char* text) {
    return text != nullptr ? text : "";
}

std::string Hex(uint32_t value, int digits) {
    char text[24];
    snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

void AddRow(std::string* out, std::initializer_list<std::string> fields) {
    bool first = true;
    for (const std::string& field : fields) {
        if (!first) *out += ',';
        first = false;
        *out += CsvField(field);
    }
    *out += "\r\n";
}

std::string Bits(int high, int low) {
    return high == low ? std::to_string(low) : std::to_string(high) + ":" + std::to_string(low);
}

} // namespace

std::string CsvField(const std::string& text) {
    const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string MakeRegisterCsv(ChipDef& chip, const GenNames& names) {
    std::string out = kHeaderRow;
    for (const RegisterName& r : names.registers) {
        const RegisterRecord& record = chip.RegisterAt(r.position);
        const char* access = record.fakeReg     ? "marker"
                             : record.readOnly  ? "ro"
                             : record.writeOnly ? "wo"
                                                : "rw";
        const uint32_t width = record.bitWidth;
        const uint32_t max = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
        AddRow(&out, {Text(record.lexName), Text(record.name), Hex(record.reg, chip.IndexWidth()),
                      Bits(static_cast<int>(width) - 1, 0), access, Hex(record.defaultValue, 8),
                      "0", std::to_string(max), "1", "", Text(record.desc)});
    }
    return out;
}

std::string MakeFeatureCsv(ChipDef& chip, const GenNames& names) {
    std::string out = kHeaderRow;
    for (const FeatureName& feature : names.features) {
        const int position = feature.position;
        const FeatureRecord& f = chip.FeatureAt(position);
        std::string reg, bits, reset, min, max, step;
        if (FeatureHasField(chip, position)) {
            const uint32_t mask = f.mask == kNoMask ? 0xFFFFFFFFu : f.mask;
            const int low = std::countr_zero(mask);
            reg = Hex(f.reg, chip.IndexWidth());
            bits = Bits(low + ChipDefBase::FieldWidth(mask) - 1, low);
            uint32_t value;
            if (FeatureResetValue(chip, position, &value)) reset = std::to_string(value);
        } else if (f.span) {
            reg = "span";
        }
        if (FeatureHasRange(chip, position)) {
            const FeatureRange range = RangeOfFeature(chip, position);
            min = std::to_string(range.min);
            max = std::to_string(range.max);
            step = std::to_string(range.step);
        }
        AddRow(&out, {Text(f.key), Text(f.name), reg, bits, FeatureTypeName(f.type), reset, min,
                      max, step, Text(f.unit), Text(f.desc)});
    }
    return out;
}
