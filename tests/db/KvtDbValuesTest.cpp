// Reading cells: formula and rank fields through the services, computed
// text sizes, cell references, display texts, comparison of values and
// distinct values, and the small table helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "KvtDbTestSupport.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbServices.h"
#include "util/EngineServices.h"
#include "db/search/KvtDbDistinctValues.h"

namespace {

// Formulas answer the text or number set here; ranks answer the record.
class FakeCalc : public KvtDbServices {
public:
  // The tests change these values between reads, so a result remembered from an earlier read would
  // show up as a wrong answer.
  std::u16string text;
  double number = 0.0;
  // Both results are filled in on a call; this value tells the table which of them to use.
  int kind = kDbCalcText;
  int CalcFieldValue(KvtDb&, int, int, double* n, std::u16string* t) override {
    *n = number;
    *t = text;
    return kind;
  }
  // Ten times the record number makes an answer for the wrong record visible.
  int GetRankValue(KvtDb&, int, int record) override { return record * 10; }
};

// The calc member is declared before the scope, so it is destroyed after it and the installed
// pointer does not outlive its target.
struct CalcScope {
  FakeCalc calc;
  EngineServicesScope scope;
  CalcScope() { scope.Set(&EngineServices::Db, &calc); }
};

// CalcKind is set before the field is inserted, so the table receives it as a calculated field
// from the start.
int AddCalc(KvtDb& table, int type, int kind) {
  KvtDbField* f = new KvtDbField(type);
  f->CalcKind = kind;
  table.InsertField(f);
  return table.GetFieldCount() - 1;
}

}  // namespace

TEST(KvtDbValues, CalculatedFieldsConvertTheirResult) {
  CalcScope scope;
  KvtDb table;
  const int i = AddCalc(table, kFtInteger, 1);
  const int c = AddCalc(table, kFtColor, 1);
  const int s = AddCalc(table, kFtString, 3);
  table.AddRecords(1, -1);
  // A calculated field keeps no bytes per record, which is also why SetText at the end of this
  // test answers 0.
  EXPECT_EQ(table.GetField(i)->GetValueSize(), 0);
  scope.calc.text = u"7.5";
  // Text is converted to a number and rounded, not cut off: 7.5 reads as 8.
  EXPECT_EQ(table.GetInt(i, 1), 8);
  scope.calc.text = u"RGB(1,2,3)";
  // Red is in the lowest byte, so RGB(1,2,3) is 0x030201.
  EXPECT_EQ(table.GetColor(c, 1), 0x030201u);
  scope.calc.kind = kDbCalcNumber;
  scope.calc.number = 0.0;
  // A number shown as text has no padding or trailing zeros, and zero is "0", not an empty text.
  EXPECT_EQ(table.GetTextString(s, 1), u"0");
  scope.calc.number = 2.25;
  EXPECT_EQ(table.GetTextString(s, 1), u"2.25");
  EXPECT_EQ(table.SetText(i, 1, u"3"), 0);  // no column, nothing to set
}

TEST(KvtDbValues, ComputedValuesOutliveLaterReads) {
  CalcScope scope;
  KvtDb table;
  const int s = AddCalc(table, kFtString, 1);
  table.AddRecords(1, -1);
  scope.calc.text = u"first";
  _DBFIELD_DATA first;
  table.GetData(s, 1, &first, 1);
  scope.calc.text = u"second";
  // 300 reads are more than the 256 slots at which KvtDbCalcRingFrom stops, so storage that reused
  // its slots in turn would have overwritten the first value by now.
  for (int k = 0; k < 300; ++k) {
    _DBFIELD_DATA other;
    table.GetData(s, 1, &other, 1);
  }
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(first.pValue)), u"first");
  // The search reads a cell's text as a view: a computed cell's view stays
  // readable after the read (the value the read made is gone by then).
  std::vector<char16_t> buffer(64);
  std::u16string_view view;
  ASSERT_EQ(table.GetTextViewEx(s, 1, buffer.data(), 64, 1, &view), 1);
  EXPECT_EQ(view, u"second");
  EXPECT_EQ(table.GetTextString(s, 1), u"second");
}

TEST(KvtDbValues, WithoutServicesFormulasReadAsZero) {
  KvtDb table;
  const int r = AddCalc(table, kFtReal, 1);
  table.AddRecords(1, -1);
  // A missing service is no error for the reader: the cell simply reads as zero.
  EXPECT_EQ(table.GetDouble(r, 1), 0.0);
}

TEST(KvtDbValues, RankFieldsAnswerTheServiceRank) {
  CalcScope scope;
  KvtDb table;
  const int r = AddCalc(table, kFtInteger, 2);
  table.AddRecords(2, -1);
  EXPECT_EQ(table.IsCalcField(r), 1);
  EXPECT_EQ(table.GetInt(r, 2), 20);
}

TEST(KvtDbValues, CalcTextSettingsFollowTheirRules) {
  // The text length is kept between 128 and 16384, and 1023 is raised to 1024. The slot count is
  // kept between 1 and 256, so a setting of 0 still leaves one slot.
  EXPECT_EQ(KvtDbCalcRingFrom(50, 64).nTextLength, 128);
  EXPECT_EQ(KvtDbCalcRingFrom(20000, 64).nTextLength, 16384);
  EXPECT_EQ(KvtDbCalcRingFrom(1023, 64).nTextLength, 1024);
  EXPECT_EQ(KvtDbCalcRingFrom(1023, 300).nSlots, 256);
  EXPECT_EQ(KvtDbCalcRingFrom(1023, 0).nSlots, 1);
}

TEST(KvtDbValues, TextSizeReadsAsItsFirstSize) {
  KvtDb table;
  AddNamed(table, kFtTextSize, u"T");
  table.AddRecords(1, -1);
  uint8_t value[kTextSizeSize] = {};
  // The value starts with its own size as an int, and the first text size is the double at offset
  // 16, which is what GetDouble answers.
  RecPut<int32_t>(value, 0, kTextSizeSize);
  RecPut<double>(value, 16, 4.5);
  table.SetRawValue(0, 1, value);
  EXPECT_EQ(table.GetDouble(0, 1), 4.5);
}

TEST(KvtDbValues, NullIntegerShowsEmptyButReadsZero) {
  KvtDb table;
  KvtDbField* f = new KvtDbField(kFtInteger);
  f->Nullable = 1;
  table.InsertField(f);
  table.AddRecords(1, -1);
  // Empty text makes the nullable cell null. The text reads can show that, but GetInt answers 0,
  // the same as for a stored zero.
  table.SetText(0, 1, u"");
  EXPECT_EQ(table.GetTextString(0, 1), u"");
  EXPECT_EQ(table.GetDispTextString(0, 1), u"");
  EXPECT_EQ(table.GetInt(0, 1), 0);
}

TEST(KvtDbValues, ParseRgbTextForms) {
  for (const char16_t* text : {u"RGB(255,128,0)", u"255:128:0", u"255,128,0"}) {
    // Starts at a value that is not expected, so a parser that succeeds without writing the color
    // fails the test.
    COLORREF c = 1;
    EXPECT_EQ(ParseRgbText(text, &c), 1);
    EXPECT_EQ(c, 0x0080FFu);
  }
  COLORREF c = 1;
  EXPECT_EQ(ParseRgbText(u"1,2", &c), 0);
  // A refused text still writes the output: the color is set to 0, so only the return value tells
  // failure from black.
  EXPECT_EQ(c, 0u);
}

TEST(KvtDbValues, CompareValuesByType) {
  const double nan = std::nan(""), five = 5.0;
  EXPECT_EQ(KvtDb::CompareValues(&nan, &nan, kFtReal), 0);
  // NaN compares as equal to any number here, so a result of 0 does not prove that two reals are
  // the same.
  EXPECT_EQ(KvtDb::CompareValues(&nan, &five, kFtReal), 0);
  const uint8_t b200 = 200, b1 = 1;
  // The byte 200 ranks below 1, as it does when read as signed, where it is -56.
  EXPECT_EQ(KvtDb::CompareValues(&b200, &b1, kFtBool), -1);
  uint8_t fontA[kFontFaceSize] = {}, fontB[kFontFaceSize] = {};
  RecPut<int32_t>(fontA, 0, kFontFaceSize);
  EXPECT_EQ(KvtDb::CompareValues(fontA, fontB, kFtFontFace), 1);
  EXPECT_EQ(KvtDb::CompareValues(fontB, fontB, kFtFontFace), 0);
  // -2 means that no comparison was possible, for a null value or a type without an order. Callers
  // must keep it apart from -1, which means less.
  EXPECT_EQ(KvtDb::CompareValues(nullptr, &five, kFtReal), -2);
  EXPECT_EQ(KvtDb::CompareValues(&b1, &b1, kFtTextAlign), -2);
  // The lower 32 bits of this number are all zero, so a comparison cut to 32 bits would put 3
  // above it.
  const int64_t big = int64_t{1} << 40, small = 3;
  EXPECT_EQ(KvtDb::CompareValues(&small, &big, kFtInteger64), -1);
  EXPECT_EQ(KvtDb::CompareValues(u"a", u"b", kFtString), -1);
}

TEST(KvtDbValues, DistinctValuesSortByNumberOrText) {
  KvtDb table;
  AddNamed(table, kFtInteger, u"I");
  AddNamed(table, kFtString, u"S");
  table.AddRecords(4, -1);
  // Chosen so that the two orders differ: by number 9, 10, 100, but as text 10, 100, 9. The
  // repeated 9 counts once.
  const char16_t* numbers[] = {u"10", u"9", u"100", u"9"};
  const char16_t* texts[] = {u"pear", u"apple", u"fig", u"apple"};
  for (int r = 1; r <= 4; ++r) {
    table.SetText(0, r, numbers[r - 1]);
    table.SetText(1, r, texts[r - 1]);
  }
  std::vector<std::u16string> out;
  EXPECT_EQ(KvtDbGetDistinctValues(table, 0, 0, &out, 10, nullptr), 3);
  EXPECT_EQ(out, std::vector<std::u16string>({u"9", u"10", u"100"}));
  EXPECT_EQ(KvtDbGetDistinctValues(table, 1, 1, &out, 10, nullptr), 3);
  EXPECT_EQ(out, std::vector<std::u16string>({u"apple", u"fig", u"pear"}));
  out.assign(1, u"kept");
  // Three distinct values do not fit a limit of 2. The answer is then 0 and the output list is
  // left as it was, not partly filled.
  EXPECT_EQ(KvtDbGetDistinctValues(table, 0, 0, &out, 2, nullptr), 0);
  EXPECT_EQ(out, std::vector<std::u16string>({u"kept"}));
}

TEST(KvtDbValues, MenuFieldsSkipHiddenOnes) {
  KvtDb table;
  AddNamed(table, kFtString, u"A");
  AddNamed(table, kFtString, u"B");
  AddNamed(table, kFtString, u"C");
  // This flag takes field A out of the menu, so B and C move up to menu positions 0 and 1. Hidden
  // fields and positions past the end answer -1.
  table.GetField(0)->Hide[2] = 1;
  EXPECT_EQ(table.CountMenuFields(), 2);
  EXPECT_EQ(table.MenuFieldToIndex(0), 1);
  EXPECT_EQ(table.MenuFieldToIndex(2), -1);
  EXPECT_EQ(table.IndexToMenuField(2), 1);
  EXPECT_EQ(table.IndexToMenuField(0), -1);
}

TEST(KvtDbValues, ReplaceDashColon) {
  // The text is changed in place, so it has to be an array and not a pointer to a literal. The
  // space is kept; only dashes and colons become underscores.
  char16_t text[] = u"2024-01-01 12:30";
  EXPECT_EQ(ReplaceDashColon(text), 1);
  EXPECT_EQ(std::u16string(text), u"2024_01_01 12_30");
  char16_t letters[] = u"abc";
  EXPECT_EQ(ReplaceDashColon(letters), 0);
  EXPECT_EQ(ReplaceDashColon(nullptr), 0);
}

TEST(KvtDbValues, KeyTextJoinsIgcFields) {
  KvtDb table;
  AddNamed(table, kFtString, u"A");
  AddNamed(table, kFtInteger, u"B");
  AddNamed(table, kFtString, u"C");
  // Only A and B are marked, so C adds nothing to the key. The parts follow each other without a
  // separator, giving K12 from K and 12.
  table.GetField(0)->Flags |= kFieldIgc;
  table.GetField(1)->Flags |= kFieldIgc;
  table.AddRecords(1, -1);
  table.SetText(0, 1, u"K");
  table.SetInt(1, 1, 12);
  char16_t buffer[16];
  EXPECT_EQ(table.GetKeyText(1, buffer, 16), 1);
  EXPECT_EQ(std::u16string(buffer), u"K12");
}

TEST(KvtDbValues, CopyLiveKeepsOnlyLiveRecords) {
  KvtDb table;
  AddNamed(table, kFtInteger, u"N");
  table.AddRecords(3, -1);
  for (int r = 1; r <= 3; ++r) table.SetInt(0, r, r);
  // The caller owns the copy. No layer is set here, so all three records are kept along with the
  // title.
  std::unique_ptr<KvtDb> copy(table.CopyLive());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetRecordCount(), 3);
  EXPECT_EQ(copy->GetInt(0, 3), 3);
  EXPECT_EQ(copy->GetTitle(), table.GetTitle());
}

TEST(KvtDbValues, NestedTableOfAnEmptyCellIsRefused) {
  KvtDb table;
  AddNamed(table, kFtDbInDb, u"Sub");
  table.AddRecords(1, -1);
  EXPECT_EQ(table.OpenNestedTable(0, 1, 1), nullptr);
  // A table that was not opened from a cell answers 0, which differs from the negative codes for a
  // parent cell that cannot be used.
  EXPECT_EQ(table.WriteBackToParent(), 0);
  KvtDb orphan;
  KvtDbParentCell cell;
  // No table is found under this parent ID, which gives -1.
  KvtDb::InitParentCell(cell, -5, 0, 1, nullptr);
  orphan.SetParentCell(cell);
  EXPECT_EQ(orphan.WriteBackToParent(), -1);
}

// A table opened from a cell goes back into that cell only while the cell
// still holds what it was opened from; the parent is marked modified and the
// kept digest follows the new bytes, so a second write-back goes through too.
TEST(KvtDbValues, NestedTableGoesBackIntoItsUnchangedCell) {
  KvtDb inner;
  AddNamed(inner, kFtInteger, u"N");
  inner.AddRecords(2, -1);
  inner.SetInt(0, 1, 7);
  KvtDb parent;
  AddNamed(parent, kFtDbInDb, u"Sub");
  // This text field is there for the last part of the test, which needs a parent cell of the wrong
  // type.
  AddNamed(parent, kFtString, u"Name");
  parent.AddRecords(1, -1);
  parent.SetText(1, 1, u"x");
  const std::vector<uint8_t> image = KvtDbWrapTableImage(&inner);
  ASSERT_FALSE(image.empty());
  ASSERT_TRUE(parent.SetBlobBytes(0, 1, image.data(), static_cast<int>(image.size())));
  // Filling the cell has marked the parent as modified. Clearing the flag lets the check below
  // prove that the write-back sets it.
  parent.ClearModified();

  std::unique_ptr<KvtDb> opened(parent.OpenNestedTable(0, 1, 1));
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->IsNestedTable(), 1);
  EXPECT_EQ(opened->GetInt(0, 1), 7);
  opened->SetInt(0, 2, 42);
  EXPECT_EQ(opened->WriteBackToParent(), 1);
  EXPECT_TRUE(parent.IsModified());
  // Opening the cell again reads the stored bytes, so 42 must have reached the parent and not just
  // the opened table.
  std::unique_ptr<KvtDb> again(parent.OpenNestedTable(0, 1, 1));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->GetInt(0, 2), 42);
  opened->SetInt(0, 1, 8);
  EXPECT_EQ(opened->WriteBackToParent(), 1);  // the digest followed the first write-back

  // The cell changed behind the opened table: refused, the cell keeps its bytes.
  again->SetInt(0, 1, 99);
  // This table was opened before the second write-back, so its digest belongs to the older bytes
  // and -5 is answered. The cell keeps the 8 from that write-back, not the 99.
  EXPECT_EQ(again->WriteBackToParent(), -5);
  std::unique_ptr<KvtDb> now(parent.OpenNestedTable(0, 1, 1));
  ASSERT_TRUE(now);
  EXPECT_EQ(now->GetInt(0, 1), 8);

  // A parent cell that is no nested-table field.
  struct Case {
    // Field 1 is a string field, which gives -3. Record 5 lies beyond the parent's single record,
    // which gives -2.
    int field, record, result;
  } cases[] = {{1, 1, -3}, {0, 5, -2}};
  for (const Case& c : cases) {
    KvtDb stray;
    KvtDbParentCell cell;
    KvtDb::InitParentCell(cell, parent.GetId(), c.field, c.record, nullptr);
    stray.SetParentCell(cell);
    EXPECT_EQ(stray.WriteBackToParent(), c.result) << c.field << " " << c.record;
  }
}
