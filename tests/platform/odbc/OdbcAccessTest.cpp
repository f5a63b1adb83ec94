// CODBCAccess, CRecordsetEx and the catalogue record sets on the SQLite ODBC
// driver and on a PostgreSQL server of the tests' own.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/odbc/OdbcAccess.h"
#include "platform/odbc/OdbcInstaller.h"
#include "platform/win/WinUtf8.h"
#include "tests/platform/odbc/OdbcTestEnv.h"

namespace {

// Gives an empty string when the file cannot be opened, so a check that some text is absent also
// holds when there is no file.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A SQLite database with table t (id, name, memo, data).
std::u16string AccessSqlite(CODBCAccess& access, const char* name) {
  const std::string file = odbctest::NewFolder(name) + "/db.sqlite";
  const std::u16string connect = odbctest::SqliteConnect(file);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
  // function returns the connect string. A failed setup therefore shows up again in the caller's
  // own checks.
  EXPECT_TRUE(access.OpenConnect(connect)) << WinUtf8FromU16(access.GetErrorText());
  EXPECT_TRUE(access.ExecuteSQL(u"CREATE TABLE t (id INTEGER, name VARCHAR(10), memo TEXT, data BLOB)"));
  return connect;
}

// Text files share one source name but have a driver for each extension. Anything unrecognised
// gets the Access names: in C:\data.d\shops the only dot is in a folder's name, so the file counts
// as having no extension.
TEST(OdbcAccess, DefaultNamesFollowTheExtensionIgnoringCase) {
  struct Case {
    const char16_t* path;
    const char16_t* dsn;
    const char16_t* driver;
  } cases[] = {
      {u"D:\\x\\Roads.XLSX", u"Excel Files", u"Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)"},
      {u"a.csv", u"Text Files", u"Text Driver (*.csv)"},
      {u"a.TXT", u"Text Files", u"Text Driver (*.txt)"},
      {u"a.dbf", u"dBASE Files", u"Microsoft dBASE Driver (*.dbf)"},
      {u"a.ddf", u"Btrieve Files", u"Btrieve Driver (*.ddf)"},
      {u"a.db", u"Paradox Files", u"Paradox Driver (*.db)"},
      {u"C:\\data.d\\shops", u"MS Access Database", u"Microsoft Access Driver (*.mdb)"},
      {u"a.accdb", u"MS Access Database", u"Microsoft Access Driver (*.mdb)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OdbcDefaultDsnName(c.path), c.dsn);
    EXPECT_EQ(OdbcDriverName(c.path), c.driver);
  }
}

TEST(OdbcAccess, ConfigDataSourceAddsTheUserSourceOfTheFileType) {
  odbctest::ConfigFolder();
  // The capitals matter: the source name is passed empty below, so "Excel Files" has to come from
  // the extension whatever its case.
  const std::string file = odbctest::NewFolder("xl") + "/Roads.XLSX";
  CODBCAccess access;
  // The registered "Excel" driver is the SQLite driver: it opens its own file named by Database.
  ASSERT_TRUE(access.ConfigDataSource(0, u"", WinU16FromUtf8(file), 0, u"roads", 0, 0));
  EXPECT_EQ(access.GetErrorText(), u"Success!");
  const std::string ini = ReadAll(odbctest::UserIniPath());
  EXPECT_NE(ini.find("[Excel Files]"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)"), std::string::npos) << ini;
  // The value is read back through the installer's own lookup, which shows that the section
  // written above can be found by source name.
  EXPECT_EQ(OdbcDataSourceValue(u"Excel Files", u"DBQ"), WinU16FromUtf8(file));
  EXPECT_EQ(OdbcDataSourceValue(u"Excel Files", u"DESCRIPTION"), u"roads");
  EXPECT_EQ(OdbcDataSourceValue(u"Excel Files", u"READONLY"), u"FALSE");

  // Request 2 removes it and never opens.
  ASSERT_TRUE(access.ConfigDataSource(2, u"", WinU16FromUtf8(file), 1, u"", 0, 0));
  EXPECT_FALSE(access.IsOpen());
  // The whole section must go, not only its values.
  EXPECT_EQ(ReadAll(odbctest::UserIniPath()).find("[Excel Files]"), std::string::npos);
}

TEST(OdbcAccess, BadArgumentsFailBeforeTheInstaller) {
  odbctest::ConfigFolder();
  CODBCAccess access;
  // An unknown request and, further down, an empty file name are both refused with the same kind
  // and text.
  EXPECT_FALSE(access.ConfigDataSource(3, u"X", u"a.xls", 0, u"", 0, 0));
  EXPECT_EQ(access.GetErrorKind(), 1);
  EXPECT_EQ(access.GetErrorText(), u"Argument Invalid!");
  EXPECT_FALSE(access.ConfigDataSource(0, u"X", u"", 0, u"", 0, 0));
  EXPECT_EQ(access.GetErrorText(), u"Argument Invalid!");
  // Nothing was written for the refused source: the check came before the ini file was touched.
  EXPECT_EQ(ReadAll(odbctest::UserIniPath()).find("[X]"), std::string::npos);
  // A driver nobody registered: the installer's failure.
  EXPECT_FALSE(access.ConfigDataSource(0, u"P", u"C:\\a.ddf", 0, u"", 0, 0));
  EXPECT_EQ(access.GetErrorKind(), 1);
  EXPECT_EQ(access.GetErrorText(), u"SQLConfigDataSource failed!  Check arguments...");
  // A value that would end its line is refused.
  EXPECT_FALSE(access.ConfigDataSource(0, u"Q", u"a.xls", 0, u"x\ny=1", 0, 0));
  // Creating a database reports a text of its own, so a caller can tell it from a failed
  // ConfigDataSource.
  EXPECT_FALSE(access.CreateAccessDatabase(u"/tmp/none.mdb", 0, u"", 0, u"", 0, 0));
  EXPECT_EQ(access.GetErrorText(), u"Creating database with SQLConfigDataSource failed!  Check arguments...");
}

TEST(OdbcAccess, OpenDataSourceByNameAlone) {
  const std::string file = odbctest::NewFolder("dsn") + "/plain.sqlite";
  // The source has to be registered first, since OpenDataSource is given nothing but its name.
  ASSERT_TRUE(OdbcConfigDataSource(1, u"SQLite3", {{u"DSN", u"KvtPlain"}, {u"Database", WinU16FromUtf8(file)}}));
  CODBCAccess access;
  ASSERT_TRUE(access.OpenDataSource(u"KvtPlain", u"", u"", 0, 0)) << WinUtf8FromU16(access.GetErrorText());
  // The empty arguments add no entries of their own to the connect string.
  EXPECT_EQ(access.GetDatabase().GetConnect(), u"DSN=KvtPlain");
  EXPECT_TRUE(access.ExecuteSQL(u"CREATE TABLE a (x INTEGER)"));
  std::vector<std::u16string> names;
  // The folder is new, so the table just created is the only one and the count can be exact.
  EXPECT_EQ(access.GetTableNames(names, 1), 1);  // no owners: bare names
  EXPECT_EQ(names, std::vector<std::u16string>{u"a"});
}

TEST(OdbcAccess, OpenReadOnlySkipsTheOdbcPrefixAndAnswersFalseOnDriverErrors) {
  const std::string file = odbctest::NewFolder("ro") + "/db.sqlite";
  CODBCAccess access;
  // The prefix is matched ignoring case and dropped; what follows it is the connect string proper.
  EXPECT_TRUE(access.OpenReadOnly(u"oDbC;" + odbctest::SqliteConnect(file)));
  EXPECT_TRUE(access.IsOpen());
  // An unknown driver gives false, while a refused login is thrown (see the last PostgreSQL test).
  // The connection opened above is gone as well, although the new open failed.
  EXPECT_FALSE(access.OpenReadOnly(u"Driver={No Such Driver};Database=x"));
  EXPECT_FALSE(access.IsOpen());
}

TEST(OdbcAccess, RecordsetsUnderFriendlyNames) {
  CODBCAccess access;
  AccessSqlite(access, "fr");
  ASSERT_TRUE(access.ExecuteSQL(u"INSERT INTO t (id, name) VALUES (1, 'a')"));
  // No table is called "ignored", so this would fail if the table name were used while there is
  // SQL text.
  ASSERT_TRUE(access.AddRecordset(u"one", u"SELECT id FROM t", u"ignored"));
  EXPECT_EQ(access.GetRecordset(u"one")->GetODBCFieldCount(), 1);  // the SQL text wins
  EXPECT_FALSE(access.AddRecordset(u"one", u"SELECT 1", u""));
  EXPECT_EQ(access.GetErrorText(), u"That friendly name is taken!");
  EXPECT_TRUE(access.AddRecordset(u"two", u"", u"t"));
  // With empty SQL text the table name is opened directly, giving all four columns of t: id, name,
  // memo and data.
  EXPECT_EQ(access.GetRecordset(u"two")->GetODBCFieldCount(), 4);
  EXPECT_FALSE(access.AddRecordset(u"three", u"", u"missing"));
  EXPECT_EQ(access.GetErrorText(), u"ExecDirect with table name failed! [missing]");
  std::vector<std::u16string> names;
  access.GetFriendlyNames(names);
  // "one" and "two" only: the refused duplicate added nothing, and the failed "three" left no
  // entry behind.
  EXPECT_EQ(names.size(), 2u);
  EXPECT_TRUE(access.RemoveAllRecordsets());
  access.GetFriendlyNames(names);
  EXPECT_TRUE(names.empty());
  // An unknown name gives null and sets the error text, so the result has to be checked before
  // use.
  EXPECT_EQ(access.GetRecordset(u"one"), nullptr);
  EXPECT_EQ(access.GetErrorText(), u"sFriendlyName specifies a key that does not exist!");
  access.Close();
  EXPECT_FALSE(access.ExecuteSQL(u"SELECT 1"));
  // A closed database has kind 3, apart from the kind 1 of bad arguments.
  EXPECT_EQ(access.GetErrorKind(), 3);
  EXPECT_EQ(access.GetErrorText(), u"Database Not Opened!");
}

TEST(OdbcAccess, ExecuteSqlErrorsAndTransactions) {
  CODBCAccess access;
  AccessSqlite(access, "tx");
  // Empty text is refused with its own message; the next statement is not empty and fails when
  // executed.
  EXPECT_FALSE(access.ExecuteSQL(u""));
  EXPECT_EQ(access.GetErrorText(), u"sSQL not valid!");
  EXPECT_FALSE(access.ExecuteSQL(u"SELEC nonsense"));
  EXPECT_EQ(access.GetErrorText(), u"Error encountered when trying to execute SQL statement!");
  CDBException e;
  // GetErrorText gives the class's fixed sentence. The details of the failure, with its state,
  // come from the exception filled in here.
  access.GetError(&e);
  EXPECT_FALSE(e.m_strError.empty());
  EXPECT_NE(e.m_strStateNativeOrigin.find(u"State:"), std::u16string::npos);

  EXPECT_FALSE(access.CommitTrans());
  EXPECT_EQ(access.GetErrorText(), u"Not in a transaction or database does not support transactions!");
  ASSERT_TRUE(access.BeginTrans());
  // Transactions do not nest. The refused second call leaves the first transaction running, as the
  // rollback below shows.
  EXPECT_FALSE(access.BeginTrans());
  EXPECT_EQ(access.GetErrorText(), u"You are already in a transaction!");
  EXPECT_TRUE(access.ExecuteSQL(u"INSERT INTO t (id) VALUES (5)"));
  // A statement that fails inside a transaction rolls the whole transaction back by itself. The
  // call still returns false, and the error text tells that the rollback worked.
  EXPECT_FALSE(access.ExecuteSQL(u"INSERT INTO nowhere VALUES (1)"));
  EXPECT_EQ(access.GetErrorText(), u"Rollback succeeded when SQL error encountered!");
  ASSERT_TRUE(access.AddRecordset(u"n", u"SELECT COUNT(*) FROM t", u""));
  std::u16string text;
  access.GetRecordset(u"n")->GetFieldText(0, text, 0);
  EXPECT_EQ(text, u"0");  // the insert went with the rollback
}

TEST(OdbcAccess, CatalogueRecordsets) {
  CODBCAccess access;
  AccessSqlite(access, "cat");
  // The query has to come before GetColumnsRecordset, which only hands out the set that the query
  // created.
  ASSERT_TRUE(access.QueryOpenColumns(u"t"));
  CColumns* columns = access.GetColumnsRecordset();
  ASSERT_NE(columns, nullptr);
  std::vector<std::u16string> names;
  // The set stands on its first row once opened, and each MoveNext refreshes the members, so they
  // are read before moving on.
  for (; !columns->IsEOF(); columns->MoveNext()) {
    names.push_back(columns->m_strColumnName);
    EXPECT_EQ(columns->m_strTableName, u"t");
  }
  // The columns come in the order of the CREATE TABLE statement.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"id", u"name", u"memo", u"data"}));
  EXPECT_FALSE(access.QueryOpenColumns(u""));
  EXPECT_EQ(access.GetErrorText(), u"sTableName is invalid!");

  CODBCAccess empty;
  ASSERT_TRUE(empty.OpenConnect(odbctest::SqliteConnect(odbctest::NewFolder("empty") + "/e.sqlite")));
  // Null means that the query was never made. A query that finds no tables gives a set already at
  // its end, as the last check shows.
  EXPECT_EQ(empty.GetTablesRecordset(), nullptr);
  EXPECT_EQ(empty.GetErrorText(), u"QueryOpenTables was not called to create the CTables object!");
  ASSERT_TRUE(empty.QueryOpenTables());
  EXPECT_TRUE(empty.GetTablesRecordset()->IsEOF());
}

// Opening again closes the old connection first: its friendly-name and
// catalogue record sets go with it, and the last operation's answer stays
// until the new open reports. A source without owners lists bare names.
TEST(OdbcAccess, OpeningAgainClosesTheOldRecordsets) {
  CODBCAccess access;
  AccessSqlite(access, "again1");
  // One friendly-name set and both catalogue sets are opened, so that the next open has one of
  // each to close.
  ASSERT_TRUE(access.AddRecordset(u"kept", u"SELECT id FROM t", u""));
  ASSERT_TRUE(access.QueryOpenTables());
  ASSERT_TRUE(access.QueryOpenColumns(u"t"));
  std::vector<std::u16string> names;
  EXPECT_EQ(access.GetTableNames(names, 1), 1);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"t"}));
  // Fails on purpose: it leaves a known kind and text, by which the failed open below can be seen
  // to change neither.
  EXPECT_FALSE(access.ExecuteSQL(u""));
  EXPECT_EQ(access.GetErrorKind(), 1);

  // A second, new file, so that table t cannot be found through the new connection.
  const std::string other = odbctest::NewFolder("again2") + "/db.sqlite";
  EXPECT_FALSE(access.OpenReadOnly(u"ODBC;DRIVER={No Such Driver};DATABASE=" + WinU16FromUtf8(other)));
  EXPECT_EQ(access.GetErrorKind(), 1);  // a failed open reports nothing of its own
  EXPECT_EQ(access.GetErrorText(), u"sSQL not valid!");
  // The old connection was closed before the new one was tried, so a failed open leaves none at
  // all.
  EXPECT_FALSE(access.IsOpen());
  ASSERT_TRUE(access.OpenConnect(odbctest::SqliteConnect(other)));
  // A successful open does report, and clears the kind left by the empty statement.
  EXPECT_EQ(access.GetErrorKind(), 0);
  std::vector<std::u16string> friendly;
  access.GetFriendlyNames(friendly);
  EXPECT_TRUE(friendly.empty());
  // The earlier QueryOpenTables no longer counts: after each open the catalogue has to be queried
  // again before its sets are fetched.
  EXPECT_EQ(access.GetTablesRecordset(), nullptr);
  EXPECT_EQ(access.GetErrorText(), u"QueryOpenTables was not called to create the CTables object!");
  EXPECT_EQ(access.GetColumnsRecordset(), nullptr);
  EXPECT_EQ(access.GetErrorText(), u"QueryOpenColumns was not called to create the CColumns object!");
  ASSERT_TRUE(access.ExecuteSQL(u"CREATE TABLE u (a INTEGER, b TEXT)"));
  ASSERT_TRUE(access.QueryOpenColumns(u"u"));
  CColumns* columns = access.GetColumnsRecordset();
  ASSERT_NE(columns, nullptr);
  // Only a lower bound, because ODBC lets a driver append columns of its own to a catalogue
  // result.
  EXPECT_EQ(columns->GetODBCFieldCount() >= 12, true);
  EXPECT_EQ(columns->m_strColumnName, u"a");
}

// ---- the generic record set ------------------------------------------------------------

TEST(RecordsetEx, StatementsWithoutResultOpenWithNoColumns) {
  CODBCAccess access;
  AccessSqlite(access, "upd");
  CRecordsetEx set(&access.GetDatabase());
  // An UPDATE gives no result columns, and Open still succeeds: the set is open, with a field
  // count of 0 and already at its end.
  ASSERT_TRUE(set.Open(CRecordsetEx::useDefault, u"UPDATE t SET id = 2", CRecordsetEx::readOnly));
  EXPECT_EQ(set.GetODBCFieldCount(), 0);
  // useDefault is resolved on opening, so the set reports dynaset.
  EXPECT_EQ(set.GetOpenType(), CRecordsetEx::dynaset);
  EXPECT_TRUE(set.IsEOF());
  // With no columns at all, an index is ignored and the text left alone. A set that has columns
  // throws for a bad index instead, as the next test shows.
  std::u16string text = u"kept";
  set.GetFieldText(0, text, 0);
  EXPECT_EQ(text, u"kept");
  EXPECT_FALSE(set.Open(CRecordsetEx::useDefault, u"SELECT * FROM missing", 0));
  // The set was open from the UPDATE; a failed Open on the same object leaves it closed.
  EXPECT_FALSE(set.IsOpen());
}

TEST(RecordsetEx, LengthRulesBinaryValuesAndBadIndexes) {
  CODBCAccess access;
  AccessSqlite(access, "len");
  // Well over the 8192 passed as the maximum below.
  const std::u16string memo(20000, u'm');
  ASSERT_TRUE(access.ExecuteSQL(u"INSERT INTO t VALUES (1, 'x', '" + memo + u"', X'00ABFF')"));
  // The second row holds a null name, an empty memo and a binary value of no bytes.
  ASSERT_TRUE(access.ExecuteSQL(u"INSERT INTO t VALUES (2, NULL, '', X'')"));
  CRecordsetEx set(&access.GetDatabase());
  ASSERT_TRUE(set.Open(CRecordsetEx::useDefault, u"SELECT id, name, memo, data FROM t ORDER BY id", 0));
  std::u16string text;
  set.GetFieldText(2, text, 8192);
  EXPECT_EQ(text, u"");  // longer than the maximum: dropped, not cut
  // Goes back to the row before its memo is read a second time. The maximum is now 0, which sets
  // no limit, so all 20000 characters arrive.
  set.MoveFirst();
  set.GetFieldText(2, text, 0);
  EXPECT_EQ(text.size(), memo.size());
  // Compared inside EXPECT_TRUE so that a failure does not print 20000 characters twice; the size
  // check before it reports the lengths.
  EXPECT_TRUE(text == memo);
  set.GetFieldText(3, text, 0);
  // "0x" and then two digits a byte, the leading 00 included. Either case of the digits is
  // accepted.
  EXPECT_TRUE(text == u"0x00ABFF" || text == u"0x00abff") << WinUtf8FromU16(text);
  // The valid indexes are 0 to 3, so these are the nearest ones outside on each side.
  for (int bad : {-1, 4}) {
    try {
      set.GetFieldText(bad, text, 0);
      // Without this line a call that did not throw would pass unnoticed.
      ADD_FAILURE() << "no exception for column " << bad;
    } catch (const CDBException& e) {
      EXPECT_EQ(e.m_nRetCode, kOdbcErrFieldNotFound);
    }
  }
  // The exceptions above leave the set usable: it still moves on to the second row.
  set.MoveNext();
  ASSERT_FALSE(set.IsEOF());
  set.GetFieldText(1, text, 0);
  // A null reads as empty text, so the text alone does not tell it from an empty string.
  EXPECT_EQ(text, u"");  // null
  set.GetFieldText(3, text, 0);
  EXPECT_EQ(text, u"");  // empty binary: no "0x"
  set.MoveNext();
  EXPECT_TRUE(set.IsEOF());
}

// Japanese text in a varchar(10) comes whole (three bytes a character in UTF-8).
void ExpectJapaneseWhole(CHxDatabase& db) {
  CRecordsetEx set(&db);
  ASSERT_TRUE(set.Open(CRecordsetEx::useDefault, u"SELECT name FROM jp", 0)) << WinUtf8FromU16(set.GetLastException().m_strError);
  std::u16string text;
  set.GetFieldText(0, text, 8192);
  // 11 characters, 33 bytes in UTF-8. A buffer sized by a declared length of 10, in bytes or in
  // characters, would cut the text.
  EXPECT_EQ(text, u"東京都千代田区丸の内一");
}

TEST(RecordsetEx, JapaneseTextIsReadWholeFromSqlite) {
  CODBCAccess access;
  AccessSqlite(access, "jp");
  // SQLite does not enforce the declared length, so the 11 characters fit a VARCHAR(10) and exceed
  // what the column claims.
  ASSERT_TRUE(access.ExecuteSQL(u"CREATE TABLE jp (name VARCHAR(10))"));
  ASSERT_TRUE(access.ExecuteSQL(u"INSERT INTO jp VALUES ('東京都千代田区丸の内一')"));
  ExpectJapaneseWhole(access.GetDatabase());
}

// ---- PostgreSQL ------------------------------------------------------------------------

TEST(OdbcPostgres, JapaneseTextCatalogueWithOwnersAndAFailedCommit) {
  KVT_NEED_POSTGRES();
  CODBCAccess access;
  ASSERT_TRUE(access.OpenConnect(odbctest::PgConnect())) << WinUtf8FromU16(access.GetErrorText());
  // PostgreSQL does enforce the length, hence 11 here. The table is dropped first because, unlike
  // the SQLite files in new folders, the server's database may still hold it.
  ASSERT_TRUE(access.ExecuteSQL(u"DROP TABLE IF EXISTS jp; CREATE TABLE jp (name VARCHAR(11))"));
  ASSERT_TRUE(access.ExecuteSQL(u"INSERT INTO jp VALUES ('東京都千代田区丸の内一')"));
  ExpectJapaneseWhole(access.GetDatabase());

  std::vector<std::u16string> names;
  // 1 asks for names with their owner, 0 for bare ones. The server may hold other tables, so the
  // list is searched rather than compared whole.
  access.GetTableNames(names, 1);
  EXPECT_NE(std::find(names.begin(), names.end(), u"public.jp"), names.end());
  access.GetTableNames(names, 0);
  EXPECT_NE(std::find(names.begin(), names.end(), u"jp"), names.end());

  // A deferred constraint makes the commit itself fail.
  ASSERT_TRUE(access.ExecuteSQL(u"DROP TABLE IF EXISTS d; CREATE TABLE d (k INTEGER UNIQUE DEFERRABLE INITIALLY DEFERRED)"));
  ASSERT_TRUE(access.BeginTrans());
  ASSERT_TRUE(access.ExecuteSQL(u"INSERT INTO d VALUES (1)"));
  // The duplicate passes here because the constraint is checked only at commit. An immediate one
  // would fail this insert, and ExecuteSQL would roll back before CommitTrans was reached.
  ASSERT_TRUE(access.ExecuteSQL(u"INSERT INTO d VALUES (1)"));
  EXPECT_FALSE(access.CommitTrans());
  // A failed commit has kind 2, unlike the kind 1 of a refused argument.
  EXPECT_EQ(access.GetErrorKind(), 2);
  EXPECT_EQ(access.GetErrorText(), u"Rollback succeeded when CommitTrans failed!");
  CDBException e;
  access.GetError(&e);
  // The successful rollback does not wipe out the error of the commit; it can still be fetched.
  EXPECT_FALSE(e.m_strError.empty());
  // Only the transaction is lost: the connection stays open.
  EXPECT_TRUE(access.IsOpen());
}

TEST(OdbcPostgres, ARefusedLoginIsThrownWithItsOwnCode) {
  KVT_NEED_POSTGRES();
  const std::string wrong = "not-the-password";
  CODBCAccess access;
  try {
    // OpenReadOnly throws here instead of returning false, so callers need a handler as well as a
    // check of the result.
    access.OpenReadOnly(odbctest::PgConnect(u"PostgreSQL Unicode", &wrong));
    ADD_FAILURE() << "a refused login is not an answer";
  } catch (const CDBException& e) {
    EXPECT_EQ(e.m_nRetCode, kOdbcErrLoginRefused);
    // The error text may be shown or logged, so the password from the connect string must not
    // appear in it.
    EXPECT_EQ(e.m_strError.find(u"not-the-password"), std::u16string::npos);
  }
  // OpenConnect does not throw for the same refusal: it returns false and keeps the code for
  // GetError.
  EXPECT_FALSE(access.OpenConnect(odbctest::PgConnect(u"PostgreSQL Unicode", &wrong)));
  EXPECT_EQ(access.GetError(), kOdbcErrLoginRefused);
}

}  // namespace
