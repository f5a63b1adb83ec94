// The tiled road of the rectification job: a new store filled tile by tile
// through a mapping callback, and the reprojection of a whole store judged
// by gdalwarp on the same picture and frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../coord/ToolRunner.h"
#include "image/KvtWImage.h"
#include "image/SheetNormalizer.h"

#include "SheetTestKit.h"

using namespace sheettest;

namespace {

// Widens byte by byte, which is right for plain ASCII paths only.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Packs one pixel the way the store's tiles hold it: leftmost pixel in the highest bits, and high
// byte first for deeper pixels, unlike the little-endian rows of a bitmap. Column 9 at 1 bit is
// mask 0x40 of byte 1; 0x1234 at 16 bits is stored as 12 34.
void PutValue(std::vector<uint8_t>& tile, int rowBytes, int c, int r, int bits, uint32_t v) {
  uint8_t* row = tile.data() + static_cast<size_t>(r) * rowBytes;
  switch (bits) {
    case 1: if (v & 1) row[c / 8] |= 0x80 >> (c % 8); else row[c / 8] &= ~(0x80 >> (c % 8)); break;
    // Even columns use the high half of the byte, odd ones the low half; the mask keeps the
    // neighbour's half.
    case 4: row[c / 2] = static_cast<uint8_t>(c % 2 ? (row[c / 2] & 0xF0) | (v & 15) : (row[c / 2] & 0x0F) | (v & 15) << 4); break;
    case 8: row[c] = static_cast<uint8_t>(v); break;
    case 16:
      row[2 * c] = static_cast<uint8_t>(v >> 8);
      row[2 * c + 1] = static_cast<uint8_t>(v);
      break;
    case 32:
      for (int k = 0; k < 4; ++k) row[4 * c + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
      break;
    case 24:
      row[3 * c] = static_cast<uint8_t>(v >> 16);
      row[3 * c + 1] = static_cast<uint8_t>(v >> 8);
      row[3 * c + 2] = static_cast<uint8_t>(v);
      break;
    default: FAIL() << "bits " << bits;
  }
}

// A source store of w x h written tile by tile, value(x, y) per pixel; open
// for reading.
std::unique_ptr<KvtWImage> MakeStore(const std::string& path, int w, int h, int bits, const _COORDINFO& frame,
                                     const std::function<uint32_t(int, int)>& value, int fill = 255,
                                     int levels = 1, int smooth = 0) {
  auto store = std::make_unique<KvtWImage>();
  RGBQUAD palette[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  if (!store->Create(U16(path), frame, w, h, bits, bits == 1 ? 2 : 0, palette, 0, 0, nullptr, nullptr)) return nullptr;
  store->SetFillIndex(fill);
  const int tw = store->GetTileWidth(), th = store->GetTileHeight();
  // Rows are padded to whole 4-byte units: 256 pixels at 1 bit take 32 bytes, at 24 bits 768.
  const int rowBytes = static_cast<int>(((tw * bits + 31) / 32) * 4);
  // Rounds up so that a partly covered tile counts: 300 columns in tiles of 256 need (299 / 256) +
  // 1 = 2.
  const int across = (w - 1) / tw + 1, down = (h - 1) / th + 1;
  for (int ty = 0; ty < down; ++ty)
    for (int tx = 0; tx < across; ++tx) {
      // Starts with the fill byte because an edge tile is written whole, while the loops below
      // stop at w and h and never ask value for a pixel outside.
      std::vector<uint8_t> tile(static_cast<size_t>(rowBytes) * th, static_cast<uint8_t>(fill));
      for (int r = 0; r < th && ty * th + r < h; ++r)
        for (int c = 0; c < tw && tx * tw + c < w; ++c) PutValue(tile, rowBytes, c, r, bits, value(tx * tw + c, ty * th + r));
      if (!store->WriteTile(ty * across + tx, tile.data())) return nullptr;
    }
  // The zoom-out levels are built from the finished tiles, so this comes after the last WriteTile
  // and before FinishWrite.
  if (levels > 1 && !store->BuildPyramid(levels, smooth, nullptr)) return nullptr;
  if (!store->FinishWrite()) return nullptr;
  return store;
}

// The mapping of the current test, reached through TestMap because the job is handed a plain
// function that cannot capture. It outlives a test, so each one sets it before warping; calling it
// empty would throw.
std::function<void(double, double, double*, double*)> g_map;
// Runs from output to source: it gets an output position and sets the source position to read. It
// returns 1 even for positions outside the source, which leaves the handling of those to the job.
int TestMap(double x, double y, double* sx, double* sy, SheetNormalizer*) {
  g_map(x, y, sx, sy);
  return 1;
}

// A nonzero return from the first Step asks the job to stop.
struct StopAtOnce : HxProgress {
  int Step(int, int) override { return 1; }
};

// Each test starts with the folder emptied, since the fixed name makes FreshFolder remove what the
// previous test in this process left.
class SheetTiled : public ::testing::Test {
protected:
  void SetUp() override { folder = FreshFolder("tiled"); }
  std::unique_ptr<KvtWImage> Warp(SheetNormalizer& job, KvtWImage* src, int w, int h, const std::string& name,
                                  int* err = nullptr, HxProgress* progress = nullptr) {
    // The job returns a raw pointer that the caller owns.
    std::unique_ptr<KvtWImage> out(job.WarpTiledImage(src, w, h, U16(folder + "/" + name), TestMap, err, progress));
    // The new store is opened from its file before pixels are read. A null result is passed on, so
    // the test itself must assert on it.
    if (out) EXPECT_TRUE(out->Open(U16(folder + "/" + name)));
    return out;
  }
  std::string folder;
};

// A shift by 3 is no multiple of 8, so source and output bits sit at different places in their
// bytes: output column 0 takes bit 3 of the first source byte. There 3 * 7 = 21 divides by 3, so
// the pixel must be 1.
TEST_F(SheetTiled, OneBitShiftWritesTheOutputColumn) {
  const _FRECT box(0, 0, 300, 20);
  auto src = MakeStore(folder + "/bits.wnai", 300, 20, 1, PlaneFrame(box), [](int x, int y) { return (x * 7 + y) % 3 == 0; });
  ASSERT_NE(src, nullptr);
  SheetNormalizer job;
  job.SetFrame(PlaneFrame(box));
  g_map = [](double x, double y, double* sx, double* sy) { *sx = x + 3, *sy = y; };
  auto out = Warp(job, src.get(), 300, 20, "shift.wnai");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->GetWidth(), 300);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 300; ++x) {
      // Beyond the source the fill byte shows (all bits set).
      const int want = x + 3 < 300 ? ((x + 3) * 7 + y) % 3 == 0 : 1;
      ASSERT_EQ(out->GetPixel(x, y), want) << x << "," << y;
    }
}

// Every depth: a shift by whole pixels reads back each source value at its
// new place, across the tile seam at column 256.
TEST_F(SheetTiled, EveryDepthCopiesItsValues) {
  struct Depth {
    int bits;
    uint32_t mask;
  };
  // The 32-bit mask leaves out the top bit, so the value also fits the signed int that GetPixel's
  // result is cast from.
  for (const Depth& d : {Depth{1, 1}, Depth{4, 15}, Depth{8, 255}, Depth{16, 0xFFFF}, Depth{24, 0xFFFFFF},
                         Depth{32, 0x7FFFFFFF}}) {
    SCOPED_TRACE(d.bits);
    const _FRECT box(0, 0, 300, 6);
    // Both factors are odd, so at 1 bit this is a checkerboard, and the odd shift of 5 makes an
    // unshifted copy wrong at every pixel.
    auto value = [&](int x, int y) { return static_cast<uint32_t>((x * 2654435761u + y * 40503u) & d.mask); };
    auto src = MakeStore(folder + "/d" + std::to_string(d.bits) + ".wnai", 300, 6, d.bits, PlaneFrame(box), value);
    ASSERT_NE(src, nullptr);
    SheetNormalizer job;
    job.SetFrame(PlaneFrame(box));
    // Output columns 256 to 260 read source columns 251 to 255, so there the source tile and the
    // output tile differ.
    g_map = [](double x, double y, double* sx, double* sy) { *sx = x - 5, *sy = y; };
    auto out = Warp(job, src.get(), 300, 6, "o" + std::to_string(d.bits) + ".wnai");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetBitCount(), d.bits);
    // The first five columns map left of the source and have no value to compare.
    for (int y = 0; y < 6; ++y)
      for (int x = 5; x < 300; ++x) ASSERT_EQ(static_cast<uint32_t>(out->GetPixel(x, y)), value(x - 5, y)) << x;
  }
}

// The warped store has the source's zoom-out levels, of the same depths:
// averaged for a bilevel source whose levels are grey, picked for a palette
// source whose levels keep the palette.
TEST_F(SheetTiled, TheWarpKeepsTheSourcesZoomOutLevels) {
  struct Source {
    int bits, smooth;
  };
  for (const Source& c : {Source{1, 1}, Source{8, 0}, Source{24, 1}}) {
    SCOPED_TRACE(c.bits);
    const _FRECT box(0, 0, 1000, 600);
    auto src = MakeStore(folder + "/lv" + std::to_string(c.bits) + ".wnai", 1000, 600, c.bits, PlaneFrame(box),
                         [&](int x, int y) { return static_cast<uint32_t>((x / 7 + y / 5) % (c.bits == 1 ? 2 : 200)); },
                         255, 4, c.smooth);
    ASSERT_NE(src, nullptr);
    ASSERT_TRUE(src->Open(U16(folder + "/lv" + std::to_string(c.bits) + ".wnai")));
    // Without this, a source with a single level would let the comparison of level counts pass
    // while proving nothing.
    ASSERT_GT(src->GetLevelCount(), 1);
    SheetNormalizer job;
    job.SetFrame(PlaneFrame(box));
    g_map = [](double x, double y, double* sx, double* sy) { *sx = x, *sy = y; };
    auto out = Warp(job, src.get(), 1000, 600, "lvout" + std::to_string(c.bits) + ".wnai");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->GetLevelCount(), src->GetLevelCount());
    for (int level = 0; level < out->GetLevelCount(); ++level)
      EXPECT_EQ(out->GetLevelBitCount(level), src->GetLevelBitCount(level)) << level;
  }
}

// The width grows from 100 to 120 by the two margins of 10, and the mapping sees columns of the
// widened store: column 59 maps to -1 and shows the fill 7, 60 maps to 0, 109 to 49, and 110 to
// 50, which is outside again.
TEST_F(SheetTiled, MarginsWidenTheStoreAndOutsideKeepsTheFill) {
  auto src = MakeStore(folder + "/grey.wnai", 50, 40, 8, PlaneFrame(_FRECT(0, 0, 50, 40)), [](int x, int) { return x; }, 7);
  ASSERT_NE(src, nullptr);
  SheetNormalizer job;
  job.SetFrame(PlaneFrame(_FRECT(0, 0, 50, 40)));
  job.SetMargins(10, 0, 10, 0);
  g_map = [](double x, double y, double* sx, double* sy) { *sx = x - 60, *sy = y; };
  auto out = Warp(job, src.get(), 100, 40, "margins.wnai");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->GetWidth(), 120);
  EXPECT_EQ(out->GetHeight(), 40);
  EXPECT_EQ(out->GetPixel(0, 0), 7);
  EXPECT_EQ(out->GetPixel(59, 5), 7);
  EXPECT_EQ(out->GetPixel(60, 5), 0);
  EXPECT_EQ(out->GetPixel(109, 5), 49);
  EXPECT_EQ(out->GetPixel(110, 5), 7);
}

// Pixel centres lie at half positions. Source (1.0, 1.0) is equally far from all four, giving 100
// / 4 = 25 (0x19) for red and green and 200 / 4 = 50 (0x32) for blue. At (1.75, 1.75) the next row
// and column would be index 2, so the last ones stand in for them.
TEST_F(SheetTiled, BilinearReusesTheLastRowAndColumn) {
  const uint32_t v[4] = {0x000000, 0x640000, 0x006400, 0x0000C8};  // (0,0) (1,0) (0,1) (1,1)
  auto src = MakeStore(folder + "/rgb.wnai", 2, 2, 24, PlaneFrame(_FRECT(0, 0, 2, 2)),
                       [&](int x, int y) { return v[y * 2 + x]; });
  ASSERT_NE(src, nullptr);
  SheetNormalizer job;
  job.SetFrame(PlaneFrame(_FRECT(0, 0, 2, 2)));
  job.SetInterpolate(1);
  g_map = [](double x, double, double* sx, double* sy) {
    *sx = x < 1 ? 1.0 : 1.75;
    *sy = x < 1 ? 1.0 : 1.75;
  };
  auto out = Warp(job, src.get(), 2, 2, "bilinear.wnai");
  ASSERT_NE(out, nullptr);
  // The centre mixes all four; past the last row and column only (1, 1) is left.
  EXPECT_EQ(out->GetPixel(0, 0), 0x191932);
  EXPECT_EQ(out->GetPixel(1, 0), 0x0000C8);
}

TEST_F(SheetTiled, RefusalsAndStop) {
  auto src = MakeStore(folder + "/small.wnai", 20, 20, 8, PlaneFrame(_FRECT(0, 0, 20, 20)), [](int, int) { return 1; });
  ASSERT_NE(src, nullptr);
  SheetNormalizer job;
  job.SetFrame(PlaneFrame(_FRECT(0, 0, 20, 20)));
  g_map = [](double x, double y, double* sx, double* sy) { *sx = x, *sy = y; };
  int err = 0;
  EXPECT_EQ(job.WarpTiledImage(src.get(), 0, 20, U16(folder + "/a.wnai"), TestMap, &err, nullptr), nullptr);
  // Both size refusals, zero width and 1 x 1, leave err at 0, so a caller has to test the pointer
  // and not just the code.
  EXPECT_EQ(job.WarpTiledImage(src.get(), 1, 1, U16(folder + "/a.wnai"), TestMap, &err, nullptr), nullptr);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(job.WarpTiledImage(src.get(), 20, 20, U16(folder + "/no/such/dir/a.wnai"), TestMap, &err, nullptr), nullptr);
  EXPECT_EQ(err, 90);
  StopAtOnce stop;
  // err still holds 90 from the failed creation, so the 9 checked next must have been set by this
  // call.
  EXPECT_EQ(job.WarpTiledImage(src.get(), 20, 20, U16(folder + "/stop.wnai"), TestMap, &err, &stop), nullptr);
  EXPECT_EQ(err, 9);
  EXPECT_FALSE(std::filesystem::exists(folder + "/stop.wnai"));
  // After a stop the partial file is gone and the job no longer points at a destination store, so
  // it can be used again.
  EXPECT_EQ(job.m_pDstStore, nullptr);
  // An unsupported method is refused with null. It stays set in the job, so this check comes last.
  job.SetMethod(9);
  EXPECT_EQ(job.ReprojectTiled(src.get(), _FPOINT(1, 1, 0), U16(folder + "/r.wnai"), &err, nullptr), nullptr);
}

// A 600 x 400 pattern over one plane box, reprojected (code 0) onto another
// box at a given pixel size; gdalwarp warps the same picture onto the same
// box and size.
TEST_F(SheetTiled, ReprojectAgreesWithGdalwarp) {
  // Missing tools fail the test instead of skipping it, so a pass means the comparison really ran.
  if (!ToolAvailable("gdalwarp") || !ToolAvailable("gdal_translate")) FAIL() << "gdalwarp and gdal_translate (gdal-bin) are needed";
  ImagePtr pattern = PatternImage(600, 400, 24, 20, true);
  ASSERT_NE(pattern, nullptr);
  const std::string bmp = folder + "/pattern.bmp";
  ASSERT_TRUE(SaveBmp(pattern.get(), bmp));
  const _FRECT srcBox(1000, 2000, 1600, 2400);
  auto src = MakeStore(folder + "/pattern.wnai", 600, 400, 24, PlaneFrame(srcBox),
                       [&](int x, int y) { return Pixel(pattern.get(), x, y); });
  ASSERT_NE(src, nullptr);
  const _FRECT target(1050, 2030, 1450, 2330);
  for (int interpolate : {0, 1}) {
    SCOPED_TRACE(interpolate);
    SheetNormalizer job;
    job.SetFrame(PlaneFrame(target));
    job.SetInterpolate(interpolate);
    int err = 0;
    const std::string path = folder + "/reproj" + std::to_string(interpolate) + ".wnai";
    std::unique_ptr<KvtWImage> out(job.ReprojectTiled(src.get(), _FPOINT(0.8, 0.8, 0), U16(path), &err, nullptr));
    ASSERT_NE(out, nullptr) << err;
    ASSERT_TRUE(out->Open(U16(path)));
    // The size follows from the box and the pixel size: 400 / 0.8 = 500 across and 300 / 0.8 = 375
    // down.
    ASSERT_EQ(out->GetWidth(), 500);
    ASSERT_EQ(out->GetHeight(), 375);
    std::string msg;
    // The four corners place the picture exactly on srcBox, so a first-order fit gives gdalwarp
    // the same frame the store has.
    ImagePtr ref = GdalWarpGcps(folder, bmp, CornerPoints(600, 400, srcBox), {"-order", "1"},
                                interpolate ? "bilinear" : "near", target, 500, 375, msg);
    ASSERT_NE(ref, nullptr) << msg;
    int same = 0;
    double diff = 0;
    for (int y = 0; y < 375; ++y)
      for (int x = 0; x < 500; ++x) {
        const uint32_t p = static_cast<uint32_t>(out->GetPixel(x, y)), q = Pixel(ref.get(), x, y);
        same += p == q;
        for (int k = 0; k < 3; ++k) diff += std::abs(int((p >> (8 * k)) & 255) - int((q >> (8 * k)) & 255));
      }
    // Some output centres fall right on a source pixel edge, such as column 2 at 2.5 * 0.8 = 2.0
    // pixels from the left of the target, where rounding may pick either neighbour. Bilinear
    // values are not held to exact equality.
    if (!interpolate) EXPECT_GE(same, 0.99 * 500 * 375);
    // Mean difference per colour channel, on a scale of 0 to 255.
    EXPECT_LE(diff / (3.0 * 500 * 375), 2.0);
  }
}

}  // namespace

namespace {

// A UTM store reprojected into degrees (code 3) against gdalwarp between the
// two reference systems on the same picture.
TEST_F(SheetTiled, UtmStoreReprojectedToDegreesMatchesGdalwarp) {
  if (!ToolAvailable("gdalwarp") || !ToolAvailable("gdal_translate")) FAIL() << "gdalwarp and gdal_translate (gdal-bin) are needed";
  // Flat cells of 10 pixels without lines: a position that is off by a fraction of a pixel changes
  // the colour only at a cell edge.
  ImagePtr pattern = PatternImage(200, 200, 24, 10, false);
  ASSERT_NE(pattern, nullptr);
  CoordInfo frame;
  frame.SetData(Utm54Frame(_FRECT(400000, 3950000, 402000, 3952000)));
  auto src = MakeStore(folder + "/utm.wnai", 200, 200, 24, frame.Info(),
                       [&](int x, int y) { return Pixel(pattern.get(), x, y); });
  ASSERT_NE(src, nullptr);
  _FRECT box;
  // The inset of 0.002 degrees, roughly 200 m, keeps the degree box within the 2 km square
  // although the grid is slightly turned against the meridians there.
  ASSERT_TRUE(DegreeBoxInside(frame, _FRECT(400000, 3950000, 402000, 3952000), 0.002, box));
  SheetNormalizer job;
  job.SetFrame(DegreeFrame(box));
  job.SetMethod(3);
  const std::string path = folder + "/geo.wnai";
  std::unique_ptr<KvtWImage> ours(job.ReprojectTiled(src.get(), _FPOINT(1.0 / 3, 1.0 / 3, 0), U16(path), nullptr, nullptr));
  ASSERT_NE(ours, nullptr);
  ASSERT_TRUE(ours->Open(U16(path)));
  // The size is taken from our result and handed to gdalwarp, so both pictures share one grid and
  // can be compared pixel by pixel.
  const int w = ours->GetWidth(), h = ours->GetHeight();
  const std::string bmp = folder + "/utm.bmp";
  ASSERT_TRUE(SaveBmp(pattern.get(), bmp));
  std::string msg;
  ImagePtr ref = GdalWarpUtm54ToDegrees(folder, bmp, _FRECT(400000, 3950000, 402000, 3952000), box, w, h, msg);
  ASSERT_NE(ref, nullptr) << msg;
  ASSERT_EQ(ref->GetWidth(), w);
  int same = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) same += static_cast<uint32_t>(ours->GetPixel(x, y)) == Pixel(ref.get(), x, y);
  EXPECT_GE(same, 0.99 * w * h);
}

}  // namespace
