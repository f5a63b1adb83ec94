// Attribute tables at a million records: setting and reading values, and a
// sort of the records by a field.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"

namespace {

constexpr int kRecords = 1000000;

// Built once and shared by the benchmarks here, so whatever one of them writes stays for the next.
KvtDb& Table() {
  static KvtDb* table = [] {
    auto* t = new KvtDb;
    t->AddFieldNamed(kFtInteger, u"N", 0, 16);
    t->AddFieldNamed(kFtString, u"S", 0, 16);
    t->SetRecordCount(kRecords);
    for (int r = 1; r <= kRecords; ++r) {
      // The product reaches 7,919,000,000, too large for 32 bits, hence int64_t. Values lie in 0
      // to 100002, so among a million records many are equal: r = 13 gives 102947 % 100003 = 2944.
      t->SetInt(0, r, static_cast<int>((int64_t{r} * 7919) % 100003));
      t->SetText(1, r, u"value");
    }
    return t;
  }();
  return *table;
}

void BM_SetText(benchmark::State& state) {
  KvtDb& t = Table();
  int r = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(t.SetText(0, r, u"12345"));
    // Record numbers start at 1; after 1,000,000 this wraps back to 1.
    r = r % kRecords + 1;
  }
}
BENCHMARK(BM_SetText);

void BM_GetData(benchmark::State& state) {
  KvtDb& t = Table();
  int r = 1;
  for (auto _ : state) {
    _DBFIELD_DATA d;
    benchmark::DoNotOptimize(t.GetData(1, r, &d, 1));
    r = r % kRecords + 1;
  }
}
BENCHMARK(BM_GetData);

void BM_SortMillionRecords(benchmark::State& state) {
  KvtDb& t = Table();
  std::vector<int> order(kRecords);
  const std::vector<int> fields{0};
  for (auto _ : state) {
    // Refilled for each pass, since sorting an already sorted order would measure something else.
    std::iota(order.begin(), order.end(), 1);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return t.CompareRecordsByFields(a, b, fields) < 0; });
    benchmark::DoNotOptimize(order.data());
  }
}
BENCHMARK(BM_SortMillionRecords)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
