/*
 * Checks that KML links with screen overlays survive being written to binary and read back. The
 * tests start from the link that Sample builds, or lay out a record by hand with Int where the
 * writer would not produce such input. Records are read singly, as a run through CJKmlLinksRead,
 * or inside a whole KvtCJBK document. Since records follow one another directly, several tests put
 * something behind a record and check that it is still read correctly.
 */
#include "web/cjbk/CJKmlLink.h"

#include <gtest/gtest.h>

#include <cstring>

#include "doc/FilePtr.h"
#include "util/HxMemFile.h"
#include "web/cjbk/KvtCJBK.h"

namespace {

// Copies from the buffer's start to its length, whatever the file position, so callers need not
// rewind first.
std::vector<uint8_t> Bytes(CMemFile& f) { return std::vector<uint8_t>(f.GetBufferPtr(), f.GetBufferPtr() + f.GetLength()); }

std::unique_ptr<KvtScreenOverlay> Overlay(const char16_t* title) {
  auto o = std::make_unique<KvtScreenOverlay>();
  // 40 header bytes, one 4-byte palette entry and two rows of 2 pixels, each padded to 4 bytes: 4
  // + 2 * 4 = 12.
  std::vector<uint8_t> dib(40 + 12, 0x33);
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
  std::memset(h, 0, 40);
  h->biSize = 40, h->biWidth = 2, h->biHeight = 2, h->biPlanes = 1, h->biBitCount = 8;
  // With 0 here an 8-bit DIB means 256 palette entries, 1024 bytes, far past the end of this
  // buffer.
  h->biClrUsed = 1;
  o->SetReady(1);
  o->SetImage(h, 0, 0, dib.size());
  o->SetTitle(title);
  return o;
}

// The type and the two LOD limits differ from what a version 1 record yields (0, 0 and -1), so a
// field lost on the way shows up.
CJKmlLink Sample() {
  CJKmlLink link;
  link.nVisible = 1;
  link.nType = 2;
  link.nAlpha = 128;
  link.strName = u"Roads";
  link.strUrl = u"http://example.org/roads.kmz";
  link.nMinLodPixels = 128;
  link.nMaxLodPixels = 2048;
  link.rcRegion = _FRECT(139, 35, 140, 36);
  link.Overlays.push_back(Overlay(u"legend"));
  link.Overlays.push_back(Overlay(u"logo"));
  return link;
}

void Int(CMemFile& f, int32_t v) { f.Write(&v, 4); }

}  // namespace

TEST(CJKmlLink, WrittenAndReadBack) {
  CMemFile f;
  Sample().Write(&f);
  Int(f, 0x7777);
  f.SeekToBegin();
  CJKmlLink back;
  ASSERT_EQ(back.Read(&f), 1);
  int32_t after = 0;
  f.Read(&after, 4);
  EXPECT_EQ(after, 0x7777);  // left at the record's end
  EXPECT_EQ(back.nVisible, 1);
  EXPECT_EQ(back.nType, 2);
  EXPECT_EQ(back.nAlpha, 128);
  EXPECT_EQ(back.strName, u"Roads");
  EXPECT_EQ(back.strUrl, u"http://example.org/roads.kmz");
  EXPECT_EQ(back.nMinLodPixels, 128);
  EXPECT_EQ(back.nMaxLodPixels, 2048);
  EXPECT_EQ(back.rcRegion.x2, 140);
  ASSERT_EQ(back.Overlays.size(), 2u);
  EXPECT_EQ(back.Overlays[1]->GetTitle(), u"logo");
  EXPECT_TRUE(back.Overlays[1]->IsReady());
}

TEST(CJKmlLink, VersionOneAndRefusedVersions) {
  CMemFile f;
  // Version 1, two flags with the type 0 second, then a name length of 1. The length counts UTF-16
  // units, so the name takes 2 bytes and has no terminator.
  Int(f, 1), Int(f, 1), Int(f, 0), Int(f, 1);
  f.Write(u"A", 2);
  // An address length of 0 ends the record; the LOD limits and region checked below are not stored
  // in it.
  Int(f, 0);
  f.SeekToBegin();
  CJKmlLink v1;
  ASSERT_EQ(v1.Read(&f), 1);
  EXPECT_EQ(v1.strName, u"A");
  EXPECT_EQ(v1.strUrl, u"");
  EXPECT_EQ(v1.nType, 0);
  EXPECT_EQ(v1.nMinLodPixels, 0);
  EXPECT_EQ(v1.nMaxLodPixels, -1);
  EXPECT_EQ(v1.rcRegion.x2 - v1.rcRegion.x1, 0);
  CMemFile z;
  Int(z, 0);
  z.SeekToBegin();
  CJKmlLink none;
  EXPECT_EQ(none.Read(&z), 0);
}

// Long names, 100 overlays: what follows is not misread.
TEST(CJKmlLink, LongNamesAndManyOverlaysKeepTheirNeighbours) {
  CJKmlLink big = Sample();
  big.strName = std::u16string(4095, u'n');
  big.Overlays.clear();
  for (int i = 0; i < 100; ++i) big.Overlays.push_back(Overlay(u"o"));
  CMemFile f;
  big.Write(&f);
  Sample().Write(&f);
  const std::vector<uint8_t> bytes = Bytes(f);
  std::vector<CJKmlLink> links;
  ASSERT_EQ(CJKmlLinksRead(bytes, 2, links), 2);
  EXPECT_EQ(links[0].strName.size(), 4094u);  // written cut to what is stored
  // 99 rather than 0 shows that the writer limits the count, because a stored count of 100 gives
  // no overlays at all, as the second half shows.
  EXPECT_EQ(links[0].Overlays.size(), 99u);
  EXPECT_EQ(links[1].strName, u"Roads");
  EXPECT_EQ(links[1].Overlays.size(), 2u);
  // A stored count of 4095 characters is skipped, and so are 100 overlays.
  CMemFile g;
  // The name length 4095 has no characters behind it: the address length 5 follows at once, then
  // its 10 bytes.
  Int(g, 2), Int(g, 1), Int(g, 0), Int(g, 4095), Int(g, 5);
  g.Write(u"hello", 10);
  Int(g, 2), Int(g, 0), Int(g, -1);
  const double region[4] = {1, 2, 3, 4};
  g.Write(region, sizeof region);
  Int(g, 100);
  std::vector<_FILEPTR_S> table(100);
  std::vector<uint8_t> block;
  {
    CMemFile b;
    Overlay(u"x")->WriteBlock(&b);
    block = Bytes(b);
  }
  // Offsets count from the start of the table, whose 100 entries take 16 bytes each: block 0 lies
  // at 1600, block 1 at 1600 plus one block size.
  for (int i = 0; i < 100; ++i)
    table[i] = {static_cast<int32_t>(block.size()), 1, static_cast<int64_t>(100 * 16 + i * block.size())};
  g.Write(table.data(), 100 * 16);
  for (int i = 0; i < 100; ++i) g.Write(block.data(), static_cast<unsigned>(block.size()));
  Sample().Write(&g);
  links.clear();
  ASSERT_EQ(CJKmlLinksRead(Bytes(g), 2, links), 2);
  EXPECT_EQ(links[0].strName, u"");
  EXPECT_EQ(links[0].strUrl, u"hello");
  EXPECT_EQ(links[0].Overlays.size(), 0u);
  EXPECT_EQ(links[1].strName, u"Roads");
}

// A stored link without an address is not taken into the list; the stored
// records are still written back as they were.
TEST(CJKmlLink, ALinkWithoutAnAddressIsDropped) {
  KvtCJBK doc;
  CJKmlLink empty = Sample();
  empty.strUrl.clear();
  doc.m_KmlLinks.push_back(empty);
  doc.m_KmlLinks.push_back(Sample());
  CMemFile f;
  ASSERT_TRUE(doc.WriteBinary(&f, nullptr, nullptr));
  f.SeekToBegin();
  KvtCJBK back;
  ASSERT_TRUE(back.ReadBinary(&f, nullptr, nullptr));
  ASSERT_EQ(back.m_KmlLinks.size(), 1u);
  EXPECT_EQ(back.m_KmlLinks[0].strUrl, Sample().strUrl);
  CMemFile again;
  ASSERT_TRUE(back.WriteBinary(&again, nullptr, nullptr));
  // The first file holds two records but the list only one link, so equal bytes mean the document
  // does not rebuild them from m_KmlLinks alone.
  EXPECT_EQ(Bytes(again), Bytes(f));
}

TEST(CJKmlLink, TheBackgroundMapStoresItsLinks) {
  KvtCJBK doc;
  doc.m_KmlLinks.push_back(Sample());
  CMemFile f;
  ASSERT_TRUE(doc.WriteBinary(&f, nullptr, nullptr));
  f.SeekToBegin();
  KvtCJBK back;
  ASSERT_TRUE(back.ReadBinary(&f, nullptr, nullptr));
  ASSERT_EQ(back.m_KmlLinks.size(), 1u);
  EXPECT_EQ(back.m_KmlLinks[0].Overlays.size(), 2u);
  // Read links are written back as they were stored.
  CMemFile again;
  ASSERT_TRUE(back.WriteBinary(&again, nullptr, nullptr));
  EXPECT_EQ(Bytes(again), Bytes(f));
}
