// Calculated fields over many records: a label field that nests two
// calculated fields (beside the cost of zeroing a fresh 256-value buffer for
// every evaluation a field read twice per reference would make), and a
// lookup field scanning 10,000 records for each of 10,000 records.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/calc/KvtCalc.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbServices.h"
#include "project/KvtMgr.h"
#include "project/KvtProjectServices.h"

namespace {

int AddCalcBenchField(KvtDb& t, const char16_t* text, int type, const char16_t* name) {
  auto* f = new KvtDbField(type);
  std::u16string(name).copy(f->Name, 255);
  f->CalcKind = 3;
  f->SetCalcText(text);
  t.InsertField(f);
  const int index = t.GetFieldCount() - 1;
  KvtCalcCompileField(t, index);
  return index;
}

int AddPlainField(KvtDb& t, int type, const char16_t* name) {
  t.AddFieldNamed(type, name, 0, 16);
  return t.GetFieldCount() - 1;
}

struct LabelTable {
  KvtDb t;
  int label = -1;
  explicit LabelTable(int records) {
    const int price = AddPlainField(t, kFtReal, u"Price");
    const int name = AddPlainField(t, kFtString, u"Name");
    t.SetRecordCount(records);
    for (int r = 1; r <= records; ++r) {
      t.SetDouble(price, r, r * 0.25);
      t.SetText(name, r, (u"item" + std::u16string(1, static_cast<char16_t>(u'a' + r % 26))).c_str());
    }
    AddCalcBenchField(t, u"[Price] * 2", kFtReal, u"A");
    AddCalcBenchField(t, u"[A] + 1", kFtReal, u"B");
    label = AddCalcBenchField(t, u"[Name] & ':' & [A] & '/' & [B]", kFtString, u"Label");
  }
};

constexpr int kLabelRecords = 100000;

void BM_NestedLabelField(benchmark::State& state) {
  LabelTable table(kLabelRecords);
  std::u16string text;
  for (auto _ : state) {
    for (int r = 1; r <= kLabelRecords; ++r) {
      double number = 0;
      KvtCalcFieldValue(table.t, table.label, r, &number, &text);
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kLabelRecords);
}

// The same evaluations plus what zeroing a fresh 256 x L buffer costs for
// each of the 9 evaluations per record that reading every referenced
// calculated field twice would make (the label, A twice, B twice, A four
// times through B).
// Compare the items per second: a fresh buffer holds 256 x L units, so this
// run takes the first 1,000 records only.
constexpr int kFreshRecords = 1000;

void BM_NestedLabelFieldFreshBuffers(benchmark::State& state) {
  LabelTable table(kFreshRecords);
  const size_t units = static_cast<size_t>(256) * KvtCalcTextCapacity();
  std::u16string text;
  for (auto _ : state) {
    for (int r = 1; r <= kFreshRecords; ++r) {
      for (int e = 0; e < 9; ++e) {
        std::unique_ptr<char16_t[]> buffer(new char16_t[units]);
        std::memset(buffer.get(), 0, units * sizeof(char16_t));
        benchmark::DoNotOptimize(buffer.get());
      }
      double number = 0;
      KvtCalcFieldValue(table.t, table.label, r, &number, &text);
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kFreshRecords);
}

constexpr int kLookupRecords = 10000;

void BM_LookupField(benchmark::State& state) {
  KvtProjectInstallServices();
  KvtMgr project;
  auto owners = std::make_unique<KvtDb>();
  owners->SetTitle(u"Owners");
  const int id = AddPlainField(*owners, kFtInteger, u"ID");
  const int name = AddPlainField(*owners, kFtString, u"Name");
  owners->SetRecordCount(kLookupRecords);
  for (int r = 1; r <= kLookupRecords; ++r) {
    owners->SetInt(id, r, r);
    owners->SetText(name, r, u"owner");
  }
  auto parcels = std::make_unique<KvtDb>();
  const int key = AddPlainField(*parcels, kFtInteger, u"Owner");
  parcels->SetRecordCount(kLookupRecords);
  for (int r = 1; r <= kLookupRecords; ++r) parcels->SetInt(key, r, kLookupRecords + 1 - r);
  project.AddDb(owners.get());
  project.AddDb(parcels.get());
  const int lookup = AddCalcBenchField(*parcels, u"DBLookup('Owners', 'ID', 'Name', [Owner])", kFtString, u"Who");
  std::u16string text;
  for (auto _ : state) {
    for (int r = 1; r <= kLookupRecords; ++r) {
      double number = 0;
      KvtCalcFieldValue(*parcels, lookup, r, &number, &text);
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kLookupRecords);
}

}  // namespace

BENCHMARK(BM_NestedLabelField)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestedLabelFieldFreshBuffers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupField)->Unit(benchmark::kMillisecond)->Iterations(1);
