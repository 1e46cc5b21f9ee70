#include "codegen/c_tables.h"

#include <cstdio>
#include <cstring>

#include "chipdef/chipdef.h"
#include "codegen/c_text.h"

namespace {

std::string RegisterLabel(ChipDef& chip, uint32_t index) {
    int position;
    if (!chip.FindRegister(index, false, &position)) return "";
    return CommentText(chip.RegisterAt(position).lexName);
}

void WriteRegisterTable(ChipDef& chip, const std::string& array, std::string* out) {
    const hxHclData& block = chip.Config();
    const int count = chip.TableCount();
    *out += "/* Register initialisation table: index, value; ends with FFFFh. */\n";
    *out += "const uint16_t " + array + "[" + std::to_string(count + 1) + "][2] = {\n";
    for (int i = 0; i < count; ++i) {
        const uint32_t index = block.regInit[i][0];
        *out += "    {" + HexLiteral(index, 4) + ", " + HexLiteral(block.regInit[i][1], 4) +
                "}, /* " + RegisterLabel(chip, index) + " */\n";
    }
    *out += "    {" + HexLiteral(kRegInitEnd, 4) + ", " + HexLiteral(0, 4) + "} /* " +
            RegisterLabel(chip, kRegInitEnd) + " */\n};\n";
    *out += "const unsigned int " + array + "_count = " + std::to_string(count) + "u;\n\n";
}

std::string EntryLabel(uint32_t kind, uint32_t value) {
    char text[64];
    switch (kind) {
    case hxHCL_LCD_COMMAND:
        snprintf(text, sizeof text, "command %Xh", value);
        break;
    case hxHCL_LCD_PARAM:
        snprintf(text, sizeof text, "  parameter %Xh", value);
        break;
    case hxHCL_LCD_DELAY:
        snprintf(text, sizeof text, "delay %u ms", value);
        break;
    default:
        snprintf(text, sizeof text, "kind %Xh, data %Xh", kind >> 28, value);
        break;
    }
    return text;
}

void WriteSequence(ChipDef& chip, const char* key, const char* title, const std::string& array,
                   std::string* out) {
    const int count = chip.GetSequenceLength(key);
    *out += "/* " + std::string(title) +
            ": kind in the top four bits (1 command, 2 parameter, 4 delay in ms),\n"
            " * data below; ends with 0. */\n";
    *out += "const uint32_t " + array + "[" + std::to_string(count + 1) + "] = {\n";
    for (int n = 0; n < count; ++n) {
        uint32_t kind = 0;
        uint32_t value = 0;
        const char* comment = nullptr;
        chip.GetSequenceEntry(key, n, &kind, &value, &comment);
        std::string label = EntryLabel(kind, value);
        if (comment != nullptr && comment[0] != '\0') label += " (" + CommentText(comment) + ")";
        *out += "    " + HexLiteral(kind | value, 8) + ", /* " + label + " */\n";
    }
    *out += "    " + HexLiteral(0, 8) + " /* end of table */\n};\n";
    *out += "const unsigned int " + array + "_count = " + std::to_string(count) + "u;\n\n";
}

} // namespace

std::string MakeCTables(ChipDef& chip, const GenNames& names) {
    const hxHclData& block = chip.Config();
    const std::string description(block.description,
                                  strnlen(block.description, sizeof block.description));
    const std::string regInit = names.lowerPrefix + "_reg_init";
    const std::string lcd1 = names.lowerPrefix + "_lcd1_sequence";
    const std::string lcd2 = names.lowerPrefix + "_lcd2_sequence";
    std::string out;
    out.reserve(1 << 16);
    out +=
        "/* Configuration tables of the " +
        CommentText(chip.GetProductText(nullptr, kProductPrefix | kProductName)) +
        ", written by tesk-gen.\n * Configuration: " +
        (description.empty() ? std::string("(no description)") : CommentText(description.c_str())) +
        " */\n";
    out += "#include <stdint.h>\n\n";
    for (const std::string* array : {&regInit, &lcd1, &lcd2}) {
        out += "extern const " + std::string(array == &regInit ? "uint16_t " : "uint32_t ") +
               *array + (array == &regInit ? "[][2];\n" : "[];\n");
        out += "extern const unsigned int " + *array + "_count;\n";
    }
    out += '\n';
    WriteRegisterTable(chip, regInit, &out);
    WriteSequence(chip, "lcdseq", "LCD1 initialisation sequence", lcd1, &out);
    WriteSequence(chip, "lcd2seq", "LCD2 initialisation sequence", lcd2, &out);
    return out;
}
