/*
 * Turns a text list of breakpoints into a table, tests register accesses against it and stops at a
 * console prompt on a hit. halSetBreakpoints splits the list, ParseEntry reduces each item to an
 * address range or to an aligned word with mask and match value, and AddEntry stores it in the
 * first free slot of gBreakpoints. halCheckBreakpoint looks an access up with FindBreakpointHit
 * and hands the hit to Prompt. The answer there sets the shared singleStep flag, which makes the
 * next checked access prompt without a look at the table.
 */
#include "hal/breakpoints.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "hal/hal.h"
#include "hal/hal_diagnostics.h"
#include "platform/console.h"
#include "shell/keys.h"
#include "shell/text.h"

BreakpointState gBreakpoints;
// Set once a whole list has been accepted; a list with an error leaves it as it was.
bool gHalBreakpointsOn = false;

namespace {

constexpr int kBitsPerByte = 8;

// The byte lane of a `size`-byte register at `reg` within its aligned word.
uint32_t LaneShift(uint32_t reg, uint32_t size) {
    if (size == 4) return 0;
    // Register 0402h lies in the upper half of word 0400h and gives 16.
    if (size == 2) return kBitsPerByte * (reg & 2);
    // Register 0403h gives 24.
    return kBitsPerByte * (reg & 3);
}

uint32_t WidthMask(uint32_t size) {
    // Width 4 is a case of its own because shifting a 32-bit 1 by 32 is undefined.
    return size == 4 ? 0xFFFFFFFFu : (1u << (kBitsPerByte * size)) - 1;
}

// A hexadecimal number, an "h" allowed after it.
bool ParseHex(const char*& p, uint32_t* value) {
    int digits = 0;
    uint64_t number = 0;
    while (isxdigit(static_cast<unsigned char>(*p))) {
        // Counts on lower-case letters, which halSetBreakpoints provides; "f" gives 15.
        number = number * 16 + static_cast<uint64_t>(isdigit(static_cast<unsigned char>(*p))
                                                         ? *p - '0'
                                                         : *p - 'a' + 10);
        // Tested after each digit in 64 bits, so a ninth significant digit is refused before
        // anything can wrap. Leading zeros do no harm.
        if (number > 0xFFFFFFFFu) return false;
        ++p;
        ++digits;
    }
    if (digits == 0) return false;
    if (*p == 'h') ++p;
    *value = static_cast<uint32_t>(number);
    return true;
}

bool ParseDecimal(const char*& p, uint32_t* value) {
    int digits = 0;
    uint32_t number = 0;
    while (isdigit(static_cast<unsigned char>(*p))) {
        // Stops long digit strings well before the 32-bit number could wrap.
        if (number > 1000) return false; // far beyond any bit number
        number = number * 10 + static_cast<uint32_t>(*p++ - '0');
        ++digits;
    }
    *value = number;
    return digits > 0;
}

// Moves `p` only on a full match, so ParseEntry can try one word after another from the same
// place.
bool StartsWith(const char*& p, const char* word) {
    size_t i = 0;
    for (; word[i]; ++i)
        if (p[i] != word[i]) return false;
    p += i;
    return true;
}

// One entry (lower case, no ";"); 0 or the error code.
uint32_t ParseEntry(const char* p, Breakpoint* entry) {
    // Filled locally and copied out at the end, so an error leaves *entry untouched.
    Breakpoint b;
    if (*p == 'b')
        b.timing = kBreakBefore;
    else if (*p == 'a')
        b.timing = kBreakAfter;
    else
        return kBreakErrTiming;
    ++p;
    if (*p == 'r')
        b.access = kBreakRead;
    else if (*p == 'w')
        b.access = kBreakWrite;
    else
        return kBreakErrAccess;
    ++p;
    // Any single character passes as separator, but the end of the text must not, or the step over
    // it would leave the string.
    if (*p == '\0') return kBreakErrRegister;
    ++p; // the separator
    uint32_t size = 0;
    // Plain "reg" means 16 bits. The bracket is part of each word, so this one does not match
    // "reg8[".
    if (StartsWith(p, "reg["))
        size = 2;
    else if (StartsWith(p, "reg8["))
        size = 1;
    else if (StartsWith(p, "reg16["))
        size = 2;
    else if (StartsWith(p, "reg32["))
        size = 4;
    else
        return kBreakErrRegister;

    uint32_t address = 0;
    if (!ParseHex(p, &address)) return kBreakErrRegister;
    bool bits = false;
    uint32_t high = 0, low = 0;
    if (StartsWith(p, "--")) {
        b.range = true;
        if (!ParseHex(p, &b.rangeEnd)) return kBreakErrRegister;
    } else if (StartsWith(p, "-b")) {
        bits = true;
        if (!ParseDecimal(p, &high)) return kBreakErrRegister;
        // "-b3" is a field of one bit; "-b7:4" replaces the low end below.
        low = high;
        if (*p == ':' && (++p, !ParseDecimal(p, &low))) return kBreakErrRegister;
    }
    if (*p != ']') return kBreakErrBrace;
    ++p;
    if (*p != '\0') {
        if (!StartsWith(p, "==") || !ParseHex(p, &b.matchValue) || *p != '\0')
            return kBreakErrMatch;
        b.match = true;
    }

    const uint32_t alignment = size == 1 ? 1 : size;
    // 0401h is refused for a 16-bit register; a range needs both ends aligned.
    if (address % alignment != 0 || (b.range && b.rangeEnd % alignment != 0))
        return kBreakErrAlignment;

    const uint32_t lane = LaneShift(address, size);
    if (b.range) {
        // A range stops on any access inside it, whatever the value.
        if (b.match) return kBreakErrMatch;
        // That start would mark the entry free and end the table there.
        if (address == kFreeBreakpoint) return kBreakErrRegister;
        if (b.rangeEnd < address) return kBreakErrRegister;
        b.address = address;
        // From the last register to its last byte, as the lookup compares bytes: 16-bit 400--404
        // ends at 405h. The alignment test above keeps this from wrapping.
        b.rangeEnd += size - 1;
    } else if (bits) {
        const uint32_t widthBits = kBitsPerByte * size;
        if (high >= widthBits || low > high) return kBreakErrMask;
        const uint32_t fieldBits = high - low + 1;
        // A full 32-bit field is separate for the same reason as in WidthMask.
        const uint32_t field = fieldBits == 32 ? 0xFFFFFFFFu : ((1u << fieldBits) - 1);
        // The match value counts from the field's own bit 0, so bits 7:4 take 0 to Fh.
        if (b.match && b.matchValue > field) return kBreakErrMatch;
        // Widened to the aligned word, which the check compares.
        b.address = address & ~3u;
        // reg[402-b7:4] has lane 16 and field Fh, which gives word 400h, mask 00F00000h and shift
        // 20.
        b.mask = (field << low) << lane;
        b.shift = low + lane;
    } else {
        if (b.match && b.matchValue > WidthMask(size)) return kBreakErrMatch;
        b.address = address & ~3u;
        b.mask = WidthMask(size) << lane;
        b.shift = lane;
    }
    *entry = b;
    return 0;
}

// Fills the table from the front without gaps, which FindBreakpointHit relies on. A duplicate
// takes a slot of its own.
bool AddEntry(const Breakpoint& entry) {
    for (Breakpoint& slot : gBreakpoints.entries)
        if (slot.address == kFreeBreakpoint) {
            slot = entry;
            return true;
        }
    return false;
}

// `format` must hold exactly one conversion for an unsigned long, and the result must fit 64
// bytes.
void Print(const char* format, unsigned long value) {
    char text[64];
    snprintf(text, sizeof text, format, value);
    ConsoleWriteText(text);
}

// The input has ended (or Ctrl-C asks the command to stop): nothing can
// answer, so TESK goes on as after R.
bool NoOneToAnswer(int key) {
    // An Escape typed while input goes on is no answer and only rings the bell in Prompt.
    return key == kKeyEscape && (ConsoleNoMoreKeys() || InterruptPending());
}

// A null `entry` means step mode, which has no breakpoint to describe.
void Prompt(uint32_t reg, const Breakpoint* entry) {
    Print("\nCurrent Register: %04lX\n", reg);
    if (entry) {
        char text[64];
        snprintf(text, sizeof text, "%s %s break: Reg: %04lX ",
                 entry->timing == kBreakAfter ? "After" : "Before",
                 entry->access == kBreakWrite ? "write" : "read",
                 static_cast<unsigned long>(entry->address));
        ConsoleWriteText(text);
        if (entry->range) {
            Print("- %04lX\n", entry->rangeEnd);
        } else {
            Print("Mask: %04lX", entry->mask);
            if (entry->match)
                Print(" Value: %04lX\n", entry->matchValue);
            else
                ConsoleWriteText("\n");
        }
    }
    ConsoleWriteText("Command: ");
    // Output that no longer reaches anyone (a closed pipe) leaves no one
    // to answer either, though the keyboard may stay open.
    ConsoleFlush();
    if (ConsoleNoMoreKeys() || ConsoleOutputFailed()) {
        // Left on, step mode would come back here at every further access.
        gBreakpoints.singleStep = false;
        ConsoleWriteText("\n\n");
        return;
    }
    for (;;) {
        int key = WaitKey();
        if (key == kKeyFunction || key == kKeyExtended) {
            // These keys arrive as two codes. The second is taken here, or it could pass for a
            // command letter; -1 matches no case and rings the bell.
            WaitKey();
            key = -1;
        }
        if (NoOneToAnswer(key)) {
            gBreakpoints.singleStep = false;
            ConsoleWriteText("\n\n");
            return;
        }
        switch (key) {
        case '?':
            ConsoleWriteText("\nS - step mode");
            ConsoleWriteText("\nR - run until next breakpoint\n");
            ConsoleWriteText("\nCommand: ");
            break;
        case 'r':
        case 'R':
            // Only step mode ends; the entries of the table go on stopping.
            gBreakpoints.singleStep = false;
            ConsoleWriteText("r\n");
            ConsoleWriteText("\n");
            return;
        case 's':
        case 'S':
            gBreakpoints.singleStep = true;
            ConsoleWriteText("s\n");
            ConsoleWriteText("\n");
            return;
        default:
            ConsoleWriteText("\a");
        }
    }
}

} // namespace

// Step mode ends as well, since it is part of the state replaced here.
void halClearBreakpoints() {
    gBreakpoints = BreakpointState{};
    gHalBreakpointsOn = false;
}

// Adds to the entries already in the table. On an error the items before the bad one stay in it,
// and the code goes to halSetLastError.
bool halSetBreakpoints(const char* list) {
    std::string text(list);
    for (char& c : text)
        c = Lower(c);
    size_t start = 0;
    // A start equal to the size is one last empty item, as after a closing ";", and is skipped.
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(start, end - start);
        start = end + 1;
        if (item.empty()) continue;
        Breakpoint entry;
        uint32_t error = ParseEntry(item.c_str(), &entry);
        if (error == 0 && !AddEntry(entry)) error = kBreakErrFull;
        if (error != 0) {
            halSetLastError(error);
            return false;
        }
    }
    gHalBreakpointsOn = true;
    return true;
}

const Breakpoint* FindBreakpointHit(uint32_t reg, uint32_t size, uint32_t access, uint32_t timing,
                                    uint32_t value) {
    // Brings the access into the form of the entries: a 16-bit value 1254h at 402h becomes word
    // 400h, bytes FFFF0000h and value 12540000h.
    const uint32_t word = size == 4 ? reg : reg & ~3u;
    const uint32_t lane = LaneShift(reg, size);
    const uint32_t bytes = WidthMask(size) << lane;
    const uint32_t shifted = value << lane;
    for (const Breakpoint& entry : gBreakpoints.entries) {
        if (entry.address == kFreeBreakpoint) break;
        if (entry.timing != timing) continue;
        // A read-modify-write access hits read and write entries alike.
        if (access != kBreakReadModifyWrite && entry.access != access) continue;
        if (entry.range) {
            // True when any byte overlaps: a 32-bit access at 400h covers 400h to 403h and hits a
            // range that starts at 402h.
            if (reg <= entry.rangeEnd && reg + size - 1 >= entry.address) return &entry;
            continue;
        }
        // The access must touch a watched byte: an 8-bit access at 401h misses a mask of FFh in
        // word 400h.
        if (entry.address != word || (bytes & entry.mask) == 0) continue;
        // With bits 7:4 of 402h and match 5, both sides are 00500000h for the value 1254h, so it
        // hits.
        if (!entry.match || (shifted & entry.mask) == (entry.matchValue << entry.shift))
            return &entry;
    }
    return nullptr;
}

void halCheckBreakpoint(uint32_t reg, uint32_t size, uint32_t access, uint32_t timing,
                        uint32_t value) {
    // Comes first, so an access prompts at most once, and in step mode without naming an entry
    // that would also match.
    if (gBreakpoints.singleStep) {
        Prompt(reg, nullptr);
        return;
    }
    if (const Breakpoint* hit = FindBreakpointHit(reg, size, access, timing, value))
        Prompt(reg, hit);
}
