// The argument rules every command family shares: the unit-size suffix of a
// command word, start address and end-or-length, NAME=value / NAME:value
// options read through a table of rows, ON/OFF words, and the bad-argument
// reports that go with them.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Positional arguments ---------------------------------------------------

// Argument `index`, or "" past the last one.
inline const char* Arg(int argc, char** argv, int index) {
    return index < argc ? argv[index] : "";
}

// ---- Unit size ----------------------------------------------------------------

// Reads the suffix of `word` (the characters from CommandSuffixStart on).
// No suffix leaves *unit as it is; a suffix must be a decimal number that is
// a nonzero multiple of 8 and sets *unit to that number divided by 8 (bytes).
// False for any other suffix, *unit unchanged.
bool ParseUnitSuffix(const char* word, int* unit);

// The command word's unit size in bytes from its suffix, `fallback` without
// one. False after BadCommandWord.
bool ParseCommandUnit(const char* word, int fallback, int* unit);

// Units of 2 and 4 bytes are accessed as 16- and 32-bit values, every other
// unit as 8-bit values.
constexpr int AccessBits(int unit) {
    return unit == 2 ? 16 : unit == 4 ? 32 : 8;
}

// The value kept by an access of `bits` bits.
constexpr uint32_t CutToBits(uint32_t value, int bits) {
    return bits >= 32 ? value : value & ((1u << bits) - 1);
}

// The four usage lines of a help text with size variants: " word   tail",
// " word8  tail", " word16 tail" and " word32 tail" and a blank line, where
// word is the command word as typed, cut before its suffix. False when the
// user stopped the output.
bool PrintSizeVariantUsage(const char* word, const char* tail);

// ---- Address ranges -----------------------------------------------------------

// Start address argument: "" is the remembered next address, "." that minus
// the remembered length, ".." minus twice the length (below 0 gives 0);
// anything else is a number or expression (hex). False when it does not parse.
bool ParseStartAddress(const char* text, uint32_t next, int64_t length, uint32_t* start);
// End-or-length argument, giving a length in bytes: "" or a text beginning
// with "." is the remembered length, "L" or "l" and a number (hex) counts
// units, anything else is an inclusive end address (hex). False when it does
// not parse, when the end lies below the start, or when the length does not
// fit 32 bits.
bool ParseEndOrLength(const char* text, uint32_t start, int unit, uint32_t rememberedLength,
                      uint32_t* length);

// ---- Words ----------------------------------------------------------------------

// ON or OFF, case ignored.
bool ParseOnOff(const char* text, bool* on);

// The value of the option word `arg` when it is NAME=value or NAME:value
// (name compared without case), else null.
const char* OptionValue(const char* arg, const char* name);
// Words whose second character is "=" or ":" are options, known or not.
bool IsOptionWord(const char* arg);

// ---- Option tables ------------------------------------------------------------

// What an option row reads:
//  Decimal  NAME=n, a number or expression read as decimal, into *number
//  Number   NAME=n, a number or expression read as hexadecimal, into *number
//  OnOff    NAME=ON|OFF into *flag
//  Flag     the bare word NAME; sets *flag
//  Text     NAME=text; *text points at the text (inside the argument)
//  Custom   NAME=text, read by the row's hook alone (into the row's fields
//           or the context)
enum class OptionKind { Decimal, Number, OnOff, Flag, Text, Custom };

struct OptionRow;

// A check of a number option's value: false makes it BadOptionValue.
using OptionCheck = bool (*)(uint32_t value);
// Runs once the row's field is set (for Custom: in its place) with the row,
// the parse's context, the whole argument and the text after the "=" or ":"
// ("" for a Flag). Seeing its row lets a hook shared by several tables reach
// the fields of the table at hand. False after its own message.
using OptionHook = bool (*)(const OptionRow& row, void* context, const char* arg,
                            const char* value);

// One option a command takes. Tables are built where they are used, so a
// row points straight at the field of the command's own argument record.
struct OptionRow {
    const char* name; // several spellings are separated by ";"
    OptionKind kind;
    const char* what = nullptr;  // what a number sets, for BadOptionValue
    uint32_t* number = nullptr;  // Decimal, Number
    bool* flag = nullptr;        // OnOff, Flag
    const char** text = nullptr; // Text
    bool* given = nullptr;       // set true whenever the option is taken
    OptionCheck check = nullptr; // Decimal, Number: the range the value must lie in
    OptionHook hook = nullptr;
    bool active = true; // false: the command at hand has no such option
};

enum class OptionResult {
    None,   // no row of the table names `arg`
    Taken,  // its field is set
    Failed, // after its message
};

// Reads `arg` with the first active row that names it. A number that does
// not parse or fails its check prints BadOptionValue; an OnOff value other
// than ON or OFF prints "ERROR: '%s' isn't valid.\n".
OptionResult ParseOption(const char* arg, const OptionRow* rows, size_t count,
                         void* context = nullptr);
template <size_t N>
OptionResult ParseOption(const char* arg, const OptionRow (&rows)[N], void* context = nullptr) {
    return ParseOption(arg, rows, N, context);
}

// Ranges rows often use.
constexpr bool NonZero(uint32_t value) {
    return value != 0;
}

// ---- Reports ------------------------------------------------------------------

// "ERROR: '%s' isn't a valid command.\n": a command word whose suffix is no
// unit size.
bool BadCommandWord(const char* word);
bool BadStartAddress(const char* text);
bool BadEndOrLength(const char* text);
// "ERROR: '%s' isn't valid for %s.\n" with the argument and what it sets.
bool BadOptionValue(const char* arg, const char* what);
// "ERROR: cannot allocate enough CPU memory.\n".
bool NoMemory();
