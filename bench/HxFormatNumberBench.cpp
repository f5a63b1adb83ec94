// The number writer runs for every coordinate and attribute written to XML.
#include <benchmark/benchmark.h>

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
