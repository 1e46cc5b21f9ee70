// The value record shared by expressions, variables, tokens and command
// results, the number-literal syntax and the small text helpers built on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

constexpr int kExprTextSize = 256; // at most 255 characters and a NUL

struct ExprValue {
    uint8_t isText = 0;
    uint32_t number = 0;
    char text[kExprTextSize] = {};
};

// A value about to be written, with only its head cleared: every evaluation
// and command writes all of the text it produces, so a value made round after
// round does not fill the 256-byte buffer.
class ScratchValue {
  public:
    ScratchValue() {
        ExprValue& v = value();
        v.isText = 0;
        v.number = 0;
        v.text[0] = '\0';
    }
    ScratchValue(const ScratchValue&) = delete;
    ScratchValue& operator=(const ScratchValue&) = delete;
    ExprValue& value() { return *std::launder(reinterpret_cast<ExprValue*>(storage_)); }

  private:
    alignas(ExprValue) unsigned char storage_[sizeof(ExprValue)];
};

// Truth rule: a number is true when not 0, a text when not empty.
bool IsTrue(const ExprValue& value);
void SetNumber(ExprValue* value, uint32_t number);
// Stores `text` (cut at 255 characters) and marks the value as text.
void SetText(ExprValue* value, const char* text, size_t length);
void SetText(ExprValue* value, const char* text);

constexpr int kDefaultRadix = 16;

bool IsValidInRadix(const char* text, int length, int radix);
bool IsNumberLiteral(const char* text, int length, int defaultRadix, int* radix);
// length 0 reads up to the terminator.
uint32_t ParseUnsigned(const char* text, int length, int radix);
// True, with the value, when all `length` characters are hexadecimal digits
// (a literal in the default radix without its suffix).
bool ParseHexDigits(const char* text, int length, uint32_t* value);
char* FormatNumber(char* buffer, uint32_t value, int radix, int width);
char* AppendNumber(char* buffer, uint32_t value, int radix, int width);

uint32_t FrequencyFromText(const char* text, uint32_t defaultMultiplier);
const char* FrequencyToText(uint32_t hz);

// The numeric-argument parser falls back to this when a text is not a plain
// literal: evaluate `text` as an expression in the current scope, 0 and the
// number on success, non-zero for an error or a text result.
using NumericFallback = int (*)(const char* text, uint32_t* value);
void SetNumericFallback(NumericFallback fallback);

int ParseNumericArgument(const char* text, int defaultRadix, uint32_t* value);
constexpr int kMaxValueList = 128;
int ParseValueList(uint32_t values[kMaxValueList], int* count, int defaultRadix, int first,
                   int argc, char** argv);
int ParseColorArgument(const char* text, int defaultRadix, uint32_t* color, int* kind);

// Radix of a number's suffix letter ("h" 16, "t" 10, "o" 8, "i" 2), or 0.
constexpr int SuffixRadix(char c) {
    switch (c) {
    case 'h':
    case 'H':
        return 16;
    case 't':
    case 'T':
        return 10;
    case 'o':
    case 'O':
        return 8;
    case 'i':
    case 'I':
        return 2;
    default:
        return 0;
    }
}

int CommandSuffixStart(const char* word);
int WidthFromSuffix(char first, int defaultWidth);

// TempTextRing: 24 scratch texts; one stays valid for 23 further requests.
constexpr int kTempTextCount = 24;
constexpr size_t kTempTextSize = 512;
char* NextTempText();
char* NextTempTextOfSize(size_t size);
void ResetTempTextRing();

size_t ExpandEscapes(char* text);
int CompareNoCaseN(const char* a, const char* b, size_t n);
// Position of `needle` in `text` ignoring case, or -1.
long FindTextNoCase(const char* text, const char* needle);
char* TruncateWithEllipsis(char* buffer, const char* text, size_t width);
size_t WrapPosition(const char* text, size_t width);
char* PrependText(char* buffer, const char* text);
void MaskBounds(uint32_t mask, int* low, int* high);
uint16_t SwapBytes16(uint32_t value);
uint32_t SwapBytes32(uint32_t value);
const char* FormatColumn(int width, const char* suffix, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
