#include "shell/arguments.h"

#include <cstring>

#include "expr/values.h"
#include "shell/output.h"
#include "shell/text.h"

bool ParseUnitSuffix(const char* word, int* unit) {
    const char* suffix = word + CommandSuffixStart(word);
    if (*suffix == '\0') return true;
    if (*suffix < '0' || *suffix > '9') return false;
    uint32_t bits = 0;
    if (ParseNumericArgument(suffix, 10, &bits) != 0 || bits == 0 || bits % 8 != 0) return false;
    *unit = static_cast<int>(bits / 8);
    return true;
}

bool ParseCommandUnit(const char* word, int fallback, int* unit) {
    *unit = fallback;
    return ParseUnitSuffix(word, unit) || BadCommandWord(word);
}

bool PrintSizeVariantUsage(const char* word, const char* tail) {
    const int n = CommandSuffixStart(word);
    return LogMessage(kClassOut, " %*.*s   %s\n", n, n, word, tail) &&
           LogMessage(kClassOut, " %*.*s8  %s\n", n, n, word, tail) &&
           LogMessage(kClassOut, " %*.*s16 %s\n", n, n, word, tail) &&
           LogMessage(kClassOut, " %*.*s32 %s\n\n", n, n, word, tail);
}

bool ParseStartAddress(const char* text, uint32_t next, int64_t length, uint32_t* start) {
    if (text[0] == '\0') {
        *start = next;
        return true;
    }
    if (strcmp(text, ".") == 0 || strcmp(text, "..") == 0) {
        const int64_t back = text[1] == '.' ? 2 * length : length;
        const int64_t address = static_cast<int64_t>(next) - back;
        *start = address < 0 ? 0 : static_cast<uint32_t>(address);
        return true;
    }
    return ParseNumericArgument(text, 16, start) == 0;
}

bool ParseEndOrLength(const char* text, uint32_t start, int unit, uint32_t rememberedLength,
                      uint32_t* length) {
    if (text[0] == '\0' || text[0] == '.') {
        *length = rememberedLength;
        return true;
    }
    uint64_t bytes = 0;
    if (text[0] == 'L' || text[0] == 'l') {
        uint32_t units = 0;
        if (ParseNumericArgument(text + 1, 16, &units) != 0) return false;
        bytes = static_cast<uint64_t>(units) * static_cast<uint64_t>(unit);
    } else {
        uint32_t end = 0;
        if (ParseNumericArgument(text, 16, &end) != 0 || end < start) return false;
        bytes = static_cast<uint64_t>(end) + static_cast<uint64_t>(unit) - start;
    }
    if (bytes > UINT32_MAX) return false;
    *length = static_cast<uint32_t>(bytes);
    return true;
}

bool ParseOnOff(const char* text, bool* on) {
    if (EqualNoCase(text, "ON")) {
        *on = true;
        return true;
    }
    if (EqualNoCase(text, "OFF")) {
        *on = false;
        return true;
    }
    return false;
}

namespace {

// The text after NAME= or NAME: when `arg` starts with the name `name` of
// `length` characters, else null.
const char* ValueAfter(const char* arg, const char* name, size_t length) {
    if (strlen(arg) <= length || !EqualNoCase(arg, length, name, length)) return nullptr;
    return arg[length] == '=' || arg[length] == ':' ? arg + length + 1 : nullptr;
}

// For a Flag row: `arg` is one of its names as a whole word. For the other
// kinds: the text after one of its names and "=" or ":". Else null.
const char* MatchRow(const char* arg, const OptionRow& row) {
    const size_t argLength = strlen(arg);
    for (const char* name = row.name; *name != '\0';) {
        const char* end = strchr(name, ';');
        const size_t length = end ? static_cast<size_t>(end - name) : strlen(name);
        if (row.kind == OptionKind::Flag) {
            if (EqualNoCase(arg, argLength, name, length)) return arg + argLength;
        } else if (const char* value = ValueAfter(arg, name, length)) {
            return value;
        }
        if (!end) break;
        name = end + 1;
    }
    return nullptr;
}

// False after the row's message.
bool ReadRow(const char* arg, const char* value, const OptionRow& row) {
    switch (row.kind) {
    case OptionKind::Decimal:
    case OptionKind::Number: {
        uint32_t n = 0;
        const int radix = row.kind == OptionKind::Decimal ? 10 : 16;
        if (ParseNumericArgument(value, radix, &n) != 0 || (row.check && !row.check(n)))
            return BadOptionValue(arg, row.what);
        if (row.number) *row.number = n;
        return true;
    }
    case OptionKind::OnOff: {
        bool on = false;
        if (!ParseOnOff(value, &on))
            return LogMessage(kClassErr, "ERROR: '%s' isn't valid.\n", arg);
        if (row.flag) *row.flag = on;
        return true;
    }
    case OptionKind::Flag:
        if (row.flag) *row.flag = true;
        return true;
    case OptionKind::Text:
        if (row.text) *row.text = value;
        return true;
    case OptionKind::Custom:
        return true;
    }
    return true;
}

} // namespace

const char* OptionValue(const char* arg, const char* name) {
    return ValueAfter(arg, name, strlen(name));
}

bool IsOptionWord(const char* arg) {
    return arg[0] != '\0' && (arg[1] == '=' || arg[1] == ':');
}

OptionResult ParseOption(const char* arg, const OptionRow* rows, size_t count, void* context) {
    for (size_t i = 0; i < count; ++i) {
        const OptionRow& row = rows[i];
        if (!row.active || !row.name) continue;
        const char* value = MatchRow(arg, row);
        if (!value) continue;
        if (!ReadRow(arg, value, row)) return OptionResult::Failed;
        if (row.given) *row.given = true;
        if (row.hook && !row.hook(row, context, arg, value)) return OptionResult::Failed;
        return OptionResult::Taken;
    }
    return OptionResult::None;
}

bool BadCommandWord(const char* word) {
    return LogMessage(kClassErr, "ERROR: '%s' isn't a valid command.\n", word);
}

bool BadStartAddress(const char* text) {
    return LogMessage(kClassErr, "ERROR: '%s' isn't a valid start address.\n", text);
}

bool BadEndOrLength(const char* text) {
    return LogMessage(kClassErr, "ERROR: '%s' isn't a valid end address or length.\n", text);
}

bool BadOptionValue(const char* arg, const char* what) {
    return LogMessage(kClassErr, "ERROR: '%s' isn't valid for %s.\n", arg, what);
}

bool NoMemory() {
    return LogMessage(kClassErr, "ERROR: cannot allocate enough CPU memory.\n");
}
