// Setting cells: SetText per storage class, the number setters, raw bytes
// and union propagation, blobs and the packed record block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "db/KvtDbFakeOwner.h"
#include "db/KvtDbTestSupport.h"
#include "db/KvtDbFieldType.h"
#include "db/edit/KvtDbUndo.h"

namespace {

// A table with one nullable field of the given type and two records. The helpers work on record 1
// of that field, and tests that need other calls go through table with field 0.
struct Cell {
  KvtDb table;
  int field = 0;
  explicit Cell(int type) {
    KvtDbField* f = new KvtDbField(type);
    // Set before the field is inserted, so that empty texts can be stored as null where the type
    // allows it.
    f->Nullable = 1;
    table.InsertField(f);
    table.AddRecords(2, -1);
  }
  // Points at the stored cell itself, which lets tests check the layout in bytes and not just what
  // the getters make of it.
  const void* Raw() { return table.GetRawValue(field, 1, 0); }
  int Set(const char16_t* text) { return table.SetText(field, 1, text, 0); }
};

}  // namespace

TEST(KvtDbSetText, IntegersRoundHalfAwayAndReadGroupedDigits) {
  // Halves go away from zero, so -2.5 gives -3, and the comma in "1,000" is skipped. A text
  // without a number stores 0 and is still answered with 1.
  const struct {
    const char16_t* text;
    int value;
  } cases[] = {{u"2.5", 3}, {u"-2.5", -3}, {u"1,000", 1000}, {u"abc", 0}, {u"42", 42}};
  for (const auto& c : cases) {
    Cell cell(kFtInteger);
    EXPECT_EQ(cell.Set(c.text), 1);
    EXPECT_EQ(cell.table.GetInt(0, 1), c.value) << HxUtf8FromU16(c.text);
  }
  Cell cell(kFtInteger);
  // A value goes in first, so the 0 and the null flag seen below must come from the empty text.
  cell.Set(u"5");
  cell.Set(u"");
  EXPECT_EQ(cell.table.GetInt(0, 1), 0);
  EXPECT_EQ(cell.table.GetField(0)->IsNull(1), 1);
  EXPECT_EQ(cell.table.GetTextString(0, 1), u"");
  EXPECT_EQ(cell.table.GetDispTextString(0, 1), u"");
}

TEST(KvtDbSetText, RealNullIsTheAllOnesPattern) {
  Cell cell(kFtReal);
  cell.Set(u"1.5");
  EXPECT_EQ(cell.Set(u"NULL"), 1);
  // NaN has many bit patterns and does not equal itself, so the null value can only be checked by
  // its bits.
  uint64_t bits;
  std::memcpy(&bits, cell.Raw(), 8);
  EXPECT_EQ(bits, ~uint64_t{0});
  EXPECT_TRUE(std::isnan(cell.table.GetDouble(0, 1)));
  EXPECT_EQ(cell.table.GetTextString(0, 1), u"");
  // Removes the mark of the earlier writes, so that the status shows whether the next call writes.
  cell.table.ClearStatus();
  EXPECT_EQ(cell.Set(u"nul"), 1);  // already null: nothing written
  EXPECT_EQ(cell.table.GetStatus(1), 0);
}

TEST(KvtDbSetText, DateTimeFromEmptyTextIsOnePastTheLastDate) {
  Cell cell(kFtDateTime);
  cell.Set(u"");
  // 2958465 is the last date, 31 December 9999. The value after it stands for no date, and the
  // null flag stays 0 although the field is nullable.
  EXPECT_EQ(cell.table.GetDouble(0, 1), 2958466.0);
  EXPECT_EQ(cell.table.GetField(0)->IsNull(1), 0);
}

TEST(KvtDbSetText, BoolTakesNumbersAndWords) {
  const struct {
    const char16_t* text;
    // The value is one byte: 2 is stored as 2, while 256 leaves 0 in its low byte.
    int value;
  } cases[] = {{u"1", 1}, {u"2", 2}, {u"256", 0}, {u"yes", 1}, {u"ON", 1},
               {u"True", 1}, {u"0", 0}, {u"no", 0}, {u"", 0}};
  for (const auto& c : cases) {
    Cell cell(kFtBool);
    // Starts the cell at 1, so a 0 expected from "no" or from an empty text proves that it was
    // written.
    cell.table.SetInt(0, 1, 1);
    cell.Set(c.text);
    EXPECT_EQ(*static_cast<const uint8_t*>(cell.Raw()), c.value) << HxUtf8FromU16(c.text);
  }
}

TEST(KvtDbSetText, ColoursFromTheirTexts) {
  for (const char16_t* text : {u"255: 128:   0", u"RGB(255,128,0)", u"[255,128,0]"}) {
    Cell cell(kFtColor);
    EXPECT_EQ(cell.Set(text), 1);
    // Red is in the lowest byte: 255 gives 0xFF, green 128 gives 0x80 in the next byte, and blue 0
    // goes above them.
    EXPECT_EQ(cell.table.GetColor(0, 1), 0x0080FFu) << HxUtf8FromU16(text);
  }
  Cell cell(kFtColor);
  cell.Set(u"1,2,3");
  // Undo has to be on, or the empty undo list at the end would prove nothing.
  cell.table.SetUndoDepth(5);
  // Two components do not make a colour. The call must leave the old colour in place and take back
  // or not create an undo step.
  EXPECT_EQ(cell.table.SetText(0, 1, u"255,128", kDbSetUndo), 0);
  EXPECT_EQ(cell.table.GetColor(0, 1), 0x030201u);
  EXPECT_TRUE(cell.table.GetUndoList().empty());
}

TEST(KvtDbSetText, CircleNeedsNineTokens) {
  Cell cell(kFtCircle);
  // Eight tokens are one too few. The size at offset 0 stays 0, which shows that nothing was
  // stored in part.
  EXPECT_EQ(cell.Set(u"1,2,3,4.5,5,6,7,8"), 0);
  EXPECT_EQ(RecGet<int32_t>(cell.Raw(), 0), 0);
  EXPECT_EQ(cell.Set(u"1,2,3,4.5,5,6,7,8,9.25"), 1);
  const void* v = cell.Raw();
  // The value begins with its own size. Token 1 lands at offset 140 as an integer, token 4 at 152
  // as a float, token 8 at 416 as a byte and token 9 at 464 as a double.
  EXPECT_EQ(RecGet<int32_t>(v, 0), kCircleSize);
  EXPECT_EQ(RecGet<int32_t>(v, 140), 1);
  EXPECT_EQ(RecGet<float>(v, 152), 4.5f);
  EXPECT_EQ(RecGet<uint8_t>(v, 416), 8);
  EXPECT_EQ(RecGet<double>(v, 464), 9.25);
  EXPECT_EQ(RecGet<int32_t>(v, 472), 0);
}

TEST(KvtDbSetText, ArcArrowTakesThreeParts) {
  Cell cell(kFtArcArrow);
  std::u16string text;
  // The text counts from 1 to 21, so each value read back tells which token was stored there.
  for (int i = 1; i <= 21; ++i) text += HxU16FromAscii(std::to_string(i) + ",");
  EXPECT_EQ(cell.Set(text.c_str()), 1);
  const void* v = cell.Raw();
  EXPECT_EQ(RecGet<int32_t>(v, 0), kArcArrowSize);
  EXPECT_EQ(RecGet<int32_t>(v, 4), 1);
  // The parts are 40 bytes apart and take six tokens each, so token 8 is the second of part two
  // and token 18, read below, is the sixth of part three.
  EXPECT_EQ(RecGet<int32_t>(v, 40 + 8), 8);
  EXPECT_EQ(RecGet<float>(v, 80 + 24), 18.0f);
  // The last three tokens are one byte for each part at offset 21 within it, so 19 is at 21 and 21
  // is at 80 + 21 = 101.
  EXPECT_EQ(RecGet<uint8_t>(v, 21), 19);
  EXPECT_EQ(RecGet<uint8_t>(v, 101), 21);
  EXPECT_EQ(cell.Set(u"1,2,3"), 0);
}

TEST(KvtDbSetText, StringsAndDecimals) {
  Cell s(kFtString);
  EXPECT_EQ(s.Set(u"Kobe"), 1);
  EXPECT_EQ(s.table.GetTextString(0, 1), u"Kobe");
  s.table.ClearStatus();
  // Setting the text that is already there answers 1 but does not mark the record.
  EXPECT_EQ(s.Set(u"Kobe"), 1);
  EXPECT_EQ(s.table.GetStatus(1), 0);
  Cell d(kFtDecimal);
  d.Set(u"12.345");
  EXPECT_EQ(d.table.GetTextString(0, 1), u"12.345");
  EXPECT_EQ(d.table.GetInt(0, 1), 12);
}

// A text the string pool cannot hold is refused: the cell keeps its text,
// the record is not marked and no undo step is left behind.
TEST(KvtDbSetText, TextTooLongForThePoolIsRefusedAndKeepsTheOldText) {
  struct Case {
    size_t units;
    int answer;
  };
  // The longest text accepted has 0xFFFF units; one unit more is refused.
  const Case cases[] = {{0xFFFF, 1}, {0x10000, 0}, {70000, 0}};
  for (const Case& c : cases) {
    // The limit must hold for SetText and for SetRawValue alike.
    for (int raw = 0; raw < 2; ++raw) {
      SCOPED_TRACE(testing::Message() << c.units << " units, raw " << raw);
      Cell s(kFtString);
      ASSERT_EQ(s.Set(u"Kobe"), 1);
      // Marks, undo steps and the modified flag from storing "Kobe" are cleared, so whatever is
      // found afterwards comes from the long text.
      s.table.ClearStatus();
      ClearUndo(s.table);
      s.table.SetModified(FALSE);
      const std::u16string text(c.units, u'x');
      const int answer = raw ? s.table.SetRawValue(0, 1, text.c_str(), 0) : s.Set(text.c_str());
      EXPECT_EQ(answer, c.answer);
      // For a string field the raw value is the address of the characters, which may be null.
      const auto* stored = static_cast<const char16_t*>(s.Raw());
      const std::u16string now = stored ? stored : u"";
      if (c.answer) {
        EXPECT_EQ(now.size(), c.units);
        EXPECT_EQ(s.table.GetStatus(1), 1);
      } else {
        EXPECT_EQ(now, u"Kobe");
        EXPECT_EQ(s.table.GetStatus(1), 0);
        EXPECT_FALSE(s.table.IsModified());
        std::vector<std::u16string> texts;
        EXPECT_EQ(DescribeUndo(s.table, &texts), 0);
      }
    }
  }
}

TEST(KvtDbSetText, NumberSetters) {
  Cell i64(kFtInteger64);
  // Halves round away from zero in both directions when a double goes into an integer field.
  i64.table.SetDouble(0, 1, 2.5);
  EXPECT_EQ(i64.table.GetInt64(0, 1), 3);
  i64.table.SetDouble(0, 1, -2.5);
  EXPECT_EQ(i64.table.GetInt64(0, 1), -3);

  Cell s(kFtString);
  // The number is stored as text with three decimals.
  s.table.SetDouble(0, 1, 1.0 / 3.0);
  EXPECT_EQ(s.table.GetTextString(0, 1), u"0.333");

  Cell colour(kFtColor);
  colour.table.SetInt(0, 1, 5);
  colour.table.ClearStatus();
  // The same colour is set again. SetInt answers 1 and marks the record, whereas the mask field
  // below answers 0 for a repeated value.
  EXPECT_EQ(colour.table.SetInt(0, 1, 5), 1);
  EXPECT_EQ(colour.table.GetStatus(1), 1);  // always written

  Cell mask(kFtMask);
  EXPECT_EQ(mask.table.SetInt(0, 1, 1), 1);
  EXPECT_EQ(mask.table.SetInt(0, 1, 1), 0);

  Cell size(kFtTextSize);
  // A text size refuses integers and has to be set as a double.
  EXPECT_EQ(size.table.SetInt(0, 1, 3), 0);
  EXPECT_EQ(size.table.SetDouble(0, 1, 3.5), 1);
  EXPECT_EQ(size.table.GetDouble(0, 1), 3.5);
}

TEST(KvtDbSetText, NumberReadsByType) {
  Cell real(kFtReal);
  real.table.SetDouble(0, 1, 2.5);
  // Real fields round halves away from zero when read as an integer, but GetColor below cuts 2.9
  // down to 2.
  EXPECT_EQ(real.table.GetInt(0, 1), 3);
  real.table.SetDouble(0, 1, -2.5);
  EXPECT_EQ(real.table.GetInt(0, 1), -3);
  real.table.SetDouble(0, 1, 2.9);
  EXPECT_EQ(real.table.GetColor(0, 1), 2u);
  Cell numeric(kFtNumeric);
  numeric.Set(u"12.7");
  // A numeric field is cut and not rounded: 12.7 reads as 12, where a real field would give 13.
  EXPECT_EQ(numeric.table.GetInt(0, 1), 12);
  EXPECT_EQ(numeric.table.GetDouble(0, 1), 12.7);
}

TEST(KvtDbSetText, RawValueWithTheStoredBytesChangesNothing) {
  Cell cell(kFtInteger);
  cell.table.SetInt(0, 1, 9);
  cell.table.ClearStatus();
  const int32_t same = 9;
  // The answer 0 means that nothing changed, and no mark is set; a null pointer is answered in the
  // same way.
  EXPECT_EQ(cell.table.SetRawValue(0, 1, &same, 0), 0);
  EXPECT_EQ(cell.table.GetStatus(1), 0);
  EXPECT_EQ(cell.table.SetRawValue(0, 1, nullptr, 0), 0);
}

TEST(KvtDbSetText, UnionFlagWritesEveryMember) {
  // Declared before the table, so it is destroyed after it and the table's pointer to it stays
  // valid throughout.
  KvtDbFakeOwner layer;
  layer.live = {true, true, true, true};
  // Records 1, 3 and 4 form one union; record 2 belongs to none.
  layer.unions = {{1, 3, 4}};
  KvtDb table;
  table.SetLayer(&layer, 3);
  AddNamed(table, kFtInteger, u"N");
  table.SetRecordCount(4);
  const int32_t seven = 7;
  // Written through record 3, the value must reach records 1 and 4 and pass over record 2.
  EXPECT_EQ(table.SetRawValue(0, 3, &seven, kDbSetUnion), 1);
  EXPECT_EQ(table.GetInt(0, 1), 7);
  EXPECT_EQ(table.GetInt(0, 2), 0);
  EXPECT_EQ(table.GetInt(0, 4), 7);
  // Record 2 has no partners, so the flag must not carry its 5 to record 1.
  EXPECT_EQ(table.SetText(0, 2, u"5", kDbSetUnion), 1);
  EXPECT_EQ(table.GetInt(0, 1), 7);
}

TEST(KvtDbSetText, RowsOutsideTheRangeFail) {
  Cell cell(kFtInteger);
  // The rows that can be written run from -16 to the capacity minus 1, whatever the record count
  // is.
  const int cap = cell.table.GetCapacity();
  EXPECT_EQ(cell.table.SetText(0, -17, u"1"), 0);
  EXPECT_EQ(cell.table.SetText(0, cap, u"1"), 0);
  EXPECT_EQ(cell.table.SetText(0, -16, u"1"), 1);
  EXPECT_EQ(cell.table.SetText(0, cap - 1, u"1"), 1);
  // Field 1 does not exist, and a null text is refused too.
  EXPECT_EQ(cell.table.SetText(1, 1, u"1"), 0);
  EXPECT_EQ(cell.table.SetText(0, 1, nullptr), 0);
  // The buffer starts as "x", so the 0 read below shows that GetText empties it even when it
  // fails.
  char16_t buffer[8] = u"x";
  EXPECT_EQ(cell.table.GetText(0, -17, buffer, 8, 0), 0);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(cell.table.GetText(0, cap - 1, buffer, 8, 0), 1);
}

TEST(KvtDbSetText, PackedRecordsMoveBetweenTables) {
  KvtDb a;
  AddNamed(a, kFtInteger, u"I");
  AddNamed(a, kFtString, u"S");
  AddNamed(a, kFtReal, u"R");
  a.AddRecords(1, -1);
  a.SetInt(0, 1, 11);
  a.SetText(1, 1, u"text");
  a.SetDouble(2, 1, 1.25);
  // With a null second argument the block is newly allocated, and the caller has to release it
  // with std::free.
  void* block = a.PackRecord(1, nullptr);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(RecGet<int32_t>(block, 0), 6221);
  // The head takes 16 bytes and each field 8 more before its data: 4 for the integer, 10 for the
  // four letters with their terminator and 8 for the real, 62 in all.
  EXPECT_EQ(RecGet<int32_t>(block, 4), 16 + 8 + 4 + 8 + 10 + 8 + 8);
  EXPECT_EQ(RecGet<int32_t>(block, 8), 1);
  EXPECT_EQ(RecGet<int32_t>(block, 12), 3);

  // This table has no field "R"; the real value in the block finds no place, and unpacking still
  // succeeds.
  KvtDb b;
  AddNamed(b, kFtInteger, u"I");
  AddNamed(b, kFtString, u"S");
  b.AddRecords(1, -1);
  EXPECT_EQ(b.UnpackRecord(1, block), 1);
  EXPECT_EQ(b.GetInt(0, 1), 11);
  EXPECT_EQ(b.GetTextString(1, 1), u"text");
  // A block that claims more than it holds stops at its stated size.
  RecPut<int32_t>(block, 4, 20);
  // A stated size of 20 leaves 4 bytes after the head, less than the 8 bytes that come before a
  // field's data.
  EXPECT_EQ(b.UnpackRecord(1, block), 0);
  std::free(block);
  EXPECT_EQ(a.PackRecord(-17, nullptr), nullptr);
}

TEST(KvtDbSetText, BlobBytesAndDocuments) {
  KvtDb table;
  AddNamed(table, kFtBlob, u"B");
  table.AddRecords(1, -1);
  const uint8_t bytes[] = {9, 8, 7, 6};
  EXPECT_EQ(table.SetBlobBytes(0, 1, bytes, 4), 1);
  // The same bytes again are no change and answer 0.
  EXPECT_EQ(table.SetBlobBytes(0, 1, bytes, 4), 0);
  KvtDbBlobView view;
  ASSERT_EQ(table.GetBlob(0, 1, &view, 1), 1);
  EXPECT_EQ(view.nLength, 4);
  EXPECT_EQ(std::memcmp(view.pData, bytes, 4), 0);
  // A null pointer with length 0 removes the blob, after which GetBlob finds none.
  EXPECT_EQ(table.SetBlobBytes(0, 1, nullptr, 0), 1);
  EXPECT_EQ(table.GetBlob(0, 1, &view, 1), 0);
}

TEST(KvtDbSetText, SexagesimalRealTakesItsOwnTextBack) {
  Cell cell(kFtReal);
  // With this flag the real field reads and shows sexagesimal text: 120:30:00.0 is 120 + 30 / 60 =
  // 120.5.
  cell.table.GetField(0)->Flags |= kFieldHex;
  ASSERT_EQ(cell.Set(u"120:30:00.0"), 1);
  EXPECT_DOUBLE_EQ(cell.table.GetDouble(0, 1), 120.5);
  const std::u16string shown = cell.table.GetTextString(0, 1);
  // The text that the field shows must be readable by SetText without changing the value.
  ASSERT_EQ(cell.Set(shown.c_str()), 1);
  EXPECT_DOUBLE_EQ(cell.table.GetDouble(0, 1), 120.5);
  ASSERT_EQ(cell.Set(u"12.25"), 1);  // plain numbers still read as numbers
  EXPECT_DOUBLE_EQ(cell.table.GetDouble(0, 1), 12.25);
}

// A block received from outside is used only when its head fits the bytes
// received, carries the magic and states no more than was received.
TEST(KvtDbSetText, ReceivedBlockMustFitItsLength) {
  KvtDb a;
  AddNamed(a, kFtInteger, u"I");
  a.AddRecords(1, -1);
  a.SetInt(0, 1, 42);
  void* block = a.PackRecord(1, nullptr);
  ASSERT_NE(block, nullptr);
  // The size stated by PackRecord is the base from which the cases go up or down.
  const int32_t total = RecGet<int32_t>(block, 4);
  KvtDb b;
  AddNamed(b, kFtInteger, u"I");
  b.AddRecords(1, -1);
  struct Case {
    int64_t length;
    int32_t magic;
    int32_t stated;  // the head's total size
    int expected;
  } cases[] = {{total, 6221, total, 1},     {total + 100, 6221, total, 1}, {total - 1, 6221, total, 0},
               {15, 6221, total, 0},        {total, 6222, total, 0},
               {total, 6221, total - 1, 0}};  // an entry past the stated size is not read
  for (const Case& c : cases) {
    // Resets the cell, so that 42 can only come from this case's block and 0 means that nothing
    // was written.
    b.SetInt(0, 1, 0);
    // All cases share one block, so both head values are written anew each time to undo what the
    // previous case left.
    RecPut<int32_t>(block, 0, c.magic);
    RecPut<int32_t>(block, 4, c.stated);
    EXPECT_EQ(b.UnpackRecord(1, block, c.length), c.expected) << c.length << " " << c.magic;
    EXPECT_EQ(b.GetInt(0, 1), c.expected ? 42 : 0);
  }
  // A null block is refused even if a length is given with it.
  EXPECT_EQ(b.UnpackRecord(1, nullptr, 100), 0);
  std::free(block);
}
