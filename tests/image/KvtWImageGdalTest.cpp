// GDAL as the outside judge of built stores: a 3000 x 2000 RGB GeoTIFF and an
// 8-bit palette one, pasted into stores of codes 0, 7 and 8 in strips; level-0
// windows exported as BMP files have GDAL's checksums of the same windows cut
// from the GeoTIFFs (JPEG within a stated tolerance), the zoom-out levels are
// GDAL's averages within the rounding of repeated halving, and the frame's
// corners are gdalinfo's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "../coord/ToolRunner.h"
#include "SheetTestKit.h"
#include "coord/CoordInfo.h"
#include "image/KvtImage.h"
#include "image/KvtWImage.h"
#include "util/HxWideText.h"

using sheettest::FreshFolder;
using sheettest::ImagePtr;
using sheettest::LoadBmp;

namespace {

// kH has to stay a multiple of the 250-row strips in BuildStore (2000 / 250 = 8), since no shorter
// last strip is cut there.
constexpr int kW = 3000, kH = 2000;
// The frame spans 3000 x 2000 world units, so one pixel is one unit both ways; kY1 is the bottom
// edge and kY2 the top.
constexpr double kX1 = 500000, kY1 = 3998000, kX2 = 503000, kY2 = 4000000;

// Bytes in one bitmap row, rounded up to a multiple of four. Three pixels of 24 bits are 72 bits:
// (72 + 31) / 32 = 3 words, so 12 bytes for 9 bytes of colour. The 64-bit product keeps wide rows
// from overflowing.
uint32_t Stride(int w, int bits) { return uint32_t((int64_t(w) * bits + 31) / 32 * 4); }

// A bottom-up bitmap of the whole picture: header, palette, rows.
std::vector<uint8_t> Picture(int bits) {
  // With no palette the rows start directly after the 40-byte header, so the other functions can
  // find them at 40 + 4 * biClrUsed for both depths.
  const int colours = bits == 8 ? 256 : 0;
  const uint32_t stride = Stride(kW, bits);
  std::vector<uint8_t> dib(40 + 4 * colours + size_t(stride) * kH, 0);
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
  h->biSize = 40, h->biWidth = kW, h->biHeight = kH, h->biPlanes = 1, h->biBitCount = WORD(bits);
  h->biSizeImage = stride * kH, h->biClrUsed = DWORD(colours);
  auto* pal = reinterpret_cast<RGBQUAD*>(dib.data() + 40);
  // RGBQUAD runs blue, green, red, so entry 1 is (1, 7, 254). Blue equals the index, which makes
  // all 256 entries different colours.
  for (int i = 0; i < colours; ++i) pal[i] = RGBQUAD{BYTE(i), BYTE((i * 7) & 0xFF), BYTE(255 - i), 0};
  uint8_t* rows = dib.data() + 40 + 4 * colours;
  for (int y = 0; y < kH; ++y) {
    // y counts from the top while the rows are stored bottom-up, so y = 0 fills the last row in
    // memory.
    uint8_t* row = rows + size_t(stride) * (kH - 1 - y);
    for (int x = 0; x < kW; ++x) {
      // Smooth gradients with a few sharp lines, so that JPEG stays close and tiles differ.
      const bool line = x % 397 == 0 || y % 211 == 0;
      if (bits == 8) {
        // The index wraps: the bottom right pixel has 599 + 285 = 884, which becomes 116. Lines
        // get index 0, whose palette colour is pure red, not black.
        row[x] = uint8_t(line ? 0 : ((x / 5 + y / 7) & 0xFF));
      } else {
        // The bytes go in blue, green, red order. Dividing by the full size keeps each gradient
        // below 255: at x = 2999 blue is 764745 / 3000 = 254.
        row[3 * x] = uint8_t(line ? 0 : x * 255 / kW);
        row[3 * x + 1] = uint8_t(line ? 0 : y * 255 / kH);
        row[3 * x + 2] = uint8_t(line ? 0 : (x + y) * 255 / (kW + kH));
      }
    }
  }
  return dib;
}

// Puts the 14-byte BMP file header in front of the bitmap. The pixel offset relies on biClrUsed
// being the true palette length: 54 for 24 bits, 14 + 40 + 1024 = 1078 for 8 bits.
bool WriteBmpFile(const std::string& path, const std::vector<uint8_t>& dib) {
  const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(dib.data());
  const uint32_t off = 14 + 40 + 4 * h->biClrUsed;
  const uint32_t size = 14 + uint32_t(dib.size());
  uint8_t head[14] = {'B', 'M'};
  std::memcpy(head + 2, &size, 4);
  std::memcpy(head + 10, &off, 4);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(head), 14);
  out.write(reinterpret_cast<const char*>(dib.data()), std::streamsize(dib.size()));
  return bool(out);
}

// Collects one checksum per band in the order gdalinfo prints them. A failed run gives an empty
// list, and two empty lists compare equal, so an equality check needs a size check beside it.
std::vector<std::string> Checksums(const std::string& path) {
  bool ok = false;
  const std::string text = RunTool({"gdalinfo", "-checksum", path}, "", ok);
  std::vector<std::string> out;
  if (!ok) return out;
  static const std::regex sum("Checksum=([0-9]+)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), sum); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1]);
  return out;
}

// The store built from the picture pasted in strips of 250 rows, its levels built.
std::string BuildStore(const std::string& folder, const std::vector<uint8_t>& dib, int code, int smooth) {
  // The checks in this function are EXPECT, because ASSERT can't be used in a function that
  // returns a value; a failed step is recorded and the path still comes back.
  const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(dib.data());
  const int bits = h->biBitCount;
  const std::string path = folder + "/store-" + std::to_string(bits) + "-" + std::to_string(code) + ".wnai";
  CoordInfo frame;
  frame.SetCoordType(1);
  frame.SetBounds(_FRECT(kX1, kY1, kX2, kY2));
  KvtWImage store;
  // For 24 bits this points at the first pixels, but the colour count passed with it is then 0.
  const auto* pal = reinterpret_cast<const RGBQUAD*>(dib.data() + 40);
  // The levels test passes smooth as 1 and the other callers pass 0; bit 2 is set in both cases.
  EXPECT_EQ(store.Create(HxU16FromUtf8(path), frame.GetCoordInfo(), kW, kH, bits, int(h->biClrUsed), pal, code,
                         smooth | 2, nullptr, nullptr),
            1);
  const uint32_t stride = Stride(kW, bits);
  const uint8_t* rows = dib.data() + 40 + 4 * h->biClrUsed;
  // y is both the row offset into the bottom-up data and the target row in the store, so neither
  // side needs flipping. The copied header keeps the width and depth and only its height changes.
  for (int y = 0; y < kH; y += 250) {
    // Rows y .. y + 249 from the bottom.
    BITMAPINFOHEADER strip = *h;
    strip.biHeight = 250;
    EXPECT_EQ(store.PutImage(&strip, rows + size_t(stride) * y, 0, y, nullptr), 1);
  }
  // The levels are computed from level 0, so this comes after the last strip and before
  // FinishWrite closes the building.
  EXPECT_EQ(store.BuildPyramid(nullptr), 1);
  EXPECT_EQ(store.FinishWrite(), 1);
  return path;
}

// Largest channel difference between two same-sized BMP files (1000 when
// they differ in size), and the mean difference.
int WorstDifference(const std::string& a, const std::string& b, double* mean = nullptr) {
  ImagePtr ia = LoadBmp(a), ib = LoadBmp(b);
  // 1000 is above the largest possible byte difference of 255, so it fails the callers' limits. In
  // that case mean is left untouched.
  if (!ia || !ib) return 1000;
  const BITMAPINFOHEADER* ha = KvtImage::GetDib(ia.get());
  const BITMAPINFOHEADER* hb = KvtImage::GetDib(ib.get());
  if (!ha || !hb || ha->biWidth != hb->biWidth || ha->biHeight != hb->biHeight || ha->biBitCount != hb->biBitCount)
    return 1000;
  const uint8_t* pa = reinterpret_cast<const uint8_t*>(ha) + 40 + 4 * ha->biClrUsed;
  const uint8_t* pb = reinterpret_cast<const uint8_t*>(hb) + 40 + 4 * hb->biClrUsed;
  const uint32_t stride = Stride(ha->biWidth, ha->biBitCount);
  // Only colour bytes are compared; the padding at the end of a row may differ between two writers
  // without the pictures differing.
  const size_t used = size_t(ha->biWidth) * ha->biBitCount / 8;
  int worst = 0;
  double sum = 0;
  // The heights were found equal with their signs, so both files store their rows in the same
  // direction and can be compared in memory order.
  for (int y = 0; y < std::abs(ha->biHeight); ++y)
    for (size_t i = 0; i < used; ++i) {
      const int d = std::abs(int(pa[size_t(stride) * y + i]) - int(pb[size_t(stride) * y + i]));
      worst = std::max(worst, d);
      sum += d;
    }
  if (mean) *mean = sum / (double(used) * std::abs(ha->biHeight));
  return worst;
}

// The source pictures are made once for the suite and shared through folder; the tests read the
// two GeoTIFFs and add their own stores and exports beside them.
class WImageGdal : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    folder = new std::string(FreshFolder("wimage-gdal"));
    for (int bits : {24, 8}) {
      const std::string bmp = *folder + "/src" + std::to_string(bits) + ".bmp";
      const std::string tif = *folder + "/src" + std::to_string(bits) + ".tif";
      ASSERT_TRUE(WriteBmpFile(bmp, Picture(bits)));
      bool ok = false;
      // -a_ullr takes the upper left corner and then the lower right, so the y values go in as
      // kY2, kY1, the reverse of the _FRECT order used for the stores.
      const std::string msg = RunTool({"gdal_translate", "-q", "-of", "GTiff", "-a_srs", "EPSG:32654", "-a_ullr",
                                       std::to_string(kX1), std::to_string(kY2), std::to_string(kX2),
                                       std::to_string(kY1), bmp, tif},
                                      "", ok, true);
      ASSERT_TRUE(ok) << msg;
    }
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*folder);
    delete folder;
  }
  void SetUp() override {
    // Missing tools fail the test instead of skipping it, so a run without GDAL can't pass for a
    // successful comparison.
    if (!ToolAvailable("gdal_translate") || !ToolAvailable("gdalinfo")) FAIL() << "gdal-bin is needed";
  }
  static std::string* folder;
};
std::string* WImageGdal::folder = nullptr;

// A window of level 0 (top-left x, y, w, h): ours exported, GDAL's cut with -srcwin.
void Windows(KvtWImage& store, const std::string& tif, const std::string& tag, int x, int y, int w, int h,
             std::string& mine, std::string& theirs) {
  // The names go back through references because ASSERT needs a void function. After a failure
  // here the caller still goes on with its own checks.
  mine = tag + "-mine.bmp", theirs = tag + "-gdal.tif";
  // ExportBmp counts y from the bottom and -srcwin from the top. The window at y = 567 with 600
  // rows therefore starts at 2000 - 567 - 600 = 833.
  ASSERT_EQ(store.ExportBmp(HxU16FromUtf8(mine), x, kH - y - h, w, h, 0, nullptr), 1);
  bool ok = false;
  const std::string msg = RunTool({"gdal_translate", "-q", "-srcwin", std::to_string(x), std::to_string(y),
                                   std::to_string(w), std::to_string(h), tif, theirs},
                                  "", ok, true);
  ASSERT_TRUE(ok) << msg;
}

}  // namespace

TEST_F(WImageGdal, LevelZeroWindowsHaveGdalsChecksums) {
  struct Case {
    // tolerance: the mean channel difference allowed (JPEG at quality 90 over
    // smooth gradients crossed by one-pixel black lines); 0 asks for equal checksums.
    int bits, code;
    // Only 24 bits with code 7 gets a tolerance; 8-bit pictures must come back with the same
    // palette indices under that code too.
    double tolerance;
  } cases[] = {{24, 0, 0}, {24, 8, 0}, {24, 7, 1.5}, {8, 0, 0}, {8, 8, 0}, {8, 7, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, code " << c.code);
    const std::string tif = *folder + "/src" + std::to_string(c.bits) + ".tif";
    const std::string path = BuildStore(*folder, Picture(c.bits), c.code, 0);
    KvtWImage store;
    ASSERT_EQ(store.Open(HxU16FromUtf8(path)), 1);
    // A window across tile seams, the bottom right corner, and the whole image.
    const int windows[3][4] = {{1234, 567, 800, 600}, {2900, 1950, 100, 50}, {0, 0, kW, kH}};
    for (const auto& win : windows) {
      std::string mine, theirs;
      // Only the window's x goes into the file names, so windows of one case need different x
      // values or they overwrite each other's files.
      const std::string tag = *folder + "/w" + std::to_string(c.bits) + "-" + std::to_string(c.code) + "-" +
                              std::to_string(win[0]);
      Windows(store, tif, tag, win[0], win[1], win[2], win[3], mine, theirs);
      if (c.tolerance == 0) {
        const std::vector<std::string> a = Checksums(mine), b = Checksums(theirs);
        // Three bands for 24 bits and one for a palette picture; this also stops two failed
        // gdalinfo runs from passing as equal.
        ASSERT_EQ(a.size(), c.bits == 24 ? 3u : 1u);
        EXPECT_EQ(a, b) << win[0] << "," << win[1];
      } else {
        bool ok = false;
        // WorstDifference reads only BMP files, so GDAL's GeoTIFF window is converted first.
        const std::string bmp = tag + "-gdal.bmp";
        RunTool({"gdal_translate", "-q", "-of", "BMP", theirs, bmp}, "", ok);
        ASSERT_TRUE(ok);
        double mean = 0;
        // No byte difference reaches 256, so this only proves that both files loaded and match in
        // size and depth. Without it, a failed load would leave mean at 0 and pass the next check.
        EXPECT_LT(WorstDifference(mine, bmp, &mean), 256) << win[0] << "," << win[1];
        // The limit is on the mean because single pixels beside the sharp lines can be far off
        // after JPEG.
        EXPECT_LE(mean, c.tolerance) << win[0] << "," << win[1];
      }
    }
  }
}

TEST_F(WImageGdal, LevelsAreGdalsAverages) {
  const std::string tif = *folder + "/src24.tif";
  const std::string path = BuildStore(*folder, Picture(24), 0, 1);
  KvtWImage store;
  ASSERT_EQ(store.Open(HxU16FromUtf8(path)), 1);
  ASSERT_EQ(store.GetLevelCount(), 6);  // 64 x 2^L up to 2048 fit in 3000
  for (int level = 1; level <= 3; ++level) {
    SCOPED_TRACE(level);
    // Both sides divide evenly down to level 3 (375 x 250), so a level pixel covers the same 2^L x
    // 2^L block as GDAL's. At level 4, 3000 / 16 is no longer whole.
    const int w = kW >> level, h = kH >> level;
    const std::string mine = *folder + "/level" + std::to_string(level) + ".bmp";
    const std::string theirs = *folder + "/gdal-level" + std::to_string(level) + ".bmp";
    ASSERT_EQ(store.ExportBmp(HxU16FromUtf8(mine), 0, 0, w, h, level, nullptr), 1);
    bool ok = false;
    const std::string msg = RunTool({"gdal_translate", "-q", "-of", "BMP", "-r", "average", "-outsize",
                                     std::to_string(w), std::to_string(h), tif, theirs},
                                    "", ok, true);
    ASSERT_TRUE(ok) << msg;
    // Each halving truncates its mean where GDAL rounds one mean of 2^L x 2^L pixels.
    EXPECT_LE(WorstDifference(mine, theirs), level);
  }
}

TEST_F(WImageGdal, FrameCornersAreGdalinfos) {
  const std::string path = BuildStore(*folder, Picture(8), 2, 0);
  KvtWImage store;
  ASSERT_EQ(store.Open(HxU16FromUtf8(path)), 1);
  bool ok = false;
  const std::string text = RunTool({"gdalinfo", *folder + "/src8.tif"}, "", ok);
  ASSERT_TRUE(ok);
  auto corner = [&](const std::string& name) {
    // Takes the first bracketed pair after the name, which is the projected position; the degrees
    // that gdalinfo may print behind it are ignored.
    const std::regex re(name + R"(\s*\(\s*([-0-9.]+),\s*([-0-9.]+)\))");
    std::smatch m;
    EXPECT_TRUE(std::regex_search(text, m, re)) << name;
    return std::pair<double, double>(std::stod(m[1]), std::stod(m[2]));
  };
  // These are outer edges, not pixel centres, hence kW and kH without minus one: pixel (3000,
  // 2000) is world (503000, 3998000).
  const struct {
    const char* name;
    double px, py;
  } corners[] = {{"Upper Left", 0, 0}, {"Lower Right", kW, kH}, {"Upper Right", kW, 0}, {"Lower Left", 0, kH},
                 {"Center", kW / 2.0, kH / 2.0}};
  for (const auto& c : corners) {
    const auto [x, y] = corner(c.name);
    _FPOINT world{};
    ASSERT_EQ(store.PixelToWorld(_FPOINT(c.px, c.py), world), 1);
    EXPECT_NEAR(world.x, x, 1e-6) << c.name;
    EXPECT_NEAR(world.y, y, 1e-6) << c.name;
  }
}

// Levels written tile by tile: level 1 is GDAL's own half-size average of the
// picture, cut into tiles; read back through the store it has the same
// checksums, and so has level 0.
TEST_F(WImageGdal, WrittenLevelTilesHaveGdalsChecksums) {
  const std::string tif = *folder + "/src24.tif";
  const std::string half = *folder + "/half24.bmp";
  bool ok = false;
  std::string msg = RunTool({"gdal_translate", "-q", "-of", "BMP", "-r", "average", "-outsize", std::to_string(kW / 2),
                             std::to_string(kH / 2), tif, half},
                            "", ok, true);
  ASSERT_TRUE(ok) << msg;
  ImagePtr halfImage = LoadBmp(half);
  ASSERT_TRUE(halfImage);
  const BITMAPINFOHEADER* hh = KvtImage::GetDib(halfImage.get());
  ASSERT_EQ(hh->biBitCount, 24);
  const std::vector<uint8_t> dib = Picture(24);
  const auto* h0 = reinterpret_cast<const BITMAPINFOHEADER*>(dib.data());
  // The entries point into dib and halfImage, so both must outlive the loops below.
  struct Level {
    const BITMAPINFOHEADER* header;
    const uint8_t* rows;
  } levels[2] = {{h0, dib.data() + 40}, {hh, reinterpret_cast<const uint8_t*>(hh) + 40 + 4 * hh->biClrUsed}};
  for (int code : {0, 8}) {
    SCOPED_TRACE(code);
    const std::string path = *folder + "/written-" + std::to_string(code) + ".wnai";
    KvtWImage store;
    store.SetDirectWrite(1);
    CoordInfo frame;
    frame.SetCoordType(1);
    frame.SetBounds(_FRECT(kX1, kY1, kX2, kY2));
    ASSERT_EQ(store.Create(HxU16FromUtf8(path), frame.GetCoordInfo(), kW, kH, 24, 0, nullptr, code, 0, nullptr, nullptr),
              1);
    // No tile size was set, so the store's own is used and the cutting below works for whatever it
    // is.
    const int tw = store.GetTileWidth(), th = store.GetTileHeight();
    for (int level = 0; level < 2; ++level) {
      const int w = levels[level].header->biWidth, h = levels[level].header->biHeight;
      const uint32_t stride = Stride(w, 24);
      // Rounds up to cover the edge. With 64-pixel tiles level 1 would have 1499 / 64 + 1 = 24
      // across, the last holding 1500 - 23 * 64 = 28 pixels.
      const int across = (w - 1) / tw + 1, down = (h - 1) / th + 1;
      std::vector<uint8_t> tile(size_t(tw) * th * 3);
      for (int r = 0; r < down; ++r)
        for (int c = 0; c < across; ++c) {
          // Edge tiles are filled only partly; without this they would carry leftovers of the tile
          // before.
          std::fill(tile.begin(), tile.end(), uint8_t{0xFF});
          for (int j = 0; j < th && r * th + j < h; ++j) {
            const int y = r * th + j;
            const int n = std::min(tw, w - c * tw);
            // Tiles run from the top with unpadded rows, while the source is bottom-up with padded
            // ones, so rows are flipped and copied one at a time.
            std::memcpy(tile.data() + size_t(j) * tw * 3, levels[level].rows + size_t(stride) * (h - 1 - y) + 3 * c * tw,
                        size_t(n) * 3);
          }
          // Tiles are numbered row by row from the top left of their own level.
          ASSERT_EQ(store.WriteLevelTile(r * across + c, level, tile.data()), 1);
        }
    }
    ASSERT_EQ(store.FinishWrite(), 1);
    // No BuildPyramid call is made, so the store has just the two levels written here.
    ASSERT_EQ(store.GetLevelCount(), 2);
    const std::string mine1 = *folder + "/written-" + std::to_string(code) + "-level1.bmp";
    ASSERT_EQ(store.ExportBmp(HxU16FromUtf8(mine1), 0, 0, kW / 2, kH / 2, 1, nullptr), 1);
    EXPECT_EQ(Checksums(mine1), Checksums(half));
    std::string mine0, theirs0;
    Windows(store, tif, *folder + "/written-" + std::to_string(code), 1234, 567, 800, 600, mine0, theirs0);
    EXPECT_EQ(Checksums(mine0), Checksums(theirs0));
    // Guards the comparison above against two empty lists.
    EXPECT_EQ(Checksums(mine0).size(), 3u);
  }
}
