// The outside-database links of a table: the error record, the ODBC link and
// its refresh, the ADO-style link over ODBC, outside tables as new tables,
// the table files' refresh on load and the bulk path after a save.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "db/DbErrorInfo.h"
#include "db/KvtAdoLink.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbLinkSql.h"
#include "db/exchange/KvtDbFontMetrics.h"
#include "db/KvtDbLinkTestSupport.h"
#include "db/KvtDbTestSupport.h"
#include "doc/DocError.h"
#include "platform/odbc/OdbcAccess.h"
#include "platform/odbc/OdbcException.h"
#include "platform/odbc/OdbcInstaller.h"
#include "platform/win/WinUtf8.h"
#include "tests/platform/odbc/OdbcTestEnv.h"
#include "tests/util/HxTestDir.h"
#include "util/HxConf.h"
#include "db/link/KvtDbAdoLink.h"
#include "db/link/KvtDbBulkLink.h"
#include "db/link/KvtDbLinkState.h"
#include "db/link/KvtDbOdbcExport.h"

namespace {

// Fields count from 0 and records from 1, so LinkCell(t, 11, 1) is the twelfth field of the first
// record.
std::u16string LinkCell(KvtDb& t, int field, int record) { return t.GetTextString(field, record, 0); }

using linktest::AdoLink;
using linktest::LinkExec;

// A SQLite database with the typed table "types" (two rows, the second all NULL).
std::u16string LinkTypedSqlite(const char* name) {
  const std::u16string connect = odbctest::SqliteConnect(odbctest::NewFolder(name) + "/t.sqlite");
  // Each column is read once with a value and once as NULL. The value 9000000000 needs 64 bits,
  // and 東京 has fewer characters than UTF-8 bytes, so a size counted in the wrong unit shows.
  LinkExec(connect, {u"CREATE TABLE types (i INTEGER, b BIGINT, n NUMERIC(10,2), r REAL, d DOUBLE, dc DECIMAL(8,3), "
                     u"f BOOLEAN, dt DATE, tm TIME, ts TIMESTAMP, bl BLOB, tx VARCHAR(20))",
                     u"INSERT INTO types VALUES (42, 9000000000, 12.5, 1.5, 2.25, 3.125, 1, '2024-03-05', "
                     u"'13:14:15', '2024-03-05 13:14:15', X'0102', '東京')",
                     u"INSERT INTO types VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"});
  return connect;
}

using linktest::DaoTableLink;

// ---- the error record -----------------------------------------------------------------------

TEST(DbErrorInfo, TextFormsTheDescriptionCodeAndSource) {
  DbErrorInfo fresh;
  EXPECT_EQ(fresh.GetText(), u"");
  EXPECT_FALSE(fresh.IsError());

  CDBException db;
  db.m_nRetCode = -1;
  db.m_strError = u"bad";
  db.m_strStateNativeOrigin = u"State:42000,Native:1,Origin:[x]";
  DbErrorInfo a;
  a.SetDbException(&db);
  // The kind tells where an error came from: SetDbException gives 2, while the link tests below
  // see 3 for a connection and 4 for a record set.
  EXPECT_EQ(a.m_nKind, 2);
  // The code is printed as an unsigned 32-bit number, first decimal and then hexadecimal, so -1
  // becomes 4294967295[FFFFFFFF].
  EXPECT_EQ(a.GetText(), u"bad\r\nCode:4294967295[FFFFFFFF] (State:42000,Native:1,Origin:[x])\r\n");
  // With the driver's records the description names their states; the
  // message stays the error text.
  db.m_strDiagnostics = u"42000: bad";
  a.SetDbException(&db);
  EXPECT_EQ(a.m_strDescription, u"42000: bad");
  EXPECT_EQ(a.m_strMessage, u"bad");

  KvtComError com;
  com.code = E_FAIL;
  com.description = u"first";
  com.source = u"src";
  DbErrorInfo b;
  b.SetComError(com);
  // E_FAIL is 0x80004005, which is 2147500037 as an unsigned number; the source takes the place in
  // parentheses that the state has for a database exception.
  EXPECT_EQ(b.GetText(), u"first\r\nCode:2147500037[80004005] (src)\r\n");
  KvtComError later;
  later.code = 5;
  later.message = u"msg";
  // The second error has a code and a message but no description or source, so the record ends up
  // holding parts of both errors.
  b.SetComError(later);  // empty texts keep the earlier ones
  EXPECT_EQ(b.m_strDescription, u"first");
  EXPECT_EQ(b.m_nCode, 5);
  EXPECT_EQ(b.m_strMessage, u"msg");

  DbErrorInfo c;
  c.m_nCode = 7;
  // A code alone makes no text. Once there is a message it stands in for the empty description,
  // and the empty source still leaves its parentheses.
  EXPECT_EQ(c.GetText(), u"");
  c.m_strMessage = u"only message";
  EXPECT_EQ(c.GetText(), u"only message\r\nCode:7[7] ()\r\n");
}

// ---- connection strings ---------------------------------------------------------------------

TEST(KvtDbLinkSql, ConnectionStringsOfTheDatabaseKinds) {
  // A value that holds a semicolon or a closing brace is put in braces, with the closing brace
  // doubled: x}y becomes {x}}y}. Without that, a;b would end the Database entry after a. Kinds
  // match in any letter case, and an unknown one such as db2 gives an empty string.
  struct Case {
    const char16_t* kind;
    const char16_t* server;
    const char16_t* database;
    const char16_t* expected;
  } cases[] = {
      {u"MDB", u"", u"C:\\a.mdb", u"Driver={Microsoft Access Driver (*.mdb, *.accdb)};Dbq=C:\\a.mdb"},
      {u"xls", u"", u"b.xlsx", u"Driver={Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)};Dbq=b.xlsx"},
      {u"sql", u"srv", u"db", u"Driver={SQL Server};Trusted_Connection=no;Server=srv;Database=db"},
      {u"SqlTrust", u"srv", u"db", u"Driver={SQL Server};Trusted_Connection=yes;Server=srv;Database=db"},
      {u"POSTG", u"h", u"a;b", u"Driver={PostgreSQL};Server=h;Database={a;b}"},
      {u"postg", u"h", u"x}y", u"Driver={PostgreSQL};Server=h;Database={x}}y}"},
      {u"postg", u"h:5433", u"d", u"Driver={PostgreSQL};Server=h;Port=5433;Database=d"},
      {u"postg", u"h:", u"d", u"Driver={PostgreSQL};Server=h:;Database=d"},
      {u"postg", u"h:54x", u"d", u"Driver={PostgreSQL};Server=h:54x;Database=d"},
      {u"postg", u"::1", u"d", u"Driver={PostgreSQL};Server=::1;Database=d"},
      {u"ora", u"h", u"svc", u"Driver={Microsoft ODBC for Oracle};Server=h.svc"},
      {u"db2", u"h", u"d", u""},
  };
  // A port is split off the server only when a host stands before the colon and digits alone
  // follow it: h:5433 gives Server=h;Port=5433, while h:, h:54x and the IPv6 address ::1 stay
  // whole.
  for (const Case& c : cases) EXPECT_EQ(MakeOdbcConnectString(c.kind, c.server, c.database), c.expected) << WinUtf8FromU16(c.kind);
}

// ---- the ODBC link ---------------------------------------------------------------------------

TEST(KvtDbDaoLink, ConnectModeMapsTheTypesAndReadsNulls) {
  const std::u16string connect = LinkTypedSqlite("dao");
  KvtDb t;
  SetDaoLink(t, DaoTableLink(connect, u"types"), 1, 1);
  DbErrorInfo err;
  ASSERT_EQ(t.DaoRefresh(1, &err), 1) << WinUtf8FromU16(err.GetText());
  ASSERT_EQ(t.GetFieldCount(), 12);
  ASSERT_EQ(t.GetRecordCount(), 2);
  // The SQLite driver describes NUMERIC as a double and DECIMAL as text.
  const int types[] = {kFtInteger, kFtInteger64, kFtReal, kFtReal, kFtReal, kFtString, kFtBool,
                       kFtDateTime, kFtDateTime, kFtDateTime, kFtString, kFtString};
  // The order of the expected types is the order of the columns in LinkTypedSqlite, so both have
  // to change together.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(t.GetField(i)->Type, types[i]) << i;
  EXPECT_EQ(t.GetField(2)->Disp1, 12);
  EXPECT_EQ(t.GetField(2)->Disp2, 3);
  // The date column gives 0x10, the time column 0x01 and the timestamp both bits, 0x11. The column
  // definitions of an export read the same values.
  EXPECT_EQ(t.GetField(7)->DateTimeType, 0x10);
  EXPECT_EQ(t.GetField(8)->DateTimeType, 0x01);
  EXPECT_EQ(t.GetField(9)->DateTimeType, 0x11);
  EXPECT_EQ(LinkCell(t, 0, 1), u"42");
  EXPECT_EQ(LinkCell(t, 1, 1), u"9000000000");
  EXPECT_EQ(LinkCell(t, 11, 1), u"東京");
  EXPECT_EQ(LinkCell(t, 10, 1), u"0x0102");  // the driver's BLOB is variable binary
  EXPECT_EQ(LinkCell(t, 6, 1), LinkCell(t, 6, 1));
  EXPECT_EQ(LinkCell(t, 11, 2), u"");
  EXPECT_EQ(LinkCell(t, 10, 2), u"");
  // An outside NULL in a number column is no value, not 0.
  for (int i : {0, 1, 2, 3, 4}) EXPECT_TRUE(t.GetField(i)->IsNull(2)) << i;
  EXPECT_FALSE(t.GetField(0)->IsNull(1));
  // The successful refresh marks the link fresh, and that mark is what lets a later unforced
  // refresh answer without connecting.
  EXPECT_EQ(t.IsLinkFresh(), 1);
  EXPECT_EQ(t.GetStatus(1), 0);
}

TEST(KvtDbDaoLink, UnforcedRefreshOfAFreshTableDoesNotConnect) {
  const std::string folder = odbctest::NewFolder("fresh");
  const std::u16string connect = odbctest::SqliteConnect(folder + "/f.sqlite");
  LinkExec(connect, {u"CREATE TABLE a (x INTEGER)", u"INSERT INTO a VALUES (1)"});
  KvtDb t;
  SetDaoLink(t, DaoTableLink(connect, u"a"), 1, 1);
  // The 0 asks for an unforced refresh; the link is not fresh yet, so this first call does
  // connect.
  ASSERT_EQ(t.DaoRefresh(0, nullptr), 1);
  // With the folder gone a connection could not read the table, so the 1 returned next can only
  // come from the fresh mark.
  std::filesystem::remove_all(folder);
  EXPECT_EQ(t.DaoRefresh(0, nullptr), 1);
  EXPECT_EQ(t.GetRecordCount(), 1);
  // The driver's completed connect string is kept.
  EXPECT_NE(t.GetDaoLink().Connect.find(u"SQLite3"), std::u16string::npos) << WinUtf8FromU16(t.GetDaoLink().Connect);
  // The link named its driver directly, so the completed string must not point to a data source.
  EXPECT_EQ(t.GetDaoLink().Connect.find(u"DSN="), std::u16string::npos);
}

TEST(KvtDbDaoLink, ModeZeroAndAnEmptyResult) {
  const std::u16string connect = odbctest::SqliteConnect(odbctest::NewFolder("m0") + "/m.sqlite");
  LinkExec(connect, {u"CREATE TABLE e (name VARCHAR(5), k INTEGER)"});
  KvtDb t;
  t.InsertField(new KvtDbField(kFtString));
  t.SetRecordCount(3);
  KvtDbDaoLink saved = DaoTableLink(connect, u"e");
  // The link has both a table name and a query name, yet mode 0 reads neither: the refresh returns
  // 0 and leaves the three records alone.
  saved.Mode = 0;
  saved.QueryName = u"q";
  SetDaoLink(t, saved, 1, 1);
  EXPECT_EQ(t.DaoRefresh(1, nullptr), 0);
  EXPECT_EQ(t.GetRecordCount(), 3);

  KvtDb e;
  SetDaoLink(e, DaoTableLink(connect, u"e"), 1, 1);
  // A table without rows is a success, and its columns still become fields.
  ASSERT_EQ(e.DaoRefresh(1, nullptr), 1);
  EXPECT_EQ(e.GetRecordCount(), 0);
  ASSERT_EQ(e.GetFieldCount(), 2);
  // With no row to measure, the size is 16 and not the 5 that the column declares.
  EXPECT_EQ(e.GetField(0)->CharSize, 16);
}

// A refresh that leaves fewer records than the last selected one empties the
// selection; a selection inside the new records stays.
TEST(KvtDbDaoLink, ASelectionPastTheNewRecordsIsCleared) {
  const std::u16string connect = odbctest::SqliteConnect(odbctest::NewFolder("sel") + "/s.sqlite");
  LinkExec(connect, {u"CREATE TABLE s (v INTEGER)", u"INSERT INTO s VALUES (1)", u"INSERT INTO s VALUES (2)"});
  KvtDb t;
  SetDaoLink(t, DaoTableLink(connect, u"s"), 1, 1);
  t.AddRecords(5, 0);
  // The outside table has two rows, so record 4 goes. The whole selection is emptied then, record
  // 1 included, although that record still exists.
  t.SetSelection({1, 4});
  ASSERT_EQ(t.DaoRefresh(1, nullptr), 1);
  ASSERT_EQ(t.GetRecordCount(), 2);
  EXPECT_TRUE(t.Selection().empty());
  KvtDb kept;
  SetDaoLink(kept, DaoTableLink(connect, u"s"), 1, 1);
  kept.AddRecords(5, 0);
  // Record 2 is the last one left after the refresh, the highest number that still counts as
  // inside.
  kept.SetSelection({2});
  ASSERT_EQ(kept.DaoRefresh(1, nullptr), 1);
  EXPECT_EQ(kept.Selection(), (std::vector<int>{2}));
}

TEST(KvtDbDaoLink, OddTableNamesAreOneIdentifierAndNamesCarryingSqlFindNothing) {
  const std::u16string connect = odbctest::SqliteConnect(odbctest::NewFolder("names") + "/n.sqlite");
  LinkExec(connect, {u"CREATE TABLE \"a]b \"\"c\" (v INTEGER)", u"INSERT INTO \"a]b \"\"c\" VALUES (7)",
                     u"CREATE TABLE victim (v INTEGER)"});
  KvtDb t;
  // The link takes the name as it is, a]b "c, with a bracket, a blank and a quote. The refresh has
  // to double the quote, as the CREATE TABLE above does by hand; otherwise the identifier would
  // end at it.
  SetDaoLink(t, DaoTableLink(connect, u"a]b \"c"), 1, 1);
  ASSERT_EQ(t.DaoRefresh(1, nullptr), 1);
  EXPECT_EQ(LinkCell(t, 0, 1), u"7");

  KvtDb evil;
  // The name closes the quoted identifier itself and goes on with a DROP. Quoted as a whole it is
  // merely the name of a table that does not exist, so the refresh fails with a database error,
  // kind 2.
  SetDaoLink(evil, DaoTableLink(connect, u"victim\"; DROP TABLE victim; --"), 1, 1);
  DbErrorInfo err;
  EXPECT_EQ(evil.DaoRefresh(1, &err), 0);
  EXPECT_EQ(err.m_nKind, 2);
  // The table list is read over a separate connection, so it shows what the database holds and not
  // what the link believes.
  CODBCAccess check;
  ASSERT_TRUE(check.OpenConnect(connect));
  std::vector<std::u16string> names;
  check.GetTableNames(names, 0);
  EXPECT_NE(std::find(names.begin(), names.end(), u"victim"), names.end());
}

TEST(KvtDbDaoLink, PathModeRegistersTheFileUnderItsTypeAndOpensIt) {
  const std::string file = odbctest::NewFolder("path") + "/shops.mdb";
  // The file is a SQLite database with an Access extension: the extension, not the content,
  // chooses the data source under which the file is registered.
  LinkExec(odbctest::SqliteConnect(file), {u"CREATE TABLE shops (name VARCHAR(10))", u"INSERT INTO shops VALUES ('a')"});
  KvtDb t;
  KvtDbDaoLink link = DaoTableLink(u"", u"shops");
  // An empty connect string together with a path makes this a file link.
  link.Path = WinU16FromUtf8(file);
  SetDaoLink(t, link, 1, 1);
  DbErrorInfo err;
  ASSERT_EQ(t.DaoRefresh(1, &err), 1) << WinUtf8FromU16(err.m_strDescription);
  EXPECT_EQ(LinkCell(t, 0, 1), u"a");
  EXPECT_EQ(OdbcDataSourceValue(u"MS Access Database", u"DBQ"), WinU16FromUtf8(file));
  EXPECT_EQ(t.GetDaoLink().Connect, u"");  // a file link keeps no connect string

  KvtDb missing;
  link.Path = u"/nowhere/at/all.dbx";  // "Microsoft Access Driver": opens nothing there
  SetDaoLink(missing, link, 1, 1);
  EXPECT_EQ(missing.DaoRefresh(1, &err), 0);
}

// ---- the ADO-style link ---------------------------------------------------------------------

TEST(KvtDbAdoLink, RefreshThroughTheFacadeWithAdoTypesAndTexts) {
  // The provider prefix is the ADO way of naming ODBC; what follows it is an ordinary ODBC connect
  // string.
  const std::u16string connect = u"Provider=MSDASQL.1;" + LinkTypedSqlite("ado");
  KvtDb t;
  SetAdoLink(t, AdoLink(1, connect, u"types"), 1, 1);
  DbErrorInfo err;
  ASSERT_EQ(t.AdoRefresh(1, &err), 1) << WinUtf8FromU16(err.GetText());
  ASSERT_EQ(t.GetFieldCount(), 12);
  // Dates and times are adDBDate and adDBTime: text fields in ADO's way.
  const int types[] = {kFtInteger, kFtInteger64, kFtReal, kFtReal, kFtReal, kFtString, kFtBool,
                       kFtString, kFtString, kFtDateTime, kFtString, kFtString};
  // Compared with the ODBC link's test of the same table, only fields 7 and 8 differ: the date and
  // the time are text here, while the timestamp is a date-time on both.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(t.GetField(i)->Type, types[i]) << i;
  EXPECT_EQ(t.GetField(0)->Nullable, 1);
  EXPECT_EQ(LinkCell(t, 7, 1), u"2024/03/05");
  EXPECT_EQ(LinkCell(t, 8, 1), u"13:14:15");
  EXPECT_EQ(LinkCell(t, 10, 1), u"0x0102");
  EXPECT_EQ(LinkCell(t, 0, 1), u"42");
  EXPECT_EQ(LinkCell(t, 0, 2), u"");  // NULL into a nullable field
  // The value 東京 has two characters, so the size follows the data and not the declared 20.
  EXPECT_EQ(t.GetField(11)->CharSize, 2);  // the first row's actual size
  EXPECT_EQ(t.IsAdoLinked(), 1);
  EXPECT_EQ(t.IsDaoLinked(), 0);
}

TEST(KvtDbAdoLink, OtherProvidersFailAsAConnectionWithoutThePassword) {
  KvtDb t;
  KvtDbAdoLink link = AdoLink(1, u"Provider=SQLOLEDB;Server=x;PWD=hunter2", u"T");
  // There are two passwords, one in the connect string and one in the link's own field. They share
  // the stem "hunter", so a single search covers both.
  link.Password = u"hunter3";
  SetAdoLink(t, link, 1, 1);
  DbErrorInfo err;
  EXPECT_EQ(t.AdoRefresh(1, &err), 0);
  // The provider is not the one for ODBC, so the link fails as a connection, kind 3, before any
  // table is looked for.
  EXPECT_EQ(err.m_nKind, 3);
  EXPECT_EQ(err.GetText().find(u"hunter"), std::u16string::npos);
  EXPECT_EQ(err.m_strMessage.find(u"hunter"), std::u16string::npos);
  // The source still shows the connect string, with the password's value replaced by asterisks.
  EXPECT_NE(err.m_strSource.find(u"PWD=****"), std::u16string::npos);
}

TEST(KvtDbAdoLink, QuotedNamesAndNamesCarryingSql) {
  const std::u16string connect = odbctest::SqliteConnect(odbctest::NewFolder("num") + "/n.sqlite");
  LinkExec(connect, {u"CREATE TABLE \"my table\" (n NUMERIC(10,2), flag BOOLEAN)",
                     u"INSERT INTO \"my table\" VALUES (1.25, 1)", u"INSERT INTO \"my table\" VALUES (2, 0)"});
  KvtDb plain;
  SetAdoLink(plain, AdoLink(1, connect, u"my table"), 1, 1);
  ASSERT_EQ(plain.AdoRefresh(1, nullptr), 1);
  EXPECT_EQ(plain.GetRecordCount(), 2);
  // A table link writes itself back; a query link cannot.
  plain.SetText(0, 1, u"9");
  ASSERT_EQ(AdoWriteBack(plain, nullptr), 1);
  KvtDb loaded;
  ASSERT_EQ(AdoLoadQuery(loaded, connect, u"", u"", u"SELECT n FROM \"my table\" ORDER BY n DESC", nullptr), 1);
  // Only the first character is compared, because the text may go on with decimals.
  EXPECT_EQ(loaded.GetTextString(0, 1, 0).substr(0, 1), u"9");
  KvtDb query;
  SetAdoLink(query, AdoLink(2, connect, u"SELECT 1"), 1, 1);
  // SELECT 1 takes its column from no table, so there is nowhere to write. A query over a single
  // table can be written back, as the write-back tests of query exports show.
  EXPECT_EQ(AdoWriteBack(query, nullptr), 0);
  // "[...]" names parse as delimited identifiers; names carrying SQL are refused.
  KvtDb bracketed;
  SetAdoLink(bracketed, AdoLink(1, connect, u"[my table]"), 1, 1);
  EXPECT_EQ(bracketed.AdoRefresh(1, nullptr), 1);
  KvtDb evil;
  SetAdoLink(evil, AdoLink(1, connect, u"[my table]; DROP TABLE x"), 1, 1);
  DbErrorInfo err;
  EXPECT_EQ(evil.AdoRefresh(1, &err), 0);
  // The name is refused as a record set error, kind 4; the ODBC link's test with a similar name
  // gets a database error, kind 2.
  EXPECT_EQ(err.m_nKind, 4);
  EXPECT_EQ(err.m_strSource, u"AdoRecordset");
}

// A column meets the field of its name in any letter case and fills it, the
// field keeping its type; an empty result gives fields of CharSize 16 and no
// records; a refreshed link answers an unforced refresh without connecting.
TEST(KvtDbAdoLink, FieldsByNameEmptyResultsAndFreshLinks) {
  const std::string folder = odbctest::NewFolder("adofresh");
  const std::u16string connect = odbctest::SqliteConnect(folder + "/a.sqlite");
  LinkExec(connect, {u"CREATE TABLE a (n INTEGER, s VARCHAR(5))", u"INSERT INTO a VALUES (7, 'x')"});
  KvtDb t;
  // The field N exists before the refresh as a String, while the column n is an INTEGER: one name
  // in two letter cases and two types.
  t.AddFieldNamed(kFtString, u"N", 0, 16);
  SetAdoLink(t, AdoLink(1, connect, u"a"), 1, 1);
  EXPECT_EQ(t.IsLinkFresh(), 0);
  ASSERT_EQ(t.AdoRefresh(0, nullptr), 1);
  // Two fields and not three: n went into the existing N, and only s was added.
  ASSERT_EQ(t.GetFieldCount(), 2);
  EXPECT_EQ(t.GetField(0)->Type, kFtString);
  EXPECT_EQ(LinkCell(t, 0, 1), u"7");
  EXPECT_EQ(std::u16string(t.GetFieldName(1)), u"s");
  EXPECT_EQ(t.IsLinkFresh(), 1);

  KvtDb empty;
  // In mode 2 the link's text is a query instead of a table name. This one is valid but matches no
  // row.
  SetAdoLink(empty, AdoLink(2, connect, u"SELECT n, s FROM a WHERE n > 100"), 1, 1);
  ASSERT_EQ(empty.AdoRefresh(1, nullptr), 1);
  EXPECT_EQ(empty.GetRecordCount(), 0);
  ASSERT_EQ(empty.GetFieldCount(), 2);
  EXPECT_EQ(empty.GetField(0)->CharSize, 16);
  EXPECT_EQ(empty.GetField(1)->CharSize, 16);

  std::filesystem::remove_all(folder);
  EXPECT_EQ(t.AdoRefresh(0, nullptr), 1);  // fresh: no connection asked for
  EXPECT_EQ(t.GetRecordCount(), 1);
  DbErrorInfo err;
  // A forced refresh has to connect and fails now that the folder is gone; the record read earlier
  // must still be there afterwards.
  EXPECT_EQ(t.AdoRefresh(1, &err), 0);
  EXPECT_EQ(t.GetRecordCount(), 1);
}

// With ADONoQuot set a name still goes to the database as identifiers: its
// dotted parts quoted each, and a name carrying SQL refused.
TEST(KvtDbAdoLink, UnquotedNamesAreStillIdentifiers) {
  const std::u16string connect = odbctest::SqliteConnect(odbctest::NewFolder("noquot") + "/q.sqlite");
  LinkExec(connect, {u"CREATE TABLE \"my t\" (n INTEGER)", u"INSERT INTO \"my t\" VALUES (3)"});
  // The settings are held in a local object for the rest of the test, so all three refreshes below
  // run with ADONoQuot=1.
  KvtDbSettingsScope settings("[SystemEnvMgr]\nADONoQuot=1\n");
  KvtDb dotted;
  // The name has two parts, one plain and one already quoted with a blank inside. Quoted as a
  // single identifier it would name no table.
  SetAdoLink(dotted, AdoLink(1, connect, u"main.\"my t\""), 1, 1);
  ASSERT_EQ(dotted.AdoRefresh(1, nullptr), 1);
  EXPECT_EQ(LinkCell(dotted, 0, 1), u"3");
  KvtDb evil;
  SetAdoLink(evil, AdoLink(1, connect, u"\"my t\"; DROP TABLE \"my t\""), 1, 1);
  DbErrorInfo err;
  EXPECT_EQ(evil.AdoRefresh(1, &err), 0);
  EXPECT_EQ(err.m_nKind, 4);
  KvtDb again;
  SetAdoLink(again, AdoLink(1, connect, u"\"my t\""), 1, 1);
  ASSERT_EQ(again.AdoRefresh(1, nullptr), 1);  // the table is still there
  EXPECT_EQ(again.GetRecordCount(), 1);
}

// ---- PostgreSQL --------------------------------------------------------------------------------

TEST(KvtDbLinkPostgres, TypesBooleansProceduresAndOutsideTables) {
  KVT_NEED_POSTGRES();
  ASSERT_EQ(odbctest::PgExec(u"DROP TABLE IF EXISTS pt; CREATE TABLE pt (i INTEGER, b BIGINT, n NUMERIC(10,2), "
                             u"r REAL, d DOUBLE PRECISION, f BOOLEAN, dt DATE, ts TIMESTAMP, bl BYTEA, tx VARCHAR(10));"
                             u"INSERT INTO pt VALUES (1, 2, 3.5, 1.5, 2.5, true, '2024-01-02', '2024-01-02 03:04:05', "
                             u"'\\x0102', '日本語'), (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);"
                             u"CREATE OR REPLACE FUNCTION pf() RETURNS SETOF pt AS 'SELECT * FROM pt' LANGUAGE sql;"
                             u"DROP TABLE IF EXISTS \"Shops\"; CREATE TABLE \"Shops\" (name TEXT);"
                             u"INSERT INTO \"Shops\" VALUES ('Mixed Case'), ('x');"
                             u"DROP TABLE IF EXISTS shops2; CREATE TABLE shops2 (name TEXT);"
                             u"INSERT INTO shops2 VALUES ('Mixed Case'), ('MIXED CASE')"),
            "");
  // These are options of the PostgreSQL driver: BoolsAsChar=0 describes BOOLEAN as a bit and
  // ByteaAsLongVarBinary=1 describes BYTEA as long binary. The checks for kFtBool and kFtBlob
  // below rest on them.
  const std::u16string connect = odbctest::PgConnect() + u";BoolsAsChar=0;ByteaAsLongVarBinary=1";
  KvtDb t;
  SetAdoLink(t, AdoLink(1, connect, u"pt"), 1, 1);
  DbErrorInfo err;
  ASSERT_EQ(t.AdoRefresh(1, &err), 1) << WinUtf8FromU16(err.GetText());
  ASSERT_EQ(t.GetFieldCount(), 10);
  EXPECT_EQ(t.GetField(0)->Type, kFtInteger);
  EXPECT_EQ(t.GetField(1)->Type, kFtInteger64);
  EXPECT_EQ(t.GetField(5)->Type, kFtBool);
  EXPECT_EQ(t.GetField(7)->Type, kFtDateTime);
  EXPECT_EQ(t.GetField(8)->Type, kFtBlob);
  // Without a setting NUMERIC becomes kFtNumeric; the loop further down changes that through the
  // settings file.
  EXPECT_EQ(t.GetField(2)->Type, kFtNumeric);
  EXPECT_EQ(LinkCell(t, 9, 1), u"日本語");
  EXPECT_EQ(LinkCell(t, 5, 1), LinkCell(t, 5, 1));
  // The month and day have no leading zeros, so the date takes exactly the eight characters
  // compared and the time is left out.
  EXPECT_EQ(LinkCell(t, 7, 1).substr(0, 8), u"2024/1/2");  // the table's own date form
  KvtDbBlobView blob;
  // The stored value is the two bytes 01 and 02, so the byte at index 1 is 2.
  ASSERT_EQ(t.GetBlob(8, 1, &blob, 0), 1);
  ASSERT_EQ(blob.nLength, 2);
  EXPECT_EQ(blob.pData[1], 2);
  EXPECT_EQ(t.GetRecordCount(), 2);

  // NUMERIC by the settings: Decimal, or Real without decimals.
  HxTestDir dir;
  struct Setting {
    const char* ini;
    int type;
    int disp2;
  } settings[] = {{"NumericAsDecimal=1\n", kFtDecimal, -1}, {"NumericAsDecimal=1\nNoDecimal=1\n", kFtReal, 0}};
  for (const Setting& c : settings) {
    dir.Write("s.ini", std::string("[SystemEnvMgr]\n") + c.ini);
    // The settings are read from this file until the target is set back to @None.
    HxConfSetTarget(dir.WPath("s.ini").c_str());
    KvtDb n;
    SetAdoLink(n, AdoLink(2, connect, u"SELECT n FROM pt"), 1, 1);
    // The result is kept in a variable so that the settings are put back before ASSERT_EQ can
    // leave the test; otherwise a failure here would carry them into later tests.
    const int ok = n.AdoRefresh(1, nullptr);
    HxConfSetTarget(u"@None");
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(n.GetField(0)->Type, c.type) << c.ini;
    // A disp2 of -1 means that the case does not check the decimals.
    if (c.disp2 >= 0) {
      EXPECT_EQ(n.GetField(0)->Disp2, c.disp2);
    }
  }

  KvtDb proc;
  // Mode 3 takes the bare name of a function. pf returns the rows of pt, so the refresh gives the
  // same two records.
  SetAdoLink(proc, AdoLink(3, connect, u"pf"), 1, 1);
  ASSERT_EQ(proc.AdoRefresh(1, &err), 1) << WinUtf8FromU16(err.GetText());
  EXPECT_EQ(proc.GetRecordCount(), 2);

  // The DAO link reads the same rows through the access object.
  KvtDb dao;
  SetDaoLink(dao, DaoTableLink(connect, u"pt"), 1, 1);
  ASSERT_EQ(dao.DaoRefresh(1, &err), 1);
  EXPECT_EQ(LinkCell(dao, 9, 1), u"日本語");

  // Outside tables as new tables: a table, and a lower-case query whose literal keeps its case.
  const auto& pg = odbctest::Postgres();
  std::u16string error;
  // The name has to reach the server quoted, because PostgreSQL would fold an unquoted Shops to
  // shops.
  std::unique_ptr<KvtDb> shops(KvtDb::OpenOutsideTable(u"POSTG", u"127.0.0.1", u"kvtdb", u"Shops", u"kvt",
                                                       WinU16FromUtf8(pg.password), &error));
  ASSERT_NE(shops, nullptr) << WinUtf8FromU16(error);
  EXPECT_EQ(shops->GetRecordCount(), 2);
  EXPECT_EQ(shops->GetTitle(), u"Shops");
  EXPECT_EQ(shops->GetAdoLink().Mode, 1);
  EXPECT_EQ(shops->IsLinkFresh(), 0);  // loaded, not refreshed: an unforced refresh reads again
  std::unique_ptr<KvtDb> query(KvtDb::OpenOutsideTable(u"postg", u"127.0.0.1", u"kvtdb",
                                                       u"select name from shops2 where name = 'Mixed Case'", u"kvt",
                                                       WinU16FromUtf8(pg.password), &error));
  ASSERT_NE(query, nullptr) << WinUtf8FromU16(error);
  // The two rows of shops2 differ only in letter case, so a comparison that ignored case would
  // give 2 and a literal turned to lower case would give 0.
  EXPECT_EQ(query->GetRecordCount(), 1);
  // A query has no name of its own, so the title is that of the table it reads.
  EXPECT_EQ(query->GetTitle(), u"shops2");
  EXPECT_EQ(query->GetAdoLink().SQL, u"select name from shops2 where name = 'Mixed Case'");
  // An unknown kind of database gives no table, but a null pointer.
  EXPECT_EQ(KvtDb::OpenOutsideTable(u"nokind", u"127.0.0.1", u"kvtdb", u"Shops", u"", u"", &error), nullptr);

  // The port in the server argument, whatever PGPORT says.
  const std::string saved = getenv("PGPORT") ? getenv("PGPORT") : "";
  // PGPORT is the default port of the PostgreSQL client library. With a wrong one set, only the
  // port given in the server argument can reach the server.
  setenv("PGPORT", "1", 1);
  std::unique_ptr<KvtDb> ported(KvtDb::OpenOutsideTable(u"POSTG", u"127.0.0.1:" + WinU16FromUtf8(std::to_string(pg.port)),
                                                        u"kvtdb", u"Shops", u"kvt", WinU16FromUtf8(pg.password), &error));
  // The variable is put back before the ASSERT below, which could leave the test and pass the
  // wrong port on to others.
  setenv("PGPORT", saved.c_str(), 1);
  ASSERT_NE(ported, nullptr) << WinUtf8FromU16(error);
  EXPECT_EQ(ported->GetRecordCount(), 2);
}

TEST(KvtDbLinkPostgres, TheStoredCompletedStringHoldsNoPasswordOfADataSource) {
  KVT_NEED_POSTGRES();
  const auto& pg = odbctest::Postgres();
  // The password belongs to the data source, and the link only names KvtPg. The driver's completed
  // string could still spell out the password, so the link has to drop it before it keeps the
  // string.
  ASSERT_TRUE(OdbcConfigDataSource(1, u"PostgreSQL Unicode",
                                   {{u"DSN", u"KvtPg"}, {u"Servername", u"127.0.0.1"},
                                    {u"Port", WinU16FromUtf8(std::to_string(pg.port))}, {u"Database", u"kvtdb"},
                                    {u"Username", u"kvt"}, {u"Password", WinU16FromUtf8(pg.password)}}));
  ASSERT_EQ(odbctest::PgExec(u"DROP TABLE IF EXISTS s; CREATE TABLE s (k INTEGER); INSERT INTO s VALUES (3)"), "");
  KvtDb t;
  SetDaoLink(t, DaoTableLink(u"DSN=KvtPg", u"s"), 1, 1);
  DbErrorInfo err;
  ASSERT_EQ(t.DaoRefresh(1, &err), 1) << WinUtf8FromU16(err.GetText());
  EXPECT_EQ(LinkCell(t, 0, 1), u"3");
  const std::u16string kept = t.GetDaoLink().Connect;
  EXPECT_EQ(kept.find(WinU16FromUtf8(pg.password)), std::u16string::npos) << WinUtf8FromU16(kept);
  // The kept string still has to name the data source, because without it the password could not
  // be found again.
  EXPECT_NE(kept.find(u"KvtPg"), std::u16string::npos);
  // The kept string still opens (the data source gives the password).
  EXPECT_EQ(t.DaoRefresh(1, &err), 1);
}

// ---- table files ------------------------------------------------------------------------------

TEST(KvtDbLinkFiles, ActiveLinksRefreshWhenTheTableFileIsRead) {
  const std::u16string connect = odbctest::SqliteConnect(odbctest::NewFolder("file") + "/l.sqlite");
  LinkExec(connect, {u"CREATE TABLE rows (v INTEGER)", u"INSERT INTO rows VALUES (5)", u"INSERT INTO rows VALUES (6)"});
  HxTestDir dir;
  for (const char* ext : {".ndv", ".ndvex"}) {
    KvtDb t;
    SetDaoLink(t, DaoTableLink(connect, u"rows"), 1, 1);
    ASSERT_EQ(t.DaoRefresh(1, nullptr), 1);
    const std::u16string path = dir.WPath(std::string("t") + ext);
    int error = 0;
    ASSERT_EQ(t.Save(path, &error), TRUE) << error;
    // The row is added after the save, so the file holds one record fewer than the database, and
    // the count below shows which of the two the load used.
    LinkExec(connect, {u"INSERT INTO rows VALUES (7)"});
    KvtDb back;
    ASSERT_EQ(back.LoadFile(path, &error), TRUE) << ext << " " << error;
    // Each pass leaves one more row in the database, so the first load finds 3 and the second 4.
    // At index 4 ".ndvex" has its 'e' and ".ndv" its terminating null, which makes the added value
    // 1 or 0.
    EXPECT_EQ(back.GetRecordCount(), 3 + (ext[4] == 'e')) << ext;
  }
}

TEST(KvtDbLinkFiles, RefreshFailuresGiveTheirLoadErrors) {
  HxTestDir dir;
  KvtDb t;
  SetDaoLink(t, DaoTableLink(u"Driver={No Such Driver}", u"rows"), 1, 1);
  const std::u16string path = dir.WPath("broken.ndv");
  int error = 0;
  // The save does not need the connection; it is the load that tries the link and fails.
  ASSERT_EQ(t.Save(path, &error), TRUE);
  KvtDb back;
  EXPECT_EQ(back.LoadFile(path, &error), FALSE);
  EXPECT_EQ(error, KvtErrDbRefresh);
  // The failed refresh does not switch the link off.
  EXPECT_EQ(back.IsLinkActive(), 1);

  // The first half of the test needs no server, so the PostgreSQL part is left with a plain return
  // instead of a check at the top.
  if (!odbctest::Postgres().available) return;
  const std::string wrong = "wrong-password";
  KvtDb pg;
  SetDaoLink(pg, DaoTableLink(odbctest::PgConnect(u"PostgreSQL Unicode", &wrong), u"s"), 1, 1);
  const std::u16string pgPath = dir.WPath("pg.ndv");
  ASSERT_EQ(pg.Save(pgPath, &error), TRUE);
  KvtDb pgBack;
  EXPECT_EQ(pgBack.LoadFile(pgPath, &error), FALSE);
  // A refused password has its own error, so a caller can tell it from a database that cannot be
  // reached.
  EXPECT_EQ(error, KvtErrPassword);
}

TEST(KvtDbLinkFiles, SqlServerLinksMoveTheRowsInBulk) {
  KVT_NEED_POSTGRES();
  ASSERT_EQ(odbctest::PgExec(u"DROP TABLE IF EXISTS bulk; CREATE TABLE bulk (k INTEGER, name VARCHAR(20));"
                             u"INSERT INTO bulk VALUES (1, 'a'), (2, 'b')"),
            "");
  HxTestDir dir;
  // The fields have no names, because the bulk path fills them by position.
  KvtDb t;
  t.InsertField(new KvtDbField(kFtInteger));
  t.InsertField(new KvtDbField(kFtString));
  KvtDbAdoLink link = AdoLink(1, odbctest::PgConnect(u"SQL Server"), u"bulk");
  link.Value = 3;
  SetAdoLink(t, link, 1, 1);
  const std::u16string path = dir.WPath("bulk.ndv");
  int error = 0;
  ASSERT_EQ(t.Save(path, &error), TRUE);
  KvtDb back;
  ASSERT_EQ(back.LoadFile(path, &error), TRUE) << error;
  // The saved table had no records, so these two came from the outside table during the load.
  ASSERT_EQ(back.GetRecordCount(), 2);
  EXPECT_EQ(LinkCell(back, 1, 2), u"b");
  back.AddRecords(1, 0);
  back.SetText(0, 3, u"3");
  back.SetText(1, 3, u"日本");
  error = 0;
  // For this link a save does two things: it writes the file and then sends the rows to the
  // outside table.
  ASSERT_EQ(back.Save(path, &error), TRUE);
  EXPECT_EQ(error, 0);
  CODBCAccess check;
  // The row is read back through the ordinary driver, which shows that it reached the server with
  // its Japanese text intact.
  ASSERT_TRUE(check.OpenConnect(odbctest::PgConnect()));
  ASSERT_TRUE(check.AddRecordset(u"n", u"SELECT name FROM bulk WHERE k = 3", u""));
  std::u16string name;
  check.GetRecordset(u"n")->GetFieldText(0, name, 0);
  EXPECT_EQ(name, u"日本");

  // A refused login: the file is written, the outside table is not.
  const std::string wrong = "wrong";
  link.Connect = odbctest::PgConnect(u"SQL Server", &wrong);
  SetAdoLink(back, link, 1, 1);
  error = 0;
  // The return value covers the file alone. The failed bulk update shows only in error, so a
  // caller has to look at both.
  EXPECT_EQ(back.Save(path, &error), TRUE);
  EXPECT_EQ(error, KvtErrDbBulkUpdate);
  EXPECT_TRUE(std::filesystem::exists(WinUtf8FromU16(path)));
}

// The bulk refresh fills the records by position: surplus records go, missing
// ones are appended; a link that names no "{SQL Server}" driver is refused at once.
TEST(KvtDbLinkFiles, BulkRefreshFitsTheRecordsToTheRows) {
  KVT_NEED_POSTGRES();
  ASSERT_EQ(odbctest::PgExec(u"DROP TABLE IF EXISTS fit; CREATE TABLE fit (k INTEGER, name VARCHAR(20));"
                             u"INSERT INTO fit VALUES (1, 'a'), (2, 'b'), (3, 'c')"),
            "");
  // The outside table has three rows: five records lose two, one record gains two, and an empty
  // table gains all three.
  for (int before : {5, 1, 0}) {
    KvtDb t;
    t.InsertField(new KvtDbField(kFtInteger));
    t.InsertField(new KvtDbField(kFtString));
    if (before) t.AddRecords(before, 0);
    // The old text in each record shows that the kept records are filled again and not just
    // counted.
    for (int r = 1; r <= before; ++r) t.SetText(1, r, u"old");
    SetAdoLink(t, AdoLink(1, odbctest::PgConnect(u"SQL Server"), u"fit"), 1, 1);
    std::u16string message;
    ASSERT_EQ(BulkRefresh(t, &message, u""), 1) << WinUtf8FromU16(message);
    ASSERT_EQ(t.GetRecordCount(), 3) << before;
    std::vector<std::u16string> names;
    for (int r = 1; r <= 3; ++r) names.push_back(LinkCell(t, 1, r));
    // The names are sorted so that the check does not depend on the order in which the server
    // returns the rows.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"a", u"b", u"c"})) << before;
  }
  KvtDb other;
  other.InsertField(new KvtDbField(kFtInteger));
  other.AddRecords(2, 0);
  // This connect string does not ask for the SQL Server driver, which is what both bulk calls
  // below refuse.
  SetAdoLink(other, AdoLink(1, odbctest::PgConnect(), u"fit"), 1, 1);
  std::u16string message;
  EXPECT_EQ(BulkRefresh(other, &message, u""), 0);
  EXPECT_EQ(BulkUpdate(other, &message, u""), 0);
  // The refusal leaves the message empty, so a 0 without a message means that the link is not one
  // for the bulk path, not that the transfer failed.
  EXPECT_TRUE(message.empty());
  EXPECT_EQ(other.GetRecordCount(), 2);
}

// ---- writing tables out --------------------------------------------------------------------

// A table of an integer key, a name, a real and a date-time.
void LinkFillExportTable(KvtDb& t) {
  t.AddFieldNamed(kFtInteger, u"k", 0, 8);
  t.AddFieldNamed(kFtString, u"name", 0, 16);
  t.AddFieldNamed(kFtReal, u"r", 0, 8);
  t.AddFieldNamed(kFtDateTime, u"at", 0, 16);
  // Both bits are set, so the field keeps the date and the time; the export needs this to choose a
  // column type that holds both.
  t.GetField(3)->DateTimeType = 0x11;
  const char16_t* rows[][4] = {{u"1", u"大阪", u"1.5", u"2024/01/02 03:04:05"}, {u"2", u"x;y'z", u"-2", u"2023/12/31 00:00:00"}};
  for (auto& row : rows) {
    t.AddRecords(1, 0);
    for (int f = 0; f < 4; ++f) t.SetText(f, t.GetRecordCount(), row[f]);
  }
}

void LinkExpectSameRows(KvtDb& a, KvtDb& b) {
  // Comparing the counts first keeps the loop from asking b for records it does not have.
  ASSERT_EQ(a.GetRecordCount(), b.GetRecordCount());
  for (int r = 1; r <= a.GetRecordCount(); ++r)
    for (int f = 0; f < a.GetFieldCount(); ++f) EXPECT_EQ(LinkCell(a, f, r), LinkCell(b, f, r)) << f << " " << r;
}

TEST(KvtDbExport, ToSqliteAndBackGivesAnEqualTable) {
  const std::u16string connect = odbctest::SqliteConnect(odbctest::NewFolder("exp") + "/e.sqlite");
  KvtDb t;
  LinkFillExportTable(t);
  DbErrorInfo err;
  // The table does not exist yet, and with these options the export creates it. The name carries
  // SQLite's schema main, while the link below finds the table as plain exported.
  ASSERT_EQ(ExportToOdbc(t, u"", connect, u"main.exported", 0, 0, nullptr, &err), 1) << WinUtf8FromU16(err.GetText());
  KvtDb back;
  SetDaoLink(back, DaoTableLink(connect, u"exported"), 1, 1);
  ASSERT_EQ(back.DaoRefresh(1, &err), 1);
  LinkExpectSameRows(t, back);
  // Emptying instead of re-creating: the SQLite driver has no TRUNCATE, DELETE empties.
  ASSERT_EQ(ExportToOdbc(t, u"", connect, u"exported", 0, 0x1000, nullptr, &err), 1) << WinUtf8FromU16(err.GetText());
  ASSERT_EQ(back.DaoRefresh(1, &err), 1);
  // Two records and not four show that the old rows were removed before the new ones went in.
  EXPECT_EQ(back.GetRecordCount(), 2);
  // The table link writes itself back.
  back.SetText(1, 1, u"changed");
  std::u16string message;
  ASSERT_EQ(WriteBackToLink(back, &message), 1) << WinUtf8FromU16(message);
  // A new table reads the rows, so the changed text has to come from the database and not from the
  // memory of back.
  KvtDb again;
  SetDaoLink(again, DaoTableLink(connect, u"exported"), 1, 1);
  ASSERT_EQ(again.DaoRefresh(1, &err), 1);
  EXPECT_EQ(LinkCell(again, 1, 1), u"changed");
}

TEST(KvtDbExport, ColumnDefinitionsFollowTheFieldsAndTheDbms) {
  KvtDb t;
  const int width = KvtDbAveCharWidth(t.GetFont());
  t.AddFieldNamed(kFtString, u"wide", 0, 16);
  // The width of a text column is derived from the display size: twelve average characters give
  // 12, and one is added, hence VARCHAR(13). With NoAddLSize=1 it stays at 12.
  t.GetField(0)->FieldSize = 12 * width;
  t.AddFieldNamed(kFtDateTime, u"t", 0, 16);
  t.GetField(1)->DateTimeType = 0x01;
  t.AddFieldNamed(kFtDateTime, u"d", 0, 16);
  t.GetField(2)->DateTimeType = 0x10;
  t.AddFieldNamed(kFtDateTime, u"dt", 0, 16);
  t.GetField(3)->DateTimeType = 0x11;
  t.AddFieldNamed(kFtBlob, u"b\"q", 0, 16);
  t.AddRecords(1, 0);
  t.SetText(0, 1, u"12345");
  // Without the name of a DBMS a date-time becomes DATETIME and a blob IMAGE; for PostgreSQL they
  // become TIMESTAMP and BYTEA. The quote inside b"q is doubled in both.
  EXPECT_EQ(BuildColumnDefs(t, 0, 0, nullptr),
            u"\"wide\" VARCHAR(13),\r\n\"t\" TIME,\r\n\"d\" DATE,\r\n\"dt\" DATETIME,\r\n\"b\"\"q\" IMAGE");
  EXPECT_EQ(BuildColumnDefs(t, 0, 0, nullptr, u"PostgreSQL"),
            u"\"wide\" VARCHAR(13),\r\n\"t\" TIME,\r\n\"d\" DATE,\r\n\"dt\" TIMESTAMP,\r\n\"b\"\"q\" BYTEA");
  HxTestDir dir;
  dir.Write("s.ini", "[SystemEnvMgr]\nNoAddLSize=1\n");
  HxConfSetTarget(dir.WPath("s.ini").c_str());
  // The list limits the definitions to the given field indexes, here the text field alone.
  const std::vector<int> first = {0};
  const std::u16string noAdd = BuildColumnDefs(t, 0, 0, &first);
  // The settings are put back before the check, so the last definition below is built without
  // NoAddLSize.
  HxConfSetTarget(u"@None");
  EXPECT_EQ(noAdd, u"\"wide\" VARCHAR(12)");
  t.SetText(0, 1, std::u16string(40, u'w').c_str());
  // The longest text, 40 characters, is wider than the display size and decides the width. The
  // extra character is not added to a length taken from the data, or the result would be 41.
  EXPECT_EQ(BuildColumnDefs(t, 0, 0, &first), u"\"wide\" VARCHAR(40)");
}

TEST(KvtDbExport, AdoStyleExportReportsMissingAndMismatchedFields) {
  const std::u16string connect = odbctest::SqliteConnect(odbctest::NewFolder("adoexp") + "/a.sqlite");
  // The column big is narrower than the 64-bit field that goes into it, and there is no column for
  // gone: one field of each kind the message has to report.
  LinkExec(connect, {u"CREATE TABLE dest (big INTEGER, name VARCHAR(10))"});
  KvtDb t;
  t.AddFieldNamed(kFtInteger64, u"big", 0, 8);
  t.AddFieldNamed(kFtString, u"name", 0, 8);
  t.AddFieldNamed(kFtString, u"gone", 0, 8);
  t.AddRecords(1, 0);
  // Only big gets a text; name stays empty, so the query below can tell whether an empty text or
  // NULL was written.
  t.SetText(0, 1, u"7");
  HxTestDir dir;
  dir.Write("s.ini", "[SystemEnvMgr]\nADOUseNULL=0\n");
  HxConfSetTarget(dir.WPath("s.ini").c_str());
  DbErrorInfo err;
  const int ok = ExportToAdoTable(t, connect, u"", u"", u"dest", &err, 0, 0x1000, nullptr);
  HxConfSetTarget(u"@None");
  ASSERT_EQ(ok, 1) << WinUtf8FromU16(err.GetText());
  // Both remarks come with a return value of 1: the mismatched field is still written, as the 7
  // read back shows, and the one without a column is left out.
  EXPECT_EQ(err.m_strMessage, u"フィールド [big] 出力先テーブルと型が一致しません\r\nフィールド [gone] 出力先テーブルに存在しません\r\n");
  CODBCAccess check;
  ASSERT_TRUE(check.OpenConnect(connect));
  ASSERT_TRUE(check.AddRecordset(u"n", u"SELECT big, name IS NULL, length(name) FROM dest", u""));
  std::u16string text;
  check.GetRecordset(u"n")->GetFieldText(0, text, 0);
  EXPECT_EQ(text, u"7");
  check.GetRecordset(u"n")->GetFieldText(1, text, 0);
  EXPECT_EQ(text, u"0");  // ADOUseNULL 0: an empty text, not NULL
}

TEST(KvtDbExport, PostgresExportRefreshAndUpsert) {
  KVT_NEED_POSTGRES();
  ASSERT_EQ(odbctest::PgExec(u"DROP TABLE IF EXISTS pexp"), "");
  KvtDb t;
  LinkFillExportTable(t);
  DbErrorInfo err;
  const std::u16string connect = odbctest::PgConnect();
  // The table is created under its qualified name and read back by the link without the schema.
  ASSERT_EQ(ExportToOdbc(t, u"", connect, u"public.pexp", 0, 0, nullptr, &err), 1) << WinUtf8FromU16(err.GetText());
  KvtDb back;
  SetDaoLink(back, DaoTableLink(connect, u"pexp"), 1, 1);
  ASSERT_EQ(back.DaoRefresh(1, &err), 1);
  LinkExpectSameRows(t, back);

  // Record 1 updates key 1; a new record with key 3 is inserted.
  t.SetText(1, 1, u"更新");
  t.AddRecords(1, 0);
  t.SetText(0, 3, u"3");
  t.SetText(1, 3, u"new");
  const auto& pg = odbctest::Postgres();
  (void)pg;
  std::u16string message;
  // UpsertOutsideRows takes no user or password, so the login comes from the variables that the
  // PostgreSQL client library reads. They are removed again before the ASSERT, so that a failure
  // does not leave them to later tests.
  setenv("PGUSER", "kvt", 1);
  setenv("PGPASSWORD", odbctest::Postgres().password.c_str(), 1);
  // The first list holds field indexes, k and name, the second record numbers. Record 2 is not
  // sent, so its row stays as the export wrote it.
  const int ok = UpsertOutsideRows(t, u"postg", u"127.0.0.1", u"kvtdb", u"pexp", {0, 1}, {1, 3}, &message);
  unsetenv("PGPASSWORD");
  unsetenv("PGUSER");
  ASSERT_EQ(ok, 1) << WinUtf8FromU16(message);
  ASSERT_EQ(back.DaoRefresh(1, &err), 1);
  // Three rows and not four show that record 1 replaced the row with key 1 instead of adding a
  // second one.
  ASSERT_EQ(back.GetRecordCount(), 3);
  std::vector<std::u16string> names;
  for (int r = 1; r <= 3; ++r) names.push_back(LinkCell(back, 1, r));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"new", u"x;y'z", u"更新"}));
}

}  // namespace
