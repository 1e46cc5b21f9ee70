// A kept text of numbers and numeric operators runs as compiled steps; the
// steps must give exactly what the general path gives, or leave the text to it.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "expr/evaluator.h"
#include "expr/variables.h"

namespace {

constexpr const char* kScope = "a.txt1";

struct Outcome {
    int column = 0;
    std::string message;
    bool isText = false;
    uint32_t number = 0;
    std::string text;

    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    if (o.column) return out << "error at " << o.column << ": " << o.message;
    if (o.isText) return out << "text \"" << o.text << "\"";
    return out << "number " << std::hex << o.number << std::dec;
}

// Through `handle` where one is given, as a loop evaluates its texts.
Outcome Evaluate(const std::string& text, ExpressionHandle* handle = nullptr) {
    ExprValue value;
    const char* message = nullptr;
    Outcome out;
    const int length = static_cast<int>(text.size());
    out.column = handle ? EvaluateKept(handle, text.data(), length, &value, kScope, &message)
                        : EvaluateExpression(text.data(), length, &value, kScope, &message);
    if (out.column) {
        out.message = message ? message : "";
        return out;
    }
    out.isText = value.isText != 0;
    if (out.isText)
        out.text = value.text;
    else
        out.number = value.number;
    return out;
}

void SetNumberVariable(const char* name, uint32_t number, const char* scope = kScope) {
    ExprValue value;
    SetNumber(&value, number);
    ASSERT_TRUE(WriteVariable(name, static_cast<int>(strlen(name)), value, scope));
}

void SetTextVariable(const char* name, const char* text) {
    ExprValue value;
    SetText(&value, text);
    ASSERT_TRUE(WriteVariable(name, static_cast<int>(strlen(name)), value, kScope));
}

// What $a, the variable that changes between evaluations, holds.
enum class Holds { Number, Zero, Big, Text, Missing };
constexpr Holds kAll[] = {Holds::Number, Holds::Zero, Holds::Big, Holds::Text, Holds::Missing};

void Prepare(Holds a) {
    ClearAllVariables();
    SetNumberVariable("$n", 0x1234);
    SetNumberVariable("$three", 3);
    SetNumberVariable("$zero", 0);
    SetNumberVariable("$max", 0xFFFFFFFF);
    SetNumberVariable("$$g", 0x80000000, nullptr);
    SetTextVariable("$s", "Ab12");
    SetTextVariable("$empty", "");
    switch (a) {
    case Holds::Number:
        SetNumberVariable("$a", 7);
        break;
    case Holds::Zero:
        SetNumberVariable("$a", 0);
        break;
    case Holds::Big:
        SetNumberVariable("$a", 0xFFFFFFF0);
        break;
    case Holds::Text:
        SetTextVariable("$a", "xyz");
        break;
    case Holds::Missing:
        break;
    }
}

// Random texts over literals in every radix, variables of every kind, every
// operator and parentheses, with blanks where the syntax allows them.
class Generator {
  public:
    explicit Generator(unsigned seed) : random_(seed) {}

    std::string Expression(int depth) {
        if (depth <= 0 || Chance(30)) return Operand();
        const int kind = Pick(20);
        if (kind < 2) return Pick(kUnary) + Blank() + Wrapped(depth - 1);
        if (kind < 4) return "(" + Blank() + Expression(depth - 1) + Blank() + ")";
        if (kind == 4)
            return Expression(depth - 1) + Blank() + "?" + Blank() + Expression(depth - 1) +
                   Blank() + ":" + Blank() + Expression(depth - 1);
        const std::string op = Pick(kBinary);
        // Keyword operators need their blanks.
        const std::string around = op[0] >= 'a' ? " " : Blank();
        return Expression(depth - 1) + around + op + around + Expression(depth - 1);
    }

  private:
    static constexpr const char* kUnary[] = {"~", "!", "not "};
    static constexpr const char* kBinary[] = {
        "^",   "|",   "&",  "!=", "==", ">", "<", ">=", "<=",    "<<",    ">>",
        "<<<", ">>>", "+",  "-",  "%",  "/", "*", "**", "rndto", "rndup", "rnddn",
        "xor", "and", "or", "&&", "||", "+", "-", "<",  "+",     "*"};
    static constexpr const char* kOperands[] = {
        "0",    "1",           "7",      "1f",    "1FH",    "ffffffff", "80000000", "25t",
        "100T", "4294967295t", "17o",    "777O",  "101i",   "11111I",   "0t",       "20",
        "$a",   "$a",          "$a",     "$n",    "$three", "$zero",    "$max",     "$$g",
        "$A",   "$s",          "$empty", "$nope", "\"ab\"", "\"\"",     "$n.s",     "19o",
        "2i",   "zz",          "$three", "$a",    "3",      "$n"};

    template <size_t N> std::string Pick(const char* const (&from)[N]) {
        return from[Pick(static_cast<int>(N))];
    }
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    bool Chance(int percent) { return Pick(100) < percent; }
    std::string Blank() {
        const int k = Pick(10);
        return k < 6 ? "" : k < 9 ? " " : "\t ";
    }
    std::string Operand() { return Pick(kOperands); }
    // A unary operator's operand, in parentheses where it is compound, so
    // that the operator applies to all of it.
    std::string Wrapped(int depth) {
        return Chance(50) ? Operand() : "(" + Expression(depth) + ")";
    }

    std::mt19937 random_;
};

class CompiledExpressionTest : public testing::Test {
  protected:
    void SetUp() override {
        SetTokenReader(nullptr);
        SetCompiledExpressions(true);
    }
    void TearDown() override {
        SetCompiledExpressions(true);
        ClearAllVariables();
    }

    // The text under every kind of $a, by the general path alone and then
    // again and again with the compiled form, whose steps were made under
    // the first kind and so meet the others as they run, both found by the
    // text and through a handle kept across the kinds.
    void ExpectSameAsGeneral(const std::string& text) {
        std::vector<Outcome> general;
        SetCompiledExpressions(false);
        for (const Holds a : kAll) {
            Prepare(a);
            general.push_back(Evaluate(text));
        }
        SetCompiledExpressions(true);
        ExpressionHandle handle;
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t k = 0; k < std::size(kAll); ++k) {
                Prepare(kAll[k]);
                for (int round = 0; round < 3; ++round) {
                    ASSERT_EQ(Evaluate(text), general[k])
                        << "\"" << text << "\" with $a kind " << k << ", pass " << pass
                        << ", round " << round;
                    ASSERT_EQ(Evaluate(text, &handle), general[k])
                        << "\"" << text << "\" through a handle with $a kind " << k << ", pass "
                        << pass << ", round " << round;
                }
            }
        }
    }
};

// Hand-picked texts at the edges of the subset: wrap, comparisons giving
// 1/0, division and remainder by zero, shifts past 32, text operands and
// missing variables with their columns, precedence and associativity, and
// a variable joined with a literal operand in one step.
TEST_F(CompiledExpressionTest, EdgesGiveWhatTheGeneralPathGives) {
    const char* const texts[] = {
        "$a < 100000t",
        "$a+1",
        "$max + 1",
        "0 - 1",
        "$max * $max",
        "ffffffff ** 2",
        "2 ** 20t",
        "2**3**2",
        "10t-3-2",
        "8/4/2",
        "a-b+c",
        "30/2*3",
        "1|2==2",
        "f0|f&3",
        "$a / $zero",
        "$a % $a",
        "7 rndto $a",
        "$a rnddn 0",
        "1 << 32t",
        "1 << $a",
        "$max >> 33t",
        "$n <<< 36t",
        "$n >>> $a",
        "~$a",
        "!$a",
        "not $a",
        "not not $a",
        "$a xor 1",
        "$a == $n",
        "$a != 7",
        "$a >= 7",
        "$a <= 7",
        "$a > $three",
        "$s + 1",
        "1 + $s",
        "$nope * 2",
        "2 * $nope",
        "( $a + ( 1 * ( $three - 1 ) ) )",
        "(((($a))))",
        "$a",
        "$$g + $a",
        "$A + 0",
        "25t + 17o + 101i + 1fh",
        "$a && 1",
        "$a ? 1 : 2",
        "\"ab\" + $a",
        "$a + )",
        "($a + 1",
        "$a +",
        "1 + 19o",
        // a variable alone on the left of a literal: one joined step
        "$a / 0",
        "$s % 0",
        "$nope - 1",
        "$$g - 1",
        "$a + 1 + 2",
        "1 + $a + 2",
        "($a) << 3",
        "$a - $a - 1",
    };
    for (const char* text : texts)
        ExpectSameAsGeneral(text);
}

TEST_F(CompiledExpressionTest, RandomTextsGiveWhatTheGeneralPathGives) {
    Generator generator(20240612);
    for (int i = 0; i < 6000 && !HasFatalFailure(); ++i)
        ExpectSameAsGeneral(generator.Expression(1 + i % 5));
}

// A handle kept across rounds while what it points at changes between them:
// each round through the handle gives what the general path gives for the
// text and the variables of that round.
TEST_F(CompiledExpressionTest, AHandleFollowsWhatChangesBetweenRounds) {
    struct Case {
        const char* name;
        // May add a text, which is then evaluated at its own address.
        void (*between)(std::deque<std::string>& texts);
    };
    const Case cases[] = {
        {"nothing changes", [](std::deque<std::string>&) {}},
        {"the same text at another address",
         [](std::deque<std::string>& texts) { texts.push_back(texts.back()); }},
        {"another text of the same length at another address",
         [](std::deque<std::string>& texts) {
             texts.push_back(texts.back() == "$a < 10" ? "$a > 10" : "$a < 10");
         }},
        {"another length",
         [](std::deque<std::string>& texts) {
             texts.push_back(texts.back() == "$a < 10" ? "$a < 100" : "$a < 10");
         }},
        {"$a turns text", [](std::deque<std::string>&) { SetTextVariable("$a", "xyz"); }},
        {"$a is deleted", [](std::deque<std::string>&) { DeleteScopeVariables(kScope); }},
        {"$a is deleted and made again after others",
         [](std::deque<std::string>&) {
             DeleteScopeVariables(kScope);
             // $a's old place now holds another variable.
             SetNumberVariable("$b", 20);
             SetNumberVariable("$c", 20);
             SetNumberVariable("$a", 3);
         }},
        {"another variable is created",
         [](std::deque<std::string>&) { SetNumberVariable("$new", 9); }},
        {"a global $a is created",
         [](std::deque<std::string>&) { SetNumberVariable("$a", 2, nullptr); }},
        {"the plan's place goes to other texts",
         [](std::deque<std::string>&) {
             ExprValue value;
             for (int i = 0; i < 40; ++i) {
                 const std::string other = std::to_string(i) + " + $n";
                 // Twice: the second time keeps its decisions and steps.
                 for (int again = 0; again < 2; ++again)
                     EvaluateExpression(other.data(), static_cast<int>(other.size()), &value,
                                        kScope, nullptr);
             }
         }},
    };
    for (const Case& c : cases) {
        ClearAllVariables();
        SetNumberVariable("$n", 5);
        std::deque<std::string> texts{"$a < 10"};
        ExpressionHandle handle;
        for (int round = 0; round < 6; ++round) {
            if (round == 0 || round == 3) SetNumberVariable("$a", round);
            if (round == 2 || round == 4) c.between(texts);
            const std::string& text = texts.back();
            // Through the handle first: the general path shares the plan's
            // variable hints and would mend a stale one before the steps ran.
            const Outcome kept = Evaluate(text, &handle);
            const Outcome keptAgain = Evaluate(text, &handle);
            SetCompiledExpressions(false);
            const Outcome general = Evaluate(text);
            SetCompiledExpressions(true);
            ASSERT_EQ(kept, general) << c.name << ", round " << round;
            ASSERT_EQ(keptAgain, general) << c.name << ", round " << round << ", again";
        }
    }
}

} // namespace
