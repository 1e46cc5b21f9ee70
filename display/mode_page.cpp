// ChipDef's mode slot: the page M shows, from the panel, path, window and
// clock features. It sits apart from the handler, which reaches the
// program's chip definition: the build-time model tool links the slots
// without it.
#include "display/mode_info.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "chipdef/chipdef.h"
#include "shell/text.h"

namespace {

constexpr int kLabelWidth = 17;  // the first column of every table
constexpr int kSizeWidth = 8;    // a panel's WxH
constexpr int kDescWidth = 12;   // a panel's description
constexpr int kColumnWidth = 9;  // one path of the memory table
constexpr int kPathCount = 5;    // MAINPATH, SUBPATH, MAIN1, MAIN2, PIP
constexpr int kClockWidth = 6;   // a clock's name
constexpr int kFreqWidth = 11;   // a clock's frequency
constexpr int kSourceWidth = 20; // a clock's source

// Appends to the page, cut at its end (which always keeps its zero).
struct Page {
    char* text;
    size_t size;
    size_t length = 0;

    void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (length + 1 >= size) return;
        va_list args;
        va_start(args, format);
        const int n = vsnprintf(text + length, size - length, format, args);
        va_end(args);
        if (n > 0) length = length + static_cast<size_t>(n) < size ? length + n : size - 1;
    }
    // Blank-led dashes for each width; `title` written over the first
    // column's dashes from position `at`.
    void Underline(const char* indent, std::initializer_list<int> widths, const char* title = "",
                   int at = 0) {
        Add("%s", indent);
        bool first = true;
        for (int width : widths) {
            char dashes[64];
            memset(dashes, '-', static_cast<size_t>(width));
            dashes[width] = '\0';
            if (first && title[0] != '\0') memcpy(dashes + at, title, strlen(title));
            first = false;
            Add(" %s", dashes);
        }
        Add("\n");
    }
};

char Mark(bool on) {
    return on ? '*' : ' ';
}

// One row of the memory tables: the label and the five paths' texts.
void Row(Page& page, const char* indent, const char* label,
         const char* const (&cells)[kPathCount]) {
    page.Add("%s %-*s", indent, kLabelWidth, label);
    for (const char* cell : cells)
        page.Add(" %*s", kColumnWidth, cell);
    page.Add("\n");
}

// "%lux%lu" or "%lu,%lu" of two features, kept in a text of the ring.
const char* Pair(ChipDef& chip, const char* format, const char* first, const char* second) {
    char* text = chip.ScratchText(0);
    snprintf(text, kChipDefTextSize, format,
             static_cast<unsigned long>(chip.GetFeatureValue(first)),
             static_cast<unsigned long>(chip.GetFeatureValue(second)));
    return text;
}

// A path's size from its end and start, "%Xh" padded with zeros to the column.
const char* AreaSize(ChipDef& chip, const char* end, const char* start) {
    char hex[16];
    snprintf(hex, sizeof hex, "%Xh", chip.GetFeatureValue(end) - chip.GetFeatureValue(start));
    char* text = chip.ScratchText(0);
    const size_t length = strlen(hex);
    const size_t pad = length < kColumnWidth ? kColumnWidth - length : 0;
    memset(text, '0', pad);
    memcpy(text + pad, hex, length + 1);
    return text;
}

// A row of "first second" pairs of every path, the keys made of the
// path's prefix and the two suffixes.
void PathPairRow(ChipDef& chip, Page& page, const char* indent, const char* label,
                 const char* format, const char* first, const char* second) {
    static const char* const kPrefixes[kPathCount] = {"main", "sub", "main1", "main2", "pip2"};
    const char* cells[kPathCount];
    for (int i = 0; i < kPathCount; ++i) {
        char a[32];
        char b[32];
        snprintf(a, sizeof a, "%s%s", kPrefixes[i], first);
        snprintf(b, sizeof b, "%s%s", kPrefixes[i], second);
        cells[i] = Pair(chip, format, a, b);
    }
    page.Add("%s %-*s", indent, kLabelWidth, label);
    for (const char* cell : cells)
        page.Add(" %*s", kColumnWidth, cell);
    page.Add("\n");
}

const char* Text(ChipDef& chip, const char* key) {
    const char* text = chip.GetFeatureText(key, true);
    return text ? text : "";
}

struct Clock {
    const char* key;
    const char* source;  // or null
    const char* divider; // or null
};

constexpr Clock kClocks[] = {
    {"clki", nullptr, nullptr},
    {"osc", nullptr, nullptr},
    {"pllclk", "pllclksrc", nullptr},
    {"sysclk", "sysclksrc", "sysclkdiv"},
    {"pclk", "pclksrc", "pclkdiv"},
    {"sclk", "sclksrc", "sclkdiv"},
    {"parclk", "parclksrc", "parclkdiv"},
    {"clkout", "vclksrc", "vclkdiv"},
    {"spiclk", "vclksrc", "spiclkdiv"},
    {"pwmrxclk", "vclksrc", "pwmrxclkdiv"},
    {"pwmtxclk", "vclksrc", "pwmtxclkdiv"},
};

void PanelLines(ChipDef& chip, Page& page, const char* indent) {
    page.Add("%s %-*s %*s %-*s\n", indent, kLabelWidth, "DEVICE [*ENABLED]", kSizeWidth, "WxH",
             kDescWidth, "DESCRIPTION");
    page.Underline(indent, {kLabelWidth, kSizeWidth, kDescWidth});
    const uint32_t port = chip.GetFeatureValue("dispport");
    struct Panel {
        uint32_t port;
        const char* name;
        const char* width;
        const char* height;
    } const panels[] = {
        {1, "LCD1 (RGB)", "width", "height"},
        {2, chip.GetFeatureValue("paneltype") != 0 ? "LCD2 (Parallel)" : "LCD2 (Serial)",
         "lcd2width", "lcd2height"},
    };
    for (const Panel& panel : panels) {
        const bool on = port == panel.port;
        page.Add("%s%c%-*s", indent, Mark(on), kLabelWidth, panel.name);
        page.Add(" %*s", kSizeWidth, Pair(chip, "%lux%lu", panel.width, panel.height));
        page.Add(" %s\n", on ? Text(chip, "dispport") : "");
    }
}

void MemoryLines(ChipDef& chip, Page& page, const char* indent) {
    page.Add("%s\n", indent);
    page.Add("%s %-*s", indent, kLabelWidth, " ");
    struct Path {
        const char* name;
        const char* enable;
    } const paths[kPathCount] = {{"MAINPATH", "mainwritepath"},
                                 {"SUBPATH", "subwritepath"},
                                 {"MAIN1", "main1"},
                                 {"MAIN2", "main2"},
                                 {"PIP", "pip2"}};
    for (const Path& path : paths) {
        char title[16];
        snprintf(title, sizeof title, "%s%c", path.name,
                 Mark(chip.GetFeatureValue(path.enable) != 0));
        page.Add(" %*s", kColumnWidth, title);
    }
    page.Add("\n");
    const auto columns = {kLabelWidth,  kColumnWidth, kColumnWidth,
                          kColumnWidth, kColumnWidth, kColumnWidth};
    page.Underline(indent, columns, "MEMORY", 5);
    Row(page, indent, "Format",
        {Text(chip, "hostdatatype"), Text(chip, "hostdatatype"), Text(chip, "mainformat"),
         Text(chip, "mainformat"), Text(chip, "pip2format")});
    Row(page, indent, "StartAddr A:     ",
        {Text(chip, "mainargbysaddr"), Text(chip, "subargbysaddr"), Text(chip, "main1saddr"),
         Text(chip, "main2saddr"), Text(chip, "pip2argbysaddr")});
    Row(page, indent, "StartAddr B:     ",
        {Text(chip, "mainbrgbysaddr"), Text(chip, "subbrgbysaddr"), "-", "-",
         Text(chip, "pip2brgbysaddr")});
    PathPairRow(chip, page, indent, "Stride x Height", "%lux%lu", "memstride", "memheight");
    Row(page, indent, "Memory Size",
        {AreaSize(chip, "mainargbyeaddr", "mainargbysaddr"),
         AreaSize(chip, "subargbyeaddr", "subargbysaddr"),
         AreaSize(chip, "main1eaddr", "main1saddr"), AreaSize(chip, "main2eaddr", "main2saddr"),
         AreaSize(chip, "pip2argbyeaddr", "pip2argbysaddr")});

    page.Underline(indent, columns, "IMAGE", 6);
    PathPairRow(chip, page, indent, "Width x Height", "%lux%lu", "imgwidth", "imgheight");
    PathPairRow(chip, page, indent, "Xstart, Ystart", "%lu,%lu", "imgxstart", "imgystart");

    page.Underline(indent, columns, "WINDOW", 5);
    Row(page, indent, "Width x Height",
        {"-", "-", Pair(chip, "%lux%lu", "main1winwidth", "main1winheight"),
         Pair(chip, "%lux%lu", "main2winwidth", "main2winheight"),
         Pair(chip, "%lux%lu", "pip2winwidth", "pip2winheight")});
    Row(page, indent, "Xstart, Ystart",
        {"-", "-", Pair(chip, "%lu,%lu", "main1winxstart", "main1winystart"),
         Pair(chip, "%lu,%lu", "main2winxstart", "main2winystart"),
         Pair(chip, "%lu,%lu", "pip2winxstart", "pip2winystart")});
    Row(page, indent, "Xend, Yend",
        {"-", "-", "-", "-", Pair(chip, "%lu,%lu", "pip2winxend", "pip2winyend")});
}

void ClockLines(ChipDef& chip, Page& page, const char* indent) {
    page.Add("%s\n", indent);
    page.Add("%s %-*s %-*s %-*s\n", indent, kClockWidth, "CLOCKS", kFreqWidth, "FREQ", kSourceWidth,
             "SOURCE");
    page.Underline(indent, {kClockWidth, kFreqWidth, kSourceWidth});
    for (const Clock& clock : kClocks) {
        char name[16];
        UpperWord(clock.key, name);
        page.Add("%s %*s %*s", indent, kClockWidth, name, kFreqWidth, Text(chip, clock.key));
        if (clock.source) page.Add(" %s", Text(chip, clock.source));
        if (clock.divider)
            page.Add("/%lu", static_cast<unsigned long>(chip.GetFeatureValue(clock.divider)));
        if (strcmp(clock.key, "osc") == 0)
            page.Add(" [OSC %s]", chip.GetFeatureRaw("oscen") != 0 ? "ENABLED" : "DISABLED");
        page.Add("\n");
    }
}

} // namespace

// The page is composed apart from the ring: the feature reads it makes take
// many texts of the ring, which would come round to the page's own.
const char* ChipDef::ShowModeInfo(const char* indent) {
    char composed[kModePageSize] = {};
    Page page{composed, sizeof composed};
    PanelLines(*this, page, indent);
    MemoryLines(*this, page, indent);
    ClockLines(*this, page, indent);
    char* text = ScratchText(kModePageSize);
    memcpy(text, composed, page.length + 1);
    return text;
}
