// Evaluation speed of a mixed expression of ten operators, the kind that
// IF and WHILE conditions and numeric arguments hand to the evaluator.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "expr/evaluator.h"
#include "expr/variables.h"

namespace {

constexpr char kExpression[] = "1+2*3-40/2&ff|10<<2==5e&&1?7:8";

void BM_EvaluateMixedExpression(benchmark::State& state) {
    const int length = static_cast<int>(strlen(kExpression));
    ExprValue result;
    const char* message = nullptr;
    for (auto _ : state) {
        const int column = EvaluateExpression(kExpression, length, &result, nullptr, &message);
        benchmark::DoNotOptimize(column);
        benchmark::DoNotOptimize(result.number);
    }
    if (EvaluateExpression(kExpression, length, &result, nullptr, &message) != 0)
        state.SkipWithError(message);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateMixedExpression);

// The same expression with its last operand running through 32 values, more
// texts than the evaluator keeps what they decided: every evaluation starts
// from the text, as a condition met for the first time does.
void BM_EvaluateMixedExpressionFirstTime(benchmark::State& state) {
    std::vector<std::string> texts;
    for (int i = 0; i < 32; ++i)
        texts.push_back(std::string(kExpression, sizeof kExpression - 2) + std::to_string(i));
    ExprValue result;
    const char* message = nullptr;
    size_t next = 0;
    for (auto _ : state) {
        const std::string& text = texts[next];
        next = (next + 1) % texts.size();
        const int column = EvaluateExpression(text.data(), static_cast<int>(text.size()), &result,
                                              nullptr, &message);
        benchmark::DoNotOptimize(column);
        benchmark::DoNotOptimize(result.number);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateMixedExpressionFirstTime);

// A WHILE condition as scripts write it: a variable against a decimal literal.
void BM_EvaluateLoopCondition(benchmark::State& state) {
    ClearAllVariables();
    ExprValue counter;
    SetNumber(&counter, 41);
    WriteVariable("$i", 2, counter, nullptr);
    constexpr char kCondition[] = "$i < 100000t";
    ExprValue result;
    const char* message = nullptr;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            EvaluateExpression(kCondition, sizeof kCondition - 1, &result, nullptr, &message));
        benchmark::DoNotOptimize(result.number);
    }
    if (EvaluateExpression(kCondition, sizeof kCondition - 1, &result, nullptr, &message) != 0)
        state.SkipWithError(message);
    ClearAllVariables();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateLoopCondition);

void BM_EvaluateNumberLiteral(benchmark::State& state) {
    ExprValue result;
    for (auto _ : state) {
        benchmark::DoNotOptimize(EvaluateExpression("1E0h", 4, &result, nullptr, nullptr));
        benchmark::DoNotOptimize(result.number);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateNumberLiteral);

} // namespace
