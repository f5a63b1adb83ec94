/*
 * Checks the byte block in which a field definition is saved and loaded. A block has 3076 fixed
 * bytes, which begin with their own size and hold at 2948 a directory of nine size and offset
 * pairs, followed by the parts themselves. The tests save a default or a richly filled field,
 * change chosen words in the bytes, and load the result to see what is taken, refused or left
 * alone. The numbers in them are positions in this layout, so a change to the layout has to be
 * followed here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "util/HxMemFile.h"

namespace {

// Copies the bytes instead of casting the pointer, because words in the parts need not be aligned:
// the rank count of the rich field lies at 3146 + 516 = 3662, which is not a multiple of 4.
int32_t Word(const std::vector<uint8_t>& b, size_t offset) {
  int32_t v;
  std::memcpy(&v, b.data() + offset, 4);
  return v;
}
void SetWord(std::vector<uint8_t>& b, size_t offset, int32_t v) { std::memcpy(b.data() + offset, &v, 4); }

// The field is returned even when loading fails, so that a test can see what had been taken by
// then.
KvtDbField Read(const std::vector<uint8_t>& bytes, int* result) {
  KvtDbField f(0);
  *result = f.LoadFromMemory(bytes.data(), bytes.size());
  return f;
}

// Fills each part except the chart and the note, with values chosen to differ from one another or
// from the defaults, so that a member that is lost or swapped shows up.
KvtDbField RichField() {
  KvtDbField f(kFtInteger);
  KvtCopyFixedText(f.Name, 256, u"区分コード");
  KvtCopyFixedText(f.Head, 32, u"[");
  KvtCopyFixedText(f.Tail, 32, u"]");
  f.HeadHide = f.TailHide = 0;
  f.Align = 2;
  f.Flags = kFieldCurrency | kFieldExponent;
  f.ModeEx = 1;
  f.Disp1 = 12;
  f.Disp2 = 3;
  f.DateTimeTypeEx = 4;
  f.ZeroNul = 2;
  f.Cmyk = 1;
  f.Html = 1;
  f.Hide[1] = 1;
  f.Hide[7] = 9;
  f.SearchKey = 1;
  f.Lock = 1;
  f.Confidential = 1;
  f.SpaceReplace = 1;
  f.SpaceChar = u'_';
  f.BackColorOn = 1;
  f.BackColor = 0x123456;
  f.AccessLevel[0] = 1;
  f.AccessLevel[3] = 4;
  f.Ext0 = 11;
  f.Ext4 = 44;
  f.Nullable = 1;
  f.CalcKind = 2;
  f.CalcTrigger = 1;
  f.SetCalcText(u"IIF([A] > 10, 1, 2)");
  KvtDbRankDef rank;
  KvtCopyFixedText(rank.Head.Ref, 256, u"面積");
  rank.Head.Kept = 77;
  // Has to agree with the number of Ranks set below; the same holds for the enumeration's Count
  // and its Items. The reader checks such counts against the size of their part.
  rank.Head.Count = 3;
  rank.Ranks = {{1, 0, 0, 10}, {2, 0, 10, 20}, {3, 0, 20, 1e9}};
  f.SetRankDef(rank);
  f.EnumDef = std::make_unique<KvtDbEnumDef>();
  f.EnumDef->Head.Count = 2;
  f.EnumDef->Items.resize(2);
  f.EnumDef->Items[0].Value = 1;
  KvtCopyFixedText(f.EnumDef->Items[0].Text, 256, u"住宅");
  f.EnumDef->Items[1].Value = 2;
  KvtCopyFixedText(f.EnumDef->Items[1].Text, 256, u"商業");
  f.UserText1 = u"first user text";
  f.UserText2 = u"second";
  f.SetBoolText(true, u"Yes");
  f.SetBoolText(false, u"No");
  f.Link.Status = 2;
  f.Link.Mode = 1;
  KvtCopyFixedText(f.Link.RefField, 256, u"Ref");
  KvtCopyFixedText(f.Link.DbName, 256, u"Other");
  KvtCopyFixedText(f.Link.KeyField, 256, u"Key");
  KvtCopyFixedText(f.Link.MapField, 256, u"Map");
  f.LinkKeys[0].InUse = 1;
  KvtCopyFixedText(f.LinkKeys[0].RefField, 256, u"A2");
  KvtCopyFixedText(f.LinkKeys[0].KeyField, 256, u"B2");
  // Entries 1 and 2 stay unused, which shows that link keys keep their places and are not moved
  // together.
  f.LinkKeys[3].InUse = 1;
  return f;
}

}  // namespace

TEST(KvtDbFieldBlock, DefaultFieldIs7364BytesWithItsDirectory) {
  const std::vector<uint8_t> b = KvtDbField(kFtString).SaveToMemory();
  ASSERT_EQ(b.size(), 7364u);
  EXPECT_EQ(Word(b, 0), 3076);
  const int32_t sizes[9] = {0, 0, 0, 0, 0, 128, 0, 4160, 0};
  // An empty part still gets the offset where it would begin. Parts 0 to 5 therefore share 3076,
  // parts 6 and 7 have 3204, and part 8 has 7364, the end of the block.
  int32_t offset = 3076;
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(Word(b, 2948 + 8 * i), sizes[i]) << "part " << i;
    EXPECT_EQ(Word(b, 2948 + 8 * i + 4), offset) << "part " << i;
    offset += sizes[i];
  }
  EXPECT_EQ(Word(b, 4), 0xFFFFFF);  // BackColorOn 0 in the high byte
  EXPECT_EQ(b[696], 18);            // DateTimeType
  EXPECT_EQ(b[693], 1);             // HeadHide
  char16_t on[4];
  std::memcpy(on, b.data() + 3076, sizeof(on));
  EXPECT_EQ(std::u16string(on, 2), u"On");
}

TEST(KvtDbFieldBlock, RichFieldRoundTrips) {
  const KvtDbField f = RichField();
  const std::vector<uint8_t> b = f.SaveToMemory();
  // Texts in the calculation and user parts take two bytes a character with no terminator: the
  // formula has 19 characters, so its part is 32 + 38 = 70 bytes.
  const int32_t expected[9] = {32 + 19 * 2, 544 + 3 * 24, 0, 0, 15 * 2, 128, 28 + 2 * 520, 4160, 6 * 2};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(Word(b, 2948 + 8 * i), expected[i]) << "part " << i;

  int result = 0;
  KvtDbField g = Read(b, &result);
  ASSERT_EQ(result, 1);
  // IsEqual passes over some members, so success here is not enough and those are compared one by
  // one further down.
  EXPECT_TRUE(g.IsEqual(f, 0));
  EXPECT_EQ(g.GetCalcText(), u"IIF([A] > 10, 1, 2)");
  ASSERT_TRUE(g.RankDef);
  EXPECT_EQ(g.RankDef->Head.Kept, 77);
  EXPECT_EQ(g.RankDef->Ranks[2].Range1, 1e9);
  ASSERT_TRUE(g.EnumDef);
  EXPECT_EQ(std::u16string(g.EnumDef->Items[1].Text), u"商業");
  EXPECT_EQ(g.UserText2, u"second");
  EXPECT_EQ(std::u16string(g.BoolStrOff), u"No");
  EXPECT_EQ(g.LinkKeys[0].InUse, 1);
  EXPECT_EQ(std::u16string(g.LinkKeys[0].KeyField), u"B2");
  EXPECT_EQ(g.LinkKeys[3].InUse, 1);
  // Members that comparing leaves out travel too.
  EXPECT_EQ(g.SearchKey, 1);
  EXPECT_EQ(g.Lock, 1);
  EXPECT_EQ(g.AccessLevel[3], 4);
  EXPECT_EQ(g.Ext0, 11);
  EXPECT_EQ(g.Nullable, 1);
  EXPECT_EQ(g.SpaceChar, u'_');
  EXPECT_EQ(g.Link.LinkIndex, nullptr);
  // Writing again gives the same bytes.
  EXPECT_EQ(g.SaveToMemory(), b);
}

// The size word and the length of the fixed bytes are checked before anything is stored, so these
// two failures leave the target as it was. Later failures do not, as the next test shows.
TEST(KvtDbFieldBlock, WrongSizeWordOrShortBlockLeavesTheFieldUnchanged) {
  std::vector<uint8_t> b = KvtDbField(kFtReal).SaveToMemory();
  SetWord(b, 0, 3075);
  KvtDbField f(kFtInteger);
  KvtCopyFixedText(f.Name, 256, u"Keep");
  EXPECT_EQ(f.LoadFromMemory(b.data(), b.size()), 0);
  EXPECT_EQ(std::u16string(f.Name), u"Keep");
  EXPECT_EQ(f.Type, kFtInteger);
  b = KvtDbField(kFtReal).SaveToMemory();
  EXPECT_EQ(f.LoadFromMemory(b.data(), 3000), 0);
  EXPECT_EQ(f.Type, kFtInteger);
}

TEST(KvtDbFieldBlock, CalculationHeadOtherThan32FailsAfterTheFixedMembers) {
  KvtDbField src(kFtReal);
  KvtCopyFixedText(src.Name, 256, u"Calc");
  src.SetCalcText(u"[A]");
  std::vector<uint8_t> b = src.SaveToMemory();
  // The first word of the calculation part is the size of its own head, 32. With no other part
  // before it, it lies right behind the fixed bytes.
  SetWord(b, 3076, 31);
  int result = -1;
  KvtDbField f = Read(b, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(std::u16string(f.Name), u"Calc");  // taken before the failure
  EXPECT_EQ(f.GetCalcText(), u"");
}

TEST(KvtDbFieldBlock, BackColorIsWhiteWhenNotOn) {
  std::vector<uint8_t> b = KvtDbField(kFtString).SaveToMemory();
  // The high byte is the on flag and the lower three are the colour. With the flag at 0 the stored
  // colour is dropped.
  SetWord(b, 4, 0x00123456);
  int result = 0;
  KvtDbField off = Read(b, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(off.BackColorOn, 0);
  EXPECT_EQ(off.BackColor, 0xFFFFFFu);
  SetWord(b, 4, 0x01123456);
  KvtDbField on = Read(b, &result);
  EXPECT_EQ(on.BackColorOn, 1);
  EXPECT_EQ(on.BackColor, 0x123456u);
}

TEST(KvtDbFieldBlock, LinkKeysOf2080BytesFillTwoEntries) {
  KvtDbField src = RichField();
  // Marks the second entry so that it can be recognised. The fourth is in use in the source, so
  // its 0 after loading shows that the cut took effect.
  src.LinkKeys[1].InUse = 7;
  std::vector<uint8_t> b = src.SaveToMemory();
  // The link keys (block part 7) follow the calculation to enumeration parts
  // (0 to 6); cut them to two entries and drop the second user text (part 8).
  size_t at = 3076;
  // The sizes must be added up before the directory is changed. For this field the sum is 3076 +
  // 70 + 616 + 30 + 128 + 1068 = 4988.
  for (int i = 0; i < 7; ++i) at += static_cast<size_t>(Word(b, 2948 + 8 * i));
  b.resize(at + 2080);
  SetWord(b, 2948 + 8 * 7, 2080);
  // Without this the directory would still promise 12 bytes beyond the shortened block.
  SetWord(b, 2948 + 8 * 8, 0);
  int result = 0;
  KvtDbField f = Read(b, &result);
  ASSERT_EQ(result, 1);
  EXPECT_EQ(f.LinkKeys[0].InUse, 1);
  EXPECT_EQ(f.LinkKeys[1].InUse, 7);
  EXPECT_EQ(f.LinkKeys[2].InUse, 0);
  EXPECT_EQ(f.LinkKeys[3].InUse, 0);
  EXPECT_EQ(f.UserText2, u"");
}

TEST(KvtDbFieldBlock, OffsetsAreIgnoredByTheReader) {
  const KvtDbField src = RichField();
  std::vector<uint8_t> b = src.SaveToMemory();
  // The reader finds each part by adding up the sizes before it, so the sizes must be right even
  // for empty parts.
  for (int i = 0; i < 9; ++i) SetWord(b, 2948 + 8 * i + 4, -12345);
  int result = 0;
  KvtDbField f = Read(b, &result);
  ASSERT_EQ(result, 1);
  EXPECT_TRUE(f.IsEqual(src, 0));
}

TEST(KvtDbFieldBlock, CorruptDirectoryAndCountsAreRefused) {
  const std::vector<uint8_t> good = RichField().SaveToMemory();
  struct Patch {
    const char* what;
    size_t offset;
    int32_t value;
  };
  // 70 is the calculation part of RichField, and the next line adds its rank, first user text and
  // BOOL parts. A change to RichField that alters one of these sizes moves both positions.
  const size_t rankPart = 3076 + 70;
  const size_t enumPart = rankPart + 616 + 30 + 128;
  // Each patch breaks one word of an otherwise good block. Four ranks would need 544 + 4 * 24 =
  // 640 bytes where the part has 616. The very large values would overflow 32-bit sums or products
  // if the reader calculated that way.
  const Patch patches[] = {
      {"negative part size", 2948 + 8 * 4, -2},
      {"part larger than the file", 2948 + 8 * 7, 0x7FFFFFF0},
      {"calculation length beyond its part", 3076 + 16, 1000},
      {"rank count beyond its part", rankPart + 516, 4},
      {"huge rank count", rankPart + 516, 0x7FFFFFFF},
      {"enumeration count beyond its part", enumPart, 3},
  };
  for (const Patch& p : patches) {
    std::vector<uint8_t> b = good;
    SetWord(b, p.offset, p.value);
    int result = -1;
    Read(b, &result);
    EXPECT_EQ(result, 0) << p.what;
  }
  // A truncated tail is refused too.
  int result = -1;
  Read(std::vector<uint8_t>(good.begin(), good.end() - 1), &result);
  EXPECT_EQ(result, 0);
}

TEST(KvtDbFieldBlock, BoolTextsOfShortPartsAreTerminated) {
  std::vector<uint8_t> b = KvtDbField(kFtBool).SaveToMemory();
  // A 40-byte part: 20 bytes each; the last unit read becomes NUL.
  std::vector<uint8_t> cut(b.begin(), b.begin() + 3076);
  // Nine letters and the NUL fill the 20 bytes exactly, so ending the text at the last unit loses
  // no letter.
  const char16_t on[10] = u"ABCDEFGHI";
  const char16_t off[10] = u"abcdefghi";
  cut.insert(cut.end(), reinterpret_cast<const uint8_t*>(on), reinterpret_cast<const uint8_t*>(on) + 20);
  cut.insert(cut.end(), reinterpret_cast<const uint8_t*>(off), reinterpret_cast<const uint8_t*>(off) + 20);
  for (int i = 0; i < 9; ++i) SetWord(cut, 2948 + 8 * i, i == 5 ? 40 : 0);
  int result = 0;
  KvtDbField f = Read(cut, &result);
  ASSERT_EQ(result, 1);
  EXPECT_EQ(std::u16string(f.BoolStrOn), u"ABCDEFGHI");
  EXPECT_EQ(std::u16string(f.BoolStrOff), u"abcdefghi");
}

// BOOL texts of 31 characters survive a block; a stored text that fills all
// 32 units of its place (another writer's) is read as its first 31.
TEST(KvtDbFieldBlock, BoolTextsKeepThirtyOneCharacters) {
  // 31 characters and the NUL make 32 units, or 64 bytes, which is half of the 128-byte part.
  const std::u16string thirtyOne(31, u'x');
  KvtDbField f(kFtBool);
  f.SetBoolText(1, thirtyOne.c_str());
  f.SetBoolText(0, u"Off");
  int result = 0;
  KvtDbField back = Read(f.SaveToMemory(), &result);
  ASSERT_EQ(result, 1);
  EXPECT_EQ(std::u16string(back.BoolStrOn), thirtyOne);
  EXPECT_EQ(std::u16string(back.BoolStrOff), u"Off");

  std::vector<uint8_t> b = f.SaveToMemory();
  ASSERT_EQ(Word(b, 2948 + 8 * 5), 128);  // part 5 follows the block: no earlier part
  const std::u16string full(32, u'y');
  // Overwrites the terminator as well, but stops just before the text for off.
  std::memcpy(b.data() + 3076, full.data(), 64);
  back = Read(b, &result);
  ASSERT_EQ(result, 1);
  EXPECT_EQ(std::u16string(back.BoolStrOn), std::u16string(31, u'y'));
}

TEST(KvtDbFieldBlock, DamagedBlocksNeverReadOutside) {
  const std::vector<uint8_t> good = RichField().SaveToMemory();
  // A fixed start value makes each run damage the same bytes, so a failing round can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  // Damage the directory and the parts (the head's texts cannot hurt).
  const size_t from = 2948;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> b = good;
    const int flips = 1 + static_cast<int>(next() % 4);
    for (int i = 0; i < flips; ++i) b[from + next() % (b.size() - from)] = static_cast<uint8_t>(next() >> 24);
    if (next() % 4 == 0) b.resize(from + next() % (b.size() - from));
    KvtDbField f(0);
    const int result = f.LoadFromMemory(b.data(), b.size());
    // Damage may hit bytes that do not matter, so either answer is accepted. The point is that
    // loading returns at all, without a crash or a report from a memory checker.
    EXPECT_TRUE(result == 0 || result == 1);
    if (result == 1 && f.RankDef) {
      // Code that walks the ranks by Head.Count depends on this, so it has to hold for damaged
      // input that was accepted too.
      EXPECT_EQ(f.RankDef->Ranks.size(), static_cast<size_t>(f.RankDef->Head.Count));
    }
  }
}
