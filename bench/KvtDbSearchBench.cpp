// The record search over 1,000,000 records for every type group that a table
// can hold (text, integer, 64-bit integer, real, degree, decimal, numeric,
// date, the other types through BOOL, and non-text fields searched as text;
// fraction fields store no pairs), each beside SQLite's scan of the same
// column with the same condition. The "hits" counter of a pair must agree:
// both sides searched the same data.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"

namespace {

constexpr int kRecords = 1000000;

// Field indices of the table, one per type group.
enum : int { kInt, kReal, kText, kInt64, kDegree, kDec, kNumeric, kDate, kBool, kFieldCount };

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

struct Data {
  KvtDb table;
  sqlite3* db = nullptr;
  Data() {
    table.AddFieldNamed(kFtInteger, u"i", 0, 16);
    table.AddFieldNamed(kFtReal, u"r", 0, 16);
    table.AddFieldNamed(kFtString, u"s", 0, 16);
    table.AddFieldNamed(kFtInteger64, u"l", 0, 16);
    table.AddFieldNamed(kFtDegree, u"d", 0, 16);
    table.AddFieldNamed(kFtDecimal, u"dc", 0, 16);
    table.AddFieldNamed(kFtNumeric, u"nm", 0, 16);
    table.AddFieldNamed(kFtDateTime, u"dt", 0, 16);
    table.AddFieldNamed(kFtBool, u"b", 0, 16);
    table.SetRecordCount(kRecords);
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db,
                 "CREATE TABLE t(id INTEGER PRIMARY KEY, i INTEGER, r REAL, s TEXT, l INTEGER, d REAL,"
                 " dc REAL, nm TEXT, dt REAL, b INTEGER); BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr);
    uint32_t seed = 1;
    for (int r = 1; r <= kRecords; ++r) {
      seed = seed * 1103515245u + 12345u;
      const int iv = static_cast<int>(seed >> 8) % 1000;
      const double rv = iv / 7.0;
      const std::string s = "name" + std::to_string(iv);
      const int64_t lv = iv * 10000000000LL;
      const double dv = iv * 0.36;
      const std::string dec = std::to_string(iv / 8) + "." + std::to_string(iv % 8 * 125);  // iv / 8 exactly
      const std::string numeric = std::to_string(iv / 4) + "." + std::to_string(iv % 4 * 25);
      const double date = 45000.0 + iv;
      table.SetInt(kInt, r, iv);
      table.SetDouble(kReal, r, rv);
      table.SetText(kText, r, Wide(s).c_str());
      table.SetInt64(kInt64, r, lv);
      table.SetDouble(kDegree, r, dv);
      table.SetText(kDec, r, Wide(dec).c_str());
      table.SetText(kNumeric, r, Wide(numeric).c_str());
      table.SetDouble(kDate, r, date);
      table.SetInt(kBool, r, iv % 2);
      sqlite3_bind_int(ins, 1, r);
      sqlite3_bind_int(ins, 2, iv);
      sqlite3_bind_double(ins, 3, rv);
      sqlite3_bind_text(ins, 4, s.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(ins, 5, lv);
      sqlite3_bind_double(ins, 6, dv);
      sqlite3_bind_double(ins, 7, iv / 8.0);
      sqlite3_bind_text(ins, 8, numeric.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(ins, 9, date);
      sqlite3_bind_int(ins, 10, iv % 2);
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
  state.counters["hits"] = static_cast<double>(hits.size());
}

void Sqlite(benchmark::State& state, const char* sql) {
  Data& d = Shared();
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(d.db, sql, -1, &st, nullptr) != SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(d.db));
    return;
  }
  std::vector<int> hits;
  for (auto _ : state) {
    hits.clear();
    while (sqlite3_step(st) == SQLITE_ROW) hits.push_back(sqlite3_column_int(st, 0));
    sqlite3_reset(st);
    benchmark::DoNotOptimize(hits.data());
  }
  sqlite3_finalize(st);
  state.counters["hits"] = static_cast<double>(hits.size());
}

// Text group.
void BM_SearchTextContains(benchmark::State& s) { Ours(s, kText, 3, u"e12"); }
void BM_SqliteTextContains(benchmark::State& s) { Sqlite(s, "SELECT id FROM t WHERE instr(s, 'e12') > 0"); }
void BM_SearchTextEqual(benchmark::State& s) { Ours(s, kText, 0, u"name500"); }
void BM_SqliteTextEqual(benchmark::State& s) { Sqlite(s, "SELECT id FROM t WHERE s = 'name500'"); }
void BM_SearchTextPrefix(benchmark::State& s) { Ours(s, kText, 1, u"name9"); }
void BM_SqliteTextPrefix(benchmark::State& s) { Sqlite(s, "SELECT id FROM t WHERE substr(s, 1, 5) = 'name9'"); }
void BM_SearchTextOrder(benchmark::State& s) { Ours(s, kText, 10, u"name2"); }
void BM_SqliteTextOrder(benchmark::State& s) { Sqlite(s, "SELECT id FROM t WHERE s < 'name2'"); }
// A non-text field numbered as text (code 101: the canonical text begins with the key).
void BM_SearchIntegerAsText(benchmark::State& s) { Ours(s, kInt, 101, u"1"); }
void BM_SqliteIntegerAsText(benchmark::State& s) {
  Sqlite(s, "SELECT id FROM t WHERE substr(CAST(i AS TEXT), 1, 1) = '1'");
}
// Integer and 64-bit integer groups.
void BM_SearchInteger(benchmark::State& s) { Ours(s, kInt, 10, u"100"); }
void BM_SqliteInteger(benchmark::State& s) { Sqlite(s, "SELECT id FROM t WHERE i < 100"); }
void BM_SearchInteger64(benchmark::State& s) { Ours(s, kInt64, 0, u"9000000000000"); }
void BM_SqliteInteger64(benchmark::State& s) { Sqlite(s, "SELECT id FROM t WHERE l > 9000000000000"); }
// Real and degree groups: on the stored value, and (code 2) on the value's canonical text.
void BM_SearchReal(benchmark::State& s) { Ours(s, kReal, 10, u"14.2"); }
void BM_SqliteReal(benchmark::State& s) { Sqlite(s, "SELECT id FROM t WHERE r < 14.2"); }
void BM_SearchDegree(benchmark::State& s) { Ours(s, kDegree, 7, u"300:00:00"); }
void BM_SqliteDegree(benchmark::State& s) { Sqlite(s, "SELECT id FROM t WHERE d >= 300"); }
void BM_SearchDegreeShown(benchmark::State& s) { Ours(s, kDegree, 2, u"36:00:00"); }
void BM_SqliteDegreeShown(benchmark::State& s) { Sqlite(s, "SELECT id FROM t WHERE round(d * 3600000) = 129600000"); }
// Decimal group (exact decimals; SQLite's reals hold these eighths exactly).
void BM_SearchDecimal(benchmark::State& s) { Ours(s, kDec, 9, u"62.5"); }
void BM_SqliteDecimal(benchmark::State& s) { Sqlite(s, "SELECT id FROM t WHERE dc <= 62.5"); }
// Numeric group: equality on the canonical text, order on its number.
void BM_SearchNumericEqual(benchmark::State& s) { Ours(s, kNumeric, 8, u"12.25"); }
void BM_SqliteNumericEqual(benchmark::State& s) { Sqlite(s, "SELECT id FROM t WHERE nm = '12.25'"); }
void BM_SearchNumeric(benchmark::State& s) { Ours(s, kNumeric, 4, u"100"); }
void BM_SqliteNumeric(benchmark::State& s) { Sqlite(s, "SELECT id FROM t WHERE CAST(nm AS REAL) < 100"); }
// Date group: day numbers, the key read by the field's date format.
void BM_SearchDate(benchmark::State& s) { Ours(s, kDate, 4, u"2024/01/01"); }
void BM_SqliteDate(benchmark::State& s) { Sqlite(s, "SELECT id FROM t WHERE dt < 45292"); }
// Other group (BOOL): comparison texts.
void BM_SearchBool(benchmark::State& s) { Ours(s, kBool, 0, u"ON"); }
void BM_SqliteBool(benchmark::State& s) { Sqlite(s, "SELECT id FROM t WHERE b = 1"); }

}  // namespace

#define KVT_SEARCH_PAIR(name)                                  \
  BENCHMARK(BM_Search##name)->Unit(benchmark::kMillisecond); \
  BENCHMARK(BM_Sqlite##name)->Unit(benchmark::kMillisecond)

KVT_SEARCH_PAIR(TextContains);
KVT_SEARCH_PAIR(TextEqual);
KVT_SEARCH_PAIR(TextPrefix);
KVT_SEARCH_PAIR(TextOrder);
KVT_SEARCH_PAIR(IntegerAsText);
KVT_SEARCH_PAIR(Integer);
KVT_SEARCH_PAIR(Integer64);
KVT_SEARCH_PAIR(Real);
KVT_SEARCH_PAIR(Degree);
KVT_SEARCH_PAIR(DegreeShown);
KVT_SEARCH_PAIR(Decimal);
KVT_SEARCH_PAIR(NumericEqual);
KVT_SEARCH_PAIR(Numeric);
KVT_SEARCH_PAIR(Date);
KVT_SEARCH_PAIR(Bool);
