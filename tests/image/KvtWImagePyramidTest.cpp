// The zoom-out levels of tiled stores: how many a width gets, the depth of
// each level with and without smoothing, and an RGB level 1 judged by GDAL's
// own 2 x 2 averaging of the exported level 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "../coord/ToolRunner.h"
#include "SheetTestKit.h"
#include "coord/CoordInfo.h"
#include "image/KvtImage.h"
#include "image/KvtWImage.h"
#include "util/WImageTestStore.h"
#include "util/HxFileTemp.h"
#include "util/HxWideText.h"

using sheettest::FreshFolder;
using sheettest::ImagePtr;
using sheettest::LoadBmp;

namespace {

// Each test writes a tiled store to a temporary file through BuildStore, then reopens it with a
// fresh store object, so what is checked comes from the finished file and not from the writer's
// memory. BuildStore fills the tiles from a callback that gets the picture position and the place
// inside the tile row. Levels turns a finished file into a list of depths and grey flags, while
// the pixel checks read tiles or exported bitmaps directly. The tests delete the store files
// themselves.
_COORDINFO PlaneFrame(int w, int h) { return WImagePlaneFrame(w, h); }

// A store of w x h at `bits` with value(x, y, pixel bytes) per level-0 pixel, its levels built.
std::u16string BuildStore(int w, int h, int bits, int paletteCount, const RGBQUAD* palette, int smooth,
                          const std::function<void(int, int, uint8_t*, int)>& value) {
  const std::u16string path = HxMakeTempFile(u"wimage-pyramid-", u".wnai");
  KvtWImage store;
  EXPECT_EQ(store.Create(path, PlaneFrame(w, h), w, h, bits, paletteCount, palette, 0, 0, nullptr, nullptr), 1);
  const int tw = store.GetTileWidth(), th = store.GetTileHeight();
  // Rows are padded to whole 32-bit words: 10 pixels at 24 bits are 240 bits, so (240 + 31) / 32 *
  // 4 gives 32 bytes.
  const int row = (tw * bits + 31) / 32 * 4;
  // Rounds up so that a partly filled last tile counts: width 300 on 256-wide tiles gives 299 /
  // 256 + 1 = 2.
  const int across = (w - 1) / tw + 1, down = (h - 1) / th + 1;
  for (int ty = 0; ty < down; ++ty)
    for (int tx = 0; tx < across; ++tx) {
      // A new buffer for each tile keeps pixels of the previous one out of the unused edge. The
      // set bits also matter to the 1-bit callback, which only clears bits.
      std::vector<uint8_t> tile(static_cast<size_t>(row) * th, 0xFF);
      for (int r = 0; r < th && ty * th + r < h; ++r)
        for (int c = 0; c < tw && tx * tw + c < w; ++c) value(tx * tw + c, ty * th + r, tile.data() + size_t(row) * r, c);
      // Tiles are numbered row by row from the top left: with 2 across, column 1 of row 1 is tile
      // 3.
      EXPECT_EQ(store.WriteTile(ty * across + tx, tile.data()), 1);
    }
  // The levels are made from level 0, so this comes after the last tile and before the file is
  // finished. The 8 is an upper limit, and narrow pictures get fewer levels.
  EXPECT_EQ(store.BuildPyramid(8, smooth, nullptr), 1);
  EXPECT_EQ(store.FinishWrite(), 1);
  return path;
}

struct LevelOf {
  int bits, grey;
};

std::vector<LevelOf> Levels(const std::u16string& path) {
  KvtWImage store;
  EXPECT_EQ(store.Open(path), 1);
  std::vector<LevelOf> out;
  for (int l = 0; l < store.GetLevelCount(); ++l) out.push_back({store.GetLevelBitCount(l), store.IsGreyLevel(l)});
  return out;
}

}  // namespace

TEST(WImagePyramid, LevelCountsByWidth) {
  // The count includes level 0 and takes in each halved width of at least 64, up to the number
  // asked for. Width 300 gives 300, 150 and 75, so 3; 20000 would give 9 but is held to 8.
  struct Case {
    int width, asked, count;
  } cases[] = {{1000, 8, 4}, {300, 8, 3}, {63, 8, 0}, {64, 8, 1}, {20000, 8, 8}, {1 << 20, 16, 15}, {5000, 2, 2}};
  for (const Case& c : cases) EXPECT_EQ(KvtWImage::PyramidLevelCount(c.width, c.asked), c.count) << c.width;
}

TEST(WImagePyramid, DepthsOfTheLevels) {
  // 1-bit with smoothing: 1, 4-bit grey, 4-bit grey, 8-bit grey, 8-bit grey.
  const std::u16string one = BuildStore(1024, 300, 1, 0, nullptr, 1, [](int x, int y, uint8_t* row, int c) {
    // The leftmost pixel is the highest bit: c = 9 clears mask 0x40 in byte 1.
    if ((x + y) % 3 == 0) row[c / 8] = uint8_t(row[c / 8] & ~(0x80 >> (c % 8)));
  });
  const std::vector<LevelOf> a = Levels(one);
  ASSERT_EQ(a.size(), 5u);
  const LevelOf expectOne[5] = {{1, 0}, {4, 1}, {4, 1}, {8, 1}, {8, 1}};
  for (int l = 0; l < 5; ++l) {
    EXPECT_EQ(a[l].bits, expectOne[l].bits) << "level " << l;
    EXPECT_EQ(a[l].grey, expectOne[l].grey) << "level " << l;
  }
  // 8-bit palette: smoothed 8, 24, 24; without smoothing 8, 8, 8 taking the top left pixel.
  RGBQUAD palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
  // The value follows the picture position but is stored at the tile column c, so the pattern runs
  // on unbroken across tile borders.
  auto index = [](int x, int y, uint8_t* row, int c) { row[c] = uint8_t((x * 7 + y * 3) & 0xFF); };
  const std::u16string smooth = BuildStore(300, 200, 8, 256, palette, 1, index);
  const std::u16string plain = BuildStore(300, 200, 8, 256, palette, 0, index);
  const std::vector<LevelOf> s = Levels(smooth), p = Levels(plain);
  ASSERT_EQ(s.size(), 3u);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(s[0].bits, 8);
  EXPECT_EQ(s[1].bits, 24);
  EXPECT_EQ(s[2].bits, 24);
  for (const LevelOf& l : p) EXPECT_EQ(l.bits, 8);
  // Without a palette there are no colours to average: smoothed levels keep 8 bits.
  const std::u16string bare = BuildStore(300, 200, 8, 0, nullptr, 1, index);
  const std::vector<LevelOf> b = Levels(bare);
  ASSERT_EQ(b.size(), 3u);
  for (const LevelOf& l : b) EXPECT_EQ(l.bits, 8);
  std::remove(HxUtf8FromU16(bare).c_str());
  KvtWImage store;
  ASSERT_EQ(store.Open(plain), 1);
  // Level 1 pixel (i, j) is level-0 pixel (2i, 2j).
  BITMAPINFOHEADER* tile = store.GetTileDib(0, 0, 1, kWImageCallerOwns);
  ASSERT_NE(tile, nullptr);
  const uint8_t* bits = reinterpret_cast<const uint8_t*>(tile) + 40 + 4 * tile->biClrUsed;
  const int stride = (tile->biWidth + 3) / 4 * 4;
  // The tile's rows as the store keeps them, from the top.
  auto at = [&](int x, int y) { return bits[size_t(stride) * y + x]; };
  // Here 70 + 42 = 112 fits a byte; the next check has 1400 + 360 = 1760, which wraps to 224.
  EXPECT_EQ(at(5, 7), uint8_t((10 * 7 + 14 * 3) & 0xFF));
  EXPECT_EQ(at(100, 60), uint8_t((200 * 7 + 120 * 3) & 0xFF));
  // The tile was requested with the caller-owns flag, so it is released here.
  std::free(tile);
  for (const std::u16string& f : {one, smooth, plain}) std::remove(HxUtf8FromU16(f).c_str());
}

TEST(WImagePyramid, RgbLevelOneIsGdalsTwoByTwoAverage) {
  if (!ToolAvailable("gdal_translate")) FAIL() << "gdal_translate (gdal-bin) is needed";
  const std::u16string path = BuildStore(600, 400, 24, 0, nullptr, 1, [](int x, int y, uint8_t* row, int c) {
    // Blue rises by 5 a column, so a reduction shifted by one column would miss the one-step
    // tolerance.
    row[3 * c] = uint8_t((x * 5 + y) & 0xFF);
    row[3 * c + 1] = uint8_t((x ^ y) & 0xFF);
    row[3 * c + 2] = uint8_t((y * 3 + (x & 7) * 17) & 0xFF);
  });
  KvtWImage store;
  ASSERT_EQ(store.Open(path), 1);
  ASSERT_GE(store.GetLevelCount(), 2);
  const std::string folder = FreshFolder("wimage-pyramid");
  const std::string level0 = folder + "/level0.bmp", level1 = folder + "/level1.bmp", gdal = folder + "/gdal.bmp";
  ASSERT_EQ(store.ExportBmp(HxU16FromUtf8(level0), 0, 0, 600, 400, 0, nullptr), 1);
  ASSERT_EQ(store.ExportBmp(HxU16FromUtf8(level1), 0, 0, 300, 200, 1, nullptr), 1);
  bool ok = false;
  const std::string msg =
      RunTool({"gdal_translate", "-q", "-of", "BMP", "-outsize", "300", "200", "-r", "average", level0, gdal}, "", ok, true);
  ASSERT_TRUE(ok) << msg;
  ImagePtr mine = LoadBmp(level1), theirs = LoadBmp(gdal);
  ASSERT_TRUE(mine && theirs);
  const BITMAPINFOHEADER* a = KvtImage::GetDib(mine.get());
  const BITMAPINFOHEADER* b = KvtImage::GetDib(theirs.get());
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->biBitCount, 24);
  ASSERT_EQ(b->biBitCount, 24);
  ASSERT_EQ(a->biWidth, 300);
  ASSERT_EQ(b->biWidth, 300);
  ASSERT_EQ(std::abs(a->biHeight), 200);
  // The signed heights must agree because the sign gives the row order, and the loop below
  // compares bytes at equal offsets.
  ASSERT_EQ(a->biHeight, b->biHeight);
  const uint8_t* pa = reinterpret_cast<const uint8_t*>(a) + 40 + 4 * a->biClrUsed;
  const uint8_t* pb = reinterpret_cast<const uint8_t*>(b) + 40 + 4 * b->biClrUsed;
  int worst = 0;
  // A row is 300 * 3 = 900 bytes, already a multiple of 4, so there is no padding to skip.
  for (size_t i = 0; i < size_t(900) * 200; ++i) worst = std::max(worst, std::abs(int(pa[i]) - int(pb[i])));
  // Our mean truncates where GDAL's rounds: at most one step apart.
  EXPECT_LE(worst, 1);
  std::remove(HxUtf8FromU16(path).c_str());
}
