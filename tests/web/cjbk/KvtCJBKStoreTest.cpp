// The stored form of the background map.
#include <gtest/gtest.h>

#include <cstring>

#include "doc/FilePtr.h"
#include "util/HxMemFile.h"
#include "web/cjbk/KvtCJBK.h"

namespace {

// Copies the buffer out before the CMemFile goes out of scope. A failed write is only recorded,
// not stopped at, so the caller then gets whatever bytes were written.
std::vector<uint8_t> Bytes(KvtCJBK& doc) {
  CMemFile file;
  EXPECT_TRUE(doc.WriteBinary(&file, nullptr, nullptr));
  return std::vector<uint8_t>(file.GetBufferPtr(), file.GetBufferPtr() + file.GetLength());
}

// Reads through memcpy because an offset need not be aligned for an int32_t. Nothing checks the
// range: at + 4 must not exceed b.size().
int32_t Int32At(const std::vector<uint8_t>& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Always reads into a fresh document and returns it even when ReadBinary fails, so a test that
// cares about success must pass ok.
std::unique_ptr<KvtCJBK> ReadBack(const std::vector<uint8_t>& bytes, BOOL* ok = nullptr) {
  CMemFile file;
  file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  // Writing leaves the position at the end, and without the rewind ReadBinary would find no bytes.
  file.SeekToBegin();
  auto doc = std::make_unique<KvtCJBK>();
  const BOOL r = doc->ReadBinary(&file, nullptr, nullptr);
  if (ok) *ok = r;
  return doc;
}

}  // namespace

TEST(KvtCJBKStore, EmptyDocumentIsTheHeader) {
  KvtCJBK doc;
  const std::vector<uint8_t> b = Bytes(doc);
  ASSERT_EQ(b.size(), 684u);
  EXPECT_EQ(Int32At(b, 0), 684);
  EXPECT_EQ(Int32At(b, 4), 300);
  // Bytes 44 to 91 are two table entries of 24 bytes each. A document without map sets leaves both
  // zero.
  for (size_t i = 44; i < 44 + 2 * 24; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(Int32At(b, 428), 0x4430);
  EXPECT_EQ(Int32At(b, 432), 0x410);
  EXPECT_EQ(Int32At(b, 468), 1);
  EXPECT_FALSE(doc.IsModified());
}

TEST(KvtCJBKStore, RoundTripWithSetsFolderAndLinks) {
  KvtCJBK doc;
  doc.SetKindAndSeries(20, 0x1234, 0x567, 3);
  doc.SetMapNumbers(12345, 7);
  doc.m_nFade = 40;
  doc.m_nTileAlpha = 200;
  doc.m_ScaleRange.Ctrl = 1;
  doc.m_ScaleRange.MinDenomi = 50000;
  doc.m_nLocalMode = 0x10;
  doc.m_strLocalFolder = std::u16string(100, u'f');
  // The link count is stored beside the link bytes, not derived from them: seven arbitrary bytes
  // come back unchanged together with a count of 2.
  doc.m_nKmlLinkCount = 2;
  doc.m_KmlLinkBytes = {1, 2, 3, 4, 5, 6, 7};
  CJMapSet standard;
  standard.MakeStandard();
  CJMapSet other;
  other.strSetName = u"@base";
  // The empty string in the middle has to keep its place, or "b" would move up to index 1.
  other.Levels[5] = {u"a", u"", u"b"};
  doc.m_MapSets = {standard, other};
  const std::vector<uint8_t> first = Bytes(doc);
  BOOL ok = FALSE;
  auto back = ReadBack(first, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(back->m_nKind, 20);
  EXPECT_EQ(back->m_nPartnerMapNo, 12345);
  EXPECT_EQ(back->m_nFade, 40);
  EXPECT_EQ(back->m_nLocalMode, 0x10);
  EXPECT_EQ(back->m_strLocalFolder, doc.m_strLocalFolder);
  EXPECT_EQ(back->m_KmlLinkBytes, doc.m_KmlLinkBytes);
  EXPECT_EQ(back->m_nKmlLinkCount, 2);
  ASSERT_EQ(back->m_MapSets.size(), 2u);
  EXPECT_EQ(back->m_MapSets[0], standard);
  EXPECT_EQ(back->m_MapSets[1], other);
  EXPECT_FALSE(back->IsModified());
  // Writing the copy again must give the same bytes, which also covers stored fields that have no
  // check of their own above.
  EXPECT_EQ(Bytes(*back), first);
}

TEST(KvtCJBKStore, VersionOneMapSetReadsOneSidPerLevel) {
  KvtCJBK doc;
  CJMapSet set;
  set.strSetName = u"v1";
  // Alternating names make a level that picks up its neighbour's entry fail the comparison.
  for (int z = 0; z < 20; ++z) set.Levels[z] = {z % 2 ? u"odd" : u"even"};
  doc.m_MapSets = {set};
  std::vector<uint8_t> b = Bytes(doc);
  // Turn the set into the first version: entry z + 1 is then the string itself.
  const size_t table = static_cast<size_t>(Int32At(b, 44 + 24 + 16));  // entry 1 offset (low word)
  int64_t setAt;
  // The table holds a 64-bit offset of the set from the start of the stream, while offsets inside
  // the set count from the set itself.
  std::memcpy(&setAt, b.data() + table, 8);
  const size_t s = static_cast<size_t>(setAt);
  int32_t version = 1;
  std::memcpy(b.data() + s + 4, &version, 4);
  // Zoom z has its 16-byte entry at s + 16 + 16 * (z + 1), so zoom 0 is at s + 32 and zoom 19 at s
  // + 336. That entry points to the level's list of strings. Copying the list's first entry over
  // it removes one step of indirection, which loses nothing because each level here has exactly
  // one sid.
  for (int z = 0; z < 20; ++z) {
    _FILEPTR_S zoomEntry, first;
    std::memcpy(&zoomEntry, b.data() + s + 16 + 16 * (z + 1), 16);
    std::memcpy(&first, b.data() + s + static_cast<size_t>(zoomEntry.offset), 16);
    std::memcpy(b.data() + s + 16 + 16 * (z + 1), &first, 16);
  }
  auto back = ReadBack(b);
  ASSERT_EQ(back->m_MapSets.size(), 1u);
  for (int z = 0; z < 20; ++z) EXPECT_EQ(back->m_MapSets[0].Levels[z], set.Levels[z]) << z;
}

// The write accepts 4095 characters but the read leaves the folder empty, whereas the 100
// characters of the round trip survive. Sids and set names have no such limit, as
// MapSetsReadBackWhole shows.
TEST(KvtCJBKStore, LongFolderIsNotReadBack) {
  KvtCJBK doc;
  doc.m_strLocalFolder = std::u16string(4095, u'x');
  auto back = ReadBack(Bytes(doc));
  EXPECT_TRUE(back->m_strLocalFolder.empty());
  EXPECT_EQ(back->m_nLocalMode & 2, 0);
}

TEST(KvtCJBKStore, BadHeadersAndHostileCounts) {
  KvtCJBK doc;
  std::vector<uint8_t> b = Bytes(doc);
  // A wrong header size answers 0 and changes nothing.
  std::vector<uint8_t> bad = b;
  // The size 684 is 0x2AC, stored low byte first, so changing its first byte to 1 makes it 0x201,
  // or 513.
  bad[0] = 1;
  BOOL ok = TRUE;
  auto back = ReadBack(bad, &ok);
  EXPECT_FALSE(ok);
  // Here the size field still says 684, but the stream ends inside the header.
  b.resize(600);
  back = ReadBack(b, &ok);
  EXPECT_FALSE(ok);
  // Counts and offsets beyond the bytes read nothing and never crash.
  KvtCJBK withSet;
  CJMapSet set;
  set.MakeStandard();
  withSet.m_MapSets = {set};
  std::vector<uint8_t> full = Bytes(withSet);
  // The count of map sets is the first field of table entry 1, at byte 68. A false count does not
  // fail the read, and no more than the one set really stored may come out.
  for (int32_t count : {1000000, 99999, -5}) {
    std::vector<uint8_t> c = full;
    std::memcpy(c.data() + 44 + 24, &count, 4);
    back = ReadBack(c, &ok);
    EXPECT_TRUE(ok);
    EXPECT_LE(back->m_MapSets.size(), 1u);
  }
  std::vector<uint8_t> c = full;
  const int64_t far = 1 << 30;
  std::memcpy(c.data() + 44 + 24 + 16, &far, 8);
  back = ReadBack(c, &ok);
  EXPECT_TRUE(back->m_MapSets.empty());
}

TEST(KvtCJBKStore, CloneLeavesTheOriginal) {
  KvtCJBK doc;
  doc.SetKindAndSeries(1, 0x4430, 0x410, 0);
  // Set before the copy is made, so that a Clone which cleared the flag on its source would be
  // noticed at the end.
  doc.SetModified(TRUE);
  auto copy = doc.Clone();
  ASSERT_TRUE(copy);
  copy->SetKindAndSeries(20, 0, 0, 0);
  EXPECT_EQ(doc.m_nKind, 1);
  EXPECT_EQ(copy->m_nKind, 20);
  EXPECT_TRUE(doc.IsModified());  // copying keeps the original's unsaved state
}

// ReadBinary adds to m_MapSets without clearing it, so one set in memory and one in the stream
// make two. To replace the contents, read into a new document as ReadBack does, which is why that
// helper cannot serve here.
TEST(KvtCJBKStore, ReadingAppendsSets) {
  KvtCJBK doc;
  CJMapSet set;
  set.MakeStandard();
  doc.m_MapSets = {set};
  const std::vector<uint8_t> b = Bytes(doc);
  CMemFile file;
  file.Write(b.data(), static_cast<unsigned>(b.size()));
  file.SeekToBegin();
  doc.ReadBinary(&file, nullptr, nullptr);
  EXPECT_EQ(doc.m_MapSets.size(), 2u);
}

// A map set reads back what it wrote: the sids of a level and their lengths
// are bounded by the bytes of the stream, not by a count of their own.
TEST(KvtCJBKStore, MapSetsReadBackWhole) {
  struct Case {
    // The number of strings in level 5, and the length of each one as well as of the set name.
    size_t sids, chars;
  };
  for (const Case& c : {Case{999, 8}, Case{1000, 8}, Case{1001, 8}, Case{2500, 3}, Case{2, 4094}, Case{2, 4095},
                        Case{2, 4096}, Case{1, 20000}}) {
    KvtCJBK doc;
    CJMapSet set;
    set.strSetName = std::u16string(c.chars, u'n');
    // The letter cycles with the index, so neighbouring sids differ and a shifted or swapped entry
    // shows up.
    for (size_t i = 0; i < c.sids; ++i) set.Levels[5].push_back(std::u16string(c.chars, u'a' + i % 26));
    doc.m_MapSets = {set};
    BOOL ok = FALSE;
    const auto back = ReadBack(Bytes(doc), &ok);
    ASSERT_TRUE(ok) << c.sids << " x " << c.chars;
    ASSERT_EQ(back->m_MapSets.size(), 1u);
    EXPECT_EQ(back->m_MapSets[0].strSetName, set.strSetName) << c.chars;
    EXPECT_EQ(back->m_MapSets[0].Levels[5], set.Levels[5]) << c.sids << " x " << c.chars;
  }
}
