// Block fetches on the SQLite ODBC driver and on the tests' PostgreSQL server:
// every row once and in order across blocks, nulls, binary values, and values
// longer than their column's buffer read again whole.
#include <gtest/gtest.h>

#include "platform/odbc/HxDatabase.h"
#include "platform/odbc/OdbcBlockReader.h"
#include "platform/win/WinUtf8.h"
#include "tests/platform/odbc/OdbcTestEnv.h"

namespace {

// The null flags stand apart from the values, so a null can be told from an empty text. There is
// none for id and memo, which FillBlocks never writes as null.
struct BlockRow {
  std::u16string id, name, memo;
  bool nameNull = false;
  std::vector<uint8_t> data;
  bool dataNull = false;
};

// Every row of "SELECT id, name, memo, data FROM blocks ORDER BY id".
std::vector<BlockRow> ReadBlocks(CHxDatabase& db, int blockRows, int* blocks) {
  OdbcBlockReader reader(&db, blockRows);
  reader.Open(u"SELECT id, name, memo, data FROM blocks ORDER BY id");
  EXPECT_EQ(reader.GetColumnCount(), 4);
  EXPECT_TRUE(reader.IsBinary(3));
  std::vector<BlockRow> rows;
  *blocks = 0;
  // FetchBlock returns the number of rows in the block and 0 at the end, and r counts from 0 again
  // in each block.
  for (int n; (n = reader.FetchBlock()) > 0;) {
    ++*blocks;
    for (int r = 0; r < n; ++r) {
      BlockRow row;
      reader.GetText(r, 0, row.id);
      row.nameNull = !reader.GetText(r, 1, row.name);
      reader.GetText(r, 2, row.memo);
      row.dataNull = !reader.GetBytes(r, 3, row.data);
      rows.push_back(row);
    }
  }
  return rows;
}

// 700 rows: names in Japanese, every seventh null; memo 5000 characters in
// row 300 (longer than any buffer) and "m<id>" elsewhere; data 2 bytes, null
// in row 1.
void FillBlocks(CHxDatabase& db, const char16_t* createSql, const char16_t* blob) {
  // A fresh SQLite file has no such table and the DROP throws. It runs before BeginTrans because
  // PostgreSQL refuses further statements in a transaction once one has failed.
  try {
    db.ExecuteSQL(u"DROP TABLE blocks");
  } catch (const CDBException&) {
  }
  db.ExecuteSQL(createSql);
  db.BeginTrans();
  for (int i = 1; i <= 700; ++i) {
    const std::u16string id = WinU16FromUtf8(std::to_string(i));
    const std::u16string name = i % 7 == 0 ? u"NULL" : u"'東京" + id + u"'";
    const std::u16string memo = i == 300 ? u"'" + std::u16string(5000, u'長') + u"'" : u"'m" + id + u"'";
    const std::u16string data = i == 1 ? u"NULL" : blob;
    db.ExecuteSQL(u"INSERT INTO blocks VALUES (" + id + u", " + name + u", " + memo + u", " + data + u")");
  }
  db.CommitTrans();
}

void ExpectBlockRows(const std::vector<BlockRow>& rows) {
  // The ASSERT leaves the function on a wrong count, so the loop below never indexes past the end.
  ASSERT_EQ(rows.size(), 700u);
  for (int i = 1; i <= 700; ++i) {
    const BlockRow& row = rows[static_cast<size_t>(i - 1)];
    const std::u16string id = WinU16FromUtf8(std::to_string(i));
    ASSERT_EQ(row.id, id);
    EXPECT_EQ(row.nameNull, i % 7 == 0) << i;
    if (i % 7) {
      EXPECT_EQ(row.name, u"東京" + id);
    }
    EXPECT_EQ(row.memo, i == 300 ? std::u16string(5000, u'長') : u"m" + id) << i;
    EXPECT_EQ(row.dataNull, i == 1) << i;
    if (i > 1) {
      EXPECT_EQ(row.data, (std::vector<uint8_t>{0xAB, 0x01})) << i;
    }
  }
}

TEST(OdbcBlockReader, SqliteRowsAcrossBlocksWithLongValues) {
  CHxDatabase db;
  ASSERT_TRUE(db.OpenEx(odbctest::SqliteConnect(odbctest::NewFolder("blocks") + "/b.sqlite"), CHxDatabase::noOdbcDialog));
  // SQLite doesn't enforce VARCHAR(4), so from row 100 on the names are longer than declared:
  // "東京100" has five characters. This tests values that outgrow a buffer sized from the column.
  FillBlocks(db, u"CREATE TABLE blocks (id INTEGER, name VARCHAR(4), memo TEXT, data BLOB)", u"X'AB01'");
  int blocks = 0;
  ExpectBlockRows(ReadBlocks(db, 64, &blocks));
  // 700 rows in blocks of at most 64 make ten full blocks (640 rows) and one of 60, so at least
  // 11.
  EXPECT_GE(blocks, 11);
}

TEST(OdbcBlockReader, PostgresRowsAcrossBlocksWithLongValues) {
  KVT_NEED_POSTGRES();
  CHxDatabase db;
  // The option makes the driver report BYTEA as a long binary type, and ReadBlocks expects column
  // 3 to be binary.
  ASSERT_TRUE(db.OpenEx(odbctest::PgConnect() + u";ByteaAsLongVarBinary=1", CHxDatabase::noOdbcDialog));
  // PostgreSQL enforces the length, so name is wide enough here for the five characters of
  // "東京699".
  FillBlocks(db, u"CREATE TABLE blocks (id INTEGER, name VARCHAR(10), memo TEXT, data BYTEA)", u"'\\xab01'::bytea");
  int blocks = 0;
  ExpectBlockRows(ReadBlocks(db, 64, &blocks));
  EXPECT_GE(blocks, 11);
}

TEST(OdbcBlockReader, EmptyResultsAndBadStatements) {
  CHxDatabase db;
  ASSERT_TRUE(db.OpenEx(odbctest::SqliteConnect(odbctest::NewFolder("blocks0") + "/b.sqlite"), CHxDatabase::noOdbcDialog));
  db.ExecuteSQL(u"CREATE TABLE e (x INTEGER)");
  OdbcBlockReader reader(&db);
  reader.Open(u"SELECT x FROM e");
  EXPECT_EQ(reader.GetColumnCount(), 1);
  EXPECT_EQ(reader.FetchBlock(), 0);
  // The same reader is used again: after a failed Open it must give no rows instead of throwing or
  // serving the earlier result.
  EXPECT_THROW(reader.Open(u"SELECT x FROM missing"), CDBException);
  EXPECT_EQ(reader.FetchBlock(), 0);
}

}  // namespace
