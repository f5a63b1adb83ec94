// Linked records: the search of the linked table by key, runs of records
// that share a key, sub keys, the link index and what reads show through links.
#include <gtest/gtest.h>

#include "KvtDbTestSupport.h"
#include "../util/HxProgressLog.h"
#include "db/KvtDbFieldType.h"

namespace {

// The linked table: key field "Key" (type keyType) and value field "Value".
struct Linked {
  KvtDb table;
  explicit Linked(int keyType, int n) {
    AddNamed(table, keyType, u"Key");
    AddNamed(table, kFtString, u"Value");
    table.AddRecords(n, -1);
  }
  void Row(int r, const char16_t* key, const char16_t* value) {
    table.SetText(0, r, key);
    table.SetText(1, r, value);
  }
};

// A table whose field 0 stores keys of `keyType` linked to `linked`.
void LinkTo(KvtDb& table, int keyType, KvtDb& linked, int records) {
  KvtDbField* f = new KvtDbField(keyType);
  KvtCopyFixedText(f->Name, 256, u"Ref");
  f->Link.Status = 1;
  KvtCopyFixedText(f->Link.DbName, 256, linked.GetTitle().c_str());
  KvtCopyFixedText(f->Link.KeyField, 256, u"Key");
  KvtCopyFixedText(f->Link.MapField, 256, u"Value");
  table.InsertField(f);
  table.AddRecords(records, -1);
  ASSERT_EQ(table.GetFieldLinkStatus(0), 2);
}

}  // namespace

TEST(KvtDbLinks, RunOfEqualKeys) {
  Linked linked(kFtInteger, 8);
  for (int r = 1; r <= 8; ++r) linked.Row(r, r >= 4 && r <= 6 ? u"7" : u"1", u"v");
  linked.table.SetText(1, 5, u"five");
  KvtDb table;
  LinkTo(table, kFtInteger, linked.table, 1);
  table.SetInt(0, 1, 7);
  int next = 0;
  EXPECT_EQ(table.FindLinkedRecord(0, 1, &next), 4);
  EXPECT_EQ(next, 7);
  KvtDbDataList list;
  table.GetDataList(0, 1, &list, 10);
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(table.GetDispTextString(0, 1, 10), u"v five v");
  EXPECT_EQ(table.GetTextString(0, 1, 10), u"v");
}

TEST(KvtDbLinks, IndexEntriesAreConfirmedOrDropped) {
  Linked linked(kFtInteger, 8);
  for (int r = 1; r <= 8; ++r) linked.Row(r, r >= 4 && r <= 6 ? u"7" : u"1", u"v");
  KvtDb table;
  LinkTo(table, kFtInteger, linked.table, 2);
  table.SetInt(0, 1, 7);
  table.SetInt(0, 2, 9);
  ASSERT_EQ(table.BuildLinkIndex(0, nullptr), 1);
  int next = 0;
  EXPECT_EQ(table.FindLinkedRecord(0, 1, &next), 4);
  EXPECT_EQ(next, 5);  // a confirmed entry stands for one record
  EXPECT_EQ(table.FindLinkedRecord(0, 2, &next), 0);
  linked.table.SetText(0, 4, u"2");  // the indexed record no longer matches
  EXPECT_EQ(table.FindLinkedRecord(0, 1, &next), 5);
  EXPECT_EQ(table.GetField(0)->Link.LinkIndex, nullptr);
}

// The build reports progress on the polling records only (index & mask == 1),
// in both passes of the map build and in the moving search.
TEST(KvtDbLinks, IndexBuildReportsOnThePollingRecords) {
  class Values : public HxProgressLog {
  public:
    int SetValue(double v) override {
      values.push_back(v);
      return 0;
    }
    std::vector<double> values;
  };
  for (int keyType : {kFtInteger, kFtInteger64}) {
    Linked linked(keyType, 3);
    for (int r = 1; r <= 3; ++r) linked.Row(r, std::u16string(1, static_cast<char16_t>(u'0' + r)).c_str(), u"v");
    KvtDb table;
    LinkTo(table, keyType, linked.table, 3);
    for (int r = 1; r <= 3; ++r) table.SetInt(0, r, 4 - r);
    Values progress;
    ASSERT_EQ(table.BuildLinkIndex(0, &progress), 1);
    if (keyType == kFtInteger) {
      EXPECT_EQ(progress.values, (std::vector<double>{0.5 / 3, 0.5 + 0.5 / 3}));
      EXPECT_TRUE(progress.steps.empty());
    } else {  // the moving search
      EXPECT_TRUE(progress.values.empty());
      EXPECT_EQ(progress.steps, (std::vector<std::pair<int, int>>{{1, 3}}));
    }
    EXPECT_EQ(table.FindLinkedRecord(0, 1), 3);
  }
}

TEST(KvtDbLinks, IndexModeOneTrustsEmptyEntries) {
  Linked linked(kFtInteger, 3);
  linked.Row(3, u"7", u"x");
  KvtDb table;
  LinkTo(table, kFtInteger, linked.table, 1);
  table.SetInt(0, 1, 8);
  ASSERT_EQ(table.BuildLinkIndex(0, nullptr), 1);
  table.SetInt(0, 1, 7);  // the entry stays 0
  EXPECT_EQ(table.FindLinkedRecord(0, 1), 3);
  KvtDbSettingsScope scope("[KvtSystem]\nDbLinkIndexMode=1\n");
  EXPECT_EQ(table.FindLinkedRecord(0, 1), 0);
}

TEST(KvtDbLinks, KeysMatchAcrossKinds) {
  const struct {
    int ownType, linkedType;
    const char16_t *own, *linked;
    bool match;
  } cases[] = {
      {kFtString, kFtInteger, u"12", u"12", true},
      {kFtInteger, kFtString, u"12", u"0012", true},
      {kFtString, kFtString, u"12", u"012", false},
      {kFtString, kFtString, u"ab", u"ab", true},
      {kFtInteger64, kFtInteger, u"-5", u"-5", true},
  };
  for (const auto& c : cases) {
    Linked linked(c.linkedType, 1);
    linked.Row(1, c.linked, u"hit");
    KvtDb table;
    LinkTo(table, c.ownType, linked.table, 1);
    table.SetText(0, 1, c.own);
    EXPECT_EQ(table.FindLinkedRecord(0, 1) == 1, c.match) << HxUtf8FromU16(c.own) << " " << HxUtf8FromU16(c.linked);
  }
}

TEST(KvtDbLinks, DeletedLinkedRecordIsSkipped) {
  Linked linked(kFtInteger, 3);
  linked.Row(1, u"7", u"dead");
  linked.Row(3, u"7", u"alive");
  linked.table.SetMultiUser(1);
  auto& states = linked.table.GetMultiUserStates();
  states.resize(4);
  states[3].State = 1;
  KvtDb table;
  LinkTo(table, kFtInteger, linked.table, 1);
  table.SetInt(0, 1, 7);
  EXPECT_EQ(table.FindLinkedRecord(0, 1), 3);
}

TEST(KvtDbLinks, StatusOneAndMissingTablesShowTheKey) {
  auto linked = std::make_unique<Linked>(kFtInteger, 1);
  linked->Row(1, u"7", u"x");
  KvtDb table;
  LinkTo(table, kFtInteger, linked->table, 1);
  table.SetInt(0, 1, 7);
  EXPECT_EQ(table.GetTextString(0, 1, 10), u"x");
  linked.reset();  // the linked table is deleted
  _DBFIELD_DATA d;
  EXPECT_EQ(table.GetData(0, 1, &d, 10), 1);
  EXPECT_EQ(table.GetTextString(0, 1, 10), u"7");
  table.GetField(0)->Link.Status = 1;
  EXPECT_EQ(table.FindLinkedRecord(0, 1), 0);
}

TEST(KvtDbLinks, VirtualLinkTakesTheKeyFromAnotherFieldAndNarrowsBySubKeys) {
  KvtDb linked;
  AddNamed(linked, kFtInteger, u"Key");
  AddNamed(linked, kFtInteger, u"Sub");
  AddNamed(linked, kFtString, u"Value");
  linked.AddRecords(4, -1);
  const int rows[4][2] = {{1, 1}, {2, 1}, {2, 2}, {2, 3}};
  for (int r = 0; r < 4; ++r) {
    linked.SetInt(0, r + 1, rows[r][0]);
    linked.SetInt(1, r + 1, rows[r][1]);
    linked.SetText(2, r + 1, HxU16FromAscii("v" + std::to_string(r + 1)).c_str());
  }
  KvtDb table;
  AddNamed(table, kFtInteger, u"Code");
  AddNamed(table, kFtInteger, u"Part");
  KvtDbField* f = new KvtDbField(kFtString);
  KvtCopyFixedText(f->Name, 256, u"Shown");
  f->Link.Status = 1;
  f->Link.Mode = 1;
  KvtCopyFixedText(f->Link.RefField, 256, u"Code");
  KvtCopyFixedText(f->Link.DbName, 256, linked.GetTitle().c_str());
  KvtCopyFixedText(f->Link.KeyField, 256, u"Key");
  KvtCopyFixedText(f->Link.MapField, 256, u"Value");
  f->LinkKeys[0].InUse = 1;
  KvtCopyFixedText(f->LinkKeys[0].RefField, 256, u"Part");
  KvtCopyFixedText(f->LinkKeys[0].KeyField, 256, u"Sub");
  table.InsertField(f);
  ASSERT_EQ(table.GetFieldLinkMode(2), 2);
  table.AddRecords(1, -1);
  table.SetInt(0, 1, 2);
  table.SetInt(1, 1, 3);
  EXPECT_EQ(table.FindLinkedRecord(2, 1), 4);
  EXPECT_EQ(table.GetTextString(2, 1, 10), u"v4");
  EXPECT_EQ(table.GetTextString(2, 1, 1), u"v4");  // no column: followed at depth 1
}

TEST(KvtDbLinks, StoredKeyOfARealLinkFieldReadsAsItsInteger) {
  Linked linked(kFtInteger, 1);
  linked.Row(1, u"4", u"four");
  KvtDb table;
  LinkTo(table, kFtReal, linked.table, 1);
  EXPECT_EQ(table.GetField(0)->GetValueSize(), 4);
  table.SetText(0, 1, u"4");
  EXPECT_EQ(table.GetTextString(0, 1, 1), u"4");
  EXPECT_EQ(table.GetDispTextString(0, 1, 0), u"4");
  EXPECT_EQ(table.GetTextString(0, 1, 10), u"four");
  EXPECT_EQ(table.GetDouble(0, 1, 1), 4.0);
  EXPECT_EQ(table.CompareRecords(1, 1), 0);
}

// A search through a link that finds several records compares their texts
// joined by blanks, as they show.
TEST(KvtDbLinks, SearchThroughALinkSeesEveryLinkedText) {
  Linked linked(kFtInteger, 4);
  for (int r = 1; r <= 4; ++r) linked.Row(r, r <= 3 ? u"7" : u"1", u"v");
  linked.table.SetText(1, 2, u"five");
  linked.table.SetText(1, 3, u"x");
  linked.table.SetText(1, 4, u"four");
  KvtDb table;
  LinkTo(table, kFtInteger, linked.table, 2);
  table.SetInt(0, 1, 7);
  table.SetInt(0, 2, 1);
  struct Case {
    int code;
    const char16_t* key;
    std::vector<int> hits;
  } cases[] = {{3, u"five", {1}}, {0, u"v five x", {1}}, {0, u"four", {2}}, {13, u"v f.*", {1}}};
  for (const Case& c : cases) {
    std::vector<int> hits;
    EXPECT_EQ(table.SearchRecords(0, c.code, c.key, -1, nullptr, hits, 1), static_cast<int>(c.hits.size()))
        << HxUtf8FromU16(c.key);
    EXPECT_EQ(hits, c.hits) << HxUtf8FromU16(c.key);
  }
}

// A reference field read through its link gives the joined texts too.
TEST(KvtDbLinks, SearchAgainstALinkedReferenceField) {
  Linked linked(kFtString, 3);
  linked.Row(1, u"k", u"a");
  linked.Row(2, u"k", u"b");
  linked.Row(3, u"m", u"c");
  KvtDb table;
  LinkTo(table, kFtString, linked.table, 3);
  AddNamed(table, kFtString, u"Text");
  const char16_t* keys[] = {u"k", u"k", u"m"};
  const char16_t* texts[] = {u"a b", u"a", u"c"};
  for (int r = 1; r <= 3; ++r) {
    table.SetText(0, r, keys[r - 1]);
    table.SetText(1, r, texts[r - 1]);
  }
  std::vector<int> hits;
  EXPECT_EQ(table.SearchRecords(1, 0, nullptr, 0, nullptr, hits, 1), 2);
  EXPECT_EQ(hits, (std::vector<int>{1, 3}));
}
