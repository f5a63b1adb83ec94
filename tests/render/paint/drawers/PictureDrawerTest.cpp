// Picture elements on the map: which pictures a level draws, their order,
// the switches that hide them, and the codes handed to the image drawing.
#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <vector>

#include "../PaintFixture.h"
#include "PictureTestLayers.h"
#include "image/KvtImage.h"
#include "print/KvtPicture.h"
#include "render/paint/drawers/FurnitureDrawers.h"
#include "render/paint/drawers/PictureDrawer.h"
#include "util/HxConf.h"

namespace {

constexpr COLORREF kPdRed = RGB(255, 0, 0), kPdBlue = RGB(0, 0, 255), kPdWhite = RGB(255, 255, 255);

KvtLayer* LocalLayer() { return NewPictureTestLayer(); }

// An image picture of one colour over the square of the given centre and side.
KvtPicture* ColourPicture(COLORREF colour, double cx, double cy, double side, int level, int order) {
  auto* p = new KvtPicture;
  auto image = std::make_unique<KvtImage>();
  KvtImage::CreateEx(image.get(), 8, 8, 24, 0, nullptr, 1, colour);
  p->SetImage(std::move(image), kPicReleaseOld);
  p->SetCoordType(1);
  p->SetRotRect(HxRotRect(cx, cy, side, side));
  p->SetAngle(0);
  p->SetLevel(level);
  p->SetDrawOrder(order);
  return p;
}

class Pictures : public ::testing::Test {
protected:
  void SetUp() override {
    HxConfSetTarget(u"@None");
    layer = LocalLayer();
    project.AddLayer(layer);
    project.SetBaseLayer(0, 1);
    mode.BkPicture = 1;
    RegisterFurnitureDrawers(painter.Drawers());
  }
  // The whole layer on a 100 x 100 picture.
  void Paint(int level) {
    picture = std::make_unique<PaintPicture>(100, 100);
    const HxRotRect view(500, 500, 1000, 1000);
    const _FRECT device(0, 0, 100, 100);
    const double scale = 1000 / (100 / 96.0 * 0.0254);
    ASSERT_EQ(painter.Attach(picture->Canvas(), &project, &view, &device, &device, 0.0, 96, scale), 1);
    painter.UpdateTransform();
    painter.BeginLayer(layer);
    painter.SetDispMode(&mode);
    PaintDrawArgs args = painter.MakeDrawArgs();
    args.arg = level;
    painter.Drawers().Run(PaintOp::kPictures, args);
  }
  COLORREF Centre() const { return picture->Pixel(50, 50); }

  KvtMgr project{1};
  KvtLayer* layer = nullptr;
  PaintDispMode mode;
  KvtPaint painter;
  std::unique_ptr<PaintPicture> picture;
};

TEST_F(Pictures, EachLevelDrawsOnlyItsOwnPictures) {
  project.AddPicture(ColourPicture(kPdRed, 500, 500, 400, 2, 0));
  for (int level : {0, 1, 2, 3}) {
    Paint(level);
    EXPECT_EQ(Centre(), level == 2 ? kPdRed : kPdWhite) << level;
  }
  for (int level : {4, -1}) {
    KvtPicture* p = ColourPicture(kPdRed, 500, 500, 400, level, 0);
    project.AddPicture(p);
    for (int arg : {0, 1, 2, 3}) EXPECT_EQ(CollectPicturesOfLevel(painter, arg).size(), arg == 2 ? 1u : 0u);
    project.RemovePicture(p->GetId(), 0, 1);
  }
}

TEST_F(Pictures, BkPictureOffDrawsNothing) {
  project.AddPicture(ColourPicture(kPdRed, 500, 500, 400, 0, 0));
  mode.BkPicture = 0;
  Paint(0);
  EXPECT_EQ(Centre(), kPdWhite);
}

TEST_F(Pictures, DrawOrderThenProjectIndex) {
  project.AddPicture(ColourPicture(kPdRed, 500, 500, 400, 0, 5));
  project.AddPicture(ColourPicture(kPdBlue, 500, 500, 400, 0, 1));
  Paint(0);
  EXPECT_EQ(Centre(), kPdRed);  // order 1 first, 5 over it

  // Equal orders: the higher project index is drawn first, the lower on top.
  KvtMgr second{1};
  second.AddLayer(LocalLayer());
  second.SetBaseLayer(0, 1);
  std::vector<KvtPicture*> added;
  for (int i = 0; i < 8; ++i) {
    added.push_back(ColourPicture(i == 3 ? kPdRed : kPdBlue, 500, 500, 400, 1, 0));
    second.AddPicture(added.back());
  }
  const HxRotRect view(500, 500, 1000, 1000);
  const _FRECT device(0, 0, 100, 100);
  PaintPicture pic(100, 100);
  ASSERT_EQ(painter.Attach(pic.Canvas(), &second, &view, &device, &device, 0.0, 96, 39370), 1);
  painter.UpdateTransform();
  const std::vector<KvtPicture*> order = CollectPicturesOfLevel(painter, 1);
  ASSERT_EQ(order.size(), 8u);
  EXPECT_EQ(order.front(), added[7]);
  EXPECT_EQ(order.back(), added[0]);
}

TEST_F(Pictures, HiddenPicturesAreNotDrawn) {
  KvtPicture* hidden = ColourPicture(kPdRed, 500, 500, 400, 0, 0);
  hidden->SetStatus(0);
  project.AddPicture(hidden);
  KvtPicture* outOfRange = ColourPicture(kPdRed, 500, 500, 400, 0, 0);
  ScaleDispControl range;
  range.Ctrl = 1;
  range.MinDenomi = 1000;  // shown only at 1:1000 and larger
  outOfRange->SetScaleDispControl(range);
  project.AddPicture(outOfRange);
  KvtPicture* flat = ColourPicture(kPdRed, 500, 500, 400, 0, 0);
  flat->SetRotRect(HxRotRect(500, 500, 400, 0));
  project.AddPicture(flat);
  Paint(0);
  EXPECT_EQ(Centre(), kPdWhite);
  EXPECT_TRUE(CollectPicturesOfLevel(painter, 0).empty());
}

TEST_F(Pictures, CancelledPaintDrawsNothing) {
  project.AddPicture(ColourPicture(kPdRed, 500, 500, 400, 0, 0));
  picture = std::make_unique<PaintPicture>(100, 100);
  const HxRotRect view(500, 500, 1000, 1000);
  const _FRECT device(0, 0, 100, 100);
  ASSERT_EQ(painter.Attach(picture->Canvas(), &project, &view, &device, &device, 0.0, 96, 39370), 1);
  painter.UpdateTransform();
  painter.SetDispMode(&mode);
  painter.Cancel();
  DrawPicturesOfKind(painter, 0);
  EXPECT_EQ(Centre(), kPdWhite);
}

TEST_F(Pictures, OverPrintBracketClipsEachPicture) {
  project.AddPicture(ColourPicture(kPdRed, 300, 300, 200, 0, 0));
  std::vector<int> kinds;
  painter.Drawers().Register(PaintOp::kBeginKind, [&](const PaintDrawArgs& a) { kinds.push_back(a.arg); });
  // The bracket's end fills the whole device: only the picture's footprint takes it.
  painter.Drawers().Register(PaintOp::kEndKind, [&](const PaintDrawArgs& a) {
    kinds.push_back(-a.arg);
    HBRUSH blue = CreateSolidBrush(kPdBlue);
    RECT all{0, 0, 100, 100};
    FillRect(a.canvas.Dc(), &all, blue);
    DeleteObject(blue);
  });
  Paint(0);
  EXPECT_EQ(kinds, (std::vector<int>{5, -5}));
  EXPECT_EQ(picture->Pixel(30, 70), kPdBlue);  // inside the picture
  EXPECT_EQ(picture->Pixel(80, 20), kPdWhite);  // outside it
  // The painter's own clip is back afterwards.
  HBRUSH blue = CreateSolidBrush(kPdBlue);
  RECT all{0, 0, 100, 100};
  FillRect(picture->dc, &all, blue);
  DeleteObject(blue);
  EXPECT_EQ(picture->Pixel(80, 20), kPdBlue);
}

TEST_F(Pictures, CancelDuringTheThirdOfFivePictures) {
  // Five pictures side by side, drawn in order; the paint is cancelled as the third begins.
  for (int i = 0; i < 5; ++i) project.AddPicture(ColourPicture(kPdRed, 100 + 200 * i, 500, 100, 0, i));
  int begun = 0;
  painter.Drawers().Register(PaintOp::kBeginKind, [&](const PaintDrawArgs& a) {
    if (++begun == 3) a.painter.Cancel();
  });
  Paint(0);
  EXPECT_EQ(begun, 3);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(picture->Pixel(10 + 20 * i, 50), i < 2 ? kPdRed : kPdWhite) << i;
}

// An image picture, red in its left half and blue in its right half.
KvtPicture* HalvesPicture(const HxRotRect& extent, double angle) {
  auto* p = new KvtPicture;
  auto image = std::make_unique<KvtImage>();
  KvtImage::CreateEx(image.get(), 8, 8, 24, 0, nullptr, 1, kPdWhite);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) image->SetPixel(x, y, x < 4 ? 0x0000FF : 0xFF0000);  // b, g, r
  p->SetImage(std::move(image), kPicReleaseOld);
  p->SetCoordType(1);
  p->SetRotRect(extent);
  p->SetAngle(angle);
  return p;
}

// The picture's own angle turns its content as a frame turned by that angle
// does (the rotated frame of GetRotatedCoordBlock), a quarter turn and an
// oblique one; the unturned picture keeps red on the left.
TEST_F(Pictures, OwnAngleTurnsTheContentAsTheRotatedFrame) {
  const int probes[][2] = {{30, 50}, {70, 50}, {50, 30}, {50, 70}, {38, 38}, {62, 62}, {38, 62}, {62, 38}};
  auto paintOne = [&](KvtPicture* p) {
    project.AddPicture(p);
    Paint(0);
    std::vector<COLORREF> seen;
    for (const auto& q : probes) seen.push_back(picture->Pixel(q[0], q[1]));
    project.RemovePicture(0, 1, 1);
    return seen;
  };
  const HxRotRect square(500, 500, 500, 500);
  const std::vector<COLORREF> upright = paintOne(HalvesPicture(square, 0));
  EXPECT_EQ(upright[0], kPdRed);
  EXPECT_EQ(upright[1], kPdBlue);
  for (double angle : {std::numbers::pi / 2, 0.6}) {
    SCOPED_TRACE(angle);
    KvtPicture* own = HalvesPicture(square, angle);
    _COORDINFO turnedBlock{};
    own->GetRotatedCoordBlock(&turnedBlock);
    const std::vector<COLORREF> byAngle = paintOne(own);
    auto* framed = HalvesPicture(square, 0);
    framed->SetCoordBlock(turnedBlock);
    HxRotRect r;
    ASSERT_TRUE(framed->GetRotRect(r));
    EXPECT_NEAR(r.angle, angle, 1e-12);
    const std::vector<COLORREF> byFrame = paintOne(framed);
    EXPECT_EQ(byAngle, byFrame);
    EXPECT_NE(byAngle, upright);
  }
  // A quarter turn counter-clockwise puts the left (red) half at the bottom.
  const std::vector<COLORREF> quarter = paintOne(HalvesPicture(square, std::numbers::pi / 2));
  EXPECT_EQ(quarter[3], kPdRed);
  EXPECT_EQ(quarter[2], kPdBlue);
}

TEST(PictureCodes, TransparencyAndImageFlags) {
  struct Case {
    int transparent;
    unsigned ex;
    int code;
  } cases[] = {{1, 5, 0xC5}, {0, 5, 0}, {3, 0, 3}, {1, 0x3F, 0xFF}};
  for (const Case& c : cases) {
    KvtPicture p;
    p.SetTransparent(c.transparent);
    p.SetTransparentEx(c.ex);
    EXPECT_EQ(PictureTransparencyCode(p), c.code) << c.transparent << " " << c.ex;
  }
  KvtPicture p;
  EXPECT_EQ(PictureImageFlags(p, 0), 0x100);
  p.SetStatus(2);
  EXPECT_EQ(PictureImageFlags(p, 1), 0x1300);
}

}  // namespace

namespace {

TEST(PictureCodes, CompassFitsTheSmallerAxis) {
  // 40 x 20 mm on paper at 1:1000 with a 10 x 10 symbol: the height limits it to 2.
  EXPECT_DOUBLE_EQ(CompassFitScale(40, 20, 1000, _FRECT(0, 0, 10, 10)), 2.0);
  EXPECT_DOUBLE_EQ(CompassFitScale(40, 20, 1000, _FRECT(0, 0, 0, 10)), 0.0);  // no width: nothing drawn
  EXPECT_DOUBLE_EQ(CompassFitScale(40, 20, 0, _FRECT(0, 0, 10, 10)), 0.0);
}

}  // namespace

#include <proj.h>

#include "tests/coord/PlaneZoneFrame.h"

namespace {

// The meridian convergence of plane-rectangular zone IX against PROJ's factors.
TEST(PictureCodes, CompassConvergenceAgreesWithProj) {
  PJ_CONTEXT* ctx = proj_context_create();
  PJ* tm = proj_create(ctx, "+proj=tmerc +lat_0=36 +lon_0=139.8333333333333 +k=0.9999 +x_0=0 +y_0=0 +ellps=GRS80");
  ASSERT_NE(tm, nullptr);
  CoordInfo frame;
  SetPlaneZoneFrame(frame, 9);
  for (const auto& [lon, lat] : {std::pair{139.5, 35.5}, std::pair{140.6, 36.4}, std::pair{139.8333333333, 35.0}}) {
    const PJ_COORD geo = proj_coord(proj_torad(lon), proj_torad(lat), 0, 0);
    const PJ_COORD plane = proj_trans(tm, PJ_FWD, geo);
    const PJ_FACTORS f = proj_factors(tm, geo);
    // Our map x is the easting and y the northing.
    const double ours = CompassConvergence(frame, _FPOINT(plane.enu.e, plane.enu.n));
    EXPECT_NEAR(ours, f.meridian_convergence, 1e-7) << lon << " " << lat;
  }
  // Frames in degrees have none.
  frame.SetCoordType(2);
  EXPECT_EQ(CompassConvergence(frame, _FPOINT(139.5, 35.5)), 0.0);
  proj_destroy(tm);
  proj_context_destroy(ctx);
}

}  // namespace
