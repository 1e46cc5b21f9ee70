// MM: the buffers of the windows and paths drawn as letters on a map of
// display memory, with the cells two of them share marked.
#include "display/memory_map.h"

#include <cstring>

#include "chipdef/chipdef.h"
#include "shell/arguments.h"
#include "shell/output.h"
#include "shell/text.h"

namespace {

constexpr int kNameWidth = 19; // the legend's name column
constexpr int kLegendDashes = 40;

} // namespace

// Works in two passes: the first puts the areas' letters into the cells and collects the legend,
// the second prints each map row beside its legend entry. A failed print ends the command with
// false.
bool CmdMemoryMap(int argc, char** argv, ExprValue*) {
    if (WantsHelp(argc, argv))
        return PrintHelpWithWord(argv[0],
                                 {"\n", " %s [NOMARK]\n\n", " Shows memory map layout.\n",
                                  " NOMARK - Show map without marking overlapped areas.\n"});
    if (argc > 2) return LogMessage(kClassErr, "ERROR: Too many arguments.\n");
    const bool mark = !(argc == 2 && EqualNoCase(argv[1], "nomark"));

    ChipDef& chip = TheChipDef();
    const uint32_t size = chip.GetFeatureValue("bufsize") * 1024u;
    // No cell can be found in a memory of no size (nor of 4 GB, which wraps to 0).
    if (size == 0) return BadOptionValue(chip.GetFeatureText("bufsize", true), "bufsize");

    if (!LogMessage(kClassOut, "\n MEMORY MAP %s LEGEND %s\n",
                    FormatColumn(26, "", "[%s]", chip.GetFeatureText("bufsize", true)),
                    mark ? "[*=OverlappedAreas]" : ""))
        return false;
    char dashes[kLegendDashes + 1];
    memset(dashes, '-', kLegendDashes);
    dashes[kLegendDashes] = '\0';
    if (!LogMessage(kClassOut, " %.*s %s\n", kMapColumns, dashes, dashes)) return false;
    // The carriage return without a line feed lets the first map row be written over this message.
    if (!LogMessage(kClassOut, " Creating memory map, please wait...\r")) return false;

    char cells[kMapCells];
    memset(cells, '.', sizeof cells);
    // The names stay bare pointers until the second pass. This relies on kMapDisplay, which
    // returns strings from the constant table; kMapPhysical would build each name in the same
    // scratch slot.
    struct Legend {
        const char* name;
        uint32_t start, end;
    } legend[kMapAreas];
    int areas = 0;
    // Areas arrive ordered by start address, so A is the lowest. kMapDisplay adds no base, which
    // keeps the addresses relative to display memory, as MapCell needs.
    while (areas < kMapAreas && chip.ShowMemoryMap(kMapDisplay, areas, &legend[areas].name,
                                                   &legend[areas].start, &legend[areas].end)) {
        const Legend& area = legend[areas];
        const char letter = static_cast<char>('A' + areas);
        const uint32_t first = MapCell(area.start, size);
        // An end of 0 means that no end is known, and the area then takes just the cell of its
        // start.
        const uint32_t last = area.end == 0 ? first : MapCell(area.end, size);
        for (uint32_t cell = first; cell <= last && cell < kMapCells; ++cell) {
            // The first area keeps a free cell. If A and B both fall into cell 5, it turns from A
            // to *, and a third area leaves the * alone; with NOMARK it stays A.
            if (cells[cell] == '.')
                cells[cell] = letter;
            else if (mark && cells[cell] >= 'A' && cells[cell] <= 'Z')
                cells[cell] = '*';
        }
        ++areas;
    }
    for (int line = 0; line < kMapLines; ++line) {
        // The cells hold no terminators, so each row is copied out and ended here.
        char text[kMapColumns + 1];
        memcpy(text, cells + line * kMapColumns, kMapColumns);
        text[kMapColumns] = '\0';
        bool shown;
        if (line >= areas) {
            shown = LogMessage(kClassOut, " %s \n", text);
        } else {
            const Legend& area = legend[line];
            const char letter = static_cast<char>('A' + line);
            if (area.end == 0)
                shown = LogMessage(kClassOut, " %s %c. %-*s %08X\n", text, letter, kNameWidth,
                                   area.name, area.start);
            else
                shown = LogMessage(kClassOut, " %s %c. %-*s %08X-%08X\n", text, letter, kNameWidth,
                                   area.name, area.start, area.end);
        }
        if (!shown) return false;
    }
    return true;
}
