/*
 * Checks the conversion between style entries in memory and their fixed-size file records, in both
 * directions. The ToFile functions are held against fixture files byte for byte, and the FromFile
 * functions read those bytes or freshly stored records. A record has no room for its picture or
 * symbol, only a flag for each, so reading returns which blocks follow and leaves them empty. The
 * caller has to attach them before the entry is stored again, or the flags would come out as 0.
 */
#include "style/StyleFileRecords.h"

#include <gtest/gtest.h>

#include <cstring>

#include "StyleFixtures.h"

namespace {

// Takes the raw bytes of the record, padding included, so a comparison also catches a field at the
// wrong offset.
template <typename T>
std::vector<uint8_t> BytesOf(const T& record) {
  const auto* p = reinterpret_cast<const uint8_t*>(&record);
  return std::vector<uint8_t>(p, p + sizeof record);
}

// Copies instead of casting, which avoids alignment trouble. A file of the wrong size fails the
// expectation, and the smaller of the two sizes keeps the copy inside both buffers, leaving the
// rest of the record zero.
template <typename T>
T RecordFrom(const std::vector<uint8_t>& bytes) {
  T record{};
  EXPECT_EQ(bytes.size(), sizeof record);
  std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
  return record;
}

}  // namespace

// The expected bytes come from outside this code, so a mistake that writer and reader share would
// still show here.
TEST(StyleFileRecords, PenIsStoredAsTheFixtureBytes) {
  _ARCPENFILE stored;
  ArcPenToFile(FixturePen(), stored);
  EXPECT_EQ(BytesOf(stored), ReadStyleFixture("style-pen.bin"));
}

TEST(StyleFileRecords, BrushIsStoredAsTheFixtureBytes) {
  _POLBRUSHFILE stored;
  PolBrushToFile(FixtureBrush(), stored);
  EXPECT_EQ(BytesOf(stored), ReadStyleFixture("style-brush.bin"));
}

TEST(StyleFileRecords, PointPatternIsStoredAsTheFixtureBytes) {
  _PNTPATFILE stored;
  PntPatToFile(FixturePntPat(), stored);
  EXPECT_EQ(BytesOf(stored), ReadStyleFixture("style-pntpat.bin"));
}

// VSymbolSize is already 644 while VSymbol is empty: the size belongs to the record, the block to
// the data behind it.
TEST(StyleFileRecords, StoredPenReadsBackWithBothBlocksPending) {
  const auto golden = ReadStyleFixture("style-pen.bin");
  _ARCPEN pen;
  EXPECT_EQ(ArcPenFromFile(RecordFrom<_ARCPENFILE>(golden), pen), kStyleFollowsPicture | kStyleFollowsSymbol);
  EXPECT_FALSE(pen.PatternDib);
  EXPECT_FALSE(pen.VSymbol);
  EXPECT_EQ(StyleCaptionText(pen.Caption), std::u16string_view(kFixturePenCaption));
  EXPECT_EQ(pen.VSymbolSize, 644);
  EXPECT_EQ(pen.AuxValue, 0.75f);
  EXPECT_EQ(pen.LineOffsetMode, 5);
  EXPECT_EQ(pen.ScaleDispControl.MinDenomi, 25000.0f);

  // Once the caller attaches the blocks, every field goes back out unchanged.
  const _ARCPEN fixture = FixturePen();
  // The fixture's blocks are only 4 bytes long, which is enough: the record takes their presence
  // as flags and its symbol size from VSymbolSize.
  pen.PatternDib = fixture.PatternDib;
  pen.VSymbol = fixture.VSymbol;
  _ARCPENFILE again;
  ArcPenToFile(pen, again);
  EXPECT_EQ(BytesOf(again), golden);
}

TEST(StyleFileRecords, BrushWithPictureReadsBackWithPicturePending) {
  const auto golden = ReadStyleFixture("style-brush.bin");
  _POLBRUSH brush;
  EXPECT_EQ(PolBrushFromFile(RecordFrom<_POLBRUSHFILE>(golden), brush), kStyleFollowsPicture);
  EXPECT_FALSE(brush.Image);
  EXPECT_EQ(brush.ImageSize, 644);
  EXPECT_EQ(brush.Reserved, 0x5A);

  brush.Image = FixtureBrush().Image;
  _POLBRUSHFILE again;
  PolBrushToFile(brush, again);
  EXPECT_EQ(BytesOf(again), golden);
}

// Spot is compared as memory, so a detour through float or text would fail. The 16-bit value is
// not part of the record: reading overwrites the 0x1234 set beforehand with 0, and storing gives
// the same bytes whether it holds 0xBEEF or 0.
TEST(StyleFileRecords, PointPatternKeepsSpotBitForBitButNotItsSixteenBitValue) {
  const _PNTPAT fixture = FixturePntPat();
  _PNTPATFILE stored;
  PntPatToFile(fixture, stored);
  _PNTPAT pat;
  pat.Unstored16 = 0x1234;
  EXPECT_EQ(PntPatFromFile(stored, pat), kStyleFollowsPicture);
  EXPECT_EQ(std::memcmp(pat.Spot, fixture.Spot, sizeof pat.Spot), 0);
  EXPECT_EQ(pat.Unstored16, 0);
  EXPECT_EQ(pat.Range0, INT32_MIN);
  EXPECT_EQ(pat.RecolorFlags, 1);

  pat.Image = fixture.Image;
  _PNTPATFILE again;
  PntPatToFile(pat, again);
  EXPECT_EQ(BytesOf(again), ReadStyleFixture("style-pntpat.bin"));
}

TEST(StyleFileRecords, EntriesWithoutBlocksStoreZeroFlags) {
  _ARCPENFILE pen;
  ArcPenToFile(_ARCPEN{}, pen);
  EXPECT_EQ(pen.HasPatternDib, 0);
  EXPECT_EQ(pen.HasVSymbol, 0);
  _POLBRUSHFILE brush;
  PolBrushToFile(_POLBRUSH{}, brush);
  EXPECT_EQ(brush.HasImage, 0);
  _PNTPAT none;
  _PNTPATFILE pat;
  PntPatToFile(none, pat);
  EXPECT_EQ(pat.HasImage, 0);
  EXPECT_EQ(PntPatFromFile(pat, none), 0);
}

// All 64 units of the stored caption are filled. The reader gives up the last one for the NUL,
// leaving 63 characters.
TEST(StyleFileRecords, CaptionWithoutNulIsCutToLeaveOne) {
  _ARCPENFILE stored{};
  for (char16_t& c : stored.Caption) c = u'A';
  _ARCPEN pen;
  ArcPenFromFile(stored, pen);
  EXPECT_EQ(StyleCaptionText(pen.Caption).size(), 63u);
  EXPECT_EQ(pen.Caption[63], u'\0');
}

// A count from a file can be larger than the dash array; unbounded, later loops over DashCount
// would run past its end.
TEST(StyleFileRecords, DashCountAboveTwelveBecomesTwelve) {
  _ARCPENFILE stored{};
  stored.DashCount = 200;
  _ARCPEN pen;
  ArcPenFromFile(stored, pen);
  EXPECT_EQ(pen.DashCount, 12);
}
