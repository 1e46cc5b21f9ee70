#include "expr/evaluator.h"

#include <algorithm>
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

// The operand spans of a matched row, relative to the start of its span.
struct Operands {
    const char* base;
    int count;
    int start[3];
    int length[3];
};

using Handler = int (*)(EvalContext& ctx, const Operands& ops, ExprValue* result);

struct OperatorRow {
    const char* pattern; // "e" an operand; other characters operator text; {..} must not follow
    Handler handler;
};

int Eval(const char* s, int n, ExprValue* result, EvalContext& ctx);

int EvalOperand(EvalContext& ctx, const Operands& ops, int index, ExprValue* value) {
    const int column = Eval(ops.base + ops.start[index], ops.length[index], value, ctx);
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
constexpr int kMaxClasses = 32;   // distinct first characters of operator texts

struct CompiledRow {
    bool leadingOperand = false; // the pattern starts with "e"
    int runCount = 0;
    char run[kMaxRuns][kMaxRunLength + 1] = {}; // lower case
    int runLength[kMaxRuns] = {};
    char forbid[kMaxRuns][kMaxRunLength + 1] = {}; // must not follow the run
    int forbidLength[kMaxRuns] = {};
    int firstClass = -1; // class of the first run's first character
};

struct CompiledTable {
    CompiledRow row[kOperatorRows];
    signed char classOf[256]; // class of a character, -1 when no operator starts with it
    int classCount = 0;
};

CompiledTable CompileTable() {
    CompiledTable table;
    memset(table.classOf, -1, sizeof table.classOf);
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
        const unsigned char first = static_cast<unsigned char>(row.run[0][0]);
        if (table.classOf[first] < 0) {
            table.classOf[first] = static_cast<signed char>(table.classCount++);
            const char upper = static_cast<char>(first >= 'a' && first <= 'z' ? first - 32 : first);
            table.classOf[static_cast<unsigned char>(upper)] = table.classOf[first];
        }
        row.firstClass = table.classOf[first];
    }
    return table;
}

const CompiledTable& Table() {
    static const CompiledTable table = CompileTable();
    return table;
}

// One walk over a span: the parenthesis balance, where the count first comes
// back to 0, and the first top-level position of each operator's first
// character, so that rows whose operator cannot occur are passed over at once.
struct SpanScan {
    int parenCount;
    int firstClose; // where the "(" count first returns to 0, or -1
    int firstPos[kMaxClasses];
};

void ScanSpan(const CompiledTable& table, const char* s, int n, SpanScan* scan) {
    for (int k = 0; k < table.classCount; ++k)
        scan->firstPos[k] = -1;
    scan->firstClose = -1;
    bool inQuote = false;
    int parens = 0;
    int depth = 0;
    for (int i = 0; i < n; ++i) {
        const char c = s[i];
        if (c == '"') {
            if (!IsEscapedQuote(s, i)) inQuote = !inQuote;
            continue;
        }
        if (inQuote) continue;
        switch (c) {
        case '(':
            ++parens;
            ++depth;
            break;
        case ')':
            --parens;
            --depth;
            if (parens == 0 && scan->firstClose < 0) scan->firstClose = i;
            break;
        case '[':
            ++depth;
            break;
        case ']':
            --depth;
            break;
        default:
            if (depth == 0) {
                const int k = table.classOf[static_cast<unsigned char>(c)];
                if (k >= 0 && scan->firstPos[k] < 0) scan->firstPos[k] = i;
            }
            break;
        }
    }
    scan->parenCount = parens;
}

bool RunMatches(const char* s, const char* run, int length) {
    for (int k = 0; k < length; ++k)
        if (Lower(s[k]) != run[k]) return false;
    return true;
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

enum class Match { None, Found, EmptyOperand };

// Matches one row against a span; on EmptyOperand, `ops.start[0]` is the
// position of the empty operand.
Match MatchRow(const CompiledRow& row, const SpanScan& scan, const char* s, int n, Operands& ops) {
    int from = scan.firstPos[row.firstClass];
    if (from < 0) return Match::None;
    int count = 0;
    if (row.leadingOperand) ops.start[count] = 0;
    bool open = row.leadingOperand;
    for (int r = 0; r < row.runCount; ++r) {
        const int at = FindRun(s, n, from, row.run[r], row.runLength[r]);
        if (at < 0) return Match::None;
        if (open) {
            ops.length[count] = at - ops.start[count];
            ++count;
        }
        from = at + row.runLength[r];
        if (row.forbidLength[r] && from < n && memchr(row.forbid[r], s[from], row.forbidLength[r]))
            return Match::None; // the row is abandoned, not searched further
        ops.start[count] = from;
        open = true;
    }
    ops.length[count] = n - ops.start[count];
    ops.count = ++count;
    for (int k = 0; k < count; ++k) {
        if (ops.length[k] == 0) {
            ops.start[0] = ops.start[k];
            return Match::EmptyOperand;
        }
    }
    return Match::Found;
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
                if (Eval(body + i + 1, innerLength, &value, inner) == 0) {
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
int Eval(const char* s, int n, ExprValue* result, EvalContext& ctx) {
    DepthGuard guard;
    if (gEvalDepth > kMaxEvalDepth) return Fail(ctx, 1, "Expression is too complex.");
    const CompiledTable& table = Table();
    int offset = 0;
    SpanScan scan;
    // Enclosing pairs go one at a time, each with the blanks inside it.
    for (;;) {
        while (n > 0 && IsBlank(s[0])) {
            ++s;
            --n;
            ++offset;
        }
        while (n > 0 && IsBlank(s[n - 1]))
            --n;
        ScanSpan(table, s, n, &scan);
        if (scan.parenCount != 0) return Fail(ctx, offset + 1, "Parenthesis mismatch.");
        if (n < 2 || s[0] != '(' || scan.firstClose != n - 1) break;
        ++s;
        n -= 2;
        ++offset;
    }
    if (n == 0) return Fail(ctx, offset + 1, "Missing an expression after the operator.");

    Operands ops;
    ops.base = s;
    for (int r = 0; r < kOperatorRows; ++r) {
        const Match match = MatchRow(table.row[r], scan, s, n, ops);
        if (match == Match::None) continue;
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
    return Eval(text, length > 0 ? length : 0, result, ctx);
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
