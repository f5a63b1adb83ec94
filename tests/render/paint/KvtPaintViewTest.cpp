#include <gtest/gtest.h>

#include <cmath>

#include "PaintFixture.h"
#include "style/ScaleDispControl.h"
#include "util/HxConf.h"

namespace {
class PainterView : public ::testing::Test {
protected:
  void SetUp() override {
    HxConfSetTarget(u"@None");
    ASSERT_EQ(AttachUnitView(painter, picture, data.project), 1);
    painter.UpdateTransform();
  }
  PaintPicture picture;
  PaintProject data{1};
  RecordingPainter painter;
};
}  // namespace

TEST_F(PainterView, MapToViewRoundsHalfAwayFromZero) {
  int x = 0, y = 0;
  painter.MapToView(_FPOINT(-2.5, 50), &x, &y);
  EXPECT_EQ(x, -3);
  painter.MapToView(_FPOINT(2.5, 50), &x, &y);
  EXPECT_EQ(x, 3);
  painter.MapToView(_FPOINT(10, 90), &x, &y);
  EXPECT_EQ(y, 10);  // world y grows upwards
}

TEST_F(PainterView, ScaleRangeCountsTheRoundedScaleAsInside) {
  const struct { double scale; float minDenomi, maxDenomi; int check, expected, ctrl = 1; } cases[] = {
      {25000, 25000, 0, 1, 1}, {25001, 25000, 0, 1, 0}, {25000.4, 25000, 0, 1, 1}, {30000, 0, 0, 1, 1},
      {1000, 0, 5000, 1, 0},   {25001, 25000, 0, 0, 1}, {12345, 25000, 5000, 1, 1}, {30000, 25000, 5000, 1, 0},
      {4000, 25000, 5000, 1, 0}, {12345, -1, -1, 1, 1},
      {30000, 25000, 5000, 1, 1, 0}};  // without Ctrl the bounds are not read
  for (const auto& c : cases) {
    RecordingPainter p;
    AttachUnitView(p, picture, data.project, c.scale);
    p.View().SetCheckScale(c.check);
    ScaleDispControl rec;
    rec.Ctrl = c.ctrl;
    rec.MinDenomi = c.minDenomi;
    rec.MaxDenomi = c.maxDenomi;
    EXPECT_EQ(p.IsScaleVisible(&rec), c.expected) << c.scale;
  }
}

TEST_F(PainterView, FixedSymbolWidthsInDevicePixels) {
  painter.m_bSymFixWidth = 1;
  painter.m_fSymWidthFactor = 1.0;
  EXPECT_EQ(painter.SymbolScaleFactor(0.1), 1);
  EXPECT_EQ(painter.SymbolScaleFactor(1.0), 4);
}

TEST_F(PainterView, MapBoundSymbolWidthsFollowTheReferenceScale) {
  // The layer is at 1:25000 and the view shows one map unit a pixel: 1 mm on
  // the sheet is 25 px. A reference scale draws the millimetre as it would
  // stand on a sheet at that scale (reference / frame scale times the size).
  painter.BeginLayer(data.layers[0]);
  const struct { double ref, mm, factor; int px; } cases[] = {
      {0, 1.0, 1.0, 25},        // no reference: the frame's own scale
      {10000, 1.0, 1.0, 10},    // a larger map scale: thinner (25000 / 10000 would give 63)
      {50000, 1.0, 1.0, 50},    // a smaller one: wider (12.5 the other way round)
      {10000, 0.25, 1.0, 3},    // 2.5 px rounds up
      {10000, 1.0, 0.5, 5},     // the size factor applies before the scale
      {10000, 0.02, 1.0, 1},    // at least one pixel
  };
  for (const auto& c : cases) {
    painter.SetRefScale(c.ref);
    painter.m_fSymWidthFactor = c.factor;
    EXPECT_EQ(painter.SymbolScaleFactor(c.mm), c.px) << c.ref << " " << c.mm;
  }
}

TEST_F(PainterView, ClipCornersAreMarkedWhenTheViewIsRotated) {
  EXPECT_EQ(painter.View().MapClipCorners()[0].z, 0.0);
  EXPECT_NEAR(painter.GetMapClip().x1, 0, 1e-9);
  EXPECT_NEAR(painter.GetMapClip().y2, 100, 1e-9);
  RecordingPainter rotated;
  const HxRotRect view(50, 50, 100, 100);
  const _FRECT device(0, 0, 100, 100);
  rotated.Attach(picture.Canvas(), &data.project, &view, &device, &device, 30 * M_PI / 180, 96, 25000);
  rotated.UpdateTransform();
  EXPECT_EQ(rotated.View().MapClipCorners()[0].z, 1.0);
  EXPECT_EQ(rotated.View().MapClipCorners()[4].x, rotated.View().MapClipCorners()[0].x);
}

TEST_F(PainterView, ProjectedImagePartIsTheClippedImage) {
  const _FPOINT inside[4] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
  const _FRECT img(0, 0, 200, 200);
  _FRECT out;
  double scale = 0;
  ASSERT_EQ(painter.GetProjectedRect(inside, img, out, &scale), 1);
  EXPECT_NEAR(out.x2, 200, 1e-6);
  EXPECT_NEAR(scale, std::sqrt(2.0) / 2, 1e-9);  // the diagonal: 141.4 px for 200 image px
  const _FPOINT outside[4] = {{300, 300}, {300, 400}, {400, 400}, {400, 300}};
  EXPECT_EQ(painter.GetProjectedRect(outside, img, out, nullptr), 0);
  EXPECT_EQ(painter.GetProjectedBounds(HxRotRect(350, 350, 100, 100), 0, 0.0, img, out, nullptr), 0);
  EXPECT_EQ(painter.GetProjectedBounds(HxRotRect(50, 50, 100, 100), 0, 0.0, img, out, nullptr), 1);
}

TEST_F(PainterView, PaperFrameKeepsItsOwnExtent) {
  CoordInfo paper;
  paper.SetCoordType(3);
  paper.SetBounds(_FRECT(10, 20, 30, 60));
  HxRotRect expected, out;
  paper.GetRotRect(expected);
  _FPOINT c[4];
  ASSERT_EQ(painter.ConvertLayerCoords(&paper, out, c), 1);
  EXPECT_EQ(out.cx, expected.cx);
  EXPECT_EQ(out.width, expected.width);
  EXPECT_EQ(painter.ConvertLayerCoords(nullptr, out, c), 0);
}

TEST_F(PainterView, LengthsBetweenDeviceAndWorld) {
  EXPECT_NEAR(painter.ViewLenToMap(10, 1), 10, 1e-9);
  EXPECT_NEAR(painter.MapLenToView(10, 0), 10, 1e-9);
}
