// Calculation functions that reach beyond the record's own fields: values
// of 1:n links, field lookups by name, key lists, environment expansion
// behind the allow-list, path parts, area codes and names, and map-sheet and
// grid-square neighbours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "../KvtCalcTestTable.h"
#include "../KvtDbTestSupport.h"
#include "db/calc/KvtCalc.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "coord/GyCodeTable.h"
#include "coord/SheetNumber.h"
#include "db/KvtDbFieldType.h"

using namespace calctest;

namespace {

std::string LinksNarrow(const char16_t* s) { return std::string(s, s + std::char_traits<char16_t>::length(s)); }

// A table whose field 0 ("Owner", integer keys) links 1:n to a table of
// owners: key 7 has three records with the values 10, 20 and 30.
struct LinkedOwners {
  KvtDb owners;
  KvtDb table;
  LinkedOwners() {
    owners.SetTitle(u"OwnersOfLinks");
    AddNamed(owners, kFtInteger, u"Key");
    AddNamed(owners, kFtString, u"Value");
    owners.AddRecords(5, -1);
    const char16_t* keys[] = {u"1", u"7", u"7", u"7", u"2"};
    const char16_t* values[] = {u"x", u"10", u"20", u"30", u"y"};
    for (int r = 1; r <= 5; ++r) {
      owners.SetText(0, r, keys[r - 1]);
      owners.SetText(1, r, values[r - 1]);
    }
    auto* f = new KvtDbField(kFtInteger);
    KvtCopyFixedText(f->Name, 256, u"Owner");
    f->Link.Status = 1;
    KvtCopyFixedText(f->Link.DbName, 256, owners.GetTitle().c_str());
    KvtCopyFixedText(f->Link.KeyField, 256, u"Key");
    KvtCopyFixedText(f->Link.MapField, 256, u"Value");
    table.InsertField(f);
    AddNamed(table, kFtString, u"Name");
    table.AddRecords(2, -1);
    table.SetInt(0, 1, 7);
    table.SetInt(0, 2, 5);
    table.SetText(1, 1, u"first");
    table.SetKey(u"Region", u"42 North");
  }
};

Result EvalOn(KvtDb& t, const char16_t* text, int record = 1) {
  const int field = AddCalcField(t, text, kX, kFtString, u"Calc");
  Result r{0, -1, u"(untouched)"};
  r.kind = KvtCalcFieldValue(t, field, record, &r.number, &r.text);
  return r;
}

// One definition evaluated for record 1: its result kind, text and number.
struct LinkRow {
  const char16_t* definition;
  int kind;
  const char16_t* text;
  double number;
};

void ExpectLinkRows(KvtDb& t, std::initializer_list<LinkRow> rows) {
  for (const LinkRow& r : rows) {
    SCOPED_TRACE(LinksNarrow(r.definition));
    const Result v = EvalOn(t, r.definition);
    EXPECT_EQ(v.kind, r.kind);
    EXPECT_EQ(v.text, r.text);
    EXPECT_DOUBLE_EQ(v.number, r.number);
  }
}

}  // namespace

TEST(KvtCalcLinks, LinkedValuesFieldsAndKeys) {
  LinkedOwners o;
  ASSERT_EQ(o.table.GetFieldLinkStatus(0), 2);
  struct Row {
    const char16_t* definition;
    int record;
    int kind;
    const char16_t* text;
    double number;
  } rows[] = {
      {u"{Owner,1,2}", 1, kNum, u"20", 20},
      {u"{Owner,1,9}", 1, kNum, u"", 0},
      {u"{Owner,1,1}", 1, kNum, u"10", 10},
      {u"{Owner,1,2}", 2, kNum, u"", 0},  // key 5 links to nothing
      {u"MultiLink(0, 3)", 1, kText, u"30", 30},
      {u"NumOfMultiLink(0)", 1, kNum, u"3", 3},
      {u"MultiLinkNum('owner')", 1, kText, u"3", 3},
      {u"MultiLinkSum('Owner')", 1, kText, u"60", 60},
      {u"MultiLinkSum('Nobody')", 1, kText, u"0", 0},
      {u"SearchField('NAME')", 1, kText, u"1", 1},
      {u"SearchField('none')", 1, kText, u"-1", -1},
      {u"FieldData(1, 0)", 1, kNum, u"first", 0},
      {u"FieldData(0, 1)", 1, kNum, u"10", 10},
      {u"FieldData(99, 1)", 1, kNum, u"", 0},
      {u"KeyPair('Region')", 1, kText, u"42 North", 42},
      {u"KeyPair('Missing')", 1, kText, u"", 0},
      {u"LayerKeyPair('Region')", 1, kText, u"Region", 0},  // no layer: the entry stays
      {u"$LayerTitle & 'x'", 1, kText, u"x", 0},
      {u"$DID", 1, kText, u"", 0},
      {u"[Owner] + 1", 1, kText, u"11", 11},  // an integer field linked to a text field: a text
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(LinksNarrow(r.definition));
    SCOPED_TRACE(r.record);
    const Result v = EvalOn(o.table, r.definition, r.record);
    EXPECT_EQ(v.kind, r.kind);
    EXPECT_EQ(v.text, r.text);
    EXPECT_DOUBLE_EQ(v.number, r.number);
  }
  o.table.SetTitle(u"Parcels");
  EXPECT_EQ(EvalOn(o.table, u"$DBTitle & '/' & $PrjTitle & $DBPath").text, u"Parcels/");
  // A shared table: the identifier of the record's entry, as text and number;
  // a record without an entry gives "" and 0.
  o.table.SetMultiUser(1);
  TableRecordLogEntry entry;
  entry.State = 1;
  entry.RecordId = 123456789012345;
  o.table.GetMultiUserStates().assign(2, entry);
  const Result shared = EvalOn(o.table, u"$DID", 1);
  EXPECT_EQ(shared.kind, kText);
  EXPECT_EQ(shared.text, u"123456789012345");
  EXPECT_DOUBLE_EQ(shared.number, 123456789012345.0);
  const Result none = EvalOn(o.table, u"$DID", 2);
  EXPECT_EQ(none.text, u"");
  EXPECT_DOUBLE_EQ(none.number, 0);
}

TEST(KvtCalcLinks, PathPartsAndGridSquares) {
  CalcTable c;
  ExpectLinkRows(c.t, {
      {u"filetitle('C:\\\\data\\\\map.nav')", kText, u"map", 0},
      {u"fileext('C:\\\\data\\\\map.nav')", kText, u".nav", 0},
      {u"filedir('C:\\\\data\\\\map.nav')", kText, u"C:\\data\\", 0},
      {u"filename('/srv/maps/map.nav')", kText, u"map.nav", 0},
      {u"FindExe('map.nav')", kText, u"", 0},
      {u"M2CodeRel(533946, 5)", kNum, u"533946", 533946},
      {u"M2CodeRel(533946, 6)", kNum, u"533947", 533947},
      {u"M2CodeRel(533946, 2)", kNum, u"533956", 533956},
      {u"M2CodeRel(533946, 7)", kNum, u"533935", 533935},
      {u"M2CodeRel(53394611, 6)", kNum, u"53394612", 53394612},
      {u"M2CodeRel(53394610, 4)", kNum, u"53394519", 53394519},  // across the 6-digit square's edge
      {u"M2CodeRel(533946111, 9)", kNum, u"533946014", 533946014},
      {u"M2CodeRel(12, 6)", kNum, u"12", 12},
      {u"NumOfPage('a.png')", kText, u"0", 0},
      {u"NumOfPage('')", kText, u"0", 0},
      {u"SearchPath('/etc/hostname')", kText, u"/etc/hostname", 0},
      {u"SearchPath('../x')", kText, u"../x", 0},
      {u"LongPathName('/etc/hostname')", kText, u"", 0},
  });
}

TEST(KvtCalcLinks, EnvStrExpandsListedNamesOnly) {
  ASSERT_NE(std::getenv("PATH"), nullptr);
  setenv("KVT_CALC_LINKS_VAR", "shown", 1);
  CalcTable c;
  EXPECT_EQ(EvalOn(c.t, u"EnvStr('%PATH%')").text, u"%PATH%");
  EXPECT_EQ(EvalOn(c.t, u"EnvStr('100% of %KVT_CALC_LINKS_VAR%')").text, u"100% of %KVT_CALC_LINKS_VAR%");
  {
    KvtDbSettingsScope settings("[SystemEnvMgr]\nCalcEnvNames=KVT_CALC_LINKS_VAR, KVT_CALC_LINKS_UNSET\n");
    CalcTable listed;
    const Result v = EvalOn(listed.t, u"EnvStr('<%KVT_CALC_LINKS_VAR%>%PATH%%KVT_CALC_LINKS_UNSET%%')");
    EXPECT_EQ(v.kind, kText);
    EXPECT_EQ(v.text, u"<shown>%PATH%%KVT_CALC_LINKS_UNSET%%");
  }
  unsetenv("KVT_CALC_LINKS_VAR");
}

TEST(KvtCalcLinks, SheetNeighbours) {
  CalcTable c;
  const Result same = EvalOn(c.t, u"DmCodeRel('09LD162', 5)");
  EXPECT_EQ(same.kind, kText);
  SheetRect r{};
  int zone = 0, scale = 0;
  ASSERT_EQ(ParseSheetNumber(same.text.c_str(), r, &zone, &scale), 1);
  EXPECT_EQ(r.west, -14000);
  EXPECT_EQ(r.south, -34500);
  EXPECT_EQ(zone, 9);
  EXPECT_EQ(scale, 2500);
  struct Row {
    int position;
    int west, south;
  } rows[] = {{6, -12000, -34500}, {4, -16000, -34500}, {2, -14000, -33000}, {8, -14000, -36000},
              {9, -12000, -36000}, {1, -16000, -33000}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.position);
    const std::u16string definition = u"DmCodeRel('09LD162', " + std::u16string(1, char16_t(u'0' + row.position)) + u")";
    const Result v = EvalOn(c.t, definition.c_str());
    ASSERT_EQ(ParseSheetNumber(v.text.c_str(), r, &zone, &scale), 1);
    EXPECT_EQ(r.west, row.west);
    EXPECT_EQ(r.south, row.south);
    EXPECT_EQ(scale, 2500);
  }
  const Result bad = EvalOn(c.t, u"DmCodeRel('nonsense', 6)");
  EXPECT_EQ(bad.text, u"nonsense");
}

// Area codes and names of the shipped municipality list: names of codes,
// codes of names (with or without their prefecture), wards to their
// designated city; unknown codes and names give the empty text and 0.
TEST(KvtCalcLinks, MunicipalityNamesAndCodes) {
  ASSERT_EQ(LoadGyCodeTable(u""), 1);
  CalcTable c;
  ExpectLinkRows(c.t, {
      {u"GyName(13101)", kText, u"千代田区", 13101},  // the number part stays the code
      {u"GyName(1202)", kText, u"函館市", 1202},
      {u"GyName(13)", kText, u"東京都", 13},
      {u"GyName(13100.6)", kText, u"千代田区", 13100.6},  // the code is rounded
      {u"GyName(99999) & '|'", kText, u"|", 99999},
      {u"GyName(0) & '|'", kText, u"|", 0},
      {u"GyName(40132)", kText, u"博多区", 40132},
      {u"GyName(GyCodeX(40132))", kText, u"福岡市", 40130},
      // A text argument makes the result a text (the kind is sticky).
      {u"GyCode('北海道函館市')", kText, u"1202", 1202},
      {u"GyCode('福岡市博多区')", kText, u"40132", 40132},
      {u"GyCode('沖縄県')", kText, u"47", 47},
      {u"GyCode('熊本市')", kText, u"43100", 43100},
      {u"GyCode('どこでもない町')", kText, u"0", 0},
      {u"GyCode('')", kText, u"0", 0},
      {u"GyCodeX(14104)", kNum, u"14100", 14100},  // a ward of Yokohama
      {u"GyCodeX(14100)", kNum, u"14100", 14100},
      {u"GyCodeX(13101)", kNum, u"13101", 13101},  // Tokyo's wards belong to no designated city
      {u"GyCodeX(1202)", kNum, u"1202", 1202},
      {u"GyName(GyCode('沖縄県那覇市'))", kText, u"那覇市", 47201},
  });
}
