// Batch inserts on the SQLite ODBC driver and on the tests' PostgreSQL server:
// full multi-row statements and shorter last ones, values given as rows or
// one at a time, NULLs and date texts in the table's own form.
#include <gtest/gtest.h>

#include "platform/odbc/HxDatabase.h"
#include "platform/odbc/OdbcBatch.h"
#include "platform/odbc/OdbcBlockReader.h"
#include "platform/win/WinUtf8.h"
#include "tests/platform/odbc/OdbcTestEnv.h"

namespace {

// 2,345 rows through batch inserts of 1,000 (full statements of 300 rows and
// shorter last ones), read back in blocks: every value where it belongs.
void BatchRoundTrip(CHxDatabase& db, const char16_t* createSql) {
  try {
    db.ExecuteSQL(u"DROP TABLE batched");
  } catch (const CDBException&) {
  }
  db.ExecuteSQL(createSql);
  db.BeginTrans();
  OdbcBatchInsert insert(&db, db.QuoteIdentifier(u"batched"), 1000);
  insert.Prepare();
  ASSERT_EQ(insert.GetColumnCount(), 3);
  for (int i = 1; i <= 2345; ++i) {
    const std::u16string id = WinU16FromUtf8(std::to_string(i));
    if (i % 2) {
      insert.AddRow({id, u"名" + id, u"2024/1/2 3:04:05"}, {false, false, false});
    } else {
      const std::u16string name = u"x" + id;
      insert.AddValue(id.data(), id.size(), false);
      insert.AddValue(name.data(), name.size(), i % 10 == 0);
      insert.EndRow();  // the time stamp is NULL
    }
  }
  insert.Flush();
  db.CommitTrans();
  EXPECT_EQ(insert.GetRowsInserted(), 2345);
  OdbcBlockReader reader(&db, 100);
  reader.Open(u"SELECT id, name, at FROM batched ORDER BY id");
  int i = 0;
  for (int n; (n = reader.FetchBlock()) > 0;) {
    for (int r = 0; r < n; ++r) {
      ++i;
      const std::u16string id = WinU16FromUtf8(std::to_string(i));
      std::u16string text;
      ASSERT_TRUE(reader.GetText(r, 0, text));
      ASSERT_EQ(text, id);
      const bool nameNull = !reader.GetText(r, 1, text);
      EXPECT_EQ(nameNull, i % 10 == 0) << i;
      if (!nameNull) {
        EXPECT_EQ(text, (i % 2 ? u"名" : u"x") + id);
      }
      const bool atNull = !reader.GetText(r, 2, text);
      EXPECT_EQ(atNull, i % 2 == 0) << i;
      if (!atNull) {
        EXPECT_EQ(text.substr(0, 19), u"2024-01-02 03:04:05");
      }
    }
  }
  EXPECT_EQ(i, 2345);
}

// Flushes that end in short tails of different lengths, one after another:
// each tail is sent as a statement of its own length, and every row lands
// once, in order, with its own values.
void TailsOfDifferentLengths(CHxDatabase& db) {
  try {
    db.ExecuteSQL(u"DROP TABLE tails");
  } catch (const CDBException&) {
  }
  db.ExecuteSQL(u"CREATE TABLE tails (id INTEGER, name VARCHAR(10), n INTEGER)");
  OdbcBatchInsert insert(&db, db.QuoteIdentifier(u"tails"), 4);  // statements of 4 rows
  insert.Prepare();
  // Rows added before each Flush: 6 is a full statement and a tail of 2.
  const int flushes[] = {2, 3, 1, 6, 3, 3, 4, 1};
  int id = 0;
  for (int rows : flushes) {
    for (int r = 0; r < rows; ++r) {
      ++id;
      const std::u16string text = WinU16FromUtf8(std::to_string(id));
      insert.AddRow({text, u"r" + text, WinU16FromUtf8(std::to_string(id * 7))}, {false, false, false});
    }
    insert.Flush();
  }
  EXPECT_EQ(insert.GetRowsInserted(), id);
  OdbcBlockReader reader(&db, 7);
  reader.Open(u"SELECT id, name, n FROM tails ORDER BY id");
  int i = 0;
  for (int n; (n = reader.FetchBlock()) > 0;) {
    for (int r = 0; r < n; ++r) {
      ++i;
      const std::u16string text = WinU16FromUtf8(std::to_string(i));
      std::u16string value;
      ASSERT_TRUE(reader.GetText(r, 0, value));
      ASSERT_EQ(value, text);
      ASSERT_TRUE(reader.GetText(r, 1, value));
      EXPECT_EQ(value, u"r" + text);
      ASSERT_TRUE(reader.GetText(r, 2, value));
      EXPECT_EQ(value, WinU16FromUtf8(std::to_string(i * 7)));
    }
  }
  EXPECT_EQ(i, id);
}

TEST(OdbcBatchInsert, SqliteTailsOfDifferentLengths) {
  CHxDatabase db;
  ASSERT_TRUE(db.OpenEx(odbctest::SqliteConnect(odbctest::NewFolder("tails") + "/t.sqlite"), CHxDatabase::noOdbcDialog));
  TailsOfDifferentLengths(db);
}

TEST(OdbcBatchInsert, PostgresTailsOfDifferentLengths) {
  KVT_NEED_POSTGRES();
  CHxDatabase db;
  ASSERT_TRUE(db.OpenEx(odbctest::PgConnect(), CHxDatabase::noOdbcDialog));
  TailsOfDifferentLengths(db);
}

TEST(OdbcBatchInsert, SqliteRowsOfFullAndShortStatements) {
  CHxDatabase db;
  ASSERT_TRUE(db.OpenEx(odbctest::SqliteConnect(odbctest::NewFolder("batch") + "/b.sqlite"), CHxDatabase::noOdbcDialog));
  BatchRoundTrip(db, u"CREATE TABLE batched (id INTEGER, name VARCHAR(10), at TIMESTAMP)");
}

TEST(OdbcBatchInsert, PostgresRowsOfFullAndShortStatements) {
  KVT_NEED_POSTGRES();
  CHxDatabase db;
  ASSERT_TRUE(db.OpenEx(odbctest::PgConnect(), CHxDatabase::noOdbcDialog));
  BatchRoundTrip(db, u"CREATE TABLE batched (id INTEGER, name VARCHAR(10), at TIMESTAMP)");
}

}  // namespace
