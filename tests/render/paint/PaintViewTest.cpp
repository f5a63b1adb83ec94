/*
 * Tests the view a painter builds on attaching, as a value of its own: copying, mapping both ways,
 * rounding the scale, and agreeing pixel for pixel with the device paths. Except for the scale
 * test, which sets up a bare view, the tests take theirs from a painter that lives only inside the
 * helper. They compare numbers alone; the picture is there to supply a canvas to attach to.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "PaintFixture.h"
#include "render/paint/PaintDevicePath.h"
#include "render/paint/PaintView.h"
#include "util/HxConf.h"

namespace {
// A painter's view of (0, 0)-(100, 100) on 100 x 100 pixels, turned by degrees.
PaintView AttachedView(PaintPicture& picture, KvtMgr& project, double degrees) {
  RecordingPainter painter;
  const HxRotRect view(50, 50, 100, 100);
  const _FRECT device(0, 0, 100, 100);
  painter.Attach(picture.Canvas(), &project, &view, &device, &device, degrees * std::numbers::pi / 180, 96, 25000);
  painter.UpdateTransform();
  // Returned by value, since the painter ends here and the view has to outlive it.
  return painter.View();
}
}  // namespace

TEST(PaintViewValue, ACopyKeepsItsTransformsWhenTheOriginalChanges) {
  HxConfSetTarget(u"@None");
  PaintPicture picture;
  PaintProject data{1};
  PaintView plain = AttachedView(picture, data.project, 0);
  const PaintView kept = plain;
  plain = AttachedView(picture, data.project, 90);
  _FPOINT d;
  // Map y grows upwards and device y downwards, so at one unit per pixel (10, 90) lands on (10,
  // 100 - 90) = (10, 10).
  kept.MapToViewF(_FPOINT(10, 90), d);
  EXPECT_NEAR(d.x, 10, 1e-9);
  EXPECT_NEAR(d.y, 10, 1e-9);
  plain.MapToViewF(_FPOINT(10, 90), d);
  // A quarter turn about (50, 50) takes the offset (-40, 40) to (40, 40) or (-40, -40), so one
  // device coordinate is still 10; only both together would mean an unturned view.
  EXPECT_FALSE(std::fabs(d.x - 10) < 1e-6 && std::fabs(d.y - 10) < 1e-6);  // the turned view maps elsewhere
  // The layer transform of the copy goes back to its own base frame.
  PaintView again = kept;
  again.ResetToBase().WorldToDevice(_FPOINT(10, 90), &d.x, &d.y, &d.z);
  EXPECT_NEAR(d.x, 10, 1e-9);
  EXPECT_NEAR(d.y, 10, 1e-9);
}

TEST(PaintViewValue, DeviceAndWorldRoundTrip) {
  HxConfSetTarget(u"@None");
  PaintPicture picture;
  PaintProject data{1};
  for (double degrees : {0.0, 30.0, 90.0, 215.0}) {
    const PaintView view = AttachedView(picture, data.project, degrees);
    for (const _FPOINT world : {_FPOINT(0, 0), _FPOINT(50, 50), _FPOINT(12.5, 87.25)}) {
      _FPOINT device, back;
      view.MapToViewF(world, device);
      view.ViewToMap(device, back);
      EXPECT_NEAR(back.x, world.x, 1e-9) << degrees;
      EXPECT_NEAR(back.y, world.y, 1e-9) << degrees;
    }
    EXPECT_NEAR(view.MapLenToView(view.ViewLenToMap(7, 1), 1), 7, 1e-9) << degrees;
  }
}

TEST(PaintViewValue, ScaleSetsTheRoundedRangeScaleControlsAreTestedAgainst) {
  // The large scales round to whole numbers, 2.34 keeps one decimal and 0.5 stays as it is.
  const struct { double scale, lo, hi; } cases[] = {
      {25000.4, 25000, 25000}, {12.34, 12, 12}, {2.34, 2.3, 2.3}, {0.5, 0.5, 0.5}};
  for (const auto& c : cases) {
    PaintView view;
    view.SetScale(c.scale);
    EXPECT_EQ(view.ScaleDenomi(), c.scale);
    EXPECT_EQ(view.ScaleDenomiView(), c.scale);
    EXPECT_NEAR(view.ScaleLo(), c.lo, 2e-6) << c.scale;
    EXPECT_NEAR(view.ScaleHi(), c.hi, 2e-6) << c.scale;
    // Both ends lie within the tolerance of the same rounded value, yet the range must not be
    // empty.
    EXPECT_LT(view.ScaleLo(), view.ScaleHi());
  }
}

// The device paths' mapping of a view takes its affine transform in place
// of the call through the view: every point lands on the pixel the view's
// own DevicePoint gives, plain and turned, halves and far points included.
TEST(PaintViewValue, DevicePathsMapPointsAsTheViewDoes) {
  HxConfSetTarget(u"@None");
  PaintPicture picture;
  PaintProject data{1};
  // The fixed seed gives the same points on every run.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> coordinate(-150, 250);
  for (double degrees : {0.0, 30.0, 90.0, 215.0}) {
    const PaintView view = AttachedView(picture, data.project, degrees);
    const DeviceMapping mapping = PaintViewMapping(view);
    // Without the affine transform the mapping would not take the shortcut, and the comparison
    // below would prove nothing about it.
    EXPECT_TRUE(mapping.affine != nullptr) << degrees;
    for (int i = 0; i < 2000; ++i) {
      // Every fourth point has both coordinates on a half, where the unturned view falls between
      // two pixels and a different rounding would show.
      const _FPOINT world = i % 4 == 0 ? _FPOINT(std::round(coordinate(rng)) + 0.5, std::round(coordinate(rng)) + 0.5)
                                       : _FPOINT(coordinate(rng), coordinate(rng));
      const POINT ours = mapping(world), views = view.DevicePoint(world);
      ASSERT_EQ(ours.x, views.x) << degrees << ": " << world.x << "," << world.y;
      ASSERT_EQ(ours.y, views.y) << degrees << ": " << world.x << "," << world.y;
    }
  }
}
