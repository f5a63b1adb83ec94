// The tiled pyramid image reader over files written byte by byte here (the
// tiles compressed with zlib itself), so that no writer of this system can
// agree with the reader on a wrong format.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "coord/ToolRunner.h"
#include "doc/KvtIdRegistry.h"
#include "image/KvtWImage.h"
#include "util/EngineServices.h"
#include "util/HxFileTemp.h"
#include "util/HxMemFile.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"

namespace {

using Bytes = std::vector<uint8_t>;

template <class T>
void Put(Bytes& b, size_t at, T value) {
  if (b.size() < at + sizeof value) b.resize(at + sizeof value);
  std::memcpy(b.data() + at, &value, sizeof value);
}

// The plane frame of a box at the header's frame block: corners (x1, y1),
// (x1, y2), (x2, y2), (x2, y1).
void PutFrame(Bytes& b, double x1, double y1, double x2, double y2) {
  b[64] = 1;
  const double corners[4][2] = {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}};
  for (int i = 0; i < 4; ++i) {
    Put<double>(b, 64 + 8 + i * 24, corners[i][0]);
    Put<double>(b, 64 + 8 + i * 24 + 8, corners[i][1]);
  }
}

struct Tile {
  enum Kind { kZlib, kRaw, kEmpty, kOversized, kShortZlib } kind = kZlib;
};

// An 8-bit palette image of 50 x 50 pixels in 32-pixel tiles with two
// levels: level 0 has 2 x 2 tiles (zlib, raw, empty, zlib), level 1 (25 x 25)
// one 4-bit grey tile. Level-0 pixel (x, y) = (x + 2y) mod 256; level-1
// pixel (x, y) = (x + y) mod 16; the background byte is 7.
struct Fixture {
  int tile = 32;
  int levels = 2;
  int tablesLevels = 2;
  int tilesX = 2;
  uint8_t background = 7;
  std::vector<Tile::Kind> kinds{Tile::kZlib, Tile::kRaw, Tile::kEmpty, Tile::kZlib};

  Bytes Build() const {
    Bytes b(3324, 0);
    Put<int32_t>(b, 0, 3324);
    Put<int32_t>(b, 4, 0x024B19BF);
    Put<int32_t>(b, 16, 50);
    Put<int32_t>(b, 20, 50);
    Put<int32_t>(b, 24, 8);
    Put<int32_t>(b, 28, 256);
    Put<int32_t>(b, 32, tilesX);
    Put<int32_t>(b, 36, 2);
    Put<int32_t>(b, 40, tile);
    Put<int32_t>(b, 44, tile);
    Put<int32_t>(b, 48, levels);
    b[52] = 0;
    b[53] = 5;
    b[56] = background;
    PutFrame(b, 0, 0, 50, 50);
    for (int i = 0; i < 256; ++i) {
      b[756 + i * 4] = static_cast<uint8_t>(i);            // blue
      b[756 + i * 4 + 1] = static_cast<uint8_t>(255 - i);  // green
      b[756 + i * 4 + 2] = 0;
    }
    b[1780] = 8;
    b[1781] = 0x84;
    struct Entry {
      int32_t stored, raw;
      int64_t offset;
    };
    std::vector<Entry> e0, e1;
    const uint32_t raw0 = static_cast<uint32_t>(tile * tile);  // 8 bits, rows already 4-byte aligned
    for (int t = 0; t < 4; ++t) {
      Bytes pixels(raw0);
      const int tx = (t % 2) * tile, ty = (t / 2) * tile;
      for (int y = 0; y < tile; ++y)
        for (int x = 0; x < tile; ++x) pixels[y * tile + x] = static_cast<uint8_t>((tx + x + 2 * (ty + y)) & 0xFF);
      const Tile::Kind kind = kinds[static_cast<size_t>(t)];
      if (kind == Tile::kEmpty) {
        e0.push_back({0, 0, 0});
        continue;
      }
      const int64_t at = static_cast<int64_t>(b.size());
      if (kind == Tile::kRaw) {
        b.insert(b.end(), pixels.begin(), pixels.end());
        e0.push_back({static_cast<int32_t>(raw0), static_cast<int32_t>(raw0), at});
        continue;
      }
      // A short stream holds the tile's first half of rows only.
      const uLong plain = kind == Tile::kShortZlib ? raw0 / 2 : raw0;
      uLongf n = compressBound(plain);
      Bytes z(n);
      compress(z.data(), &n, pixels.data(), plain);
      b.insert(b.end(), z.begin(), z.begin() + static_cast<long>(n));
      const int32_t stored = kind == Tile::kOversized ? static_cast<int32_t>(raw0 + 100) : static_cast<int32_t>(n);
      e0.push_back({stored, static_cast<int32_t>(raw0), at});
    }
    {
      const uint32_t row = ((tile * 4 + 31) / 32) * 4;
      Bytes pixels(row * tile, 0);
      for (int y = 0; y < tile; ++y)
        for (int x = 0; x < tile; ++x) {
          const uint8_t v = static_cast<uint8_t>((x + y) & 0xF);
          pixels[y * row + x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? v << 4 : v);
        }
      uLongf n = compressBound(static_cast<uLong>(pixels.size()));
      Bytes z(n);
      compress(z.data(), &n, pixels.data(), static_cast<uLong>(pixels.size()));
      const int64_t at = static_cast<int64_t>(b.size());
      b.insert(b.end(), z.begin(), z.begin() + static_cast<long>(n));
      e1.push_back({static_cast<int32_t>(n), static_cast<int32_t>(pixels.size()), at});
    }
    // Title block "t" (directory entry 0), then the tables (entry 1).
    const int64_t titleAt = static_cast<int64_t>(b.size());
    Put<int32_t>(b, b.size(), 1);
    Put<char16_t>(b, b.size(), u't');
    Put<int32_t>(b, 2812, 6);
    Put<int32_t>(b, 2816, 1);
    Put<int64_t>(b, 2820, titleAt);
    const int64_t tablesAt = static_cast<int64_t>(b.size());
    auto table = [&](const std::vector<Entry>& es) {
      Put<int32_t>(b, b.size(), static_cast<int32_t>(es.size()));
      for (const Entry& e : es) {
        Put<int32_t>(b, b.size(), e.stored);
        Put<int32_t>(b, b.size(), e.raw);
        Put<int64_t>(b, b.size(), e.offset);
      }
    };
    table(e0);
    table(e1);
    Put<int32_t>(b, 2828, static_cast<int32_t>(b.size() - static_cast<size_t>(tablesAt)));
    Put<int32_t>(b, 2832, tablesLevels);
    Put<int64_t>(b, 2836, tablesAt);
    return b;
  }
};

// A 24-bit image of 120 x 60 pixels in raw 64-pixel tiles (code 2), one
// level; pixel (x, y) is blue x, green y, red (x + y) mod 256. The frame's
// bounds are (1000, 2000) to (1120, 2060).
Bytes Rgb24() {
  const int w = 120, h = 60, tile = 64, across = 2, down = 1;
  Bytes b(3324, 0);
  Put<int32_t>(b, 0, 3324);
  Put<int32_t>(b, 4, 0x024B19BF);
  Put<int32_t>(b, 16, w);
  Put<int32_t>(b, 20, h);
  Put<int32_t>(b, 24, 24);
  Put<int32_t>(b, 32, across);
  Put<int32_t>(b, 36, down);
  Put<int32_t>(b, 40, tile);
  Put<int32_t>(b, 44, tile);
  Put<int32_t>(b, 48, 1);
  b[52] = 2;
  b[53] = 2;
  PutFrame(b, 1000, 2000, 1120, 2060);
  b[1780] = 24;
  std::vector<std::pair<int64_t, int32_t>> entries;
  const int row = tile * 3;
  for (int t = 0; t < across * down; ++t) {
    Bytes pixels(static_cast<size_t>(row) * tile, 0xFF);
    for (int y = 0; y < tile; ++y)
      for (int x = 0; x < tile; ++x) {
        const int ix = t * tile + x;
        if (ix >= w || y >= h) continue;
        uint8_t* p = pixels.data() + y * row + x * 3;
        p[0] = static_cast<uint8_t>(ix);
        p[1] = static_cast<uint8_t>(y);
        p[2] = static_cast<uint8_t>((ix + y) & 0xFF);
      }
    entries.emplace_back(static_cast<int64_t>(b.size()), static_cast<int32_t>(pixels.size()));
    b.insert(b.end(), pixels.begin(), pixels.end());
  }
  const int64_t tablesAt = static_cast<int64_t>(b.size());
  Put<int32_t>(b, b.size(), static_cast<int32_t>(entries.size()));
  for (const auto& [offset, size] : entries) {
    Put<int32_t>(b, b.size(), size);
    Put<int32_t>(b, b.size(), size);
    Put<int64_t>(b, b.size(), offset);
  }
  Put<int32_t>(b, 2828, static_cast<int32_t>(b.size() - static_cast<size_t>(tablesAt)));
  Put<int32_t>(b, 2832, 1);
  Put<int64_t>(b, 2836, tablesAt);
  return b;
}

std::unique_ptr<KvtWImage> OpenBytes(const Bytes& bytes) {
  auto image = std::make_unique<KvtWImage>();
  auto* mem = new HxMemFile();
  mem->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  mem->SeekToBegin();
  if (!image->OpenFile(std::unique_ptr<CFile>(mem), u"mem.wnai")) return nullptr;
  return image;
}

// The bytes as a new temporary ".wnai" file; empty when it cannot be written.
std::u16string FileOf(const Bytes& bytes) {
  const std::u16string path = HxMakeTempFile(u"wimage-", u".wnai");
  FILE* f = std::fopen(HxUtf8FromU16(path).c_str(), "wb");
  if (!f) return {};
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

const BYTE* PixelsOf(const BITMAPINFOHEADER* dib) {
  return reinterpret_cast<const BYTE*>(dib) + dib->biSize + 4 * dib->biClrUsed;
}

// Top-down row y, byte x of an 8-bit region.
int At(const BITMAPINFOHEADER* dib, int x, int y) {
  const int row = ((dib->biWidth * dib->biBitCount + 31) / 32) * 4;
  return PixelsOf(dib)[(dib->biHeight - 1 - y) * row + x];
}

// gdallocationinfo's values of pixel (c, r), top-down, of the file at path.
std::string GdalValuesAt(const std::u16string& path, int c, int r, bool& ok) {
  return RunTool({"gdallocationinfo", "-valonly", HxUtf8FromU16(path), std::to_string(c), std::to_string(r)}, "", ok);
}

}  // namespace

TEST(KvtWImage, LevelGeometry) {
  EXPECT_EQ(KvtWImage::LevelSize(300, 1), 150);
  EXPECT_EQ(KvtWImage::LevelSize(200, 1), 100);
  EXPECT_EQ(KvtWImage::LevelSize(200, 3), 25);
  EXPECT_EQ((KvtWImage::LevelSize(300, 0) - 1) / 256 + 1, 2);
  EXPECT_EQ((KvtWImage::LevelSize(200, 0) - 1) / 256 + 1, 1);
  EXPECT_EQ((KvtWImage::LevelSize(300, 1) - 1) / 256 + 1, 1);
}

TEST(KvtWImage, ReadsTheHandWrittenFile) {
  auto image = OpenBytes(Fixture().Build());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 50);
  EXPECT_EQ(image->GetLevelCount(), 2);
  EXPECT_EQ(image->GetTitle(), u"t");
  EXPECT_EQ(image->GetLevelBitCount(0), 8);
  EXPECT_EQ(image->GetLevelBitCount(1), 4);
  EXPECT_EQ(image->IsGreyLevel(1), 1);
  EXPECT_EQ(image->GetLevelBitCount(2), 0);
  _FRECT box;
  image->GetBounds(box);
  EXPECT_DOUBLE_EQ(box.x2, 50);

  int rect[4] = {-10, -10, 99, 99};
  const BITMAPINFOHEADER* dib = image->GetRegion(rect, 1.0, 0, 0);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(rect[0], 0);
  EXPECT_EQ(rect[2], 49);
  EXPECT_EQ(dib->biWidth, 50);
  EXPECT_EQ(dib->biHeight, 50);
  EXPECT_EQ(dib->biClrUsed, 256u);
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {31, 0}, {40, 5}, {5, 40}, {49, 49}, {33, 31}}) {
    const bool empty = x < 32 && y >= 32;  // tile 2 holds nothing
    EXPECT_EQ(At(dib, x, y), empty ? 7 : (x + 2 * y) & 0xFF) << x << "," << y;
  }
  EXPECT_EQ(image->GetPixel(40, 5), (40 + 10) & 0xFF);
  EXPECT_EQ(image->GetPixel(3, 40), 7);
  EXPECT_EQ(image->GetPixel(50, 0), -1);

  // A window inside one tile and across the four.
  int window[4] = {30, 30, 34, 33};
  dib = image->GetRegion(window, 1.0, 0, 0);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib->biWidth, 5);
  EXPECT_EQ(At(dib, 4, 3), (34 + 66) & 0xFF);
  EXPECT_EQ(At(dib, 0, 3), 7);

  // Level 1 is a 4-bit grey level: a 16-entry ramp from the colour to white.
  int all[4] = {0, 0, 49, 49};
  BITMAPINFOHEADER* grey = image->GetRegion(all, 0.5, kWImageCallerOwns, RGB(0, 0, 255));
  ASSERT_NE(grey, nullptr);
  EXPECT_EQ(grey->biWidth, 25);
  EXPECT_EQ(grey->biBitCount, 4);
  ASSERT_EQ(grey->biClrUsed, 16u);
  const auto* palette = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(grey) + 40);
  EXPECT_EQ(palette[0].rgbBlue, 255);
  EXPECT_EQ(palette[0].rgbRed, 0);
  EXPECT_EQ(palette[15].rgbRed, 255);
  const int row = ((25 * 4 + 31) / 32) * 4;
  const BYTE* top = PixelsOf(grey) + (25 - 1) * row;
  EXPECT_EQ(top[1] >> 4, 2);  // pixel (2, 0)
  std::free(grey);
}

TEST(KvtWImage, RegionsAndLevelsAsTheTableSays) {
  auto image = OpenBytes(Fixture().Build());
  ASSERT_NE(image, nullptr);
  int outside[4] = {60, 0, 70, 10};
  EXPECT_EQ(image->GetRegion(outside, 1.0, 0, 0), nullptr);
  int thin[4] = {10, 0, 10, 20};
  EXPECT_EQ(image->GetRegion(thin, 1.0, 0, 0), nullptr);
  EXPECT_EQ(image->ChooseLevel(1.0, 0), 0);
  EXPECT_EQ(image->ChooseLevel(0.5, 0), 1);
  EXPECT_EQ(image->ChooseLevel(0.01, 0), 1);  // two levels: stops at the last
  EXPECT_EQ(image->ChooseLevel(0.2, kWImageLevelGiven | 3), 3);

  Fixture deep;
  deep.levels = 3;
  deep.tablesLevels = 3;  // the block holds two levels: the third reads nothing
  auto three = OpenBytes(deep.Build());
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(three->ChooseLevel(1.0, 0), 0);
  EXPECT_EQ(three->ChooseLevel(0.3, 0), 1);
  EXPECT_EQ(three->ChooseLevel(0.2, 0), 2);
  EXPECT_EQ(three->ChooseLevel(0.01, 0), 2);
  EXPECT_EQ(three->ChooseLevel(0.01, kWImageEvenLevel), 2);
  EXPECT_EQ(three->ChooseLevel(0.3, kWImageEvenLevel), 0);
  Fixture four;
  four.levels = 4;
  auto deeper = OpenBytes(four.Build());
  ASSERT_NE(deeper, nullptr);
  EXPECT_EQ(deeper->ChooseLevel(0.1, 0), 3);
  EXPECT_EQ(deeper->ChooseLevel(0.1, kWImageEvenLevel), 2);  // level 3 chosen, bit 0 cleared
  EXPECT_EQ(deeper->ChooseLevel(0.01, 0), 3);
  int rect[4] = {0, 0, 49, 49};
  EXPECT_NE(three->GetRegion(rect, 1.0, 0, 0), nullptr);
  int low[4] = {0, 0, 49, 49};
  EXPECT_EQ(three->GetRegion(low, 0.2, 0, 0), nullptr);  // level 2 has no table
}

TEST(KvtWImage, CacheLimitZeroCachesOnlyPrefetchedTiles) {
  auto image = OpenBytes(Fixture().Build());
  ASSERT_NE(image, nullptr);
  image->SetCacheLimit(0);
  int rect[4] = {0, 0, 49, 49};
  ASSERT_NE(image->GetRegion(rect, 1.0, 0, 0), nullptr);
  EXPECT_EQ(image->GetCachedTiles(), 0);
  int again[4] = {0, 0, 49, 49};
  image->PrefetchRegion(again, 1.0, 0);
  EXPECT_EQ(image->GetCachedTiles(), 3);  // the empty tile has nothing to cache

  // A limit of two tiles: a request for three keeps what it can and evicts
  // none of its own tiles.
  auto small = OpenBytes(Fixture().Build());
  small->SetCacheLimit(2 * 32 * 32);
  int all[4] = {0, 0, 49, 49};
  ASSERT_NE(small->GetRegion(all, 1.0, 0, 0), nullptr);
  EXPECT_EQ(small->GetCachedTiles(), 2);
  EXPECT_LE(small->GetCacheBytes(), 2u * 32 * 32);
}

TEST(KvtWImage, DamagedFilesAreRefusedOrShowBackground) {
  // A stored size above the raw size: that tile shows background.
  Fixture oversized;
  oversized.kinds[0] = Tile::kOversized;
  auto image = OpenBytes(oversized.Build());
  ASSERT_NE(image, nullptr);
  int rect[4] = {0, 0, 49, 49};
  const BITMAPINFOHEADER* dib = image->GetRegion(rect, 1.0, 0, 0);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(At(dib, 3, 3), 7);

  // A stream that inflates to fewer bytes than the tile: the rows it holds
  // show, the rest of the tile is background.
  Fixture shortStream;
  shortStream.kinds[0] = Tile::kShortZlib;
  auto cut = OpenBytes(shortStream.Build());
  ASSERT_NE(cut, nullptr);
  int all[4] = {0, 0, 49, 49};
  dib = cut->GetRegion(all, 1.0, 0, 0);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(At(dib, 3, 15), (3 + 30) & 0xFF);
  EXPECT_EQ(At(dib, 3, 16), 7);
  EXPECT_EQ(At(dib, 31, 31), 7);
  EXPECT_EQ(cut->GetPixel(3, 20), 7);

  Fixture noLevels;
  noLevels.levels = 0;
  EXPECT_EQ(OpenBytes(noLevels.Build()), nullptr);
  Fixture wrongTiles;
  wrongTiles.tilesX = 3;
  EXPECT_EQ(OpenBytes(wrongTiles.Build()), nullptr);

  const Bytes whole = Fixture().Build();
  for (size_t cut = 0; cut < whole.size(); cut += 97) {
    auto part = OpenBytes(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
    if (!part) continue;
    int r[4] = {0, 0, 49, 49};
    part->GetRegion(r, 1.0, 0, 0);
    part->GetPixel(40, 40);
  }
  for (size_t at = 3300; at < whole.size(); at += 11) {
    Bytes damaged = whole;
    damaged[at] ^= 0x5A;
    auto part = OpenBytes(damaged);
    if (!part) continue;
    int r[4] = {0, 0, 49, 49};
    part->GetRegion(r, 1.0, 0, 0);
    int r1[4] = {0, 0, 49, 49};
    part->GetRegion(r1, 0.5, 0, 0);
  }
}

TEST(KvtWImage, OpensOverANetworkDataSource) {
  // The project's data source answers byte ranges of the file; the background
  // byte of the header is not taken over, so empty tiles show 255.
  static Bytes file;
  static std::vector<std::u16string> asked;
  Fixture f;
  f.background = 0;
  file = f.Build();
  asked.clear();
  // A registered stand-in for the project, never dereferenced.
  static char stand;
  KvtMgr* project = reinterpret_cast<KvtMgr*>(&stand);
  static const int id = KvtMgrRegistry().Register(project);
  ASSERT_NE(id, 0);
  EngineServicesScope scope;
  scope.Set(&EngineServices::RangeNetLinked, [](KvtBase*) { return 1; });
  scope.Set(&EngineServices::RangeOpen, [](KvtBase*, const std::u16string& name, int flags) -> CFile* {
    asked.push_back(name);
    std::u16string path;
    uint64_t offset = 0;
    uint32_t length = 0;
    if (flags != 0x30 || !HxParseRangeName(name, &path, &offset, &length) || path != u"/maps/sheet.wnai" ||
        offset + length > file.size())
      return nullptr;
    auto* mem = new HxMemFile();
    mem->Write(file.data() + offset, length);
    mem->SeekToBegin();
    return mem;
  });
  KvtWImage image;
  image.SetMgr(project);
  ASSERT_EQ(image.Open(u"/maps/sheet.wnai"), 1);
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked[0], u"/maps/sheet$0$CFC.wnai");
  EXPECT_EQ(image.IsOpen(), 0);  // no file is held
  EXPECT_EQ(image.IsValid(), 1);
  EXPECT_EQ(image.GetTitle(), u"");  // the title is not read
  int rect[4] = {0, 0, 49, 49};
  const BITMAPINFOHEADER* dib = image.GetRegion(rect, 1.0, 0, 0);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(At(dib, 40, 5), (40 + 10) & 0xFF);  // zlib tile read through its range
  EXPECT_EQ(At(dib, 5, 5), (5 + 10) & 0xFF);    // raw tile
  EXPECT_EQ(At(dib, 3, 40), 255);               // empty tile
  // A data source that answers nothing: the open fails.
  KvtWImage missing;
  missing.SetMgr(project);
  EXPECT_EQ(missing.Open(u"/maps/other.wnai"), 0);
  image.SetMgr(nullptr);
  missing.SetMgr(nullptr);
}

TEST(KvtWImage, OpensFromAFile) {
  const std::u16string path = FileOf(Fixture().Build());
  ASSERT_FALSE(path.empty());
  KvtWImage image;
  ASSERT_EQ(image.Open(path), 1);
  EXPECT_EQ(image.IsOpen(), 1);
  EXPECT_EQ(image.GetPathName(), path);
  EXPECT_EQ(image.GetPixel(1, 1), 3);
  image.Close();
  EXPECT_EQ(image.IsOpen(), 0);
  EXPECT_EQ(image.Open(u""), 0);
  std::remove(HxUtf8FromU16(path).c_str());
}

TEST(KvtWImage, BmpExportAsGdalReadsIt) {
  ASSERT_TRUE(ToolAvailable("gdallocationinfo")) << "gdal-bin (scripts/install-deps.sh) is needed";
  auto image = OpenBytes(Rgb24());
  ASSERT_NE(image, nullptr);
  const std::u16string path = HxMakeTempFile(u"wimage-", u".bmp");
  // 100 x 50 pixels from column 10, 5 rows above the bottom.
  ASSERT_EQ(image->ExportBmp(path, 10, 5, 100, 50, 0, nullptr), 1);
  FILE* f = std::fopen(HxUtf8FromU16(path).c_str(), "rb");
  ASSERT_NE(f, nullptr);
  Bytes bmp(20000);
  bmp.resize(std::fread(bmp.data(), 1, bmp.size(), f));
  std::fclose(f);
  ASSERT_EQ(bmp.size(), 15054u);
  uint32_t size = 0, offset = 0;
  std::memcpy(&size, bmp.data() + 2, 4);
  std::memcpy(&offset, bmp.data() + 10, 4);
  EXPECT_EQ(size, 15054u);
  EXPECT_EQ(offset, 54u);
  // BMP column c, row r from the top is image pixel (10 + c, 5 + r).
  for (const auto& [c, r] : std::vector<std::pair<int, int>>{{0, 0}, {3, 7}, {99, 49}, {60, 20}}) {
    bool ok = false;
    const std::string out = GdalValuesAt(path, c, r, ok);
    ASSERT_TRUE(ok) << out;
    int red = -1, green = -1, blue = -1;
    ASSERT_EQ(std::sscanf(out.c_str(), "%d %d %d", &red, &green, &blue), 3) << out;
    const int x = 10 + c, y = 5 + r;
    EXPECT_EQ(red, (x + y) & 0xFF) << c << "," << r;
    EXPECT_EQ(green, y);
    EXPECT_EQ(blue, x);
  }
  std::remove(HxUtf8FromU16(path).c_str());

  // The frame: pixel corners on the bounds, and back.
  _FPOINT world, pixel;
  ASSERT_EQ(image->PixelToWorld(_FPOINT(0, 0), world), 1);
  EXPECT_DOUBLE_EQ(world.x, 1000);
  EXPECT_DOUBLE_EQ(world.y, 2060);
  image->PixelToWorld(_FPOINT(120, 60), world);
  EXPECT_DOUBLE_EQ(world.x, 1120);
  EXPECT_DOUBLE_EQ(world.y, 2000);
  image->PixelToWorld(_FPOINT(60, 30), world);
  EXPECT_DOUBLE_EQ(world.x, 1060);
  ASSERT_EQ(image->WorldToPixel(_FPOINT(1030, 2045), pixel), 1);
  EXPECT_DOUBLE_EQ(pixel.x, 30);
  EXPECT_DOUBLE_EQ(pixel.y, 15);

  BITMAPINFOHEADER info;
  image->GetInfoHeader(info);
  EXPECT_EQ(info.biWidth, 120);
  EXPECT_EQ(info.biBitCount, 24);
  int64_t at = -1;
  EXPECT_EQ(image->GetTileEntry(1, 0, 0, at), 64 * 64 * 3);
  EXPECT_GT(at, 3324);
  EXPECT_EQ(image->GetTileEntry(-1, 0, 0, at), -1);
  EXPECT_EQ(image->GetTileEntry(2, 0, 0, at), -1);
  EXPECT_EQ(image->GetTileEntry(0, 0, 5, at), -1);  // no such level table
  KvtWImage none;
  EXPECT_EQ(none.GetTileEntry(0, 0, 0, at), -2);
  EXPECT_EQ(none.GetTileDib(0, 0, 0, 0), nullptr);

  // One tile as a bitmap: the tile's bytes as they lie (code 2), its
  // first row first; beyond the image the background.
  BITMAPINFOHEADER* tile = image->GetTileDib(1, 0, 0, kWImageCallerOwns);
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->biWidth, 64);
  EXPECT_EQ(tile->biBitCount, 24);
  EXPECT_EQ(tile->biClrUsed, 0u);
  const BYTE* px = PixelsOf(tile);
  EXPECT_EQ(px[0], 64);           // blue of pixel (64, 0)
  EXPECT_EQ(px[3 * 64 * 2 + 1], 2);  // green of pixel (64, 2)
  EXPECT_EQ(px[3 * 60], 0xFF);    // pixel (124, 0) lies beyond the image
  std::free(tile);
  EXPECT_EQ(image->GetTileDib(2, 0, 0, 0), nullptr);
}

// Pixel (0, 0) is the bounds' upper left corner, (W, H) their lower right;
// tiles outside the level have no entry.
TEST(KvtWImage, PixelsWorldAndTileEntriesAtTheEdges) {
  auto image = OpenBytes(Rgb24());  // 120 x 60 over (1000, 2000) .. (1120, 2060)
  ASSERT_NE(image, nullptr);
  const struct {
    _FPOINT pixel, world;
  } cases[] = {{{0, 0}, {1000, 2060}}, {{120, 60}, {1120, 2000}}, {{60, 30}, {1060, 2030}}, {{12, 6}, {1012, 2054}}};
  for (const auto& c : cases) {
    _FPOINT world, back;
    ASSERT_EQ(image->PixelToWorld(c.pixel, world), 1);
    EXPECT_DOUBLE_EQ(world.x, c.world.x) << c.pixel.x;
    EXPECT_DOUBLE_EQ(world.y, c.world.y) << c.pixel.y;
    ASSERT_EQ(image->WorldToPixel(c.world, back), 1);
    EXPECT_NEAR(back.x, c.pixel.x, 1e-9);
    EXPECT_NEAR(back.y, c.pixel.y, 1e-9);
  }
  // The integer forms round halves away from zero: 1052.5 is pixel 52.5, 2052.5 pixel 7.5.
  const struct {
    _FPOINT world;
    int x, y;
  } nearest[] = {{{1052.5, 2052.5}, 53, 8}, {{1052.49, 2052.51}, 52, 7}, {{992.5, 2067.5}, -8, -8}, {{1120, 2000}, 120, 60}};
  for (const auto& c : nearest) {
    _LPOINT point;
    int32_t px = 0, py = 0;
    ASSERT_EQ(image->WorldToPixel(c.world, point), 1);
    ASSERT_EQ(image->WorldToPixel(c.world, px, py), 1);
    EXPECT_EQ(point.x, c.x) << c.world.x;
    EXPECT_EQ(point.y, c.y) << c.world.y;
    EXPECT_EQ(px, c.x);
    EXPECT_EQ(py, c.y);
  }
  double length = 0;
  ASSERT_EQ(image->GetPixelWorldSize(10, length, 1), 1);
  EXPECT_NEAR(length, 10, 1e-9);
  ASSERT_EQ(image->GetPixelsPerWorldUnit(length, 0), 1);
  EXPECT_NEAR(length, 1, 1e-6);
  int64_t offset = -1;
  for (const auto& [column, row] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 1}}) {
    EXPECT_EQ(image->GetTileEntry(column, row, 0, offset), -1) << column << "," << row;
    EXPECT_EQ(offset, 0);
  }
  EXPECT_GT(image->GetTileEntry(1, 0, 0, offset), 0);
  EXPECT_GT(offset, 0);
  KvtWImage closed;
  EXPECT_EQ(closed.GetTileEntry(0, 0, 0, offset), -2);
  _FPOINT none;
  EXPECT_EQ(closed.PixelToWorld({0, 0}, none), 0);
  _LPOINT nowhere;
  EXPECT_EQ(closed.WorldToPixel({0, 0}, nowhere), 0);
}

TEST(KvtWImage, FrameRewrittenInPlace) {
  const std::u16string path = FileOf(Rgb24());
  ASSERT_FALSE(path.empty());
  KvtWImage image;
  ASSERT_EQ(image.Open(path), 1);
  _COORDINFO frame = image.GetCoordInfo();
  image.Close();
  frame.RectKei = 9;
  ASSERT_EQ(KvtWImage::WriteCoordInfo(path, frame), 1);
  KvtWImage again;
  ASSERT_EQ(again.Open(path), 1);
  EXPECT_EQ(again.GetCoordInfo().RectKei, 9u);
  EXPECT_EQ(again.GetPixel(13, 12), 13 * 65536 + 12 * 256 + 25);
  EXPECT_EQ(KvtWImage::WriteCoordInfo(u"/nonexistent/x.wnai", frame), 0);
  std::remove(HxUtf8FromU16(path).c_str());
}

namespace {

Bytes ReadWholeFile(const std::u16string& path) {
  Bytes bytes;
  FILE* f = std::fopen(HxUtf8FromU16(path).c_str(), "rb");
  if (!f) return bytes;
  std::fseek(f, 0, SEEK_END);
  bytes.resize(static_cast<size_t>(std::ftell(f)));
  std::fseek(f, 0, SEEK_SET);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  return bytes;
}

}  // namespace

// A grey level goes out with its black-to-white ramp: 16 entries for 4 bits.
TEST(KvtWImage, BmpExportOfAFourBitGreyLevelCarriesTheGreyRamp) {
  ASSERT_TRUE(ToolAvailable("gdalinfo")) << "gdal-bin (scripts/install-deps.sh) is needed";
  auto image = OpenBytes(Fixture().Build());
  ASSERT_NE(image, nullptr);
  const std::u16string path = HxMakeTempFile(u"wimage-grey-", u".bmp");
  ASSERT_EQ(image->ExportBmp(path, 0, 0, 25, 25, 1, nullptr), 1);
  const Bytes bmp = ReadWholeFile(path);
  // 54 header bytes, 16 palette entries, 25 rows of 16 bytes.
  ASSERT_EQ(bmp.size(), 54u + 64u + 25u * 16u);
  uint32_t size = 0, offset = 0, used = 0;
  uint16_t bits = 0;
  std::memcpy(&size, bmp.data() + 2, 4);
  std::memcpy(&offset, bmp.data() + 10, 4);
  std::memcpy(&bits, bmp.data() + 28, 2);
  std::memcpy(&used, bmp.data() + 46, 4);
  EXPECT_EQ(size, bmp.size());
  EXPECT_EQ(offset, 118u);
  EXPECT_EQ(bits, 4u);
  EXPECT_EQ(used, 16u);

  bool ok = false;
  const std::string info = RunTool({"gdalinfo", HxUtf8FromU16(path)}, "", ok);
  ASSERT_TRUE(ok) << info;
  EXPECT_NE(info.find("Color Table (RGB with 16 entries)"), std::string::npos) << info;
  for (int i = 0; i < 16; ++i) {
    const int v = 255 * i / 15;
    const std::string entry = " " + std::to_string(i) + ": " + std::to_string(v) + "," + std::to_string(v) + "," +
                              std::to_string(v) + ",255";
    EXPECT_NE(info.find(entry), std::string::npos) << entry << "\n" << info;
  }
  // Level-1 pixel (x, y) is index (x + y) mod 16.
  for (const auto& [c, r] : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {7, 3}, {24, 24}, {15, 0}}) {
    const std::string out = GdalValuesAt(path, c, r, ok);
    ASSERT_TRUE(ok) << out;
    EXPECT_EQ(std::atoi(out.c_str()), (c + r) & 15) << c << "," << r;
  }
  std::remove(HxUtf8FromU16(path).c_str());
}

// Strips hold at most 64 MiB: a region 300000 pixels wide (900000 bytes a
// row, 75 rows a strip) and 80 rows tall goes out in two strips, and the
// image rows on both sides of the seam come out in order.
TEST(KvtWImage, BmpExportTallerThanOneStripJoinsItsStrips) {
  ASSERT_TRUE(ToolAvailable("gdallocationinfo")) << "gdal-bin (scripts/install-deps.sh) is needed";
  auto image = OpenBytes(Rgb24());
  ASSERT_NE(image, nullptr);
  const int w = 300000, h = 80;
  const size_t row = static_cast<size_t>(w) * 3;
  ASSERT_EQ((0x4000000u - 1) / row + 1, 75u);
  const std::u16string path = HxMakeTempFile(u"wimage-strips-", u".bmp");
  // From 20 rows below the bottom: the BMP's top row is image row 0, the
  // upper strip holds image rows 0 to 4, the lower one rows 5 to 59.
  ASSERT_EQ(image->ExportBmp(path, 0, -20, w, h, 0, nullptr), 1);
  const Bytes bmp = ReadWholeFile(path);
  ASSERT_EQ(bmp.size(), 54u + row * h);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 120; ++x) {
      const uint8_t* p = bmp.data() + 54 + static_cast<size_t>(h - 1 - y) * row + 3 * static_cast<size_t>(x);
      ASSERT_EQ(p[0], x) << x << "," << y;
      ASSERT_EQ(p[1], y) << x << "," << y;
      ASSERT_EQ(p[2], (x + y) & 0xFF) << x << "," << y;
    }
  bool ok = false;
  for (const auto& [c, r] : std::vector<std::pair<int, int>>{{0, 0}, {5, 4}, {6, 5}, {119, 59}, {30, 40}}) {
    const std::string out = GdalValuesAt(path, c, r, ok);
    ASSERT_TRUE(ok) << out;
    int red = -1, green = -1, blue = -1;
    ASSERT_EQ(std::sscanf(out.c_str(), "%d %d %d", &red, &green, &blue), 3) << out;
    EXPECT_EQ(red, (c + r) & 0xFF) << c << "," << r;
    EXPECT_EQ(green, r) << c << "," << r;
    EXPECT_EQ(blue, c) << c << "," << r;
  }
  std::remove(HxUtf8FromU16(path).c_str());
}
