/*
 * Checks the helpers for values and text: number literals, formatting, frequencies, value lists,
 * colors, the ring of temporary texts and small string functions. Many tests walk a table of
 * inputs and expected results, with SCOPED_TRACE naming the failing row. The function set by
 * SetNumericFallback stays installed after a test, so tests that expect a bad number to fail clear
 * it first.
 */
#include "expr/values.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// radix and value count only in rows where literal is true.
struct LiteralCase {
    const char* text;
    int defaultRadix;
    bool literal;
    int radix;
    uint32_t value;
};

// A suffix overrides the default radix (t 10, h 16, o 8, i 2), so 44t, 2Ch, 54o and 101100i are
// all 44. Without one, a digit outside the default radix makes the text no literal. Values wrap at
// 32 bits: 4294967297 is 2^32 + 1 and gives 1. Empty text counts as 0.
TEST(NumberLiteralTest, RadixSuffixesAndDefaults) {
    const LiteralCase cases[] = {
        {"44t", 16, true, 10, 44},
        {"2Ch", 16, true, 16, 44},
        {"2ch", 16, true, 16, 44},
        {"2C", 16, true, 16, 44},
        {"54o", 16, true, 8, 44},
        {"54O", 16, true, 8, 44},
        {"101100i", 16, true, 2, 44},
        {"101100I", 10, true, 2, 44},
        {"12", 10, true, 10, 12},
        {"12h", 10, true, 16, 18},
        {"12t", 10, true, 10, 12},
        {"ABC", 16, true, 16, 0xABC},
        {"fFfFfFfF", 16, true, 16, 0xFFFFFFFF},
        {"100000000", 16, true, 16, 0}, // wraps modulo 2^32
        {"4294967297t", 16, true, 10, 1},
        {"", 16, true, 16, 0},
        {"1F", 10, false, 0, 0}, // left to the evaluator
        {"18o", 16, false, 0, 0},
        {"2i", 16, false, 0, 0},
        {"9", 8, false, 0, 0},
        {"0x10", 16, false, 0, 0},
        {"1h2", 16, false, 0, 0},
        {"zz", 16, false, 0, 0},
    };
    for (const LiteralCase& c : cases) {
        SCOPED_TRACE(c.text);
        int radix = 0;
        const int length = static_cast<int>(strlen(c.text));
        ASSERT_EQ(IsNumberLiteral(c.text, length, c.defaultRadix, &radix), c.literal);
        if (!c.literal) continue;
        EXPECT_EQ(radix, c.radix);
        EXPECT_EQ(ParseUnsigned(c.text, length, radix), c.value);
    }
}

// IsValidInRadix accepts a final suffix only if it belongs to the given radix. ParseUnsigned takes
// length 0 as no limit and stops at the first character that is no digit, so 129 in octal is 1 * 8
// + 2 = 10. ParseHexDigits instead refuses the span for one wrong character.
TEST(NumberLiteralTest, ValidityAndConversionRules) {
    EXPECT_TRUE(IsValidInRadix("", 0, 2));
    EXPECT_TRUE(IsValidInRadix("01", 2, 2));
    EXPECT_FALSE(IsValidInRadix("012", 3, 2));
    EXPECT_TRUE(IsValidInRadix("777o", 4, 8));
    EXPECT_FALSE(IsValidInRadix("77o7", 4, 8)); // suffix only as the last character
    EXPECT_FALSE(IsValidInRadix("12t", 3, 16));
    EXPECT_FALSE(IsValidInRadix("12h", 3, 10));
    EXPECT_TRUE(IsValidInRadix("89", 2, 10));
    EXPECT_FALSE(IsValidInRadix("1a", 2, 10));

    EXPECT_EQ(ParseUnsigned("2Ch", 0, 16), 44u); // the suffix ends the number
    EXPECT_EQ(ParseUnsigned("1234", 2, 10), 12u);
    EXPECT_EQ(ParseUnsigned("129", 0, 8), 10u);
    EXPECT_EQ(ParseUnsigned("xyz", 0, 16), 0u);

    uint32_t value = 0;
    EXPECT_TRUE(ParseHexDigits("1e0F", 4, &value));
    EXPECT_EQ(value, 0x1E0Fu);
    EXPECT_TRUE(ParseHexDigits("1e0Fxx", 4, &value)); // only the span counts
    EXPECT_FALSE(ParseHexDigits("1e0h", 4, &value));  // a suffix is no digit
    EXPECT_FALSE(ParseHexDigits("1 2", 3, &value));
}

// width is the least number of digits, not the size of the buffer.
struct FormatCase {
    uint32_t value;
    int radix;
    int width;
    const char* expected;
};

// Width pads with zeros but does not shorten: 3Fh keeps its six binary digits at width 3. It may
// exceed 32, so the buffer must hold the width plus a terminator.
TEST(FormatNumberTest, EveryRadix) {
    const FormatCase cases[] = {
        {0x3F, 2, 8, "00111111"},
        {0x3F, 2, 0, "111111"},
        {0x3F, 2, 3, "111111"},
        {0, 2, 0, "0"},
        {0, 2, 3, "000"},
        {0x80000000, 2, 0, "10000000000000000000000000000000"},
        {5, 2, 40, "0000000000000000000000000000000000000101"},
        {255, 10, 0, "255"},
        {255, 10, 5, "00255"},
        {0, 10, 0, "0"},
        {0xFFFFFFFF, 10, 0, "4294967295"},
        {255, 16, 0, "FF"},
        {255, 16, 4, "00FF"},
        {8, 8, 0, "10"},
        {8, 8, 4, "0010"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.expected);
        char buffer[64];
        EXPECT_STREQ(FormatNumber(buffer, c.value, c.radix, c.width), c.expected);
    }
    char buffer[32] = "x=";
    EXPECT_STREQ(AppendNumber(buffer, 0x1E0, 16, 0), "x=1E0");
}

// The multiplier applies only where no unit is recognised, as for 27 or 12 xx. A unit in the text
// wins, so 3.5 Hz ignores the 1000. Three decimals count: 1.2345 MHz is 1000000 + 234 * 1000.
TEST(FrequencyTest, FromText) {
    const struct {
        const char* text;
        uint32_t multiplier;
        uint32_t hz;
    } cases[] = {
        {"27.000 MHz", 1, 27000000},
        {"27.5 MHz", 1, 27500000},
        {"1.2345 MHz", 1, 1234000},
        {"40KHz", 1, 40000},
        {"40 khz", 1, 40000},
        {"3.5 Hz", 1000, 3},
        {"27", 1000000, 27000000},
        {"27.5", 1000000, 27500000},
        {"  100hz", 1000, 100},
        {"12 xx", 1000, 12000},
        {"12  MHz", 1, 12}, // the unit must follow at most one blank
        {"", 1000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FrequencyFromText(c.text, c.multiplier), c.hz);
    }
}

// Both limits are exclusive: 100000 is still shown in KHz and 1000 in Hz. Decimals past the third
// are cut, so 100001 gives 0.100 MHz.
TEST(FrequencyTest, ToText) {
    const struct {
        uint32_t hz;
        const char* text;
    } cases[] = {
        {150000, "0.150 MHz"}, {27000000, "27.000 MHz"},
        {100001, "0.100 MHz"}, {100000, "100.000 KHz"},
        {1001, "1.001 KHz"},   {1000, "1000 Hz"},
        {0, "0 Hz"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(FrequencyToText(c.hz), c.text);
}

// Plays the part start-up gives the evaluator: accepts "1F" and "1+1".
int FakeFallback(const char* text, uint32_t* value) {
    if (strcmp(text, "1F") == 0) {
        *value = 31;
        return 0;
    }
    if (strcmp(text, "1+1") == 0) {
        *value = 2;
        return 0;
    }
    // Leaves *value untouched, which the nope case below depends on.
    return 1;
}

// 1F is no literal in radix 10, so it fails without a fallback and gives 31 with one. The 7 shows
// that a failed parse leaves the caller's value alone.
TEST(NumericArgumentTest, LiteralsAndFallback) {
    SetNumericFallback(nullptr);
    uint32_t value = 0;
    EXPECT_EQ(ParseNumericArgument("12", 10, &value), 0);
    EXPECT_EQ(value, 12u);
    EXPECT_EQ(ParseNumericArgument("12h", 10, &value), 0);
    EXPECT_EQ(value, 18u);
    EXPECT_EQ(ParseNumericArgument("", 10, &value), 0);
    EXPECT_EQ(value, 0u);
    value = 7;
    EXPECT_NE(ParseNumericArgument("1F", 10, &value), 0); // no fallback installed
    EXPECT_EQ(value, 7u);

    SetNumericFallback(FakeFallback);
    EXPECT_EQ(ParseNumericArgument("1F", 10, &value), 0);
    EXPECT_EQ(value, 31u);
    EXPECT_EQ(ParseNumericArgument("1+1", 16, &value), 0);
    EXPECT_EQ(value, 2u);
    value = 7;
    EXPECT_NE(ParseNumericArgument("nope", 16, &value), 0);
    EXPECT_EQ(value, 7u);
    SetNumericFallback(nullptr);
}

// result is 0 or the argv index of the failing argument; values lists what was collected up to
// then.
struct ValueListCase {
    std::vector<std::string> args; // from index 1
    int result;
    std::vector<uint32_t> values;
};

// A quoted argument yields one value per character after escapes, and the other kind of quote is
// ordinary inside it. Characters are stored before the closing quote is checked, so 'AB'x and the
// unclosed 'AB fail yet leave 41h and 42h in the list.
TEST(ValueListTest, QuotesEscapesAndErrors) {
    const ValueListCase cases[] = {
        {{"'AB'", "5"}, 0, {0x41, 0x42, 5}},
        {{"\"a\\nb\"", "10"}, 0, {0x61, 0x0A, 0x62, 0x10}},
        {{"'a\\'b'"}, 0, {0x61, 0x27, 0x62}},
        {{"'\\0\\a\\b\\r\\t\\q'"}, 0, {0, 7, 8, 13, 9, 'q'}},
        {{"\"it's\""}, 0, {'i', 't', '\'', 's'}},
        {{"''", "1"}, 0, {1}},
        {{"1", "'AB'x", "2"}, 2, {1, 0x41, 0x42}},
        {{"'AB", "2"}, 1, {0x41, 0x42}},
        {{"1", "zz", "2"}, 2, {1}},
    };
    SetNumericFallback(nullptr);
    for (const ValueListCase& c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> storage = {"cmd"};
        storage.insert(storage.end(), c.args.begin(), c.args.end());
        // argv points into storage, which must not grow from here on or the pointers would dangle.
        std::vector<char*> argv;
        for (std::string& s : storage)
            argv.push_back(s.data());
        uint32_t values[kMaxValueList] = {};
        int count = -1;
        EXPECT_EQ(ParseValueList(values, &count, 16, 1, static_cast<int>(argv.size()), argv.data()),
                  c.result);
        EXPECT_EQ(std::vector<uint32_t>(values, values + count), c.values);
    }
}

// Reaching kMaxValueList is no error: the surplus is dropped and the result stays 0. The second
// call meets the limit inside a quoted text and still fills the last slot.
TEST(ValueListTest, StopsAt128Values) {
    std::vector<std::string> storage(200, "7");
    storage.push_back("'" + std::string(300, 'x') + "'");
    std::vector<char*> argv;
    for (std::string& s : storage)
        argv.push_back(s.data());
    uint32_t values[kMaxValueList] = {};
    int count = 0;
    EXPECT_EQ(ParseValueList(values, &count, 16, 0, static_cast<int>(argv.size()), argv.data()), 0);
    EXPECT_EQ(count, kMaxValueList);

    std::string quoted = "'" + std::string(300, 'y') + "'";
    char* one[] = {quoted.data()};
    EXPECT_EQ(ParseValueList(values, &count, 16, 0, 1, one), 0);
    EXPECT_EQ(count, kMaxValueList);
    EXPECT_EQ(values[kMaxValueList - 1], static_cast<uint32_t>('y'));
}

// Three components pack as first << 16, second << 8 and third. R gives kind 0 and Y kind 2; Y also
// takes a single number, while two components are refused. Without a letter, 123456 gives kind 0
// and 1234567, which needs more than 24 bits, kind 1.
TEST(ColorArgumentTest, KindsAndComponents) {
    const struct {
        const char* text;
        int result;
        uint32_t color;
        int kind;
    } cases[] = {
        {"R255t,0,0", 0, 0xFF0000, 0},
        {"r1,2,3", 0, 0x010203, 0},
        {"Y10,20,30", 0, 0x102030, 2},
        {"y123", 0, 0x123, 2},
        {"123456", 0, 0x123456, 0},
        {"1234567", 0, 0x1234567, 1},
        {"R1FF,2,3", 0, 0xFF0203, 0}, // each component keeps its low byte
        {"R1,2", -1, 0, 0},
        {"R1,zz,3", -1, 0, 0},
        {"Rzz", -1, 0, 0},
    };
    SetNumericFallback(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t color = 0;
        int kind = -1;
        ASSERT_EQ(ParseColorArgument(c.text, 16, &color, &kind), c.result);
        if (c.result == 0) {
            EXPECT_EQ(color, c.color);
            EXPECT_EQ(kind, c.kind);
        }
    }
}

// The suffix begins at the first digit or blank; without one the result is the length, 5 for
// fload. WidthFromSuffix sees one character, so 1 means 16 and 3 means 32; for 2 or the terminator
// it returns its second argument.
TEST(CommandSuffixTest, StartAndWidth) {
    EXPECT_EQ(CommandSuffixStart("r16"), 1);
    EXPECT_EQ(CommandSuffixStart("xf8"), 2);
    EXPECT_EQ(CommandSuffixStart("fload"), 5);
    EXPECT_EQ(CommandSuffixStart("w 32"), 1);
    EXPECT_EQ(CommandSuffixStart("x\t1"), 1);
    EXPECT_EQ(WidthFromSuffix('1', 0), 16);
    EXPECT_EQ(WidthFromSuffix('3', 0), 32);
    EXPECT_EQ(WidthFromSuffix('8', 0), 8);
    EXPECT_EQ(WidthFromSuffix('2', 24), 24);
    EXPECT_EQ(WidthFromSuffix('\0', 16), 16);
}

// A text survives kTempTextCount - 1 further requests, plain and sized ones counted together, so
// no more than kTempTextCount results can be in use at once. A new text starts empty even after
// earlier passes filled the ring with x.
TEST(TempTextRingTest, TextSurvives23FurtherRequests) {
    ResetTempTextRing();
    for (int start = 0; start < kTempTextCount; ++start) {
        char* kept = NextTempText();
        EXPECT_EQ(kept[0], '\0');
        strcpy(kept, "kept text");
        for (int i = 0; i < kTempTextCount - 1; ++i) {
            char* other = (i % 5 == 0) ? NextTempTextOfSize(2000) : NextTempText();
            ASSERT_NE(other, kept);
            memset(other, 'x', i % 5 == 0 ? 1999 : kTempTextSize - 1);
        }
        EXPECT_STREQ(kept, "kept text");
    }
}

TEST(TempTextRingTest, SizedRequestsGetRoom) {
    ResetTempTextRing();
    for (int i = 0; i < 3 * kTempTextCount; ++i) {
        const size_t size = (i % 3 == 0) ? 4096 : (i % 3 == 1) ? 100 : kTempTextSize;
        char* text = NextTempTextOfSize(size);
        // A small request still gets kTempTextSize bytes, and the writes below use all of that
        // room.
        const size_t room = size < kTempTextSize ? kTempTextSize : size;
        memset(text, 'z', room - 1); // the sanitizer build checks the bounds
        text[room - 1] = '\0';
    }
    EXPECT_EQ(NextTempText()[0], '\0');
}

// Expansion works in place, hence the copy into a writable buffer. An unknown escape keeps its
// character and a lone final backslash vanishes. An escaped 0 puts a NUL inside the text, so
// callers need the returned length, not strlen.
TEST(TextHelperTest, ExpandEscapes) {
    const struct {
        const char* in;
        std::string out;
    } cases[] = {
        {"a\\nb", "a\nb"}, {"\\a\\b\\r\\t", "\a\b\r\t"},    {"\\q\\\\", "q\\"},
        {"x\\", "x"},      {"\\0z", std::string("\0z", 2)}, {"plain", "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        char buffer[32];
        strcpy(buffer, c.in);
        const size_t length = ExpandEscapes(buffer);
        EXPECT_EQ(std::string(buffer, length), c.out);
    }
}

// A non-zero result gives no order: abc against abd and abd against abc both return 1, and -1
// marks a first text that ends early. This compare therefore cannot serve for sorting.
TEST(TextHelperTest, CompareAndFind) {
    EXPECT_EQ(CompareNoCaseN("abc", "ABC", 3), 0);
    EXPECT_EQ(CompareNoCaseN("abx", "ABY", 2), 0);
    EXPECT_EQ(CompareNoCaseN("ab", "abc", 3), -1);
    EXPECT_EQ(CompareNoCaseN("abc", "ab", 3), 1);
    EXPECT_EQ(CompareNoCaseN("abc", "abd", 3), 1);
    EXPECT_EQ(CompareNoCaseN("abd", "abc", 3), 1);
    EXPECT_EQ(CompareNoCaseN("ab", "ab", 10), 0);

    EXPECT_EQ(FindTextNoCase("Hello World", "WORLD"), 6);
    EXPECT_EQ(FindTextNoCase("Hello", "lo"), 3);
    EXPECT_EQ(FindTextNoCase("abc", "abcd"), -1);
    EXPECT_EQ(FindTextNoCase("abc", "x"), -1);
    EXPECT_EQ(FindTextNoCase("abc", ""), 0);
}

// The width of 5 includes the three dots. WrapPosition prefers a line feed within the width, then
// the last blank, then a hard cut: in "ab cd\nef gh" the feed at 5 wins over the blank at 2.
// PrependText shifts the text in its own buffer, which needs room for both parts.
TEST(TextHelperTest, TruncateWrapPrepend) {
    char buffer[64];
    EXPECT_STREQ(TruncateWithEllipsis(buffer, "abcdefgh", 5), "ab...");
    EXPECT_STREQ(TruncateWithEllipsis(buffer, "abcde", 5), "abcde");
    EXPECT_STREQ(TruncateWithEllipsis(buffer, "abc", 5), "abc");

    EXPECT_EQ(WrapPosition("hello world foo", 8), 5u);
    EXPECT_EQ(WrapPosition("ab\ncd", 10), 2u);
    EXPECT_EQ(WrapPosition("short", 10), 5u);
    EXPECT_EQ(WrapPosition("abcdefghij", 4), 4u);
    EXPECT_EQ(WrapPosition("ab cd\nef gh", 8), 5u);
    EXPECT_EQ(WrapPosition("ab cdefghij\nx", 8), 2u);
    EXPECT_EQ(WrapPosition("abcd ef", 4), 4u);
    EXPECT_EQ(WrapPosition("abcdef\nx", 4), 4u); // the line feed lies beyond the width

    strcpy(buffer, "world");
    EXPECT_STREQ(PrependText(buffer, "hello "), "hello world");
}

// MaskBounds reports the lowest run of adjacent set bits: Bh is 1011, so it gives 0 to 1 and
// ignores bit 3. A zero mask gives -1 twice. SwapBytes16 uses only the low half of its argument,
// 5678h.
TEST(TextHelperTest, MaskBoundsAndSwaps) {
    const struct {
        uint32_t mask;
        int low;
        int high;
    } cases[] = {
        {0, -1, -1},          {1, 0, 0},           {0xF0, 4, 7}, {0xB, 0, 1},
        {0x80000000, 31, 31}, {0xFFFFFFFF, 0, 31},
    };
    for (const auto& c : cases) {
        int low = 99;
        int high = 99;
        MaskBounds(c.mask, &low, &high);
        EXPECT_EQ(low, c.low) << c.mask;
        EXPECT_EQ(high, c.high) << c.mask;
    }
    EXPECT_EQ(SwapBytes16(0x12345678), 0x7856);
    EXPECT_EQ(SwapBytes32(0x12345678), 0x78563412u);
}

// Text and mark are padded to the width, as 123x to six columns. Longer text is kept whole, so the
// result can exceed the width, as abcd does at width 3.
TEST(TextHelperTest, FormatColumn) {
    EXPECT_STREQ(FormatColumn(10, "", "[%s]", "ab"), "[ab]      ");
    EXPECT_STREQ(FormatColumn(4, "", "%s", "abcd"), "abcd");
    EXPECT_STREQ(FormatColumn(3, "!", "%s", "abcd"), "abcd!  ");
    EXPECT_STREQ(FormatColumn(6, "x", "%d", 123), "123x  ");
    const std::string wide(700, 'w');
    EXPECT_EQ(std::string(FormatColumn(800, "", "%s", wide.c_str())), wide + std::string(100, ' '));
}

// Text is true when it is not empty, so the text 0 is true although the number 0 is false. SetText
// keeps the first 255 characters of a longer text.
TEST(ValueTest, TruthAndTextLimit) {
    ExprValue value;
    SetNumber(&value, 0);
    EXPECT_FALSE(IsTrue(value));
    SetNumber(&value, 2);
    EXPECT_TRUE(IsTrue(value));
    SetText(&value, "");
    EXPECT_FALSE(IsTrue(value));
    EXPECT_EQ(value.isText, 1);
    SetText(&value, "0");
    EXPECT_TRUE(IsTrue(value));

    const std::string longText(400, 'q');
    SetText(&value, longText.c_str());
    EXPECT_EQ(strlen(value.text), 255u);
}

} // namespace
