// Building tiled stores: the palette and background rules of Create, pasting
// bitmaps (holes, near white, blending, darker-one 1-bit sources), cleaning
// lone white pixels, direct mode, the compression codes, the odd-size edges
// of the zoom-out levels and the stop of the finishing pass.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../coord/ToolRunner.h"
#include "coord/CoordInfo.h"
#include "image/KvtWImage.h"
#include "util/WImageTestStore.h"
#include "util/HxFileTemp.h"
#include "util/HxProgress.h"
#include "util/HxWideText.h"

namespace {

_COORDINFO PlaneFrame(int w, int h) { return WImagePlaneFrame(w, h); }

uint32_t Stride(int w, int bits) { return uint32_t((int64_t(w) * bits + 31) / 32 * 4); }

// A bitmap: header, palette and bottom-up rows; value(x, y from the top, pixel bytes).
struct Dib {
  std::vector<uint8_t> bytes;
  const BITMAPINFOHEADER* header() const { return reinterpret_cast<const BITMAPINFOHEADER*>(bytes.data()); }
  const uint8_t* rows() const { return bytes.data() + 40 + 4 * header()->biClrUsed; }
};

Dib MakeDib(int w, int h, int bits, std::vector<RGBQUAD> palette,
            const std::function<void(int, int, uint8_t*)>& value) {
  Dib d;
  const uint32_t stride = Stride(w, bits);
  d.bytes.assign(40 + 4 * palette.size() + size_t(stride) * h, 0);
  auto* hd = reinterpret_cast<BITMAPINFOHEADER*>(d.bytes.data());
  hd->biSize = 40;
  hd->biWidth = w;
  hd->biHeight = h;
  hd->biPlanes = 1;
  hd->biBitCount = WORD(bits);
  hd->biClrUsed = DWORD(palette.size());
  if (!palette.empty()) std::memcpy(d.bytes.data() + 40, palette.data(), 4 * palette.size());
  uint8_t* rows = d.bytes.data() + 40 + 4 * palette.size();
  for (int y = 0; y < h; ++y) {
    uint8_t* row = rows + size_t(stride) * (h - 1 - y);
    for (int x = 0; x < w; ++x) value(x, y, row);
  }
  return d;
}

class Temp {
public:
  Temp() : path(HxMakeTempFile(u"wimage-build-", u".wnai")) {}
  ~Temp() { std::remove(HxUtf8FromU16(path).c_str()); }
  std::u16string path;
};

struct StopNow : HxProgress {
  int SetValue(double) override { return 1; }
};

struct StopOnce : HxProgress {
  int asked = 0;
  int SetValue(double) override { return asked++ == 0; }
};

// Level pixels of an opened store, x and y from the level's top left, as BGR(A) bytes or an index.
uint32_t LevelPixel(KvtWImage& store, int level, int x, int y) {
  int rect[4] = {0, 0, store.GetWidth() - 1, store.GetHeight() - 1};
  BITMAPINFOHEADER* dib = store.GetRegion(rect, 1.0, kWImageLevelGiven | level, 0);
  if (!dib || x >= dib->biWidth || y >= dib->biHeight) return 0xDEADBEEF;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(dib) + 40 + 4 * dib->biClrUsed +
                     size_t(Stride(dib->biWidth, dib->biBitCount)) * (dib->biHeight - 1 - y);
  switch (dib->biBitCount) {
    case 24: p += 3 * x; return p[0] | p[1] << 8 | p[2] << 16;
    case 32: p += 4 * x; return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
    case 8: return p[x];
    default: return 0xDEADBEEF;
  }
}

}  // namespace

TEST(WImageBuild, PaletteBackgroundAndTransparency) {
  Temp t;
  std::vector<RGBQUAD> dark(256);
  for (int i = 0; i < 256; ++i) dark[i] = RGBQUAD{BYTE(i / 2), BYTE(i / 3), BYTE(i / 4), 0};
  {
    // 255 entries without white: white is appended as entry 255 and is the background.
    KvtWImage s;
    ASSERT_EQ(s.Create(t.path, PlaneFrame(100, 50), 100, 50, 8, 255, dark.data(), 0, 0, nullptr, nullptr), 1);
    EXPECT_EQ(s.GetPaletteCount(), 256);
    EXPECT_EQ(s.GetBackground(), 255);
    EXPECT_EQ(s.GetPalette()[255].rgbRed, 255);
    EXPECT_EQ(s.IsTransparentIndex(255), 1);
    EXPECT_EQ(s.IsTransparentIndex(254), 0);
    s.Discard();
  }
  {
    // 256 entries, none white: the brightest is the background and nothing is a hole.
    KvtWImage s;
    ASSERT_EQ(s.Create(t.path, PlaneFrame(100, 50), 100, 50, 8, 256, dark.data(), 0, 0, nullptr, nullptr), 1);
    EXPECT_EQ(s.GetPaletteCount(), 256);
    EXPECT_EQ(s.GetBackground(), 255);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(s.IsTransparentIndex(i), 0) << i;
    s.Discard();
  }
  {
    // 4 bits: the background index fills both nibbles; twins of white are holes too.
    std::vector<RGBQUAD> p = {{0, 0, 0, 0}, {255, 255, 255, 0}, {9, 9, 9, 0}, {255, 255, 255, 0}};
    KvtWImage s;
    ASSERT_EQ(s.Create(t.path, PlaneFrame(100, 50), 100, 50, 4, 4, p.data(), 0, 0, nullptr, nullptr), 1);
    EXPECT_EQ(s.GetBackground(), 0x11);
    EXPECT_EQ(s.IsTransparentIndex(1), 1);
    EXPECT_EQ(s.IsTransparentIndex(3), 1);
    EXPECT_EQ(s.IsTransparentIndex(2), 0);
    s.Discard();
  }
  {
    // Flags bit 1: no holes at all; a 1-bit image always gets black and white.
    KvtWImage s;
    ASSERT_EQ(s.Create(t.path, PlaneFrame(100, 50), 100, 50, 1, 2, dark.data(), 2, 2, nullptr, nullptr), 1);
    EXPECT_EQ(s.GetPalette()[1].rgbGreen, 255);
    EXPECT_EQ(s.GetPalette()[0].rgbGreen, 0);
    s.Discard();
  }
}

TEST(WImageBuild, PasteHolesNearWhiteAndPlace) {
  Temp t;
  KvtWImage s;
  ASSERT_EQ(s.Create(t.path, PlaneFrame(600, 300), 600, 300, 24, 0, nullptr, 0, 0, nullptr, nullptr), 1);
  // Red everywhere first, across the seams of four tiles.
  const Dib red = MakeDib(600, 300, 24, {}, [](int x, int, uint8_t* row) {
    row[3 * x] = 0, row[3 * x + 1] = 0, row[3 * x + 2] = 200;
  });
  ASSERT_EQ(s.PutImage(red.header(), red.rows(), 0, 0, nullptr), 1);
  // A 20 x 10 piece whose lower left lands at (250, 40) from the bottom: level rows 250..259.
  const Dib piece = MakeDib(20, 10, 24, {}, [](int x, int y, uint8_t* row) {
    uint8_t* p = row + 3 * x;
    if (x == 0) p[0] = p[1] = p[2] = 255;                        // pure white: a hole
    else if (x == 1) p[0] = 250, p[1] = 250, p[2] = 254;        // 38 from white
    else if (x == 2) p[0] = 254, p[1] = 254, p[2] = 254;        // 10 from white
    else p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 7;
  });
  s.SetWhiteTolerance(1);
  ASSERT_EQ(s.PutImage(piece.header(), piece.rows(), 250, 40, nullptr), 1);
  ASSERT_EQ(s.BuildPyramid(nullptr), 1);
  ASSERT_EQ(s.FinishWrite(), 1);
  EXPECT_EQ(LevelPixel(s, 0, 250, 250), 0xC80000u);  // hole: red stays
  EXPECT_EQ(LevelPixel(s, 0, 251, 250), 0xFEFAFAu);  // 38 > 10: pasted
  EXPECT_EQ(LevelPixel(s, 0, 252, 250), 0xC80000u);  // 10 <= 10: a hole
  EXPECT_EQ(LevelPixel(s, 0, 260, 251), uint32_t(0x07010A));
  EXPECT_EQ(LevelPixel(s, 0, 269, 259), uint32_t(0x070913));
  EXPECT_EQ(LevelPixel(s, 0, 270, 255), 0xC80000u);
  EXPECT_EQ(LevelPixel(s, 0, 260, 249), 0xC80000u);
  EXPECT_EQ(LevelPixel(s, 0, 260, 260), 0xC80000u);
}

// Two pieces pasted side by side inside one tile, the right one first: the
// left one's last column is not repeated over the right one's first; only
// the image's own last column is repeated beyond it.
TEST(WImageBuild, PiecesPastedInAnyOrderKeepTheirEdges) {
  Temp t;
  KvtWImage s;
  ASSERT_EQ(s.Create(t.path, PlaneFrame(100, 40), 100, 40, 24, 0, nullptr, 0, 0, nullptr, nullptr), 1);
  const auto solid = [](int w, uint8_t b, uint8_t g, uint8_t r) {
    return MakeDib(w, 40, 24, {}, [=](int x, int, uint8_t* row) { row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r; });
  };
  const Dib blue = solid(50, 200, 0, 0), red = solid(50, 0, 0, 200);
  ASSERT_EQ(s.PutImage(blue.header(), blue.rows(), 50, 0, nullptr), 1);
  ASSERT_EQ(s.PutImage(red.header(), red.rows(), 0, 0, nullptr), 1);
  ASSERT_EQ(s.BuildPyramid(nullptr), 1);
  ASSERT_EQ(s.FinishWrite(), 1);
  for (int y : {0, 20, 39}) {
    EXPECT_EQ(LevelPixel(s, 0, 49, y), 0xC80000u) << y;
    EXPECT_EQ(LevelPixel(s, 0, 50, y), 0x0000C8u) << y;
    EXPECT_EQ(LevelPixel(s, 0, 99, y), 0x0000C8u) << y;
  }
}

TEST(WImageBuild, ThirtyTwoBitsBlendAndOneBitDarkerOne) {
  Temp t;
  {
    KvtWImage s;
    ASSERT_EQ(s.Create(t.path, PlaneFrame(64, 64), 64, 64, 32, 0, nullptr, 0, 2, nullptr, nullptr), 1);
    // Left half opaque grey first, then a half-transparent colour over all of it.
    const Dib grey = MakeDib(32, 64, 32, {}, [](int x, int, uint8_t* row) {
      row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = 255, row[4 * x + 3] = 255;
    });
    ASSERT_EQ(s.PutImage(grey.header(), grey.rows(), 0, 0, nullptr), 1);
    const Dib colour = MakeDib(64, 64, 32, {}, [](int x, int, uint8_t* row) {
      row[4 * x] = 100, row[4 * x + 1] = 50, row[4 * x + 2] = 200, row[4 * x + 3] = x == 63 ? 0 : 128;
    });
    ASSERT_EQ(s.PutImage(colour.header(), colour.rows(), 0, 0, nullptr), 1);
    ASSERT_EQ(s.FinishWrite(), 1);
    // Over opaque white: (s * 128 + 255 * 127) / 255 per channel, alpha 255.
    EXPECT_EQ(LevelPixel(s, 0, 5, 5), 0xFFFFC8B1u ^ 0xFFFFC8B1u ^ (0xFFu << 24 | 227u << 16 | 152u << 8 | 177u));
    // Over the empty background (alpha 0): s * 128 / 255, alpha 128.
    EXPECT_EQ(LevelPixel(s, 0, 40, 5), 0x80u << 24 | 100u << 16 | 25u << 8 | 50u);
    // Alpha 0 leaves the tile as it was.
    EXPECT_EQ(LevelPixel(s, 0, 63, 5) >> 24, 0u);
  }
  {
    // A 1-bit source whose entry 1 is black is pasted inverted: its 1 bits
    // are black in the store (0), and its 0 bits white holes.
    KvtWImage s;
    ASSERT_EQ(s.Create(t.path, PlaneFrame(64, 16), 64, 16, 1, 0, nullptr, 0, 0, nullptr, nullptr), 1);
    const Dib bits = MakeDib(64, 16, 1, {{255, 255, 255, 0}, {0, 0, 0, 0}}, [](int x, int, uint8_t* row) {
      if (x % 2) row[x / 8] |= uint8_t(0x80 >> (x % 8));
    });
    const std::vector<uint8_t> before = bits.bytes;
    ASSERT_EQ(s.PutImage(bits.header(), bits.rows(), 0, 0, nullptr), 1);
    EXPECT_EQ(bits.bytes, before);
    ASSERT_EQ(s.FinishWrite(), 1);
    EXPECT_EQ(s.GetPixel(1, 3), 0);
    EXPECT_EQ(s.GetPixel(2, 3), 1);
  }
}

TEST(WImageBuild, WhiteSpecksTakeTheirNeighbours) {
  Temp t;
  KvtWImage s;
  ASSERT_EQ(s.Create(t.path, PlaneFrame(300, 40), 300, 40, 24, 0, nullptr, 0, 2, nullptr, nullptr), 1);
  const Dib img = MakeDib(300, 40, 24, {}, [](int x, int y, uint8_t* row) {
    uint8_t* p = row + 3 * x;
    const bool white = (y == 5 && (x == 10 || x == 20 || x == 21 || x == 0)) || (y == 12 && x == 30);
    if (white) p[0] = p[1] = p[2] = 255;
    else p[0] = uint8_t(x), p[1] = uint8_t(2 * y), p[2] = 40;
  });
  ASSERT_EQ(s.PutImage(img.header(), img.rows(), 0, 0, nullptr), 1);
  ASSERT_EQ(s.FillWhiteSpecks(), 1);
  ASSERT_EQ(s.FinishWrite(), 1);
  auto px = [&](int x, int y) { return s.GetPixel(x, y); };
  EXPECT_EQ(px(10, 5), (10 << 16) | (10 << 8) | 40);  // mean of (9, 10, 40) and (11, 10, 40)
  EXPECT_EQ(px(0, 5), (1 << 16) | (10 << 8) | 40);    // the row's end: copy of the one neighbour
  // Two whites side by side: rows leave them, columns see (20, 4) and (20, 6).
  EXPECT_EQ(px(20, 5), (20 << 16) | (10 << 8) | 40);
  EXPECT_EQ(px(30, 12), (30 << 16) | (24 << 8) | 40);
  EXPECT_EQ(s.FillWhiteSpecks(), 0);  // finished: nothing left to clean
  KvtWImage one;
  Temp u;
  ASSERT_EQ(one.Create(u.path, PlaneFrame(64, 8), 64, 8, 8, 0, nullptr, 0, 0, nullptr, nullptr), 1);
  EXPECT_EQ(one.FillWhiteSpecks(), 0);  // 24 bits only
  one.Discard();
}

TEST(WImageBuild, DirectModeMatchesRawModeAndLeavesNoCompanion) {
  auto value = [](int x, int y, uint8_t* row) {
    row[3 * x] = uint8_t(x * 3 + y), row[3 * x + 1] = uint8_t(x ^ y), row[3 * x + 2] = uint8_t(y * 5);
  };
  const Dib img = MakeDib(700, 300, 24, {}, value);
  Temp a, b;
  for (int direct = 0; direct < 2; ++direct) {
    KvtWImage s;
    s.SetDirectWrite(direct);
    ASSERT_EQ(s.Create(direct ? b.path : a.path, PlaneFrame(700, 300), 700, 300, 24, 0, nullptr, 0, 1, nullptr, nullptr),
              1);
    // Pasted twice: the second write of each tile reuses its place.
    ASSERT_EQ(s.PutImage(img.header(), img.rows(), 0, 0, nullptr), 1);
    ASSERT_EQ(s.PutImage(img.header(), img.rows(), 0, 0, nullptr), 1);
    const uint32_t limit = s.GetCacheLimit();
    ASSERT_EQ(s.BuildPyramid(nullptr), 1);
    EXPECT_EQ(s.GetCacheLimit(), limit);
    EXPECT_EQ(s.GetLevelCount(), 4);
    s.Close();
  }
  std::filesystem::path companion(HxUtf8FromU16(b.path));
  companion.replace_filename(companion.stem().string() + "-tp" + companion.extension().string());
  EXPECT_FALSE(std::filesystem::exists(companion));
  // Packed, the two files are the same bytes.
  EXPECT_EQ(std::filesystem::file_size(HxUtf8FromU16(a.path)), std::filesystem::file_size(HxUtf8FromU16(b.path)));
  KvtWImage ra, rb;
  ASSERT_EQ(ra.Open(a.path), 1);
  ASSERT_EQ(rb.Open(b.path), 1);
  for (int level = 0; level < 4; ++level)
    for (int y : {0, 13, 37}) {
      const int x = 255 >> level;
      EXPECT_EQ(LevelPixel(ra, level, x, y), LevelPixel(rb, level, x, y)) << level;
    }
  std::vector<uint8_t> row(3 * 124);
  value(123, 77, row.data());
  const uint8_t* p = row.data() + 3 * 123;
  EXPECT_EQ(ra.GetPixel(123, 77), p[0] << 16 | p[1] << 8 | p[2]);
}

TEST(WImageBuild, EmptyTilesInRawModeAndTheTileMask) {
  Temp t;
  KvtWImage s;
  const uint8_t mask[3] = {1, 0, 1};
  ASSERT_EQ(s.Create(t.path, PlaneFrame(700, 100), 700, 100, 8, 0, nullptr, 0, 0, mask, nullptr), 1);
  const Dib img = MakeDib(700, 100, 8, {}, [](int x, int, uint8_t* row) { row[x] = x < 600 ? 255 : 3; });
  ASSERT_EQ(s.PutImage(img.header(), img.rows(), 0, 0, nullptr), 1);
  ASSERT_EQ(s.FinishWrite(), 1);
  int64_t offset = -1;
  EXPECT_EQ(s.GetTileEntry(0, 0, 0, offset), 0);  // nothing but background: not stored
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(s.GetTileEntry(1, 0, 0, offset), 0);  // no slot: the paste skipped it
  EXPECT_GT(s.GetTileEntry(2, 0, 0, offset), 0);
  EXPECT_EQ(s.GetPixel(650, 50), 3);
  EXPECT_EQ(s.GetPixel(550, 50), 255);
  // Direct mode keeps level-0 tiles as written, background or not.
  Temp d;
  KvtWImage direct;
  direct.SetDirectWrite(1);
  ASSERT_EQ(direct.Create(d.path, PlaneFrame(700, 100), 700, 100, 8, 0, nullptr, 0, 0, nullptr, nullptr), 1);
  const std::vector<uint8_t> blank(direct.RawTileBytes(0), 255);
  ASSERT_EQ(direct.WriteTile(0, blank.data()), 1);
  ASSERT_EQ(direct.FinishWrite(), 1);
  EXPECT_GT(direct.GetTileEntry(0, 0, 0, offset), 0);
  EXPECT_EQ(direct.GetTileEntry(1, 0, 0, offset), 0);
}

TEST(WImageBuild, CreateLowersTheLevelsAndStopsWhileFillingSlots) {
  Temp t;
  KvtWImage s;
  ASSERT_EQ(s.Create(t.path, PlaneFrame(1000, 600), 1000, 600, 24, 0, nullptr, 0, 0, nullptr, nullptr), 1);
  EXPECT_EQ(s.GetBuildLevelCount(), 4);  // 64, 128, 256 and 512 fit in 1000; 1024 does not
  s.Discard();
  StopNow stop;
  KvtWImage stopped;
  EXPECT_EQ(stopped.Create(t.path, PlaneFrame(1000, 600), 1000, 600, 24, 0, nullptr, 0, 0, nullptr, &stop), 0);
  EXPECT_FALSE(std::filesystem::exists(HxUtf8FromU16(t.path)));
}

TEST(WImageBuild, CompressionCodesRoundTrip) {
  struct Case {
    int bits, code, lossy;
  } cases[] = {{24, 0, 0}, {24, 9, 0}, {24, 2, 0}, {24, 8, 0}, {8, 8, 0}, {32, 0, 0}, {16, 0, 0},
               {1, 0, 0},  {1, 2, 0}, {1, 5, 0},  {24, 7, 10}, {24, 1, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, code " << c.code);
    Temp t;
    KvtWImage s;
    std::vector<RGBQUAD> grey(256);
    for (int i = 0; i < 256; ++i) grey[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    const int colours = c.bits == 8 ? 256 : 0;
    ASSERT_EQ(s.Create(t.path, PlaneFrame(300, 260), 300, 260, c.bits, colours, grey.data(), c.code, 2, nullptr, nullptr),
              1);
    // Smooth ramps, so that JPEG stays close; every row differs from the next.
    auto v = [](int x, int y, int k) { return uint8_t((x + 2 * y) / 4 + 20 * k); };
    const Dib img = MakeDib(300, 260, c.bits, c.bits == 8 ? grey : std::vector<RGBQUAD>{}, [&](int x, int y, uint8_t* row) {
      switch (c.bits) {
        case 1: if ((x / 16 + y / 16) % 2) row[x / 8] |= uint8_t(0x80 >> (x % 8)); break;
        case 8: row[x] = v(x, y, 0); break;
        case 16: row[2 * x] = v(x, y, 0), row[2 * x + 1] = v(x, y, 1) & 0x7F; break;
        default:
          // Opaque 32-bit pixels paste as they are (others blend).
          for (int k = 0; k < c.bits / 8; ++k) row[c.bits / 8 * x + k] = k == 3 ? 255 : v(x, y, k);
      }
    });
    ASSERT_EQ(s.PutImage(img.header(), img.rows(), 0, 0, nullptr), 1);
    ASSERT_EQ(s.FinishWrite(), 1);
    {
      // The code of 1-bit tiles beside the tiles' code: 2 with 2, else 5.
      std::FILE* f = std::fopen(HxUtf8FromU16(t.path).c_str(), "rb");
      ASSERT_NE(f, nullptr);
      unsigned char codes[2] = {};
      ASSERT_EQ(std::fseek(f, 52, SEEK_SET), 0);
      ASSERT_EQ(std::fread(codes, 1, 2, f), 2u);
      std::fclose(f);
      EXPECT_EQ(codes[0], c.code);
      EXPECT_EQ(codes[1], c.code == 2 ? 2 : 5);
    }
    const uint32_t raw = s.RawTileBytes(0);
    int64_t offset = 0;
    const int stored = s.GetTileEntry(0, 0, 0, offset);
    if (c.code == 2) EXPECT_EQ(uint32_t(stored), raw);
    else EXPECT_LT(uint32_t(stored), raw);
    int worst = 0;
    for (int y = 0; y < 260; y += 7)
      for (int x = 0; x < 300; x += 5) {
        const int32_t got = s.GetPixel(x, y);
        int32_t want = 0;
        const uint8_t* row = img.rows() + size_t(Stride(300, c.bits)) * (259 - y);
        switch (c.bits) {
          case 1: want = (row[x / 8] >> (7 - x % 8)) & 1; break;
          case 8: want = row[x]; break;
          case 16: want = row[2 * x] * 256 + row[2 * x + 1]; break;
          case 24: want = row[3 * x] << 16 | row[3 * x + 1] << 8 | row[3 * x + 2]; break;
          default:
            want = int32_t(uint32_t(row[4 * x]) << 24 | row[4 * x + 1] << 16 | row[4 * x + 2] << 8 | row[4 * x + 3]);
        }
        if (!c.lossy) {
          ASSERT_EQ(got, want) << x << "," << y;
          continue;
        }
        for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(((got >> (8 * k)) & 0xFF) - ((want >> (8 * k)) & 0xFF)));
      }
    EXPECT_LE(worst, c.lossy);
  }
}

TEST(WImageBuild, JpegTilesLieAsTheirCodeSays) {
  // Top half black, bottom half light: code 1 feeds the tile's rows to the
  // encoder as a bottom-up bitmap (the picture is upside down), code 7 upright.
  // gdallocationinfo reads the stored tile itself.
  for (const int code : {1, 7}) {
    SCOPED_TRACE(code);
    Temp t;
    KvtWImage s;
    ASSERT_EQ(s.Create(t.path, PlaneFrame(256, 256), 256, 256, 24, 0, nullptr, code, 0, nullptr, nullptr), 1);
    const Dib img = MakeDib(256, 256, 24, {}, [](int x, int y, uint8_t* row) {
      for (int k = 0; k < 3; ++k) row[3 * x + k] = y < 128 ? 0 : 200;
    });
    ASSERT_EQ(s.PutImage(img.header(), img.rows(), 0, 0, nullptr), 1);
    ASSERT_EQ(s.FinishWrite(), 1);
    EXPECT_EQ(s.GetPixel(10, 10), 0);
    EXPECT_EQ(s.GetPixel(10, 250) & 0xF0F0F0, 200 * 0x010101 & 0xF0F0F0);
    int64_t offset = 0;
    const int stored = s.GetTileEntry(0, 0, 0, offset);
    ASSERT_GT(stored, 0);
    ASSERT_LT(uint32_t(stored), s.RawTileBytes(0));
    s.Close();
    std::vector<uint8_t> jpeg(static_cast<size_t>(stored));
    {
      std::FILE* f = std::fopen(HxUtf8FromU16(t.path).c_str(), "rb");
      ASSERT_NE(f, nullptr);
      ASSERT_EQ(std::fseek(f, long(offset), SEEK_SET), 0);
      ASSERT_EQ(std::fread(jpeg.data(), 1, jpeg.size(), f), jpeg.size());
      std::fclose(f);
    }
    const std::u16string jpg = HxMakeTempFile(u"wimage-tile-", u".jpg");
    {
      std::FILE* f = std::fopen(HxUtf8FromU16(jpg).c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(jpeg.data(), 1, jpeg.size(), f);
      std::fclose(f);
    }
    bool ok = false;
    const std::string top = RunTool({"gdallocationinfo", "-valonly", HxUtf8FromU16(jpg), "10", "10"}, "", ok);
    std::remove(HxUtf8FromU16(jpg).c_str());
    ASSERT_TRUE(ok) << top;
    const int value = std::atoi(top.c_str());
    if (code == 1) EXPECT_GT(value, 150) << top;
    else EXPECT_LT(value, 50) << top;
  }
}

TEST(WImageBuild, EveryTileBackgroundStoresNothing) {
  // 300 x 200 in 256-pixel tiles: 2 x 1 tiles at level 0, one tile above it.
  Temp t;
  KvtWImage s;
  ASSERT_EQ(s.Create(t.path, PlaneFrame(300, 200), 300, 200, 24, 0, nullptr, 0, 0, nullptr, nullptr), 1);
  const Dib white = MakeDib(300, 200, 24, {}, [](int x, int, uint8_t* row) { std::memset(row + 3 * x, 255, 3); });
  ASSERT_EQ(s.PutImage(white.header(), white.rows(), 0, 0, nullptr), 1);
  ASSERT_EQ(s.BuildPyramid(nullptr), 1);
  ASSERT_EQ(s.FinishWrite(), 1);
  s.Close();
  KvtWImage back;
  ASSERT_EQ(back.Open(t.path), 1);
  ASSERT_EQ(back.GetLevelCount(), 3);
  const int tiles[3][2] = {{2, 1}, {1, 1}, {1, 1}};
  for (int level = 0; level < 3; ++level) {
    int across = 0, down = 0;
    back.GetLevelTileCount(level, across, down);
    EXPECT_EQ(across, tiles[level][0]) << level;
    EXPECT_EQ(down, tiles[level][1]) << level;
    for (int c = 0; c < across; ++c) {
      int64_t offset = -1;
      EXPECT_EQ(back.GetTileEntry(c, 0, level, offset), 0) << level << "," << c;
      EXPECT_EQ(offset, 0);
    }
  }
  EXPECT_EQ(KvtWImage::LevelSize(300, 1), 150);
  EXPECT_EQ(KvtWImage::LevelSize(200, 1), 100);
  // Header, the empty title and the tables of three levels: no tile bytes.
  EXPECT_EQ(std::filesystem::file_size(HxUtf8FromU16(t.path)), 3324u + (4 + 2 * 16) + 2 * (4 + 16));
}

TEST(WImageBuild, OddLevelEdgesRepeatTheLastRowAndColumn) {
  Temp t;
  KvtWImage s;
  ASSERT_EQ(s.Create(t.path, PlaneFrame(129, 67), 129, 67, 24, 0, nullptr, 0, 1, nullptr, nullptr), 1);
  auto v = [](int x, int y, int k) { return uint8_t((x + 3 * y + 50 * k) & 0xFF); };
  const Dib img = MakeDib(129, 67, 24, {}, [&](int x, int y, uint8_t* row) {
    for (int k = 0; k < 3; ++k) row[3 * x + k] = v(x, y, k);
  });
  ASSERT_EQ(s.PutImage(img.header(), img.rows(), 0, 0, nullptr), 1);
  ASSERT_EQ(s.BuildPyramid(nullptr), 1);
  ASSERT_EQ(s.FinishWrite(), 1);
  ASSERT_EQ(s.GetLevelCount(), 2);
  auto mean = [&](int x0, int y0, int x1, int y1, int k) {
    return uint32_t((v(x0, y0, k) + v(x1, y0, k) + v(x0, y1, k) + v(x1, y1, k)) >> 2);
  };
  auto rgb = [&](int x0, int y0, int x1, int y1) {
    return mean(x0, y0, x1, y1, 0) | mean(x0, y0, x1, y1, 1) << 8 | mean(x0, y0, x1, y1, 2) << 16;
  };
  // The last column (64) and row (33) of level 1 come from level 0's last column and row alone.
  EXPECT_EQ(LevelPixel(s, 1, 64, 10), rgb(128, 20, 128, 21));
  EXPECT_EQ(LevelPixel(s, 1, 10, 33), rgb(20, 66, 21, 66));
  EXPECT_EQ(LevelPixel(s, 1, 64, 33), rgb(128, 66, 128, 66));
  EXPECT_EQ(LevelPixel(s, 1, 10, 10), rgb(20, 20, 21, 21));
}

TEST(WImageBuild, StopsAndRefusals) {
  Temp t;
  KvtWImage s;
  // Not the image's bit count, or no bitmap: nothing written.
  ASSERT_EQ(s.Create(t.path, PlaneFrame(300, 40), 300, 40, 24, 0, nullptr, 0, 0, nullptr, nullptr), 1);
  const Dib eight = MakeDib(10, 10, 8, {}, [](int, int, uint8_t*) {});
  EXPECT_EQ(s.PutImage(eight.header(), eight.rows(), 0, 0, nullptr), 0);
  EXPECT_EQ(s.PutImage(nullptr, nullptr, 0, 0, nullptr), 0);
  const Dib colour = MakeDib(300, 40, 24, {}, [](int x, int, uint8_t* row) { row[3 * x] = 1; });
  ASSERT_EQ(s.PutImage(colour.header(), colour.rows(), 0, 0, nullptr), 1);
  StopNow stop;
  const uint32_t limit = s.GetCacheLimit();
  EXPECT_EQ(s.BuildPyramid(&stop), 0);
  EXPECT_EQ(s.GetCacheLimit(), limit);
  // Not finished: it can still be finished afterwards.
  EXPECT_EQ(s.BuildPyramid(nullptr), 1);
  EXPECT_EQ(s.BuildPyramid(nullptr), 0);
  ASSERT_EQ(s.FinishWrite(), 1);
  EXPECT_EQ(s.GetPixel(5, 5), 0x010000);
  // Narrower than 64: no level passes the width test, and the reader refuses the file.
  Temp n;
  KvtWImage narrow;
  ASSERT_EQ(narrow.Create(n.path, PlaneFrame(63, 10), 63, 10, 24, 0, nullptr, 0, 0, nullptr, nullptr), 1);
  EXPECT_EQ(narrow.GetBuildLevelCount(), 0);
  ASSERT_EQ(narrow.BuildPyramid(nullptr), 1);
  narrow.Close();
  KvtWImage again;
  EXPECT_EQ(again.Open(n.path), 0);
}

TEST(WImageBuild, AStopWhilePackingLosesNoTile) {
  // Tile 0 has no slot and is written at the end; packed first, it lands on
  // tile 1's slot, which is read ahead. A stop right then keeps tile 1.
  Temp t;
  KvtWImage s;
  const uint8_t mask[3] = {0, 1, 1};
  ASSERT_EQ(s.Create(t.path, PlaneFrame(768, 256), 768, 256, 24, 0, nullptr, 0, 2, mask, nullptr), 1);
  auto value = [](int x, int y, uint8_t* row) {
    row[3 * x] = uint8_t(x), row[3 * x + 1] = uint8_t(y), row[3 * x + 2] = uint8_t(x / 256 * 50);
  };
  const Dib img = MakeDib(768, 256, 24, {}, value);
  ASSERT_EQ(s.PutImage(img.header(), img.rows(), 0, 0, nullptr), 1);
  std::vector<uint8_t> tile0(s.RawTileBytes(0));
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) value(x, y, tile0.data() + size_t(768) * y);
  ASSERT_EQ(s.WriteTile(0, tile0.data()), 1);
  StopOnce once;
  EXPECT_EQ(s.BuildPyramid(&once), 0);
  ASSERT_EQ(s.BuildPyramid(nullptr), 1);
  ASSERT_EQ(s.FinishWrite(), 1);
  for (int x : {5, 300, 700})
    for (int y : {0, 100, 255}) {
      std::vector<uint8_t> row(3 * 768);
      value(x, y, row.data());
      const uint8_t* p = row.data() + 3 * x;
      EXPECT_EQ(s.GetPixel(x, y), p[0] << 16 | p[1] << 8 | p[2]) << x << "," << y;
    }
}
