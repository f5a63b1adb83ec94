// Fields of a table: lookup, types through links, renumbering of TextAttrib
// references when fields are deleted or moved, conversion of values when a
// field changes, refresh rules, link resolution and the loop guard.
#include <gtest/gtest.h>

#include <cstring>

#include "KvtDbTestSupport.h"
#include "db/KvtChartDef.h"
#include "db/KvtDbFieldType.h"
#include "db/edit/KvtDbFieldEdit.h"
#include "db/link/KvtDbRefresh.h"

namespace {

// A table with a TextAttrib field (index 0) and `n` Integer fields named F1...
void TableWithTextAttrib(KvtDb& table, int n) {
  AddNamed(table, kFtTextAttrib, u"Attr");
  for (int i = 1; i <= n; ++i) AddNamed(table, kFtInteger, HxU16FromAscii("F" + std::to_string(i)).c_str());
  table.AddRecords(1, -1);
}

void SetAttribRef(KvtDb& table, int record, int ref, int field = 0) {
  uint8_t value[kTextAttribSize] = {};
  RecPut<int32_t>(value, 0, kTextAttribSize);
  RecPut<int32_t>(value, 8, ref);
  table.SetRawValue(field, record, value, 0);
}

int AttribRef(KvtDb& table, int record, int field = 0) {
  return RecGet<int32_t>(table.GetRawValue(field, record, 0), 8);
}

// Links field `field` of `from` to table `to` (key field and map field by name).
void LinkField(KvtDbField& f, KvtDb& to, const char16_t* key, const char16_t* map) {
  f.Link.Status = 1;
  KvtCopyFixedText(f.Link.DbName, 256, to.GetTitle().c_str());
  KvtCopyFixedText(f.Link.KeyField, 256, key);
  KvtCopyFixedText(f.Link.MapField, 256, map);
}

}  // namespace

TEST(KvtDbFields, FindFieldIgnoresAsciiCaseAndTakesTheFirst) {
  KvtDb table;
  AddNamed(table, kFtString, u"Name");
  AddNamed(table, kFtString, u"NAME");
  EXPECT_EQ(table.FindField(u"name"), 0);
  EXPECT_EQ(table.FindField(u"missing"), -1);
  EXPECT_EQ(table.FindField(nullptr), -1);
  EXPECT_EQ(table.GetFieldName(5), nullptr);
  EXPECT_EQ(table.SetFieldName(0, nullptr), 0);
}

TEST(KvtDbFields, FieldTypeExKeepsTheCodesOfTextRealAndBoolKinds) {
  KvtDb table;
  const struct {
    int type, expected;
  } cases[] = {{kFtDateTime, 23}, {kFtNumeric, 9}, {kFtIntegerZeroForward, 1}, {kFtEnum, 1}, {kFtMask, 14},
               {kFtDegree, 6},    {kFtInteger64, 3}};
  for (const auto& c : cases) {
    AddNamed(table, c.type, u"X");
    EXPECT_EQ(table.GetFieldTypeEx(table.GetFieldCount() - 1), c.expected) << c.type;
  }
}

TEST(KvtDbFields, DeletingFieldsRenumbersTextAttribReferences) {
  KvtDb table;
  TableWithTextAttrib(table, 4);
  SetAttribRef(table, 1, 3);
  SetAttribRef(table, -1, 4);
  EXPECT_EQ(table.DeleteField(3), 1);  // references to 3 go to 2, higher ones one lower
  EXPECT_EQ(AttribRef(table, 1), 2);
  EXPECT_EQ(AttribRef(table, -1), 3);

  KvtDb other;
  TableWithTextAttrib(other, 2);
  SetAttribRef(other, 1, 0);
  other.AddField(kFtInteger, 0, 16);
  MoveField(other, 0, 3);  // the TextAttrib field moves to index 1
  EXPECT_EQ(other.GetField(1)->Type, kFtTextAttrib);
  other.DeleteField(0);
  EXPECT_EQ(AttribRef(other, 1), 0);
}

TEST(KvtDbFields, DeletingFieldZeroMapsItsReferencesToMinusOne) {
  KvtDb table;
  TableWithTextAttrib(table, 2);
  MoveField(table, 2, 0);  // order F1, F2, Attr
  SetAttribRef(table, 1, 0, 2);
  table.DeleteField(0);
  EXPECT_EQ(AttribRef(table, 1, 1), -1);
}

TEST(KvtDbFields, MovingFieldOneToThreeOfFive) {
  KvtDb table;
  TableWithTextAttrib(table, 4);  // Attr F1 F2 F3 F4
  const char16_t* before[5];
  for (int i = 0; i < 5; ++i) before[i] = table.GetField(i)->Name;
  SetAttribRef(table, 1, 1);
  KvtDbField* moved[5];
  for (int i = 0; i < 5; ++i) moved[i] = table.GetField(i);
  ASSERT_EQ(MoveField(table, 3, 1), 1);
  EXPECT_EQ(table.GetField(0), moved[0]);
  EXPECT_EQ(table.GetField(1), moved[2]);
  EXPECT_EQ(table.GetField(2), moved[3]);
  EXPECT_EQ(table.GetField(3), moved[1]);
  EXPECT_EQ(table.GetField(4), moved[4]);
  EXPECT_EQ(AttribRef(table, 1), 3);
  EXPECT_EQ(MoveField(table, 2, 2), 0);
  (void)before;
}

TEST(KvtDbFields, IntegerBecomesStringWithItsTexts) {
  KvtDb table;
  AddNamed(table, kFtInteger, u"N");
  table.AddRecords(3, -1);
  table.SetInt(0, 1, 42);
  table.SetInt(0, 3, -7);
  table.SetInt(0, -16, 5);
  KvtDbField def(*table.GetField(0));
  def.Init(kFtString);
  KvtCopyFixedText(def.Name, 256, u"N");
  ASSERT_EQ(table.ChangeField(0, &def, nullptr), 1);
  EXPECT_EQ(table.GetFieldCount(), 1);
  EXPECT_EQ(table.GetField(0)->Type, kFtString);
  EXPECT_EQ(table.GetTextString(0, 1), u"42");
  EXPECT_EQ(table.GetTextString(0, 2), u"0");
  EXPECT_EQ(table.GetTextString(0, 3), u"-7");
  EXPECT_EQ(table.GetTextString(0, -16), u"5");
}

TEST(KvtDbFields, ChangingAlignmentKeepsTheColumnAndPool) {
  KvtDb table;
  AddNamed(table, kFtString, u"S");
  table.AddRecords(2, -1);
  table.SetText(0, 2, u"kept");
  const StringPool* pool = table.GetField(0)->Strings.get();
  KvtDbField def(*table.GetField(0));
  def.Align = 2;
  ASSERT_EQ(table.ChangeField(0, &def, nullptr), 1);
  EXPECT_EQ(table.GetField(0)->Align, 2);
  EXPECT_EQ(table.GetField(0)->Strings.get(), pool);
  EXPECT_EQ(table.GetTextString(0, 2), u"kept");
}

TEST(KvtDbFields, AutoNumberFlagDisappearsOnOtherTypes) {
  KvtDb table;
  for (int type : {kFtString, kFtNumeric, kFtColor, kFtInteger}) {
    KvtDbField* def = new KvtDbField(type);
    def->AutoNumber = 1;
    table.InsertField(def);
  }
  EXPECT_EQ(table.GetField(0)->AutoNumber, 0);
  EXPECT_EQ(table.GetField(1)->AutoNumber, 0);
  EXPECT_EQ(table.GetField(2)->AutoNumber, 0);
  EXPECT_EQ(table.GetField(3)->AutoNumber, 1);
}

TEST(KvtDbFields, NewAutoNumberFieldNumbersRowsWithTheirNumbers) {
  KvtDb table;
  AddNamed(table, kFtString, u"S");
  table.AddRecords(3, -1);
  KvtDbField* def = new KvtDbField(kFtReal);
  def->AutoNumber = 1;
  table.InsertField(def);
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(table.GetDouble(1, r), r);
}

TEST(KvtDbFields, DuplicateFieldCopiesValuesAndMoves) {
  KvtDb table;
  AddNamed(table, kFtInteger, u"A");
  AddNamed(table, kFtString, u"B");
  table.AddRecords(2, -1);
  table.SetText(1, 2, u"two");
  ASSERT_EQ(DuplicateField(table, 0, 1), 1);
  EXPECT_EQ(table.GetFieldCount(), 3);
  EXPECT_EQ(table.GetTextString(0, 2), u"two");
  EXPECT_EQ(table.GetTextString(2, 2), u"two");
}

TEST(KvtDbFields, CheckFieldNamesSortsFindings) {
  KvtDb table;
  for (const char16_t* name : {u"a b", u"x-y", u"Dup", u"dup", u"Same", u"Same", u"", u"全角名"})
    AddNamed(table, kFtString, name);
  int counts[5];
  std::u16string texts[5];
  EXPECT_EQ(table.CheckFieldNames(counts, texts), 5);
  EXPECT_EQ(counts[0], 1);  // repeated
  EXPECT_EQ(counts[1], 1);  // repeated apart from case
  EXPECT_EQ(counts[2], 1);  // space
  EXPECT_EQ(counts[3], 1);  // symbol
  EXPECT_EQ(counts[4], 1);  // empty
  EXPECT_EQ(texts[0], u"    Same");
  EXPECT_EQ(texts[1], u"    Dup");
  EXPECT_EQ(texts[4], u"     \u3000(7)");
}

TEST(KvtDbFields, ListFieldsHonoursLevelsAndHideFlags) {
  KvtDb table;
  AddNamed(table, kFtString, u"A");
  AddNamed(table, kFtString, u"B");
  AddNamed(table, kFtString, u"C");
  table.GetField(1)->Hide[2] = 1;
  table.GetField(2)->Hide[2] = 1;
  table.GetField(2)->SearchKey = 1;
  table.GetField(0)->AccessLevel[0] = 5;
  std::vector<int> list;
  EXPECT_EQ(table.ListFields(2, list, 0, 0), 1);
  EXPECT_EQ(list, std::vector<int>({2}));
  EXPECT_EQ(table.ListFields(2, list, 9, 0), 2);
  EXPECT_EQ(table.ListFields(2, list, 9, 2), 1);  // the search key is dropped
  EXPECT_EQ(table.GetField(2)->SearchKey, 0);
  EXPECT_EQ(table.ListFields(0, list, 9, 0), 3);
}

TEST(KvtDbFields, LinkResolvesAgainstAnotherTable) {
  KvtDb owners;
  AddNamed(owners, kFtInteger, u"Code");
  AddNamed(owners, kFtString, u"Owner");
  owners.AddRecords(2, -1);
  owners.SetInt(0, 1, 7);
  owners.SetText(1, 1, u"Tanaka");
  owners.SetInt(0, 2, 8);
  owners.SetText(1, 2, u"Suzuki");

  KvtDb parcels;
  const int key = AddNamed(parcels, kFtInteger, u"OwnerCode");
  LinkField(*parcels.GetField(key), owners, u"Code", u"Owner");
  RefreshField(parcels, key);
  EXPECT_EQ(parcels.GetFieldLinkStatus(key), 2);
  EXPECT_EQ(parcels.GetFieldType(key, 0, 10), kFtString);
  EXPECT_EQ(parcels.GetFieldType(key, 0, 1), kFtInteger);
  parcels.AddRecords(1, -1);
  parcels.SetInt(key, 1, 8);
  EXPECT_EQ(parcels.GetTextString(key, 1, 10), u"Suzuki");
  EXPECT_EQ(parcels.GetTextString(key, 1, 1), u"8");
}

TEST(KvtDbFields, ChartRefreshResolvesItsValueFieldsByName) {
  KvtDb table;
  AddNamed(table, kFtInteger, u"Rice");
  AddNamed(table, kFtInteger, u"Wheat");
  const int chartField = AddNamed(table, kFtChart, u"Crops");
  KvtChartDef def;
  def.ChartKind = KvtChartDef::kPie;
  def.m_strFieldName.Add(u"Wheat");
  def.m_strFieldName.Add(u"Rice");
  def.m_Colors.Add(0xFF0000FFu);
  def.m_Colors.Add(0xFF00FF00u);
  ASSERT_EQ(def.IsValid(), 1);  // names and colours, no indexes yet
  table.GetField(chartField)->SetChartDef(&def);
  RefreshField(table, chartField);
  const KvtChartDef* resolved = table.GetField(chartField)->GetChartDef();
  ASSERT_NE(resolved, nullptr);
  EXPECT_EQ(resolved->IsValid(), 2);
  ASSERT_EQ(resolved->m_nFieldIndex.GetSize(), 2);
  EXPECT_EQ(resolved->m_nFieldIndex[0], 1);
  EXPECT_EQ(resolved->m_nFieldIndex[1], 0);
}

TEST(KvtDbFields, LinkWithAMissingKeyFieldStaysUnresolved) {
  KvtDb owners;
  AddNamed(owners, kFtString, u"Owner");
  KvtDb parcels;
  AddNamed(parcels, kFtInteger, u"OwnerCode");
  LinkField(*parcels.GetField(0), owners, u"Code", u"Owner");
  EXPECT_EQ(LinkToTable(parcels, &owners, 0), 0);
  EXPECT_EQ(parcels.GetFieldLinkStatus(0), 1);
  EXPECT_EQ(LinkToTable(parcels, nullptr, 0), 0);
  EXPECT_EQ(parcels.GetField(0)->Link.DbId, 0);
}

TEST(KvtDbFields, TablesLinkedToEachOtherStopAtTheSecondVisit) {
  KvtDb a, b;
  AddNamed(a, kFtInteger, u"K");
  AddNamed(b, kFtInteger, u"K");
  LinkField(*a.GetField(0), b, u"K", u"K");
  LinkField(*b.GetField(0), a, u"K", u"K");
  RefreshField(a, 0);
  RefreshField(b, 0);
  ASSERT_EQ(a.GetFieldLinkStatus(0), 2);
  ASSERT_EQ(b.GetFieldLinkStatus(0), 2);
  a.AddRecords(1, -1);
  b.AddRecords(1, -1);
  a.SetInt(0, 1, 3);
  b.SetInt(0, 1, 3);
  _DBFIELD_DATA d;
  EXPECT_GE(a.GetData(0, 1, &d, 10), 1);
  EXPECT_EQ(a.GetInt(0, 1, 10), 3);
  EXPECT_GE(a.GetFieldType(0, 1, 10), 0);
}

TEST(KvtDbFields, CopyFieldValuesWritesIntoTextAttribParts) {
  KvtDb table;
  AddNamed(table, kFtTextAttrib, u"Attr");
  AddNamed(table, kFtColor, u"Colour");
  AddNamed(table, kFtInteger, u"I");
  AddNamed(table, kFtReal, u"R");
  table.AddRecords(2, -1);
  SetAttribRef(table, 1, 0);
  SetAttribRef(table, 2, 0);
  table.SetInt(1, 1, 0x00FF8000);
  ASSERT_EQ(CopyFieldValues(table, 0, 1, 0), 1);
  EXPECT_EQ(RecGet<uint32_t>(table.GetRawValue(0, 1, 0), 124), 0x00FF8000u);
  table.SetDouble(3, 2, 2.5);
  ASSERT_EQ(CopyFieldValues(table, 2, 3, 0), 1);  // by text: 2.5 rounds to 3
  EXPECT_EQ(table.GetInt(2, 2), 3);
}
