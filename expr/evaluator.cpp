#include "expr/evaluator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "expr/variables.h"
#include "shell/shell_state.h"

namespace {

// Nested evaluations (operands, "{...}" in texts, and token readers that
// evaluate again) share this bound, so no input can exhaust the stack.
constexpr int kMaxEvalDepth = 200;
constexpr int kMaxText = kExprTextSize - 1;

TokenReader gTokenReader = nullptr;
int gEvalDepth = 0;

struct DepthGuard {
    DepthGuard() { ++gEvalDepth; }
    ~DepthGuard() { --gEvalDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

struct EvalContext {
    const char* scope;
    const char** message;
};

int Fail(EvalContext& ctx, int column, const char* message) {
    *ctx.message = message;
    return column;
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int SuffixRadix(char c) {
    switch (Lower(c)) {
    case 'h':
        return 16;
    case 't':
        return 10;
    case 'o':
        return 8;
    case 'i':
        return 2;
    default:
        return 0;
    }
}

// A double quote preceded by exactly one backslash does not switch quoting.
bool IsEscapedQuote(const char* s, int i) {
    return i >= 1 && s[i - 1] == '\\' && !(i >= 2 && s[i - 2] == '\\');
}

// A span lists its top-level operator characters (where an operator text can
// begin, outside quotes and brackets) with the rows whose first operator text
// matches there, so that a row looks only at those. An operand takes its part
// of the list instead of walking its text again; a span with brackets lets its
// operands walk their own (brackets can leave an operand's parentheses
// unbalanced), and so does one that starts with "(" (an enclosing pair).
constexpr int kMaxListed = 64;

struct ListedOperator {
    const char* at;
    uint32_t rows;  // bit r: row r's first operator text matches here
    int weakestRow; // the lowest bit of rows, kOperatorRows when there is none
};

struct OperatorList {
    const ListedOperator* begin = nullptr;
    const ListedOperator* end = nullptr;
    bool reusable = false; // complete, and valid for the operands' spans
};

// The operand spans of a matched row, relative to the start of its span, and
// the part of the span's operator list that lies in each.
struct Operands {
    const char* base;
    int count;
    int start[3];
    int length[3];
    OperatorList list[3];
};

using Handler = int (*)(EvalContext& ctx, const Operands& ops, ExprValue* result);

struct OperatorRow {
    const char* pattern; // "e" an operand; other characters operator text; {..} must not follow
    Handler handler;
};

int Eval(const char* s, int n, ExprValue* result, EvalContext& ctx, const OperatorList& inherited);

// The most common span, hexadecimal digits alone, is a literal in the
// default radix whatever else a span could hold; it is read at once (unless
// evaluating it would go beyond the depth bound and fail).
bool ReadHexDigits(const char* s, int n, ExprValue* value) {
    uint32_t number = 0;
    if (n <= 0 || gEvalDepth >= kMaxEvalDepth || !ParseHexDigits(s, n, &number)) return false;
    SetNumber(value, number);
    return true;
}

int EvalOperand(EvalContext& ctx, const Operands& ops, int index, ExprValue* value) {
    if (ReadHexDigits(ops.base + ops.start[index], ops.length[index], value)) return 0;
    const int column =
        Eval(ops.base + ops.start[index], ops.length[index], value, ctx, ops.list[index]);
    return column ? column + ops.start[index] : 0;
}

int EvalBoth(EvalContext& ctx, const Operands& ops, ExprValue* left, ExprValue* right) {
    const int column = EvalOperand(ctx, ops, 0, left);
    return column ? column : EvalOperand(ctx, ops, 1, right);
}

int UnexpectedString(EvalContext& ctx, int column) {
    return Fail(ctx, column, "Unexpected string value.");
}

int DivideByZero(EvalContext& ctx) {
    return Fail(ctx, 2, "Cannot divide by zero.");
}

// --- text forms of the operators; every text stays within 255 characters ---

int TextLength(const ExprValue& value) {
    return static_cast<int>(strnlen(value.text, kMaxText));
}

void DropFirst(ExprValue* value, uint32_t count) {
    const int length = TextLength(*value);
    if (count >= static_cast<uint32_t>(length)) {
        value->text[0] = '\0';
        return;
    }
    memmove(value->text, value->text + count, static_cast<size_t>(length) - count + 1);
}

void KeepFirst(ExprValue* value, uint32_t count) {
    if (count < static_cast<uint32_t>(TextLength(*value))) value->text[count] = '\0';
}

void DropLast(ExprValue* value, uint32_t count) {
    const int length = TextLength(*value);
    value->text[count >= static_cast<uint32_t>(length) ? 0 : length - static_cast<int>(count)] =
        '\0';
}

// The part of the text after the first occurrence of `needle`, unchanged without one.
void AfterFirst(ExprValue* value, const char* needle) {
    const char* found = strstr(value->text, needle);
    if (found) SetText(value, found + strlen(needle));
}

void BeforeFirst(ExprValue* value, const char* needle) {
    char* found = strstr(value->text, needle);
    if (found) *found = '\0';
}

void RemoveFirst(ExprValue* value, const char* needle) {
    char* found = strstr(value->text, needle);
    if (!found) return;
    const size_t needleLength = strlen(needle);
    memmove(found, found + needleLength, strlen(found + needleLength) + 1);
}

void RotateLeft(ExprValue* value, uint32_t count) {
    const int length = TextLength(*value);
    if (length == 0) return;
    std::rotate(value->text, value->text + count % static_cast<uint32_t>(length),
                value->text + length);
}

void RotateRight(ExprValue* value, uint32_t count) {
    const int length = TextLength(*value);
    if (length == 0) return;
    const uint32_t shift = count % static_cast<uint32_t>(length);
    std::rotate(value->text, value->text + (static_cast<uint32_t>(length) - shift),
                value->text + length);
}

bool EqualNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (Lower(*a) != Lower(*b)) return false;
        if (*a == '\0') return true;
    }
}

// --- handlers; a returned column is 1-based within the operator's span ---

int HandleConditional(EvalContext& ctx, const Operands& ops, ExprValue* result) {
    const int column = EvalOperand(ctx, ops, 0, result);
    if (column) return column;
    return EvalOperand(ctx, ops, IsTrue(*result) ? 1 : 2, result);
}

// rndto, rndup, rnddn and % share their text meaning and their errors.
template <uint32_t (*Op)(uint32_t left, uint32_t right)>
int HandleRemainderLike(EvalContext& ctx, const Operands& ops, ExprValue* result) {
    ExprValue right;
    const int column = EvalBoth(ctx, ops, result, &right);
    if (column) return column;
    if (result->isText) {
        if (right.isText)
            AfterFirst(result, right.text);
        else
            DropFirst(result, right.number);
        return 0;
    }
    if (right.isText) return UnexpectedString(ctx, 2);
    if (right.number == 0) return DivideByZero(ctx);
    SetNumber(result, Op(result->number, right.number));
    return 0;
}

uint32_t RoundNearest(uint32_t l, uint32_t r) {
    return r * (l / r + (l % r > r / 2 ? 1 : 0));
}
uint32_t RoundUp(uint32_t l, uint32_t r) {
    return r * (l / r + (l % r != 0 ? 1 : 0));
}
uint32_t RoundDown(uint32_t l, uint32_t r) {
    return r * (l / r);
}
uint32_t Remainder(uint32_t l, uint32_t r) {
    return l % r;
}

int HandleLogicalXor(EvalContext& ctx, const Operands& ops, ExprValue* result) {
    ExprValue right;
    const int column = EvalBoth(ctx, ops, result, &right);
    if (column) return column;
    SetNumber(result, IsTrue(*result) != IsTrue(right) ? 1 : 0);
    return 0;
}

int HandleLogicalOr(EvalContext& ctx, const Operands& ops, ExprValue* result) {
    int column = EvalOperand(ctx, ops, 0, result);
    if (column) return column;
    if (!IsTrue(*result)) {
        column = EvalOperand(ctx, ops, 1, result);
        if (column) return column;
    }
    SetNumber(result, IsTrue(*result) ? 1 : 0);
    return 0;
}

int HandleLogicalAnd(EvalContext& ctx, const Operands& ops, ExprValue* result) {
    int column = EvalOperand(ctx, ops, 0, result);
    if (column) return column;
    if (IsTrue(*result)) {
        column = EvalOperand(ctx, ops, 1, result);
        if (column) return column;
    }
    SetNumber(result, IsTrue(*result) ? 1 : 0);
    return 0;
}

int HandleLogicalNot(EvalContext& ctx, const Operands& ops, ExprValue* result) {
    const int column = EvalOperand(ctx, ops, 0, result);
    if (column) return column;
    SetNumber(result, IsTrue(*result) ? 0 : 1);
    return 0;
}

// Operators defined on numbers only: either operand text is an error.
template <uint32_t (*Op)(uint32_t left, uint32_t right)>
int HandleNumeric(EvalContext& ctx, const Operands& ops, ExprValue* result) {
    ExprValue right;
    const int column = EvalBoth(ctx, ops, result, &right);
    if (column) return column;
    if (result->isText) return UnexpectedString(ctx, 1);
    if (right.isText) return UnexpectedString(ctx, 2);
    SetNumber(result, Op(result->number, right.number));
    return 0;
}

uint32_t BitXor(uint32_t l, uint32_t r) {
    return l ^ r;
}
uint32_t BitOr(uint32_t l, uint32_t r) {
    return l | r;
}
uint32_t BitAnd(uint32_t l, uint32_t r) {
    return l & r;
}
uint32_t Greater(uint32_t l, uint32_t r) {
    return l > r;
}
uint32_t Less(uint32_t l, uint32_t r) {
    return l < r;
}
uint32_t GreaterEqual(uint32_t l, uint32_t r) {
    return l >= r;
}
uint32_t LessEqual(uint32_t l, uint32_t r) {
    return l <= r;
}

// L to the power R in double precision, truncated to a 64-bit integer whose
// low 32 bits are the result (2**32 is 0). A power at or above 2^63 has no
// 64-bit integer, so its low 32 bits are computed exactly instead, by repeated
// squaring modulo 2^32 (ffffffff**2 is 1, 2**64 is 0).
uint32_t Power(uint32_t base, uint32_t exponent) {
    const double power = std::pow(static_cast<double>(base), static_cast<double>(exponent));
    if (power < 0x1p63) return static_cast<uint32_t>(static_cast<uint64_t>(power));
    uint32_t result = 1;
    for (uint32_t square = base; exponent != 0; exponent >>= 1, square *= square)
        if (exponent & 1u) result *= square;
    return result;
}

template <bool Equal> int HandleEquality(EvalContext& ctx, const Operands& ops, ExprValue* result) {
    ExprValue right;
    const int column = EvalBoth(ctx, ops, result, &right);
    if (column) return column;
    if (result->isText != right.isText)
        return Fail(ctx, 3, "Cannot mix numerical and string values here.");
    const bool same =
        result->isText ? EqualNoCase(result->text, right.text) : result->number == right.number;
    SetNumber(result, same == Equal ? 1 : 0);
    return 0;
}

enum class Shift { Left, Right, RotateLeft, RotateRight };

template <Shift Kind> int HandleShift(EvalContext& ctx, const Operands& ops, ExprValue* result) {
    ExprValue right;
    const int column = EvalBoth(ctx, ops, result, &right);
    if (column) return column;
    if (right.isText) return UnexpectedString(ctx, 2);
    const uint32_t n = right.number;
    if (result->isText) {
        switch (Kind) {
        case Shift::Left:
            DropFirst(result, n);
            break;
        case Shift::Right:
            DropLast(result, n);
            break;
        case Shift::RotateLeft:
            RotateLeft(result, n);
            break;
        case Shift::RotateRight:
            RotateRight(result, n);
            break;
        }
        return 0;
    }
    const uint32_t l = result->number;
    const uint32_t r = n % 32;
    switch (Kind) {
    case Shift::Left:
        SetNumber(result, n >= 32 ? 0 : l << n);
        break;
    case Shift::Right:
        SetNumber(result, n >= 32 ? 0 : l >> n);
        break;
    case Shift::RotateLeft:
        SetNumber(result, r == 0 ? l : (l << r) | (l >> (32 - r)));
        break;
    case Shift::RotateRight:
        SetNumber(result, r == 0 ? l : (l >> r) | (l << (32 - r)));
        break;
    }
    return 0;
}

int HandleAdd(EvalContext& ctx, const Operands& ops, ExprValue* result) {
    ExprValue right;
    const int column = EvalBoth(ctx, ops, result, &right);
    if (column) return column;
    if (result->isText != right.isText)
        return Fail(ctx, 2, "Cannot mix numerical and string values here.");
    if (!result->isText) {
        SetNumber(result, result->number + right.number);
        return 0;
    }
    const int length = TextLength(*result);
    const int added = std::min(TextLength(right), kMaxText - length);
    memcpy(result->text + length, right.text, static_cast<size_t>(added));
    result->text[length + added] = '\0';
    return 0;
}

int HandleSubtract(EvalContext& ctx, const Operands& ops, ExprValue* result) {
    ExprValue right;
    const int column = EvalBoth(ctx, ops, result, &right);
    if (column) return column;
    if (result->isText) {
        if (right.isText)
            RemoveFirst(result, right.text);
        else
            DropLast(result, right.number);
        return 0;
    }
    if (right.isText) return UnexpectedString(ctx, 2);
    SetNumber(result, result->number - right.number);
    return 0;
}

int HandleDivide(EvalContext& ctx, const Operands& ops, ExprValue* result) {
    ExprValue right;
    const int column = EvalBoth(ctx, ops, result, &right);
    if (column) return column;
    if (result->isText) {
        if (right.isText)
            BeforeFirst(result, right.text);
        else
            KeepFirst(result, right.number);
        return 0;
    }
    if (right.isText) return UnexpectedString(ctx, 2);
    if (right.number == 0) return DivideByZero(ctx);
    SetNumber(result, result->number / right.number);
    return 0;
}

int HandleMultiply(EvalContext& ctx, const Operands& ops, ExprValue* result) {
    ExprValue right;
    const int column = EvalBoth(ctx, ops, result, &right);
    if (column) return column;
    if (right.isText) return Fail(ctx, 2, "Expected a numerical value here.");
    if (!result->isText) {
        SetNumber(result, result->number * right.number);
        return 0;
    }
    const int length = TextLength(*result);
    if (right.number == 0 || length == 0) {
        result->text[0] = '\0';
        return 0;
    }
    // Repeats in place after the first copy, stopping at 255 characters.
    int total = length;
    for (uint32_t copies = 1; copies < right.number && total < kMaxText; ++copies) {
        const int part = std::min(length, kMaxText - total);
        memcpy(result->text + total, result->text, static_cast<size_t>(part));
        total += part;
    }
    result->text[total] = '\0';
    return 0;
}

int HandleComplement(EvalContext& ctx, const Operands& ops, ExprValue* result) {
    const int column = EvalOperand(ctx, ops, 0, result);
    if (column) return column;
    if (result->isText) return UnexpectedString(ctx, 1);
    SetNumber(result, ~result->number);
    return 0;
}

// Weakest first; each row has its own place in the order.
const OperatorRow OperatorTable[] = {
    {"e?e:e", HandleConditional},
    {"e rndto e", HandleRemainderLike<RoundNearest>},
    {"e rndup e", HandleRemainderLike<RoundUp>},
    {"e rnddn e", HandleRemainderLike<RoundDown>},
    {"e xor e", HandleLogicalXor},
    {"e or e", HandleLogicalOr},
    {"e and e", HandleLogicalAnd},
    {"not e", HandleLogicalNot},
    {"e||e", HandleLogicalOr},
    {"e&&e", HandleLogicalAnd},
    {"e^e", HandleNumeric<BitXor>},
    {"e|e", HandleNumeric<BitOr>},
    {"e&e", HandleNumeric<BitAnd>},
    {"e!=e", HandleEquality<false>},
    {"e==e", HandleEquality<true>},
    {"e>{=>}e", HandleNumeric<Greater>},
    {"e<{=<}e", HandleNumeric<Less>},
    {"e>=e", HandleNumeric<GreaterEqual>},
    {"e<=e", HandleNumeric<LessEqual>},
    {"e>>{>}e", HandleShift<Shift::Right>},
    {"e<<{<}e", HandleShift<Shift::Left>},
    {"e>>>e", HandleShift<Shift::RotateRight>},
    {"e<<<e", HandleShift<Shift::RotateLeft>},
    {"e+e", HandleAdd},
    {"e-e", HandleSubtract},
    {"e%{%}e", HandleRemainderLike<Remainder>},
    {"e/e", HandleDivide},
    {"e*{*}e", HandleMultiply},
    {"~e", HandleComplement},
    {"!e", HandleLogicalNot},
    {"e**e", HandleNumeric<Power>},
};
constexpr int kOperatorRows = sizeof OperatorTable / sizeof OperatorTable[0];
static_assert(kOperatorRows == 31);

// --- the patterns, taken apart once ---

constexpr int kMaxRuns = 2;       // operator texts per pattern
constexpr int kMaxRunLength = 15; // a pattern has at most 15 characters
constexpr int kMaxClasses = 24;   // distinct first characters of operator texts

struct CompiledRow {
    bool leadingOperand = false; // the pattern starts with "e"
    bool binary = false;         // "e", one operator text, "e"
    int runCount = 0;
    char run[kMaxRuns][kMaxRunLength + 1] = {}; // lower case
    int runLength[kMaxRuns] = {};
    char forbid[kMaxRuns][kMaxRunLength + 1] = {}; // must not follow the run
    int forbidLength[kMaxRuns] = {};
    int firstClass = -1; // class of the first run's first character
};

enum CharKind : unsigned char {
    kPlain,
    kQuote,
    kOpenParen,
    kCloseParen,
    kOpenBracket,
    kCloseBracket,
    kOperatorStart
};

struct CompiledTable {
    CompiledRow row[kOperatorRows];
    unsigned char kindOf[256]; // what the span walk does with a character
    signed char classOf[256];  // class of an operator text's first character, else -1
    int classCount = 0;
    uint32_t classRows[kMaxClasses] = {};  // bit r: row r's operator starts with class k
    uint32_t singleRows[kMaxClasses] = {}; // those whose first operator text is one character
    // By class and the next character: rows whose two-character first operator
    // text matches, and rows with a longer one whose second character matches.
    uint32_t pairRows[kMaxClasses][256] = {};
    uint32_t longRows[kMaxClasses][256] = {};
};

void CompileTable(CompiledTable& table) {
    memset(table.kindOf, kPlain, sizeof table.kindOf);
    memset(table.classOf, -1, sizeof table.classOf);
    table.kindOf[static_cast<unsigned char>('"')] = kQuote;
    table.kindOf[static_cast<unsigned char>('(')] = kOpenParen;
    table.kindOf[static_cast<unsigned char>(')')] = kCloseParen;
    table.kindOf[static_cast<unsigned char>('[')] = kOpenBracket;
    table.kindOf[static_cast<unsigned char>(']')] = kCloseBracket;
    for (int r = 0; r < kOperatorRows; ++r) {
        CompiledRow& row = table.row[r];
        const char* p = OperatorTable[r].pattern;
        row.leadingOperand = *p == 'e';
        while (*p) {
            if (*p == 'e') {
                ++p;
                continue;
            }
            const int run = row.runCount++;
            while (*p && *p != 'e' && *p != '{')
                row.run[run][row.runLength[run]++] = Lower(*p++);
            if (*p == '{') {
                for (++p; *p && *p != '}'; ++p)
                    row.forbid[run][row.forbidLength[run]++] = *p;
                if (*p) ++p;
            }
        }
        const size_t patternLength = strlen(OperatorTable[r].pattern);
        row.binary = row.leadingOperand && row.runCount == 1 &&
                     OperatorTable[r].pattern[patternLength - 1] == 'e';
        // Every run's first character is listed; the first run's also selects the row.
        for (int run = 0; run < row.runCount; ++run) {
            const unsigned char first = static_cast<unsigned char>(row.run[run][0]);
            if (table.classOf[first] >= 0) continue;
            const unsigned char upper =
                static_cast<unsigned char>(first >= 'a' && first <= 'z' ? first - 32 : first);
            table.classOf[first] = table.classOf[upper] =
                static_cast<signed char>(table.classCount++);
            table.kindOf[first] = table.kindOf[upper] = kOperatorStart;
        }
        const int k = table.classOf[static_cast<unsigned char>(row.run[0][0])];
        row.firstClass = k;
        table.classRows[k] |= 1u << r;
        if (row.runLength[0] == 1) {
            table.singleRows[k] |= 1u << r;
            continue;
        }
        const unsigned char second = static_cast<unsigned char>(row.run[0][1]);
        const unsigned char upper =
            static_cast<unsigned char>(second >= 'a' && second <= 'z' ? second - 32 : second);
        uint32_t(&rows)[256] = row.runLength[0] == 2 ? table.pairRows[k] : table.longRows[k];
        rows[second] |= 1u << r;
        rows[upper] |= 1u << r;
    }
}

const CompiledTable& Table() {
    static const CompiledTable* const table = [] {
        static CompiledTable compiled;
        CompileTable(compiled);
        return &compiled;
    }();
    return *table;
}

// --- finding the operators of a span ---

bool RunMatches(const char* s, const char* run, int length) {
    for (int k = 0; k < length; ++k)
        if (Lower(s[k]) != run[k]) return false;
    return true;
}

// One walk over a span: the parenthesis balance, where the count first comes
// back to 0, and its top-level operator characters (the first kMaxListed).
struct SpanScan {
    int parenCount;
    int firstClose; // where the "(" count first returns to 0, or -1
    bool hasBrackets;
    int count; // operator characters at top level, also beyond kMaxListed
};

void ScanSpan(const CompiledTable& table, const char* s, int n, ListedOperator* listed,
              SpanScan* scan) {
    int firstClose = -1;
    bool hasBrackets = false;
    bool inQuote = false;
    int count = 0;
    int parens = 0;
    int depth = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int kind = table.kindOf[c];
        if (kind == kPlain) continue;
        if (kind == kQuote) {
            if (!IsEscapedQuote(s, i)) inQuote = !inQuote;
            continue;
        }
        if (inQuote) continue;
        switch (kind) {
        case kOpenParen:
            ++parens;
            ++depth;
            break;
        case kCloseParen:
            --parens;
            --depth;
            if (parens == 0 && firstClose < 0) firstClose = i;
            break;
        case kOpenBracket:
            ++depth;
            hasBrackets = true;
            break;
        case kCloseBracket:
            --depth;
            hasBrackets = true;
            break;
        default: // an operator's first character
            if (depth != 0) break;
            if (count < kMaxListed) {
                const int k = table.classOf[c];
                const unsigned char next = i + 1 < n ? static_cast<unsigned char>(s[i + 1]) : 0;
                uint32_t rows = table.singleRows[k] | table.pairRows[k][next];
                for (uint32_t longer = table.longRows[k][next]; longer; longer &= longer - 1) {
                    const CompiledRow& row = table.row[std::countr_zero(longer)];
                    if (i + row.runLength[0] <= n &&
                        RunMatches(s + i + 2, row.run[0] + 2, row.runLength[0] - 2))
                        rows |= longer & -longer;
                }
                // Bit 31 is no row: an entry without rows gets kOperatorRows.
                listed[count] =
                    ListedOperator{s + i, rows, std::countr_zero(rows | 1u << kOperatorRows)};
            }
            ++count;
            break;
        }
    }
    scan->parenCount = parens;
    scan->firstClose = firstClose;
    scan->hasBrackets = hasBrackets;
    scan->count = count;
}

// For a span with more operator characters than a list holds: the rows
// whose first character occurs at top level, and where each class first does.
uint32_t FirstPositions(const CompiledTable& table, const char* s, int n, int* firstPos) {
    uint32_t present = 0;
    bool inQuote = false;
    int depth = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int kind = table.kindOf[c];
        if (kind == kQuote) {
            if (!IsEscapedQuote(s, i)) inQuote = !inQuote;
        } else if (inQuote) {
        } else if (kind == kOpenParen || kind == kOpenBracket) {
            ++depth;
        } else if (kind == kCloseParen || kind == kCloseBracket) {
            --depth;
        } else if (kind == kOperatorStart && depth == 0) {
            const int k = table.classOf[c];
            if (!(present & (1u << k))) {
                present |= 1u << k;
                firstPos[k] = i;
            }
        }
    }
    uint32_t rows = 0;
    for (; present; present &= present - 1)
        rows |= table.classRows[std::countr_zero(present)];
    return rows;
}

// First position at or after `from` (itself at top level) where `run` occurs
// outside quotes and brackets, or -1.
int FindRun(const char* s, int n, int from, const char* run, int length) {
    bool inQuote = false;
    int depth = 0;
    for (int i = from; i + length <= n; ++i) {
        const char c = s[i];
        if (!inQuote && depth == 0 && RunMatches(s + i, run, length)) return i;
        if (c == '"') {
            if (!IsEscapedQuote(s, i)) inQuote = !inQuote;
        } else if (!inQuote) {
            if (c == '(' || c == '[')
                ++depth;
            else if (c == ')' || c == ']')
                --depth;
        }
    }
    return -1;
}

// What the rows search: a complete list of operator characters, or, for a
// span with more than kMaxListed of them, its text from the first one of
// each class.
struct SpanIndex {
    const ListedOperator* list; // nullptr: search the text
    int count;
    bool reusable;
    uint32_t rows; // rows that may match
    int firstRow;  // the weakest of them, first listed at firstIndex
    int firstIndex;
    int firstPos[kMaxClasses]; // without a list: first position of each class
};

enum class Match { None, Found, EmptyOperand };

// Index of the first listed operator character where row `r` begins.
int FirstListed(const SpanIndex& index, int r) {
    if (r == index.firstRow) return index.firstIndex;
    int i = 0;
    while (!(index.list[i].rows & (1u << r)))
        ++i; // index.rows says there is one
    return i;
}

// Whether `c` may not follow operator text `run` of the row.
bool Forbidden(const CompiledRow& row, int run, char c) {
    for (int k = 0; k < row.forbidLength[run]; ++k)
        if (row.forbid[run][k] == c) return true;
    return false;
}

Match CheckOperands(const SpanIndex& index, Operands& ops) {
    for (int k = 0; k < ops.count; ++k) {
        ops.list[k].reusable = index.reusable;
        if (ops.length[k] == 0) {
            ops.start[0] = ops.start[k];
            return Match::EmptyOperand;
        }
    }
    return Match::Found;
}

// Matches row `r` against a span; on EmptyOperand, `ops.start[0]` is the
// position of the empty operand.
Match MatchRow(const CompiledTable& table, int r, const SpanIndex& index, const char* s, int n,
               Operands& ops) {
    const CompiledRow& row = table.row[r];
    const ListedOperator* list = index.list;
    if (list && row.binary) {
        const int i = FirstListed(index, r);
        const int at = static_cast<int>(list[i].at - s);
        const int after = at + row.runLength[0];
        if (after > n) return Match::None; // later ones do not fit either
        if (after < n && Forbidden(row, 0, s[after]))
            return Match::None; // the row is abandoned, not searched further
        int j = i + 1;
        while (j < index.count && list[j].at - s < after)
            ++j;
        ops.count = 2;
        ops.start[0] = 0;
        ops.length[0] = at;
        ops.list[0].begin = list;
        ops.list[0].end = list + i;
        ops.start[1] = after;
        ops.length[1] = n - after;
        ops.list[1].begin = list + j;
        ops.list[1].end = list + index.count;
        return CheckOperands(index, ops);
    }

    int count = 0;
    bool open = row.leadingOperand;
    int fromPos = 0;
    int atIndex = 0;
    if (open) {
        ops.start[0] = 0;
        ops.list[0].begin = list;
    }
    for (int run = 0; run < row.runCount; ++run) {
        const int length = row.runLength[run];
        int at = -1;
        if (list && run == 0) {
            atIndex = FirstListed(index, r);
            at = static_cast<int>(list[atIndex].at - s);
            if (at + length > n) at = -1; // later ones do not fit either
        } else if (list) {
            for (; atIndex < index.count; ++atIndex) {
                const int p = static_cast<int>(list[atIndex].at - s);
                if (p < fromPos) continue;
                if (p + length > n) break;
                if (RunMatches(s + p, row.run[run], length)) {
                    at = p;
                    break;
                }
            }
        } else {
            at = FindRun(s, n, run == 0 ? index.firstPos[row.firstClass] : fromPos, row.run[run],
                         length);
        }
        if (at < 0) return Match::None;
        if (open) {
            ops.length[count] = at - ops.start[count];
            ops.list[count].end = list + (list ? atIndex : 0);
            ++count;
        }
        fromPos = at + length;
        if (fromPos < n && Forbidden(row, run, s[fromPos]))
            return Match::None; // the row is abandoned, not searched further
        ops.start[count] = fromPos;
        if (list) {
            ++atIndex;
            while (atIndex < index.count && list[atIndex].at - s < fromPos)
                ++atIndex;
        }
        ops.list[count].begin = list + (list ? atIndex : 0);
        open = true;
    }
    ops.length[count] = n - ops.start[count];
    ops.list[count].end = list + (list ? index.count : 0);
    ops.count = ++count;
    return CheckOperands(index, ops);
}

// --- leaves ---

int EvalTextLiteral(const char* s, int n, ExprValue* result, EvalContext& ctx) {
    if (n < 2 || s[n - 1] != '"') return Fail(ctx, 1, "Invalid string value.");
    const char* body = s + 1;
    const int length = n - 2;
    char text[kExprTextSize];
    int out = 0;
    for (int i = 0; i < length && out < kMaxText;) {
        if (body[i] == '{') {
            const void* close = memchr(body + i + 1, '}', static_cast<size_t>(length - i - 1));
            if (close) {
                const int innerLength =
                    static_cast<int>(static_cast<const char*>(close) - body) - i - 1;
                const char* ignored = nullptr;
                EvalContext inner{ctx.scope, &ignored};
                ExprValue value;
                if (Eval(body + i + 1, innerLength, &value, inner, OperatorList{}) == 0) {
                    char digits[kExprTextSize];
                    const char* piece =
                        value.isText ? value.text : FormatNumber(digits, value.number, 16, 0);
                    const int pieceLength =
                        std::min(static_cast<int>(strnlen(piece, kMaxText)), kMaxText - out);
                    memcpy(text + out, piece, static_cast<size_t>(pieceLength));
                    out += pieceLength;
                    i += innerLength + 2;
                    continue;
                }
            }
        }
        text[out++] = body[i++];
    }
    SetText(result, text, static_cast<size_t>(out));
    return 0;
}

int EvalLeaf(const char* s, int n, ExprValue* result, EvalContext& ctx) {
    int dot = -1;
    bool inQuote = false;
    for (int i = 0; i < n; ++i) {
        if (s[i] == '"') {
            inQuote = !inQuote;
        } else if (s[i] == '.' && !inQuote) {
            dot = i;
            break;
        }
    }
    char converter = 0;
    int radix = kDefaultRadix;
    bool radixGiven = false;
    int width = 0;
    bool zeroFill = false;
    int baseLength = n;
    if (dot >= 0) {
        baseLength = dot;
        int i = dot + 1;
        converter = i < n ? Lower(s[i]) : 0;
        if (converter != 'n' && converter != 's')
            return Fail(ctx, dot + 2, "Unknown format specifier.");
        ++i;
        if (i < n && SuffixRadix(s[i])) {
            radix = SuffixRadix(s[i++]);
            radixGiven = true;
        }
        zeroFill = i < n && s[i] == '0';
        for (; i < n && IsDigit(s[i]); ++i)
            if (width <= kMaxText) width = width * 10 + (s[i] - '0');
        width = std::min(width, kMaxText);
    }

    int literalRadix = 0;
    if (baseLength > 0 && s[0] == '"') {
        const int column = EvalTextLiteral(s, baseLength, result, ctx);
        if (column) return column;
    } else if (IsNumberLiteral(s, baseLength, kDefaultRadix, &literalRadix)) {
        SetNumber(result, ParseUnsigned(s, baseLength, literalRadix));
    } else if (s[0] == '$') {
        if (!ReadVariable(s, baseLength, result, ctx.scope))
            return Fail(ctx, 1, "Unknown token or expression.");
    } else {
        if (!gTokenReader) return Fail(ctx, 1, "Unknown token or expression.");
        result->isText = (converter == 's' && !radixGiven) ? 1 : 0;
        result->text[0] = '\0';
        const char* message = nullptr;
        const int column = gTokenReader(s, baseLength, result, ctx.scope, &message);
        if (column) return Fail(ctx, column, message ? message : "Unknown token or expression.");
        result->text[kMaxText] = '\0';
    }

    if (converter == 'n') {
        if (!result->isText)
            return Fail(ctx, dot + 2, "Cannot convert a numerical value to a numerical value.");
        const int length = TextLength(*result);
        const int count = (width > 0 && width < length) ? width : length;
        SetNumber(result, count > 0 ? ParseUnsigned(result->text, count, radix) : 0);
    } else if (converter == 's') {
        if (!result->isText) {
            char digits[kExprTextSize];
            FormatNumber(digits, result->number, radix, zeroFill ? width : 0);
            const int length = static_cast<int>(strlen(digits));
            if (length < width) {
                memset(result->text, ' ', static_cast<size_t>(width - length));
                memcpy(result->text + (width - length), digits, static_cast<size_t>(length) + 1);
                result->isText = 1;
                result->number = 0;
            } else {
                SetText(result, digits, static_cast<size_t>(length));
            }
        } else if (width > 0) {
            const int length = TextLength(*result);
            if (length < width)
                memset(result->text + length, ' ', static_cast<size_t>(width - length));
            result->text[width] = '\0';
        }
    }
    return 0;
}

// Evaluates a span; returns 0 or a column 1-based within the span.
int Eval(const char* s, int n, ExprValue* result, EvalContext& ctx, const OperatorList& inherited) {
    DepthGuard guard;
    if (gEvalDepth > kMaxEvalDepth) return Fail(ctx, 1, "Expression is too complex.");
    const CompiledTable& table = Table();
    const int length = n;
    int offset = 0;
    while (n > 0 && IsBlank(s[0])) {
        ++s;
        --n;
        ++offset;
    }
    while (n > 0 && IsBlank(s[n - 1]))
        --n;

    ListedOperator listed[kMaxListed];
    SpanIndex index;
    if (inherited.reusable && !(n > 0 && s[0] == '(')) {
        // The part of the parent's list inside this span (less the blanks
        // stripped from its ends): its balance is known.
        const ListedOperator* begin = inherited.begin;
        const ListedOperator* end = inherited.end;
        if (offset != 0)
            while (begin < end && begin->at < s)
                ++begin;
        if (n != length)
            while (end > begin && end[-1].at >= s + n)
                --end;
        index.list = begin;
        index.count = static_cast<int>(end - begin);
        index.reusable = true;
    } else {
        SpanScan scan;
        // Enclosing pairs go one at a time, each with the blanks inside it.
        for (;;) {
            ScanSpan(table, s, n, listed, &scan);
            if (scan.parenCount != 0) return Fail(ctx, offset + 1, "Parenthesis mismatch.");
            if (n < 2 || s[0] != '(' || scan.firstClose != n - 1) break;
            ++s;
            n -= 2;
            ++offset;
            while (n > 0 && IsBlank(s[0])) {
                ++s;
                --n;
                ++offset;
            }
            while (n > 0 && IsBlank(s[n - 1]))
                --n;
        }
        index.list = scan.count <= kMaxListed ? listed : nullptr;
        index.count = scan.count <= kMaxListed ? scan.count : 0;
        index.reusable = scan.count <= kMaxListed && !scan.hasBrackets;
    }
    if (n == 0) return Fail(ctx, offset + 1, "Missing an expression after the operator.");
    // The weakest row matching at a listed character, and its first such
    // character: the lowest bit of any entry, first found where it is lowest.
    index.firstRow = kOperatorRows;
    index.firstIndex = 0;
    if (index.list) {
        int firstRow = kOperatorRows;
        int firstIndex = 0;
        for (int i = 0; i < index.count; ++i) {
            const int low = index.list[i].weakestRow;
            if (low < firstRow) {
                firstRow = low;
                firstIndex = i;
            }
        }
        index.firstRow = firstRow;
        index.firstIndex = firstIndex;
        index.rows = firstRow < kOperatorRows ? 1u << firstRow : 0;
    } else {
        index.rows = FirstPositions(table, s, n, index.firstPos);
    }

    Operands ops;
    ops.base = s;
    // Only rows that may match, in order; with a list, the others are
    // gathered only when the weakest one does not match.
    bool gathered = !index.list;
    for (uint32_t rows = index.rows; rows; rows &= rows - 1) {
        const int r = std::countr_zero(rows);
        const Match match = MatchRow(table, r, index, s, n, ops);
        if (match == Match::None) {
            if (!gathered) {
                gathered = true;
                for (int i = 0; i < index.count; ++i)
                    rows |= index.list[i].rows;
                rows &= ~((2u << r) - 1) | (1u << r); // keep r itself: the loop clears it
            }
            continue;
        }
        if (match == Match::EmptyOperand)
            return Fail(ctx, offset + ops.start[0] + 1, "Expected an expression here.");
        const int column = OperatorTable[r].handler(ctx, ops, result);
        return column ? column + offset : 0;
    }
    const int column = EvalLeaf(s, n, result, ctx);
    return column ? column + offset : 0;
}

} // namespace

int EvaluateExpression(const char* text, int length, ExprValue* result, const char* scope,
                       const char** message) {
    const char* ignored = nullptr;
    EvalContext ctx{scope, message ? message : &ignored};
    if (ReadHexDigits(text, length, result)) return 0;
    return Eval(text, length > 0 ? length : 0, result, ctx, OperatorList{});
}

void SetTokenReader(TokenReader reader) {
    gTokenReader = reader;
}

int EvaluateNumber(const char* text, int length, uint32_t* value, const char** message) {
    ExprValue result;
    const int column = EvaluateExpression(text, length, &result, CurrentScope(), message);
    if (column) return column;
    if (result.isText) {
        if (message) *message = "Value cannot be a string.";
        return 1;
    }
    *value = result.number;
    return 0;
}
