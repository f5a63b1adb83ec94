// The record search over 1,000,000 records for the integer, real and text
// groups, beside SQLite's scan of the same column with the same condition.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"

namespace {

constexpr int kRecords = 1000000;

struct Data {
  KvtDb table;
  sqlite3* db = nullptr;
  Data() {
    table.AddFieldNamed(kFtInteger, u"i", 0, 16);
    table.AddFieldNamed(kFtReal, u"r", 0, 16);
    table.AddFieldNamed(kFtString, u"s", 0, 16);
    table.SetRecordCount(kRecords);
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, i INTEGER, r REAL, s TEXT); BEGIN", nullptr, nullptr,
                 nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?)", -1, &ins, nullptr);
    uint32_t seed = 1;
    for (int r = 1; r <= kRecords; ++r) {
      seed = seed * 1103515245u + 12345u;
      const int iv = static_cast<int>(seed >> 8) % 1000;
      const double rv = iv / 7.0;
      const std::string s = "name" + std::to_string(iv);
      table.SetInt(0, r, iv);
      table.SetDouble(1, r, rv);
      table.SetText(2, r, std::u16string(s.begin(), s.end()).c_str());
      sqlite3_bind_int(ins, 1, r);
      sqlite3_bind_int(ins, 2, iv);
      sqlite3_bind_double(ins, 3, rv);
      sqlite3_bind_text(ins, 4, s.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  ~Data() { sqlite3_close(db); }
};

Data& Shared() {
  static Data data;
  return data;
}

void Ours(benchmark::State& state, int field, int mode, const char16_t* key) {
  Data& d = Shared();
  std::vector<int> hits;
  for (auto _ : state) {
    hits.clear();
    benchmark::DoNotOptimize(d.table.SearchRecords(field, mode, key, -1, nullptr, hits, 0));
  }
}

void Sqlite(benchmark::State& state, const char* sql) {
  Data& d = Shared();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(d.db, sql, -1, &st, nullptr);
  std::vector<int> hits;
  for (auto _ : state) {
    hits.clear();
    while (sqlite3_step(st) == SQLITE_ROW) hits.push_back(sqlite3_column_int(st, 0));
    sqlite3_reset(st);
    benchmark::DoNotOptimize(hits.data());
  }
  sqlite3_finalize(st);
}

void BM_SearchInteger(benchmark::State& s) { Ours(s, 0, 10, u"100"); }
void BM_SqliteInteger(benchmark::State& s) { Sqlite(s, "SELECT id FROM t WHERE i < 100"); }
void BM_SearchReal(benchmark::State& s) { Ours(s, 1, 10, u"14.2"); }
void BM_SqliteReal(benchmark::State& s) { Sqlite(s, "SELECT id FROM t WHERE r < 14.2"); }
void BM_SearchTextContains(benchmark::State& s) { Ours(s, 2, 3, u"e12"); }
void BM_SqliteTextContains(benchmark::State& s) { Sqlite(s, "SELECT id FROM t WHERE instr(s, 'e12') > 0"); }
void BM_SearchTextEqual(benchmark::State& s) { Ours(s, 2, 0, u"name500"); }
void BM_SqliteTextEqual(benchmark::State& s) { Sqlite(s, "SELECT id FROM t WHERE s = 'name500'"); }

}  // namespace

BENCHMARK(BM_SearchInteger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteInteger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchReal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteReal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchTextContains)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteTextContains)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchTextEqual)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteTextEqual)->Unit(benchmark::kMillisecond);
