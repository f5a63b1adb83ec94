// Picture kinds without a vector form: a metafile, a palette legend and its
// slave, the two table kinds and a vector viewport go out as nothing, with
// their content still held as it was; an SVG of such pictures beside an
// image picture holds the image only and is judged well formed by xmllint.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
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
#include "render/export/KvtAuxPaint.h"
#include "render/export/RecordingDev.h"
#include "render/export/SvgPage.h"
#include "style/RenderParams.h"
#include "tests/util/HxTestDir.h"
#include "util/HxConf.h"

namespace {

// Records images and the layers made current besides the drawing calls.
class KindsDev : public RecordingDev {
public:
  int CanOutImage() override { return 1; }
  int OutImage(const BITMAPINFOHEADER*, const _FPOINT[4], const std::u16string&, const std::u16string&) override {
    ++images;
    return 1;
  }
  void SetCurrentLayer(const FeatureSource* layer) override { layers.push_back(layer ? layer->Describe().title : u""); }
  int images = 0;
  std::vector<std::u16string> layers;
};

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

TEST(AuxPictureKinds, KindsWithoutAVectorFormDrawNothing) {
  HxConfSetTarget(u"@None");
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.name);
    KvtMgr project{1};
    KvtPicture* picture = PlacedPicture(k.fill);
    ASSERT_EQ(picture->GetType(), k.type);
    KvtBase* content = picture->GetContent();
    EXPECT_EQ(content != nullptr, k.holdsContent);
    project.AddPicture(picture);
    UsePictureProject(project);
    KindsDev dev;
    PaintCodesOnTestPage(project, dev, {902});
    EXPECT_TRUE(dev.calls.empty()) << dev.calls.size() << " calls, the first " << dev.calls[0].op;
    EXPECT_EQ(dev.images, 0);
    // The picture went through the dispatch under the pictures' layer ...
    const auto group = std::find(dev.layers.begin(), dev.layers.end(), u"@BkPicture");
    ASSERT_NE(group, dev.layers.end());
    ASSERT_NE(group + 1, dev.layers.end());
    EXPECT_EQ(group[1], u"") << "closed right after";
    // ... and kept what it held.
    EXPECT_EQ(picture->GetContent(), content);
    EXPECT_EQ(picture->GetType(), k.type);
  }
}

TEST(AuxPictureKinds, SvgHoldsTheImagePictureAsItsOnlyImage) {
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
