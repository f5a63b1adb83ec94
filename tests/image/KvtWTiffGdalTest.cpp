// The TIFF file object against GDAL and libtiff: windows at scale 1 equal
// gdal_translate -srcwin pixel for pixel, and JPEG-in-TIFF YCbCr pages read
// alike whichever TIFF reader the LibTIFF setting picks.
#include "image/KvtImage.h"
#include "image/KvtWTiff.h"
#include "image/RasterDesc.h"
#include "image/TiffCodec.h"

#include "ImageTestUtil.h"
#include "WTiffFixtures.h"
#include "coord/ToolRunner.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace wttest;

namespace {

// The text RunTool returns is dropped, so the result says only whether the tool ran. The flag
// starts false, and a call that never sets it counts as a failure.
bool RunGdal(const std::vector<std::string>& argv) {
  bool ran = false;
  RunTool(argv, "", ran, true);
  return ran;
}

// One KvtWTiff stays open for all five windows of a layout, so a read that disturbed the reader's
// state would show in the next window. The expected pixels come from gdal_translate's cut as
// libtiff decodes it, which keeps our reader out of the reference.
TEST(KvtWTiffGdal, WindowsAtScaleOneEqualGdalTranslate) {
  ASSERT_TRUE(ToolAvailable("gdal_translate")) << "gdal_translate missing: scripts/install-deps.sh installs gdal-bin";
  struct Layout {
    const char* name;
    uint16_t spp, photometric;
    uint32_t tile;
  };
  // 3001 columns: the width at which a window's columns once repeated or skipped.
  for (const Layout layout : {Layout{"grey", 1, PHOTOMETRIC_MINISBLACK, 0}, Layout{"rgb", 3, PHOTOMETRIC_RGB, 0},
                              Layout{"rgb_tiled", 3, PHOTOMETRIC_RGB, 256}}) {
    // Nine rows at four rows per strip make strips of 4, 4 and 1 rows, so the windows starting at
    // row 1, 2 or 3 begin inside a strip. With 256 wide tiles, 3001 columns need twelve tiles, the
    // last one holding just 185 image columns.
    WtSpec spec;
    spec.w = 3001;
    spec.h = 9;
    spec.spp = layout.spp;
    spec.photometric = layout.photometric;
    spec.tile = layout.tile;
    spec.rowsPerStrip = 4;
    const std::u16string source = imgtest::TempPath(std::string("wg_window_") + layout.name + ".tif");
    ASSERT_TRUE(WtWrite(source, spec, WtSamples(spec, 3)));
    KvtWTiff tiff;
    ASSERT_EQ(1, tiff.OpenRead(source));
    // (left, top, width, height)
    const int windows[][4] = {{0, 0, 3001, 9}, {0, 2, 2999, 5}, {17, 1, 2900, 7}, {1000, 0, 1, 9}, {2998, 3, 3, 1}};
    for (const auto& w : windows) {
      const std::string what = std::string(layout.name) + " " + std::to_string(w[0]) + "," + std::to_string(w[1]) +
                               " " + std::to_string(w[2]) + "x" + std::to_string(w[3]);
      // The name depends on the layout alone, so each window overwrites the cut before it. The cut
      // has to be read before the next turn of the loop.
      const std::u16string cut = imgtest::TempPath(std::string("wg_window_cut_") + layout.name + ".tif");
      ASSERT_TRUE(RunGdal({"gdal_translate", "-q", "-srcwin", std::to_string(w[0]), std::to_string(w[1]),
                           std::to_string(w[2]), std::to_string(w[3]), WtNarrow(source), WtNarrow(cut)}))
          << what;
      const std::vector<uint32_t> want = WtLibtiffColours(cut);
      ASSERT_EQ(size_t(w[2]) * w[3], want.size()) << what;
      // -srcwin takes an offset and a size, while RECT takes edges with right and bottom
      // exclusive: 17,1 2900x7 becomes left 17, top 1, right 2917, bottom 8.
      const RECT window{w[0], w[1], w[0] + w[2], w[1] + w[3]};
      KvtImage got;
      BITMAPINFOHEADER* dib = tiff.ReadWindow(&window, 1.0);
      ASSERT_NE(nullptr, dib) << what;
      // The DIB from ReadWindow passes to the image here. What SetDib hands back is a different
      // block, which the caller has to free.
      std::free(KvtImage::SetDib(&got, dib));
      ASSERT_EQ(w[2], got.GetWidth()) << what;
      ASSERT_EQ(w[3], KvtImage::GetHeight(&got)) << what;
      // Mismatches are counted over the window and reported once, not pixel by pixel. The
      // reference is row-major from the top, and the size check above keeps its index in range.
      int differ = 0;
      for (int y = 0; y < w[3]; ++y)
        for (int x = 0; x < w[2]; ++x) differ += WtColour(got, x, y) != want[size_t(y) * w[2] + x];
      EXPECT_EQ(0, differ) << what;
    }
  }
}

TEST(KvtWTiffGdal, JpegYCbCrPagesReadAlikeByBothReaders) {
  ASSERT_TRUE(ToolAvailable("gdal_translate")) << "gdal_translate missing: scripts/install-deps.sh installs gdal-bin";
  WtSpec spec;
  // Neither side is a multiple of the 32 pixel tile: 67 is 2 * 32 + 3 and 45 is 32 + 13, so the
  // tiled page has partly filled tiles at its right and bottom edges.
  spec.w = 67;
  spec.h = 45;
  spec.spp = 3;
  spec.photometric = PHOTOMETRIC_RGB;
  const std::u16string rgb = imgtest::TempPath("wg_ycbcr_source.tif");
  ASSERT_TRUE(WtWrite(rgb, spec, WtSamples(spec, 5)));
  for (const bool tiled : {false, true}) {
    const std::u16string jpeg = imgtest::TempPath(tiled ? "wg_ycbcr_tiled.tif" : "wg_ycbcr_striped.tif");
    std::vector<std::string> argv = {"gdal_translate", "-q", "-co", "COMPRESS=JPEG", "-co", "PHOTOMETRIC=YCBCR"};
    if (tiled) argv.insert(argv.end(), {"-co", "TILED=YES", "-co", "BLOCKXSIZE=32", "-co", "BLOCKYSIZE=32"});
    argv.insert(argv.end(), {WtNarrow(rgb), WtNarrow(jpeg)});
    ASSERT_TRUE(RunGdal(argv)) << tiled;
    // The own codec refuses the page rather than guess its colours.
    RASTERDESC desc{};
    EXPECT_NE(0, LoadTiffFromFileChecked(jpeg.c_str(), &desc, nullptr, nullptr, nullptr, -1, nullptr)) << tiled;
    RasterFree(&desc);
    KvtImage viaLibtiff, viaSetting;
    {
      // Each setting object has its own block, so the first is gone before the second is made.
      // With 0 the load must still succeed, although the own codec has just refused the same page.
      WtSettingsFile on(1);
      ASSERT_TRUE(viaLibtiff.LoadFile(jpeg)) << tiled;
    }
    {
      WtSettingsFile off(0);
      ASSERT_TRUE(viaSetting.LoadFile(jpeg)) << tiled;
    }
    const std::vector<uint32_t> want = WtLibtiffColours(jpeg);
    ASSERT_EQ(size_t(spec.w) * spec.h, want.size());
    int differ = 0, worst = 0;
    for (uint32_t y = 0; y < spec.h; ++y)
      for (uint32_t x = 0; x < spec.w; ++x) {
        const uint32_t a = WtColour(viaLibtiff, int(x), int(y)), b = WtColour(viaSetting, int(x), int(y));
        differ += a != b;
        // Shifts 0, 8 and 16 compare the three colour bytes one by one. The casts to int come
        // before the subtraction because an unsigned difference would wrap: 200 against 205 has to
        // count as 5.
        const uint32_t c = want[size_t(y) * spec.w + x];
        for (int shift = 0; shift < 24; shift += 8)
          worst = std::max(worst, std::abs(int((a >> shift) & 255) - int((c >> shift) & 255)));
      }
    EXPECT_EQ(0, differ) << tiled;
    // libtiff's RGBA reader upsamples the chroma its own way: within a few levels.
    EXPECT_LE(worst, 8) << tiled;
  }
}

}  // namespace
