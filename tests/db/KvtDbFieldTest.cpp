/*
 * Checks the in-memory behaviour of KvtDbField: its defaults, how a value is stored, row access,
 * comparison, copying, and the text and blob pools. Type, link and calculation settings together
 * decide the storage type and value size, and ReserveRows then makes slots of that size for
 * ordinary and special rows. GetSlot gives the raw slot for writing, while GetValuePtr gives the
 * value itself, which for texts and blobs lies in a pool that the slot refers to. Rows therefore
 * have to be reserved after the settings are made and before a value is stored.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"

namespace {
// Returned by value before any rows exist, as copying a field does not carry its values.
KvtDbField Named(const char16_t* name, int type) {
  KvtDbField f(type);
  KvtCopyFixedText(f.Name, 256, name);
  return f;
}
}  // namespace

TEST(KvtDbField, NewFieldHasTheDocumentedDefaults) {
  KvtDbField f(kFtInteger);
  EXPECT_EQ(f.Type, 1);
  EXPECT_EQ(f.DateTimeType, 18);
  EXPECT_EQ(f.HeadHide, 1);
  EXPECT_EQ(f.TailHide, 1);
  EXPECT_EQ(f.BackColor, 0xFFFFFFu);
  EXPECT_EQ(f.Disp1, 8);
  EXPECT_EQ(f.Disp2, 1);
  EXPECT_EQ(f.Name[0], 0);
  EXPECT_EQ(f.Link.Status, 0);
  EXPECT_EQ(f.GetValueSize(), 4);
}

// The storage type tells how the value is held, while the code keeps types apart that share a
// form: kFtNumeric is held like a string (0) but has code 9. A text or blob needs only 4 bytes
// here because its content is in the pool. A reference link to a real holds a 4-byte integer
// instead of the real. Links by key and untriggered calculations get the codes 97 to 99 and size
// 0. An unknown type such as 99 keeps its number as code but is held as a string.
TEST(KvtDbField, StorageTypeAndValueSize) {
  const struct {
    int type, status, mode, calcKind, trigger, storage, code, size;
  } cases[] = {
      {kFtString, 0, 0, 0, 0, 0, 0, 4},         {kFtNumeric, 0, 0, 0, 0, 0, 9, 4},
      {kFtEnum, 0, 0, 0, 0, 1, 32, 4},          {kFtInteger64, 0, 0, 0, 0, 3, 3, 8},
      {kFtDateTime, 0, 0, 0, 0, 4, 23, 8},      {kFtMask, 0, 0, 0, 0, 5, 14, 1},
      {kFtFontFace, 0, 0, 0, 0, 11, 11, 108},   {kFtTextSize, 0, 0, 0, 0, 13, 13, 40},
      {kFtCircle, 0, 0, 0, 0, 17, 17, 492},     {kFtArcArrow, 0, 0, 0, 0, 18, 18, 140},
      {kFtChart, 0, 0, 0, 0, 26, 26, 104},      {kFtScaleCtrl, 0, 0, 0, 0, 24, 24, 12},
      {kFtTextAttrib, 0, 0, 0, 0, 25, 25, 316}, {kFtTextAttribB, 0, 0, 0, 0, 27, 27, 0},
      {kFtDecimal, 0, 0, 0, 0, 8, 8, 16},       {kFtBlob, 0, 0, 0, 0, 30, 30, 4},
      {kFtString, 2, 0, 0, 0, 0, 0, 4},         {kFtReal, 2, 0, 0, 0, 1, 1, 4},  // reference links
      {kFtReal, 2, 1, 0, 0, 99, 99, 0},         // key link stores nothing
      {kFtReal, 0, 0, 1, 0, 98, 98, 0},         {kFtReal, 0, 0, 3, 0, 98, 98, 0},
      {kFtReal, 0, 0, 1, 1, 4, 4, 8},           // trigger field stores its type
      {kFtInteger, 0, 0, 2, 0, 97, 97, 0},      {kFtInteger, 0, 0, 2, 1, 97, 97, 16},
      {99, 0, 0, 0, 0, 0, 99, 4},
  };
  for (const auto& c : cases) {
    KvtDbField f(c.type);
    f.Link.Status = c.status;
    f.Link.Mode = static_cast<uint32_t>(c.mode);
    f.CalcKind = c.calcKind;
    f.CalcTrigger = c.trigger;
    EXPECT_EQ(f.GetStorageType(), c.storage) << "type " << c.type << " kind " << c.calcKind;
    EXPECT_EQ(f.GetStorageCode(), c.code) << "type " << c.type << " kind " << c.calcKind;
    EXPECT_EQ(f.GetValueSize(), c.size) << "type " << c.type << " kind " << c.calcKind;
  }
}

TEST(KvtDbField, FieldsThatStoreNothingHaveNoSlots) {
  KvtDbField key(kFtInteger);
  key.Link.Status = 2;
  key.Link.Mode = 1;
  // Reserving succeeds although there is nothing to store, so a true result does not promise a
  // slot; callers still have to test the pointer.
  ASSERT_TRUE(key.ReserveRows(10));
  EXPECT_EQ(key.GetSlot(1), nullptr);
  EXPECT_EQ(key.GetValuePtr(1), nullptr);

  KvtDbField calc(kFtReal);
  calc.CalcKind = 1;
  ASSERT_TRUE(calc.ReserveRows(10));
  EXPECT_EQ(calc.GetSlot(0), nullptr);
  calc.CalcTrigger = 1;  // now it stores reals; the old (empty) arrays are not used
  EXPECT_EQ(calc.GetSlot(0), nullptr);
  ASSERT_TRUE(calc.ReserveRows(10));
  ASSERT_NE(calc.GetSlot(3), nullptr);
  // The length comes back through the optional second argument and is 8, the size of a double.
  int length = 0;
  EXPECT_NE(calc.GetValuePtr(3, &length), nullptr);
  EXPECT_EQ(length, 8);
}

// ReserveRows(5) makes rows 0 to 5 usable, the given number included, and the special rows -1 to
// -20 come along with them. A special row r lies at index -r - 1 in SpecialValues, so row -20
// starts at byte 19 * 4 = 76.
TEST(KvtDbField, RowsAndSpecialRowsAddressTheirOwnSlots) {
  KvtDbField f(kFtInteger);
  EXPECT_EQ(f.GetSlot(0), nullptr);  // not allocated yet
  ASSERT_TRUE(f.ReserveRows(5));
  const struct {
    int row;
    int32_t value;
  } rows[] = {{0, 10}, {5, 15}, {-1, -1}, {-20, -20}};
  // All rows are written before any is read back, so that two rows sharing a slot would be
  // noticed.
  for (const auto& r : rows) {
    auto* slot = static_cast<int32_t*>(f.GetSlot(r.row));
    ASSERT_NE(slot, nullptr) << r.row;
    *slot = r.value;
  }
  for (const auto& r : rows) EXPECT_EQ(*static_cast<const int32_t*>(f.GetValuePtr(r.row)), r.value) << r.row;
  EXPECT_EQ(f.GetSlot(6), nullptr);
  EXPECT_EQ(f.GetSlot(-21), nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(f.GetSlot(-1)) - f.SpecialValues.data(), 0);
  EXPECT_EQ(static_cast<uint8_t*>(f.GetSlot(-20)) - f.SpecialValues.data(), 19 * 4);
  ASSERT_TRUE(f.ReserveRows(100));  // growing keeps the values
  EXPECT_EQ(*static_cast<const int32_t*>(f.GetValuePtr(5)), 15);
  // Rows gained by growing start as zero.
  EXPECT_EQ(*static_cast<const int32_t*>(f.GetValuePtr(100)), 0);
  EXPECT_FALSE(f.ReserveRows(-1));
}

// Without Nullable the flag is dropped silently, and IsNull goes on answering 0. Special rows have
// flags of their own, and a row outside the range is ignored on writing and not null on reading.
TEST(KvtDbField, NullFlagsOnlyForNullableFields) {
  KvtDbField plain(kFtInteger);
  ASSERT_TRUE(plain.ReserveRows(4));
  plain.SetNull(2, 1);
  EXPECT_EQ(plain.IsNull(2), 0);

  KvtDbField nullable(kFtInteger);
  nullable.Nullable = 1;
  ASSERT_TRUE(nullable.ReserveRows(4));
  nullable.SetNull(2, 1);
  nullable.SetNull(-3, 1);
  nullable.SetNull(99, 1);  // outside: nothing
  EXPECT_EQ(nullable.IsNull(2), 1);
  EXPECT_EQ(nullable.IsNull(3), 0);
  EXPECT_EQ(nullable.IsNull(-3), 1);
  EXPECT_EQ(nullable.IsNull(99), 0);
}

TEST(KvtDbField, ComparingIgnoresTheDocumentedMembers) {
  KvtDbField a = Named(u"Height", kFtReal);
  KvtDbField b = Named(u"Height", kFtReal);
  b.SearchKey = 1;
  b.Lock = 1;
  b.UserText2 = u"note";
  b.AccessLevel[3] = 9;
  b.Ext0 = 5;
  b.BackColor = 0x123456;  // BackColorOn is 0: the colour is not compared
  EXPECT_TRUE(a == b);

  // Names are compared with case, unlike the calculation texts below, where [A] and [a] count as
  // equal.
  KvtDbField c = Named(u"height", kFtReal);
  EXPECT_TRUE(a != c);

  a.SetCalcText(u"[A] + 1");
  b.SetCalcText(u"[a] + 1");
  EXPECT_TRUE(a == b);
  // Of the two user texts only this one takes part in the comparison; UserText2 already differed
  // above.
  b.UserText1 = u"x";
  EXPECT_FALSE(a == b);
}

TEST(KvtDbField, ComparingLinksAndRanks) {
  KvtDbField a = Named(u"L", kFtInteger);
  KvtDbField b = Named(u"L", kFtInteger);
  a.Link.Status = 2;
  EXPECT_FALSE(a == b);
  // Status 2 and Status 1 compare as equal here, while 2 against 0 did not.
  b.Link.Status = 1;
  KvtCopyFixedText(a.Link.RefField, 256, u"R1");
  EXPECT_TRUE(a == b);  // RefField counts only with Mode bit 0
  // Both sides get the bit, so RefField is the only difference left to find.
  a.Link.Mode = b.Link.Mode = 1;
  EXPECT_FALSE(a == b);

  KvtDbField r1 = Named(u"R", kFtInteger), r2 = Named(u"R", kFtInteger);
  // Head.Count has to agree with the number of items in Ranks. The same object is changed and
  // handed over again below; r1 keeps what it was given, or the last check could not find a
  // difference.
  KvtDbRankDef def;
  KvtCopyFixedText(def.Head.Ref, 256, u"Area");
  def.Head.Count = 2;
  def.Ranks = {{1, 0, 0.0, 10.0}, {2, 0, 10.0, 20.0}};
  r1.SetRankDef(def);
  EXPECT_FALSE(r1 == r2);
  // The reference name is compared without case, but the limits of each item have to match: 21.0
  // against 20.0 makes the fields differ.
  KvtCopyFixedText(def.Head.Ref, 256, u"AREA");
  r2.SetRankDef(def);
  EXPECT_TRUE(r1 == r2);
  def.Ranks[1].Range1 = 21.0;
  r2.SetRankDef(def);
  EXPECT_FALSE(r1 == r2);
}

// The second argument of IsEqual turns the value comparison on. Reserved rows start as zero, so b
// holds 0 against 7 until its row 0 is written too.
TEST(KvtDbField, CompareWithValuesLooksAtRowZero) {
  KvtDbField a = Named(u"V", kFtInteger), b = Named(u"V", kFtInteger);
  ASSERT_TRUE(a.ReserveRows(1));
  ASSERT_TRUE(b.ReserveRows(1));
  *static_cast<int32_t*>(a.GetSlot(0)) = 7;
  EXPECT_TRUE(a.IsEqual(b, 0));
  EXPECT_FALSE(a.IsEqual(b, 1));
  *static_cast<int32_t*>(b.GetSlot(0)) = 7;
  EXPECT_TRUE(a.IsEqual(b, 1));
}

// The ways of copying differ in the run-time members. The copy constructor resets FieldIndex,
// Clone keeps FieldIndex and RtValue1 but clears RtValue2, and assignment takes RtValue2 as well.
TEST(KvtDbField, CopiesTakeTheDefinitionButNotTheValues) {
  KvtDbField a = Named(u"Copied", kFtReal);
  a.SetCalcText(u"[X]*2");
  a.UserText1 = u"one";
  a.UserText2 = u"two";
  a.FieldIndex = 4;
  a.RtValue1 = 5;
  a.RtValue2 = 6;
  ASSERT_TRUE(a.ReserveRows(3));

  KvtDbField copy(a);
  EXPECT_TRUE(copy == a);
  EXPECT_EQ(copy.UserText2, u"two");
  // Capacity 0 would already mean that row 0 exists, so -1 stands for no rows at all.
  EXPECT_EQ(copy.GetRowCapacity(), -1);
  EXPECT_EQ(copy.FieldIndex, 0);

  // Clone returns a raw pointer that the caller owns.
  std::unique_ptr<KvtDbField> clone(a.Clone());
  EXPECT_TRUE(*clone == a);
  EXPECT_EQ(clone->FieldIndex, 4);
  EXPECT_EQ(clone->RtValue1, 5);
  EXPECT_EQ(clone->RtValue2, 0);

  KvtDbField assigned(kFtInteger);
  ASSERT_TRUE(assigned.ReserveRows(3));
  assigned = a;
  EXPECT_TRUE(assigned == a);
  EXPECT_EQ(assigned.RtValue2, 6);
  // Assignment drops the target's own rows too: they were made for 4-byte integers and the field
  // now holds 8-byte reals.
  EXPECT_EQ(assigned.GetSlot(1), nullptr);

  KvtDbField target(kFtInteger);
  EXPECT_FALSE(target.CopyFrom(nullptr));
  EXPECT_TRUE(target.CopyFrom(&a));
  EXPECT_EQ(target.GetCalcText(), u"[X]*2");
  EXPECT_EQ(target.FieldIndex, 4);
}

TEST(KvtDbField, CalculationAndBoolTexts) {
  KvtDbField f(kFtReal);
  EXPECT_EQ(f.GetCalcText(), u"");
  f.SetCalcText(u"[A]");
  // CalcDef exists only once a text has been set, so SetCalcText has to come first.
  f.CalcDef->CompiledCount = 3;
  f.CalcKind = 1;
  EXPECT_TRUE(f.HasCalcDef());
  f.SetCalcText(u"[B]");  // the compiled form is kept
  EXPECT_TRUE(f.HasCalcDef());
  f.SetCalcText(nullptr);
  EXPECT_FALSE(f.HasCalcDef());

  f.SetBoolText(true, u"0123456789012345678901234567890123456789");
  // The 40 characters are cut to 31, which leaves room for the terminator in a 32-unit array.
  EXPECT_EQ(std::u16string(f.BoolStrOn).size(), 31u);
  f.SetBoolText(false, nullptr);
  EXPECT_EQ(std::u16string(KvtDbField::GetBoolText(&f, false)), std::u16string(f.BoolStrOff));
  EXPECT_EQ(std::u16string(KvtDbField::GetBoolText(nullptr, true)),
            std::u16string(KvtFieldGetDefaults().BoolStrOn));
}

TEST(KvtDbField, LevelsAndTemplates) {
  KvtDbField f(kFtString);
  f.AccessLevel[2] = 3;
  EXPECT_TRUE(f.PassesLevel(2, 3));
  // 0x102 has the low byte 2, which is below the required 3. Index 4 is refused even with 255, the
  // highest level a byte can give.
  EXPECT_FALSE(f.PassesLevel(2, 0x102));  // only the low byte counts
  EXPECT_FALSE(f.PassesLevel(4, 255));

  KvtDbFieldTemplate t;
  t.Name = u"Code";
  t.Tail = u"m";
  t.Type = kFtInteger;
  t.CalcText = u"[A]+1";
  f.SetFromTemplate(t);
  EXPECT_EQ(std::u16string(f.Name), u"Code");
  // The template has no Head, so the head stays hidden, while the given Tail makes its part
  // visible.
  EXPECT_EQ(f.HeadHide, 1);
  EXPECT_EQ(f.TailHide, 0);
  EXPECT_EQ(f.CalcKind, 1);
  t.CalcText = nullptr;
  // A template without a calculation clears the one left by the first call instead of keeping it.
  f.SetFromLegacy(t);
  EXPECT_EQ(f.CalcKind, 0);
  EXPECT_EQ(f.GetCalcText(), u"");
}

TEST(KvtDbField, TextColumnsKeepTheirTextsInThePool) {
  KvtDbField f(kFtString);
  EXPECT_FALSE(f.SetStringValue(1, u"no rows yet"));
  ASSERT_TRUE(f.ReserveRows(4));
  // A column whose pool holds nothing yet reads the empty text.
  EXPECT_TRUE(f.SetStringValue(2, u"東京都"));
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(f.GetValuePtr(2))), u"東京都");
  // Lengths are in bytes and include the terminator: three characters give (3 + 1) * 2 = 8.
  EXPECT_EQ(f.GetValueLength(2), 8);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(f.GetValuePtr(3))), u"");
  EXPECT_TRUE(f.SetStringValue(-2, nullptr));  // null stores the empty text
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(f.GetValuePtr(-2))), u"");
  EXPECT_TRUE(f.SetStringValue(2, u"大阪府"));
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(f.GetValuePtr(2))), u"大阪府");
  *static_cast<uint32_t*>(f.GetSlot(1)) = 0x7FFFFFF0;  // an offset with no text
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(f.GetValuePtr(1))), u"");
  // Stored lengths are 16 bits: a longer text is refused, never cut.
  const std::u16string tooLong(70000, u'x');
  // With its terminator the text would need 140,002 bytes, and 16 bits reach only 65,535.
  EXPECT_FALSE(f.SetStringValue(2, tooLong.c_str()));
  EXPECT_FALSE(f.SetStringValue(5, u"past the rows"));

  KvtDbField copy(kFtInteger);
  copy.Assign(f);
  EXPECT_NE(copy.Strings, nullptr);  // an empty pool, no values
  EXPECT_EQ(copy.GetSlot(2), nullptr);
}

TEST(KvtDbField, BlobColumnsKeepTheirBytesInThePool) {
  KvtDbField f(kFtBlob);
  ASSERT_TRUE(f.ReserveRows(2));
  const uint8_t bytes[5] = {1, 2, 3, 4, 5};
  ASSERT_TRUE(f.SetBlobValue(1, bytes, 5));
  int length = 0;
  const auto* p = static_cast<const uint8_t*>(f.GetValuePtr(1, &length));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(p[4], 5);
  EXPECT_EQ(f.GetValueLength(1), 5);
  // The length still holds 5 from the call before, so the next check shows that a missing blob
  // sets it to 0.
  EXPECT_EQ(f.GetValuePtr(2, &length), nullptr);  // no blob
  EXPECT_EQ(length, 0);
}
