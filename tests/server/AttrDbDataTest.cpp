// Table data by names: reads of all or of matching records, writes into one
// record or into the records of a key value, and tables linked to SQLite and
// PostgreSQL refreshed, read and written through the same functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvtDbLinkTestSupport.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "platform/win/WinUtf8.h"
#include "project/KvtMgr.h"
#include "server/AttrAnswers.h"
#include "tests/platform/odbc/OdbcTestEnv.h"
#include "db/link/KvtDbLinkState.h"
#include "db/link/KvtDbRefresh.h"

namespace {

// A project with the free table "shops": name, city, rank.
struct ShopsProject {
  ShopsProject() {
    auto* t = new KvtDb;
    t->SetTitle(u"shops");
    t->AddFieldNamed(kFtString, u"name", 0, 16);
    t->AddFieldNamed(kFtString, u"city", 0, 16);
    t->AddFieldNamed(kFtInteger, u"rank", 0, 16);
    t->SetRecordCount(3);
    const char16_t* rows[3][3] = {{u"a", u"Tokyo Station", u"1"}, {u"b", u"Osaka", u"2"}, {u"c", u"Tokyo", u"2"}};
    for (int r = 0; r < 3; ++r)
      for (int f = 0; f < 3; ++f) t->SetText(f, r + 1, rows[r][f]);
    project.AddDb(t);
    table = t;
  }
  KvtMgr project{1};
  KvtDb* table = nullptr;
};

// Adds the table `title` linked to the outside table `table`: by ODBC, or
// ADO-style with `ado`.
void AddLinked(KvtMgr& project, const char16_t* title, const std::u16string& connect, const char16_t* table,
               bool ado) {
  auto* linked = new KvtDb;
  linked->SetTitle(title);
  if (ado) {
    SetAdoLink(*linked, linktest::AdoLink(1, connect, table), 1, 1);
  } else {
    KvtDbDaoLink link;
    link.Mode = 1;
    link.Connect = connect;
    link.TableName = table;
    SetDaoLink(*linked, link, 1, 1);
  }
  project.AddDb(linked);
}

// The PostgreSQL table `name` (name, pop) with Kobe and Nara; "" when made.
std::string MakePgTowns(const std::u16string& name) {
  return odbctest::PgExec(u"DROP TABLE IF EXISTS " + name + u"; CREATE TABLE " + name + u" (name TEXT, pop INTEGER);" +
                          u"INSERT INTO " + name + u" VALUES ('Kobe', 150), ('Nara', 35)");
}

}  // namespace

TEST(AttrDbData, ReadsOfAllAndOfMatchingRecords) {
  ShopsProject s;
  struct Case {
    const char16_t *fields, *keyFields, *keyValues;
    int flags;
    const char16_t* expected;
  } cases[] = {
      {u"name", u"", u"", 0, u"a\tb\tc"},
      {u"name\tcity", u"city", u"Tokyo", 0, u"c\tTokyo"},
      {u"name", u"city", u"Tokyo", 1, u"a\tc"},                   // containment
      {u"name", u"city\trank", u"Tokyo", 0, u"a\tb\tc"},          // fewer values than keys: all
      {u"name", u"city\trank", u"Tokyo\t2", 1, u"c"},
      {u"name\tnothing", u"rank", u"1", 0, u"a\t"},               // an unknown field reads empty
      {u"", u"name", u"b", 0, u"b\tOsaka\t2"},                    // no field names: every field
      {u"name", u"city", u"Kyoto", 0, u""},
      {u"name", u"\t\tcity", u"\"Osaka\"", 0, u"b"},              // runs of tabs are one, quotes hold
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetDbData(&s.project, u"shops", c.fields, c.keyFields, c.keyValues, c.flags), c.expected)
        << WinUtf8FromU16(c.fields) << " / " << WinUtf8FromU16(c.keyValues);
  EXPECT_EQ(GetDbData(&s.project, u"shop's", u"name", u"", u"", 0), u"");
  EXPECT_EQ(GetDbData(nullptr, u"shops", u"name", u"", u"", 0), u"");
}

TEST(AttrDbData, NextFieldCutsAtEverySeparator) {
  const struct {
    std::u16string text;
    std::vector<std::u16string> fields;
  } cases[] = {
      {u"a,,b", {u"a", u"", u"b"}},
      {u"a,", {u"a"}},
      {u",a", {u"", u"a"}},
      {u",,", {u"", u""}},
      {u"", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::u16string> got;
    size_t position = 0;
    while (const auto field = NextField(c.text, u',', position)) got.emplace_back(*field);
    EXPECT_EQ(got, c.fields) << WinUtf8FromU16(c.text);
    EXPECT_FALSE(NextField(c.text, u',', position));  // stays at the end
  }
  // Two callers, one text: each position is its own.
  const std::u16string text = u"x;y";
  size_t first = 0, second = 0;
  EXPECT_EQ(*NextField(text, u';', first), u"x");
  EXPECT_EQ(*NextField(text, u';', second), u"x");
  EXPECT_EQ(*NextField(text, u';', first), u"y");
}

TEST(AttrDbData, WritesIntoOneRecordAndIntoTheRecordsOfAKey) {
  ShopsProject s;
  // Runs of tabs are one separator for setDbData.
  EXPECT_EQ(SetDbData(&s.project, u"shops", u"", u"x\t\tKyoto", 2), 1);
  EXPECT_EQ(GetDbData(&s.project, u"shops", u"", u"", u"", 0), u"a\tTokyo Station\t1\tx\tKyoto\t2\tc\tTokyo\t2");
  EXPECT_EQ(SetDbData(&s.project, u"shops", u"rank\tnothing\tname", u"9\tz\ty", 3), 1);
  EXPECT_EQ(GetDbData(&s.project, u"shops", u"name\trank", u"", u"", 0), u"a\t1\tx\t2\ty\t9");
  EXPECT_EQ(SetDbData(&s.project, u"shops", u"name", u"q", 99), 1);  // out of range: nothing
  EXPECT_EQ(SetDbData(&s.project, u"nope", u"name", u"q", 1), 0);

  // Every tab splits for DbLinkRefreshEx: the empty value between two tabs is written.
  EXPECT_EQ(DbLinkRefreshEx(&s.project, u"shops", u"rank", u"2", u"name\tcity", u"m\t"), 1);
  EXPECT_EQ(DbLinkRefreshEx(&s.project, u"shops", u"city", u"Tokyo Station", u"name\tcity\trank", u"n\t\t5"), 1);
  EXPECT_EQ(GetDbData(&s.project, u"shops", u"", u"", u"", 0), u"n\t\t5\tm\tKyoto\t2\ty\tTokyo\t9");
  EXPECT_EQ(DbLinkRefreshEx(&s.project, u"shops", u"city", u"Nara", u"name", u"o"), 0);
  EXPECT_EQ(DbLinkRefreshEx(&s.project, u"shops", u"nothing", u"a", u"name", u"o"), 0);
  EXPECT_EQ(DbLinkRefresh(&s.project, u"shops"), 0);  // no link
}

TEST(AttrDbData, ASqliteLinkedTableIsRefreshedReadAndWritten) {
  const std::u16string connect = odbctest::SqliteConnect(odbctest::NewFolder("attr-sqlite") + "/s.sqlite");
  linktest::LinkExec(connect, {u"CREATE TABLE towns (name VARCHAR(20), pop INTEGER)",
                               u"INSERT INTO towns VALUES ('Kobe', 150)", u"INSERT INTO towns VALUES ('Nara', 35)"});
  KvtMgr project(1);
  AddLinked(project, u"towns", connect, u"towns", false);
  EXPECT_EQ(DbLinkRefresh(&project, u"towns"), 1);
  EXPECT_EQ(GetDbData(&project, u"towns", u"name\tpop", u"", u"", 0), u"Kobe\t150\tNara\t35");
  EXPECT_EQ(DbLinkRefreshEx(&project, u"towns", u"pop", u"35", u"pop", u"36"), 1);
  EXPECT_EQ(GetDbData(&project, u"towns", u"pop", u"name", u"Nara", 0), u"36");
  // A name with a quote is no table of the project and reaches no database.
  EXPECT_EQ(DbLinkRefresh(&project, u"towns\"; DROP TABLE towns; --"), 0);
  EXPECT_EQ(GetDbData(&project, u"towns'", u"name", u"", u"", 0), u"");
  EXPECT_EQ(DbLinkRefresh(&project, u"towns"), 1);  // the outside table is still there
  EXPECT_EQ(GetDbData(&project, u"towns", u"pop", u"name", u"Nara", 0), u"35");
}

TEST(AttrDbData, APostgresLinkedTableIsRefreshedReadAndWritten) {
  KVT_NEED_POSTGRES();
  ASSERT_EQ(MakePgTowns(u"attr_towns"), "");
  KvtMgr project(1);
  AddLinked(project, u"towns", odbctest::PgConnect(), u"attr_towns", true);
  EXPECT_EQ(DbLinkRefresh(&project, u"towns"), 1);
  EXPECT_EQ(GetDbData(&project, u"towns", u"name\tpop", u"pop", u"150", 0), u"Kobe\t150");
  EXPECT_EQ(SetDbData(&project, u"towns", u"name", u"Himeji", 1), 1);
  EXPECT_EQ(GetDbData(&project, u"towns", u"name", u"", u"", 0), u"Himeji\tNara");
}

// A linked table whose database has stopped says why it cannot refresh, in
// the driver's words, for both link styles; the password stays out of it.
TEST(AttrDbData, ATableWhosePostgresStoppedSaysWhyItCannotRefresh) {
  KVT_NEED_POSTGRES();
  ASSERT_EQ(MakePgTowns(u"attr_stopped"), "");
  KvtMgr project(1);
  AddLinked(project, u"towns", odbctest::PgConnect(), u"attr_stopped", false);
  AddLinked(project, u"towns_ado", odbctest::PgConnect(), u"attr_stopped", true);
  for (const char16_t* name : {u"towns", u"towns_ado"}) ASSERT_EQ(DbLinkRefresh(&project, name), 1);
  ASSERT_TRUE(odbctest::PgStop());
  std::vector<std::u16string> reasons;
  for (const char16_t* name : {u"towns", u"towns_ado"}) {
    std::u16string reason;
    EXPECT_EQ(DbLinkRefresh(&project, name, &reason), 0);
    reasons.push_back(reason);
  }
  ASSERT_TRUE(odbctest::PgStart());
  for (const std::u16string& reason : reasons) {
    const std::string text = WinUtf8FromU16(reason);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text, "no reason given");
    EXPECT_EQ(text.find(odbctest::Postgres().password), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  }
}

// A field linked to another table reads as the linked value; flags bit 4
// (0x10) reads the value the table itself stores.
TEST(AttrDbData, LinksAreFollowedUnlessFlag0x10) {
  ShopsProject s;
  auto* ranks = new KvtDb;
  ranks->SetTitle(u"ranks");
  ranks->AddFieldNamed(kFtInteger, u"Key", 0, 16);
  ranks->AddFieldNamed(kFtString, u"Value", 0, 16);
  ranks->SetRecordCount(2);
  ranks->SetText(0, 1, u"1"), ranks->SetText(1, 1, u"gold");
  ranks->SetText(0, 2, u"2"), ranks->SetText(1, 2, u"silver");
  s.project.AddDb(ranks);
  KvtDbField* rank = s.table->GetField(2);
  rank->Link.Status = 1;
  KvtCopyFixedText(rank->Link.DbName, 256, u"ranks");
  KvtCopyFixedText(rank->Link.KeyField, 256, u"Key");
  KvtCopyFixedText(rank->Link.MapField, 256, u"Value");
  RefreshField(*s.table, 2);
  ASSERT_EQ(s.table->GetFieldLinkStatus(2), 2);
  EXPECT_EQ(GetDbData(&s.project, u"shops", u"name\trank", u"", u"", 0), u"a\tgold\tb\tsilver\tc\tsilver");
  EXPECT_EQ(GetDbData(&s.project, u"shops", u"name\trank", u"", u"", 0x10), u"a\t1\tb\t2\tc\t2");
  // The key compares the value read the same way.
  EXPECT_EQ(GetDbData(&s.project, u"shops", u"name", u"rank", u"silver", 0), u"b\tc");
  EXPECT_EQ(GetDbData(&s.project, u"shops", u"name", u"rank", u"2", 0x10), u"b\tc");
}
