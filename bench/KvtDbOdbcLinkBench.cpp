// Outside-database links: refreshing a table of 100,000 rows x 10 columns
// from SQLite and from a PostgreSQL server on loopback, the bulk refresh, and
// the bulk update of the same rows beside row-by-row INSERTs (compare them
// with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true).
#include <benchmark/benchmark.h>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "platform/odbc/HxDatabase.h"
#include "platform/odbc/OdbcBatch.h"
#include "platform/odbc/OdbcStatement.h"
#include "tests/platform/odbc/OdbcTestEnv.h"
#include "db/link/KvtDbLinkState.h"
#include "db/link/KvtDbBulkLink.h"

namespace {

constexpr int kRows = 100000;
// Must agree with the columns in kCreate, the values in RowValues and the ten parameter marks of
// the row-by-row INSERT.
constexpr int kColumns = 10;

const char16_t* kCreate =
    u"CREATE TABLE wide (c0 INTEGER, c1 INTEGER, c2 DOUBLE PRECISION, c3 DOUBLE PRECISION, c4 VARCHAR(20), "
    u"c5 VARCHAR(20), c6 VARCHAR(20), c7 INTEGER, c8 DOUBLE PRECISION, c9 VARCHAR(40))";

// Gives each value as text, in the column order of kCreate. For r = 12 the list starts 12, 12,
// 12.5, 0.25, and c6 holds the last digit, 2. The fractions are exact in binary, and c4 and c9
// carry non-ASCII text.
std::vector<std::u16string> RowValues(int r) {
  const std::u16string n = std::u16string(u"") + char16_t(u'0' + r % 10);
  std::vector<std::u16string> v;
  const std::string s = std::to_string(r);
  // Widening char by char is enough because the string holds only ASCII digits.
  const std::u16string rs(s.begin(), s.end());
  v = {rs, rs, rs + u".5", u"0.25", u"名前" + rs, u"abc", n, u"7", rs + u".125", u"東京都千代田区" + rs};
  return v;
}

// Fills table "wide" of a database once; false when it cannot.
bool FillWide(const std::u16string& connect) {
  CHxDatabase db;
  try {
    if (!db.OpenEx(connect, CHxDatabase::noOdbcDialog)) return false;
    // On a new database there is no table to drop, so this error is ignored. The DROP stays
    // outside the transaction because PostgreSQL refuses further statements in a transaction once
    // one has failed.
    try {
      db.ExecuteSQL(u"DROP TABLE wide");
    } catch (const CDBException&) {
    }
    db.ExecuteSQL(kCreate);
    db.BeginTrans();
    OdbcBatchInsert insert(&db, u"wide", 1000);
    insert.Prepare();
    const std::vector<bool> nulls(kColumns, false);
    for (int r = 1; r <= kRows; ++r) insert.AddRow(RowValues(r), nulls);
    // Comes before the commit so that rows still waiting in the batch belong to the transaction.
    insert.Flush();
    db.CommitTrans();
  } catch (const CDBException&) {
    return false;
  }
  return true;
}

// Filled on the first call. An empty string stands for failure, which callers test for, and a
// failed attempt is not repeated.
const std::u16string& SqliteWide() {
  static const std::u16string connect = [] {
    const std::u16string c = odbctest::SqliteConnect(odbctest::NewFolder("bench") + "/wide.sqlite");
    return FillWide(c) ? c : std::u16string();
  }();
  return connect;
}

const std::u16string& PostgresWide() {
  static const std::u16string connect = [] {
    if (!odbctest::Postgres().available) return std::u16string();
    const std::u16string c = odbctest::PgConnect();
    return FillWide(c) ? c : std::u16string();
  }();
  return connect;
}

// Each pass links and refreshes a new table, so it starts from no records. The count check catches
// a refresh that reports success but brings too few rows.
void RefreshFrom(benchmark::State& state, const std::u16string& connect) {
  if (connect.empty()) {
    state.SkipWithError("the database is not available");
    return;
  }
  for (auto _ : state) {
    KvtDb t;
    KvtDbDaoLink link;
    link.Mode = 1;
    link.Connect = connect;
    link.TableName = u"wide";
    SetDaoLink(t, link, 1, 1);
    if (!t.DaoRefresh(1, nullptr) || t.GetRecordCount() != kRows) state.SkipWithError("refresh failed");
    benchmark::DoNotOptimize(t.GetRecordCount());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_RefreshSqlite(benchmark::State& state) { RefreshFrom(state, SqliteWide()); }
BENCHMARK(BM_RefreshSqlite)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RefreshPostgres(benchmark::State& state) { RefreshFrom(state, PostgresWide()); }
BENCHMARK(BM_RefreshPostgres)->Unit(benchmark::kMillisecond)->Iterations(2);

// The table of the rows, linked to "wide" through the "SQL Server" alias.
KvtDb& WideTable() {
  // Kept for the whole run and shared by the bulk benchmarks. PostgresWide() has to succeed before
  // BulkRefresh, as it creates the table being read. The message is dropped here; a failed refresh
  // shows up in the callers as a record count other than kRows.
  static KvtDb* table = [] {
    auto* t = new KvtDb();
    KvtDbAdoLink link;
    link.Mode = 1;
    link.Value = 3;
    link.Connect = odbctest::PgConnect(u"SQL Server");
    link.TableName = u"wide";
    SetAdoLink(*t, link, 1, 1);
    std::u16string message;
    if (!PostgresWide().empty()) BulkRefresh(*t, &message);
    return t;
  }();
  return *table;
}

// The rows read back in blocks by the bulk refresh.
void BM_BulkRefreshPostgres(benchmark::State& state) {
  // PostgresWide() is tested first, so without a server the linked table is not built. With one,
  // this call does the first refresh, before timing starts.
  if (PostgresWide().empty() || WideTable().GetRecordCount() != kRows) {
    state.SkipWithError("the database is not available");
    return;
  }
  for (auto _ : state) {
    std::u16string message;
    if (!BulkRefresh(WideTable(), &message) || WideTable().GetRecordCount() != kRows)
      state.SkipWithError("bulk refresh failed");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_BulkRefreshPostgres)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_BulkUpdatePostgres(benchmark::State& state) {
  // The update sends the rows held in memory, so it needs the full set loaded first.
  if (PostgresWide().empty() || WideTable().GetRecordCount() != kRows) {
    state.SkipWithError("the database is not available");
    return;
  }
  for (auto _ : state) {
    std::u16string message;
    if (!BulkUpdate(WideTable(), &message)) state.SkipWithError("bulk update failed");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_BulkUpdatePostgres)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same rows, one INSERT each, in one transaction.
void BM_RowInsertsPostgres(benchmark::State& state) {
  if (PostgresWide().empty()) {
    state.SkipWithError("the database is not available");
    return;
  }
  for (auto _ : state) {
    // Connecting, deleting the old rows and reading the column types all fall inside the timed
    // loop along with the inserts.
    CHxDatabase db;
    try {
      db.OpenEx(PostgresWide(), CHxDatabase::noOdbcDialog);
      db.BeginTrans();
      // Within the same transaction as the inserts, so the table ends each pass with kRows rows
      // again, and an error before the commit leaves the former rows in place.
      db.ExecuteSQL(u"DELETE FROM wide");
      OdbcStatement insert(&db);
      // RowValues gives only text, so the statement is prepared with the column types read from
      // the table itself.
      const std::vector<OdbcColumnType> types = OdbcDescribeTable(db, u"wide");
      insert.Prepare(u"INSERT INTO wide VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", types);
      const std::vector<bool> nulls(kColumns, false);
      for (int r = 1; r <= kRows; ++r) insert.Execute(RowValues(r), nulls);
      db.CommitTrans();
    } catch (const CDBException&) {
      state.SkipWithError("row inserts failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
// One pass here against two for the bulk runs; compare rows per second.
BENCHMARK(BM_RowInsertsPostgres)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
