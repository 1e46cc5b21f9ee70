#include "expr/values.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "shell/text.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Digit values of the characters: 0-15 for 0-9, a-f and A-F, 16 for all others.
struct DigitTable {
    // The filler 16 is not below any radix up to 16, so one comparison in DigitValue rejects both
    // non-digits and digits too large for the radix.
    unsigned char value[256];
    constexpr DigitTable() : value() {
        for (int c = 0; c < 256; ++c)
            value[c] = 16;
        for (int c = '0'; c <= '9'; ++c)
            value[c] = static_cast<unsigned char>(c - '0');
        for (int c = 'a'; c <= 'f'; ++c)
            value[c] = static_cast<unsigned char>(c - 'a' + 10);
        for (int c = 'A'; c <= 'F'; ++c)
            value[c] = static_cast<unsigned char>(c - 'A' + 10);
    }
};
constexpr DigitTable kDigits;

// Value of `c` as a digit of `radix`, or -1.
int DigitValue(char c, int radix) {
    const int digit = kDigits.value[static_cast<unsigned char>(c)];
    return digit < radix ? digit : -1;
}

// Null until SetNumericFallback is called; until then only literals are accepted.
NumericFallback gNumericFallback = nullptr;

struct TempText {
    std::unique_ptr<char[]> data;
    size_t size = 0;
};

// The scratch ring; the unique_ptrs free every buffer at exit.
struct TempTextRing {
    TempText slot[kTempTextCount];
    // The slot handed out next, which is also the one whose text is the oldest.
    int next = 0;
};

TempTextRing gTempRing;

} // namespace

bool IsTrue(const ExprValue& value) {
    // Any non-empty text counts as true, even "0".
    return value.isText ? value.text[0] != '\0' : value.number != 0;
}

void SetNumber(ExprValue* value, uint32_t number) {
    value->isText = 0;
    value->number = number;
    // Clearing the text leaves nothing stale behind for code that reads it without checking
    // isText.
    value->text[0] = '\0';
}

void SetText(ExprValue* value, const char* text, size_t length) {
    // Longer text is cut so that the terminator still fits; the caller is not told.
    if (length > kExprTextSize - 1) length = kExprTextSize - 1;
    memmove(value->text, text, length); // the source may lie inside value->text
    value->text[length] = '\0';
    value->isText = 1;
    value->number = 0;
}

void SetText(ExprValue* value, const char* text) {
    SetText(value, text, strlen(text));
}

bool IsValidInRadix(const char* text, int length, int radix) {
    for (int i = 0; i < length; ++i) {
        if (DigitValue(text[i], radix) >= 0) continue;
        // A suffix counts only as the last character and only if it names this very radix. None of
        // the suffix letters is a hex digit, so no character is ambiguous. Empty text passes.
        if (i == length - 1 && SuffixRadix(text[i]) == radix) continue;
        return false;
    }
    return true;
}

bool IsNumberLiteral(const char* text, int length, int defaultRadix, int* radix) {
    // The default radix wins, and the suffix is tried only if that fails. With default 16, "10" is
    // sixteen, while "10t" fails as hex and is accepted with radix 10.
    if (IsValidInRadix(text, length, defaultRadix)) {
        *radix = defaultRadix;
        return true;
    }
    if (length >= 2) {
        const int suffix = SuffixRadix(text[length - 1]);
        if (suffix && IsValidInRadix(text, length, suffix)) {
            *radix = suffix;
            return true;
        }
    }
    return false;
}

uint32_t ParseUnsigned(const char* text, int length, int radix) {
    uint32_t value = 0;
    // A length of 0 means up to the terminator. Parsing stops at the first character that is no
    // digit, which is how a suffix is skipped; values beyond 32 bits wrap around.
    for (int i = 0; (length == 0 || i < length) && text[i] != '\0'; ++i) {
        const int digit = DigitValue(text[i], radix);
        if (digit < 0) break;
        value = value * static_cast<uint32_t>(radix) + static_cast<uint32_t>(digit);
    }
    return value;
}

// Accepts no suffix and leaves *value alone on failure. Empty text gives 0, and of more than eight
// digits the last eight remain.
bool ParseHexDigits(const char* text, int length, uint32_t* value) {
    uint32_t number = 0;
    for (int i = 0; i < length; ++i) {
        const uint32_t digit = kDigits.value[static_cast<unsigned char>(text[i])];
        if (digit > 15) return false;
        number = number * 16 + digit;
    }
    *value = number;
    return true;
}

char* FormatNumber(char* buffer, uint32_t value, int radix, int width) {
    // A negative width passed to "%0*" would mean left alignment, so it is treated as no padding.
    if (width < 0) width = 0;
    switch (radix) {
    case 10:
        sprintf(buffer, "%0*u", width, value);
        break;
    case 8:
        sprintf(buffer, "%0*o", width, value);
        break;
    case 2: {
        char* out = buffer;
        // Widths beyond 32 bits are filled with zeros, as in the other radices.
        for (int i = width; i > 32; --i)
            *out++ = '0';
        int top = 31;
        // Skips leading zeros down to the requested width. Value 5 with width 4 stops at bit 3 and
        // prints "0101"; with width 0 it prints "101".
        while (top >= 0 && !(value >> top & 1u) && top > width - 1)
            --top;
        // Zero with no width leaves no bit to print, so a single "0" is written.
        if (top < 0)
            *out++ = '0';
        else
            for (int bit = top; bit >= 0; --bit)
                *out++ = (value >> bit & 1u) ? '1' : '0';
        *out = '\0';
        break;
    }
    default:
        sprintf(buffer, "%0*X", width, value);
        break;
    }
    return buffer;
}

char* AppendNumber(char* buffer, uint32_t value, int radix, int width) {
    // The caller's buffer must have room for the digits, as no size is passed.
    FormatNumber(buffer + strlen(buffer), value, radix, width);
    return buffer;
}

uint32_t FrequencyFromText(const char* text, uint32_t defaultMultiplier) {
    uint32_t multiplier = defaultMultiplier;
    uint32_t integer = 0;
    uint32_t fraction = 0; // thousandths
    uint32_t weight = 0;   // weight of the next fraction digit; 0 before a "."
    bool inFraction = false;
    const char* p = text;
    while (IsBlank(*p))
        ++p;
    for (;; ++p) {
        if (*p >= '0' && *p <= '9') {
            const uint32_t digit = static_cast<uint32_t>(*p - '0');
            if (!inFraction) {
                integer = integer * 10 + digit;
            } else {
                // Weights run 100, 10, 1 and then 0, so digits after the third add nothing.
                fraction += digit * weight;
                weight /= 10;
            }
            continue;
        }
        if (*p == '.') {
            if (!inFraction) {
                inFraction = true;
                weight = 100;
            }
            continue;
        }
        // At most one blank may separate number and unit. An unknown or absent unit keeps the
        // default multiplier.
        const char* unit = IsBlank(*p) ? p + 1 : p;
        if (unit[0] != '\0') {
            const char a = Lower(unit[0]);
            const char b = Lower(unit[1]);
            if (a == 'h' && b == 'z')
                multiplier = 1;
            else if (a == 'k' && b == 'h')
                multiplier = 1000;
            else if (a == 'm' && b == 'h')
                multiplier = 1000000;
        }
        break;
    }
    // The fraction is in thousandths, hence multiplier / 1000: "14.318 MHz" gives 14 * 1000000 +
    // 318 * 1000 = 14318000. With a multiplier of 1 the fraction is dropped.
    if (multiplier > 1) return integer * multiplier + fraction * (multiplier / 1000);
    return integer * multiplier;
}

const char* FrequencyToText(uint32_t hz) {
    char* text = NextTempText();
    // The limits are exclusive and the digits are cut, not rounded: 100000 prints as "100.000
    // KHz", 100001 as "0.100 MHz".
    if (hz > 100000)
        snprintf(text, kTempTextSize, "%u.%03u MHz", hz / 1000000, (hz / 1000) % 1000);
    else if (hz > 1000)
        snprintf(text, kTempTextSize, "%u.%03u KHz", hz / 1000, hz % 1000);
    else
        snprintf(text, kTempTextSize, "%u Hz", hz);
    return text;
}

void SetNumericFallback(NumericFallback fallback) {
    gNumericFallback = fallback;
}

int ParseNumericArgument(const char* text, int defaultRadix, uint32_t* value) {
    const int length = static_cast<int>(strlen(text));
    int radix = 0;
    // Literals take precedence, so with radix 16 a name such as "face" is a number and never
    // reaches the fallback.
    if (IsNumberLiteral(text, length, defaultRadix, &radix)) {
        *value = ParseUnsigned(text, length, radix);
        return 0;
    }
    if (!gNumericFallback) return 1;
    uint32_t number = 0;
    if (gNumericFallback(text, &number) != 0) return 1;
    *value = number;
    return 0;
}

int ParseValueList(uint32_t values[kMaxValueList], int* count, int defaultRadix, int first,
                   int argc, char** argv) {
    *count = 0;
    // Returns 0 for success or the index of the offending argument, so first should be at least 1
    // to keep the two apart. Arguments beyond a full list are not examined.
    for (int index = first; index < argc && *count < kMaxValueList; ++index) {
        const char* arg = argv[index];
        // A quoted argument contributes one value per character: "AB" in quotes appends 41h and
        // 42h.
        if (arg[0] == '"' || arg[0] == '\'') {
            const char quote = arg[0];
            const char* p = arg + 1;
            while (*p != '\0' && *p != quote) {
                char c = *p++;
                if (c == '\\' && *p != '\0') {
                    switch (*p++) {
                    case '0':
                        c = 0;
                        break;
                    case 'a':
                        c = 7;
                        break;
                    case 'b':
                        c = 8;
                        break;
                    case 'n':
                        c = 10;
                        break;
                    case 'r':
                        c = 13;
                        break;
                    case 't':
                        c = 9;
                        break;
                    default:
                        // Any other escaped character stands for itself, which allows the quote or
                        // a backslash inside the string.
                        c = p[-1];
                        break;
                    }
                }
                // Characters past the limit are dropped, but scanning goes on so that the closing
                // quote is still checked.
                if (*count < kMaxValueList) values[(*count)++] = static_cast<unsigned char>(c);
            }
            // The closing quote must exist and be the last character of the argument.
            if (*p != quote || p[1] != '\0') return index;
            continue;
        }
        uint32_t value = 0;
        if (ParseNumericArgument(arg, defaultRadix, &value) != 0) return index;
        values[(*count)++] = value;
    }
    return 0;
}

int ParseColorArgument(const char* text, int defaultRadix, uint32_t* color, int* kind) {
    int hexDigits = 0;
    // Counts over the whole text, commas included in the scan; more than six hex digits select
    // kind 1 unless a "Y" prefix forces kind 2.
    for (const char* p = text; *p; ++p)
        if (DigitValue(*p, 16) >= 0) ++hexDigits;
    const char* rest = text;
    bool yuv = false;
    if (*rest == 'R' || *rest == 'r') {
        ++rest;
    } else if (*rest == 'Y' || *rest == 'y') {
        ++rest;
        yuv = true;
    }
    *kind = yuv ? 2 : (hexDigits > 6 ? 1 : 0);
    if (!strchr(rest, ',')) return ParseNumericArgument(rest, defaultRadix, color) == 0 ? 0 : -1;
    uint32_t packed = 0;
    int components = 0;
    for (const char* start = rest;;) {
        const char* comma = strchr(start, ',');
        const size_t length = comma ? static_cast<size_t>(comma - start) : strlen(start);
        char component[kTempTextSize];
        if (length >= sizeof component) return -1;
        memcpy(component, start, length);
        component[length] = '\0';
        uint32_t value = 0;
        if (ParseNumericArgument(component, defaultRadix, &value) != 0) return -1;
        // Each component is cut to a byte and pushed in from the right, so "FF,80,0" in hex
        // becomes FF8000h. With four components the first ends up in the top byte.
        packed = (packed << 8) | (value & 0xFFu);
        ++components;
        if (!comma) break;
        start = comma + 1;
    }
    if (components < 3) return -1;
    *color = packed;
    return 0;
}

int CommandSuffixStart(const char* word) {
    int i = 0;
    // Stops at the first digit, blank or end: "reg16" gives 3.
    while (word[i] != '\0' && !IsBlank(word[i]) && !(word[i] >= '0' && word[i] <= '9'))
        ++i;
    return i;
}

// One character is enough to tell 16, 32 and 8 apart; anything else, including a null character,
// selects the default.
int WidthFromSuffix(char first, int defaultWidth) {
    switch (first) {
    case '1':
        return 16;
    case '3':
        return 32;
    case '8':
        return 8;
    default:
        return defaultWidth;
    }
}

char* NextTempText() {
    return NextTempTextOfSize(kTempTextSize);
}

char* NextTempTextOfSize(size_t size) {
    // Small requests are rounded up, so each slot holds at least the standard size and can serve
    // later standard requests without a new allocation.
    if (size < kTempTextSize) size = kTempTextSize;
    TempText& slot = gTempRing.slot[gTempRing.next];
    gTempRing.next = (gTempRing.next + 1) % kTempTextCount;
    // Oversized buffers shrink back to the standard size on a standard request.
    if (!slot.data || slot.size < size || (slot.size > kTempTextSize && size == kTempTextSize)) {
        slot.data = std::make_unique<char[]>(size);
        slot.size = size;
    }
    slot.data[0] = '\0';
    return slot.data.get();
}

// Frees the buffers at once, so every pointer handed out earlier becomes invalid.
void ResetTempTextRing() {
    for (TempText& slot : gTempRing.slot) {
        slot.data.reset();
        slot.size = 0;
    }
    gTempRing.next = 0;
}

// Works in place, which is possible because the output never gets longer than the input. An
// escaped zero puts a null character inside the text, so callers need the returned length instead
// of strlen.
size_t ExpandEscapes(char* text) {
    size_t out = 0;
    for (size_t in = 0; text[in] != '\0'; ++in) {
        char c = text[in];
        if (c == '\\') {
            c = text[++in];
            if (c == '\0') break; // a backslash at the very end is dropped
            switch (c) {
            case '0':
                c = '\0';
                break;
            case 'a':
                c = '\a';
                break;
            case 'b':
                c = '\b';
                break;
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 't':
                c = '\t';
                break;
            default:
                break;
            }
        }
        text[out++] = c;
    }
    text[out] = '\0';
    return out;
}

// Equal gives 0; otherwise -1 means that a ended first and 1 covers every other difference, so the
// result is no sort order.
int CompareNoCaseN(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const char ca = Lower(a[i]);
        const char cb = Lower(b[i]);
        if (ca == cb) {
            if (ca == '\0') return 0;
            continue;
        }
        return ca == '\0' ? -1 : 1;
    }
    return 0;
}

long FindTextNoCase(const char* text, const char* needle) {
    const size_t needleLength = strlen(needle);
    if (needleLength == 0) return 0;
    for (size_t i = 0; text[i] != '\0'; ++i) {
        size_t k = 0;
        // The terminator of text matches no needle character, so the comparison cannot run past
        // the end.
        while (k < needleLength && Lower(text[i + k]) == Lower(needle[k]))
            ++k;
        if (k == needleLength) return static_cast<long>(i);
    }
    return -1;
}

char* TruncateWithEllipsis(char* buffer, const char* text, size_t width) {
    const size_t length = strlen(text);
    if (length <= width) {
        // The terminator is moved along, and overlapping is allowed, so buffer and text may be the
        // same.
        memmove(buffer, text, length + 1);
        return buffer;
    }
    // Width counts the dots: a 10-character text at width 8 keeps 5 characters plus "...". Below 3
    // the dots are still written whole, so the buffer needs at least 4 bytes.
    const size_t keep = width >= 3 ? width - 3 : 0;
    memmove(buffer, text, keep);
    memcpy(buffer + keep, "...", 4);
    return buffer;
}

size_t WrapPosition(const char* text, size_t width) {
    const size_t length = strlen(text);
    size_t position = length < width ? length : width;
    const void* lineFeed = memchr(text, '\n', position);
    if (lineFeed) position = static_cast<size_t>(static_cast<const char*>(lineFeed) - text);
    if (length >= width) {
        size_t blank = width;
        // Searches backwards from index width itself, so a blank just behind a full line still
        // lets the line use its whole width. "hello world" at width 8 breaks at 5; without a blank
        // the break falls at width.
        for (size_t i = width + 1; i-- > 0;) {
            if (text[i] == ' ') {
                blank = i;
                break;
            }
        }
        // The earlier break wins, so a line feed in front of the blank ends the line first.
        if (blank < position) position = blank;
    }
    return position;
}

char* PrependText(char* buffer, const char* text) {
    const size_t length = strlen(text);
    // The old content, terminator included, has to move before the new text is copied over its
    // start. The buffer must have room for both.
    memmove(buffer + length, buffer, strlen(buffer) + 1);
    memmove(buffer, text, length);
    return buffer;
}

// Finds only the lowest run of ones: 1F30h gives 4 and 5, and the higher run is ignored. An empty
// mask yields -1 for both.
void MaskBounds(uint32_t mask, int* low, int* high) {
    if (mask == 0) {
        *low = -1;
        *high = -1;
        return;
    }
    int bit = 0;
    while (!(mask >> bit & 1u))
        ++bit;
    *low = bit;
    // The bound of 31 ends the run at the top bit and avoids a shift by 32.
    while (bit < 31 && (mask >> (bit + 1) & 1u))
        ++bit;
    *high = bit;
}

uint16_t SwapBytes16(uint32_t value) {
    // The upper half of the argument is discarded: 12345678h gives 7856h.
    return static_cast<uint16_t>(((value & 0xFFu) << 8) | ((value >> 8) & 0xFFu));
}

uint32_t SwapBytes32(uint32_t value) {
    return (value << 24) | ((value & 0xFF00u) << 8) | ((value >> 8) & 0xFF00u) | (value >> 24);
}

const char* FormatColumn(int width, const char* suffix, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // Measuring consumes an argument list, so the first pass works on a copy and the original
    // remains for the real formatting.
    va_copy(copy, args);
    const int formatted = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    const size_t messageLength = formatted > 0 ? static_cast<size_t>(formatted) : 0;
    const size_t suffixLength = strlen(suffix);
    const size_t fieldWidth = width > 0 ? static_cast<size_t>(width) : 0;
    const size_t length = messageLength + suffixLength;
    // The 3 extra bytes hold the two separating blanks and the terminator of an overlong column.
    char* text = NextTempTextOfSize((length > fieldWidth ? length : fieldWidth) + 3);
    vsnprintf(text, messageLength + 1, format, args);
    va_end(args);
    memcpy(text + messageLength, suffix, suffixLength + 1);
    // Text longer than the column gets two blanks so that it stays apart from what follows;
    // shorter text is padded. With width 10, a 4-character message and a 1-character suffix get 5
    // blanks.
    if (length > fieldWidth) {
        memcpy(text + length, "  ", 3);
    } else {
        memset(text + length, ' ', fieldWidth - length);
        text[fieldWidth] = '\0';
    }
    return text;
}
