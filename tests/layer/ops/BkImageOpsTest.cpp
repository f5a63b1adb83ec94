// The background image through the crops and turns of whole-layer
// operations: the pixels written and read back with libtiff itself, so
// the check does not rest on the image library's own reader.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "layer/LayerBkImageKvt.h"
#include "layer/LayerBuilder.h"
#include "layer/ops/OpsTestKit.h"
#include "layer/ops/WholeLayerOps.h"
#include "util/EngineServices.h"
#include "util/HxTestDir.h"

namespace {

// Every pixel its own colour: red the column, green the row.
uint32_t Colour(int col, int row) { return static_cast<uint32_t>(20 * col + 1) | (static_cast<uint32_t>(20 * row + 3) << 8); }

struct Rgb {
  int width = 0, height = 0;
  std::vector<uint32_t> px;  // top row first, 0x00BBGGRR
  uint32_t At(int col, int row) const { return px[static_cast<size_t>(row) * width + col] & 0xFFFFFFu; }
};

bool WriteTiff(const std::string& path, int w, int h) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  bool ok = true;
  for (int r = 0; r < h && ok; ++r) {
    for (int c = 0; c < w; ++c) {
      const uint32_t v = Colour(c, r);
      row[c * 3] = static_cast<uint8_t>(v);
      row[c * 3 + 1] = static_cast<uint8_t>(v >> 8);
      row[c * 3 + 2] = 0;
    }
    ok = TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(r), 0) >= 0;
  }
  TIFFClose(t);
  return ok;
}

Rgb ReadTiff(const std::string& path) {
  Rgb out;
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) return out;
  uint32_t w = 0, h = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  out.px.resize(static_cast<size_t>(w) * h);
  if (TIFFReadRGBAImageOriented(t, w, h, out.px.data(), ORIENTATION_TOPLEFT, 0)) {
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
  } else {
    out.px.clear();
  }
  TIFFClose(t);
  return out;
}

// The layer's image document saved as TIFF and read back with libtiff.
Rgb LayerImage(const KvtLayer& layer, const HxTestDir& dir, const std::string& name) {
  KvtImage* image = LayerBkImageDocument(layer.GetBkImageObject());
  if (!image || !image->Save(dir.WPath(name))) return {};
  return ReadTiff(dir.Path(name));
}

// The picture is the n x n window of the source from column c0, row r0.
void ExpectWindow(const Rgb& got, int c0, int r0, int n) {
  ASSERT_EQ(got.width, n);
  ASSERT_EQ(got.height, n);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) EXPECT_EQ(got.At(c, r), Colour(c + c0, r + r0)) << c << "," << r;
}

class LayerBkImageOps : public ::testing::Test {
protected:
  void SetUp() override {
    services.Set(&EngineServices::BkImageFactory, &KvtLayerNewImageBk);
    // The georeference tags our writer adds are unknown to plain libtiff.
    TIFFSetWarningHandler(nullptr);
  }
  // A layer over (0, 0)-(9, 9) with a 10 x 10 picture (pixel centres on
  // the whole coordinates) and one arc across it; the picture in `name`.
  void MakeLayer(KvtLayer& layer, const std::string& name, int w = 10, int h = 10) {
    ASSERT_TRUE(WriteTiff(dir.Path(name), w, h));
    layer.SetCoordInfo(OpsPlaneFrame(0, 0, w - 1, h - 1));
    LayerBuilder(layer).Arc({{0, 0}, {w - 1.0, h - 1.0}});
    layer.UpdateAllBounds();
    std::unique_ptr<LayerBkImageObject> object = KvtLayerGetServices().NewBkImage();
    ASSERT_TRUE(object);
    ASSERT_EQ(object->LoadFile(dir.WPath(name)), 1);
    layer.SetBkImage(object.release(), dir.WPath(name), 0);
  }
  HxTestDir dir;
  EngineServicesScope services;
};

}  // namespace

TEST_F(LayerBkImageOps, ClippedExtractionCropsThePixelsUnderTheRectangle) {
  KvtLayer layer;
  MakeLayer(layer, "bk.tif");
  // x 2..6, y 3..7: columns 2..6 and, counted from the top, rows 2..6.
  std::unique_ptr<KvtLayer> out(ExtractRect(layer, _FRECT(2, 3, 6, 7), 1, 2, nullptr));
  ASSERT_TRUE(out);
  const Rgb got = LayerImage(*out, dir, "cut.tif");
  ExpectWindow(got, 2, 2, 5);
  // The source's picture is left as it was.
  EXPECT_EQ(LayerImage(layer, dir, "src.tif").width, 10);
}

TEST_F(LayerBkImageOps, ClipFrameWithoutARingCropsByTheRectangleWithRowsFromTheTop) {
  // Rectangles in the lower and upper part of the frame (0, 0)-(9, 9): the
  // rectangle's top edge gives the lower row index.
  struct Case {
    const char* name;
    _FRECT rect;
    int col, row, n;
  };
  const Case cases[] = {
      {"bottom left", _FRECT(0, 0, 3, 3), 0, 6, 4},
      {"top right", _FRECT(6, 6, 9, 9), 6, 0, 4},
      {"upper middle", _FRECT(3, 5, 5, 7), 3, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvtLayer layer;
    MakeLayer(layer, std::string("bk-") + std::to_string(c.col) + ".tif");
    ApplyClipFrame(layer, c.rect, 0, nullptr);
    ExpectWindow(LayerImage(layer, dir, "clip.tif"), c.col, c.row, c.n);
    _FRECT e(0, 0, 0, 0);
    CoordInfo frame;
    frame.SetData(layer.Info());
    frame.GetBounds(e);
    EXPECT_EQ(e.x1, c.rect.x1);
    EXPECT_EQ(e.y1, c.rect.y1);
    EXPECT_EQ(e.x2, c.rect.x2);
    EXPECT_EQ(e.y2, c.rect.y2);
  }
}

TEST_F(LayerBkImageOps, WholeElementExtractionCropsTheSameWay) {
  KvtLayer layer;
  MakeLayer(layer, "bk.tif");
  // Option bit 0: the frame (and so the picture) is the rectangle.
  std::unique_ptr<KvtLayer> out(ExtractRectWhole(layer, _FRECT(2, 3, 6, 7), 1, nullptr));
  ASSERT_TRUE(out);
  const Rgb got = LayerImage(*out, dir, "cut.tif");
  ExpectWindow(got, 2, 2, 5);
}

TEST_F(LayerBkImageOps, QuarterTurnSavedOverTheFile) {
  KvtLayer layer;
  MakeLayer(layer, "bk.tif", 4, 3);
  // A file of the user's beside the picture, of a name a save might pick.
  dir.Write("bk.saving.tif", "the user's");
  ASSERT_EQ(TurnByMode(layer, 0, TURN_IMAGE | TURN_IMAGE_SAVE, nullptr), 1);
  EXPECT_EQ(dir.Read("bk.saving.tif"), "the user's");
  // A clockwise quarter turn of 4 x 3: 3 x 4, the old bottom row on the left.
  const Rgb got = ReadTiff(dir.Path("bk.tif"));
  ASSERT_EQ(got.width, 3);
  ASSERT_EQ(got.height, 4);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(got.At(c, r), Colour(r, 2 - c)) << c << "," << r;
  // Nothing is left beside it.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 2);
}

TEST_F(LayerBkImageOps, HalfTurnAndMirrorInMemory) {
  KvtLayer half, mirror;
  MakeLayer(half, "h.tif", 4, 3);
  MakeLayer(mirror, "m.tif", 4, 3);
  ASSERT_EQ(TurnByMode(half, 2, TURN_IMAGE, nullptr), 1);
  ASSERT_EQ(TurnByMode(mirror, 4, TURN_IMAGE, nullptr), 1);
  const Rgb h = LayerImage(half, dir, "h2.tif");
  const Rgb m = LayerImage(mirror, dir, "m2.tif");
  ASSERT_EQ(h.width, 4);
  ASSERT_EQ(h.height, 3);
  ASSERT_EQ(m.width, 4);
  ASSERT_EQ(m.height, 3);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(h.At(c, r), Colour(3 - c, 2 - r)) << c << "," << r;
      EXPECT_EQ(m.At(c, r), Colour(3 - c, r)) << c << "," << r;
    }
  // Without the save bit the file stays as it was.
  EXPECT_EQ(ReadTiff(dir.Path("h.tif")).At(0, 0), Colour(0, 0));
}

TEST_F(LayerBkImageOps, TilesOfALayerWithAPictureAreKeptAndTakeTheirWindow) {
  KvtLayer layer;
  MakeLayer(layer, "bk.tif", 9, 9);  // frame (0, 0)-(8, 8), one diagonal arc
  layer.SetTitle(u"Roads");
  layer.SetPathName(dir.WPath("roads.nav"));
  std::vector<std::unique_ptr<KvtLayer>> tiles;
  ASSERT_EQ(SplitIntoTiles(layer, 2, 2, 0, tiles), 1);
  // The two tiles the arc misses stay: each carries its part of the picture.
  ASSERT_EQ(tiles.size(), 4u);
  const char* names[4][2] = {{"roads-1-1.nav", "bk-1-1.tif"},
                             {"roads-1-2.nav", "bk-1-2.tif"},
                             {"roads-2-1.nav", "bk-2-1.tif"},
                             {"roads-2-2.nav", "bk-2-2.tif"}};
  for (size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(tiles[k]->GetPathName(), dir.WPath(names[k][0]));
    EXPECT_EQ(tiles[k]->GetBkImageInfo().ImagePath, dir.WPath(names[k][1]));
  }
  // Row 1 is the bottom: x 0..4, y 0..4 are columns 0..4 and, from the top, rows 4..8.
  ExpectWindow(LayerImage(*tiles[0], dir, "t11.tif"), 0, 4, 5);
  ExpectWindow(LayerImage(*tiles[1], dir, "t12.tif"), 4, 4, 5);
  ExpectWindow(LayerImage(*tiles[2], dir, "t21.tif"), 0, 0, 5);
  ExpectWindow(LayerImage(*tiles[3], dir, "t22.tif"), 4, 0, 5);

  // Cut into tiles, tile (0, 0) takes the bottom-left piece as well.
  std::vector<std::unique_ptr<KvtLayer>> cut;
  ASSERT_EQ(CutIntoTiles(layer, 2, 2, 0, 1, cut), 1);
  ASSERT_EQ(cut.size(), 4u);
  ASSERT_TRUE(cut[0] && cut[3]);
  ExpectWindow(LayerImage(*cut[0], dir, "c11.tif"), 0, 4, 5);
  ExpectWindow(LayerImage(*cut[3], dir, "c22.tif"), 4, 0, 5);
}
