#include "expr/evaluator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "expr/variables.h"
#include "shell/shell_state.h"
#include "shell/text.h"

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

struct Plan;

struct EvalContext {
    const char* scope;
    const char** message;
    Plan* plan; // where the text's decisions are kept, or nullptr
};

int Fail(EvalContext& ctx, int column, const char* message) {
    *ctx.message = message;
    return column;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Takes blanks and tabs off both ends of a span, counting those in front.
inline void StripBlanks(const char*& s, int& n, int& offset) {
    while (n > 0 && IsBlank(s[0])) {
        ++s;
        --n;
        ++offset;
    }
    while (n > 0 && IsBlank(s[n - 1]))
        --n;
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
    // The first entry with the weakest row among the entries before this one,
    // from where the last walk over the list started (nullptr: none). A left
    // operand's list ends at its operator's entry, which so holds its choice.
    const ListedOperator* weakestBefore;
};

struct OperatorList {
    ListedOperator* begin;
    ListedOperator* end;
    bool reusable; // complete, and valid for the operands' spans
    bool leading;  // a left operand: `end` is its operator's entry
};

// The weakest row of a list's entries and the index of the first entry
// where it matches; kOperatorRows when no row matches anywhere.
struct Weakest {
    int row;
    int index;
};

// The operand spans of a matched row, relative to the start of its span.
struct OperandSpans {
    int count;
    int start[3];
    int length[3];
};

struct PlanNode;

// A matched row's operands in the span at `base`, with the part of the span's
// operator list that lies in each while the list lasts, and the nodes that
// keep the operands' decisions.
struct Operands {
    const char* base;
    const OperandSpans* spans;
    const OperatorList* lists; // kNoLists: each operand walks its own text
    PlanNode* const* nodes;    // nullptr entries: nothing is kept
};

// A row that chooses which of its operands to evaluate (?:, ||, &&).
using Handler = int (*)(EvalContext& ctx, const Operands& ops, ExprValue* result);
// Every other row has all its operands evaluated, left to right, first: the
// left (or only) one into `result`, the right one into `right` (a one-operand
// row gets its operand as both), and applies the operator to them in `result`.
using Apply = int (*)(EvalContext& ctx, ExprValue* result, const ExprValue& right);

// What an applied row gives for numbers alone (a one-operand row gets its
// operand as both), for the compiled form of a kept text.
using NumberOp = uint32_t (*)(uint32_t left, uint32_t right);

struct OperatorRow {
    const char* pattern; // "e" an operand; other characters operator text; {..} must not follow
    Handler handler;     // or
    Apply apply;
    NumberOp number = nullptr; // nullptr: a kept text with this row is not compiled
    bool zeroFails = false;    // a right operand 0 is an error
};

int Eval(const char* s, int n, ExprValue* result, EvalContext& ctx, const OperatorList& inherited,
         PlanNode* node);

// The most common span, hexadecimal digits alone, is a literal in the
// default radix whatever else a span could hold; it is read at once (unless
// evaluating it would go beyond the depth bound and fail).
bool ReadHexDigits(const char* s, int n, ExprValue* value) {
    uint32_t number = 0;
    if (n <= 0 || gEvalDepth >= kMaxEvalDepth || !ParseHexDigits(s, n, &number)) return false;
    SetNumber(value, number);
    return true;
}

// What a span's own text decides, before any variable or token is read: an
// error, a leaf, a number literal, or the row it splits at.
struct Decision {
    enum Kind : uint8_t { kFail, kLeaf, kVariable, kNumber, kRow };
    Kind kind;
    uint8_t row;         // kRow
    int at;              // kFail: the error column; else where the part evaluated starts
    int length;          // kLeaf, kVariable
    uint32_t number;     // kNumber
    const char* message; // kFail
    // kVariable: where the table had it last time; a cache, so kept even
    // where the decision is otherwise only read.
    mutable VariableHint hint;
};

// A span of a text evaluated before keeps whether it is a hexadecimal
// literal (read as its operator's operand), or its decision and operands.
struct PlanNode {
    enum State : uint8_t { kOpen, kHex, kDecided };
    State state;
    uint32_t hex; // kHex
    Decision decision;
    OperandSpans spans;
    PlanNode* operands[3]; // kDecided; nullptr where the plan had no room
};

constexpr OperatorList kNoList{nullptr, nullptr, false, false};
constexpr OperatorList kNoLists[3] = {kNoList, kNoList, kNoList};

// An operand with no kept shortcut: a literal read at once, or a span evaluated.
[[gnu::noinline]] int EvalOpenOperand(EvalContext& ctx, const Operands& ops, int index,
                                      ExprValue* value) {
    const int start = ops.spans->start[index];
    const char* s = ops.base + start;
    const int n = ops.spans->length[index];
    const OperatorList& list = ops.lists[index];
    PlanNode* node = ops.nodes[index];
    const PlanNode::State known = node ? node->state : PlanNode::kOpen;
    // Listed operator characters of its own make an operand no literal, and
    // so does a decision kept for it.
    if (known == PlanNode::kOpen && !(list.reusable && list.begin != list.end) &&
        ReadHexDigits(s, n, value)) {
        if (node) {
            node->hex = value->number;
            node->state = PlanNode::kHex;
        }
        return 0;
    }
    const int column = Eval(s, n, value, ctx, list, node);
    return column ? column + start : 0;
}

// Evaluates operand `index`; a returned column is 1-based within the operator's span.
// A kept literal, number or plain variable is replayed in place, as Eval would
// (one level deeper, within the bound).
[[gnu::always_inline]] inline int EvalOperand(EvalContext& ctx, const Operands& ops, int index,
                                              ExprValue* value) {
    const PlanNode* node = ops.nodes[index];
    if (node && gEvalDepth < kMaxEvalDepth) {
        if (node->state == PlanNode::kHex) {
            SetNumber(value, node->hex);
            return 0;
        }
        if (node->state == PlanNode::kDecided) {
            const Decision& decision = node->decision;
            if (decision.kind == Decision::kNumber) {
                SetNumber(value, decision.number);
                return 0;
            }
            if (decision.kind == Decision::kVariable) {
                const int start = ops.spans->start[index];
                if (ReadVariable(ops.base + start + decision.at, decision.length, value, ctx.scope,
                                 &decision.hint))
                    return 0;
                return Fail(ctx, 1, "Unknown token or expression.") + decision.at + start;
            }
        }
    }
    return EvalOpenOperand(ctx, ops, index, value);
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

// --- operators; a returned column is 1-based within the operator's span ---

int HandleConditional(EvalContext& ctx, const Operands& ops, ExprValue* result) {
    const int column = EvalOperand(ctx, ops, 0, result);
    if (column) return column;
    return EvalOperand(ctx, ops, IsTrue(*result) ? 1 : 2, result);
}

// rndto, rndup, rnddn and % share their text meaning and their errors.
template <uint32_t (*Op)(uint32_t left, uint32_t right)>
int ApplyRemainderLike(EvalContext& ctx, ExprValue* result, const ExprValue& right) {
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

int ApplyLogicalXor(EvalContext&, ExprValue* result, const ExprValue& right) {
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

int ApplyLogicalNot(EvalContext&, ExprValue* result, const ExprValue&) {
    SetNumber(result, IsTrue(*result) ? 0 : 1);
    return 0;
}

// Operators defined on numbers only: either operand text is an error.
template <uint32_t (*Op)(uint32_t left, uint32_t right)>
int ApplyNumeric(EvalContext& ctx, ExprValue* result, const ExprValue& right) {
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

template <bool Equal>
int ApplyEquality(EvalContext& ctx, ExprValue* result, const ExprValue& right) {
    if (result->isText != right.isText)
        return Fail(ctx, 3, "Cannot mix numerical and string values here.");
    const bool same =
        result->isText ? EqualNoCase(result->text, right.text) : result->number == right.number;
    SetNumber(result, same == Equal ? 1 : 0);
    return 0;
}

uint32_t ShiftLeft(uint32_t l, uint32_t n) {
    return n >= 32 ? 0 : l << n;
}
uint32_t ShiftRight(uint32_t l, uint32_t n) {
    return n >= 32 ? 0 : l >> n;
}
uint32_t RotateLeftBits(uint32_t l, uint32_t n) {
    const uint32_t r = n % 32;
    return r == 0 ? l : (l << r) | (l >> (32 - r));
}
uint32_t RotateRightBits(uint32_t l, uint32_t n) {
    const uint32_t r = n % 32;
    return r == 0 ? l : (l >> r) | (l << (32 - r));
}

enum class Shift { Left, Right, RotateLeft, RotateRight };

template <Shift Kind> int ApplyShift(EvalContext& ctx, ExprValue* result, const ExprValue& right) {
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
    switch (Kind) {
    case Shift::Left:
        SetNumber(result, ShiftLeft(l, n));
        break;
    case Shift::Right:
        SetNumber(result, ShiftRight(l, n));
        break;
    case Shift::RotateLeft:
        SetNumber(result, RotateLeftBits(l, n));
        break;
    case Shift::RotateRight:
        SetNumber(result, RotateRightBits(l, n));
        break;
    }
    return 0;
}

int ApplyAdd(EvalContext& ctx, ExprValue* result, const ExprValue& right) {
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

int ApplySubtract(EvalContext& ctx, ExprValue* result, const ExprValue& right) {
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

int ApplyDivide(EvalContext& ctx, ExprValue* result, const ExprValue& right) {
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

int ApplyMultiply(EvalContext& ctx, ExprValue* result, const ExprValue& right) {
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

int ApplyComplement(EvalContext& ctx, ExprValue* result, const ExprValue&) {
    if (result->isText) return UnexpectedString(ctx, 1);
    SetNumber(result, ~result->number);
    return 0;
}

// The number forms of the rows whose Apply has more than one case.
uint32_t LogicalXor(uint32_t l, uint32_t r) {
    return (l != 0) != (r != 0);
}
uint32_t LogicalNot(uint32_t l, uint32_t) {
    return l == 0;
}
uint32_t NotEqual(uint32_t l, uint32_t r) {
    return l != r;
}
uint32_t Equal(uint32_t l, uint32_t r) {
    return l == r;
}
uint32_t Add(uint32_t l, uint32_t r) {
    return l + r;
}
uint32_t Subtract(uint32_t l, uint32_t r) {
    return l - r;
}
uint32_t Divide(uint32_t l, uint32_t r) {
    return l / r;
}
uint32_t Multiply(uint32_t l, uint32_t r) {
    return l * r;
}
uint32_t Complement(uint32_t l, uint32_t) {
    return ~l;
}

// Weakest first; each row has its own place in the order.
constexpr OperatorRow OperatorTable[] = {
    {"e?e:e", HandleConditional, nullptr},
    {"e rndto e", nullptr, ApplyRemainderLike<RoundNearest>, RoundNearest, true},
    {"e rndup e", nullptr, ApplyRemainderLike<RoundUp>, RoundUp, true},
    {"e rnddn e", nullptr, ApplyRemainderLike<RoundDown>, RoundDown, true},
    {"e xor e", nullptr, ApplyLogicalXor, LogicalXor},
    {"e or e", HandleLogicalOr, nullptr},
    {"e and e", HandleLogicalAnd, nullptr},
    {"not e", nullptr, ApplyLogicalNot, LogicalNot},
    {"e||e", HandleLogicalOr, nullptr},
    {"e&&e", HandleLogicalAnd, nullptr},
    {"e^e", nullptr, ApplyNumeric<BitXor>, BitXor},
    {"e|e", nullptr, ApplyNumeric<BitOr>, BitOr},
    {"e&e", nullptr, ApplyNumeric<BitAnd>, BitAnd},
    {"e!=e", nullptr, ApplyEquality<false>, NotEqual},
    {"e==e", nullptr, ApplyEquality<true>, Equal},
    {"e>{=>}e", nullptr, ApplyNumeric<Greater>, Greater},
    {"e<{=<}e", nullptr, ApplyNumeric<Less>, Less},
    {"e>=e", nullptr, ApplyNumeric<GreaterEqual>, GreaterEqual},
    {"e<=e", nullptr, ApplyNumeric<LessEqual>, LessEqual},
    {"e>>{>}e", nullptr, ApplyShift<Shift::Right>, ShiftRight},
    {"e<<{<}e", nullptr, ApplyShift<Shift::Left>, ShiftLeft},
    {"e>>>e", nullptr, ApplyShift<Shift::RotateRight>, RotateRightBits},
    {"e<<<e", nullptr, ApplyShift<Shift::RotateLeft>, RotateLeftBits},
    {"e+e", nullptr, ApplyAdd, Add},
    {"e-e", nullptr, ApplySubtract, Subtract},
    {"e%{%}e", nullptr, ApplyRemainderLike<Remainder>, Remainder, true},
    {"e/e", nullptr, ApplyDivide, Divide, true},
    {"e*{*}e", nullptr, ApplyMultiply, Multiply},
    {"~e", nullptr, ApplyComplement, Complement},
    {"!e", nullptr, ApplyLogicalNot, LogicalNot},
    {"e**e", nullptr, ApplyNumeric<Power>, Power},
};
constexpr int kOperatorRows = sizeof OperatorTable / sizeof OperatorTable[0];
static_assert(kOperatorRows == 31);

// --- the patterns, taken apart at compile time ---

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

// What the span walk does with a character; an operator text's first
// character is kOperatorStart plus its class.
enum CharKind : unsigned char {
    kPlain,
    kQuote,
    kOpenParen,
    kCloseParen,
    kOpenBracket,
    kCloseBracket,
    kOperatorStart
};

// What may begin at an operator character, by its class and the next character.
struct StartRows {
    uint32_t rows = 0; // rows whose first operator text is that character, or those two
    unsigned char weakest = kOperatorRows; // the lowest of `rows`
    bool listed = false; // `rows`, or the class begins an operator text after the first
    bool longer = false; // rows with a longer one whose second character matches
};

struct CompiledTable {
    CompiledRow row[kOperatorRows];
    unsigned char kindOf[256] = {};
    int classCount = 0;
    uint32_t classRows[kMaxClasses] = {}; // bit r: row r's operator starts with class k
    StartRows start[kMaxClasses][256];
    uint32_t longer[kMaxClasses][256] = {}; // those rows
};

constexpr unsigned char Upper(unsigned char c) {
    return static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
}

constexpr CompiledTable CompileTable() {
    CompiledTable table;
    table.kindOf[static_cast<unsigned char>('"')] = kQuote;
    table.kindOf[static_cast<unsigned char>('(')] = kOpenParen;
    table.kindOf[static_cast<unsigned char>(')')] = kCloseParen;
    table.kindOf[static_cast<unsigned char>('[')] = kOpenBracket;
    table.kindOf[static_cast<unsigned char>(']')] = kCloseBracket;
    uint32_t singleRows[kMaxClasses] = {};
    uint32_t laterRunClasses = 0;
    for (int r = 0; r < kOperatorRows; ++r) {
        CompiledRow& row = table.row[r];
        const char* p = OperatorTable[r].pattern;
        row.leadingOperand = *p == 'e';
        bool trailingOperand = false;
        while (*p) {
            trailingOperand = *p == 'e';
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
        row.binary = row.leadingOperand && row.runCount == 1 && trailingOperand;
        // Every run's first character is listed; the first run's also selects the row.
        for (int run = 0; run < row.runCount; ++run) {
            const unsigned char first = static_cast<unsigned char>(row.run[run][0]);
            if (table.kindOf[first] < kOperatorStart)
                table.kindOf[first] = table.kindOf[Upper(first)] =
                    static_cast<unsigned char>(kOperatorStart + table.classCount++);
            if (run > 0) laterRunClasses |= 1u << (table.kindOf[first] - kOperatorStart);
        }
        const int k = table.kindOf[static_cast<unsigned char>(row.run[0][0])] - kOperatorStart;
        row.firstClass = k;
        table.classRows[k] |= 1u << r;
        if (row.runLength[0] == 1) {
            singleRows[k] |= 1u << r;
            continue;
        }
        const unsigned char second = static_cast<unsigned char>(row.run[0][1]);
        for (const unsigned char c : {second, Upper(second)}) {
            if (row.runLength[0] == 2) {
                table.start[k][c].rows |= 1u << r;
            } else {
                table.longer[k][c] |= 1u << r;
                table.start[k][c].longer = true;
            }
        }
    }
    for (int k = 0; k < table.classCount; ++k) {
        for (StartRows& start : table.start[k]) {
            start.rows |= singleRows[k];
            start.weakest =
                static_cast<unsigned char>(std::countr_zero(start.rows | 1u << kOperatorRows));
            start.listed = start.rows != 0 || (laterRunClasses & (1u << k));
        }
    }
    return table;
}

constexpr CompiledTable kTable = CompileTable();

// An operand that holds an operator character is therefore no hexadecimal literal.
constexpr bool NoOperatorStartsWithHexDigit() {
    for (int c = 0; c < 256; ++c) {
        const bool hexDigit =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (hexDigit && kTable.kindOf[c] != kPlain) return false;
    }
    return true;
}
static_assert(NoOperatorStartsWithHexDigit());
static_assert(kTable.classCount <= kMaxClasses);

// --- finding the operators of a span ---

bool RunMatches(const char* s, const char* run, int length) {
    for (int k = 0; k < length; ++k)
        if (Lower(s[k]) != run[k]) return false;
    return true;
}

Weakest WeakestOf(const ListedOperator* begin, const ListedOperator* entry) {
    return entry ? Weakest{entry->weakestRow, static_cast<int>(entry - begin)}
                 : Weakest{kOperatorRows, 0};
}

// One walk over a span: the parenthesis balance, where the count first comes
// back to 0, and its top-level operator characters (the first kMaxListed)
// with the weakest row among them.
struct SpanScan {
    int parenCount;
    int firstClose; // where the "(" count first returns to 0, or -1
    bool hasBrackets;
    int count; // operator characters at top level, also beyond kMaxListed
    Weakest weakest;
};

void ScanSpan(const char* s, int n, ListedOperator* listed, SpanScan* scan) {
    int firstClose = -1;
    bool hasBrackets = false;
    int count = 0;
    int parens = 0;
    int depth = 0;
    const ListedOperator* before = nullptr;
    int beforeRow = kOperatorRows;
    for (int i = 0; i < n; ++i) {
        const int kind = kTable.kindOf[static_cast<unsigned char>(s[i])];
        if (kind == kPlain) continue;
        if (kind >= kOperatorStart) {
            if (depth != 0) continue;
            if (count >= kMaxListed) {
                count = kMaxListed + 1; // the list is incomplete: its entries are not used
                continue;
            }
            const int k = kind - kOperatorStart;
            const unsigned char next = i + 1 < n ? static_cast<unsigned char>(s[i + 1]) : 0;
            const StartRows& start = kTable.start[k][next];
            uint32_t rows = start.rows;
            int row = start.weakest;
            bool keep = start.listed;
            if (start.longer) {
                for (uint32_t longer = kTable.longer[k][next]; longer; longer &= longer - 1) {
                    const CompiledRow& candidate = kTable.row[std::countr_zero(longer)];
                    if (i + candidate.runLength[0] <= n &&
                        RunMatches(s + i + 2, candidate.run[0] + 2, candidate.runLength[0] - 2))
                        rows |= longer & -longer;
                }
                // Bit 31 is no row: an entry without rows gets kOperatorRows.
                row = std::countr_zero(rows | 1u << kOperatorRows);
                keep = keep || rows != 0;
            }
            // A character where no row begins matters only where a later
            // operator text of a row may begin (":").
            if (!keep) continue;
            listed[count] = ListedOperator{s + i, rows, row, before};
            if (row < beforeRow) {
                beforeRow = row;
                before = listed + count;
            }
            ++count;
            continue;
        }
        switch (kind) {
        case kQuote:
            // Nothing counts up to the closing quote.
            if (IsEscapedQuote(s, i)) break;
            for (++i; i < n && !(s[i] == '"' && !IsEscapedQuote(s, i)); ++i) {
            }
            break;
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
        default: // kCloseBracket
            --depth;
            hasBrackets = true;
            break;
        }
    }
    scan->parenCount = parens;
    scan->firstClose = firstClose;
    scan->hasBrackets = hasBrackets;
    scan->count = count;
    scan->weakest = WeakestOf(listed, before);
}

// The weakest row matching at a listed character, and its first such
// character: the lowest row of any entry, first found where it is lowest.
// Each entry notes the choice so far, for the left operands to come.
Weakest FindWeakest(ListedOperator* begin, ListedOperator* end) {
    const ListedOperator* before = nullptr;
    for (ListedOperator* p = begin; p < end; ++p) {
        p->weakestBefore = before;
        if (p->weakestRow < (before ? before->weakestRow : kOperatorRows)) before = p;
    }
    return WeakestOf(begin, before);
}

// For a span with more operator characters than a list holds: the rows
// whose first character occurs at top level, and where each class first does.
uint32_t FirstPositions(const char* s, int n, int* firstPos) {
    uint32_t present = 0;
    bool inQuote = false;
    int depth = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int kind = kTable.kindOf[c];
        if (kind == kQuote) {
            if (!IsEscapedQuote(s, i)) inQuote = !inQuote;
        } else if (inQuote) {
        } else if (kind == kOpenParen || kind == kOpenBracket) {
            ++depth;
        } else if (kind == kCloseParen || kind == kCloseBracket) {
            --depth;
        } else if (kind >= kOperatorStart && depth == 0) {
            const int k = kind - kOperatorStart;
            if (!(present & (1u << k))) {
                present |= 1u << k;
                firstPos[k] = i;
            }
        }
    }
    uint32_t rows = 0;
    for (; present; present &= present - 1)
        rows |= kTable.classRows[std::countr_zero(present)];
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
    ListedOperator* list; // nullptr: search the text
    ListedOperator* end;
    bool reusable;
    Weakest weakest;           // with a list: the weakest row, tried first
    uint32_t rows;             // without a list: the rows that may match
    int firstPos[kMaxClasses]; // and the first position of each class
};

enum class Match { None, Found, EmptyOperand };

// The first listed operator character where row `r` begins.
ListedOperator* FirstListed(const SpanIndex& index, int r) {
    if (r == index.weakest.row) return index.list + index.weakest.index;
    ListedOperator* p = index.list;
    while (!(p->rows & (1u << r)))
        ++p; // the caller knows there is one
    return p;
}

// The first listed operator character at or after `from`.
ListedOperator* ListedFrom(ListedOperator* p, ListedOperator* end, const char* from) {
    while (p < end && p->at < from)
        ++p;
    return p;
}

// Whether `c` may not follow operator text `run` of the row.
bool Forbidden(const CompiledRow& row, int run, char c) {
    for (int k = 0; k < row.forbidLength[run]; ++k)
        if (row.forbid[run][k] == c) return true;
    return false;
}

// A span being decided: where its decision and operands go (into its node
// when it has one), and the part of the span's list in each operand.
struct Deciding {
    explicit Deciding(PlanNode* node);
    Decision* decision;
    OperandSpans* spans;
    OperatorList lists[3];
    Decision ownDecision;
    OperandSpans ownSpans;
};

Match CheckOperands(Deciding& deciding) {
    OperandSpans& spans = *deciding.spans;
    for (int k = 0; k < spans.count; ++k) {
        if (spans.length[k] == 0) {
            spans.start[0] = spans.start[k];
            return Match::EmptyOperand;
        }
    }
    return Match::Found;
}

Match MatchOtherRow(int r, const SpanIndex& index, const char* s, int n, Deciding& deciding);

// Matches row `r` against a span; on EmptyOperand, `spans.start[0]` is the
// position of the empty operand.
Match MatchRow(int r, const SpanIndex& index, const char* s, int n, Deciding& deciding) {
    const CompiledRow& row = kTable.row[r];
    ListedOperator* const list = index.list;
    OperandSpans& spans = *deciding.spans;
    OperatorList* lists = deciding.lists;
    if (list && row.binary) {
        ListedOperator* op = FirstListed(index, r);
        const int at = static_cast<int>(op->at - s);
        const int after = at + row.runLength[0];
        if (after > n) return Match::None; // later ones do not fit either
        if (after < n && Forbidden(row, 0, s[after]))
            return Match::None; // the row is abandoned, not searched further
        spans.count = 2;
        spans.start[0] = 0;
        spans.length[0] = at;
        lists[0] = OperatorList{list, op, index.reusable, true};
        spans.start[1] = after;
        spans.length[1] = n - after;
        lists[1] = OperatorList{ListedFrom(op + 1, index.end, s + after), index.end, index.reusable,
                                false};
        return CheckOperands(deciding);
    }
    return MatchOtherRow(r, index, s, n, deciding);
}

// The rows with three operands or a leading operator text, and every row of
// a span without a list.
Match MatchOtherRow(int r, const SpanIndex& index, const char* s, int n, Deciding& deciding) {
    const CompiledRow& row = kTable.row[r];
    ListedOperator* const list = index.list;
    OperandSpans& spans = *deciding.spans;
    OperatorList* lists = deciding.lists;
    // Without a list, the operands' lists are empty and not reusable.
    ListedOperator* const end = list ? index.end : nullptr;
    int count = 0;
    bool open = row.leadingOperand;
    int fromPos = 0;
    ListedOperator* p = list;
    if (open) {
        spans.start[0] = 0;
        lists[0] = OperatorList{list, nullptr, index.reusable, list != nullptr};
    }
    for (int run = 0; run < row.runCount; ++run) {
        const int length = row.runLength[run];
        int at = -1;
        if (list && run == 0) {
            p = FirstListed(index, r);
            at = static_cast<int>(p->at - s);
            if (at + length > n) at = -1; // later ones do not fit either
        } else if (list) {
            for (p = ListedFrom(p, end, s + fromPos); p < end; ++p) {
                const int position = static_cast<int>(p->at - s);
                if (position + length > n) break;
                if (RunMatches(p->at, row.run[run], length)) {
                    at = position;
                    break;
                }
            }
        } else {
            at = FindRun(s, n, run == 0 ? index.firstPos[row.firstClass] : fromPos, row.run[run],
                         length);
        }
        if (at < 0) return Match::None;
        if (open) {
            spans.length[count] = at - spans.start[count];
            lists[count].end = p;
            ++count;
        }
        fromPos = at + length;
        if (fromPos < n && Forbidden(row, run, s[fromPos]))
            return Match::None; // the row is abandoned, not searched further
        spans.start[count] = fromPos;
        if (list) p = ListedFrom(p + 1, end, s + fromPos);
        lists[count] = OperatorList{p, nullptr, index.reusable, false};
        open = true;
    }
    spans.length[count] = n - spans.start[count];
    lists[count].end = end;
    spans.count = ++count;
    return CheckOperands(deciding);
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
                EvalContext inner{ctx.scope, &ignored, nullptr};
                ExprValue value;
                if (Eval(body + i + 1, innerLength, &value, inner, kNoList, nullptr) == 0) {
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

// --- deciding and evaluating a span ---

Deciding::Deciding(PlanNode* node)
    : decision(node ? &node->decision : &ownDecision), spans(node ? &node->spans : &ownSpans) {}

void Failure(Decision& decision, int column, const char* message) {
    decision.kind = Decision::kFail;
    decision.at = column;
    decision.message = message;
}

// How a span splits: at the first row that matches there, or not at all (a
// leaf). `offset` is where the span starts in the one its caller was given.
void Decide(const SpanIndex& index, const char* s, int n, int offset, Deciding& deciding) {
    Decision& decision = *deciding.decision;
    if (n == 0) return Failure(decision, offset + 1, "Missing an expression after the operator.");
    decision.at = offset;
    // Only rows that may match, in order; with a list, the others are
    // gathered only when the weakest one does not match.
    bool gathered = !index.list;
    uint32_t rows = gathered                            ? index.rows
                    : index.weakest.row < kOperatorRows ? 1u << index.weakest.row
                                                        : 0;
    for (; rows; rows &= rows - 1) {
        const int r = std::countr_zero(rows);
        const Match match = MatchRow(r, index, s, n, deciding);
        if (match == Match::Found) {
            decision.kind = Decision::kRow;
            decision.row = static_cast<uint8_t>(r);
            return;
        }
        if (match == Match::EmptyOperand)
            return Failure(decision, offset + deciding.spans->start[0] + 1,
                           "Expected an expression here.");
        if (!gathered) {
            gathered = true;
            for (const ListedOperator* p = index.list; p < index.end; ++p)
                rows |= p->rows;
            rows &= ~((2u << r) - 1) | (1u << r); // keep r itself: the loop clears it
        }
    }
    // A number literal is the leaf most often met, and its value is its own.
    int radix = 0;
    if (IsNumberLiteral(s, n, kDefaultRadix, &radix)) {
        decision.kind = Decision::kNumber;
        decision.number = ParseUnsigned(s, n, radix);
    } else {
        // A "$name" without a format specifier is read from the table alone.
        const bool variable = s[0] == '$' && !memchr(s, '.', static_cast<size_t>(n));
        decision.kind = variable ? Decision::kVariable : Decision::kLeaf;
        decision.length = n;
        decision.hint = VariableHint{};
    }
}

// Evaluates a decided span; `s` is the span the caller gave. Inlined where
// it is called: replaying a kept decision is the hot path.
[[gnu::always_inline]] inline int Act(const Decision& decision, const Operands& ops, const char* s,
                                      ExprValue* result, EvalContext& ctx) {
    int column = 0;
    switch (decision.kind) {
    case Decision::kFail:
        return Fail(ctx, decision.at, decision.message);
    case Decision::kLeaf:
        column = EvalLeaf(s + decision.at, decision.length, result, ctx);
        break;
    case Decision::kVariable:
        if (!ReadVariable(s + decision.at, decision.length, result, ctx.scope, &decision.hint))
            column = Fail(ctx, 1, "Unknown token or expression.");
        break;
    case Decision::kNumber:
        SetNumber(result, decision.number);
        return 0;
    case Decision::kRow: {
        const OperatorRow& op = OperatorTable[decision.row];
        if (op.handler) {
            column = op.handler(ctx, ops, result);
        } else if (ops.spans->count == 1) {
            column = EvalOperand(ctx, ops, 0, result);
            if (column == 0) column = op.apply(ctx, result, *result);
        } else {
            ScratchValue right;
            column = EvalOperand(ctx, ops, 0, result);
            if (column == 0) column = EvalOperand(ctx, ops, 1, &right.value());
            if (column == 0) column = op.apply(ctx, result, right.value());
        }
        break;
    }
    }
    return column ? column + decision.at : 0;
}

bool NewNodes(Plan* plan, int count, PlanNode* nodes[3]);

// Keeps a span's decision in its node (when it has one), then evaluates it.
[[gnu::always_inline]] inline int Conclude(Deciding& deciding, PlanNode* node, const char* s,
                                           ExprValue* result, EvalContext& ctx) {
    const Decision& decision = *deciding.decision;
    PlanNode* nodes[3] = {nullptr, nullptr, nullptr};
    if (node) {
        if (decision.kind == Decision::kRow && NewNodes(ctx.plan, deciding.spans->count, nodes)) {
            node->operands[0] = nodes[0];
            node->operands[1] = nodes[1];
            node->operands[2] = nodes[2];
        } else {
            node->operands[0] = node->operands[1] = node->operands[2] = nullptr;
        }
        node->state = PlanNode::kDecided;
    }
    const Operands ops{s + decision.at, deciding.spans, deciding.lists, nodes};
    return Act(decision, ops, s, result, ctx);
}

// A span that walks its own text: the outermost one, one that starts with
// "(" and one whose parent's list does not serve.
int ScanAndConclude(const char* s, int n, int offset, const char* given, ExprValue* result,
                    EvalContext& ctx, PlanNode* node) {
    ListedOperator listed[kMaxListed];
    Deciding deciding(node);
    SpanScan scan;
    // Enclosing pairs go one at a time, each with the blanks inside it.
    for (;;) {
        ScanSpan(s, n, listed, &scan);
        if (scan.parenCount != 0) {
            Failure(*deciding.decision, offset + 1, "Parenthesis mismatch.");
            return Conclude(deciding, node, given, result, ctx);
        }
        if (n < 2 || s[0] != '(' || scan.firstClose != n - 1) break;
        ++s;
        n -= 2;
        ++offset;
        StripBlanks(s, n, offset);
    }
    SpanIndex index;
    if (scan.count <= kMaxListed) {
        index.list = listed;
        index.end = listed + scan.count;
        index.reusable = !scan.hasBrackets;
        index.weakest = scan.weakest;
    } else {
        index.list = index.end = nullptr;
        index.reusable = false;
        index.rows = FirstPositions(s, n, index.firstPos);
    }
    Decide(index, s, n, offset, deciding);
    return Conclude(deciding, node, given, result, ctx);
}

// Decides how a span evaluates, and evaluates it.
int DecideAndAct(const char* s, int n, ExprValue* result, EvalContext& ctx,
                 const OperatorList& inherited, PlanNode* node) {
    const char* const given = s;
    const int length = n;
    int offset = 0;
    StripBlanks(s, n, offset);
    if (!inherited.reusable || (n > 0 && s[0] == '('))
        return ScanAndConclude(s, n, offset, given, result, ctx, node);

    // The part of the parent's list inside this span (less the blanks
    // stripped from its ends): its balance is known.
    SpanIndex index;
    ListedOperator* begin = inherited.begin;
    ListedOperator* end = inherited.end;
    if (offset != 0) begin = ListedFrom(begin, end, s);
    if (n != length)
        while (end > begin && end[-1].at >= s + n)
            --end;
    index.list = begin;
    index.end = end;
    index.reusable = true;
    // A left operand's choice was noted at its operator by the walk that
    // made its parent's.
    const bool noted = inherited.leading && begin == inherited.begin && end == inherited.end;
    index.weakest = noted ? WeakestOf(begin, end->weakestBefore) : FindWeakest(begin, end);
    Deciding deciding(node);
    Decide(index, s, n, offset, deciding);
    return Conclude(deciding, node, given, result, ctx);
}

// Evaluates a span; returns 0 or a column 1-based within the span.
int Eval(const char* s, int n, ExprValue* result, EvalContext& ctx, const OperatorList& inherited,
         PlanNode* node) {
    DepthGuard guard;
    if (gEvalDepth > kMaxEvalDepth) return Fail(ctx, 1, "Expression is too complex.");
    if (node && node->state == PlanNode::kDecided) {
        // Evaluated before: its text's decision was kept.
        const Operands ops{s + node->decision.at, &node->spans, kNoLists, node->operands};
        return Act(node->decision, ops, s, result, ctx);
    }
    return DecideAndAct(s, n, result, ctx, inherited, node);
}

// --- plans: the decisions of texts evaluated again ---

// Scripts evaluate the same texts over and over (loop conditions, the
// expressions in loop bodies). The last few texts seen more than once keep
// their spans' decisions, which depend on the text alone, so that evaluating
// one again goes straight to its operands and leaves: variables, tokens and
// the depth bound are still met on every evaluation. A text seen once only
// takes a place, so that one-off texts write no decisions.
constexpr int kPlanCount = 8;
constexpr int kPlanNodes = 64;
constexpr int kMaxPlannedText = 255;

// The plans' heads lie together, apart from their texts and nodes, so that
// finding a text reads a few cache lines only.
struct Plan {
    int length;       // of the text; 0: free
    char last;        // the text's last character, compared before the rest
    int used;         // nodes handed out; 0: seen once, nothing kept yet
    int busy;         // evaluations of the text under way
    unsigned lastUse; // for choosing which plan to give up
    int8_t compiled;  // 1: its steps are ready; -1: it has none; 0: not yet known
    uint8_t steps;    // how many
    uint8_t levels;   // evaluation levels of its deepest span, for the depth bound
    unsigned stamp;   // new whenever the place is given to another text
};

Plan gPlans[kPlanCount];
char gPlanTexts[kPlanCount][kMaxPlannedText];
PlanNode gPlanNodes[kPlanCount][kPlanNodes];
unsigned gPlanClock = 0;
unsigned gPlanStamp = 0;

PlanNode* NodesOf(const Plan* plan) {
    return gPlanNodes[plan - gPlans];
}

// `count` (1 to 3) open nodes, or false when the plan has no room left.
bool NewNodes(Plan* plan, int count, PlanNode* nodes[3]) {
    if (plan->used + count > kPlanNodes) return false;
    PlanNode* first = NodesOf(plan) + plan->used;
    plan->used += count;
    first[0].state = PlanNode::kOpen;
    nodes[0] = first;
    if (count > 1) {
        first[1].state = PlanNode::kOpen;
        nodes[1] = first + 1;
    }
    if (count > 2) {
        first[2].state = PlanNode::kOpen;
        nodes[2] = first + 2;
    }
    return true;
}

// The plan of a text seen before. A text seen for the first time takes the
// place of the one least recently used (unless every plan is in use, or the
// text is too long to keep) and has no plan yet.
bool Holds(const Plan& plan, const char* text, int length, char last) {
    return plan.length == length && plan.last == last &&
           memcmp(gPlanTexts[&plan - gPlans], text, static_cast<size_t>(length)) == 0;
}

Plan* Found(Plan& plan) {
    plan.lastUse = ++gPlanClock;
    if (plan.used == 0) {
        plan.used = 1;
        NodesOf(&plan)[0].state = PlanNode::kOpen;
    }
    return &plan;
}

// Where a text's plan was found last, by the text's length and first and last
// characters: a loop's few texts are found there without walking the plans.
// A stale entry is only a first guess that fails.
constexpr int kPlanGuesses = 64;
uint8_t gPlanGuess[kPlanGuesses];

unsigned GuessSlot(const char* text, int length, char last) {
    return (static_cast<unsigned>(length) * 7u + static_cast<unsigned char>(text[0]) * 3u +
            static_cast<unsigned char>(last)) %
           kPlanGuesses;
}

Plan* FindPlan(const char* text, int length) {
    if (length <= 0 || length > kMaxPlannedText) return nullptr;
    const char last = text[length - 1];
    uint8_t& guess = gPlanGuess[GuessSlot(text, length, last)];
    if (Holds(gPlans[guess], text, length, last)) return Found(gPlans[guess]);
    for (Plan& plan : gPlans) {
        if (Holds(plan, text, length, last)) {
            guess = static_cast<uint8_t>(&plan - gPlans);
            return Found(plan);
        }
    }
    // Only a text not found looks for the place to give up.
    Plan* spare = nullptr;
    for (Plan& plan : gPlans)
        if (plan.busy == 0 && (!spare || plan.lastUse < spare->lastUse)) spare = &plan;
    if (spare) {
        memcpy(gPlanTexts[spare - gPlans], text, static_cast<size_t>(length));
        spare->length = length;
        spare->last = last;
        spare->used = 0;
        spare->compiled = 0;
        spare->lastUse = ++gPlanClock;
        spare->stamp = ++gPlanStamp;
    }
    return nullptr;
}

// Keeps a plan from being given up while its text is evaluated (a token
// reader may evaluate other texts meanwhile).
struct PlanUse {
    explicit PlanUse(Plan* used) : plan(used) {
        if (plan) ++plan->busy;
    }
    ~PlanUse() {
        if (plan) --plan->busy;
    }
    PlanUse(const PlanUse&) = delete;
    PlanUse& operator=(const PlanUse&) = delete;
    Plan* plan;
};

// --- the compiled form of a kept text ---

// A kept text of number literals, variables and applied rows is also kept as
// steps in postfix order over a stack of numbers, run without the plan walk.
// Whatever the steps do not cover as they run (a variable that is text or
// missing, a right operand 0 that is an error, the depth bound) leaves them
// for the general path, which gives the exact result or error: the steps
// have no effect but the variable hints, which are only a cache.
struct Step {
    // kApplyNumber: kApply with a number literal as the right operand;
    // kVariableApplyNumber: that with a variable alone as the left operand.
    enum Kind : uint8_t { kLoadNumber, kLoadVariable, kApply, kApplyNumber, kVariableApplyNumber };
    Kind kind;
    bool zeroFails;     // kApply
    bool unary;         // kApply: the row has one operand
    uint8_t length;     // kLoadVariable, kVariableApplyNumber: of the name
    uint16_t at;        // kLoadVariable, kVariableApplyNumber: where the name starts
    uint32_t number;    // kLoadNumber, kApplyNumber, kVariableApplyNumber
    NumberOp apply;     // kApply, kApplyNumber, kVariableApplyNumber
    VariableHint* hint; // kLoadVariable, kVariableApplyNumber: the kept decision's
};

constexpr int kMaxStack = 16; // numbers waiting for their operator
bool gCompiledForms = true;
Step gPlanSteps[kPlanCount][kPlanNodes];

enum class Emitted { Done, Never, NotYet };

struct Emitter {
    Step* steps;
    int count;
    int stack; // numbers on the stack after the steps so far
    int maxStack;
    int levels;
};

Step& NextStep(Emitter& e) {
    return e.steps[e.count++];
}

// Emits the steps of the span kept in `node`, which starts at `start` in the
// text and is evaluated `level` levels deep (the root at 1).
Emitted Emit(const PlanNode* node, int start, int level, Emitter& e) {
    if (!node) return Emitted::Never; // the plan had no room for it
    if (node->state == PlanNode::kOpen) return Emitted::NotYet;
    if (e.count >= kPlanNodes) return Emitted::Never;
    e.levels = std::max(e.levels, level);
    const Decision& decision = node->decision;
    const auto load = [&e]() {
        if (++e.stack > e.maxStack) e.maxStack = e.stack;
    };
    if (node->state == PlanNode::kHex || decision.kind == Decision::kNumber) {
        Step& step = NextStep(e);
        step.kind = Step::kLoadNumber;
        step.number = node->state == PlanNode::kHex ? node->hex : decision.number;
        load();
        return Emitted::Done;
    }
    if (decision.kind == Decision::kVariable) {
        const int at = start + decision.at;
        if (at > UINT16_MAX || decision.length > UINT8_MAX) return Emitted::Never;
        Step& step = NextStep(e);
        step.kind = Step::kLoadVariable;
        step.at = static_cast<uint16_t>(at);
        step.length = static_cast<uint8_t>(decision.length);
        step.hint = &decision.hint;
        load();
        return Emitted::Done;
    }
    if (decision.kind != Decision::kRow) return Emitted::Never;
    const OperatorRow& row = OperatorTable[decision.row];
    if (!row.number) return Emitted::Never;
    const int base = start + decision.at;
    const int first = e.count; // where the left operand's steps start
    for (int i = 0; i < node->spans.count; ++i) {
        const Emitted operand = Emit(node->operands[i], base + node->spans.start[i], level + 1, e);
        if (operand != Emitted::Done) return operand;
    }
    const bool unary = node->spans.count == 1;
    // A right operand that is a number alone was emitted last, as one step.
    if (!unary && e.steps[e.count - 1].kind == Step::kLoadNumber) {
        Step& step = e.steps[e.count - 1];
        step.kind = Step::kApplyNumber;
        step.apply = row.number;
        step.zeroFails = row.zeroFails;
        --e.stack;
        // A left operand that is a variable alone joins it: one step.
        if (e.count - first == 2 && e.steps[first].kind == Step::kLoadVariable) {
            Step& joined = e.steps[first];
            joined.kind = Step::kVariableApplyNumber;
            joined.number = step.number;
            joined.apply = step.apply;
            joined.zeroFails = step.zeroFails;
            --e.count;
        }
        return Emitted::Done;
    }
    if (e.count >= kPlanNodes) return Emitted::Never;
    Step& step = NextStep(e);
    step.kind = Step::kApply;
    step.apply = row.number;
    step.zeroFails = row.zeroFails;
    step.unary = unary;
    if (!step.unary) --e.stack;
    return Emitted::Done;
}

// After a general evaluation of a kept text that succeeded: its steps, once
// every span they need has been decided.
void Compile(Plan* plan) {
    Emitter e{gPlanSteps[plan - gPlans], 0, 0, 0, 0};
    const Emitted emitted = Emit(NodesOf(plan), 0, 1, e);
    if (emitted == Emitted::NotYet) return;
    if (emitted == Emitted::Never || e.maxStack > kMaxStack) {
        plan->compiled = -1;
        return;
    }
    plan->steps = static_cast<uint8_t>(e.count);
    plan->levels = static_cast<uint8_t>(e.levels);
    plan->compiled = 1;
}

// True with the number the steps give, false where the general path must decide.
// In its callers, so that a round sets up no frame of its own for it.
[[gnu::always_inline]] inline bool RunSteps(const Plan* plan, const char* text, const char* scope,
                                            uint32_t* number) {
    uint32_t stack[kMaxStack];
    uint32_t* top = stack; // the next free place
    const Step* step = gPlanSteps[plan - gPlans];
    for (const Step* end = step + plan->steps; step < end; ++step) {
        switch (step->kind) {
        case Step::kLoadNumber:
            *top++ = step->number;
            break;
        case Step::kLoadVariable:
            // A decision's hint is given its own variable's name alone.
            if (!ReadNumberSlot(text + step->at, step->length, scope, step->hint, top))
                return false;
            ++top;
            break;
        case Step::kApply:
            if (step->unary) {
                top[-1] = step->apply(top[-1], top[-1]);
            } else {
                --top;
                if (step->zeroFails && *top == 0) return false;
                top[-1] = step->apply(top[-1], *top);
            }
            break;
        case Step::kApplyNumber:
            if (step->zeroFails && step->number == 0) return false;
            top[-1] = step->apply(top[-1], step->number);
            break;
        case Step::kVariableApplyNumber:
            if (!ReadNumberSlot(text + step->at, step->length, scope, step->hint, top) ||
                (step->zeroFails && step->number == 0))
                return false;
            *top = step->apply(*top, step->number);
            ++top;
            break;
        }
    }
    *number = stack[0];
    return true;
}

} // namespace

void SetCompiledExpressions(bool on) {
    gCompiledForms = on;
}

namespace {

// The general path, for a text whose steps are not ready or gave up.
[[gnu::noinline]] int EvaluateGeneral(Plan* const plan, const char* text, int length,
                                      ExprValue* result, const char* scope, const char** message) {
    const PlanUse use(plan);
    const char* ignored = nullptr;
    EvalContext ctx{scope, message ? message : &ignored, plan};
    const int column =
        Eval(text, length > 0 ? length : 0, result, ctx, kNoList, plan ? NodesOf(plan) : nullptr);
    if (column == 0 && plan && plan->compiled == 0) Compile(plan);
    return column;
}

[[gnu::always_inline]] inline int EvaluatePlanned(Plan* const plan, const char* text, int length,
                                                  ExprValue* result, const char* scope,
                                                  const char** message) {
    if (plan && plan->compiled > 0 && gCompiledForms &&
        gEvalDepth + plan->levels <= kMaxEvalDepth) {
        uint32_t number = 0;
        if (RunSteps(plan, text, scope, &number)) {
            SetNumber(result, number);
            return 0;
        }
    }
    return EvaluateGeneral(plan, text, length, result, scope, message);
}

// A handle not bound to this text's plan: found by the text, and bound.
[[gnu::noinline]] int EvaluateAndBind(ExpressionHandle* handle, const char* text, int length,
                                      ExprValue* result, const char* scope, const char** message) {
    if (ReadHexDigits(text, length, result)) return 0;
    Plan* const plan = FindPlan(text, length);
    // Bound only to a text that is no run of hex digits, so that going
    // straight to its plan skips nothing the entry would have read at once.
    uint32_t ignored = 0;
    if (plan && !ParseHexDigits(text, length, &ignored))
        *handle = {.text = text,
                   .length = length,
                   .plan = static_cast<int>(plan - gPlans),
                   .stamp = plan->stamp};
    return EvaluatePlanned(plan, text, length, result, scope, message);
}

} // namespace

int EvaluateExpression(const char* text, int length, ExprValue* result, const char* scope,
                       const char** message) {
    if (ReadHexDigits(text, length, result)) return 0;
    return EvaluatePlanned(FindPlan(text, length), text, length, result, scope, message);
}

int EvaluateKept(ExpressionHandle* handle, const char* text, int length, ExprValue* result,
                 const char* scope, const char** message) {
    if (handle->text != text || handle->length != length || handle->plan < 0 ||
        gPlans[handle->plan].stamp != handle->stamp)
        return EvaluateAndBind(handle, text, length, result, scope, message);
    return EvaluatePlanned(Found(gPlans[handle->plan]), text, length, result, scope, message);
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
