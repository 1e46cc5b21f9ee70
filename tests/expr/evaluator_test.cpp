#include "expr/evaluator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "expr/variables.h"

namespace {

// Result of one evaluation. The value counts only when column is 0, and message stays empty in
// that case.
struct Outcome {
    int column;
    std::string message;
    ExprValue value;
};

Outcome Evaluate(const std::string& text, const char* scope = nullptr) {
    // Value-initialising gives the value defined contents even when the evaluator fails before it
    // stores anything.
    Outcome out{};
    const char* message = nullptr;
    out.column =
        EvaluateExpression(text.data(), static_cast<int>(text.size()), &out.value, scope, &message);
    // A std::string must not be built from a null pointer, so the message is copied only after a
    // failure that supplied one.
    if (out.column && message) out.message = message;
    return out;
}

class EvaluatorTest : public testing::Test {
  protected:
    // Clearing comes first so that a test sees exactly two variables: $var with 3Fh, which is 63,
    // and $four with 4. The length passed with a name includes the dollar sign, and the null scope
    // makes both visible to evaluations without a scope.
    void SetUp() override {
        SetTokenReader(nullptr);
        ClearAllVariables();
        ExprValue var;
        SetNumber(&var, 0x3F);
        WriteVariable("$var", 4, var, nullptr);
        SetNumber(&var, 4);
        WriteVariable("$four", 5, var, nullptr);
    }
    // Removes a reader that the test installed, so that no later test outside this fixture calls
    // it by accident.
    void TearDown() override {
        SetTokenReader(nullptr);
        ClearAllVariables();
    }
};

// The text follows the evaluator's rules, where a bare number is hexadecimal, while expected is an
// ordinary C++ literal: "30/2*3" starts from 48, not 30.
struct NumberCase {
    const char* text;
    uint32_t expected;
};

// Grouping differs from C++. Multiplication, division and powers share one level and group to the
// right: 30/2*3 is 48 / (2*3) = 8, and 2**3*2 is 2**(3*2) = 64. Plus splits before minus, so a-b+c
// is (10-11)+12 = 11, whereas 10t-3-2 is 10-(3-2) = 9.
TEST_F(EvaluatorTest, NumberResults) {
    // Some results need a rule. A shift by 32 gives 0, while a rotation takes its count modulo 32,
    // so 1<<<33t is 2. A tie in rndto goes down: 6 lies midway between 4 and 8 and gives 4.
    // Equality of texts ignores case. A number after the .n converter limits the characters read,
    // so "12345".nt2 is 12, and reading stops at the first character that is no digit, as in
    // "2Cxyz".
    const NumberCase cases[] = {
        // precedence and grouping
        {"1+2*3", 7},
        {"10t-3-2", 9}, // 10-(3-2)
        {"8/4/2", 4},   // 8/(4/2)
        {"2*3**2", 18},
        {"2**3*2", 64},
        {"a-b+c", 11}, // (a-b)+c
        {"30/2*3", 8}, // 30h/(2*3)
        {"(1+2)*3", 9},
        {"((1+2))", 3},
        {"( ( 1 + 2 ) )*2", 6},
        {"(((((((((7)))))))))", 7},
        {" \t1 + 2\t ", 3},
        {"1+2==3", 1},
        {"1|2==2", 1}, // 1|(2==2)
        {"1<2 && 3>2", 1},
        {"f0|f&3", 0xF3},
        {"1?2:3", 2},
        {"0?2:3", 3},
        {"0 ? 1 : 1 ? 5 : 6", 5},
        // keyword operators need their blanks and ignore case
        {"1 and 0", 0},
        {"1 AND 1", 1},
        {"1 or 0", 1},
        {"0 Or 0", 0},
        {"1 xor 1", 0},
        {"1 xor 0", 1},
        {"not 0", 1},
        {"NOT 5", 0},
        {"1 and not 0", 1},
        {"!0", 1},
        {"!5", 0},
        {"1||0", 1},
        {"0||0", 0},
        {"0&&1", 0},
        {"2&&3", 1},
        // logical operators use the truth of texts as well
        {"\"\"||0", 0},
        {"\"x\"&&1", 1},
        {"!\"\"", 1},
        {"\"a\" xor \"\"", 1},
        // short circuits and the conditional evaluate only what they need
        {"1||$missing", 1},
        {"0&&$missing", 0},
        {"1 or $missing", 1},
        {"1?2:$missing", 2},
        {"0?$missing:3", 3},
        // bitwise, comparisons (unsigned)
        {"f0|f", 0xFF},
        {"ff&f0", 0xF0},
        {"ff^f", 0xF0},
        {"~0", 0xFFFFFFFF},
        {"~ffffffff+1", 1},
        {"1==1", 1},
        {"1!=1", 0},
        {"2>1", 1},
        {"1>2", 0},
        {"2>=2", 1},
        {"1<=0", 0},
        {"1<2", 1},
        {"ffffffff>1", 1},
        // shifts and rotations
        {"1<<4", 16},
        {"1<<32t", 0},
        {"1>>32t", 0},
        {"80000000>>1f", 1},
        {"1<<<33t", 2},
        {"1>>>1", 0x80000000},
        {"80000000<<<1", 1},
        {"12345678>>>20", 0x12345678},
        // arithmetic modulo 2^32
        {"0-1", 0xFFFFFFFF},
        {"ffffffff+2", 1},
        {"10000*10000", 0},
        {"7%3", 1},
        {"7/2", 3},
        {"7 rndto 4", 8},
        {"6 rndto 4", 4},
        {"5 rndup 4", 8},
        {"8 rndup 4", 8},
        {"7 rnddn 4", 4},
        {"7 RNDDN 4", 4},
        // powers: low 32 bits, defined beyond 2^63 too
        {"2**32t", 0},
        {"2**64t", 0},
        {"2**31t", 0x80000000},
        {"ffffffff**2", 1},
        {"ffffffff**3", 0xFFFFFFFF},
        {"ffffffff**ffffffff", 0xFFFFFFFF},
        {"0**0", 1},
        {"0**5", 0},
        {"3**4", 81},
        {"3**28t", 0x6B167F31},
        {"3**60t", 0x92E1F5B1},
        // literals in every radix; ABC is a number
        {"44t", 44},
        {"2Ch", 44},
        {"2C", 44},
        {"54o", 44},
        {"101100i", 44},
        {"ABC", 0xABC},
        {"2ch+44t+54o+101100i", 176},
        // number converter on texts
        {"\"3c\".n", 0x3C},
        {"\"44\".nt", 44},
        {"\"12345\".nt2", 12},
        {"\"101\".ni", 5},
        {"\"2Cxyz\".n", 0x2C},
        {"\"\".n", 0},
        {"\"abc\"==\"ABC\"", 1},
        {"\"abc\"!=\"abd\"", 1},
        {"\"abc\"==\"abcd\"", 0},
        {"$var", 0x3F},
        {"$VAR+1", 0x40},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        const Outcome out = Evaluate(c.text);
        // ASSERT stops at the first text that fails to evaluate, because its value would mean
        // nothing; the trace above names the text.
        ASSERT_EQ(out.column, 0) << out.message;
        EXPECT_EQ(out.value.isText, 0);
        EXPECT_EQ(out.value.number, c.expected);
    }
}

struct TextCase {
    std::string text;
    std::string expected;
};

// With a text on the right, minus removes the first match ("helo"), / keeps what precedes it
// ("he"), % keeps the rest from the match on ("lo") and rndto what follows it. With a number they
// drop or keep characters, and a count beyond the length empties the text instead of wrapping.
// Rotation uses the count modulo the length: 7 on "hello" acts as 2 and gives "llohe".
TEST_F(EvaluatorTest, TextResults) {
    // Raw literals pass quotes and backslashes to the evaluator exactly as written. A brace
    // expression that fails stays in the text unchanged, so "{nope}{1}" gives "{nope}1" without an
    // error. A converter width is decimal, and a leading 0 selects zeros instead of blanks: 3Fh
    // with .st04 is 0063, with .sh4 two blanks and 3F. For texts the width pads on the right or
    // cuts.
    const TextCase cases[] = {
        {R"("ab" + "cd")", "abcd"},
        {R"("abc" * 3)", "abcabcabc"},
        {R"("abc" * 0)", ""},
        {R"("" * ffffffff)", ""},
        {R"("hello" - "l")", "helo"},
        {R"("hello" - "x")", "hello"},
        {R"("hello" - 2)", "hel"},
        {R"("hello" - 9)", ""},
        {R"("hello" / "l")", "he"},
        {R"("hello" / "x")", "hello"},
        {R"("hello" / 2)", "he"},
        {R"("hello" % "l")", "lo"},
        {R"("hello" % "x")", "hello"},
        {R"("hello" % 9)", ""},
        {R"("hello" rndto "el")", "lo"},
        {R"("hello" rndup 1)", "ello"},
        {R"("hello" rnddn 0)", "hello"},
        {R"("hello" << 2)", "llo"},
        {R"("hello" >> 2)", "hel"},
        {R"("hello" <<< 1)", "elloh"},
        {R"("hello" >>> 1)", "ohell"},
        {R"("hello" <<< 7)", "llohe"},
        {R"("" <<< 3)", ""},
        {R"(1?"yes":"no")", "yes"},
        {R"(0?"yes":"no")", "no"},
        {R"("a+b")", "a+b"},
        {R"("a\"+b")", R"(a\"+b)"}, // escaped quote: no split, backslash kept
        {R"("a\\"+"b")", R"(a\\b)"},
        {R"("tab\there")", R"(tab\there)"},
        // braces enclose expressions
        {R"("x={3c}")", "x=3C"},
        {R"("{1+2}{ff}")", "3FF"},
        {R"("{$var}-{$var.st}")", "3F-63"},
        {R"("a{"b"}c")", "abc"},
        {R"("{1/0}")", "{1/0}"},
        {R"("{nope}{1}")", "{nope}1"},
        {R"("{{1}}")", "{1}"},
        {R"("only {")", "only {"},
        {R"("}{")", "}{"},
        // converters (3Fh in $var)
        {"$var.st04", "0063"},
        {"$var.sh4", "  3F"},
        {"$var.ST", "63"},
        {"$var.si", "111111"},
        {"$var.si08", "00111111"},
        {"$var.si8", "  111111"},
        {"$var.so", "77"},
        {"3c.st", "60"},
        {"3c.s", "3C"},
        {"3c.sh04", "003C"},
        {"$four.s", "4"},
        {"$four.s10", "         4"},
        {"$four.s010", "0000000004"},
        {"0.s", "0"},
        {"ffffffff.st", "4294967295"},
        {R"("abc".s5)", "abc  "},
        {R"("abcdef".s3)", "abc"},
        {R"("abc".s)", "abc"},
        {R"("a.b")", "a.b"},
        {R"("a.b".s4)", "a.b "},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        const Outcome out = Evaluate(c.text);
        ASSERT_EQ(out.column, 0) << out.message;
        EXPECT_EQ(out.value.isText, 1);
        EXPECT_EQ(std::string(out.value.text), c.expected);
    }
}

// A result that grows too long is shortened silently, not reported as an error. The cases reach
// the limit by joining, by a long literal, by repetition, by braces and by converter widths.
TEST_F(EvaluatorTest, TextResultsAreCutAt255) {
    // Each part fits on its own, and only together do they pass the limit: 200 + 200 = 400
    // characters, cut to 255.
    const std::string a(200, 'a');
    const std::string b(200, 'b');
    // Two cases use extreme counts: a repetition by ffffffff and a width of 999999999999, which
    // does not fit in 32 bits. Both must end up at the limit rather than wrap to a small number.
    const std::string cases[] = {
        "\"" + a + "\" + \"" + b + "\"",
        "\"" + a + b + "\"",
        "\"ab\" * 200t",
        "\"" + a + "\" * ffffffff",
        "\"" + a + "{\"" + b + "\"}\"",
        "\"x\".s999999999999",
        "1.st0300",
        "1.si0400",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        const Outcome out = Evaluate(text);
        ASSERT_EQ(out.column, 0) << out.message;
        EXPECT_EQ(strlen(out.value.text), 255u);
    }
}

struct ErrorCase {
    std::string text;
    int column;
    const char* message;
};

// A column is relative to the subexpression that failed and is then shifted to the whole text.
// Division by zero and mixed types are reported at its second column, not at the operator: "5
// rndto 0" gives 2 although rndto starts at 3. In "1+( ( 5/0 ) )" the failing part starts at 7, so
// the result is 8.
TEST_F(EvaluatorTest, ErrorsAndColumns) {
    // Missing operands may point one past the end, as in "5-" with column 3 or three blanks with
    // column 4. Parentheses inside quotes do not count for the balance, so in the case with a
    // quoted one only the bare one is unmatched.
    const ErrorCase cases[] = {
        {"5/0", 2, "Cannot divide by zero."},
        {"5%0", 2, "Cannot divide by zero."},
        {"5 rndto 0", 2, "Cannot divide by zero."},
        {"-5", 1, "Expected an expression here."},
        {"5-", 3, "Expected an expression here."},
        {"1 + -5", 5, "Expected an expression here."},
        {"1?:2", 3, "Expected an expression here."},
        {"not ", 1, "Unknown token or expression."}, // stripped to a name
        {"(1+2", 1, "Parenthesis mismatch."},
        {"1+2)", 1, "Parenthesis mismatch."},
        {"  (1", 3, "Parenthesis mismatch."},
        {"\"(\"+(", 1, "Parenthesis mismatch."},
        {"", 1, "Missing an expression after the operator."},
        {"   ", 4, "Missing an expression after the operator."},
        {"()", 2, "Missing an expression after the operator."},
        {"1+( )", 5, "Missing an expression after the operator."},
        {"\"1\"==1", 3, "Cannot mix numerical and string values here."},
        {"1!=\"1\"", 3, "Cannot mix numerical and string values here."},
        {"1+\"a\"", 2, "Cannot mix numerical and string values here."},
        {"\"a\"+1", 2, "Cannot mix numerical and string values here."},
        {"\"a\"|1", 1, "Unexpected string value."},
        {"1|\"a\"", 2, "Unexpected string value."},
        {"\"a\">1", 1, "Unexpected string value."},
        {"1-\"a\"", 2, "Unexpected string value."},
        {"1/\"a\"", 2, "Unexpected string value."},
        {"1 rndup \"a\"", 2, "Unexpected string value."},
        {"\"a\"<<\"b\"", 2, "Unexpected string value."},
        {"~\"a\"", 1, "Unexpected string value."},
        {"\"a\"**2", 1, "Unexpected string value."},
        {"2*\"a\"", 2, "Expected a numerical value here."},
        {"\"a\"*\"b\"", 2, "Expected a numerical value here."},
        {"3c.x", 4, "Unknown format specifier."},
        {"3c.", 4, "Unknown format specifier."},
        {"27.5", 4, "Unknown format specifier."},
        {"1+2.x", 5, "Unknown format specifier."},
        {"3c.n", 4, "Cannot convert a numerical value to a numerical value."},
        {"\"abc", 1, "Invalid string value."},
        {"\"", 1, "Invalid string value."},
        {"$nothere", 1, "Unknown token or expression."},
        {"  $nothere", 3, "Unknown token or expression."},
        {"foo", 1, "Unknown token or expression."},
        {"18o", 1, "Unknown token or expression."},
        {"2i", 1, "Unknown token or expression."},
        {"1and1", 1, "Unknown token or expression."},
        {"1?2", 1, "Unknown token or expression."},
        // operand errors are shifted to the column in the whole text
        {"1+(5/0)", 5, "Cannot divide by zero."},
        {"1+((5/0))", 6, "Cannot divide by zero."},
        {"1+( ( 5/0 ) )", 8, "Cannot divide by zero."},
        {"(1)*(2+$x)", 8, "Unknown token or expression."},
        {"0?1:(2/0)", 7, "Cannot divide by zero."},
        {"\"a\" + \"b\" + 1", 8, "Cannot mix numerical and string values here."},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        const Outcome out = Evaluate(c.text);
        EXPECT_EQ(out.column, c.column);
        EXPECT_EQ(out.message, c.message);
    }
}

// Spans with more operator characters than the evaluator lists at once, with
// blanks, brackets and parentheses, give the same results as short ones.
TEST_F(EvaluatorTest, LongSpans) {
    // The reader gives index + 1, so that reg[1] yields 2 and cannot be mistaken for its own
    // index. It gets a pointer and a length, and the name need not end there.
    SetTokenReader(
        [](const char* name, int length, ExprValue* value, const char*, const char** message) {
            // The length test has to come first: it guarantees four characters for the comparison
            // and a last character for the bracket, the shortest accepted name being "reg[]".
            if (length >= 5 && strncmp(name, "reg[", 4) == 0 && name[length - 1] == ']') {
                uint32_t index = 0;
                const int column = EvaluateNumber(name + 4, length - 5, &index, message);
                // The contents start at the fifth character of the name, so a column inside them
                // moves by 4 to become a column of the name.
                if (column) return column + 4;
                SetNumber(value, index + 1);
                return 0;
            }
            *message = "Unknown feature or token.";
            return 1;
        });
    std::string sum = "1";
    std::string spaced = "1";
    std::string products = "1";
    std::string registers = "0";
    // Ninety-nine additions to the first term make 100 terms in sum and spaced, which is 64h in
    // the comparisons below.
    for (int i = 0; i < 99; ++i) {
        sum += "+1";
        spaced += " + 1";
        products += "+2*3";
        registers += "+reg[1]";
    }
    // The products case gives 1 + 99 * 6 = 595 only if each 2*3 stays together, and the registers
    // case gives 99 * 2 = 198 only if no bracketed name is split.
    const struct {
        std::string text;
        uint32_t expected;
    } cases[] = {
        {sum, 100},
        {spaced, 100},
        {products, 1 + 99 * 6},
        {registers, 99 * 2},
        {"(" + sum + ")*2", 200},
        {"1?" + sum + ":0", 100},
        {spaced + " == 64h and " + spaced + " != 0", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const Outcome out = Evaluate(c.text);
        ASSERT_EQ(out.column, 0) << out.message;
        EXPECT_EQ(out.value.number, c.expected);
    }
    // Operator characters inside quotes must not count as operators, even when the same span holds
    // 99 real ones outside.
    const std::string pluses(70, '+');
    Outcome out = Evaluate(sum + "==64h?\"" + pluses + "\":0");
    ASSERT_EQ(out.column, 0) << out.message;
    EXPECT_EQ(std::string(out.value.text), pluses);
    out = Evaluate(sum + "+-1");
    // sum has 199 characters, so the added plus is at 200 and the minus, where an operand was
    // expected, at 201.
    EXPECT_EQ(out.column, 2 * 100 + 1);
    EXPECT_EQ(out.message, "Expected an expression here.");
    out = Evaluate(spaced + " + (5/0)");
    // The added text holds blank, plus, blank, parenthesis, 5 and slash, so the slash is the sixth
    // character after spaced.
    EXPECT_EQ(out.column, static_cast<int>(spaced.size()) + 6);
    EXPECT_EQ(out.message, "Cannot divide by zero.");
}

// The bound applies to nested evaluation steps, not to text length. A chain of additions nests
// once per operator: 150 pass, 250 fail.
TEST_F(EvaluatorTest, DeepNestingIsBounded) {
    std::string chain = "1";
    for (int i = 0; i < 150; ++i)
        chain += "+1";
    Outcome out = Evaluate(chain);
    ASSERT_EQ(out.column, 0) << out.message;
    EXPECT_EQ(out.value.number, 151u);

    // This extends the chain from above to 250 additions instead of starting a new one.
    for (int i = 0; i < 100; ++i)
        chain += "+1";
    out = Evaluate(chain);
    EXPECT_NE(out.column, 0);
    EXPECT_EQ(out.message, "Expression is too complex.");

    // Parentheses alone do not recurse: any depth evaluates.
    out = Evaluate(std::string(10000, '(') + "1+2" + std::string(10000, ')'));
    ASSERT_EQ(out.column, 0) << out.message;
    EXPECT_EQ(out.value.number, 3u);

    // Unbalanced input has to be reported as such, however deep it is, and not as too complex.
    out = Evaluate(std::string(10000, '('));
    EXPECT_EQ(out.message, "Parenthesis mismatch.");

    std::string nested;
    // An operator before each parenthesis makes a real level of every pair. The closing ones are
    // added below, so the failure comes from depth and not from a mismatch.
    for (int i = 0; i < 1000; ++i)
        nested += "1+(";
    nested += "1" + std::string(1000, ')');
    out = Evaluate(nested);
    EXPECT_EQ(out.message, "Expression is too complex.");
}

// A name with one dollar sign belongs to the scope it is written in, and one with two is global
// from inside a scope. Without a scope the same global variable is reached as $g.
TEST_F(EvaluatorTest, VariablesFollowTheScope) {
    ExprValue value;
    SetText(&value, "local");
    WriteVariable("$s", 2, value, "demo.txt1");
    SetNumber(&value, 9);
    WriteVariable("$$g", 3, value, "demo.txt1");

    Outcome out = Evaluate("$s + \"!\"", "demo.txt1");
    ASSERT_EQ(out.column, 0) << out.message;
    EXPECT_STREQ(out.value.text, "local!");
    EXPECT_EQ(Evaluate("$s", nullptr).message, "Unknown token or expression.");
    EXPECT_EQ(Evaluate("$s", "demo.txt2").message, "Unknown token or expression.");
    out = Evaluate("\"{$s}\"", "demo.txt1"); // braces use the same scope
    EXPECT_STREQ(out.value.text, "local");

    EXPECT_EQ(Evaluate("$$g", "demo.txt1").value.number, 9u);
    EXPECT_EQ(Evaluate("$g", nullptr).value.number, 9u);
    // Inside a scope $g means a local variable, and none exists; the lookup does not fall back to
    // the global one.
    EXPECT_EQ(Evaluate("$g", "demo.txt1").message, "Unknown token or expression.");
}

// A small stand-in for the token reader: "hdp" reads 140h (text form
// "three-twenty"), any other name fails at its column 2, and "reg[...]" evaluates its
// contents again as the real reader does. "again" evaluates its own text a few
// times, "self" the text in gSelf.
int gLastRequest = -1;
// Counts the evaluations started by "again" so that the recursion ends. A test has to set it to 0
// first, or the token yields 0 at once.
int gNested = 0;
// The text that "self" evaluates. Set to the text under test, it makes the evaluation recurse
// until the evaluator's bound stops it.
std::string gSelf;
int TestTokenReader(const char* name, int length, ExprValue* value, const char* /*scope*/,
                    const char** message) {
    const std::string token(name, static_cast<size_t>(length));
    // On entry isText carries a request, 1 when the evaluator wants the text form and 0 for a
    // number. It is recorded before SetText or SetNumber overwrites the value.
    gLastRequest = value->isText;
    if (token == "hdp") {
        if (value->isText)
            SetText(value, "three-twenty");
        else
            SetNumber(value, 0x140);
        return 0;
    }
    // The prefix test runs first and ensures a non-empty token, which back() requires.
    if (token.rfind("reg[", 0) == 0 && token.back() == ']') {
        uint32_t index = 0;
        const int column = EvaluateNumber(name + 4, length - 5, &index, message);
        if (column) return column + 4;
        // Doubling makes nesting visible: reg[reg[2]] is 2 * 2 = 4, then 4 * 2 = 8.
        SetNumber(value, index * 2);
        return 0;
    }
    // "again" starts three inner evaluations; the fourth call gives 0, and each level adds 1 on
    // the way out, so "again+1" ends at 4.
    if (token == "again" || token == "self") {
        uint32_t number = 0;
        int column = 0;
        if (token == "self")
            column = EvaluateNumber(gSelf.data(), static_cast<int>(gSelf.size()), &number, message);
        else if (gNested++ < 3)
            column = EvaluateNumber("again+1", 7, &number, message);
        if (column) return column;
        SetNumber(value, number);
        return 0;
    }
    *message = "Unknown feature or token.";
    return 2;
}

TEST_F(EvaluatorTest, TokenReaderHook) {
    SetTokenReader(TestTokenReader);
    // The request column tells which form the evaluator asks for. A plain .s takes the reader's
    // own text, while .sh and .st6 ask for the number 140h and format it themselves, giving 140
    // and 320 padded to six places.
    const struct {
        const char* text;
        int request;
        bool isText;
        uint32_t number;
        const char* textValue;
    } cases[] = {
        {"hdp+1", 0, false, 0x141, ""},        {"hdp == 320t", 0, false, 1, ""},
        {"hdp.s", 1, true, 0, "three-twenty"}, {"hdp.sh", 0, true, 0, "140"},
        {"hdp.st6", 0, true, 0, "   320"},     {"reg[10]+1", 0, false, 0x21, ""},
        {"reg[reg[2]]", 0, false, 8, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A value the reader cannot store, so a request left over from the previous case is not
        // taken for a new one.
        gLastRequest = -1;
        const Outcome out = Evaluate(c.text);
        ASSERT_EQ(out.column, 0) << out.message;
        EXPECT_EQ(gLastRequest, c.request);
        EXPECT_EQ(out.value.isText, c.isText ? 1 : 0);
        if (c.isText)
            EXPECT_STREQ(out.value.text, c.textValue);
        else
            EXPECT_EQ(out.value.number, c.number);
    }

    Outcome out = Evaluate("1 + bogus");
    // The reader reports column 2 of the name, and bogus starts at column 5 of the text, so the
    // sum is 6.
    EXPECT_EQ(out.column, 6);
    EXPECT_EQ(out.message, "Unknown feature or token.");
    out = Evaluate("reg[5/0]");
    // Column 2 inside the brackets becomes 6 after the reader adds 4 for "reg[".
    EXPECT_EQ(out.column, 6);
    EXPECT_EQ(out.message, "Cannot divide by zero.");
    out = Evaluate("hdp.n");
    EXPECT_EQ(out.message, "Cannot convert a numerical value to a numerical value.");

    // Each level passes through the reader and a fresh EvaluateNumber call, so the depth has to be
    // counted across calls for the bound to take effect.
    std::string deep = "1";
    for (int i = 0; i < 500; ++i)
        deep = "reg[" + deep + "]";
    out = Evaluate(deep);
    EXPECT_EQ(out.message, "Expression is too complex.");
}

void ExpectSameOutcome(const Outcome& got, const Outcome& first) {
    EXPECT_EQ(got.column, first.column);
    EXPECT_EQ(got.message, first.message);
    // After an error the value has no meaning, so only column and message are compared.
    if (got.column != 0 || first.column != 0) return;
    EXPECT_EQ(got.value.isText, first.value.isText);
    if (first.value.isText)
        EXPECT_STREQ(got.value.text, first.value.text);
    else
        EXPECT_EQ(got.value.number, first.value.number);
}

// Writes $t without a scope; the texts below use it to choose which branch is evaluated.
void SetToggle(uint32_t number) {
    ExprValue toggle;
    SetNumber(&toggle, number);
    WriteVariable("$t", 2, toggle, nullptr);
}

// A text evaluated again gives what it gave the first time, also when the
// variables take it down branches it did not take before, and after other
// texts came in between.
TEST_F(EvaluatorTest, EvaluatingATextAgainGivesTheSameOutcome) {
    std::string many = "1";
    for (int i = 0; i < 99; ++i)
        many += "+1";
    // Several texts hide an error in a branch that only one toggle value reaches: "$t ? 1/0 : 5"
    // gives 5 for 0 and a division error for 1. A repeated evaluation must neither lose that error
    // nor report it early.
    const std::string texts[] = {
        "1+2*3-40/2&ff|10<<2==5e&&1?7:8",
        "( 1 + 2 )*3",
        "10t-3-2",
        "2**3*2",
        "$four*$var+1",
        "$var.st04",
        R"("ab" + "cd" * 2)",
        R"("x={3c}")",
        "1<<<33t",
        "not 0 and 1",
        "44t",
        "3c.st",
        "$t ? 1/0 : 5",
        "$t && (1-)",
        "$t ? \"yes\" : $nothere",
        "$t||(2",
        "$t ? (1+2)*3 : 2**3*2",
        "1 + -5",
        "5-",
        "()",
        "27.5",
        many,
        "(" + many + ")==64h",
    };
    std::vector<Outcome> firsts[2];
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        // Records one outcome per toggle value before any comparison, so the later rounds have a
        // reference for both branches.
        for (uint32_t t = 0; t < 2; ++t) {
            SetToggle(t);
            firsts[t].push_back(Evaluate(text));
        }
        for (int round = 0; round < 3; ++round) {
            // Switching the toggle inside each round makes consecutive evaluations of one text
            // take different branches.
            for (uint32_t t = 0; t < 2; ++t) {
                SetToggle(t);
                ExpectSameOutcome(Evaluate(text), firsts[t].back());
            }
        }
    }
    // Goes through the whole list once more, so that all the other texts are evaluated between two
    // uses of the same one.
    for (uint32_t t = 0; t < 2; ++t) {
        SetToggle(t);
        for (size_t i = 0; i < std::size(texts); ++i) {
            SCOPED_TRACE(texts[i].substr(0, 40));
            ExpectSameOutcome(Evaluate(texts[i]), firsts[t][i]);
        }
    }
    ExprValue var;
    SetNumber(&var, 7);
    WriteVariable("$var", 4, var, nullptr);
    // The same text was evaluated above with 3Fh in $var. It must now use the new 7, giving 4 * 7
    // + 1 = 29, so a variable's value may not be kept with the text.
    EXPECT_EQ(Evaluate("$four*$var+1").value.number, 4u * 7 + 1);

    // The text decides, not where it lies: a buffer changed in place.
    char buffer[] = "1+2";
    // Plus and multiply come up twice with another operator between, at one address and one
    // length. A result tied to the pointer would be wrong from the second pass on; 1-2 wraps to
    // FFFFFFFF.
    for (const char op : {'+', '*', '+', '-', '*'}) {
        buffer[1] = op;
        ExprValue value;
        ASSERT_EQ(EvaluateExpression(buffer, 3, &value, nullptr, nullptr), 0);
        EXPECT_EQ(value.number, op == '+' ? 3u : op == '*' ? 2u : 0xFFFFFFFFu);
    }
}

// A token reader may evaluate the very text it is called from, down to the
// depth bound.
TEST_F(EvaluatorTest, TokenReaderEvaluatesItsOwnText) {
    SetTokenReader(TestTokenReader);
    // The bound is met at an operator, and at a literal operand.
    const struct {
        const char* text;
        // Each nested level adds the offset of "self" in its text. For "1+self" that is 2, and 100
        // * 2 + 1 = 201; for "1+1+self" it is 4, and 66 * 4 + 3 = 267, where column 3 is the
        // second literal.
        int column;
    } bounded[] = {{"1+self", 201}, {"1+1+self", 267}};
    // Repeating the whole sequence checks that a run stopped at the bound leaves no depth behind
    // for the next one.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Without this the counter would still be past its limit in the second round, and
        // "again+1" would give 1 instead of 4.
        gNested = 0;
        Outcome out = Evaluate("again+1");
        ASSERT_EQ(out.column, 0) << out.message;
        EXPECT_EQ(out.value.number, 4u);
        for (const auto& c : bounded) {
            SCOPED_TRACE(c.text);
            gSelf = c.text;
            out = Evaluate(c.text);
            EXPECT_EQ(out.message, "Expression is too complex.");
            EXPECT_EQ(out.column, c.column);
        }
    }
}

TEST_F(EvaluatorTest, EvaluateNumber) {
    uint32_t value = 0;
    const char* message = nullptr;
    EXPECT_EQ(EvaluateNumber("1+2", 3, &value, &message), 0);
    EXPECT_EQ(value, 3u);
    EXPECT_EQ(EvaluateNumber("1+2junk", 3, &value, &message), 0); // only the span counts
    // A text is a valid result for EvaluateExpression but an error here, reported at column 1.
    EXPECT_EQ(EvaluateNumber("\"a\"", 3, &value, &message), 1);
    EXPECT_STREQ(message, "Value cannot be a string.");
    EXPECT_EQ(EvaluateNumber("5/0", 3, &value, &message), 2);
    EXPECT_STREQ(message, "Cannot divide by zero.");
    // The message pointer may be null; the column is returned all the same.
    EXPECT_EQ(EvaluateNumber("5/0", 3, &value, nullptr), 2);
}

// A text evaluated again reads its variables where the table had them last
// time; deleting, recreating and moving variables, and another scope, must
// still reach the variable the name means now.
TEST_F(EvaluatorTest, AKeptTextFollowsItsVariablesThroughTheTable) {
    const auto set = [](const char* name, uint32_t number, const char* scope) {
        ExprValue value;
        SetNumber(&value, number);
        ASSERT_TRUE(WriteVariable(name, static_cast<int>(strlen(name)), value, scope));
    };
    // The variable as the left and as the right operand, with the column
    // of its name when it is missing.
    const struct {
        const char* text;
        int missingColumn;
    } texts[] = {{"$x + 1", 1}, {"1 + $x", 5}};
    const auto expect = [&](const char* scope, int column, uint32_t number) {
        for (const auto& text : texts) {
            for (int round = 0; round < 3; ++round) { // the first rounds keep the plan
                const Outcome out = Evaluate(text.text, scope);
                ASSERT_EQ(out.column, column ? text.missingColumn : 0)
                    << text.text << " in " << (scope ? scope : "global") << " round " << round;
                if (column)
                    EXPECT_EQ(out.message, "Unknown token or expression.");
                else
                    EXPECT_EQ(out.value.number, number);
            }
        }
    };
    set("$early", 1, "b.txt1");
    set("$x", 0x10, "a.txt1");
    set("$X", 0x20, "b.txt1");
    expect("a.txt1", 0, 0x11);
    expect("B.TXT1", 0, 0x21);
    expect("c.txt1", 1, 0);
    DeleteScopeVariables("b.txt1"); // a.txt1's $x moves to the front
    set("$x", 0x30, "b.txt1");
    expect("a.txt1", 0, 0x11);
    expect("b.txt1", 0, 0x31);
    DeleteScopeVariables("a.txt1");
    expect("a.txt1", 1, 0);
    set("$$x", 0x40, "a.txt1");
    expect(nullptr, 0, 0x41);
    expect("a.txt1", 1, 0);
    set("$x", 0x50, "a.txt1");
    expect("a.txt1", 0, 0x51);
    expect("b.txt1", 0, 0x31);
    ClearAllVariables();
    expect("b.txt1", 1, 0);
}

} // namespace
