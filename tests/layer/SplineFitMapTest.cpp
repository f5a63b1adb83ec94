// The shape-record block of layer images: its bytes, and what the reader does
// with repeated arcs, a moved first record and damaged counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/SplineFitMap.h"
#include "util/HxMemFile.h"

namespace {

// The coordinates follow from the index, (i, 2i, 0.5), so a point read back can be told from its
// neighbours: point 3 has y = 6.
std::unique_ptr<SplineFit> Fit(int arc, int type, int points, int32_t time) {
  auto fit = std::make_unique<SplineFit>();
  fit->arc = arc;
  fit->type = type;
  fit->TM = time;
  for (int i = 0; i < points; ++i) fit->points.push_back(_FPOINT(i, 2.0 * i, 0.5));
  return fit;
}

std::vector<BYTE> Bytes(HxMemFile& file) {
  const BYTE* p = file.GetBufferPtr();
  return std::vector<BYTE>(p, p + file.GetLength());
}

// Copies the four bytes out, so the offset need not be aligned for an int32_t.
int32_t IntAt(const std::vector<BYTE>& b, size_t at) {
  int32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Takes the bytes by value: the caller's block stays as it was, and the copy lives until the read
// is over. The block's length is handed to the reader as its limit.
BOOL ReadBlock(SplineFitMap& map, std::vector<BYTE> bytes) {
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  return map.Read(&file, static_cast<int64_t>(bytes.size()));
}

}  // namespace

TEST(SplineFitBlock, WrittenBytesFollowTheStoredLayout) {
  SplineFitMap map(nullptr);
  auto fit = Fit(7, 12, 4, 1234);
  fit->reversed = true;
  map.Set(7, std::move(fit));
  HxMemFile file;
  ASSERT_EQ(map.Write(&file), TRUE);
  const std::vector<BYTE> b = Bytes(file);
  // A 96-byte head, then one record: 32 bytes of its own head and 4 points of 24 bytes (three
  // doubles), 224 in all.
  ASSERT_EQ(b.size(), 96u + 32 + 4 * 24);
  // The block's head holds its own size at 0, the record count at 16 and the offset of the first
  // record at 20.
  EXPECT_EQ(IntAt(b, 0), 96);
  EXPECT_EQ(IntAt(b, 16), 1);
  EXPECT_EQ(IntAt(b, 20), 96);
  // The record starts right after the head, with 4-byte fields in this order: tag, arc, type,
  // time, point count, reversed flag. The damage cases further down rely on these offsets.
  EXPECT_EQ(IntAt(b, 96), 0x024B19BF);
  EXPECT_EQ(IntAt(b, 100), 7);
  EXPECT_EQ(IntAt(b, 104), 12);
  EXPECT_EQ(IntAt(b, 108), 1234);
  EXPECT_EQ(IntAt(b, 112), 4);
  EXPECT_EQ(IntAt(b, 116), 1);

  SplineFitMap back(nullptr);
  ASSERT_EQ(ReadBlock(back, b), TRUE);
  const SplineFit* read = back.Lookup(7);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->type, 12);
  EXPECT_EQ(read->TM, 1234);
  EXPECT_TRUE(read->reversed);
  ASSERT_EQ(read->points.size(), 4u);
  EXPECT_EQ(read->points[3].y, 6.0);
}

TEST(SplineFitBlock, ListIsStoredUnderTheGivenIdsAndTheLaterRecordOfAnArcWins) {
  auto first = Fit(3, 10, 2, 1);
  auto second = Fit(9, 11, 3, 2);
  HxMemFile file;
  // Both records are written as arc 5, so the reader meets the same key twice and has to keep the
  // second, of type 11.
  SplineFitMap::WriteRenumbered(&file, {first.get(), second.get()}, {5, 5});
  EXPECT_EQ(first->arc, 3);  // the records keep their own IDs
  SplineFitMap map(nullptr);
  ASSERT_EQ(ReadBlock(map, Bytes(file)), TRUE);
  ASSERT_EQ(map.GetCount(), 1);
  EXPECT_EQ(map.Lookup(5)->type, 11);
}

TEST(SplineFitBlock, FirstRecordIsReadFromTheStoredOffset) {
  SplineFitMap map(nullptr);
  map.Set(4, Fit(4, 10, 2, 0));
  HxMemFile file;
  map.Write(&file);
  std::vector<BYTE> b = Bytes(file);
  // Sixteen filler bytes push the record from 96 to 112, and the offset at 20 is changed to match.
  // A reader that assumed the record follows the head would find 0xEE bytes in place of the tag.
  b.insert(b.begin() + 96, 16, 0xEE);
  const int32_t first = 112;
  std::memcpy(b.data() + 20, &first, 4);
  SplineFitMap back(nullptr);
  ASSERT_EQ(ReadBlock(back, b), TRUE);
  EXPECT_NE(back.Lookup(4), nullptr);
}

TEST(SplineFitBlock, DamagedBlocksAreReadWithinTheirBytes) {
  SplineFitMap map(nullptr);
  // Each record takes 32 + 2 * 24 = 80 bytes, so they start at 96 and 176 and the block ends at
  // 256.
  map.Set(1, Fit(1, 10, 2, 0));
  map.Set(2, Fit(2, 10, 2, 0));
  HxMemFile file;
  map.Write(&file);
  const std::vector<BYTE> good = Bytes(file);
  struct Case {
    size_t at;
    int32_t value;
    int kept;
    BOOL result;
  };
  // Each case overwrites one 32-bit value of a good block. A refused record still gives TRUE with
  // fewer records kept; of these cases only the wrong head size makes the read itself fail.
  const Case cases[] = {
      {16, 0x7FFFFFFF, 2, TRUE},  // a count far beyond the block
      {96 + 16, 0x7FFFFFFF, 0, TRUE},  // first record's points beyond the block: no allocation, rest unreadable
      // A refused record's points are not skipped: the next read starts in
      // them, fails its tag check, and so on to the end of the block.
      {96 + 16, -3, 0, TRUE},  // negative point count
      {96, 17, 0, TRUE},       // wrong tag
      {20, 1 << 30, 0, TRUE},           // first record beyond the block
      {0, 95, 0, FALSE},                // wrong head size
  };
  for (const Case& c : cases) {
    std::vector<BYTE> bad = good;
    std::memcpy(bad.data() + c.at, &c.value, 4);
    SplineFitMap back(nullptr);
    // A record put in beforehand shows that reading replaces the map's content: arc 99 is gone in
    // each case, even when the read returns FALSE.
    back.Set(99, Fit(99, 10, 2, 0));
    EXPECT_EQ(ReadBlock(back, bad), c.result) << c.at;
    EXPECT_EQ(back.GetCount(), c.kept) << c.at << " " << c.value;
  }
}

TEST(SplineFitBlock, OlderImagesStoreStepsThatAreRoundedAndTakenThroughTheFrame) {
  KvtLayer layer;
  SplineFitMap map(nullptr);
  auto fit = Fit(1, 10, 2, 0);
  // Fractions on both sides of one half show the rounding: 1000.4 becomes 1000 and 2000.6 becomes
  // 2001. The tie at -3.5 is left to HxRound in the expected value too.
  fit->points[0] = _FPOINT(1000.4, 2000.6, -3.5);
  map.Set(1, std::move(fit));
  HxMemFile file;
  map.Write(&file);
  std::vector<BYTE> b = Bytes(file);
  HxMemFile in(b.data(), static_cast<unsigned>(b.size()), 0, FALSE);
  SplineFitMap old(&layer);
  ASSERT_EQ(old.ReadOld(&in, static_cast<int64_t>(b.size()), layer), TRUE);
  _FPOINT expected;
  layer.LPointToFPoint(_LPOINT(1000, 2001, HxRound(-3.5)), expected);
  const _FPOINT& got = old.Lookup(1)->points[0];
  EXPECT_EQ(got.x, expected.x);
  EXPECT_EQ(got.y, expected.y);
  EXPECT_EQ(got.z, expected.z);
}

TEST(SplineFitBlock, IterationVisitsEveryRecordOnce) {
  SplineFitMap map(nullptr);
  // Position 0 means there is nothing more to visit, which is why an empty map starts with it and
  // the loop below ends on it.
  EXPECT_EQ(map.GetStartPosition(), 0);
  for (int arc : {7, 2, 40, 11}) map.Set(arc, Fit(arc, 13, 4, 1));
  std::vector<int> seen;
  int64_t pos = map.GetStartPosition();
  while (pos) {
    int arc = 0;
    SplineFit* fit = nullptr;
    map.GetNext(pos, arc, fit);
    ASSERT_NE(fit, nullptr);
    EXPECT_EQ(fit->arc, arc);
    seen.push_back(arc);
    // GetNext has already moved on when it returns arc 7, so the removal hits the record due next.
    // The walk must then go on to 40 without handing out 11.
    if (arc == 7) map.Remove(11);  // the record the position stands at goes
  }
  // Sorted first, so the test asks only which records were visited and not in what order.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<int>{2, 7, 40}));
}
