// ChipDef's memory-map slot: the windows' and paths' buffers ordered by
// start address. Apart from MM, which reaches the program's chip
// definition: the build-time model tool links the slots without it.
#include "display/memory_map.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "chipdef/chipdef.h"

namespace {

struct MapArea {
    const char* name;
    const char* startKey;
};

constexpr MapArea kAreas[kMapAreas] = {
    {"Main Mem BufA ", "mainargbysaddr"},  {"Main Mem BufB ", "mainbrgbysaddr"},
    {"Sub Mem BufA RGB", "subargbysaddr"}, {"Sub Mem BufB RGB", "subbrgbysaddr"},
    {"Main1 Win", "main1saddr"},           {"Main2 Win", "main2saddr"},
    {"PIP Win BufA ", "pip2argbysaddr"},   {"PIP Win BufB ", "pip2brgbysaddr"},
};

} // namespace

uint32_t MapCell(uint32_t address, uint32_t size) {
    return address * kMapCells / size;
}

bool ChipDef::ShowMemoryMap(int kind, int n, const char** name, uint32_t* start, uint32_t* end) {
    if ((kind & (kMapPhysical | kMapOffset | kMapDisplay)) == 0 || n < 0 || n >= kMapAreas)
        return false;
    uint32_t base = 0;
    if (kind & kMapPhysical)
        base = GetFeatureValue("baseaddr") + GetFeatureValue("memoffset");
    else if (kind & kMapOffset)
        base = GetFeatureValue("memoffset");
    uint32_t starts[kMapAreas];
    int order[kMapAreas];
    for (int i = 0; i < kMapAreas; ++i) {
        starts[i] = GetFeatureValue(kAreas[i].startKey) + base;
        order[i] = i;
    }
    // Equal starts keep the table's order, so the first of them is drawn.
    std::stable_sort(order, order + kMapAreas, [&](int a, int b) { return starts[a] < starts[b]; });
    const int area = order[n];
    if (name) {
        if (kind & kMapPhysical) {
            char* text = ScratchText(0);
            snprintf(text, kChipDefTextSize, "-%s", kAreas[area].name);
            *name = text;
        } else {
            *name = kAreas[area].name;
        }
    }
    if (start) *start = starts[area];
    if (end) *end = 0; // no area gives its end
    return true;
}
