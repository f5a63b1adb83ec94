// The rasters of a project in the SVG: a layer's background image read from
// a JPEG file and an image catalogue's top level over it, judged by xmllint
// and by the colours of rsvg-convert's picture where the view puts them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExportProject.h"
#include "ImageFiles.h"
#include "PlaneLayer.h"
#include "image/JpegCodec.h"
#include "image/RasterDesc.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBkImageKvt.h"
#include "layer/LayerDisp.h"
#include "render/export/SvgToolKit.h"
#include "render/export/SvgViews.h"
#include "tests/util/HxTestDir.h"
#include "util/EngineServices.h"
#include "util/HxConf.h"
#include "wide/KvtWai.h"
#include "wide/KvtWaiLayer.h"

namespace {
constexpr int kSide = 200;
constexpr COLORREF kWest = RGB(200, 60, 40), kEast = RGB(40, 90, 200), kLevel = RGB(30, 170, 60);

// A sheet over (0, 0)-(100, 100) whose background image is a JPEG of two
// halves, and a catalogue top level of one colour over (20, 20)-(60, 60)
// (drawn at code 22, after the current layer's background image at 1511).
struct RasterSources {
  HxTestDir dir;
  KvtMgr project{1};
  double scale = 100.0 / (kSide / 96.0 * 25.4 / 1000);
  RasterSources() {
    HxConfSetTarget(u"@None");
    auto layer = TestPlaneLayer(u"Sheet");
    layer->SetScaleDenomi(scale);
    const std::vector<uint8_t> dib = PaintedDib(64, 64, [](int x, int) { return x < 32 ? kWest : kEast; });
    const std::u16string jpeg = dir.WPath("sheet.jpeg");
    EXPECT_EQ(SaveJpegToFile(jpeg.c_str(), reinterpret_cast<const BITMAPINFOHEADER*>(dib.data()), nullptr, 95, 0),
              RASTER_OK);
    LayerBkImage record = layer->GetBkImageInfo();
    record.ImagePath = jpeg, record.Disp = 1, record.Level = 0;
    layer->SetBkImageInfo(record);
    project.AddLayer(layer.release());
    project.SetBaseLayer(0, 1);

    auto* wai = new KvtWai;
    project.SetWai(wai);
    wai->SetDrawAllLayer(1);
    WriteBmp(dir, "level.bmp", 8, kLevel);
    auto* level = new KvtWaiLayer;
    level->SetTitle(u"photo");
    level->m_TopLevel = 1;
    wai->AddLayer(level);
    BITMAPINFOHEADER header{};
    header.biSize = 40, header.biWidth = 8, header.biHeight = 8, header.biPlanes = 1, header.biBitCount = 24;
    auto cover = TestPlaneLayer(u"cover");
    cover->SetBounds(_FRECT(20, 20, 60, 60));
    EXPECT_GE(level->AddImage(dir.WPath("level.bmp").c_str(), cover->GetCoordInfo(), header, 0), 0);
    UseTestModeRecord(project, u"Rasters", [](_DISPMODE& m) {
      m.Wai = 1;
      for (_DISPFLAGS* f : {&m.Foreground, &m.Background}) f->Image = 1, f->Frame = 0;
    });
  }
};
}  // namespace

TEST(SvgRasterSources, BackgroundImageAndCatalogueAgainstTheMapPainter) {
  EngineServicesScope services;
  services.Set(&EngineServices::BkImageFactory, &KvtLayerNewImageBk);
  RasterSources f;
  const HxRotRect view(50, 50, 100, 100);
  const std::string svg = svgtest::SvgOfView(f.project, view, kSide, kSide, f.scale);
  ASSERT_FALSE(svg.empty());
  EXPECT_NE(svg.find("data-layer=\"photo\""), std::string::npos) << "the level under a layer of its own";
  EXPECT_NE(svg.find("data-layer=\"Sheet\""), std::string::npos);
  size_t images = 0;
  for (size_t at = svg.find("<image"); at != std::string::npos; at = svg.find("<image", at + 1)) ++images;
  EXPECT_EQ(images, 2u);
  HxTestDir& dir = f.dir;
  dir.Write("sources.svg", svg);
  dir.Write("aligned.svg", svgtest::PixelCentred(svg));
  ASSERT_TRUE(svgtest::Have("/usr/bin/xmllint"));
  EXPECT_EQ(svgtest::XmlLint(dir.Path("sources.svg"), dir.Path("lint.log")), 0) << dir.Read("lint.log");
  if (!svgtest::Have("/usr/bin/rsvg-convert")) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
  ASSERT_EQ(svgtest::Rasterise(dir.Path("aligned.svg"), dir.Path("sources.png"), kSide, kSide, dir.Path("rsvg.log")),
            0)
      << dir.Read("rsvg.log");
  const svgtest::Picture vector = svgtest::ReadPng(dir.Path("sources.png"));
  ASSERT_EQ(vector.w, kSide);
  ASSERT_EQ(vector.h, kSide);
  // The halves of the background and the level where the view puts them (y down in the picture).
  const auto near = [](uint32_t px, COLORREF c) {
    return svgtest::Near(px, (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c), 12);
  };
  EXPECT_TRUE(near(vector.At(20, 20), kWest)) << std::hex << vector.At(20, 20);
  EXPECT_TRUE(near(vector.At(180, 180), kEast)) << std::hex << vector.At(180, 180);
  EXPECT_TRUE(near(vector.At(80, 120), kLevel)) << std::hex << vector.At(80, 120);
  EXPECT_TRUE(near(vector.At(140, 120), kEast)) << "right of the level";
  EXPECT_TRUE(near(vector.At(20, 120), kWest)) << "left of the level";
  EXPECT_TRUE(near(vector.At(80, 60), kWest)) << "above the level";
  // The level's edges within a pixel: columns 40 to 119, rows 80 to 159.
  EXPECT_TRUE(near(vector.At(41, 81), kLevel));
  EXPECT_TRUE(near(vector.At(118, 158), kLevel));
  EXPECT_TRUE(near(vector.At(38, 120), kWest));
  EXPECT_TRUE(near(vector.At(121, 120), kEast));
  EXPECT_TRUE(near(vector.At(80, 161), kWest));
}
