// What the outside-database links answer where a wrong answer is easy: NULL
// numbers, qualified and quoted table names, the driver manager's own
// diagnostics, a user without a password, and a database that does not
// answer while its table is read.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "db/KvtDbLinkTestSupport.h"
#include "db/DbErrorInfo.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "doc/DocError.h"
#include "platform/win/WinUtf8.h"
#include "tests/platform/odbc/OdbcTestEnv.h"
#include "tests/util/HxTestDir.h"
#include "util/HxLog.h"
#include "db/link/KvtDbLinkState.h"

namespace {

using linktest::AdoLink;
using linktest::DaoTableLink;
using linktest::LinkExec;


std::string Utf8(const std::u16string& s) { return WinUtf8FromU16(s); }

// Refreshes a table through one link style; the error text when it fails.
enum class Style { Dao, Ado };
// The link is stored as active first and then refreshed with force, so the call connects whatever
// state the table was in. The result is 1 on success and 0 on failure, and err may be null when
// the reason is not wanted.
int Refresh(KvtDb& t, Style style, const std::u16string& connect, const std::u16string& table, DbErrorInfo* err) {
  if (style == Style::Dao) {
    SetDaoLink(t, DaoTableLink(connect, table), 1, 1);
    return t.DaoRefresh(1, err);
  }
  SetAdoLink(t, AdoLink(1, connect, table), 1, 1);
  return t.AdoRefresh(1, err);
}

const char* Name(Style style) { return style == Style::Dao ? "ODBC link" : "ADO-style link"; }

// The first `numeric` fields hold numbers: the first row's are values, the
// second row's NULLs that read as null values, never as 0.
void ExpectNullNumbers(KvtDb& t, int numeric, const char* what) {
  // ASSERT_EQ leaves this helper but not the test that called it; here it keeps the loop from
  // reading a record that does not exist.
  ASSERT_EQ(t.GetRecordCount(), 2) << what;
  for (int i = 0; i < numeric; ++i) {
    SCOPED_TRACE(std::string(what) + " field " + std::to_string(i));
    const KvtDbField* f = t.GetField(i);
    ASSERT_NE(f, nullptr);
    // Text and null flag are checked together, since an empty text alone would not show that the
    // field itself holds a null value.
    EXPECT_NE(t.GetTextString(i, 1, 0), u"");
    EXPECT_EQ(f->IsNull(1), 0);
    EXPECT_EQ(t.GetTextString(i, 2, 0), u"");
    EXPECT_EQ(f->IsNull(2), 1);
  }
}

}  // namespace

TEST(OdbcHonestLink, NullNumbersReadAsNullOnBothLinkStylesFromSqlite) {
  const std::u16string connect = odbctest::SqliteConnect(odbctest::NewFolder("nulls") + "/n.sqlite");
  // The first row mixes zeros with other values, so that a reader taking 0 for NULL is caught as
  // well as one taking NULL for 0. The value 9000000000 does not fit in 32 bits.
  LinkExec(connect, {u"CREATE TABLE n (i INTEGER, b BIGINT, r REAL, d DOUBLE, nm NUMERIC(10,2))",
                     u"INSERT INTO n VALUES (0, 9000000000, 1.5, 0, 12.5)",
                     u"INSERT INTO n VALUES (NULL, NULL, NULL, NULL, NULL)"});
  for (Style style : {Style::Dao, Style::Ado}) {
    KvtDb t;
    DbErrorInfo err;
    ASSERT_EQ(Refresh(t, style, connect, u"n", &err), 1) << Name(style) << " " << Utf8(err.GetText());
    ExpectNullNumbers(t, 5, Name(style));
    EXPECT_EQ(t.GetTextString(0, 1, 0), u"0");  // a stored 0 stays a value
  }
}

TEST(OdbcHonestLink, NullNumbersOfEveryTypeReadAsNullFromPostgres) {
  KVT_NEED_POSTGRES();
  ASSERT_EQ(odbctest::PgExec(u"DROP TABLE IF EXISTS nulls; CREATE TABLE nulls (s SMALLINT, i INTEGER, b BIGINT, "
                             u"n NUMERIC(10,2), r REAL, d DOUBLE PRECISION);"
                             u"INSERT INTO nulls VALUES (1, 2, 3, 4.5, 5.5, 6.5), (NULL, NULL, NULL, NULL, NULL, NULL)"),
            "");
  for (Style style : {Style::Dao, Style::Ado}) {
    KvtDb t;
    DbErrorInfo err;
    ASSERT_EQ(Refresh(t, style, odbctest::PgConnect(), u"nulls", &err), 1) << Name(style) << " " << Utf8(err.GetText());
    // The table has six columns, all numeric, so every field is checked.
    ExpectNullNumbers(t, 6, Name(style));
  }
}

TEST(OdbcHonestLink, QualifiedBracketedAndQuotedNamesLink) {
  KVT_NEED_POSTGRES();
  // The two tables share a name but not a row count, 2 in public and 1 in atlas, so the count
  // alone tells which one a spelling reached.
  ASSERT_EQ(odbctest::PgExec(u"DROP TABLE IF EXISTS countries; CREATE TABLE countries (name TEXT);"
                             u"INSERT INTO countries VALUES ('Japan'), ('Chile');"
                             u"DROP SCHEMA IF EXISTS atlas CASCADE; CREATE SCHEMA atlas;"
                             u"CREATE TABLE atlas.countries (name TEXT); INSERT INTO atlas.countries VALUES ('Peru')"),
            "");
  struct Case {
    const char16_t* name;
    int rows;
  };
  // Brackets do not delimit names in PostgreSQL, so the link has to parse them and quote the parts
  // in the server's own way. The parts of a qualified name may differ in style, as in
  // public."countries".
  const Case cases[] = {
      {u"countries", 2},         {u"public.countries", 2}, {u"\"countries\"", 2},      {u"[countries]", 2},
      {u"public.\"countries\"", 2}, {u"[public].[countries]", 2}, {u"atlas.countries", 1}, {u"\"atlas\".countries", 1},
  };
  for (Style style : {Style::Dao, Style::Ado})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(Name(style)) + " " + Utf8(c.name));
      KvtDb t;
      DbErrorInfo err;
      ASSERT_EQ(Refresh(t, style, odbctest::PgConnect(), c.name, &err), 1) << Utf8(err.GetText());
      EXPECT_EQ(t.GetRecordCount(), c.rows);
    }
  // A name that reads as no table, and one carrying SQL, find nothing.
  for (Style style : {Style::Dao, Style::Ado})
    for (const char16_t* name : {u"nowhere.countries", u"[countries]; DROP TABLE countries"}) {
      KvtDb t;
      // Without an error record the failure shows in the returned 0 alone.
      EXPECT_EQ(Refresh(t, style, odbctest::PgConnect(), name, nullptr), 0) << Name(style) << " " << Utf8(name);
    }
  // This succeeds only if the DROP TABLE carried in the name above was never run.
  EXPECT_EQ(odbctest::PgExec(u"SELECT 1 FROM countries"), "");
}

TEST(OdbcHonestLink, ANameWithADotOfItsOwnStillLinks) {
  const std::u16string connect = odbctest::SqliteConnect(odbctest::NewFolder("dotted") + "/d.sqlite");
  // The quotes make the dot part of the name; unquoted, SQLite would read it as a separator.
  LinkExec(connect, {u"CREATE TABLE \"roads.2024\" (v INTEGER)", u"INSERT INTO \"roads.2024\" VALUES (7)"});
  for (Style style : {Style::Dao, Style::Ado}) {
    KvtDb t;
    DbErrorInfo err;
    // "roads.2024" is no schema and table (a part may not begin with a digit): one identifier.
    ASSERT_EQ(Refresh(t, style, connect, u"roads.2024", &err), 1) << Name(style) << " " << Utf8(err.GetText());
    EXPECT_EQ(t.GetTextString(0, 1, 0), u"7");
  }
  // SQLite calls its primary database main, so unlike roads.2024 this name is also a valid schema
  // and table. It is the case that needs a second try.
  LinkExec(connect, {u"CREATE TABLE \"main.x\" (v INTEGER)", u"INSERT INTO \"main.x\" VALUES (8)"});
  for (Style style : {Style::Dao, Style::Ado}) {
    KvtDb t;
    DbErrorInfo err;
    // "main.x" reads as schema main, table x: there is none, so the whole name is tried.
    ASSERT_EQ(Refresh(t, style, connect, u"main.x", &err), 1) << Name(style) << " " << Utf8(err.GetText());
    EXPECT_EQ(t.GetTextString(0, 1, 0), u"8");
  }
}

TEST(OdbcHonestLink, AnUnknownDriverOrSourceGivesTheDriverManagersStateAndMessage) {
  odbctest::ConfigFolder();
  struct Case {
    const char16_t* connect;
    const char* state;
    const char* words;
  };
  // The two cases stop at different steps: the first names a driver whose library cannot be
  // loaded, the second a data source that is not configured. Each has its own state, so a general
  // error text would not pass.
  const Case cases[] = {
      {u"Driver={No Such Driver}", "01000: ", "Can't open lib 'No Such Driver'"},
      {u"DSN=NoSuchSource", "IM002: ", "Data source name not found"},
  };
  for (const Case& c : cases)
    for (Style style : {Style::Dao, Style::Ado}) {
      SCOPED_TRACE(std::string(Name(style)) + " " + Utf8(c.connect));
      KvtDb t;
      DbErrorInfo err;
      // MSDASQL is the OLE DB provider for ODBC, so the ADO-style link names it in front, while
      // the ODBC link takes the bare string.
      const std::u16string connect = (style == Style::Dao ? u"" : u"Provider=MSDASQL;") + std::u16string(c.connect);
      EXPECT_EQ(Refresh(t, style, connect, u"t", &err), 0);
      const std::string text = Utf8(err.GetText());
      EXPECT_NE(text.find(c.state), std::string::npos) << text;
      EXPECT_NE(text.find("[unixODBC][Driver Manager]"), std::string::npos) << text;
      EXPECT_NE(text.find(c.words), std::string::npos) << text;
    }
}

TEST(OdbcHonestLink, AUserWithAnEmptyPasswordIsKept) {
  KVT_NEED_POSTGRES();
  const odbctest::PgServer& pg = odbctest::Postgres();
  // The GRANT lets a user who does not own the table read it.
  ASSERT_EQ(odbctest::PgExec(u"DROP TABLE IF EXISTS open_rows; CREATE TABLE open_rows (name TEXT);"
                             u"INSERT INTO open_rows VALUES ('a'); GRANT SELECT ON open_rows TO " +
                             WinU16FromUtf8(pg.trustedUser)),
            "");
  std::u16string error;
  // The caller owns the returned table. If the empty password made the link drop the user as well,
  // the login would go out under another name and the User check below would fail.
  std::unique_ptr<KvtDb> t(KvtDb::OpenOutsideTable(u"POSTG", u"127.0.0.1", WinU16FromUtf8(pg.database), u"open_rows",
                                                   WinU16FromUtf8(pg.trustedUser), u"", &error));
  ASSERT_NE(t, nullptr) << Utf8(error);
  EXPECT_EQ(t->GetRecordCount(), 1);
  EXPECT_EQ(t->GetAdoLink().User, WinU16FromUtf8(pg.trustedUser));
  EXPECT_EQ(t->GetAdoLink().Password, u"");
}

TEST(OdbcHonestLink, ATableWhoseDatabaseDoesNotAnswerLogsOneLine) {
  odbctest::ConfigFolder();
  HxTestDir dir;
  // A PostgreSQL server that is not there: port 1 on loopback refuses.
  const std::u16string connect = u"Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=1;Database=x;Uid=kvt;Pwd=secret-pw";
  KvtDb t;
  t.SetTitle(u"countries");
  SetDaoLink(t, DaoTableLink(connect, u"countries"), 1, 1);
  const std::u16string path = dir.WPath("countries.ndv");
  int error = 0;
  // Saving succeeds although the server cannot be reached. The active link goes into the file,
  // which is what makes the load below try a refresh.
  ASSERT_EQ(t.Save(path, &error), TRUE);

  // The log is opened after the save, so it holds what the load writes.
  ASSERT_TRUE(HxLogOpen(dir.WPath("link.log").c_str(), 1));
  // Taking the sentence here clears one left by an earlier test; the last check can then find only
  // the one from this load.
  DbTakeStaleLink();
  KvtDb back;
  EXPECT_EQ(back.LoadFile(path, &error), FALSE);
  EXPECT_EQ(error, KvtErrDbRefresh);
  // The log has to be closed before it is read back, so that its lines are in the file.
  HxLogClose();
  std::istringstream log(dir.Read("link.log"));
  int lines = 0;
  for (std::string line; std::getline(log, line);) {
    // Other log lines are passed over, so the count covers the refresh message alone.
    if (line.find("could not refresh") == std::string::npos) continue;
    ++lines;
    EXPECT_NE(line.find("table countries"), std::string::npos) << line;
    EXPECT_NE(line.find("stored rows are used"), std::string::npos) << line;
    EXPECT_NE(line.find("08001"), std::string::npos) << line;  // the state of a connection not made
    // The password stands in the connect string, so a line that quoted the string unmasked would
    // show it.
    EXPECT_EQ(line.find("secret-pw"), std::string::npos) << line;
  }
  EXPECT_EQ(lines, 1);
  // The sentence waits for the project reader that reports it.
  EXPECT_NE(Utf8(DbTakeStaleLink()).find("table countries could not refresh"), std::string::npos);
}
