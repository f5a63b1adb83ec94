// The binary blocks of the image catalogue and its levels: the layout is
// checked field by field against the stored table, round trips give back
// the same bytes, and damaged blocks are refused without crashing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "util/HxLog.h"
#include "util/HxMemFile.h"
#include "util/HxTestDir.h"
#include "wide/KvtWai.h"

namespace {

// Reads the file back from its start, whatever position the writer left, and returns all of its
// bytes. An empty file gives an empty vector without a read.
std::vector<uint8_t> Bytes(HxMemFile& file) {
  std::vector<uint8_t> out(static_cast<size_t>(file.GetLength()));
  file.SeekToBegin();
  if (!out.empty()) file.Read(out.data(), static_cast<unsigned>(out.size()));
  return out;
}

// Copies a value out of the block with memcpy, because fields sit at offsets that need not suit
// their type: the 8-byte title length is at 52. An offset too near the end fails the test and
// yields a zero value, so a block that is too short gives a report and not a read past the vector.
template <class T>
T At(const std::vector<uint8_t>& b, size_t offset) {
  T v{};
  EXPECT_LE(offset + sizeof v, b.size());
  if (offset + sizeof v <= b.size()) std::memcpy(&v, b.data() + offset, sizeof v);
  return v;
}

// Clears the whole record first, so every field not set here is zero in the written block. The
// values follow from we: 11 gives Hide 1, resolution 27.5 and width 311, the numbers the layout
// test looks up in the second record.
_KvtWaiImage Entry(int we, int type, uint8_t status) {
  _KvtWaiImage e;
  std::memset(&e, 0, sizeof e);
  e.WE = we;
  e.Status = status;
  e.Hide = static_cast<uint8_t>(we & 1);
  e.Resolution = 2.5 * we;
  e.Header.biSize = 40;
  e.Header.biWidth = 300 + we;
  e.Header.biHeight = 200;
  e.Header.biPlanes = 1;
  e.Header.biBitCount = 24;
  e.Frame.CoordType = static_cast<uint8_t>(type);
  e.Frame.RectKei = 9;
  return e;
}

// Sets the values that the layout, round-trip and damage tests compare against, so a change here
// needs the same change there. The fields it leaves alone matter too: the layout test expects 0
// for NoGdiplus and Transparent.
void Fill(KvtWaiLayer& level) {
  level.SetTitle(u"Aerial 2024");
  level.m_Color = 0x123456;
  level.m_ColorTP = 0x00FF00;
  level.m_Hide = 1;
  level.m_TopLevel = 1;
  level.m_Blend = 1;
  level.m_Alpha = 77;
  level.m_SlaveLayer = 1;
  level.m_TransparentEx = 5;
  level.m_ScaleDispControl = {1, 50000.0f, 1000.0f};
  level.m_BitMask.BitMask = 0x3C;
  level.m_BitMask.BitMaskC = 0x81;
  // The colours run from 0x010101 for index 0 to 0x080808 for index 7, so a shifted or truncated
  // table shows up at either end.
  for (int i = 0; i < 8; ++i) level.m_BitMask.BitMaskColors[i] = 0x010101u * static_cast<unsigned>(i + 1);
  level.m_RegResoX = 0.25;
  level.m_RegResoY = 0.5;
  level.m_RegResoUnit = 2;
  const char16_t* paths[] = {u"photos/a.wnai", u"C:\\maps\\b sheet.tif", u""};
  for (int i = 0; i < 3; ++i) {
    // Gives WE 10 to 12 and coordinate types 1 to 3; only the middle entry has a status bit. The
    // third path is empty, which still takes a record in the string list.
    _KvtWaiImage e = Entry(10 + i, 1 + i, i == 1 ? kWaiImageTiledTiff : 0);
    // The path goes into the level's pool and its offset into e, so this has to come before the
    // entry is appended.
    level.SetImagePath(&e, paths[i]);
    level.AppendEntry(e);
  }
}

std::vector<uint8_t> WriteLevel(KvtWaiLayer& level) {
  HxMemFile file;
  EXPECT_TRUE(level.WriteBinary(&file, nullptr, nullptr));
  return Bytes(file);
}

std::vector<uint8_t> WriteCatalogue(KvtWai& wai) {
  HxMemFile file;
  EXPECT_TRUE(wai.WriteBinary(&file, nullptr, nullptr));
  return Bytes(file);
}

// Takes the bytes by value, so the memory file gets a writable buffer and the caller's block stays
// as it was for further cases. The position is reported after a refused read too, which lets the
// damage tests check how far the reader went.
BOOL ReadInto(KvtBase& doc, std::vector<uint8_t> bytes, uint64_t* position = nullptr) {
  HxMemFile file(bytes.empty() ? nullptr : bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  const BOOL ok = doc.ReadBinary(&file, nullptr, nullptr);
  if (position) *position = file.GetPosition();
  return ok;
}

// A catalogue of `levels` empty levels, then the given level appended.
struct Catalogue : KvtWai {
  // Works for any number of levels the base class starts with: the first loop removes from the
  // end, the second appends, and at most one of them runs. The new levels are handed over and not
  // deleted here.
  explicit Catalogue(int levels) {
    while (GetLayerCount() > levels) RemoveLayer(GetLayerCount() - 1, TRUE);
    while (GetLayerCount() < levels) AddLayer(new KvtWaiLayer);
  }
};

}  // namespace

// A level is a 684-byte header followed by its sections without gaps: title, image records, string
// list, bit mask, registration. The header describes them in five 24-byte entries at 44, 68, 92,
// 116 and 140, each with a count at +0, a byte length at +8 and an offset from the level's start
// at +16.
TEST(KvtWaiBinary, LevelBlockLaysOutEveryFieldWhereTheTableSays) {
  KvtWaiLayer level;
  Fill(level);
  const std::vector<uint8_t> b = WriteLevel(level);
  EXPECT_EQ(At<int32_t>(b, 0), 684);
  EXPECT_EQ(At<int32_t>(b, 4), 700);
  EXPECT_EQ(At<int32_t>(b, 8), 0);
  EXPECT_EQ(At<int32_t>(b, 12), 1);
  EXPECT_EQ(At<int32_t>(b, 16), 0x123456);
  EXPECT_EQ(At<int32_t>(b, 20), 0x00FF00);
  const uint8_t flags[] = {1, 1, 0, 0, 0x3C, 1, 77, 1};  // Hide TopLevel NoGdiplus Transparent BitMask Blend Alpha Slave
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b[24 + i], flags[i]) << i;
  EXPECT_EQ(At<int32_t>(b, 32), 1);
  EXPECT_EQ(At<float>(b, 36), 50000.0f);
  EXPECT_EQ(At<float>(b, 40), 1000.0f);
  EXPECT_EQ(At<int32_t>(b, 428), 5);
  // The last section entry ends at 140 + 24 = 164. From there to the header's end only the four
  // bytes at 428 hold a value, and the rest has to be written as zero.
  for (size_t i = 164; i < 428; ++i) ASSERT_EQ(b[i], 0) << i;
  for (size_t i = 432; i < 684; ++i) ASSERT_EQ(b[i], 0) << i;

  // Title: the character count, then UTF-16 without terminator, right after the header.
  EXPECT_EQ(At<int32_t>(b, 44), 11);
  // The length counts the 4-byte character count as well as the text: 11 characters make 22 bytes,
  // 26 in all. The records therefore start at 684 + 26 = 710, with no padding to an 8-byte
  // boundary.
  EXPECT_EQ(At<int64_t>(b, 52), 4 + 22);
  EXPECT_EQ(At<int64_t>(b, 60), 684);
  EXPECT_EQ(At<int32_t>(b, 684), 11);
  EXPECT_EQ(At<char16_t>(b, 688), u'A');

  // Image records.
  const int64_t records = At<int64_t>(b, 68 + 16);
  EXPECT_EQ(records, 684 + 26);
  EXPECT_EQ(At<int32_t>(b, 68), 3);
  EXPECT_EQ(At<int64_t>(b, 68 + 8), 3 * 756);
  // Steps over one 756-byte record to the entry with WE 11. The 40-byte bitmap header at +24 ends
  // at 64, where the frame begins. The path field in the first four bytes is not compared, as it
  // names a pool offset.
  const size_t r1 = static_cast<size_t>(records) + 756;
  EXPECT_EQ(At<int32_t>(b, r1 + 4), 11);                // WE
  EXPECT_EQ(b[r1 + 12], kWaiImageTiledTiff);            // status
  EXPECT_EQ(b[r1 + 13], 1);                             // Hide
  EXPECT_EQ(At<double>(b, r1 + 16), 27.5);              // resolution
  EXPECT_EQ(At<uint32_t>(b, r1 + 24), 40u);             // biSize
  EXPECT_EQ(At<int32_t>(b, r1 + 28), 311);              // biWidth
  EXPECT_EQ(b[r1 + 64], 2);                             // frame's coordinate type

  // String list: 64-byte head, then a 16-bit count and the characters per record.
  const size_t strings = static_cast<size_t>(At<int64_t>(b, 92 + 16));
  EXPECT_EQ(strings, static_cast<size_t>(records) + 3 * 756);
  EXPECT_EQ(At<int32_t>(b, 92), 3);
  EXPECT_EQ(At<int32_t>(b, strings), 64);
  EXPECT_EQ(At<int32_t>(b, strings + 4), 1);
  EXPECT_EQ(At<int32_t>(b, strings + 8), 3);
  EXPECT_EQ(At<uint16_t>(b, strings + 64), 13);
  EXPECT_EQ(At<char16_t>(b, strings + 66), u'p');
  // The first text starts after the 64-byte head and its 2-byte count and takes 13 * 2 = 26 bytes.
  // The next count follows directly, since there are no terminators.
  const size_t second = strings + 66 + 26;
  EXPECT_EQ(At<uint16_t>(b, second), 19);
  EXPECT_EQ(At<uint16_t>(b, second + 2 + 38), 0);  // the empty path
  EXPECT_EQ(static_cast<size_t>(At<int64_t>(b, 92 + 8)), 64 + 2 + 26 + 2 + 38 + 2);

  // Bit-mask block.
  const size_t mask = static_cast<size_t>(At<int64_t>(b, 116 + 16));
  EXPECT_EQ(mask, strings + static_cast<size_t>(At<int64_t>(b, 92 + 8)));
  EXPECT_EQ(At<int32_t>(b, 116), 1);
  // The block is 180 bytes and repeats that size in its own first field, which the reader checks.
  // The eight colours start at +20, so the last one is at 20 + 7 * 4 = 48.
  EXPECT_EQ(At<int64_t>(b, 116 + 8), 180);
  EXPECT_EQ(At<int32_t>(b, mask), 180);
  EXPECT_EQ(b[mask + 16], 0x3C);
  EXPECT_EQ(b[mask + 17], 0x81);
  EXPECT_EQ(At<uint32_t>(b, mask + 20), 0x010101u);
  EXPECT_EQ(At<uint32_t>(b, mask + 48), 0x080808u);

  // Registration block, last.
  const size_t reg = static_cast<size_t>(At<int64_t>(b, 140 + 16));
  EXPECT_EQ(reg, mask + 180);
  EXPECT_EQ(At<int32_t>(b, 140), 1);
  EXPECT_EQ(At<int64_t>(b, 140 + 8), 56);
  EXPECT_EQ(At<double>(b, reg), 0.25);
  EXPECT_EQ(At<double>(b, reg + 8), 0.5);
  EXPECT_EQ(At<int32_t>(b, reg + 16), 2);
  // The registration block has to end the level exactly; trailing bytes would break the offsets of
  // the levels behind it in a catalogue.
  EXPECT_EQ(b.size(), reg + 56);
}

TEST(KvtWaiBinary, LevelRoundTripGivesBackEveryFieldAndTheSameBytes) {
  KvtWaiLayer level;
  Fill(level);
  const std::vector<uint8_t> first = WriteLevel(level);
  KvtWaiLayer back;
  uint64_t position = 0;
  ASSERT_TRUE(ReadInto(back, first, &position));
  // The reader has to stop at the end of the block, since a document that holds the block reads on
  // from there.
  EXPECT_EQ(position, first.size());
  EXPECT_FALSE(back.IsModified());
  EXPECT_EQ(back.GetTitle(), u"Aerial 2024");
  EXPECT_EQ(back.m_Color, 0x123456u);
  EXPECT_EQ(back.m_ColorTP, 0x00FF00u);
  EXPECT_EQ(back.m_Alpha, 77);
  EXPECT_EQ(back.m_TransparentEx, 5);
  EXPECT_EQ(back.m_BitMask.BitMaskC, 0x81);
  EXPECT_EQ(back.m_BitMask.BitMaskColors[7], 0x080808u);
  EXPECT_EQ(back.m_RegResoUnit, 2);
  ASSERT_EQ(back.GetImageCount(), 3);
  EXPECT_EQ(std::u16string(back.GetImagePath(back.GetImage(0))), u"photos/a.wnai");
  EXPECT_EQ(std::u16string(back.GetImagePath(back.GetImage(1))), u"C:\\maps\\b sheet.tif");
  EXPECT_EQ(std::u16string(back.GetImagePath(back.GetImage(2))), u"");
  EXPECT_EQ(back.GetImage(1)->Status, kWaiImageTiledTiff);
  EXPECT_EQ(back.GetImage(2)->Frame.CoordType, 3);
  // A stored record carries no loaded picture, so the pointer has to come back null whatever the
  // block's bytes hold.
  EXPECT_EQ(back.GetImage(2)->Image, nullptr);
  const std::vector<uint8_t> second = WriteLevel(back);
  ASSERT_EQ(second.size(), first.size());
  // Compares every byte, the records' path fields included, so the paths read back must also land
  // at the same pool offsets.
  for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(second[i], first[i]) << "byte " << i;
}

TEST(KvtWaiBinary, ReadingClearsTheLoadBitsOfTheStatus) {
  KvtWaiLayer level;
  // Mixes bits that reading has to drop, kWaiImageRead and those of 0x0E, with two that have to
  // survive, the tiled-TIFF bit and 0x40.
  _KvtWaiImage e = Entry(1, 1, kWaiImageRead | 0x0E | kWaiImageTiledTiff | 0x40);
  level.SetImagePath(&e, u"x.tif");
  level.AppendEntry(e);
  KvtWaiLayer back;
  ASSERT_TRUE(ReadInto(back, WriteLevel(level)));
  EXPECT_EQ(back.GetImage(0)->Status, kWaiImageTiledTiff | 0x40);
}

TEST(KvtWaiBinary, EmptyLevelWritesNoRecordsAndReadsBackEmpty) {
  KvtWaiLayer level;
  const std::vector<uint8_t> b = WriteLevel(level);
  // An absent section has its whole entry zero, offset included. The entry at 116 is left out
  // because the bit-mask block is written even for an empty level, which gives the size 684 + 180.
  for (size_t entry : {44, 68, 92, 140})
    for (size_t i = 0; i < 24; ++i) ASSERT_EQ(b[entry + i], 0) << entry;
  EXPECT_EQ(b.size(), 684u + 180u);
  KvtWaiLayer back;
  // The target starts out filled, so the read has to clear the old title, images and registration
  // and not merely skip the absent sections.
  Fill(back);
  ASSERT_TRUE(ReadInto(back, b));
  EXPECT_EQ(back.GetImageCount(), 0);
  EXPECT_EQ(back.GetTitle(), u"");
  EXPECT_EQ(back.m_RegResoX, 0);
}

TEST(KvtWaiBinary, RegistrationWithOneValueZeroIsNotWritten) {
  struct Case {
    double x, y;
    int unit;
    bool written;
  };
  // The three values are stored together or not at all: both resolutions have to be above zero and
  // the unit non-zero. With x = 0, y = 0.5 and unit 2 nothing is written, and all three read back
  // as 0.
  const Case cases[] = {{0.25, 0.5, 2, true}, {0, 0.5, 2, false}, {0.25, 0, 2, false}, {0.25, 0.5, 0, false},
                        {-1, 0.5, 2, false}};
  for (const Case& c : cases) {
    KvtWaiLayer level;
    level.m_RegResoX = c.x;
    level.m_RegResoY = c.y;
    level.m_RegResoUnit = c.unit;
    const std::vector<uint8_t> b = WriteLevel(level);
    EXPECT_EQ(At<int32_t>(b, 140), c.written ? 1 : 0) << c.x << " " << c.y << " " << c.unit;
    KvtWaiLayer back;
    ASSERT_TRUE(ReadInto(back, b));
    EXPECT_EQ(back.m_RegResoX, c.written ? c.x : 0);
    EXPECT_EQ(back.m_RegResoY, c.written ? c.y : 0);
    EXPECT_EQ(back.m_RegResoUnit, c.written ? c.unit : 0);
  }
}

// A catalogue is a 292-byte header, a table of one 24-byte entry per level and then the level
// blocks. An entry holds the level's image count at +0, its byte length at +8 and its offset from
// the catalogue's start at +16.
TEST(KvtWaiBinary, CatalogueBlockLayoutAndRoundTrip) {
  Catalogue wai(3);
  wai.SetCacheSize(64);
  wai.SetDrawAllLayer(1);
  Fill(*wai.GetLayer(1));
  const std::vector<uint8_t> b = WriteCatalogue(wai);
  EXPECT_EQ(At<int32_t>(b, 0), 292);
  EXPECT_EQ(At<int32_t>(b, 4), 700);
  EXPECT_EQ(At<int32_t>(b, 16), 3);
  EXPECT_EQ(At<int32_t>(b, 20), 64);
  EXPECT_EQ(b[32], 1);
  // The level table, then the level blocks in order, each at its offset.
  int64_t expect = 292 + 3 * 24;
  // Follows the stored lengths from block to block. The first level starts at 292 + 72 = 364;
  // being empty it takes 864 bytes, so the second has to start at 1228. After the last one the sum
  // has to equal the file size, so there are neither gaps nor a tail.
  for (int i = 0; i < 3; ++i) {
    const size_t e = 292 + static_cast<size_t>(i) * 24;
    EXPECT_EQ(At<int32_t>(b, e), i == 1 ? 3 : 0);
    EXPECT_EQ(At<int64_t>(b, e + 16), expect);
    EXPECT_EQ(At<int32_t>(b, static_cast<size_t>(expect)), 684);
    expect += At<int64_t>(b, e + 8);
  }
  EXPECT_EQ(static_cast<size_t>(expect), b.size());

  Catalogue back(0);
  uint64_t position = 0;
  ASSERT_TRUE(ReadInto(back, b, &position));
  EXPECT_EQ(position, b.size());
  EXPECT_FALSE(back.IsModified());
  EXPECT_EQ(back.GetLayerCount(), 3);
  EXPECT_EQ(back.GetCacheSize(), 64);
  EXPECT_EQ(back.GetDrawAllLayer(), 1);
  EXPECT_EQ(back.GetLayer(1)->GetImageCount(), 3);
  EXPECT_EQ(back.GetLayer(1)->GetOwner(), &back);
  EXPECT_EQ(WriteCatalogue(back), b);
}

// The stored count replaces the one in memory: surplus levels are removed, lacking ones are made,
// and a stored zero empties the catalogue.
TEST(KvtWaiBinary, CatalogueReadLeavesExactlyTheStoredNumberOfLevels) {
  Catalogue two(2);
  const std::vector<uint8_t> b = WriteCatalogue(two);
  Catalogue many(5);
  ASSERT_TRUE(ReadInto(many, b));
  EXPECT_EQ(many.GetLayerCount(), 2);
  Catalogue none(0);
  ASSERT_TRUE(ReadInto(none, b));
  EXPECT_EQ(none.GetLayerCount(), 2);
  Catalogue zero(0);
  Catalogue filled(4);
  ASSERT_TRUE(ReadInto(filled, WriteCatalogue(zero)));
  EXPECT_EQ(filled.GetLayerCount(), 0);
}

TEST(KvtWaiBinary, DamagedBlocksAreRefusedAndNothingOverruns) {
  Catalogue wai(2);
  Fill(*wai.GetLayer(0));
  Fill(*wai.GetLayer(1));
  const std::vector<uint8_t> good = WriteCatalogue(wai);
  // Every truncation: no crash; the header alone short is refused, and a
  // shortened body is never taken as whole.
  for (size_t n = 0; n < good.size(); ++n) {
    Catalogue back(1);
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
    uint64_t position = 0;
    EXPECT_FALSE(ReadInto(back, cut, &position)) << n;
    EXPECT_LE(position, n);
  }
  struct Patch {
    size_t offset;
    int64_t value;
    int width;
  };
  // With two levels the first block starts at 292 + 48 = 340. Offsets inside a level count from
  // that level's start, so its section fields are patched at level0 plus their place in the level
  // header.
  const size_t level0 = 292 + 2 * 24;
  const Patch patches[] = {
      {0, 291, 4},                        // header size
      {4, 699, 4},                        // version
      {16, 0x7FFFFFFF, 4},                // level count the file cannot hold
      {292 + 16, -5, 8},                  // level offset before the block
      {292 + 16, 1 << 30, 8},             // level offset past the end
      {level0 + 68, 0x7FFFFFFF, 4},       // image count
      {level0 + 68 + 16, 1LL << 40, 8},   // image records' offset
      {level0 + 92 + 16, 1LL << 40, 8},   // string list's offset
  };
  for (const Patch& p : patches) {
    std::vector<uint8_t> bad = good;
    // Copies the low bytes of the 64-bit value, which on a little-endian machine gives the right
    // 4-byte field as well.
    std::memcpy(bad.data() + p.offset, &p.value, static_cast<size_t>(p.width));
    Catalogue back(1);
    EXPECT_FALSE(ReadInto(back, bad)) << p.offset;
    // A refused read may leave some levels behind, but never more than the two the good block
    // names; the patched count of 0x7FFFFFFF must not make the reader create levels.
    EXPECT_LE(back.GetLayerCount(), 2);
  }
  // A bit-mask block whose own size is wrong is left unread, the rest is taken.
  std::vector<uint8_t> bad = good;
  const size_t mask = level0 + static_cast<size_t>(At<int64_t>(good, level0 + 116 + 16));
  // The size 180 fits in its lowest byte, so changing that byte alone makes the field 1. The mask
  // then keeps its default 0 and not 0x81, while the images are still read.
  bad[mask] = 1;
  Catalogue back(0);
  EXPECT_TRUE(ReadInto(back, bad));
  EXPECT_EQ(back.GetLayer(0)->m_BitMask.BitMaskC, 0);
  EXPECT_EQ(back.GetLayer(0)->GetImageCount(), 3);
}

// Blocks made by a script from the stored layout alone, so that writer and
// reader cannot agree on a wrong format.
TEST(KvtWaiBinary, ReadsBlocksWrittenFromTheLayoutTable) {
  // Both folders come from the environment, so the test fails with a hint when it is run on its
  // own. The script then writes fresh blocks on each run.
  const char* data = std::getenv("KVT_TEST_DATA");
  const char* tmp = std::getenv("KVT_TEST_TMP");
  ASSERT_TRUE(data && tmp) << "run through ctest: KVT_TEST_DATA and KVT_TEST_TMP name the folders";
  const std::string out = std::string(tmp) + "/wai_blocks";
  const std::string command =
      "/usr/bin/python3 " + std::string(data) + "/../fixtures/wide/make_wai_blocks.py " + out;
  ASSERT_EQ(std::system(command.c_str()), 0);
  // A missing file gives an empty vector and no error, which is why the first block is checked for
  // being non-empty before it is read.
  auto load = [&](const char* name) {
    std::ifstream in(out + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  };
  const std::vector<uint8_t> two = load("two-levels.bin");
  ASSERT_FALSE(two.empty());
  Catalogue wai(0);
  ASSERT_TRUE(ReadInto(wai, two));
  EXPECT_EQ(wai.GetCacheSize(), 128);
  EXPECT_EQ(wai.GetDrawAllLayer(), 1);
  ASSERT_EQ(wai.GetLayerCount(), 2);
  const KvtWaiLayer& a = *wai.GetLayer(0);
  EXPECT_EQ(a.GetTitle(), u"Aerial");
  EXPECT_EQ(a.m_TopLevel, 1);
  EXPECT_EQ(a.m_Transparent, 1);
  EXPECT_EQ(a.m_Alpha, 128);
  EXPECT_EQ(a.m_TransparentEx, 3);
  EXPECT_EQ(a.m_ScaleDispControl.MinDenomi, 50000.0f);
  EXPECT_EQ(a.m_BitMask.BitMaskC, 1);
  EXPECT_EQ(a.m_BitMask.BitMaskColors[1], 0x204060u);
  EXPECT_EQ(a.m_RegResoX, 0.25);
  EXPECT_EQ(a.m_RegResoUnit, 1);
  ASSERT_EQ(a.GetImageCount(), 2);
  EXPECT_EQ(std::u16string(a.GetImagePath(a.GetImage(1))), u"b sheet.tif");
  EXPECT_EQ(a.GetImage(1)->WE, 11);
  EXPECT_EQ(a.GetImage(1)->Status, kWaiImageTiledTiff);
  EXPECT_EQ(a.GetImage(0)->Header.biWidth, 256);
  EXPECT_EQ(a.GetImage(0)->Resolution, 0.5);
  EXPECT_EQ(wai.GetLayer(1)->GetImageCount(), 0);

  KvtWaiLayer level;
  const std::vector<uint8_t> one = load("level.bin");
  ASSERT_TRUE(ReadInto(level, one));
  EXPECT_EQ(level.GetTitle(), u"Sheets");
  // The writer makes the script's bytes too, but for the records' path
  // fields, which name pool offsets (readers take paths from the string list).
  std::vector<uint8_t> mine = WriteLevel(level);
  // The sizes have to agree first, because the loop below uses offsets taken from the script's
  // block to write into this one.
  ASSERT_EQ(mine.size(), one.size());
  const size_t records = static_cast<size_t>(At<int64_t>(one, 68 + 16));
  // Takes over just the first 4 bytes of each 756-byte record; a difference in any other byte
  // still fails the comparison.
  for (int i = 0; i < At<int32_t>(one, 68); ++i)
    std::memcpy(mine.data() + records + static_cast<size_t>(i) * 756, one.data() + records + static_cast<size_t>(i) * 756, 4);
  EXPECT_EQ(mine, one);

  Catalogue old(0);
  ASSERT_TRUE(ReadInto(old, load("catalogue-v6.bin")));
  ASSERT_EQ(old.GetLayerCount(), 2);
  EXPECT_EQ(old.GetCacheSize(), 64);
  ASSERT_EQ(old.GetLayer(0)->GetImageCount(), 2);
  EXPECT_EQ(std::u16string(old.GetLayer(0)->GetImagePath(old.GetLayer(0)->GetImage(1))), u"b.wnai");
  EXPECT_EQ(old.GetLayer(0)->GetImage(1)->Frame.CoordType, 2);
  EXPECT_EQ(old.GetLayer(0)->m_BitMask.BitMask, 3);
  EXPECT_EQ(old.GetLayer(1)->GetImageCount(), 0);
}

// ---- version 6 ------------------------------------------------------------------------

namespace {

// Stores the low 32 bits of v at the given offset. There is no bounds check, so the caller has to
// size the vector before calling, as with Put64.
void Put32(std::vector<uint8_t>& b, size_t at, int64_t v) {
  const int32_t x = static_cast<int32_t>(v);
  std::memcpy(b.data() + at, &x, 4);
}

void Put64(std::vector<uint8_t>& b, size_t at, int64_t v) { std::memcpy(b.data() + at, &v, 8); }

// A version-6 level: header, two 760-byte records, the raw path pool, a
// bit-mask block; the records' path fields are the given pool offsets.
std::vector<uint8_t> LevelV6(bool wide, const std::vector<uint8_t>& pool, int32_t off0, int32_t off1) {
  // The version-6 header is 556 bytes, and its section entries are 16 bytes in another order than
  // the current form: byte length at +0, count at +4, offset at +8. They stand at 60, 76 and 92
  // for the records, the pool and the bit mask.
  std::vector<uint8_t> b(556, 0);
  Put32(b, 0, 556);
  Put32(b, 4, 6);
  // This flag tells the reader how to take the pool: 1 for UTF-16 texts, 0 for CP932 bytes.
  Put32(b, 12, wide ? 1 : 0);
  Put32(b, 16, 0x0000FF);
  Put32(b, 20, 0x00FFFF);
  b[24] = 1;   // Hide
  b[25] = 1;   // TopLevel
  b[28] = 7;   // BitMask
  b[30] = 99;  // Alpha
  // Each section's offset is the size of the vector before it grows. The records start at 556 and
  // the pool at 556 + 1520 = 2076; a 38-byte pool puts the mask at 2114.
  const size_t records = b.size();
  b.resize(records + 2 * 760, 0);
  for (int i = 0; i < 2; ++i) {
    const size_t r = records + static_cast<size_t>(i) * 760;
    Put32(b, r, i == 0 ? off0 : off1);
    Put32(b, r + 4, 20 + i);
    b[r + 12] = 0x11;  // status: read as 0
    b[r + 64] = 1;
  }
  Put32(b, 60, 2 * 760);
  Put32(b, 64, 2);
  Put64(b, 68, static_cast<int64_t>(records));
  const size_t poolAt = b.size();
  b.insert(b.end(), pool.begin(), pool.end());
  Put32(b, 76, static_cast<int64_t>(pool.size()));
  Put64(b, 84, static_cast<int64_t>(poolAt));
  const size_t mask = b.size();
  b.resize(mask + 180, 0);
  Put32(b, mask, 180);
  b[mask + 16] = 7;
  b[mask + 17] = 0x42;
  Put32(b, 92, 180);
  Put32(b, 96, 1);
  Put64(b, 100, static_cast<int64_t>(mask));
  return b;
}

// Lays out UTF-16 texts, low byte first, each closed by a zero character. Four zero bytes lead the
// pool, so the first text is at 4 and the second at 4 + 2 * (length + 1), which is 16 after
// "a.tif".
std::vector<uint8_t> WidePool(const std::u16string& a, const std::u16string& b) {
  std::vector<uint8_t> pool(4, 0);
  for (const std::u16string* s : {&a, &b}) {
    for (char16_t c : *s) {
      pool.push_back(static_cast<uint8_t>(c & 0xFF));
      pool.push_back(static_cast<uint8_t>(c >> 8));
    }
    pool.push_back(0);
    pool.push_back(0);
  }
  return pool;
}

std::vector<uint8_t> CatalogueV6(const std::vector<std::vector<uint8_t>>& levels) {
  std::vector<uint8_t> b(292, 0);
  Put32(b, 0, 292);
  Put32(b, 4, 6);
  Put32(b, 16, static_cast<int64_t>(levels.size()));
  Put32(b, 20, 32);
  b[32] = 1;
  // The table is given its full size before any level is added, so that b.size() in the loop is
  // the offset of the next block. With three levels the first starts at 292 + 48 = 340. The offset
  // has to be stored before the insert moves the end.
  b.resize(292 + 16 * levels.size(), 0);
  for (size_t i = 0; i < levels.size(); ++i) {
    Put32(b, 292 + 16 * i, static_cast<int64_t>(levels[i].size()));
    Put64(b, 292 + 16 * i + 8, static_cast<int64_t>(b.size()));
    b.insert(b.end(), levels[i].begin(), levels[i].end());
  }
  return b;
}

}  // namespace

TEST(KvtWaiBinaryV6, WidePathsComeFromTheRawPoolByOffset) {
  // Two texts: "a.tif" at 4, "photo.wnai" at 16.
  const std::vector<uint8_t> block = LevelV6(true, WidePool(u"a.tif", u"photo.wnai"), 16, 4);
  // The offsets are crossed, 16 for the first record and 4 for the second, so a reader that handed
  // out texts in pool order would swap the two paths.
  KvtWaiLayer level;
  ASSERT_TRUE(ReadInto(level, block));
  EXPECT_FALSE(level.IsModified());
  // The block stores 6 as its version, while the level reports it on the scale of the current
  // form's 700.
  EXPECT_EQ(level.GetFormatVersion(), 600);
  EXPECT_EQ(level.m_Color, 0x0000FFu);
  EXPECT_EQ(level.m_TopLevel, 1);
  EXPECT_EQ(level.m_Alpha, 99);
  EXPECT_EQ(level.m_BitMask.BitMask, 7);
  EXPECT_EQ(level.m_BitMask.BitMaskC, 0x42);
  ASSERT_EQ(level.GetImageCount(), 2);
  EXPECT_EQ(std::u16string(level.GetImagePath(level.GetImage(0))), u"photo.wnai");
  EXPECT_EQ(std::u16string(level.GetImagePath(level.GetImage(1))), u"a.tif");
  EXPECT_EQ(level.GetImage(1)->WE, 21);
  EXPECT_EQ(level.GetImage(0)->Status, 0);
  // Written again in the current form, it reads back the same.
  KvtWaiLayer back;
  ASSERT_TRUE(ReadInto(back, WriteLevel(level)));
  EXPECT_EQ(std::u16string(back.GetImagePath(back.GetImage(0))), u"photo.wnai");
}

TEST(KvtWaiBinaryV6, OffsetsOutsideThePoolReadAsEmptyPaths) {
  const std::vector<uint8_t> pool = WidePool(u"a.tif", u"b.tif");
  // The pool is 28 bytes, so the middle case points exactly at its end, the first offset that is
  // no longer valid. The largest int would overflow if a 32-bit sum were made with it. One bad
  // record leaves the other path readable.
  for (int32_t offset : {-4, static_cast<int32_t>(pool.size()), 0x7FFFFFFF}) {
    KvtWaiLayer level;
    ASSERT_TRUE(ReadInto(level, LevelV6(true, pool, offset, 4))) << offset;
    EXPECT_EQ(std::u16string(level.GetImagePath(level.GetImage(0))), u"") << offset;
    EXPECT_EQ(std::u16string(level.GetImagePath(level.GetImage(1))), u"a.tif");
  }
  // A pool whose last text has no terminator ends at the pool's end.
  std::vector<uint8_t> open = pool;
  // Drops the closing zero of "b.tif", so the text fills bytes 16 to 25 and the pool ends right
  // behind it.
  open.resize(open.size() - 2);
  KvtWaiLayer level;
  ASSERT_TRUE(ReadInto(level, LevelV6(true, open, 16, 4)));
  EXPECT_EQ(std::u16string(level.GetImagePath(level.GetImage(0))), u"b.tif");
}

TEST(KvtWaiBinaryV6, NarrowPathsAreConvertedFromCp932AndLeaveTheLevelModified) {
  // "地図.tif" in CP932 (0x926E 0x907D), then a text with a broken lead byte.
  std::vector<uint8_t> pool = {0, 0, 0, 0, 0x92, 0x6E, 0x90, 0x7D, '.', 't', 'i', 'f', 0, 'x', 0x81, 0};
  const std::vector<uint8_t> block = LevelV6(false, pool, 4, 13);
  HxTestDir dir;
  ASSERT_TRUE(HxLogOpen(dir.WPath("wai.log").c_str(), 1));
  KvtWaiLayer level;
  ASSERT_TRUE(ReadInto(level, block));
  // The log has to be closed before it is read back. Two paths are converted, but the message may
  // appear once only.
  HxLogClose();
  const std::string log = dir.Read("wai.log");
  const std::string line = "KvtStringBuf::SJis->Uni";
  const size_t first = log.find(line);
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "logged once per level";
  // Converted paths differ from what the file holds, so the level counts as changed after the
  // read, unlike one with wide paths.
  EXPECT_TRUE(level.IsModified());
  EXPECT_EQ(std::u16string(level.GetImagePath(level.GetImage(0))), u"\u5730\u56F3.tif");
  const std::u16string broken = level.GetImagePath(level.GetImage(1));
  // Only the text before the broken byte is fixed by the test; what stands for the 0x81 itself is
  // left open.
  ASSERT_FALSE(broken.empty());
  EXPECT_EQ(broken[0], u'x');
}

TEST(KvtWaiBinaryV6, CatalogueMakesTheLevelsItLacksAndFallsBackFromTheCurrentForm) {
  const std::vector<uint8_t> level = LevelV6(true, WidePool(u"a.tif", u"b.tif"), 4, 16);
  const std::vector<uint8_t> block = CatalogueV6({level, level, level});
  // Starts with one level where the block holds three, so the read has to fill that one and make
  // two more, owned by this catalogue.
  Catalogue wai(1);
  ASSERT_TRUE(ReadInto(wai, block));
  EXPECT_EQ(wai.GetFormatVersion(), 600);
  EXPECT_EQ(wai.GetCacheSize(), 32);
  EXPECT_EQ(wai.GetDrawAllLayer(), 1);
  ASSERT_EQ(wai.GetLayerCount(), 3);
  EXPECT_EQ(wai.GetLayer(2)->GetImageCount(), 2);
  EXPECT_EQ(wai.GetLayer(2)->GetOwner(), &wai);
  EXPECT_FALSE(wai.IsModified());
  // Truncations and a level count the file cannot hold are refused.
  for (size_t n = 0; n < block.size(); n += 37) {
    Catalogue back(0);
    EXPECT_FALSE(ReadInto(back, std::vector<uint8_t>(block.begin(), block.begin() + static_cast<long>(n)))) << n;
  }
  std::vector<uint8_t> bad = block;
  Put32(bad, 16, 0x7FFFFFFF);
  Catalogue back(0);
  EXPECT_FALSE(ReadInto(back, bad));
  // The count has to be refused before any level is made from it.
  EXPECT_EQ(back.GetLayerCount(), 0);
}

// ---- entry order ----------------------------------------------------------------------

namespace {

// WE serves as each entry's tag here, so the result shows where a sort has moved the entries.
std::vector<int> WeOrder(const KvtWaiLayer& level) {
  std::vector<int> out;
  for (int i = 0; i < level.GetImageCount(); ++i) out.push_back(level.GetImage(i)->WE);
  return out;
}

}  // namespace

TEST(KvtWaiImageOrder, ModesSortByTheirKeysAndKeepTiesInOrder) {
  struct Spec {
    int we, type;
    double x0, y0, x2, y2, res;
    const char16_t* path;
  };
  // Plane frames: corner 0 and corner 2 (x, y); a degree and a paper frame sort after by type.
  const Spec specs[] = {
      {0, 2, 0, 0, 0, 0, 5, u"d.tif"},
      {1, 1, 30, 10, 5, 90, 3, u"B.tif"},
      {2, 1, 20, 10, 1, 80, 1, u"a.tif"},
      {3, 1, 10, 20, 9, 70, 4, u"C.tif"},
      {4, 1, 20, 10, 2, 80, 2, u"b.tif"},
  };
  KvtWaiLayer level;
  for (const Spec& s : specs) {
    _KvtWaiImage e = Entry(s.we, s.type, 0);
    // A type 1 frame keeps its corners in RectQP and the type 2 frame in DegQP. The latter has all
    // corners at zero and still comes last in modes 1 to 4, because the type is compared before
    // the coordinates.
    CoordInfoPoint* qp = s.type == 1 ? e.Frame.RectQP : e.Frame.DegQP;
    qp[0].x = s.x0;
    qp[0].y = s.y0;
    qp[2].x = s.x2;
    qp[2].y = s.y2;
    e.WE = s.we;
    e.Resolution = s.res;
    level.SetImagePath(&e, s.path);
    level.AppendEntry(e);
  }
  struct Case {
    int mode;
    std::vector<int> order;
  };
  // The cases run one after another on the same level, so each starts from the order the previous
  // one left and ties depend on it. In mode 1 entries 2 and 4 share corner (20, 10) and stay as
  // the WE sort of mode 5 left them; entry 1 follows with x 30, then entry 3 with y 20. Mode 10
  // goes by resolution, 1 to 5.
  const Case cases[] = {
      {5, {0, 1, 2, 3, 4}},
      {1, {2, 4, 1, 3, 0}},  // corner-0 y, then x
      {2, {3, 2, 4, 1, 0}},  // corner-0 x, then y
      {3, {3, 2, 4, 1, 0}},  // corner-2 y, then x
      {4, {2, 4, 1, 3, 0}},  // corner-2 x, then y
      {10, {2, 4, 1, 3, 0}},
      {0, {2, 4, 1, 3, 0}},  // a, then b and B in the order they had, C, d
      {7, {2, 4, 1, 3, 0}},  // no key: the order stays
  };
  for (const Case& c : cases) {
    level.SortImages(c.mode);
    EXPECT_EQ(KvtWaiLayer::GetCompareMode(), c.mode);
    EXPECT_EQ(WeOrder(level), c.order) << "mode " << c.mode;
  }
  _COORDINFO first{};
  EXPECT_EQ(level.GetFirstCoordInfo(first), 1);
  EXPECT_EQ(level.GetFirstImageType(), 1);
  // The last sort leaves entry 2 in front, and its corner 0 has x 20.
  EXPECT_EQ(first.RectQP[0].x, 20);
  KvtWaiLayer empty;
  empty.SortImages(1);
  EXPECT_EQ(empty.GetFirstImageType(), 0);
  EXPECT_EQ(empty.GetFirstCoordInfo(first), 0);
}

TEST(KvtWaiImageOrder, PaperFramesSortByOriginAndScaledSize) {
  struct Spec {
    int we;
    double a, b, w, h, s;
  };
  // a, b: the origin in the order of the frame's XML (y, then x); w, h:
  // width and height; s: scale denominator. The keys of modes 3 and 4 keep
  // each axis with its own side: y + height / s, x + width / s.
  const Spec specs[] = {{0, 5, 1, 1000, 0, 1000}, {1, 4, 3, 0, 2000, 1000}, {2, 4, 2, 0, 0, 1000}};
  KvtWaiLayer level;
  for (const Spec& s : specs) {
    _KvtWaiImage e = Entry(s.we, 3, 0);
    // The spec's a is the origin's y and b its x, while w and h go to the size's x and y in plain
    // order; mixing them up would change the expected orders.
    e.Frame.PaperOrigin.y = s.a;
    e.Frame.PaperOrigin.x = s.b;
    e.Frame.PaperSize.x = s.w;
    e.Frame.PaperSize.y = s.h;
    e.Frame.PaperScaleDenomi = s.s;
    e.WE = s.we;
    level.AppendEntry(e);
  }
  const std::pair<int, std::vector<int>> cases[] = {
      {1, {2, 1, 0}},  // a then b
      {2, {0, 2, 1}},  // b then a
      {3, {2, 0, 1}},  // a + h/s: 5, 6, 4
      {4, {2, 0, 1}},  // b + w/s: 2, 3, 2; the tie by a + h/s: 5, 4
  };
  for (const auto& [mode, order] : cases) {
    // Sorting by WE first puts the entries back to 0, 1, 2, so no case leans on the order the
    // previous one left.
    level.SortImages(5);
    level.SortImages(mode);
    EXPECT_EQ(WeOrder(level), order) << "mode " << mode;
  }
}

TEST(KvtWaiImageOrder, ASortKeepsItsModeWhileOtherLevelsSortByOthers) {
  // Drawing keys descend as the plane frames' corners ascend: each mode
  // gives the reverse of the other.
  auto make = [](KvtWaiLayer& level) {
    // Entry i gets WE 399 - i and corner (i, i), so mode 2 gives WE 399 down to 0 and mode 5 gives
    // 0 up to 399. A sort that picked up another thread's mode would end in the reverse order.
    for (int i = 0; i < 400; ++i) {
      _KvtWaiImage e = Entry(399 - i, 1, 0);
      e.Frame.RectQP[0].x = i, e.Frame.RectQP[0].y = i;
      level.AppendEntry(e);
    }
  };
  KvtWaiLayer mine, other, shared;
  make(mine), make(other), make(shared);
  // Sorted once before the threads start, so their later sorts by the same mode find the entries
  // in place already and have nothing to move.
  shared.SortImages(5);
  std::vector<int> ascending(400);
  for (int i = 0; i < 400; ++i) ascending[size_t(i)] = i;
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  // Paints of another project sort by other keys; two paints of one sorted level only read it.
  std::thread others([&] {
    // Alternates between mode 1 for even k and mode 5 for odd k, on a level that no other thread
    // touches.
    for (int k = 0; !done; ++k) other.SortImages(1 + k % 2 * 4);
  });
  // Counts wrong orders in an atomic and leaves the verdict to the main thread after the joins.
  auto read = [&] {
    while (!done) {
      shared.SortImages(5);
      if (WeOrder(shared) != ascending) ++wrong;
    }
  };
  std::thread reader(read), second(read);
  for (int round = 0; round < 200; ++round) {
    mine.SortImages(2);
    mine.SortImages(5);
    if (WeOrder(mine) != ascending) ++wrong;
  }
  // Has to be set before the joins, as the threads loop until they see it. They use this
  // function's locals by reference, so all three must be joined before it returns.
  done = true;
  others.join();
  reader.join();
  second.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(KvtWaiBinary, SectionsClaimingToEndPastAnyFileAreRefusedWithoutOverflow) {
  KvtWaiLayer level;
  Fill(level);
  std::vector<uint8_t> b = WriteLevel(level);
  // The title's length and offset each near half the 64-bit range: their
  // sum passes it.
  const int64_t huge = 8897841259083430779;
  // Overwrites the title entry's length at 52 and its offset at 60. A bounds check that added the
  // two as signed 64-bit values would overflow, so the reader has to compare without that sum.
  std::memcpy(b.data() + 52, &huge, 8);
  std::memcpy(b.data() + 60, &huge, 8);
  KvtWaiLayer back;
  uint64_t position = 0;
  ReadInto(back, b, &position);
  // Only the title is lost: it reads as empty, the position stays inside the block and the image
  // records are still taken.
  EXPECT_TRUE(back.GetTitle().empty());
  EXPECT_LE(position, b.size());
  EXPECT_EQ(back.GetImageCount(), level.GetImageCount());
}
