/*
 * Reads stored field blocks in two older layouts, version 6 and legacy, from fixture bytes held in
 * memory and checks which members of KvtDbField they fill. A block is a fixed part, 3124 bytes in
 * version 6 and 1764 in legacy, which trailers of varying length may follow, such as the
 * calculation text and the rank items. A successful read leaves the file position behind the last
 * trailer, so two blocks can be read in a row from one file. Other tests cut or damage the same
 * fixtures to check refusal and file bounds, and one table checks value sizes without any file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "util/HxFileBase.h"
#include "util/HxMemFile.h"

namespace {

// Gives an empty vector when the file cannot be opened, so the tests assert on the size before
// they use the bytes. KVT_TEST_DATA names the data folder; the working directory serves when it is
// unset.
std::vector<uint8_t> Fixture(const char* name) {
  const char* base = std::getenv("KVT_TEST_DATA");
  const std::string path = std::string(base ? base : ".") + "/db/" + name;
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A memory file over the bytes (read only).
class ReadFile : public CMemFile {
public:
  // The base class gets a pointer to the vector's own storage, so the vector has to outlive the
  // file and must not be resized while the file is in use.
  explicit ReadFile(std::vector<uint8_t>& bytes) : CMemFile(bytes.data(), static_cast<unsigned>(bytes.size())) {}
};

}  // namespace

TEST(KvtDbFieldOldBlock, Version6BlocksReadIntoTheMembers) {
  std::vector<uint8_t> bytes = Fixture("field_v6.bin");
  ASSERT_GT(bytes.size(), 2u * 3124);
  ReadFile file(bytes);
  KvtDbField f(0);
  ASSERT_TRUE(f.ReadVersion6Block(&file));
  EXPECT_EQ(std::u16string(f.Name), u"道路名");
  EXPECT_EQ(std::u16string(f.Head), u"[");
  EXPECT_EQ(std::u16string(f.Tail), u"]");
  EXPECT_EQ(f.BackColorOn, 1);
  EXPECT_EQ(f.BackColor, 0x123456u);
  EXPECT_EQ(f.Type, 0);
  EXPECT_EQ(f.Align, 2);
  EXPECT_EQ(f.Flags, 16u);
  EXPECT_EQ(f.CharSize, 20);
  EXPECT_EQ(f.Disp2, 3);
  EXPECT_EQ(f.RenderMainKey, 3);
  EXPECT_EQ(f.SearchKey, 1);
  EXPECT_EQ(f.DateTimeType, 0x21);
  EXPECT_EQ(f.Hide[7], 7);
  EXPECT_EQ(f.DateTimeTypeEx, 2);
  EXPECT_EQ(f.MarkWhite, 1);
  EXPECT_EQ(f.Link.Status, 2);
  EXPECT_EQ(std::u16string(f.Link.DbName), u"OtherTable");
  EXPECT_EQ(f.CalcKind, 1);
  EXPECT_EQ(f.Ext0, 99);
  EXPECT_EQ(f.GetCalcText(), u"[A]&\"号\"");
  ASSERT_TRUE(f.RankDef);
  EXPECT_EQ(std::u16string(f.RankDef->Head.Ref), u"Area");
  EXPECT_EQ(f.RankDef->Head.Kept, 5);
  ASSERT_EQ(f.RankDef->Ranks.size(), 2u);
  EXPECT_EQ(f.RankDef->Ranks[1].Range1, 20.0);
  EXPECT_EQ(f.GetChartDef(), nullptr);  // the chart record is not a chart definition
  EXPECT_EQ(f.Link.LinkIndexMarker, 0u);

  KvtDbField g(0);  // the next block starts right after the trailers
  ASSERT_TRUE(g.ReadVersion6Block(&file));
  EXPECT_EQ(std::u16string(g.Name), u"Plain");
  EXPECT_EQ(g.Type, kFtReal);
  EXPECT_EQ(g.CalcKind, 0);
  EXPECT_FALSE(g.RankDef);
  // Both blocks and their trailers are used up exactly; a trailer skipped or read twice would
  // leave the position elsewhere.
  EXPECT_EQ(file.GetPosition(), file.GetLength());
}

TEST(KvtDbFieldOldBlock, LegacyBlocksReadNarrowTextsAndTheMarker) {
  std::vector<uint8_t> bytes = Fixture("field_legacy.bin");
  ASSERT_GT(bytes.size(), 2u * 1764);
  ReadFile file(bytes);
  KvtDbField f(0);
  // These are set before the read so that the checks at the end can tell a member left alone from
  // one that was reset. A new field has 0xFFFFFF as its BackColor, for example.
  f.BackColorOn = 1;
  f.BackColor = 0xABCDEF;
  f.ZeroNul = 2;
  ASSERT_TRUE(f.ReadLegacyBlock(&file));
  EXPECT_EQ(std::u16string(f.Name), u"道路名");
  EXPECT_EQ(std::u16string(f.Head), u"〒");
  EXPECT_EQ(std::u16string(f.Tail), u"号");
  EXPECT_EQ(f.DateTimeType, 0x12);  // 0 is read as 0x12
  EXPECT_EQ(f.CharSize, 15);
  EXPECT_EQ(f.Hide[1], 1);
  EXPECT_EQ(f.Lock, 1);
  EXPECT_EQ(f.Link.Status, 1);
  EXPECT_EQ(f.Link.Mode, 1u);
  EXPECT_EQ(std::u16string(f.Link.RefField), u"参照");
  EXPECT_EQ(std::u16string(f.Link.MapField), u"名称");
  EXPECT_EQ(f.Link.LinkIndexMarker, 0x24B19BDu);
  EXPECT_EQ(f.Link.LinkIndex, nullptr);  // the marker is never taken for an index
  EXPECT_EQ(f.CalcKind, 1);
  EXPECT_EQ(f.GetCalcText(), u"[番号]+1");
  ASSERT_TRUE(f.RankDef);
  EXPECT_EQ(std::u16string(f.RankDef->Head.Ref), u"面積");
  EXPECT_EQ(f.RankDef->Head.Kept, 9);
  EXPECT_EQ(f.RankDef->Ranks[0].Rank, 3);
  // Members a legacy block does not carry keep their values.
  EXPECT_EQ(f.BackColorOn, 1);
  EXPECT_EQ(f.BackColor, 0xABCDEFu);
  EXPECT_EQ(f.ZeroNul, 2);

  KvtDbField g(0);
  ASSERT_TRUE(g.ReadLegacyBlock(&file));
  EXPECT_EQ(std::u16string(g.Name), u"高さ");
  EXPECT_EQ(g.DateTimeType, 0x21);
  EXPECT_EQ(g.Link.LinkIndexMarker, 0u);
  EXPECT_EQ(file.GetPosition(), file.GetLength());
}

TEST(KvtDbFieldOldBlock, ShortOrWrongBlocksAreRefused) {
  std::vector<uint8_t> v6 = Fixture("field_v6.bin");
  std::vector<uint8_t> legacy = Fixture("field_legacy.bin");
  ASSERT_FALSE(v6.empty());
  ASSERT_FALSE(legacy.empty());
  // Each case owns its bytes, so the damage done for one does not reach the next; v6 picks the
  // reader.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool v6;
  };
  std::vector<Case> cases;
  cases.push_back({"v6 short block", std::vector<uint8_t>(v6.begin(), v6.begin() + 3000), true});
  cases.push_back({"v6 wrong size word", v6, true});
  std::memset(cases.back().bytes.data(), 0, 4);
  cases.push_back({"v6 calculation head not 32", v6, true});
  cases.back().bytes[3124] = 31;
  // The 32-byte calculation head is whole, but only 4 bytes follow it, which is two of the seven
  // UTF-16 units of the text.
  cases.push_back({"v6 calculation text beyond the file", std::vector<uint8_t>(v6.begin(), v6.begin() + 3124 + 36), true});
  cases.push_back({"v6 rank items beyond the file", v6, true});
  // The rank count is a little-endian word 516 bytes into the rank record. The record starts at
  // 3124 + 32 + 14 = 3170, so this is byte 2 of the count and turns 2 items into 0x7F0002, far
  // more than the file holds.
  cases.back().bytes[3124 + 32 + 16 + 516] = 0x7F;
  cases.push_back({"v6 chart length beyond the file", v6, true});
  cases.back().bytes[3012 + 3] = 0x7F;
  cases.push_back({"legacy wrong size word", legacy, false});
  cases.back().bytes[0] = 0;
  cases.push_back({"legacy calculation beyond the file", legacy, false});
  cases.back().bytes[1764 + 20 + 3] = 0x7F;
  cases.push_back({"legacy rank items beyond the file", std::vector<uint8_t>(legacy.begin(), legacy.begin() + 1764 + 24 + 10 + 296 + 30), false});
  // The cases are not const because ReadFile takes its vector by non-const reference.
  for (Case& c : cases) {
    ReadFile file(c.bytes);
    KvtDbField f(0);
    EXPECT_FALSE(c.v6 ? f.ReadVersion6Block(&file) : f.ReadLegacyBlock(&file)) << c.what;
  }
}

// A string takes CharSize + 1 units, rounded up to a multiple of 4 bytes. CharSize 16 gives 34 and
// then 36 bytes in version 6, where a unit is 2 bytes, and 17 and then 20 in the legacy form with
// 1-byte units. A negative size gives 0, and a huge one stops at 0x7FFFFFFC, the largest multiple
// of 4 an int can hold. Calculated fields and links with Mode 1 take no room.
TEST(KvtDbFieldOldBlock, StoredValueSizes) {
  const struct {
    int type, charSize, calcKind, status, mode, v6, legacy, inl;
  } cases[] = {
      {kFtString, 15, 0, 0, 0, 32, 16, 32},   {kFtString, 16, 0, 0, 0, 36, 20, 36},
      {kFtNumeric, 16, 0, 0, 0, 36, 20, 36},  {kFtFontFace, 16, 0, 0, 0, 108, 68, 108},
      {kFtTextSize, 16, 0, 0, 0, 40, 32, 40}, {kFtCircle, 16, 0, 0, 0, 492, 328, 492},
      {kFtArcArrow, 16, 0, 0, 0, 140, 104, 140}, {kFtChart, 16, 0, 0, 0, 104, 68, 104},
      {kFtTextAttrib, 16, 0, 0, 0, 316, 232, 316}, {kFtDateTime, 16, 0, 0, 0, 8, 8, 8},
      {kFtMask, 16, 0, 0, 0, 1, 1, 1},        {kFtDecimal, 16, 0, 0, 0, 16, 16, 16},
      {kFtReal, 16, 1, 0, 0, 0, 0, 0},        {kFtReal, 16, 0, 2, 1, 0, 0, 0},
      {kFtReal, 16, 0, 2, 0, 4, 4, 4},        {kFtString, 10, 0, 2, 0, 24, 12, 24},
      {kFtString, -100, 0, 0, 0, 0, 0, 0},    {kFtString, 0x7FFFFFFF, 0, 0, 0, 0x7FFFFFFC, 0x7FFFFFFC, 0x7FFFFFFC},
  };
  for (const auto& c : cases) {
    KvtDbField f(c.type);
    f.CharSize = c.charSize;
    f.CalcKind = c.calcKind;
    f.Link.Status = c.status;
    f.Link.Mode = static_cast<uint32_t>(c.mode);
    EXPECT_EQ(f.GetVersion6ValueSize(), c.v6) << c.type << "/" << c.charSize;
    EXPECT_EQ(f.GetLegacyValueSize(), c.legacy) << c.type << "/" << c.charSize;
    EXPECT_EQ(f.GetInlineValueSize(), c.inl) << c.type << "/" << c.charSize;
  }
}

// The first version 6 block of the fixture with its colour word or its rank
// count changed.
TEST(KvtDbFieldOldBlock, Version6ColourWordAndEmptyRank) {
  const std::vector<uint8_t> fixture = Fixture("field_v6.bin");
  ASSERT_GT(fixture.size(), 2u * 3124);
  std::vector<uint8_t> plain = fixture;
  ReadFile plainFile(plain);
  KvtDbField reference(0);
  ASSERT_TRUE(reference.ReadVersion6Block(&plainFile));
  const uint64_t end = plainFile.GetPosition();
  // The rank record follows the calculation text: a 32-byte head and its units.
  const size_t rankAt = 3124 + 32 + 2 * reference.GetCalcText().size();

  // In the colour word the top byte is the switch: with 0 the other three bytes are dropped and
  // BackColor becomes 0xFFFFFF. The last row leaves that word alone and clears the rank count, at
  // 3170 + 516 = 3686.
  const struct {
    const char* what;
    size_t offset;
    uint32_t word;
    int backColorOn;
    uint32_t backColor;
    bool rank;
  } cases[] = {
      {"colour word with top byte 0", 4, 0x00123456u, 0, 0xFFFFFFu, true},
      {"colour word with top byte 1", 4, 0x01123456u, 1, 0x123456u, true},
      {"rank of no items", rankAt + 516, 0u, 1, 0x123456u, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = fixture;
    // Copied as bytes because the offset of the count is not a multiple of 4.
    std::memcpy(bytes.data() + c.offset, &c.word, 4);
    ReadFile file(bytes);
    KvtDbField f(0);
    ASSERT_TRUE(f.ReadVersion6Block(&file));
    EXPECT_EQ(f.BackColorOn, c.backColorOn);
    EXPECT_EQ(f.BackColor, c.backColor);
    EXPECT_EQ(f.RankDef != nullptr, c.rank);
    // A rank of no items reads none of the 24-byte items after its record.
    const uint64_t items = c.rank ? 0 : 24 * reference.RankDef->Ranks.size();
    EXPECT_EQ(file.GetPosition(), end - items);
  }
}

// Overwrites three bytes per round and accepts either result from the reader, as some changes
// still leave a readable block. What must hold is that the position stays within the file and that
// an accepted rank is complete.
TEST(KvtDbFieldOldBlock, DamagedTrailersNeverReadOutside) {
  const std::vector<uint8_t> v6 = Fixture("field_v6.bin");
  const std::vector<uint8_t> legacy = Fixture("field_legacy.bin");
  ASSERT_FALSE(v6.empty());
  ASSERT_FALSE(legacy.empty());
  // A fixed seed makes a failing round repeatable. The unsigned arithmetic wraps modulo 2 to the
  // 32nd.
  uint32_t seed = 99;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 2000; ++round) {
    const bool isV6 = round % 2 == 0;
    std::vector<uint8_t> b = isV6 ? v6 : legacy;
    // Entry words of the trailers and the trailers themselves.
    const size_t entries = isV6 ? 2996 : 1636;
    for (int i = 0; i < 3; ++i) {
      // The remainder keeps the index between the end of the fixed part and the last byte of the
      // fixture.
      const size_t at = next() % 2 ? entries + next() % 32 : (isV6 ? 3124 : 1764) + next() % (b.size() - (isV6 ? 3124 : 1764));
      b[at] = static_cast<uint8_t>(next() >> 24);
    }
    ReadFile file(b);
    KvtDbField f(0);
    const bool ok = isV6 ? f.ReadVersion6Block(&file) : f.ReadLegacyBlock(&file);
    EXPECT_LE(file.GetPosition(), file.GetLength());
    // A damaged count may only be accepted together with exactly that many items, since code that
    // walks Ranks by Head.Count would otherwise run past the end.
    if (ok && f.RankDef) {
      EXPECT_EQ(f.RankDef->Ranks.size(), static_cast<size_t>(f.RankDef->Head.Count));
    }
  }
}
