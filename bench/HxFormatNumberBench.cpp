// The number writer runs for every coordinate and attribute written to XML.
// Beside it, the C library writing the same coordinate with "%.8f" (without
// the decimal rounding and trimming that the writer adds).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "util/HxNudgeDouble.h"
#include "util/HxNumber.h"

namespace {

void BM_HxFormatNumberCoordinate(benchmark::State& state) {
  double x = 139.7583333;
  for (auto _ : state) {
    benchmark::DoNotOptimize(HxFormatNumber(x, 8));
    x += 1e-7;
  }
}
BENCHMARK(BM_HxFormatNumberCoordinate);

void BM_SnprintfCoordinate(benchmark::State& state) {
  double x = 139.7583333;
  char text[64];
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%.8f", x));
    benchmark::ClobberMemory();
    x += 1e-7;
  }
}
BENCHMARK(BM_SnprintfCoordinate);

void BM_HxFormatNumberInteger(benchmark::State& state) {
  double x = 12345;
  for (auto _ : state) {
    benchmark::DoNotOptimize(HxFormatNumber(x, 3));
    x += 1;
  }
}
BENCHMARK(BM_HxFormatNumberInteger);

void BM_NudgeDouble(benchmark::State& state) {
  double x = 0.1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(NudgeDouble(x));
    x += 1e-9;
  }
}
BENCHMARK(BM_NudgeDouble);

}  // namespace
