// Helpers for the chip definition tests: documents written as one text,
// configuration blocks with a chosen register table.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "chipdef/chipdef.h"
#include "hal/config_block.h"

namespace chipdef_test {

// Splits `text` at its line feeds; the loader sees the lines without them.
inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The built-in block with its register table replaced by `entries`.
inline hxHclData BlockWithTable(std::initializer_list<std::array<uint16_t, 2>> entries) {
    hxHclData block = gHclData;
    memset(block.regInit, 0, sizeof block.regInit);
    int n = 0;
    for (const auto& entry : entries) {
        block.regInit[n][0] = entry[0];
        block.regInit[n][1] = entry[1];
        ++n;
    }
    block.regInit[n][0] = kRegInitEnd;
    return block;
}

template <class Chip = ChipDef>
std::unique_ptr<Chip> LoadChip(const std::string& text, const hxHclData& block) {
    const std::vector<std::string> lines = SplitLines(text);
    std::vector<const char*> pointers;
    for (const std::string& line : lines)
        pointers.push_back(line.c_str());
    return std::make_unique<Chip>(pointers.data(), static_cast<int>(pointers.size()), block);
}

template <class Chip = ChipDef> std::unique_ptr<Chip> LoadChip(const std::string& text) {
    return LoadChip<Chip>(text, BlockWithTable({}));
}

// A whole document around the given containers' contents.
inline std::string Document(const std::string& products, const std::string& categories,
                            const std::string& registers, const std::string& features) {
    return "<?xml version=\"1.0\"?>\n<CHIPDEF VERSION=\"1\">\n<PRODUCTS>\n" + products +
           "</PRODUCTS>\n<CATEGORIES>\n" + categories +
           "</CATEGORIES>\n<REGISTERS DEFAULTINDEXWIDTH=\"4\" DEFAULTVALUEWIDTH=\"4\">\n" +
           registers + "</REGISTERS>\n<FEATURES>\n" + features + "</FEATURES>\n</CHIPDEF>";
}

inline const char* kProduct24680 =
    "<PRODUCT KEYNAME=\"24680\" PREFIX=\"VQC\" NAME=\"24680\" DESC=\"Vortex Display Engine\"/>\n";

inline std::string LoadErrors(ChipDefBase& chip) {
    std::vector<char> buffer(kLoadErrorSize + 16);
    const size_t length = chip.ChipDefBase::GetDiagnostics(buffer.data(), buffer.size());
    return std::string(buffer.data(), length);
}

} // namespace chipdef_test
