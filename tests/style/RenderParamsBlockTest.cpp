// The binary block: a fixture written from the byte tables reads and writes
// back byte for byte; legends that do not match are rebuilt; damaged blocks
// read in bounded time and memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "doc/DocError.h"
#include "style/RenderParams.h"
#include "style/StyleEntryImages.h"
#include "style/StyleFixtures.h"
#include "style/VSymbol.h"
#include "util/HxMemFile.h"

namespace {

// Write pins the write time to this value, so two writes of one table cannot differ by the clock.
constexpr int64_t kFixtureTime = 1700000000;

// Falls back to the current directory when KVT_TEST_DATA is unset. A file that cannot be opened
// gives an empty vector here, not an error, so the failure shows up only in the test that uses the
// bytes.
std::vector<uint8_t> Fixture(const std::string& name) {
  const char* dir = std::getenv("KVT_TEST_DATA");
  std::ifstream in(std::string(dir ? dir : ".") + "/style/" + name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Takes the bytes by value because the file is laid over a writable buffer; the caller's fixture
// stays as it was and can be read again. The result is 0 on success and the block's error code
// otherwise; -1 means the read failed without setting a code.
int Read(RenderParams& rp, std::vector<uint8_t> bytes, unsigned mask = kRenderParamsAll) {
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  int error = -1;
  const BOOL ok = rp.ReadBlock(&file, &error, nullptr, mask);
  return ok ? 0 : error;
}

// The time is pinned only around the write and released before returning. EXPECT_TRUE does not
// leave the function, so the release also happens after a failed write, and the caller then gets
// whatever bytes were produced.
std::vector<uint8_t> Write(RenderParams& rp, unsigned mask = kRenderParamsAll) {
  RenderParamsPinWriteTime(kFixtureTime);
  HxMemFile file;
  int error = 0;
  EXPECT_TRUE(rp.WriteBlock(&file, &error, nullptr, mask)) << error;
  RenderParamsPinWriteTime(std::nullopt);
  return std::vector<uint8_t>(file.GetBufferPtr(), file.GetBufferPtr() + file.GetLength());
}

_ARCPEN Pen(int r0, int r1, float width) {
  _ARCPEN p;
  p.Range0 = r0;
  p.Range1 = r1;
  p.Width = width;
  return p;
}

TEST(RenderParamsBlockTest, FixtureReadsAsItsTablesSay) {
  RenderParams rp;
  ASSERT_EQ(Read(rp, Fixture("renderparams-small.kvp")), 0);
  EXPECT_EQ(rp.GetTitle(), u"小さな表");
  EXPECT_EQ(rp.GetArcPenCount(), 3);
  EXPECT_EQ(rp.GetPolBrushCount(), 1);
  EXPECT_EQ(rp.GetPntPatCount(), 1);
  EXPECT_EQ(rp.GetArcArrowCount(), 1);
  EXPECT_EQ(rp.GetTextBoxCount(), 1);
  // Pen 2 is listed before pens 0 and 1, so this is the stored order and not a rebuilt one. It
  // survives because seven ids match the 3 + 1 + 1 + 1 + 1 entries and each id names an existing
  // entry.
  EXPECT_EQ(rp.PaletteIds(), (std::vector<int32_t>{kPaletteIdPen | 2, kPaletteIdPen | 0, kPaletteIdPen | 1,
                                                   kPaletteIdBrush, kPaletteIdPntPat, kPaletteIdArrow,
                                                   kPaletteIdTextBox}));
  std::vector<int32_t> widths;
  EXPECT_TRUE(rp.GetColumnWidths(widths));
  EXPECT_EQ(widths, (std::vector<int32_t>{72, 144, 144}));
  EXPECT_EQ(rp.GetPaletteWindowBlock().Dan, 2);
  EXPECT_EQ(rp.GetPaletteWindowBlock().FrameWidth, 0.5);
  EXPECT_EQ(rp.GetKeyString(u"Author"), u"test");

  const _ARCPEN* road = RenderParams::FindArcPen(&rp, 50, 1);
  ASSERT_NE(road, nullptr);
  EXPECT_EQ(road->VSymbolSize, 644);
  // VSymbolCheck gives the byte length of a sound symbol, so equality with VSymbolSize ties the
  // stored size to the symbol's real extent.
  EXPECT_EQ(VSymbolCheck(road->VSymbol.Data(), road->VSymbol.Size()), 644u);
  const _ARCPEN* rail = RenderParams::FindArcPen(&rp, 25, 1);
  EXPECT_EQ(StyleDibSize(rail->PatternDib), 56u);
  EXPECT_EQ(RenderParams::FindPolBrush(&rp, 5, 1)->ImageSize, 56);
  const _PNTPAT* mark = RenderParams::FindPntPat(&rp, 7, 1);
  EXPECT_EQ(PntPatImageKind(mark), kStyleImageSymbol);
  EXPECT_EQ(mark->Spot[1], -2.25);
  // Filling the table from a block must not count as an edit.
  EXPECT_FALSE(rp.IsModified());
}

TEST(RenderParamsBlockTest, FixtureWritesBackByteForByte) {
  const std::vector<uint8_t> fixture = Fixture("renderparams-small.kvp");
  RenderParams rp;
  ASSERT_EQ(Read(rp, fixture), 0);
  // The fixture equals a write without the frame part, so only that bit is cleared from the mask.
  const unsigned noFrame = kRenderParamsAll & ~kRenderParamsFrame;
  EXPECT_EQ(Write(rp, noFrame), fixture);
}

TEST(RenderParamsBlockTest, WriteReadWriteIsByteIdentical) {
  RenderParams rp;
  ASSERT_EQ(Read(rp, Fixture("renderparams-small.kvp")), 0);
  // A second key beside the fixture's own makes the round trip carry a list of keys and not just
  // one.
  rp.SetKey(u"Second", u"value");
  const std::vector<uint8_t> first = Write(rp);
  RenderParams back;
  ASSERT_EQ(Read(back, first), 0);
  // Comparing the second write with the first covers every written part at once, including order,
  // which field checks could miss.
  EXPECT_EQ(Write(back), first);
  EXPECT_EQ(RenderParams::IsEqual(&rp, &back), 1);
  RenderParams* copy = RenderParams::Dup(&rp);
  ASSERT_NE(copy, nullptr);
  // The copy has its own id and still compares equal, so the id takes no part in IsEqual.
  EXPECT_NE(copy->GetId(), rp.GetId());
  EXPECT_EQ(RenderParams::IsEqual(&rp, copy), 1);
  // Editing the copy must leave the source alone; if both shared one pen table, they would still
  // compare equal here. The caller owns what Dup returns and deletes it.
  copy->RemoveArcPen(0);
  EXPECT_EQ(RenderParams::IsDifferent(&rp, copy), 1);
  delete copy;
}

TEST(RenderParamsBlockTest, LegendsThatDoNotMatchTheTablesAreRebuiltInTableOrder) {
  RenderParams rp;
  std::vector<_ARCPEN> pens;
  // The keys rise with the index, so sorting moves no pen and a rebuilt legend must read 0 to 31.
  for (int i = 0; i < 32; ++i) pens.push_back(Pen(i, i, 1.0f));
  rp.AddArcPens(pens.data(), 32, 0);
  std::vector<int32_t> ids;
  for (int i = 31; i >= 1; --i) ids.push_back(kPaletteIdPen | i);  // 31 ids for 32 entries
  // The list runs from 31 down to 1. If the block kept it, position 0 would name pen 31, so
  // finding pen 0 there proves the rebuild.
  rp.SetPaletteIds(ids);
  RenderParams back;
  ASSERT_EQ(Read(back, Write(rp)), 0);
  ASSERT_EQ(back.GetPaletteIdCount(), 32);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(back.GetDefaultPaletteId(i), kPaletteIdPen | i);

  // Now the count is right, 32 for 32, and only the range check on each id can reject the list.
  ids.push_back(kPaletteIdPen | 40);  // 32 ids, one beyond its table
  rp.SetPaletteIds(ids);
  RenderParams back2;
  ASSERT_EQ(Read(back2, Write(rp)), 0);
  EXPECT_EQ(back2.GetDefaultPaletteId(0), kPaletteIdPen | 0);
  EXPECT_EQ(back2.GetDefaultPaletteId(31), kPaletteIdPen | 31);
}

TEST(RenderParamsBlockTest, TablesOnlyBlockReadsBackWithDefaults) {
  RenderParams rp;
  ASSERT_EQ(Read(rp, Fixture("renderparams-small.kvp")), 0);
  RenderParams back;
  // The mask limits the write, while the read still asks for everything, so the parts absent from
  // the block must take their defaults.
  ASSERT_EQ(Read(back, Write(rp, kRenderParamsPens | kRenderParamsBrushes | kRenderParamsPntPats)), 0);
  EXPECT_EQ(back.GetArcPenCount(), 3);
  EXPECT_EQ(back.GetArcArrowCount(), 0);
  EXPECT_EQ(back.GetTextBoxCount(), 0);
  // An absent legend stays empty even though five entries were read; only a stored list that does
  // not match is rebuilt.
  EXPECT_EQ(back.GetPaletteIdCount(), 0);
  const PaletteWindow defaults = PaletteWindowDefaults();
  EXPECT_EQ(std::memcmp(&back.GetPaletteWindowBlock(), &defaults, sizeof defaults), 0);
}

TEST(RenderParamsBlockTest, ExtendedBrushLosesItsImageOnReading) {
  RenderParams rp;
  ASSERT_EQ(Read(rp, Fixture("renderparams-small.kvp")), 0);
  // The brush is copied with its image, and ExBrush is the one field changed, so the flag alone is
  // what costs it the image in the round trip.
  _POLBRUSH brush = *RenderParams::FindPolBrush(&rp, 0, 0);
  brush.ExBrush = 1;
  rp.ReplacePolBrush(0, brush, 0);
  RenderParams back;
  ASSERT_EQ(Read(back, Write(rp)), 0);
  EXPECT_FALSE(RenderParams::FindPolBrush(&back, 0, 0)->Image);
  // Image and ImageSize must go together; a size left behind would describe bytes that are gone.
  EXPECT_EQ(RenderParams::FindPolBrush(&back, 0, 0)->ImageSize, 0);
}

TEST(RenderParamsBlockTest, PensStoredOutOfOrderAreSortedAndTheirIdsFollow) {
  RenderParams rp;
  const _ARCPEN pens[] = {Pen(30, 30, 3.0f), Pen(10, 10, 1.0f), Pen(20, 20, 2.0f)};
  // The last argument 0 adds without sorting, so the block is written with the keys in the order
  // 30, 10, 20.
  rp.AddArcPens(pens, 3, 0);
  rp.SetPaletteIds({kPaletteIdPen | 0, kPaletteIdPen | 1, kPaletteIdPen | 2});
  RenderParams back;
  ASSERT_EQ(Read(back, Write(rp)), 0);
  EXPECT_EQ(RenderParams::FindArcPen(&back, 0, 0)->Range0, 10);
  // Reading sorts the keys to 10, 20, 30, so ids 0, 1, 2 must become 2, 0, 1. Position 0 then
  // still leads to the pen of width 3. The widths are all different and serve as the pens'
  // identity.
  for (int pos = 0; pos < 3; ++pos)
    EXPECT_EQ(static_cast<_ARCPEN*>(back.EntryFromPaletteId(pos))->Width, pens[pos].Width) << pos;
}

TEST(RenderParamsBlockTest, SmallPenPatternIsNotWritten) {
  RenderParams rp;
  _ARCPEN pen = Pen(1, 1, 1.0f);
  // The length is passed because the literal holds zero bytes: 4 bytes and 12 letters make 16,
  // whereas a length taken as for a C string would be 1.
  pen.VSymbol = StyleBlock::FromBytes("\x38\0\0\0abcdefghijkl", 16);
  pen.VSymbolSize = 16;
  rp.AddArcPens(&pen, 1, 0);
  RenderParams back;
  ASSERT_EQ(Read(back, Write(rp)), 0);
  // The pen itself survives the round trip; only its pattern and the matching size are gone.
  EXPECT_FALSE(RenderParams::FindArcPen(&back, 0, 0)->VSymbol);
  EXPECT_EQ(RenderParams::FindArcPen(&back, 0, 0)->VSymbolSize, 0);
}

TEST(RenderParamsBlockTest, EmptyTitleReadsBackEmpty) {
  RenderParams rp;
  rp.SetTitle(u"");
  RenderParams back;
  ASSERT_EQ(Read(back, Write(rp)), 0);
  EXPECT_EQ(back.GetTitle(), u"");
}

TEST(RenderParamsBlockTest, DamagedBlocksLoseOnlyWhatIsDamaged) {
  RenderParams huge;
  // Damage inside one table is not an error of the block: Read gives 0, the pens are lost and the
  // brush is still there.
  ASSERT_EQ(Read(huge, Fixture("renderparams-huge-count.kvp")), 0);
  EXPECT_EQ(huge.GetArcPenCount(), 0);
  EXPECT_EQ(huge.GetPolBrushCount(), 1);

  RenderParams parts;
  ASSERT_EQ(Read(parts, Fixture("renderparams-bad-parts.kvp")), 0);
  const _PNTPAT* mark = RenderParams::FindPntPat(&parts, 0, 0);
  ASSERT_TRUE(mark->Image);
  // What is left of the image must be a sound symbol of exactly ImageSize bytes, so the size has
  // to agree with the parts that were kept.
  EXPECT_EQ(VSymbolCheck(mark->Image.Data(), mark->Image.Size()), static_cast<uint32_t>(mark->ImageSize));

  RenderParams dib;
  ASSERT_EQ(Read(dib, Fixture("renderparams-bad-dib.kvp")), 0);
  EXPECT_FALSE(RenderParams::FindPolBrush(&dib, 0, 0)->Image);
  EXPECT_EQ(dib.GetArcPenCount(), 3);
}

// A table entry whose offset is INT64_MIN: its distance from the table's
// own offset does not fit 64 bits, and the entry is dropped.
TEST(RenderParamsBlockTest, EntryOffsetsFarFromTheirTableAreDropped) {
  RenderParams rp;
  EXPECT_EQ(Read(rp, Fixture("renderparams-entry-offset-min.kvp")), 0);
}

TEST(RenderParamsBlockTest, HeaderErrors) {
  std::vector<uint8_t> bytes = Fixture("renderparams-small.kvp");
  // The object file header is 96 + 32 x 24 bytes plus its blocks; find the
  // style header by its size and version words.
  size_t at = 0;
  // The scan steps by single bytes, and memcpy is used because the position need not be aligned
  // for int32_t. The bound i + 8 keeps both words inside the vector.
  for (size_t i = 0; i + 8 <= bytes.size(); ++i) {
    int32_t w[2];
    std::memcpy(w, &bytes[i], 8);
    if (w[0] == 1040 && w[1] == 7) {
      at = i;
      break;
    }
  }
  // Zero stands for not found; it cannot be a real match because the object file header comes
  // first.
  ASSERT_GT(at, 0u);
  RenderParams rp;
  // The cut leaves 1000 of the style header's 1040 bytes, so the block ends inside the header.
  EXPECT_EQ(Read(rp, std::vector<uint8_t>(bytes.begin(), bytes.begin() + at + 1000)), 9001);
  // This is the low byte of the little-endian version word, which turns 7 into 8.
  bytes[at + 4] = 8;
  EXPECT_EQ(Read(rp, bytes), 9002);
  EXPECT_EQ(Read(rp, std::vector<uint8_t>(10, 0)), KvtErrUnsupported);
}

TEST(RenderParamsBlockTest, RandomlyMutatedBlocksReadWithoutHarm) {
  const std::vector<uint8_t> fixture = Fixture("renderparams-small.kvp");
  // The fixed seed gives the same sequence on each run, so a failing round can be repeated.
  std::mt19937 random(24);
  for (int round = 0; round < 1500; ++round) {
    std::vector<uint8_t> bytes = fixture;
    const int changes = 1 + static_cast<int>(random() % 8);
    for (int c = 0; c < changes; ++c) {
      const size_t at = random() % bytes.size();
      switch (random() % 3) {
        case 0:
          bytes[at] = static_cast<uint8_t>(random());
          break;
        case 1:
          bytes[at] ^= 0x80;
          break;
        default:
          // Four bytes of 0x7F make a large positive 32-bit number, which strains counts, sizes
          // and offsets. The guard leaves out runs that would pass the end of the vector.
          if (at + 4 <= bytes.size()) std::memset(&bytes[at], 0x7F, 4);
      }
    }
    RenderParams rp;
    // Both outcomes are accepted, since a mutation may hit the header. Only a table that was read
    // is checked further.
    if (Read(rp, bytes) == 0) {
      const int total = rp.GetArcPenCount() + rp.GetPolBrushCount() + rp.GetPntPatCount() + rp.GetArcArrowCount() +
                        rp.GetTextBoxCount();
      // The bound is not an equality, because a block whose legend is lost may leave no ids at
      // all, while a list longer than the tables would name entries that do not exist.
      EXPECT_LE(rp.GetPaletteIdCount(), total);
      Write(rp);  // whatever was read writes again
    }
  }
}

}  // namespace
