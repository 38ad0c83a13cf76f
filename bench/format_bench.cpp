// The renderer writes every amount of every document through FloatToStrF.
#include <benchmark/benchmark.h>

#include "platform/rtl/sysutils.h"

namespace {

void BM_AmountFixed(benchmark::State& state) {
  DecimalSeparator = '.';
  float stored = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FloatToStrF(static_cast<float>(stored * 0.01), ffFixed, 9, 2));
    // Moves to another amount for the next pass: 0, then 37 * 0.01 = 0.37, then 0.74.
    stored += 37;
  }
}
BENCHMARK(BM_AmountFixed);

void BM_FarFromAmounts(benchmark::State& state) {
  // This value is too small for a float, which would round it to zero.
  for (auto _ : state) benchmark::DoNotOptimize(FloatToStrF(1.5e-200, ffGeneral, 15, 0));
}
BENCHMARK(BM_FarFromAmounts);

void BM_StrToSingle(benchmark::State& state) {
  DecimalSeparator = '.';
  // The leading space belongs to the input, so its handling is timed too.
  for (auto _ : state) benchmark::DoNotOptimize(StrToSingle(" 123456"));
}
BENCHMARK(BM_StrToSingle);

}  // namespace
