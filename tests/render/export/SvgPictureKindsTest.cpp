// Picture kinds beside an image picture in the SVG: a metafile, a palette
// legend and its slave, the two table kinds and a vector viewport; the image
// picture is the SVG's one image, a table's texts go out as texts, and the
// SVG is judged well formed by xmllint.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "ExportProject.h"
#include "PlaneLayer.h"
#include "SvgViews.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "image/KvtImage.h"
#include "print/KvtPicture.h"
#include "project/KvtMgr.h"
#include "render/export/SvgPage.h"
#include "style/RenderParams.h"
#include "tests/util/HxTestDir.h"
#include "util/HxConf.h"

namespace {

std::unique_ptr<KvtDb> SmallTable() {
  auto table = std::make_unique<KvtDb>();
  table->AddFieldNamed(kFtString, u"Name", 0, 16);
  table->AddRecords(2, 0);
  table->SetText(0, 1, u"North");
  table->SetText(0, 2, u"South");
  return table;
}

// A picture of the kind placed on the page at level 1, its content attached by fill.
KvtPicture* PlacedPicture(const std::function<void(KvtPicture&)>& fill) {
  auto* p = new KvtPicture;
  fill(*p);
  p->SetCoordType(1);
  p->SetRotRect(HxRotRect(50, 50, 40, 30));
  p->SetScaleDenomi(25000);
  p->SetLevel(1);
  p->SetStatus(1);
  return p;
}

struct Kind {
  const char* name;
  int type;
  std::function<void(KvtPicture&)> fill;
  bool holdsContent;
};

// Held for the slave and the named table for the whole test: the pictures only name them.
RenderParams* SourcePalette() {
  static RenderParams palette;
  return &palette;
}
KvtDb* NamedTable() {
  static std::unique_ptr<KvtDb> table = SmallTable();
  return table.get();
}

std::vector<Kind> Kinds() {
  return {
      {"metafile", kPicMetafile, [](KvtPicture& p) { p.SetKind(kPicMetafile, kPicReleaseOld); }, false},
      {"palette", kPicPalette,
       [](KvtPicture& p) { p.SetRenderParams(std::make_unique<RenderParams>(), kPicReleaseOld); }, true},
      {"palette slave", kPicPaletteSlave, [](KvtPicture& p) { p.SetPaletteSlave(SourcePalette(), kPicReleaseOld); }, false},
      {"table", kPicDb, [](KvtPicture& p) { p.SetDb(SmallTable(), kPicReleaseOld); }, true},
      {"named table", kPicDb2, [](KvtPicture& p) { p.SetDb2(NamedTable(), kPicReleaseOld); }, false},
      {"vector viewport", kPicViewport, [](KvtPicture& p) { p.SetKind(kPicViewport, kPicReleaseOld); }, false},
  };
}

void UsePictureProject(KvtMgr& project) {
  project.AddLayer(TestPlaneLayer(u"Sheet").release());
  project.SetBaseLayer(0, 1);
  UseTestModeRecord(project, u"Pictures", [](_DISPMODE& m) { m.BkPicture = 1; });
}

}  // namespace

TEST(SvgPictureKinds, SvgHoldsTheImagePictureAsItsOnlyImage) {
  HxConfSetTarget(u"@None");
  KvtMgr project{1};
  for (const Kind& k : Kinds()) project.AddPicture(PlacedPicture(k.fill));
  project.AddPicture(PlacedPicture([](KvtPicture& p) {
    auto image = std::make_unique<KvtImage>();
    KvtImage::CreateEx(image.get(), 8, 8, 24, 0, nullptr, 1, RGB(0, 0, 255));
    p.SetImage(std::move(image), kPicReleaseOld);
  }));
  UsePictureProject(project);
  const std::string svg = svgtest::SvgOfView(project, HxRotRect(50, 50, 100, 100), 378, 378, 25000);
  ASSERT_FALSE(svg.empty());
  size_t images = 0;
  for (size_t at = svg.find("<image"); at != std::string::npos; at = svg.find("<image", at + 1)) ++images;
  EXPECT_EQ(images, 1u) << svg;
  EXPECT_NE(svg.find(">North</text>"), std::string::npos) << "the table's text, as the map shows it";
  EXPECT_NE(svg.find("@BkPicture"), std::string::npos) << "the pictures' group";
  HxTestDir dir;
  ExpectWellFormedSvg(dir, "kinds.svg", svg);
}

// An image picture straight, turned (30 degrees) or with its colour made
// transparent goes out as an image laid on its corners: rsvg-convert's
// picture of the SVG is the map painter's picture of the view within a
// pixel, with the image's colour at its centre, or the page's where that
// colour is the transparent one.
TEST(SvgPictureKinds, AnImagePictureLiesWhereTheMapHasIt) {
  HxConfSetTarget(u"@None");
  const struct {
    double angle;
    bool keyed;
  } cases[] = {{0.0, false}, {30.0, false}, {0.0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.angle << (c.keyed ? " keyed" : ""));
    KvtMgr project{1};
    KvtPicture* picture = PlacedPicture([](KvtPicture& p) {
      auto image = std::make_unique<KvtImage>();
      KvtImage::CreateEx(image.get(), 8, 8, 24, 0, nullptr, 1, RGB(0, 0, 255));
      p.SetImage(std::move(image), kPicReleaseOld);
    });
    picture->SetAngle(c.angle / 180 * std::numbers::pi);
    if (c.keyed) picture->SetTransparent(1), picture->SetTpColor(RGB(0, 0, 255));
    project.AddPicture(picture);
    UsePictureProject(project);
    const HxRotRect view(50, 50, 100, 100);
    const std::string svg = svgtest::SvgOfView(project, view, 378, 378, 25000);
    ASSERT_NE(svg.find("<image"), std::string::npos);
    const svgtest::Picture vector = svgtest::RenderedAligned(svg, 378, 378);
    const svgtest::Picture raster = svgtest::RasterOf(project, view, 378, 378, 25000);
    ASSERT_EQ(vector.w, 378);
    const uint32_t centre = c.keyed ? 0xFFFFFF : 0x0000FF;
    EXPECT_TRUE(svgtest::Near(vector.At(189, 189), centre, 8)) << std::hex << vector.At(189, 189);
    EXPECT_TRUE(svgtest::Near(raster.At(189, 189), centre, 8)) << std::hex << raster.At(189, 189);
    if (c.keyed) {
      // Nothing of it drawn: the page shows through well inside its edges (the
      // renderer smooths the image's pixels into their neighbours at its edges).
      for (const POINT at : {POINT{140, 160}, POINT{240, 220}, POINT{189, 150}})
        EXPECT_TRUE(svgtest::Near(vector.At(at.x, at.y), 0xFFFFFF, 8)) << at.x << "," << at.y;
      continue;
    }
    const double matched = svgtest::MatchedShare(raster, vector, raster.At(2, 2), 24, 1);
    std::printf("image picture turned %.0f: within a pixel %.4f\n", c.angle, matched);
    EXPECT_GE(matched, 0.97);
  }
}
