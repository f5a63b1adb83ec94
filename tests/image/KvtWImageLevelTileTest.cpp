// Tiles written straight into the zoom-out levels of a store being built:
// read back before and after finishing, in raw and direct mode, compressed
// and raw; levels skipped on the way show background; rewritten tiles reuse
// their place when they fit; BuildPyramid computes the levels afresh.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "image/KvtWImage.h"
#include "util/HxFileTemp.h"
#include "util/HxWideText.h"
#include "util/WImageTestStore.h"

namespace {

constexpr int kW = 300, kH = 200, kTile = 64;

class Temp {
public:
  Temp() : path(HxMakeTempFile(u"wimage-level-", u".wnai")) {}
  ~Temp() { std::remove(HxUtf8FromU16(path).c_str()); }
  std::u16string path;
};

// A 24-bit tile (rows from the top); `noisy` makes one zlib cannot shrink.
std::vector<uint8_t> Tile(int seed, bool noisy) {
  std::vector<uint8_t> t(size_t(kTile) * kTile * 3);
  uint32_t state = 2463534242u + uint32_t(seed);
  for (size_t i = 0; i < t.size(); ++i) {
    if (noisy) {
      state ^= state << 13, state ^= state >> 17, state ^= state << 5;
      t[i] = uint8_t(state);
    } else {
      t[i] = uint8_t(seed * 40 + (i / 3) % kTile);
    }
  }
  return t;
}

// Pixel (x, y from the level's top left) of a level of an opened store, as blue | green << 8 | red << 16.
uint32_t LevelPixel(KvtWImage& store, int level, int x, int y) {
  int rect[4] = {0, 0, store.GetWidth() - 1, store.GetHeight() - 1};
  BITMAPINFOHEADER* dib = store.GetRegion(rect, 1.0, kWImageLevelGiven | level, 0);
  if (!dib || dib->biBitCount != 24 || x >= dib->biWidth || y >= dib->biHeight) return 0xDEADBEEF;
  const uint32_t stride = uint32_t(dib->biWidth * 3 + 3) / 4 * 4;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(dib) + 40 + size_t(stride) * (dib->biHeight - 1 - y) + 3 * x;
  return p[0] | p[1] << 8 | p[2] << 16;
}

uint32_t TilePixel(const std::vector<uint8_t>& t, int x, int y) {
  const uint8_t* p = t.data() + (size_t(y) * kTile + x) * 3;
  return p[0] | p[1] << 8 | p[2] << 16;
}

}  // namespace

TEST(WImageLevelTile, WrittenLevelsReadBackBeforeAndAfterFinishing) {
  struct Case {
    int direct, code;
  } cases[] = {{1, 0}, {0, 0}, {1, 2}, {0, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "direct " << c.direct << ", code " << c.code);
    Temp t;
    KvtWImage s;
    s.SetTileSize(kTile, kTile);
    s.SetDirectWrite(c.direct);
    ASSERT_EQ(s.Create(t.path, WImagePlaneFrame(kW, kH), kW, kH, 24, 0, nullptr, c.code, 0, nullptr, nullptr), 1);
    // Level 0 is 5 x 4 tiles, level 1 (150 x 100) 3 x 2, level 2 (75 x 50) 2 x 1.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(s.WriteLevelTile(i, 0, Tile(i, false).data()), 1);
    // Level 2 first: level 1 gets an empty table on the way.
    ASSERT_EQ(s.WriteLevelTile(1, 2, Tile(30, true).data()), 1);
    EXPECT_EQ(s.GetLevelCount(), 3);
    std::vector<uint8_t> back;
    EXPECT_EQ(s.ReadLevelTile(0, 1, back), 0);
    ASSERT_EQ(s.ReadLevelTile(1, 2, back), 1);
    EXPECT_EQ(back, Tile(30, true));
    // A smaller tile takes the old place; a bigger one moves to the end.
    int64_t first = 0, second = 0, third = 0;
    s.GetTileEntry(1, 0, 2, first);
    ASSERT_EQ(s.WriteLevelTile(1, 2, Tile(31, false).data()), 1);
    s.GetTileEntry(1, 0, 2, second);
    ASSERT_EQ(s.WriteLevelTile(1, 2, Tile(32, true).data()), 1);
    s.GetTileEntry(1, 0, 2, third);
    EXPECT_EQ(second, first);
    if (c.code == 0) EXPECT_GT(third, first);  // zlib made 31 smaller than 32 can be
    ASSERT_EQ(s.ReadLevelTile(1, 2, back), 1);
    EXPECT_EQ(back, Tile(32, true));
    for (int i = 0; i < 6; ++i) ASSERT_EQ(s.WriteLevelTile(i, 1, Tile(40 + i, i % 2 == 1).data()), 1);
    // Outside the level's tiles, above 15, and below 0.
    EXPECT_EQ(s.WriteLevelTile(6, 1, Tile(0, false).data()), 0);
    EXPECT_EQ(s.WriteLevelTile(2, 2, Tile(0, false).data()), 0);
    EXPECT_EQ(s.WriteLevelTile(0, 16, Tile(0, false).data()), 0);
    EXPECT_EQ(s.WriteLevelTile(0, -1, Tile(0, false).data()), 0);
    EXPECT_EQ(s.GetLevelCount(), 3);
    ASSERT_EQ(s.FinishWrite(), 1);
    EXPECT_EQ(s.WriteLevelTile(0, 1, Tile(0, false).data()), 0);

    KvtWImage r;
    ASSERT_EQ(r.Open(t.path), 1);
    ASSERT_EQ(r.GetLevelCount(), 3);
    EXPECT_EQ(r.GetLevelBitCount(1), 24);
    EXPECT_EQ(r.GetLevelBitCount(2), 24);
    for (int level = 0; level < 3; ++level) {
      const int across = (KvtWImage::LevelSize(kW, level) - 1) / kTile + 1;
      const int down = (KvtWImage::LevelSize(kH, level) - 1) / kTile + 1;
      for (int i = 0; i < across * down; ++i) {
        const std::vector<uint8_t> want = level == 0   ? Tile(i, false)
                                          : level == 1 ? Tile(40 + i, i % 2 == 1)
                                          : i == 1     ? Tile(32, true)
                                                       : std::vector<uint8_t>();
        if (want.empty()) {
          EXPECT_EQ(r.ReadLevelTile(i, level, back), 0) << level << " " << i;
          continue;
        }
        ASSERT_EQ(r.ReadLevelTile(i, level, back), 1) << level << " " << i;
        EXPECT_EQ(back, want) << level << " " << i;
        // Through the region reader too (tile pixel 5, 7).
        const int x = (i % across) * kTile + 5, y = (i / across) * kTile + 7;
        if (x < KvtWImage::LevelSize(kW, level) && y < KvtWImage::LevelSize(kH, level))
          EXPECT_EQ(LevelPixel(r, level, x, y), TilePixel(want, 5, 7)) << level << " " << i;
      }
    }
    // The tile of level 2 nobody wrote shows background.
    EXPECT_EQ(LevelPixel(r, 2, 10, 10), 0xFFFFFFu);
  }
}

TEST(WImageLevelTile, SkippedLevelsShowBackground) {
  Temp t;
  KvtWImage s;
  s.SetTileSize(kTile, kTile);
  s.SetDirectWrite(1);
  ASSERT_EQ(s.Create(t.path, WImagePlaneFrame(kW, kH), kW, kH, 24, 0, nullptr, 0, 0, nullptr, nullptr), 1);
  ASSERT_EQ(s.WriteLevelTile(0, 0, Tile(1, false).data()), 1);
  // Level 4 of 300 x 200 is 19 x 13: one tile; levels 1 to 3 stay empty.
  ASSERT_EQ(s.WriteLevelTile(0, 4, Tile(2, false).data()), 1);
  ASSERT_EQ(s.FinishWrite(), 1);
  ASSERT_EQ(s.GetLevelCount(), 5);
  for (int level = 1; level <= 3; ++level) EXPECT_EQ(LevelPixel(s, level, 3, 3), 0xFFFFFFu) << level;
  EXPECT_EQ(LevelPixel(s, 4, 3, 3), TilePixel(Tile(2, false), 3, 3));
  EXPECT_EQ(LevelPixel(s, 0, 3, 3), TilePixel(Tile(1, false), 3, 3));
}

TEST(WImageLevelTile, BuildPyramidComputesTheLevelsAfresh) {
  Temp a, b;
  for (int written = 0; written < 2; ++written) {
    KvtWImage s;
    s.SetTileSize(kTile, kTile);
    s.SetDirectWrite(1);
    ASSERT_EQ(s.Create(written ? b.path : a.path, WImagePlaneFrame(kW, kH), kW, kH, 24, 0, nullptr, 0, 0, nullptr,
                       nullptr),
              1);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(s.WriteLevelTile(i, 0, Tile(i, false).data()), 1);
    if (written)
      for (int i = 0; i < 6; ++i) ASSERT_EQ(s.WriteLevelTile(i, 1, Tile(50, true).data()), 1);
    ASSERT_EQ(s.BuildPyramid(nullptr), 1);
    ASSERT_EQ(s.FinishWrite(), 1);
  }
  KvtWImage ra, rb;
  ASSERT_EQ(ra.Open(a.path), 1);
  ASSERT_EQ(rb.Open(b.path), 1);
  ASSERT_EQ(ra.GetLevelCount(), rb.GetLevelCount());
  for (int level = 1; level < ra.GetLevelCount(); ++level)
    for (int y : {0, 20, 40})
      for (int x : {0, 31, 70}) EXPECT_EQ(LevelPixel(ra, level, x, y), LevelPixel(rb, level, x, y)) << level;
  EXPECT_EQ(std::filesystem::file_size(HxUtf8FromU16(a.path)), std::filesystem::file_size(HxUtf8FromU16(b.path)));
}
