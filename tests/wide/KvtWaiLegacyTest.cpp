// The version-5 and version-1 catalogue blocks, made by a script from the
// stored layout: options, narrow paths, legacy frames, the fallback chain
// from the current form, and damaged blocks read as far as they go.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/wide/WaiTestIo.h"
#include "util/HxMemFile.h"
#include "wide/KvtWai.h"

namespace {

using Block = waitest::Bytes;

class KvtWaiLegacy : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    const char* data = std::getenv("KVT_TEST_DATA");
    const char* tmp = std::getenv("KVT_TEST_TMP");
    ASSERT_TRUE(data && tmp) << "run through ctest: KVT_TEST_DATA and KVT_TEST_TMP name the folders";
    s_dir = std::string(tmp) + "/wai_legacy_blocks";
    const std::string command = "/usr/bin/python3 " + std::string(data) + "/../fixtures/wide/make_wai_blocks.py " + s_dir;
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  static Block Load(const char* name) {
    std::ifstream in(s_dir + "/" + name, std::ios::binary);
    return Block(std::istreambuf_iterator<char>(in), {});
  }
  static std::string s_dir;
};
std::string KvtWaiLegacy::s_dir;


struct LegacyCatalogue : KvtWai {
  explicit LegacyCatalogue(int levels) {
    while (GetLayerCount() > levels) RemoveLayer(GetLayerCount() - 1, TRUE);
  }
};

std::u16string PathOf(const KvtWaiLayer& level, int i) {
  const char16_t* p = level.GetImagePath(level.GetImage(i));
  return p ? p : u"(none)";
}

}  // namespace

TEST_F(KvtWaiLegacy, Version5BlockThroughTheCurrentReader) {
  const Block block = Load("catalogue-v5.bin");
  ASSERT_FALSE(block.empty());
  LegacyCatalogue wai(0);
  uint64_t end = 0;
  ASSERT_TRUE(waitest::ReadInto(wai, block, &end));
  EXPECT_EQ(end, block.size());
  EXPECT_EQ(wai.GetFormatVersion(), 500);
  EXPECT_FALSE(wai.IsModified());
  EXPECT_EQ(wai.GetCacheSize(), 32);
  EXPECT_EQ(wai.GetDrawAllLayer(), 1);
  ASSERT_EQ(wai.GetLayerCount(), 2);  // made: the catalogue held none
  const KvtWaiLayer& a = *wai.GetLayer(0);
  EXPECT_EQ(a.GetTitle(), u"\u822a\u7a7a\u5199\u771f");
  EXPECT_EQ(a.m_Color, 0x0000FFu);
  EXPECT_EQ(a.m_ColorTP, 0xFFFFFFu);
  EXPECT_EQ(a.m_Hide, 1);
  EXPECT_EQ(a.m_TopLevel, 1);
  EXPECT_EQ(a.m_BitMask.BitMask, 0x0C);
  EXPECT_EQ(a.m_Blend, 1);
  EXPECT_EQ(a.m_Alpha, 99);
  EXPECT_EQ(a.m_ScaleDispControl.Ctrl, 1);
  EXPECT_EQ(a.m_ScaleDispControl.MinDenomi, 2500.0f);
  EXPECT_EQ(a.m_ScaleDispControl.MaxDenomi, 100.0f);
  ASSERT_EQ(a.GetImageCount(), 2);
  // Equal first corners: the order stays as stored.
  EXPECT_EQ(PathOf(a, 0), u"north.tif");
  EXPECT_EQ(PathOf(a, 1), u"\u5730\u56f3.jpg");
  EXPECT_EQ(a.GetImage(0)->WE, 7);
  EXPECT_EQ(a.GetImage(0)->Header.biWidth, 400);
  EXPECT_EQ(a.GetImage(0)->Frame.CoordType, 1);
  EXPECT_EQ(a.GetImage(0)->Frame.RectKei, 9u);
  EXPECT_EQ(+a.GetImage(0)->Frame.RectQP[2].x, 800.0);  // packed: compared by value
  EXPECT_DOUBLE_EQ(+a.GetImage(0)->Resolution, 0.5);  // 400 pixels over 800 m
  EXPECT_EQ(+a.GetImage(0)->Frame.Factor, 1.0);
  EXPECT_EQ(wai.GetLayer(1)->GetImageCount(), 0);

  // Unchanged, the block goes back as it was stored; changed, it is written
  // in the current form and reads back the same.
  EXPECT_EQ(waitest::Written(wai), block);
  wai.GetLayer(0)->SetHide(0);
  const Block current = waitest::Written(wai);
  EXPECT_NE(current, block);
  LegacyCatalogue back(0);
  ASSERT_TRUE(waitest::ReadInto(back, current));
  EXPECT_EQ(back.GetFormatVersion(), 700);
  EXPECT_EQ(PathOf(*back.GetLayer(0), 1), u"\u5730\u56f3.jpg");
  EXPECT_EQ(back.GetLayer(0)->m_Hide, 0);
  EXPECT_EQ(back.GetLayer(0)->GetTitle(), a.GetTitle());
}

TEST_F(KvtWaiLegacy, Version1BlockSortsItsEntriesByTheFirstCorner) {
  LegacyCatalogue wai(4);
  ASSERT_TRUE(waitest::ReadInto(wai, Load("catalogue-v1.bin")));
  EXPECT_EQ(wai.GetFormatVersion(), 400);
  EXPECT_EQ(wai.GetCacheSize(), 16);
  EXPECT_EQ(wai.GetLayerCount(), 4);  // the legacy readers keep the levels they do not fill
  const KvtWaiLayer& a = *wai.GetLayer(0);
  EXPECT_EQ(a.m_Color, 0x00FF00u);
  EXPECT_EQ(a.m_Hide, 1);
  EXPECT_EQ(a.m_BitMask.BitMask, 0x05);
  EXPECT_EQ(a.m_TopLevel, 1);
  EXPECT_EQ(a.m_ColorTP, 0x123456u);
  EXPECT_EQ(a.m_ScaleDispControl.MaxDenomi, 5000.0f);
  EXPECT_TRUE(a.GetTitle().empty());
  ASSERT_EQ(a.GetImageCount(), 2);
  EXPECT_EQ(PathOf(a, 0), u"a.bmp");  // corner-0 x 10 before 20
  EXPECT_EQ(PathOf(a, 1), u"b.bmp");
  EXPECT_EQ(a.GetImage(0)->WE, 1);
  EXPECT_EQ(a.GetImage(0)->Header.biBitCount, 8);
  EXPECT_DOUBLE_EQ(+a.GetImage(1)->Resolution, 1.0);
  EXPECT_EQ(wai.GetLayer(1)->GetImageCount(), 0);
}

TEST_F(KvtWaiLegacy, Version5LevelThatIsNotVersion5IsReadAsVersion1) {
  LegacyCatalogue wai(0);
  ASSERT_TRUE(waitest::ReadInto(wai, Load("catalogue-v5-v1-level.bin")));
  ASSERT_EQ(wai.GetLayerCount(), 1);
  ASSERT_EQ(wai.GetLayer(0)->GetImageCount(), 1);
  EXPECT_EQ(PathOf(*wai.GetLayer(0), 0), u"c.bmp");
}

// Cut short or with counts past the file: the entries the file holds are
// read, the block reports that it was not whole, nothing overruns.
TEST_F(KvtWaiLegacy, DamagedLegacyBlocksReadAsFarAsTheyGo) {
  const Block v5 = Load("catalogue-v5.bin");
  Block cut(v5.begin(), v5.end() - 444 - 100);  // level 1 goes, level 0's second record loses its end
  LegacyCatalogue a(0);
  uint64_t end = 0;
  EXPECT_FALSE(waitest::ReadInto(a, cut, &end));
  EXPECT_LE(end, cut.size());
  ASSERT_GE(a.GetLayerCount(), 1);
  EXPECT_EQ(a.GetLayer(0)->GetImageCount(), 1);

  const Block v1 = Load("catalogue-v1.bin");
  struct Patch {
    size_t at;
    int32_t value;
  } patches[] = {
      {8, 0x7FFFFFFF},          // level count past the file: refused
      {1040 + 8, 0x7FFFFFFF},   // level 0's record count past the file
      {1040 + 8, -5},           // a negative record count reads none
  };
  for (const Patch& p : patches) {
    Block bad = v1;
    std::memcpy(bad.data() + p.at, &p.value, 4);
    LegacyCatalogue b(0);
    uint64_t position = 0;
    waitest::ReadInto(b, bad, &position);
    EXPECT_LE(position, bad.size()) << p.at;
    EXPECT_LE(b.GetLayerCount(), 2) << p.at;
  }
  // A version-5 level table entry pointing outside the block.
  Block bad = v5;
  const int32_t far = 0x7FFFFF00;
  std::memcpy(bad.data() + 1040, &far, 4);
  LegacyCatalogue c(0);
  EXPECT_FALSE(waitest::ReadInto(c, bad));
  EXPECT_EQ(c.GetLayer(1)->GetImageCount(), 0);
}
