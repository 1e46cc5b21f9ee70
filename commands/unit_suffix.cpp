/*
 * Turns the size suffix of a command word into bytes, and prints usage lines from the same word
 * without it.
 */
#include "commands/unit_suffix.h"

#include "expr/values.h"
#include "shell/output.h"

bool ParseUnitSuffix(const char* word, int* unit) {
    const char* suffix = word + CommandSuffixStart(word);
    if (*suffix == '\0') return true;
    // Lets only texts that start with a digit through to the numeric parser.
    if (*suffix < '0' || *suffix > '9') return false;
    uint32_t bits = 0;
    if (ParseNumericArgument(suffix, 10, &bits) != 0 || bits == 0 || bits % 8 != 0) return false;
    *unit = static_cast<int>(bits / 8);
    return true;
}

bool PrintSizeVariantUsage(const char* word, const char* tail) {
    const int n = CommandSuffixStart(word);
    // Width and precision are both n, so exactly the first n characters appear.
    return LogMessage(kClassOut, " %*.*s   %s\n", n, n, word, tail) &&
           LogMessage(kClassOut, " %*.*s8  %s\n", n, n, word, tail) &&
           LogMessage(kClassOut, " %*.*s16 %s\n", n, n, word, tail) &&
           LogMessage(kClassOut, " %*.*s32 %s\n\n", n, n, word, tail);
}
