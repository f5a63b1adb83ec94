// Grid axis labels: texts, thinning, the fitted font, edge anchors, label
// boxes and their collisions, and labels on a painted graticule.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../PaintFixture.h"
#include "draw/GdiCanvas.h"
#include "tests/util/PictureDigest.h"
#include "render/paint/drawers/GridAxis.h"
#include "render/paint/drawers/MarkDrawer.h"
#include "tests/util/HxTestDir.h"
#include "util/HxConf.h"

namespace {
std::vector<GridTick> Ticks(double from, double step, int n) {
  std::vector<GridTick> t(n);
  for (int i = 0; i < n; ++i) t[i].value = from + i * step;
  return t;
}
}  // namespace

TEST(GridAxis, LabelTexts) {
  const struct {
    int kind;
    double value, step;
    bool across, ofX;
    const char16_t* text;
  } cases[] = {
      {kAxisDegrees, 135.5, 0.5, false, true, u"135:30"},
      {kAxisDegrees, 134, 2, false, true, u"134"},
      {kAxisDegrees, 136, 2, false, true, u"136"},
      {kAxisDegrees, 135.25, 15.0 / 3600, false, true, u"135:15:00"},
      {kAxisDegrees, -0.5, 0.5, true, true, u"W0:30"},
      {kAxisDegrees, 1, 1, true, true, u"E1"},
      {kAxisDegrees, -10, 5, true, false, u"S10"},
      {kAxisDegrees, 190, 10, false, true, u"170"},  // normalised: 170 W without a letter
      {kAxisPlane, -36000, 2000, false, false, u"-36,000"},
      {kAxisPlane, 250.5, 0.5, false, false, u"250.5"},
      {kAxisUtm, 388000, 1000, false, true, u"388,000"},
      {kAxisPaper, 12.25, 0.0001, false, true, u"12.250"},
      {9, 1, 1, false, true, u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GridLabelText(c.kind, c.value, c.step, c.across, c.ofX), c.text) << c.kind << " " << c.value;
}

TEST(GridAxis, ThinningStrideByRoundNumbers) {
  // 25 lines of which two fall on multiples of ten spacings: every second one.
  EXPECT_EQ(GridLabelStride(Ticks(1, 1, 25), 1), 2);
  // 40 lines with four such lines: every one.
  EXPECT_EQ(GridLabelStride(Ticks(1, 1, 40), 1), 1);
  // Ten lines or fewer: every one.
  EXPECT_EQ(GridLabelStride(Ticks(1, 1, 10), 1), 1);
  // Spacings below 1 count in tenths.
  EXPECT_EQ(GridLabelStride(Ticks(0.1, 0.1, 25), 0.1), 2);
  // A line held as 0.30000000000000004 is 30 spacings of 0.1, a multiple of ten.
  EXPECT_EQ(GridLabelLevels({0.1 + 2 * 0.1}, 0.1).levels, std::vector<int>{1});
}

TEST(GridAxis, EdgeAnchorsAndRelocation) {
  const _FRECT dev(0, 0, 400, 300);
  const struct { int x, y, e, ax, ay, flags, relocated; } cases[] = {
      {2, 150, 0, 5, 150, 0x8000, 8},                // left edge
      {398, 150, 0, 395, 150, 0x4000 | 2, 10},       // right edge
      {200, 1, 0, 200, 4, 0x2000, 2},                // top edge
      {200, 299, 0, 200, 296, 0x1000 | 8, 10},       // bottom edge
      {2, 299, 0, 5, 296, 0x8000 | 0x1000 | 8, -1},  // bottom-left corner: never relocated
      {200, 150, 0, 200, 150, -1, -1},               // near no edge
      {2, 150, -900, 5, 150, 0x8000 | 8, 8},         // turned labels take the bottom
  };
  for (const auto& c : cases) {
    int flags = 0;
    const POINT p = EdgeLabelAnchor(POINT{c.x, c.y}, dev, &flags, 3, c.e);
    EXPECT_EQ(flags, c.flags) << c.x << " " << c.y;
    if (flags == -1) continue;
    EXPECT_EQ(p.x, c.ax) << c.x << " " << c.y;
    EXPECT_EQ(p.y, c.ay) << c.x << " " << c.y;
    EXPECT_EQ(RelocateLabelAlign(flags), c.relocated) << c.x << " " << c.y;
  }
}

TEST(GridAxis, LabelBoxCornersPerAlignment) {
  // A 20 x 10 text at (100, 50), upright.
  const struct { int flags; POINT c0, c2; } cases[] = {
      {0, {100, 50}, {120, 60}}, {2, {80, 50}, {100, 60}}, {8, {100, 40}, {120, 50}}, {10, {80, 40}, {100, 50}}};
  for (const auto& c : cases) {
    POINT q[4];
    LabelBoxCorners(POINT{100, 50}, SIZE{20, 10}, c.flags, 0, q);
    EXPECT_EQ(q[0].x, c.c0.x) << c.flags;
    EXPECT_EQ(q[0].y, c.c0.y) << c.flags;
    EXPECT_EQ(q[2].x, c.c2.x) << c.flags;
    EXPECT_EQ(q[2].y, c.c2.y) << c.flags;
    EXPECT_EQ(q[1].x - q[0].x, 20);
    EXPECT_EQ(q[3].y - q[0].y, 10);
  }
  // Turned a quarter (escapement 900): the box runs upwards from the anchor.
  POINT q[4];
  LabelBoxCorners(POINT{100, 50}, SIZE{20, 10}, 0, 900, q);
  EXPECT_EQ(q[1].x, 100);
  EXPECT_EQ(q[1].y, 30);
  EXPECT_EQ(q[3].x, 110);
}

TEST(GridAxis, BoxesThatTouchOrCrossCollide) {
  std::vector<GridLabelBox> placed;
  RememberLabelBox(placed, POINT{100, 50}, SIZE{20, 10}, 0, 0);
  EXPECT_TRUE(LabelBoxCollides(placed, POINT{110, 55}, SIZE{20, 10}, 0, 0));
  EXPECT_TRUE(LabelBoxCollides(placed, POINT{120, 50}, SIZE{20, 10}, 0, 0));  // touching
  EXPECT_FALSE(LabelBoxCollides(placed, POINT{130, 50}, SIZE{20, 10}, 0, 0));
  EXPECT_FALSE(LabelBoxCollides(placed, POINT{105, 52}, SIZE{5, 3}, 0, 0));  // wholly inside
  const int a[2] = {0, 0}, b[2] = {3, 4};
  EXPECT_EQ(PointDistanceI(a, b), 5);
}

TEST(GridAxis, TheFittedFontGivesUpBelowSeven) {
  PaintPicture picture(100, 100);
  GdiCanvas canvas(picture.dc);
  LOGFONTW got{};
  ASSERT_TRUE(FitLabelFont(canvas, -16, 400, u"135:30", 0, got));
  EXPECT_EQ(got.lfHeight, -16);  // fits as it is
  EXPECT_EQ(got.lfWeight, 800);
  ASSERT_TRUE(FitLabelFont(canvas, -16, 400, u"135:30", 1, got));
  EXPECT_EQ(got.lfHeight, -11);  // 0.7 of 16
  // A long text along a short line would need a font below 7 units.
  EXPECT_FALSE(FitLabelFont(canvas, -16, 20, u"E139:45:30 and much more", 0, got));
}

TEST(GridAxis, LongLinesGetLabelsAndShortOnesNone) {
  HxConfSetTarget(u"@None");
  PaintPicture picture(400, 300);
  PaintProject data(1);
  KvtPaint painter;
  const HxRotRect view(200, 150, 400, 300);
  const _FRECT device(0, 0, 400, 300);
  ASSERT_EQ(painter.Attach(picture.Canvas(), &data.project, &view, &device, &device, 0.0, 96, 25000), 1);
  auto inked = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += picture.Pixel(x, y) != 0xFFFFFFu;
    return n;
  };
  // A vertical line from the top edge to the bottom edge (300 pixels, over 3 cm)
  // and one only 100 pixels long (under 3 cm at 96 dpi: 113 pixels).
  std::vector<GridTick> ticks(2);
  ticks[0].first = _LPOINT(_FPOINT(100, 0, 0)), ticks[0].second = _LPOINT(_FPOINT(100, 299, 0)), ticks[0].value = 2000;
  ticks[1].first = _LPOINT(_FPOINT(300, 0, 0)), ticks[1].second = _LPOINT(_FPOINT(300, 100, 0)), ticks[1].value = 4000;
  std::vector<GridLabelBox> placed;
  SetTextColor(picture.dc, 0);
  DrawGridAxis(painter.MakeDrawArgs(), ticks, placed, kAxisPlane, 2000, kAxisLinesOfX, 0);
  // Only the first of the even pass: labels at its top and bottom ends.
  EXPECT_EQ(placed.size(), 2u);
  EXPECT_GT(inked(100, 0, 160, 30), 0);
  EXPECT_GT(inked(100, 270, 160, 300), 0);
  EXPECT_EQ(inked(250, 0, 400, 300), 0);
  cairo_surface_t* surface = picture.bm->LockSurface();
  CheckPictureIdentity("drawers", "grid-axis-labels", surface);
  picture.bm->UnlockSurface(surface);
  // The odd pass labels the second line, which is too short.
  DrawGridAxis(painter.MakeDrawArgs(), ticks, placed, kAxisPlane, 2000, kAxisLinesOfX | kAxisOdd, 0);
  EXPECT_EQ(placed.size(), 2u);
}

namespace {
// Draws the labels of one line across a 400 x 300 picture, with these
// settings, after the boxes already placed; returns the boxes placed then.
struct AxisRun {
  std::vector<GridLabelBox> placed;
  int inked = 0;  // pixels the labels inked
};
AxisRun DrawAxisLine(const char* settings, bool linesOfX, std::vector<GridLabelBox> placed = {}) {
  HxTestDir dir;
  dir.Write("axis.ini", std::string("[SystemEnvMgr]\n") + settings);
  HxConfSetTarget(dir.WPath("axis.ini").c_str());
  PaintPicture picture(400, 300);
  PaintProject data(1);
  KvtPaint painter;
  const HxRotRect view(200, 150, 400, 300);
  const _FRECT device(0, 0, 400, 300);
  AxisRun run;
  if (painter.Attach(picture.Canvas(), &data.project, &view, &device, &device, 0.0, 96, 25000) != 1) {
    ADD_FAILURE() << "the painter does not attach";
    HxConfSetTarget(u"@None");
    return run;
  }
  // A vertical line (constant x) from the top edge to the bottom edge, or a
  // horizontal one (constant y) from the left edge to the right edge.
  std::vector<GridTick> ticks(1);
  ticks[0].first = linesOfX ? _LPOINT(_FPOINT(100, 0, 0)) : _LPOINT(_FPOINT(0, 150, 0));
  ticks[0].second = linesOfX ? _LPOINT(_FPOINT(100, 299, 0)) : _LPOINT(_FPOINT(399, 150, 0));
  ticks[0].value = 2000;
  SetTextColor(picture.dc, 0);
  DrawGridAxis(painter.MakeDrawArgs(), ticks, placed, kAxisPlane, 2000, linesOfX ? kAxisLinesOfX : 0u, 0);
  HxConfSetTarget(u"@None");
  run.placed = placed;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) run.inked += picture.Pixel(x, y) != 0xFFFFFFu;
  return run;
}
}  // namespace

TEST(GridAxisSettings, AZeroHeightSwitchesOffTheLabelsOfItsFamilyOnly) {
  const struct {
    const char* settings;
    bool linesOfX;
    size_t labels;
  } cases[] = {
      {"", true, 2},           {"", false, 2},
      {"AY-Height=0\n", true, 0}, {"AY-Height=0\n", false, 2},
      {"AX-Height=0\n", true, 2}, {"AX-Height=0\n", false, 0},
  };
  for (const auto& c : cases) {
    const AxisRun run = DrawAxisLine(c.settings, c.linesOfX);
    EXPECT_EQ(run.placed.size(), c.labels) << c.settings << " lines of x " << c.linesOfX;
    EXPECT_EQ(run.inked > 0, c.labels > 0) << c.settings << " lines of x " << c.linesOfX;
  }
}

TEST(GridAxisSettings, ACollidingLabelIsDroppedUnlessRelocationIsOn) {
  // An earlier box just right of the top end's anchor (100, 3), crossed by
  // the label drawn right of that anchor but clear of one drawn left of it.
  std::vector<GridLabelBox> earlier;
  RememberLabelBox(earlier, POINT{110, 0}, SIZE{40, 20}, 0, 0);
  const struct {
    const char* settings;
    size_t added;  // boxes added: the top end's (when drawn) and the bottom end's
  } cases[] = {{"", 1}, {"A-Relocate=0\n", 1}, {"A-Relocate=1\n", 2}, {"A-Relocate=1\nA-CrossCheck=0\n", 2}};
  for (const auto& c : cases) {
    const AxisRun run = DrawAxisLine(c.settings, true, earlier);
    ASSERT_EQ(run.placed.size(), 1 + c.added) << c.settings;
    if (c.added == 1) {  // only the bottom end's label
      EXPECT_GT(run.placed[1][0].y, 200) << c.settings;
      continue;
    }
    // The top end's label: right-aligned at the anchor when relocated, left-aligned without the check.
    const GridLabelBox& top = run.placed[1];
    int left = top[0].x, right = top[0].x;
    for (const POINT& p : top) left = std::min<int>(left, p.x), right = std::max<int>(right, p.x);
    if (std::string(c.settings).find("CrossCheck") == std::string::npos) EXPECT_EQ(right, 100) << c.settings;
    else EXPECT_EQ(left, 100) << c.settings;
  }
}
