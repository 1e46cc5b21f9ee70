// Start-up cost of the chip definition and the speed of feature lookups by
// key, over a generated document of the real one's size: 322 registers
// (318 and 4 markers), 1062 features (84 NEEDCODE), 542 feature values,
// with names and descriptions of the usual length.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chipdef/chipdef.h"
#include "chipdef/chipdef_lines.h"
#include "hal/config_block.h"

namespace {

// Builds one synthetic definition document in memory and times what can be done with it: parsing
// it into a ChipDef and looking features up by key. Document() makes the text once, and the
// benchmarks that use it share its line pointers and its list of stored keys. Three more
// benchmarks work without it: loading the built-in lines, constructing over the ready-made tables,
// and running expat with empty handlers, so that parsing cost can be told from the cost of
// building the model. The counts below steer the generator and are checked against the loaded
// result.
constexpr int kChipRegisters = 318;
constexpr int kFeatures = 1062;
constexpr int kListFeatures = 100;
constexpr int kValues = 542;
constexpr int kNeedCode = 84;

const char* const kCategories[20] = {
    "system", "clock",    "reset",   "sdram",   "lcd",  "lcd1", "lcd2", "spi", "gpio", "host",
    "video",  "mainpath", "subpath", "display", "main", "pip2", "wb3d", "irq", "mddi", "ame2ex"};

// Strings words together until the text reaches `length`, picking each by `n` plus the size so
// far, so the same arguments give the same text. The last word may overshoot by up to 8
// characters, and the final space becomes the full stop. `length` must be at least 1, as back()
// needs a character.
std::string Description(int n, size_t length) {
    static const char* const kWords[] = {"the",    "register", "selects", "display",
                                         "memory", "window",   "when",    "bit",
                                         "is",     "set",      "clock",   "source"};
    std::string text;
    while (text.size() < length)
        text += std::string(kWords[(n + text.size()) % 12]) + " ";
    text.back() = '.';
    return text;
}

struct SyntheticDocument {
    std::vector<std::string> lines;
    // Points into the strings of `lines`, in the array form the ChipDef constructor takes; valid
    // only while those strings stay where they are.
    std::vector<const char*> pointers;
    std::vector<std::string> keys; // stored keys, in document order
};

const SyntheticDocument& Document() {
    // Built on the first call only, so benchmarks that fetch it before their timed loop never
    // measure the generation.
    static SyntheticDocument doc = [] {
        SyntheticDocument d;
        auto add = [&d](std::string line) { d.lines.push_back(std::move(line)); };
        char buffer[1024];
        add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        add("<CHIPDEF VERSION=\"1\" CHECKIN=\"$Revision: 1 $\">");
        add("  <PRODUCTS>");
        add("    <PRODUCT KEYNAME=\"24680\" PREFIX=\"VQC\" NAME=\"24680\" DESC=\"Vortex Display "
            "Engine\" SPEC=\"X00A-A-001-01 Rev 1.0\"/>");
        add("  </PRODUCTS>");
        add("  <CATEGORIES>");
        for (const char* c : kCategories) {
            snprintf(buffer, sizeof buffer,
                     "    <CATEGORY KEYNAME=\"%s\" NAME=\"%s Configuration\"/>", c, c);
            add(buffer);
        }
        add("  </CATEGORIES>");
        add("  <REGISTERS DEFAULTINDEXWIDTH=\"4\" DEFAULTVALUEWIDTH=\"4\">");
        // Register addresses step by 4, so the last one, 317, sits at 04F4, well below the markers
        // at FFFB and up.
        for (int r = 0; r < kChipRegisters; ++r) {
            snprintf(buffer, sizeof buffer,
                     "    <REGISTER REG=\"%04X\" BITWIDTH=\"32\" DEFAULT=\"%08X\"%s "
                     "CATEGORY=\"%s\" LEXNAME=\"REGISTER_%03d\" NAME=\"Synthetic Register %d "
                     "Configuration\" DESC=\"%s\"/>",
                     r * 4, r * 0x1111u, r % 6 ? " SAFETEST=\"y\"" : "", kCategories[r % 20], r, r,
                     Description(r, 20 + r % 50).c_str());
            add(buffer);
        }
        const char* const kMarkers[4][3] = {{"FFFB", "WAIT_DRAM", "WAIT FOR DRAM READY"},
                                            {"FFFC", "WAIT_PLL", "WAIT FOR PLL READY"},
                                            {"FFFD", "REGISTER_UPDATE", "UPDATE REGISTERS"},
                                            {"FFFF", "END_OF_TABLE", "END OF REGISTERS MARKER"}};
        for (const auto& m : kMarkers) {
            snprintf(buffer, sizeof buffer,
                     "    <REGISTER REG=\"%s\" FAKEREG=\"y\" DEFAULT=\"00000000\" LEXNAME=\"%s\" "
                     "NAME=\"%s\"/>",
                     m[0], m[1], m[2]);
            add(buffer);
        }
        add("  </REGISTERS>");
        add("  <FEATURES>");
        int needCodes = 0;
        for (int f = 0; f < kFeatures; ++f) {
            // Spreads the features evenly in ascending order: features 0 to 3 fall on register 0,
            // feature 4 on register 1 (4 * 318 / 1062 = 1), and feature 1061 on register 317. Each
            // register gets three or four.
            const int reg = (f * kChipRegisters / kFeatures) * 4;
            // Starts from 0 to 27, so even a three-bit mask ends at bit 29 and stays inside 32
            // bits. Neighbours are 5 bits apart, modulo 28, so the features sharing a register do
            // not overlap.
            const int bit = (f * 5) % 28;
            // Every tenth of the first 1000 features is a list: 42 of 6 settings and
            // 58 of 5 make the 542 values.
            const int listIndex = f / 10;
            const bool list = f % 10 == 0 && listIndex < kListFeatures;
            // The cap matters: 89 feature numbers leave remainder 1, and the count of 84 is
            // reached at feature 997. Those numbers are odd while list features are even, so a
            // list never carries NEEDCODE.
            const bool needCode = f % 12 == 1 && needCodes < kNeedCode;
            needCodes += needCode;
            char key[64];
            snprintf(key, sizeof key, "feat%dField%c", f, 'A' + f % 26);
            std::string stored = key;
            // The document spells keys in mixed case while the lookups use the lower-case form:
            // feature 27 is written feat27FieldB and looked up as feat27fieldb.
            std::transform(stored.begin(), stored.end(), stored.begin(),
                           [](unsigned char c) { return static_cast<char>(tolower(c)); });
            d.keys.push_back(stored);
            // The list test comes first, so feature 70 is a list although 7 divides it; feature
            // 77, divisible by both 7 and 11, is a bool. Only bools get a one-bit mask.
            const char* type =
                list ? "list" : (f % 7 == 0 ? "bool" : (f % 11 == 0 ? "addr" : "numb"));
            snprintf(buffer, sizeof buffer,
                     "    <FEATURE KEYNAME=\"%s\" TYPE=\"%s\" REG=\"%04X\" MASK=\"%08X\"%s%s "
                     "NAME=\"Synthetic Feature %d Setting\" DESC=\"%s\"%s%s>",
                     key, type, reg, (strcmp(type, "bool") == 0 ? 1u : 7u) << bit,
                     f % 3 == 0 ? " OP1=\"+1\"" : "", f % 5 == 0 ? " OP2=\"*2\"" : "", f,
                     Description(f, 20 + (f * 37) % 70).c_str(), needCode ? " NEEDCODE=\"y\"" : "",
                     list ? "" : "/");
            add(buffer);
            // A list element stays open for its values, so it needs its own closing line; the
            // other features closed themselves with the slash above. Indexes run to 5 at most and
            // fit the three-bit mask.
            if (list) {
                const int count = listIndex < kValues - 5 * kListFeatures ? 6 : 5;
                for (int v = 0; v < count; ++v) {
                    snprintf(buffer, sizeof buffer,
                             "      <FEATUREVALUE INDEX=\"%d\" VALUE=\"Setting %d of %d\"/>", v, v,
                             f);
                    add(buffer);
                }
                add("    </FEATURE>");
            }
        }
        add("  </FEATURES>");
        add("</CHIPDEF>");
        // The pointers are taken only after the last line is in. Growing the vector moves its
        // strings, and a short string keeps its characters inside the object, so a pointer taken
        // earlier could dangle.
        for (const std::string& line : d.lines)
            d.pointers.push_back(line.c_str());
        // Returned by move or built in place; either way the vector's storage, and with it the
        // pointers, stays valid. A copy would leave them pointing at the old strings.
        return d;
    }();
    return doc;
}

void BM_ConstructChipDef(benchmark::State& state) {
    const SyntheticDocument& doc = Document();
    size_t bytes = 0;
    for (const std::string& line : doc.lines)
        bytes += line.size();
    for (auto _ : state) {
        // The object dies at the end of each pass, so the time covers destruction as well as
        // construction.
        auto chip = std::make_unique<ChipDef>(doc.pointers.data(),
                                              static_cast<int>(doc.pointers.size()), gHclData);
        benchmark::DoNotOptimize(chip->FeatureCount());
    }
    // A further instance, built outside the timing, shows that the loader took in everything
    // generated; a document that was partly dropped would otherwise just look fast.
    auto chip = std::make_unique<ChipDef>(doc.pointers.data(),
                                          static_cast<int>(doc.pointers.size()), gHclData);
    int values = 0;
    for (int i = 0; i < chip->FeatureCount(); ++i)
        if (chip->FeatureAt(i).type == kFeatureList) values += chip->FeatureAt(i).valueCount;
    if (chip->RegisterCount() != kChipRegisters + 4 || chip->FeatureCount() != kFeatures ||
        values != kValues)
        state.SkipWithError("the generated document does not have the intended size");
    // The generator's loops add up to 2058 lines, of which 1704 are features, their values and the
    // closing tags of lists.
    state.counters["lines"] = static_cast<double>(doc.lines.size());
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ConstructChipDef)->Unit(benchmark::kMillisecond);

// The built-in document itself, loaded at run time (as the build tool does).
void BM_ConstructBuiltInChipDef(benchmark::State& state) {
    for (auto _ : state) {
        auto chip = std::make_unique<ChipDef>(kChipDefLines, kChipDefLineCount, gHclData);
        benchmark::DoNotOptimize(chip->FeatureCount());
    }
}
BENCHMARK(BM_ConstructBuiltInChipDef)->Unit(benchmark::kMillisecond);

// The built-in chip definition as the program builds it: over the tables
// written at build time.
void BM_ConstructChipDefOverModel(benchmark::State& state) {
    for (auto _ : state) {
        auto chip = std::make_unique<ChipDef>();
        benchmark::DoNotOptimize(chip->FeatureCount());
    }
}
BENCHMARK(BM_ConstructChipDefOverModel)->Unit(benchmark::kMicrosecond);

// The floor set by the parser: the built-in document in one chunk, as the
// loader feeds it, with handlers that do nothing.
void BM_ExpatAloneBuiltIn(benchmark::State& state) {
    // Joined before the timing starts, so the loop measures parsing and not string building.
    std::string text;
    for (int i = 0; i < kChipDefLineCount; ++i)
        text += kChipDefLines[i];
    for (auto _ : state) {
        // A parser that has been given its final chunk takes no more input unless reset, so each
        // pass creates and frees its own, and that cost is part of the figure.
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetElementHandler(
            parser, [](void*, const XML_Char*, const XML_Char**) {}, [](void*, const XML_Char*) {});
        XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1);
        XML_ParserFree(parser);
    }
}
BENCHMARK(BM_ExpatAloneBuiltIn)->Unit(benchmark::kMillisecond);

// Every lookup names another feature, so the one-entry cache never answers.
void BM_FindFeatureByKey(benchmark::State& state) {
    const SyntheticDocument& doc = Document();
    auto chip = std::make_unique<ChipDef>(doc.pointers.data(),
                                          static_cast<int>(doc.pointers.size()), gHclData);
    std::vector<const char*> keys;
    for (const std::string& key : doc.keys)
        keys.push_back(key.c_str());
    // The fixed seed repeats the same order from run to run, and shuffling keeps the lookups from
    // walking the features in document order.
    std::shuffle(keys.begin(), keys.end(), std::mt19937(1));
    size_t next = 0;
    int position = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(chip->FindFeature(keys[next], &position));
        benchmark::DoNotOptimize(position);
        // Starts over after all 1062 keys, so a key comes back only after every other one has been
        // asked for.
        if (++next == keys.size()) next = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindFeatureByKey);

// The same key again: answered by the cache.
void BM_FindFeatureRepeated(benchmark::State& state) {
    const SyntheticDocument& doc = Document();
    auto chip = std::make_unique<ChipDef>(doc.pointers.data(),
                                          static_cast<int>(doc.pointers.size()), gHclData);
    // Feature 531, from the middle of the document; the string belongs to the static document and
    // so outlives the loop.
    const char* key = doc.keys[kFeatures / 2].c_str();
    int position = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(chip->FindFeature(key, &position));
        benchmark::DoNotOptimize(position);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindFeatureRepeated);

} // namespace
