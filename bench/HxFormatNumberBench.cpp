// The number writer runs for every coordinate and attribute written to XML.
// Beside it, std::to_chars writing the same values in their shortest form
// (the peer: the writer's texts come from those digits) and the C library
// writing the coordinate with "%.8f" (without the decimal rounding and
// trimming that the writer adds).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <string>

#include "bench/BenchAlternate.h"
#include "util/HxNudgeDouble.h"
#include "util/HxNumber.h"

namespace {

// HxFormatNumber over x, x + step, ... with the given decimals.
void FormatNumbers(benchmark::State& state, double x, double step, int decimals) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(HxFormatNumber(x, decimals));
    x += step;
  }
}

// std::to_chars's shortest text of the same values.
void ToChars(benchmark::State& state, double x, double step) {
  char text[64];
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::to_chars(text, text + sizeof text, x).ptr);
    benchmark::ClobberMemory();
    x += step;
  }
}

void BM_HxFormatNumberCoordinate(benchmark::State& state) { FormatNumbers(state, 139.7583333, 1e-7, 8); }
BENCHMARK(BM_HxFormatNumberCoordinate);
void BM_ToCharsCoordinate(benchmark::State& state) { ToChars(state, 139.7583333, 1e-7); }
BENCHMARK(BM_ToCharsCoordinate);

// The same text into a char buffer (no string to allocate).
void BM_HxFormatNumberCharsCoordinate(benchmark::State& state) {
  double x = 139.7583333;
  char text[kHxNumberTextCapacity];
  for (auto _ : state) {
    benchmark::DoNotOptimize(HxFormatNumberChars(text, x, 8));
    benchmark::ClobberMemory();
    x += 1e-7;
  }
}
BENCHMARK(BM_HxFormatNumberCharsCoordinate);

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

void BM_HxFormatNumberInteger(benchmark::State& state) { FormatNumbers(state, 12345, 1, 3); }
BENCHMARK(BM_HxFormatNumberInteger);
void BM_ToCharsInteger(benchmark::State& state) { ToChars(state, 12345, 1); }
BENCHMARK(BM_ToCharsInteger);

// Attribute values a tenth apart, two decimals wanted.
void BM_HxFormatNumberTenths(benchmark::State& state) { FormatNumbers(state, 0.1, 0.1, 2); }
BENCHMARK(BM_HxFormatNumberTenths);
void BM_ToCharsTenths(benchmark::State& state) { ToChars(state, 0.1, 0.1); }
BENCHMARK(BM_ToCharsTenths);

// Both in every iteration (BenchAlternate), 100,000 values a side: the
// ratio of one run. range(0): 0 coordinates with 8 decimals, 1 integers with
// 3, 2 tenths with 2; range(1): 1 the wide text, 0 the char form, 2 the wide
// text beside std::to_chars whose text is also made a wide string (the same
// allocation for texts beyond seven units on both sides).
void BM_BesideToChars(benchmark::State& state) {
  static const double kStart[] = {139.7583333, 12345, 0.1}, kStep[] = {1e-7, 1, 0.1};
  static const int kDecimals[] = {8, 3, 2};
  const int kind = static_cast<int>(state.range(0));
  const bool wide = state.range(1) >= 1, widePeer = state.range(1) == 2;
  constexpr int kValues = 100000;
  size_t sink = 0;
  BenchAlternate(
      state,
      [&] {
        double x = kStart[kind];
        char text[kHxNumberTextCapacity];
        for (int i = 0; i < kValues; ++i, x += kStep[kind])
          sink += wide ? HxFormatNumber(x, kDecimals[kind]).size() : HxFormatNumberChars(text, x, kDecimals[kind]);
      },
      [&] {
        double x = kStart[kind];
        char text[64];
        for (int i = 0; i < kValues; ++i, x += kStep[kind]) {
          const char* end = std::to_chars(text, text + sizeof text, x).ptr;
          if (widePeer) {
            sink += std::u16string(reinterpret_cast<const unsigned char*>(text), reinterpret_cast<const unsigned char*>(end)).size();
          } else {
            sink += static_cast<size_t>(end - text);
          }
        }
      });
  benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_BesideToChars)
    ->ArgsProduct({{0, 1, 2}, {1, 0, 2}})
    ->ArgNames({"kind", "wide"})
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

void BM_NudgeDouble(benchmark::State& state) {
  double x = 0.1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(NudgeDouble(x));
    x += 1e-9;
  }
}
BENCHMARK(BM_NudgeDouble);

}  // namespace
