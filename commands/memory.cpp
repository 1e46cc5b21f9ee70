/*
 * Reads, writes, fills, dumps and searches memory for the shell commands. Each command parses a
 * unit size from its own word into its cursor in gMemoryCommands, then its addresses and data, and
 * reaches memory through the function pointers that a MemorySpace gives for the access width. The
 * cursor's address and length change after the work has succeeded, so a refused or stopped command
 * leaves them as they were, while a unit size already parsed stays. Functions return false once an
 * error is reported or the output is stopped, and their callers pass that up at once.
 */
#include "commands/memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "hal/hal.h"
#include "platform/console.h"
#include "shell/arguments.h"
#include "shell/input.h"
#include "shell/output.h"

// One cursor per command, so a unit size or address given to one of them doesn't disturb the
// defaults of another.
MemoryCommandState gMemoryCommands;

namespace {

// MODIFY mode takes at most this many typed digits (and a NUL).
constexpr int kModifyTextSize = 64;

// One dump row, at the longest: an 8-digit row address, sixteen "XX " units
// and the extra blank, the character column in its quotes, the line feed.
constexpr size_t kDumpRowSize = 128;

// Two hex digits a byte, and the character column's character of a byte:
// tables for the dump's inner loop.
struct ByteTables {
    // The pairs carry no NUL, so they are copied by index and can't be printed as strings. Byte
    // 0xA7 has 'A' (0xA7 >> 4 = 10) and '7' (0xA7 & 15 = 7).
    char hex[256][2];
    char printable[256];
    constexpr ByteTables() : hex(), printable() {
        const char digits[] = "0123456789ABCDEF";
        for (int b = 0; b < 256; ++b) {
            hex[b][0] = digits[b >> 4];
            hex[b][1] = digits[b & 15];
            printable[b] = b >= 0x20 && b <= 0x7E ? static_cast<char>(b) : '.';
        }
    }
};
// Built at compile time, so it needs no initialization order against other globals.
constexpr ByteTables kByteTables;

char Printable(uint8_t byte) {
    return kByteTables.printable[byte];
}

// `digits` is 2, 4 or 8.
char* AppendHex(char* out, uint32_t value, int digits) {
    // Emits the highest byte first: 8 digits give the shifts 24, 16, 8, 0, and 4 digits give 8, 0.
    // Bits of the value above the requested digits are dropped by the masks.
    for (int shift = (digits - 2) * 4; shift >= 0; shift -= 8) {
        const char* pair = kByteTables.hex[(value >> shift) & 0xFF];
        *out++ = pair[0];
        *out++ = pair[1];
    }
    // Points just past the last digit, where the caller goes on writing; no NUL is added here.
    return out;
}

// The result is returned by the callers as their own failure, so they count on LogMessage giving
// false for the error class.
bool BadData(const char* text) {
    return LogMessage(kClassErr, "ERROR: '%s' isn't a valid data parameter.\n", text);
}

// F and S hold the board lock for this many units at a time (D for a row):
// other processes interleave between batches, and each single access's own
// lock inside a batch costs a counter step.
constexpr uint32_t kUnitsPerBoardLock = 256;

// The first position in [p, end) where the pattern starts, or end; each
// position compares unit by unit up to the first difference. The pattern may
// run past the end of the range: it only has to start in it.
uint32_t FindPattern(MemoryRead read, const RangeArgs& args, uint32_t unit, uint32_t p,
                     uint32_t end) {
    // Read without a check of the count, so args must hold at least one value, which
    // ParseRangeAndData guarantees.
    const uint32_t first = args.values[0];
    // Address and position move together, which saves a multiplication per step; the address wraps
    // modulo 2^32.
    for (uint32_t address = args.start + p * unit; p < end; ++p, address += unit) {
        if (read(address) != first) continue;
        int j = 1;
        // The count is tested first, so neither values[] nor memory is read past the pattern's
        // last unit.
        while (j < args.count && read(address + static_cast<uint32_t>(j) * unit) == args.values[j])
            ++j;
        if (j == args.count) return p;
    }
    // The caller takes this as "no match in this batch", which can't be confused with a match
    // because a match is below end.
    return end;
}

// ---- Help -------------------------------------------------------------------

bool PrintReadHelp(const char* word) {
    // The && chain stops at the first piece that returns false, so a user who stops the output
    // isn't shown the rest.
    return LogMessage(kClassOut, "\n") && PrintSizeVariantUsage(word, "[Addr1 Addr2 Addr3 ...]") &&
           PrintHelp(
               {" Reads memory at the Addr locations given.\n",
                " 8|16|32 - Unit size (8-bit|16-bit|32-bit). If the number is missing, this\n",
                "           command will use whatever unit size you used in your last Read\n",
                "           command (default:16-bit).\n",
                " Addr#   - The address to read data from. Multiple addresses can be given.\n"});
}

bool PrintWriteHelp(const char* word) {
    return LogMessage(kClassOut, "\n") &&
           PrintSizeVariantUsage(word, "[StartAddr [Data1 Data2 Data3 Data4 ...]]") &&
           PrintHelp(
               {" Writes the given Data sequence to memory starting at StartAddr location.\n",
                " 8|16|32   - Unit size (8-bit|16-bit|32-bit). If the number is missing, this\n",
                "             command will use whatever unit size you used in your last Write\n",
                "             command (default:16-bit).\n"}) &&
           PrintWriteHelpTail();
}

} // namespace

bool PrintWriteHelpTail() {
    return PrintHelp(
        {" StartAddr - The starting address to write data to. If you use a period (.),\n",
         "             it will use the same address you gave in your last Write command.\n",
         " Data#     - Values to write to memory. If no Data is given, then this\n",
         "             function will prompt the user in a MODIFY mode. This mode will\n",
         "             prompt the user showing the address and it's current Data, and\n",
         "             ask for new Data. While in this mode, the user can type in the\n",
         "             following:\n", "             --Hex digits        - new value\n",
         "             --ENTER,SPACE       - move to next memory location (if no Data\n",
         "                                   value is given, no change is made)\n",
         "             --MINUS             - move to previous memory location\n",
         "             --Q,PERIOD,anything - leaves MODIFY mode.\n"});
}

namespace {

// The text printed here breaks off in mid-sentence and PrintFillHelpTail() completes it, so the
// two must stay adjacent and in this order.
bool PrintFillHelp(const char* word) {
    return LogMessage(kClassOut, "\n") &&
           PrintSizeVariantUsage(word, "StartAddr EndAddr|Len Data1 [Data2 Data3 Data4 ...]") &&
           PrintHelp({" Fills memory with the given data.\n",
                      " 8|16|32     - Unit size (8-bit|16-bit|32-bit). If the number is missing, "
                      "this\n"}) &&
           PrintFillHelpTail();
}

} // namespace

bool PrintFillHelpTail() {
    return PrintHelp(
        {"               command will use whatever unit size you used in your last Fill\n",
         "               command (default:16-bit).\n",
         " StartAddr   - The starting address to write data to. If you use a period (.),\n",
         "               it will use the same start address you gave in your last Fill\n",
         "               command.\n",
         " EndAddr|Len - Determines where to stop filling. If this term starts with 'L',\n",
         "               then the number that follows represents Len, for instance, 'L8'\n",
         "               (length=8). Otherwise, the number represents EndAddr. If you\n",
         "               use a period (.), it will use the last EndAddr|Len you gave in\n",
         "               your last Fill command.\n",
         " Data#       - The values to fill memory with. If multiple values are given,\n",
         "               then the pattern will repeat through memory. Values can be\n",
         "               combinations of 'text' or numbers (BINi, OCTo, DECt, HEXh).\n"});
}

namespace {

bool PrintDumpHelp(const char* word) {
    return LogMessage(kClassOut, "\n") &&
           PrintSizeVariantUsage(word, "[StartAddr [EndAddr|Len]]") &&
           PrintHelp(
               {" Shows a memory dump starting at StartAddr.\n",
                " 8|16|32     - Unit size (8-bit|16-bit|32-bit). If the number is missing, this\n",
                "               command will use whatever unit size you used in your last Dump\n",
                "               command (default:8-bit).\n"}) &&
           PrintDumpHelpTail();
}

} // namespace

bool PrintDumpHelpTail() {
    return PrintHelp(
        {" StartAddr   - The starting address to read data from. If you use a period (.),\n",
         "               it will use the same address you gave in your last Dump command.\n",
         " EndAddr|Len - Determines where to stop dumping. If this term starts with 'L',\n",
         "               then the number that follows represents Len, for instance, 'L8'\n",
         "               (length=8). Otherwise, the number represents EndAddr.\n"});
}

namespace {

bool PrintSearchHelp(const char* word) {
    return LogMessage(kClassOut, "\n") &&
           PrintSizeVariantUsage(word, "StartAddr EndAddr|Len Data1 [Data2 Data3 Data4 ...]") &&
           PrintHelp(
               {" Search memory for the given data.\n",
                " 8|16|32     - Unit size (8-bit|16-bit|32-bit). If the number is missing, this\n",
                "               command will use whatever unit size you used in your last\n",
                "               Search command (default:8-bit).\n",
                " StartAddr   - The starting address to start the search from. If you use a\n",
                "               period (.), it will use the same start address you gave in your\n",
                "               last Search command.\n",
                " EndAddr|Len - Determines where to stop searching. If this term starts with\n",
                "               'L', then the number that follows represents Len, for instance,\n",
                "               'L8' (length=8). Otherwise, the number represents EndAddr. If\n",
                "               you use a period (.), it will use the last EndAddr|Len you gave\n",
                "               in your last Search command.\n",
                " Data#       - The values to search memory for. If multiple values are\n",
                "               permitted. Values can be combinations of 'text' or numbers\n",
                "               (BINi, OCTo, DECt, HEXh).\n"});
}

} // namespace

// The steps depend on each other: the unit is needed to turn a length into bytes, and the start to
// turn an end address into a length.
bool ParseRangeAndData(int argc, char** argv, MemoryCursor* cursor, RangeArgs* out) {
    if (argc < 4) return LogMessage(kClassErr, "ERROR: Not enough parameters.\n");
    if (!ParseUnitSuffix(argv[0], &cursor->unit)) return BadCommandWord(argv[0]);
    if (!ParseStartAddress(argv[1], cursor->next, cursor->length, &out->start))
        return BadStartAddress(argv[1]);
    if (!ParseEndOrLength(argv[2], out->start, cursor->unit, static_cast<uint32_t>(cursor->length),
                          &out->length))
        return BadEndOrLength(argv[2]);
    // The result is the argv index of a refused value. Zero can mean success because argv[0] is
    // the command word and parsing starts at index 3.
    const int bad = ParseValueList(out->values, &out->count, 16, 3, argc, argv);
    if (bad != 0) return BadData(argv[bad]);
    // An empty text ("") gives no values: nothing to repeat or to look for.
    if (out->count == 0) return BadData(argv[3]);
    return true;
}

// The order follows MemorySpace's fields, the reads by width and then the writes; the initializer
// is positional, so reordering the fields would pair the functions wrongly.
const MemorySpace kDisplayMemory = {halReadMem8,  halReadMem16,  halReadMem32,
                                    halWriteMem8, halWriteMem16, halWriteMem32};

// Goes back to the initial values of the header: units of 2 bytes for R, W and F, 1 for D and S,
// address 0, and a length of 256 for D.
void ResetMemoryCommandState() {
    gMemoryCommands = MemoryCommandState{};
}

// The value is cut first so that the hex digits can't outgrow the width of the columns.
bool PrintLocationLine(uint32_t address, uint32_t value, int bits, bool prompt) {
    value = CutToBits(value, bits);
    // Room for the four characters of a 32-bit value and the NUL. The low byte comes first: the
    // 16-bit value 0x4241 shows as 4241 'AB'.
    char chars[5] = {};
    for (int i = 0; i < bits / 8; ++i)
        chars[i] = Printable(static_cast<uint8_t>(value >> (8 * i)));
    const char* ending = prompt ? ">" : "\n";
    // %lX takes an unsigned long, and uint32_t isn't that type on every platform.
    const unsigned long a = address, v = value;
    switch (bits) {
    case 16:
        return LogMessage(kClassOut, "%08lX:  %04lX  '%s'%s", a, v, chars, ending);
    case 32:
        return LogMessage(kClassOut, "%08lX:  %08lX  '%s'%s", a, v, chars, ending);
    default:
        return LogMessage(kClassOut, "%08lX:  %02lX  '%s'%s", a, v, chars, ending);
    }
}

// Works row by row: the units are read under the board lock, then formatted into a local buffer
// and printed in one call after the lock is released.
bool DumpMemory(const MemorySpace& space, uint32_t start, uint32_t length, int unit,
                bool fullRowAddress) {
    const int bits = AccessBits(unit);
    const int digits = bits / 4;
    const int bytesPerUnit = bits / 8;
    const MemoryRead read = space.reader(bits);
    // Signed 64-bit, because offsets in the first row can be negative and a length can be as large
    // as 2^32 - 1.
    const int64_t u = unit;
    const int64_t end = length;
    // i counts bytes from the start; rows begin at the 16-byte boundary at or
    // before it, so the first row may start up to 15 bytes early.
    for (int64_t i = -static_cast<int64_t>(start & 15u); i < end; i += 16) {
        // Offsets o of the row with -u < i + o < length are shown: [lo, hi).
        const int lo = static_cast<int>(std::max<int64_t>(0, 1 - u - i));
        // Example: start 0x1005, length 20, unit 1. The first row has i = -5 and shows [5, 16), 11
        // bytes; the second has i = 11 and shows [0, 9), the other 9. With unit 2 the first row's
        // lo is 4, so the unit at 0x1004 that contains the start is shown whole.
        const int hi = static_cast<int>(std::min<int64_t>(16, end - i));
        // One board conversation per row: other processes interleave between
        // rows, and the accesses' own board locks nest at no cost.
        uint32_t values[16];
        // Must be paired with the release below; nothing in between returns.
        halLockBoard(true);
        // Values are stored at their byte offset, so with unit 4 just the entries 0, 4, 8 and 12
        // are candidates. Entries outside [lo, hi) stay uninitialized, and the formatting loop
        // uses the same test before it reads one.
        for (int o = 0; o < 16; o += unit)
            if (o >= lo && o < hi) values[o] = read(start + static_cast<uint32_t>(i + o));
        halLockBoard(false);

        char row[kDumpRowSize];
        char* p = row;
        // A negative i wraps in the conversion and the sum wraps back: start 0x1005 with i = -5
        // gives 0x1000.
        const uint32_t rowAddress = start + static_cast<uint32_t>(i);
        if (fullRowAddress) {
            p = AppendHex(p, rowAddress, 8);
        } else {
            // The bank is bits 21:16, so 0x123456 prints as 12_3456. Higher address bits don't
            // appear in this form.
            p = AppendHex(p, (rowAddress >> 16) & 0x3Fu, 2);
            *p++ = '_';
            p = AppendHex(p, rowAddress & 0xFFFFu, 4);
        }
        *p++ = ':';
        *p++ = ' ';
        *p++ = ' ';
        uint8_t bytes[16] = {};
        for (int o = 0; o < 16; o += unit) {
            // Offset 8 is reached with unit sizes 1, 2 and 4 alike, so the gap is in the middle of
            // each row.
            if (o == 8) *p++ = ' ';
            if (o >= lo && o < hi) {
                const uint32_t value = CutToBits(values[o], bits);
                // The lowest byte goes to the lowest offset, so the character column reads in the
                // same order as PrintLocationLine's.
                for (int b = 0; b < bytesPerUnit && o + b < 16; ++b)
                    bytes[o + b] = static_cast<uint8_t>(value >> (8 * b));
                p = AppendHex(p, value, digits);
            } else {
                // As many dashes as a unit has digits, which keeps the later columns aligned.
                memset(p, '-', static_cast<size_t>(digits));
                p += digits;
            }
            *p++ = ' ';
        }
        *p++ = ' ';
        *p++ = '\'';
        // Characters are bounded by bytes, not by units. An aligned dump of length 3 with unit 2
        // has hi = 3: the second unit shows all four digits but just the first of its two
        // characters.
        for (int k = 0; k < 16; ++k)
            *p++ = k >= lo && k < hi ? Printable(bytes[k]) : '-';
        *p++ = '\'';
        *p++ = '\n';
        *p = '\0';
        // The row is passed as an argument, since the character column may contain a '%' that a
        // format string would interpret.
        if (!LogMessage(kClassOut, "%s", row)) return false;
    }
    return true;
}

// Keeps one signed unit count, e, and derives each address from it. *steps is stored on the normal
// way out alone; after a false return the caller must not use it.
bool ModifyMemory(const MemorySpace& space, uint32_t start, int unit, int64_t* steps) {
    const int bits = AccessBits(unit);
    int64_t e = 0;
    for (;;) {
        const uint32_t address = start + static_cast<uint32_t>(e * unit);
        // The location is read anew on each pass, so stepping back with '-' shows what memory now
        // returns rather than what was typed.
        if (!PrintLocationLine(address, space.reader(bits)(address), bits, true)) return false;
        char typed[kModifyTextSize];
        int length = 0;
        int step = 0;
        bool leave = false;
        // Collects keys until one of them ends the entry. That key sets step or leave; the write
        // and the move wait until after the loop.
        for (bool reading = true; reading;) {
            // Ctrl-C, or a served request with no keys to come, ends the edit.
            if (InterruptPending()) return LogMessage(kClassOut, "\n") && false;
            const int key = WaitKey();
            const char c = static_cast<char>(key);
            if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'F') ||
                (key >= 'a' && key <= 'f')) {
                // When the buffer is full the digit is neither stored nor echoed, so the screen
                // and the buffer stay in agreement.
                if (length < kModifyTextSize - 1) {
                    typed[length++] = c;
                    ConsoleWrite(&c, 1);
                } else {
                    ConsoleWriteText("\a");
                }
            } else if (key == kKeyBackspace) {
                // With nothing typed the key is ignored, which keeps it from rubbing out the
                // prompt.
                if (length > 0) {
                    --length;
                    ConsoleWriteText("\b \b");
                }
            } else if (key == kKeyEnter || key == kKeyLineFeed || key == kKeyTab || key == ' ') {
                // These keys accept the entry and go forward. With no digits typed they just move
                // on.
                step = 1;
                reading = false;
            } else if (key == '-') {
                ConsoleWrite(&c, 1);
                step = -1;
                reading = false;
            } else if (key == '.' || key == 'Q' || key == 'q') {
                // Digits typed before this key are discarded, because the write below requires
                // that leave is false.
                ConsoleWrite(&c, 1);
                leave = true;
                reading = false;
            } else {
                // An arrow or function key is two codes; its second code is
                // no digit or command of its own.
                if (key == kKeyExtended || key == kKeyFunction) WaitKey();
                // The location stays open and the digits typed so far are kept.
                ConsoleWriteText("\a");
            }
        }
        if (!LogMessage(kClassOut, "\n")) return false;
        // The digits are passed with their length, as typed[] gets no terminator. The write comes
        // before e changes and uses the address that was prompted.
        if (!leave && length > 0) space.writer(bits)(address, ParseUnsigned(typed, length, 16));
        // Leaving has step 0, so e ends at the location last shown. Three ENTERs, one '-' and Q
        // give 1 + 1 + 1 - 1 = 2.
        e += step;
        if (leave) break;
    }
    *steps = e;
    return true;
}

bool CmdMemRead(int argc, char** argv, ExprValue* result) {
    if (WantsHelp(argc, argv)) return PrintReadHelp(argv[0]);
    MemoryCursor& cursor = gMemoryCommands.read;
    if (!ParseUnitSuffix(argv[0], &cursor.unit)) return BadCommandWord(argv[0]);
    const int bits = AccessBits(cursor.unit);
    // With one address, the assignment form stores the value shown.
    if (argc < 2 || argv[1][0] == '.') {
        // Shows the remembered address again without advancing it, so repeating the bare command
        // polls one location.
        const uint32_t value = CutToBits(kDisplayMemory.reader(bits)(cursor.next), bits);
        SetNumber(result, value);
        return PrintLocationLine(cursor.next, value, bits, false);
    }
    uint32_t first = 0;
    for (int i = 1; i < argc; ++i) {
        uint32_t address = 0;
        // Locations before the bad argument have already been printed by now, but the remembered
        // address is unchanged.
        if (ParseNumericArgument(argv[i], 16, &address) != 0)
            return LogMessage(kClassErr, "ERROR: '%s' isn't a valid address.\n", argv[i]);
        if (i == 1) first = address;
        const uint32_t value = CutToBits(kDisplayMemory.reader(bits)(address), bits);
        // With several addresses there is no single value to hand back, so the result is left
        // alone.
        if (argc == 2) SetNumber(result, value);
        if (!PrintLocationLine(address, value, bits, false)) return false;
    }
    // The first address is kept, not the last: after reading 100 and 200, the bare command reads
    // 100.
    cursor.next = first;
    return true;
}

// The access width, the cursor's unit and the MODIFY stride come separately, so a caller can use
// accesses whose width differs from the spacing of its addresses.
bool WriteMemoryValues(const MemorySpace& space, MemoryCursor* cursor, int bits, int modifyUnit,
                       int argc, char** argv) {
    const char* startText = Arg(argc, argv, 1);
    uint32_t start = 0;
    if (!ParseStartAddress(startText, cursor->next, cursor->length, &start))
        return BadStartAddress(startText);
    uint32_t values[kMaxValueList];
    int count = 0;
    const int bad = ParseValueList(values, &count, 16, 2, argc, argv);
    if (bad != 0) return BadData(argv[bad]);
    const int unit = cursor->unit;
    if (count == 0) {
        int64_t steps = 0;
        if (!ModifyMemory(space, start, modifyUnit, &steps)) return false;
        // Going 3 units forward from 0x100 with unit 2 gives next 0x106 and length 6; one unit
        // back gives next 0xFE and length -2. The sum relies on unsigned wrap for the negative
        // case.
        cursor->next = start + static_cast<uint32_t>(steps * unit);
        cursor->length = steps * unit;
        return true;
    }
    for (int i = 0; i < count; ++i) {
        const uint32_t address = start + static_cast<uint32_t>(i) * static_cast<uint32_t>(unit);
        // Each value is written and then listed, so stopping the output midway leaves the earlier
        // values in memory, the later ones unwritten and the cursor where it was.
        space.writer(bits)(address, values[i]);
        if (!PrintLocationLine(address, values[i], bits, false)) return false;
    }
    // Three 16-bit values at 0x200 go to 0x200, 0x202 and 0x204; covered is 6 and next becomes
    // 0x206.
    const uint32_t covered = static_cast<uint32_t>(count) * static_cast<uint32_t>(unit);
    cursor->next = start + covered;
    cursor->length = covered;
    return true;
}

bool CmdMemWrite(int argc, char** argv, ExprValue* /*result*/) {
    if (WantsHelp(argc, argv)) return PrintWriteHelp(argv[0]);
    MemoryCursor& cursor = gMemoryCommands.write;
    if (!ParseUnitSuffix(argv[0], &cursor.unit)) return BadCommandWord(argv[0]);
    // For display memory the spacing, the access width and the MODIFY stride all follow the one
    // unit size.
    return WriteMemoryValues(kDisplayMemory, &cursor, AccessBits(cursor.unit), cursor.unit, argc,
                             argv);
}

bool CmdMemFill(int argc, char** argv, ExprValue* /*result*/) {
    if (WantsHelp(argc, argv)) return PrintFillHelp(argv[0]);
    MemoryCursor& cursor = gMemoryCommands.fill;
    RangeArgs args;
    if (!ParseRangeAndData(argc, argv, &cursor, &args)) return false;
    const uint32_t unit = static_cast<uint32_t>(cursor.unit);
    const int bits = AccessBits(cursor.unit);
    // A partial unit at the end is not written: length 7 with unit 2 fills 3 units.
    const uint32_t units = args.length / unit;
    const MemoryWrite write = kDisplayMemory.writer(bits);
    // Declared outside the batches so that the pattern runs on across them. With 3 values, a batch
    // of 256 ends after values[0], and the next one begins with values[1].
    int value = 0; // the pattern index of the unit at `address`
    uint32_t address = args.start;
    for (uint32_t i = 0; i < units;) {
        // 600 units are done as 256, 256 and 88.
        const uint32_t batch = std::min(kUnitsPerBoardLock, units - i);
        halLockBoard(true);
        for (uint32_t k = 0; k < batch; ++k, address += unit) {
            write(address, args.values[value]);
            // Wrapping by comparison needs a count of at least 1, which the parser has ensured.
            if (++value == args.count) value = 0;
        }
        halLockBoard(false);
        i += batch;
    }
    // The full byte length is used, including a remainder that was too short for a unit.
    cursor.next = args.start + args.length;
    cursor.length = args.length;
    return true;
}

bool CmdMemDump(int argc, char** argv, ExprValue* /*result*/) {
    if (WantsHelp(argc, argv)) return PrintDumpHelp(argv[0]);
    MemoryCursor& cursor = gMemoryCommands.dump;
    if (!ParseUnitSuffix(argv[0], &cursor.unit)) return BadCommandWord(argv[0]);
    const char* startText = Arg(argc, argv, 1);
    const char* endText = Arg(argc, argv, 2);
    uint32_t start = 0, length = 0;
    if (!ParseStartAddress(startText, cursor.next, cursor.length, &start))
        return BadStartAddress(startText);
    if (!ParseEndOrLength(endText, start, cursor.unit, static_cast<uint32_t>(cursor.length),
                          &length))
        return BadEndOrLength(endText);
    // If the user stops the dump, the cursor isn't moved.
    if (!DumpMemory(kDisplayMemory, start, length, cursor.unit, false)) return false;
    // The next address is the first one after this dump; from 0 with the initial length of 256
    // that is 0x100, after 16 rows.
    cursor.next = start + length;
    cursor.length = length;
    return true;
}

bool CmdMemSearch(int argc, char** argv, ExprValue* /*result*/) {
    if (WantsHelp(argc, argv)) return PrintSearchHelp(argv[0]);
    MemoryCursor& cursor = gMemoryCommands.search;
    RangeArgs args;
    if (!ParseRangeAndData(argc, argv, &cursor, &args)) return false;
    const uint32_t unit = static_cast<uint32_t>(cursor.unit);
    const int bits = AccessBits(cursor.unit);
    // Candidates lie one unit apart from the start, so a 32-bit search doesn't find a value that
    // begins between two of them.
    const uint32_t positions = args.length / unit;
    const MemoryRead read = kDisplayMemory.reader(bits);
    uint32_t found = 0;
    for (uint32_t p = 0; p < positions;) {
        // A batch ends at a match, so each Found line is printed right after
        // the reads that found it, with the board released.
        const uint32_t batchEnd = p + std::min(kUnitsPerBoardLock, positions - p);
        halLockBoard(true);
        // The returned position is either the match or the batch's end, so in both cases the
        // search resumes from p.
        p = FindPattern(read, args, unit, p, batchEnd);
        halLockBoard(false);
        if (p == batchEnd) continue;
        if (!LogMessage(kClassOut, "Found: %08lX\n",
                        static_cast<unsigned long>(args.start + p * unit)))
            return false;
        ++found;
        // Moves on by one unit rather than by the pattern's length, so overlapping matches count:
        // 11 11 is found twice in 11 11 11 00.
        ++p;
    }
    if (!LogMessage(kClassOut, "%lu match%s found.\n", static_cast<unsigned long>(found),
                    found != 0 ? "es" : ""))
        return false;
    cursor.next = args.start + args.length;
    cursor.length = args.length;
    return true;
}
