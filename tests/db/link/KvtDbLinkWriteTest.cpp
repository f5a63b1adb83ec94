// Writing linked tables out: the link switch, the write-back through a link
// schema, the query and procedure exports, and bulk refreshes of many rows.
#include <gtest/gtest.h>

#include "db/DbErrorInfo.h"
#include "db/KvtAdoLink.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "platform/odbc/HxDatabase.h"
#include "platform/odbc/RecordsetEx.h"
#include "platform/win/WinUtf8.h"
#include "db/KvtDbLinkTestSupport.h"
#include "db/link/KvtDbBulkLink.h"
#include "tests/platform/odbc/OdbcTestEnv.h"
#include "db/link/KvtDbAdoLink.h"
#include "db/link/KvtDbLinkState.h"
#include "db/link/KvtDbOdbcExport.h"

namespace {

using linktest::AdoLink;
using linktest::LinkExec;

// The rows of a query, each as its values joined by "|" (null as "~").
std::vector<std::u16string> WriteRows(const std::u16string& connect, const std::u16string& sql) {
  CHxDatabase db;
  std::vector<std::u16string> rows;
  // A connection that fails gives an empty list and no test failure of its own, so a caller
  // notices it only through the rows it compares.
  if (!db.OpenEx(connect, CHxDatabase::noOdbcDialog)) return rows;
  CRecordsetEx set(&db);
  if (!set.Open(CRecordsetEx::forwardOnly, sql, CRecordsetEx::executeDirect)) {
    ADD_FAILURE() << WinUtf8FromU16(set.GetLastException().m_strError);
    return rows;
  }
  for (; !set.IsEOF(); set.MoveNext()) {
    std::u16string row;
    for (int i = 0; i < set.GetODBCFieldCount(); ++i) {
      std::u16string value;
      bool null = false;
      set.GetFieldValue(i, value, &null);
      // The separator goes before every value but the first, so the values 1, 大阪 and NULL give
      // "1|大阪|~", and an empty text stays different from NULL.
      row += (i ? u"|" : u"") + (null ? u"~" : value);
    }
    rows.push_back(row);
  }
  return rows;
}

// A table of fields k (Integer), name (String) and gone (String), two records.
void WriteFillTable(KvtDb& t) {
  // Fields count from 0 in the order they are added, records from 1; gone gets no text in either
  // record.
  t.AddFieldNamed(kFtInteger, u"k", 0, 8);
  t.AddFieldNamed(kFtString, u"name", 0, 16);
  t.AddFieldNamed(kFtString, u"gone", 0, 8);
  const char16_t* rows[][2] = {{u"1", u"大阪"}, {u"2", u"x;y'z"}};
  for (auto& row : rows) {
    t.AddRecords(1, 0);
    // The record just appended is the last one, so GetRecordCount() is its number: 1 on the first
    // pass, 2 on the second.
    t.SetText(0, t.GetRecordCount(), row[0]);
    t.SetText(1, t.GetRecordCount(), row[1]);
  }
}

TEST(KvtDbLinkState, SwitchingTheLinkFollowsItsTableModeAndMarksTheTable) {
  KvtDb t;
  KvtDbDaoLink link;
  link.Mode = 1;
  link.TableName = u"T";
  SetDaoLink(t, link, 0, 1);
  // The flag is cleared after the link is set up, so that the checks below see only what
  // SetLinkActive does to it.
  t.SetModified(FALSE);
  SetLinkActive(t, 0);  // already off: nothing happens
  EXPECT_FALSE(t.IsModified());
  SetLinkActive(t, 1);
  EXPECT_TRUE(t.IsModified());
  EXPECT_EQ(t.IsLinkWritable(), 1);
  EXPECT_TRUE(t.IsEditable(0));
  SetLinkActive(t, 0);
  EXPECT_EQ(t.IsLinkWritable(), 0);
  // A query link is not a table: active, the table cannot be edited.
  link.Mode = 2;
  SetDaoLink(t, link, 0, 1);
  SetLinkActive(t, 1);
  // The switch is on as it was in mode 1, so the mode alone makes the link unwritable and locks
  // the table.
  EXPECT_EQ(t.IsLinkWritable(), 0);
  EXPECT_FALSE(t.IsEditable(0));
}

// A table linked to "wbshops" ("SHOP_CD", "SHOP_NM") through a schema that
// names the fields "code" and "名前", changed and written back.
void WriteBackThroughSchema(const std::u16string& connect) {
  // The column names are quoted because PostgreSQL folds unquoted names to lower case; the query
  // that reads the rows back has to quote them too.
  LinkExec(connect, {u"CREATE TABLE wbshops (\"SHOP_CD\" INTEGER, \"SHOP_NM\" VARCHAR(20))",
                     u"INSERT INTO wbshops VALUES (1, 'a')", u"INSERT INTO wbshops VALUES (2, 'b')"});
  KvtDb t;
  SetAdoLink(t, AdoLink(1, connect, u"wbshops"), 1, 1);
  const std::string schema =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Schema>\n"
      "<FieldDef><OrgName>SHOP_CD</OrgName><KvtName>code</KvtName><DestName>SHOP_CD</DestName></FieldDef>\n"
      "<FieldDef><OrgName>SHOP_NM</OrgName><KvtName>名前</KvtName><DestName>SHOP_NM</DestName></FieldDef>\n"
      "</Schema>\n";
  // The schema has to be in the link buffer before the refresh, because the refresh creates the
  // fields and names them from it: SHOP_NM comes in as 名前. The length passed leaves out the
  // terminating null.
  t.GetLinkBuffer().Write(schema.data(), static_cast<unsigned>(schema.size()));
  DbErrorInfo err;
  ASSERT_EQ(t.AdoRefresh(1, &err), 1) << WinUtf8FromU16(err.GetText());
  ASSERT_EQ(t.GetFieldCount(), 2);
  EXPECT_EQ(std::u16string(t.GetField(1)->Name), u"名前");
  t.SetText(1, 1, u"changed");
  t.AddRecords(1, 0);
  // Two rows came in from outside, so the appended record is number 3.
  t.SetText(0, 3, u"3");
  t.SetText(1, 3, u"東京");
  std::u16string message;
  // The fields are now called code and 名前, names that wbshops does not have. The write-back must
  // go through DestName to find SHOP_CD and SHOP_NM.
  ASSERT_EQ(WriteBackToLink(t, &message), 1) << WinUtf8FromU16(message);
  EXPECT_EQ(WriteRows(connect, u"SELECT \"SHOP_CD\", \"SHOP_NM\" FROM wbshops ORDER BY \"SHOP_CD\""),
            (std::vector<std::u16string>{u"1|changed", u"2|b", u"3|東京"}));
  // The table itself keeps its own names, its link and its schema.
  EXPECT_EQ(std::u16string(t.GetField(1)->Name), u"名前");
  EXPECT_EQ(t.IsAdoLinked(), 1);
  // The schema has to survive the write-back, since the next one needs it again to turn 名前 into
  // SHOP_NM.
  EXPECT_NE(GetLinkSchema(t, 0), nullptr);
  EXPECT_EQ(t.GetRecordCount(), 3);
}

TEST(KvtDbWriteBack, ALinkSchemaGivesTheOutsideNamesBack) {
  WriteBackThroughSchema(odbctest::SqliteConnect(odbctest::NewFolder("wbschema") + "/s.sqlite"));
}

TEST(KvtDbWriteBack, ALinkSchemaGivesThePostgresNamesBack) {
  KVT_NEED_POSTGRES();
  // The server keeps its tables between runs, so a table left by an earlier run would make the
  // helper's CREATE TABLE fail. PgExec answers an empty string when the statements succeed.
  ASSERT_EQ(odbctest::PgExec(u"DROP TABLE IF EXISTS wbshops"), "");
  WriteBackThroughSchema(odbctest::PgConnect());
}

TEST(KvtDbWriteBack, QueryExportsWriteIntoTheTableOfTheResult) {
  const std::u16string connect = odbctest::SqliteConnect(odbctest::NewFolder("qexp") + "/q.sqlite");
  // The column other has no field in the exported table, and side is there for the join that is
  // refused further down.
  LinkExec(connect, {u"CREATE TABLE dest (k INTEGER, name VARCHAR(10), other INTEGER)", u"INSERT INTO dest VALUES (9, 'old', 5)",
                      u"CREATE TABLE side (k INTEGER, note VARCHAR(10))"});
  KvtDb t;
  WriteFillTable(t);
  DbErrorInfo err;
  // The condition matches no row, because the query only has to tell the columns and their table.
  // It lists name before k, the reverse of the fields, so fields must meet columns by name: by
  // position, 1 would land in name.
  ASSERT_EQ(AdoExportQuery(t, connect, u"", u"", u"SELECT name, k FROM dest WHERE k < 0", &err, 0, 0), 1)
      << WinUtf8FromU16(err.GetText());
  EXPECT_EQ(err.m_strMessage, u"フィールド [gone] 出力先テーブルに存在しません\r\n");
  // The export appends, so row 9 stays. The column other is not in the query and is NULL in the
  // two new rows.
  EXPECT_EQ(WriteRows(connect, u"SELECT k, name, other FROM dest ORDER BY k"),
            (std::vector<std::u16string>{u"1|大阪|~", u"2|x;y'z|~", u"9|old|5"}));

  // A query link writes itself back the same way.
  KvtDb linked;
  WriteFillTable(linked);
  SetAdoLink(linked, AdoLink(2, connect, u"SELECT k FROM dest"), 1, 1);
  // The three rows of dest and the two records written here make the five counted next.
  ASSERT_EQ(AdoWriteBack(linked, &err), 1) << WinUtf8FromU16(err.GetText());
  EXPECT_EQ(WriteRows(connect, u"SELECT COUNT(*) FROM dest"), std::vector<std::u16string>{u"5"});

  // Columns of two tables, or of none: nowhere to write, nothing written.
  for (const char16_t* sql : {u"SELECT dest.k, side.note FROM dest JOIN side ON dest.k = side.k", u"SELECT 1 AS k"}) {
    // Each pass gets a new error record, so a text left by the first query cannot satisfy the
    // checks of the second.
    DbErrorInfo refused;
    EXPECT_EQ(AdoExportQuery(t, connect, u"", u"", sql, &refused, 0, 0), 0) << WinUtf8FromU16(sql);
    // Kind 4 is an error of the record set; the connection that fails below gives kind 3.
    EXPECT_EQ(refused.m_nKind, 4);
    EXPECT_EQ(refused.m_strSource, u"AdoRecordset");
  }
  EXPECT_EQ(WriteRows(connect, u"SELECT COUNT(*) FROM dest"), std::vector<std::u16string>{u"5"});
  // A connection that fails: the connection's error, passwords masked.
  DbErrorInfo failed;
  EXPECT_EQ(AdoExportQuery(t, u"Driver={No Such Driver};PWD=secret", u"", u"", u"SELECT k FROM dest", &failed, 0, 0),
            0);
  EXPECT_EQ(failed.m_nKind, 3);
  EXPECT_EQ(failed.GetText().find(u"secret"), std::u16string::npos);
}

TEST(KvtDbWriteBack, PostgresQueryAndProcedureExports) {
  KVT_NEED_POSTGRES();
  // The function returns rows of qdest and so depends on the table. Without CASCADE the DROP would
  // be refused on a second run.
  ASSERT_EQ(odbctest::PgExec(u"DROP TABLE IF EXISTS qdest CASCADE; CREATE TABLE qdest (k INTEGER, name VARCHAR(10));"
                             u"CREATE OR REPLACE FUNCTION qdest_rows() RETURNS SETOF qdest AS 'SELECT * FROM qdest' "
                             u"LANGUAGE sql"),
            "");
  const std::u16string connect = odbctest::PgConnect();
  KvtDb t;
  WriteFillTable(t);
  t.AddRecords(1, 0);
  t.SetText(0, 3, u"3");
  // These are 7 characters but 21 bytes in UTF-8: they fit VARCHAR(10) when characters are counted
  // and would be cut if bytes were.
  t.SetText(1, 3, u"日本語テキスト");
  DbErrorInfo err;
  ASSERT_EQ(AdoExportQuery(t, connect, u"", u"", u"select k, name from public.qdest where false", &err, 0, 0), 1)
      << WinUtf8FromU16(err.GetText());
  EXPECT_EQ(WriteRows(connect, u"SELECT k, name FROM qdest ORDER BY k"),
            (std::vector<std::u16string>{u"1|大阪", u"2|x;y'z", u"3|日本語テキスト"}));
  // A function's result names no table: the export writes nothing and says so.
  DbErrorInfo procedure;
  EXPECT_EQ(AdoExportProcedure(t, connect, u"", u"", u"qdest_rows", &procedure, 0, 0), 0);
  EXPECT_EQ(procedure.m_nKind, 4);
  EXPECT_EQ(procedure.m_strDescription, u"The record set names no table that new rows can go into.");
  EXPECT_EQ(WriteRows(connect, u"SELECT COUNT(*) FROM qdest"), std::vector<std::u16string>{u"3"});
}

TEST(KvtDbWriteBack, BulkRefreshOfManyRowsAppendsAndDropsRecords) {
  KVT_NEED_POSTGRES();
  // Row i holds i * 5 characters, from 5 in the first row to 3000 in row 600, so the texts differ
  // widely in length; on_off is true in the even rows.
  ASSERT_EQ(odbctest::PgExec(u"DROP TABLE IF EXISTS manyrows; CREATE TABLE manyrows (k INTEGER, name TEXT, on_off BOOLEAN, "
                             u"at TIMESTAMP); INSERT INTO manyrows SELECT i, repeat('名', i * 5), i % 2 = 0, "
                             u"'2024-01-02 03:04:05' FROM generate_series(1, 600) AS i"),
            "");
  // The bulk path takes only links that name the SQL Server driver, so the connect string carries
  // that name although PostgreSQL answers. BoolsAsChar=0 makes the driver describe BOOLEAN as a
  // bit and not as text.
  KvtDbAdoLink link = AdoLink(1, odbctest::PgConnect(u"SQL Server") + u";BoolsAsChar=0", u"manyrows");
  // Starting from 0, all 600 records are appended; starting from 700, the last 100 have to go.
  for (int before : {0, 700}) {
    KvtDb t;
    t.AddFieldNamed(kFtInteger, u"k", 0, 8);
    t.AddFieldNamed(kFtString, u"name", 0, 16);
    t.AddFieldNamed(kFtString, u"on_off", 0, 16);
    t.AddFieldNamed(kFtString, u"at", 0, 16);
    t.AddRecords(before, 0);
    SetAdoLink(t, link, 1, 1);
    std::u16string message;
    ASSERT_EQ(BulkRefresh(t, &message), 1) << WinUtf8FromU16(message);
    ASSERT_EQ(t.GetRecordCount(), 600) << before;
    // Records from both ends are enough: 1 and 2 have the shortest texts, 599 and 600 the longest,
    // and each pair has one odd and one even row.
    for (int r : {1, 2, 599, 600}) {
      EXPECT_EQ(t.GetTextString(0, r, 0), WinU16FromUtf8(std::to_string(r)));
      EXPECT_EQ(t.GetTextString(1, r, 0), std::u16string(static_cast<size_t>(r * 5), u'名'));
      EXPECT_EQ(t.GetTextString(2, r, 0), r % 2 ? u"F" : u"T");
      EXPECT_EQ(t.GetTextString(3, r, 0), u"2024/01/02 03:04:05");
    }
  }
  // A missing table or a name that is no name: 0 with the reason, the records kept.
  for (const char16_t* name : {u"no_such_rows", u"[manyrows]; DROP TABLE manyrows"}) {
    KvtDb t;
    t.AddFieldNamed(kFtInteger, u"k", 0, 8);
    t.AddRecords(3, 0);
    KvtDbAdoLink missing = link;
    missing.TableName = name;
    SetAdoLink(t, missing, 1, 1);
    std::u16string message;
    EXPECT_EQ(BulkRefresh(t, &message), 0);
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(t.GetRecordCount(), 3);
  }
  // The statement succeeds only while manyrows exists, so the DROP carried in the second name was
  // not run.
  EXPECT_EQ(odbctest::PgExec(u"SELECT 1 FROM manyrows LIMIT 1"), "");
}

}  // namespace
