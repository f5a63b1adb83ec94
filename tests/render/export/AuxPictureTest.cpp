// Pictures and the page text on the export device: image pictures of the
// level the code names go out as images under the "@BkPicture" layer,
// hidden ones and kinds without a vector form do not; the page text at its
// position with its alignment, kept off when it is not for print.
#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "ExportProject.h"
#include "PlaneLayer.h"
#include "image/KvtImage.h"
#include "draw/StyleDrawFixtures.h"
#include "print/KvtPicture.h"
#include "project/KvtDispMode.h"
#include "project/KvtDispModeRecords.h"
#include "project/KvtMgr.h"
#include "project/KvtSysEnv.h"
#include "render/export/KvtAuxPaint.h"
#include "render/export/RecordingDev.h"
#include "style/RenderParams.h"
#include "util/HxConf.h"

namespace {

class PictureDev : public RecordingDev {
public:
  int takesImages = 1;
  int CanOutImage() override { return takesImages; }
  int OutImage(const BITMAPINFOHEADER* dib, const _FPOINT c[4], const std::u16string&, const std::u16string& path) override {
    images.push_back({c[0], c[2], m_layer, dib->biWidth, std::abs(static_cast<int>(dib->biHeight)), path});
    return 1;
  }
  void SetCurrentLayer(const FeatureSource* layer) override { m_layer = layer ? layer->Describe().title : u""; }
  struct Image {
    _FPOINT lowLeft, upRight;
    std::u16string layer;
    int width = 0, height = 0;
    std::u16string path;
  };
  std::vector<Image> images;

private:
  std::u16string m_layer;
};

KvtPicture* ImagePicture(double cx, double cy, double side, int level, int status = 1) {
  auto* p = new KvtPicture;
  auto image = std::make_unique<KvtImage>();
  KvtImage::CreateEx(image.get(), 8, 8, 24, 0, nullptr, 1, RGB(255, 0, 0));
  p->SetImage(std::move(image), kPicReleaseOld);
  p->SetCoordType(1);
  p->SetRotRect(HxRotRect(cx, cy, side, side));
  p->SetLevel(level);
  p->SetStatus(status);
  return p;
}

// Paints the project along the codes onto a 100 x 100 mm page of a plane layer.
template <class Dev>
void PaintCodes(KvtMgr& project, Dev& dev, const std::vector<uint16_t>& codes, int bkPicture = 1) {
  project.AddLayer(TestPlaneLayer(u"Sheet").release());
  project.SetBaseLayer(0, 1);
  UseTestModeRecord(project, u"Pictures", [&](_DISPMODE& m) { m.BkPicture = static_cast<uint8_t>(bkPicture); });
  PaintCodesOnTestPage(project, dev, codes);
}

}  // namespace

TEST(AuxPictures, ImagePicturesOfTheLevel) {
  HxConfSetTarget(u"@None");
  const struct {
    const char* name;
    int level, status, bkPicture;
    std::vector<uint16_t> codes;
    size_t images;
  } cases[] = {
      {"level 1 at 902", 1, 1, 1, {902}, 1},
      {"level 1 not at 901", 1, 1, 1, {901, 903, 904}, 0},
      {"hidden", 1, 0, 1, {902}, 0},
      {"pictures off in the display mode", 1, 1, 0, {902}, 0},
      {"the arrow and edit-shape codes", 0, 1, 1, {8001, 8201}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvtMgr project{1};
    project.AddPicture(ImagePicture(30, 40, 20, c.level, c.status));
    PictureDev dev;
    PaintCodes(project, dev, c.codes, c.bkPicture);
    ASSERT_EQ(dev.images.size(), c.images);
    if (!c.images) continue;
    EXPECT_EQ(dev.images[0].layer, u"@BkPicture");
    EXPECT_NEAR(dev.images[0].lowLeft.x, 20, 1e-6);
    EXPECT_NEAR(dev.images[0].lowLeft.y, 30, 1e-6);
    EXPECT_NEAR(dev.images[0].upRight.x, 40, 1e-6);
    EXPECT_NEAR(dev.images[0].upRight.y, 50, 1e-6);
  }
}

TEST(AuxPictures, PageTextByPosition) {
  HxConfSetTarget(u"@None");
  const struct {
    const char* name;
    int pos, flags;
    bool drawn;
    double x, y;
    int align;
  } cases[] = {
      {"centred at the top", 1, 1, true, 50, 100, 1},
      {"left at the top", 0, 1, true, 0, 100, 0},
      {"right at the bottom", 5, 1, true, 80, 5, 10},
      {"left at the bottom", 3, 1, true, 0, 5, 8},
      {"switched off", 1, 0, false, 0, 0, 0},
      {"not for print", 1, 1 | 8, false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvtMgr project{1};
    KvtSysEnv* env = project.GetSysEnv();
    ASSERT_NE(env, nullptr);
    env->CreditText = u"Survey 2026";
    env->CreditFlags = c.flags;
    env->CreditPos = c.pos;
    env->CreditFont.lfHeight = -24;
    RecordingDev dev;
    PaintCodes(project, dev, {});
    std::vector<const RecordedCall*> texts;
    for (const auto& call : dev.calls)
      if (call.op == "text") texts.push_back(&call);
    if (!c.drawn) {
      EXPECT_TRUE(texts.empty());
      continue;
    }
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->text, u"Survey 2026");
    EXPECT_NEAR(texts[0]->pts[0].x, c.x, 1e-9);
    EXPECT_NEAR(texts[0]->pts[0].y, c.y, 1e-9);
    EXPECT_EQ(texts[0]->align, c.align);
    EXPECT_NEAR(texts[0]->height, 24 / 96.0 * 25.4, 1e-9);
  }
}

TEST(AuxPictures, ProjectViewRenderedByTheMapPainter) {
  HxConfSetTarget(u"@None");
  KvtMgr project{1};
  // A view picture twice as wide as high of a project of one plane layer.
  auto inner = std::make_unique<KvtMgr>(1);
  inner->AddLayer(TestPlaneLayer(u"Inset").release());
  inner->SetBaseLayer(0, 1);
  auto* p = new KvtPicture;
  p->SetProject(std::move(inner), 0);
  p->SetCoordType(1);
  p->SetRotRect(HxRotRect(50, 50, 40, 20));
  p->SetViewRect(HxRotRect(50, 50, 100, 50));
  project.AddPicture(p);
  project.AddLayer(TestPlaneLayer(u"Sheet").release());
  project.SetBaseLayer(0, 1);
  UseTestModeRecord(project, u"Pictures", [](_DISPMODE& m) { m.BkPicture = 1; });
  PictureDev dev;
  PaintCodesOnTestPage(project, dev, {901});
  ASSERT_EQ(dev.images.size(), 1u);
  // "PicturePrjSize" 3000 wide, as high as the placement's proportion asks.
  EXPECT_EQ(dev.images[0].width, 3000);
  EXPECT_EQ(dev.images[0].height, 1500);
  EXPECT_EQ(dev.images[0].path, u".tif");
  EXPECT_NEAR(dev.images[0].lowLeft.x, 30, 1e-6);
  EXPECT_NEAR(dev.images[0].upRight.y, 60, 1e-6);
  // A device that takes no images gets nothing of the view, not even a call to place it.
  PictureDev none;
  none.takesImages = 0;
  PaintCodesOnTestPage(project, none, {901});
  EXPECT_TRUE(none.images.empty());
  for (const auto& call : none.calls) EXPECT_EQ(call.op.find("image"), std::string::npos) << call.op;
}

// The compass: the project's point pattern 321 (a 4 mm square here) fitted
// into its picture's narrower direction with its proportions kept (10 mm in
// a 20 x 10 mm picture), turned by the map rotation and the picture's angle,
// or by the map rotation alone when the picture suspends rotation; a view
// scale of 0 draws no picture.
TEST(AuxPictures, CompassFitsItsPictureAndTurnsWithTheMap) {
  HxConfSetTarget(u"@None");
  const struct {
    const char* name;
    double mapTurn, angle;  // degrees
    int suspended;
    double scale, side, turn;
  } cases[] = {{"upright", 0, 0, 0, 1000, 10, 0},  // at 1:1,000 a map unit is a page millimetre
               {"the map's and its own turn", 30, 20, 0, 1000, 10, 50},
               {"rotation suspended: the map's turn alone", 30, 20, 1, 1000, 10, 30},
               {"a view scale of 0", 0, 0, 0, 0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvtMgr project{1};
    VSymbolBuilder sb = TestSymbol(0, 0, 4, 4);
    AddTestPolygon(sb, TestPartBrush(0x0000FF), {{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    _PNTPAT pattern = TestSymbolEntry(sb, 2, 2);
    pattern.Range0 = pattern.Range1 = 321;
    project.GetRenderParams()->AddPntPats(&pattern, 1, 0);
    auto* compass = new KvtPicture;
    compass->SetKind(kPicCompass, kPicReleaseOld);
    compass->SetCoordType(1);
    compass->SetRotRect(HxRotRect(50, 50, 20, 10));
    compass->SetAngle(c.angle * std::numbers::pi / 180);
    compass->SetSuspendRotation(c.suspended);
    compass->SetLevel(0);
    compass->SetStatus(1);
    project.AddPicture(compass);
    project.AddLayer(TestPlaneLayer(u"Sheet").release());
    project.SetBaseLayer(0, 1);
    UseTestModeRecord(project, u"Pictures", [](_DISPMODE& m) { m.BkPicture = 1; });
    RecordingDev dev;
    const HxRotRect view(50, 50, 100, 100);
    const _FRECT page(0, 0, 100, 100);
    KvtAuxPaint paint;
    const double turn = c.mapTurn * std::numbers::pi / 180;
    ASSERT_TRUE(paint.Attach(&dev, &project, &view, &page, &page, turn, 72, c.scale, 0.0));
    std::vector<_KvtPaintDrawOrder> order(1);
    order[0].ID = 901;
    paint.SetDrawOrder(order);
    paint.Paint();
    const RecordedCall* fill = nullptr;
    for (const auto& call : dev.calls)
      if (call.op == "fill") fill = &call;
    if (c.side == 0) {
      EXPECT_EQ(fill, nullptr);
      continue;
    }
    ASSERT_NE(fill, nullptr);
    ASSERT_GE(fill->pts.size(), 4u);
    double side = 0;
    EXPECT_NEAR(SquareTurnOff(*fill, c.turn, side), 0, 1.0);
    EXPECT_NEAR(side, c.side, 0.1);
    // The project's pattern is turned on a copy: its own symbol stays as stored.
    const _PNTPAT* stored = RenderParams::FindPntPat(project.GetRenderParams(), 321, 1);
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->Image.Size(), pattern.Image.Size());
    EXPECT_EQ(std::memcmp(stored->Image.Data(), pattern.Image.Data(), pattern.Image.Size()), 0);
  }
}
