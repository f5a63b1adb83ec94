/*
 * Checks how a map view in degrees is fitted to the proportions of a window or to a paper size and
 * scale. FitAspect and its variants reshape a rectangle and return how closely the target
 * proportions were reached, 1 meaning fully. FitPaper takes view size, paper size in millimetres
 * and scale denominator by reference, and the mode decides which of them may change.
 * WebMercatorXform measures in Web Mercator, while MapViewTransform measures with the frame it is
 * given.
 */
#include "coord/CoordInfo.h"
#include "coord/MapViewTransform.h"
#include "coord/WebMercator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Proportions and centres are compared after projection, because Mercator stretches latitude and
// equal degrees are not equal lengths on the screen.
_FRECT Projected(const WebMercatorXform& xf, const _FRECT& degrees) {
  _FRECT p;
  xf.ProjectRect(degrees, p);
  return p;
}

}  // namespace

TEST(MapViewFit, scaleDenominatorTable) {
  const struct {
    double width, paper, lat, scale;
  } cases[] = {
      {1.0, 100.0, 0.0, 1113194.9079327357}, {1.0, 100.0, 60.0, 556597.45396636785}, {0.0, 100.0, 0.0, 0.0},
      {1.0, 0.0, 0.0, 0.0},                  {-1.0, 100.0, 0.0, 0.0},                {1.0, -5.0, 0.0, 0.0},
  };
  // One degree at the equator is 111319.49 m; on 100 mm of paper that is 1:1113194.9. At latitude
  // 60 the cosine halves it. A width or paper size that is not positive gives 0.
  for (const auto& c : cases) EXPECT_NEAR(WebMercatorScaleDenominator(c.width, c.paper, c.lat), c.scale, 1e-6);
}

TEST(MapViewFit, fitAspectReachesTargetProportions) {
  WebMercatorXform xf;
  const _FRECT view(139.0, 35.0, 141.0, 36.0);
  const _FRECT target(0, 0, 800, 600);
  const _FRECT p = Projected(xf, view);
  for (int mode : {0, 1, 2}) {
    _FRECT out;
    const double ratio = WebMercatorFitAspect(xf, view, target, out, mode);
    EXPECT_NEAR(ratio, 1.0, 1e-9) << mode;
    const _FRECT q = Projected(xf, out);
    EXPECT_NEAR(q.Width() / q.Height(), 800.0 / 600.0, 1e-9) << mode;
    EXPECT_NEAR(q.x1 + q.x2, p.x1 + p.x2, 1e-12) << mode;
    EXPECT_NEAR(q.y1 + q.y2, p.y1 + p.y2, 1e-12) << mode;
    if (mode == 1) {
      EXPECT_NEAR(q.Width(), p.Width(), 1e-12);
    } else if (mode == 2) {
      EXPECT_NEAR(q.Height(), p.Height(), 1e-12);
    }
  }
  // Mode 0 grows the rectangle so that it still holds the original one.
  _FRECT out;
  // The projected view is about 2 / 1.23 = 1.63 times as wide as high, more than the target's
  // 1.33, so mode 0 adds height here and keeps the width.
  WebMercatorFitAspect(xf, view, target, out, 0);
  const _FRECT q = Projected(xf, out);
  EXPECT_GE(q.Width(), p.Width() - 1e-12);
  EXPECT_GE(q.Height(), p.Height() - 1e-12);
}

TEST(MapViewFit, fitAspectAtKeepsTheGivenCentre) {
  WebMercatorXform xf;
  const _FPOINT centre(139.5, 35.2);
  _FRECT out;
  const double ratio =
      WebMercatorFitAspectAt(xf, _FRECT(139.0, 35.0, 141.0, 36.0), centre, _FRECT(0, 0, 600, 600), out, 0);
  EXPECT_NEAR(ratio, 1.0, 1e-3);
  double cx, cy;
  xf.Project(centre, &cx, &cy, nullptr);
  const _FRECT q = Projected(xf, out);
  EXPECT_NEAR((q.x1 + q.x2) / 2.0, cx, 1e-12);
  EXPECT_NEAR((q.y1 + q.y2) / 2.0, cy, 1e-12);
}

TEST(MapViewFit, fitAspectCutByTheLatitudeClampReportsTheError) {
  WebMercatorXform xf;
  _FRECT out;
  // Mode 1 keeps the 10 degree width, so the height would have to be ten times that. The latitude
  // limit cuts it short, and the ratio below 1 reports it.
  const double ratio = xf.FitAspect(_FRECT(0.0, 80.0, 10.0, 85.0), _FRECT(0, 0, 100, 1000), out, 1);
  EXPECT_LT(ratio, 1.0);
  EXPECT_LE(out.y2, kWebMercatorMaxLat);
  // A degenerate rectangle or target is handed back unchanged.
  EXPECT_EQ(xf.FitAspect(_FRECT(1, 1, 1, 2), _FRECT(0, 0, 10, 10), out, 0), 1.0);
  EXPECT_NEAR(out.x1, 1.0, 1e-12);
  EXPECT_NEAR(out.y2, 2.0, 1e-12);
}

TEST(MapViewFit, paperFromScaleInModeZero) {
  WebMercatorXform xf;
  const _FPOINT centre(139.7, 35.7);
  double w = 0.1, h = 0.05, pw = 420, ph = 297, scale = 25000;
  // The view is about 9040 m by 5566 m on the ground, or 361.6 mm by 222.6 mm at 1:25000. That
  // fits the sheet, so the paper shrinks to it and the view stays.
  ASSERT_EQ(xf.FitPaper(centre, w, h, pw, ph, scale, 0), 1);
  const double gw = 0.1 * M_PI / 180.0 * 6378137.0 * std::cos(35.7 * M_PI / 180.0);
  const double gh = 0.05 * M_PI / 180.0 * 6378137.0;
  EXPECT_NEAR(scale, 25000.0, 1e-6);
  EXPECT_NEAR(pw, gw * 1000.0 / 25000.0, 1e-9);
  EXPECT_NEAR(ph / pw, gh / gw, 1e-12);
  EXPECT_EQ(w, 0.1);

  // Too large for the paper at 1:5000: view and paper shrink together.
  w = 0.1, h = 0.05, pw = 420, ph = 297, scale = 5000;
  // At 1:5000 the view would need about 1808 mm by 1113 mm. The width is over by the larger
  // factor, 4.3, and both sides are divided by it, leaving 420 mm by about 259 mm.
  ASSERT_EQ(xf.FitPaper(centre, w, h, pw, ph, scale, 0), 1);
  EXPECT_NEAR(scale, 5000.0, 1e-6);
  EXPECT_LE(pw, 420.0 + 1e-9);
  EXPECT_LE(ph, 297.0 + 1e-9);
  EXPECT_TRUE(std::fabs(pw - 420.0) < 1e-9 || std::fabs(ph - 297.0) < 1e-9);
  EXPECT_NEAR(h / w, 0.5, 1e-12);
}

TEST(MapViewFit, viewToScaleInModeTwo) {
  WebMercatorXform xf;
  double w = 0.1, h = 0.05, pw = 420, ph = 297, scale = 10000;
  // Mode 2 keeps the paper width and changes the view: 420 mm at 1:10000 is 4200 m, about 0.046
  // degrees of longitude at this latitude. The scale handed back has to match the new view
  // exactly, even where it differs slightly from the one requested.
  ASSERT_EQ(xf.FitPaper(_FPOINT(139.7, 35.7), w, h, pw, ph, scale, 2), 1);
  EXPECT_NEAR(scale, 10000.0, 1.0);
  EXPECT_EQ(pw, 420.0);
  EXPECT_NEAR(h / w, 0.5, 1e-12);
  EXPECT_NEAR(WebMercatorScaleDenominator(w, pw, 35.7), scale, 1e-6);
}

TEST(MapViewFit, badInputsAreRefused) {
  WebMercatorXform xf;
  const _FPOINT c(0, 0);
  const struct {
    double w, h, pw, ph, scale;
    int mode;
  } cases[] = {{0, 1, 100, 100, 1000, 0},  {1, 1, 0, 100, 1000, 0},        {1, 1, 100, 100, 0, 0},
               {1, 1, 100, 100, -1, 2},    {1, NAN, 100, 100, 1000, 0},    {1, 1, 100, -3, 1000, 1}};
  // Copied by value because FitPaper needs arguments it can change and the table is const. The NaN
  // row matters since every ordered comparison with NaN is false, so a plain "<= 0" test would let
  // it through.
  for (auto k : cases) EXPECT_EQ(xf.FitPaper(c, k.w, k.h, k.pw, k.ph, k.scale, k.mode), 0);
  MapViewTransform t;
  double w = 1, h = 1, pw = 100, ph = 100, s = 1000;
  EXPECT_EQ(t.FitPaper(nullptr, c, w, h, pw, ph, s, 0), 0);
}

TEST(MapViewFit, frameVariantMeasuresWithTheFrame) {
  CoordInfo plane;
  plane.SetCoordType(1);
  plane.Update();
  MapViewTransform t;
  double w = 1000, h = 500, pw = 400, ph = 300, scale = 2500;
  // On a plane frame the view is in metres: 1000 m and 500 m at 1:2500 give 400 mm and 200 mm.
  ASSERT_EQ(t.FitPaper(&plane, _FPOINT(0, 0), w, h, pw, ph, scale, 0), 1);
  EXPECT_NEAR(pw, 400.0, 1e-9);
  EXPECT_NEAR(ph, 200.0, 1e-9);
  EXPECT_NEAR(scale, 2500.0, 1e-9);
  // Other modes keep the view and give its scale on the paper width.
  w = 1000, h = 500, pw = 200, ph = 200, scale = 0;
  // The scale is purely an output in this mode, so 0 is accepted: 1000 m on 200 mm gives 1:5000,
  // and 500 m then takes 100 mm of height.
  ASSERT_EQ(t.FitPaper(&plane, _FPOINT(0, 0), w, h, pw, ph, scale, 1), 1);
  EXPECT_NEAR(scale, 5000.0, 1e-9);
  EXPECT_NEAR(ph, 100.0, 1e-9);
}
