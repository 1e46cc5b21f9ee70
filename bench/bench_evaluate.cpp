// Evaluation speed of a mixed expression of ten operators, the kind that
// IF and WHILE conditions and numeric arguments hand to the evaluator.
#include <benchmark/benchmark.h>

#include <cstring>

#include "expr/evaluator.h"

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
