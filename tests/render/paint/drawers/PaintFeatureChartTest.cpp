// The per-feature chart: the size limits, the leader and its offsets, and
// a framed chart drawn at its anchor.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "../PaintFixture.h"
#include "db/KvtChartDef.h"
#include "db/KvtDbValueRecords.h"
#include "draw/GdiCanvas.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "platform/gdi/GdiBitmap.h"
#include "util/PictureDigest.h"
#include "render/paint/drawers/PaintFeatureChart.h"

namespace {
// At 254 dpi and size scale 1 a millimetre is 10 pixels.
constexpr int kDpi = 254;

KvtChartDef PieDef(double radiusMm) {
  KvtChartDef def;
  def.ChartKind = KvtChartDef::kPie;
  def.m_strFieldName.Add(u"A");
  def.m_nFieldIndex.Add(0);
  def.m_Colors.Add(0xFF0000FFu);
  def.PieOption = 1;  // a fixed radius of ValueFactor millimetres
  def.ValueFactor = radiusMm;
  def.TiltAngle = 0;
  def.FrameLength = 0;  // the outline's width counts in the size even when it is off
  return def;
}

KvtTextBoxRecord Box(int points, float x0, float y0) {
  KvtTextBoxRecord box;
  std::memset(&box, 0, sizeof box);
  box.Size = 104;
  box.FrameSwitch = 0x80000000u;  // no frame
  box.PointCount = points;
  box.X[0] = x0, box.Y[0] = y0;
  box.LeaderStyle = 0;
  box.LeaderWidth = 0.1f;
  box.Placement = 0;
  return box;
}
// Pies flat and tilted, boxes and cylinders standing and lying, side by side
// and stacked, with and without an outline: each keeps its picture on both
// roads.
TEST(PaintFeatureChart, EveryKindOfChartKeepsItsPictureOnBothRoads) {
  struct Case {
    const char* name;
    int kind;
    double tilt, depth;
    int outline, horizontal, cylinder, stacked;
  } cases[] = {
      {"pie-flat", KvtChartDef::kPie, 0, 0, 0, 0, 0, 0},
      {"pie-tilted-outlined", KvtChartDef::kPie, 40, 4, 1, 0, 0, 0},
      {"pie-tilted", KvtChartDef::kPie, 60, 6, 0, 0, 0, 0},
      {"boxes-outlined", KvtChartDef::kBar, 0, 3, 1, 0, 0, 0},
      {"boxes-lying-stacked", KvtChartDef::kBar, 0, 2, 0, 1, 0, 1},
      {"cylinders", KvtChartDef::kBar, 0, 3, 0, 0, 1, 0},
      {"cylinders-lying-outlined", KvtChartDef::kBar, 0, 3, 1, 1, 1, 0},
  };
  const double values[] = {10, 20, -5};
  for (const Case& c : cases) {
    KvtChartDef def;
    def.ChartKind = c.kind;
    for (int i = 0; i < 3; ++i) def.m_strFieldName.Add(u"F"), def.m_nFieldIndex.Add(i);
    def.m_Colors.Add(0xFF0000FFu), def.m_Colors.Add(0xFF00C000u), def.m_Colors.Add(0xFFC06000u);
    def.PieOption = 1;
    def.ValueFactor = c.kind == KvtChartDef::kPie ? 8.0 : 0.5;
    def.TiltAngle = c.tilt;
    def.Size = c.depth;
    def.Option1 = c.outline;
    def.Option2 = 0x400000;
    def.FrameLength = 0.4;
    def.BarWidth = 4, def.BarSpacing = 1.5;
    def.BarOption1 = c.horizontal, def.BarOption2 = c.cylinder, def.BarOption4 = c.stacked;
    for (const bool smooth : {false, true}) {
      PaintPicture picture(160, 120, 96);
      PaintFeatureChart chart;
      ASSERT_EQ(chart.Build(&def, 96, 1.0, 1.0, 0.0, nullptr), 1) << c.name;
      for (int i = 0; i < 3; ++i) chart.SetValue(i, values[i]);
      KvtTextBoxRecord box = Box(1, 0, 0);
      box.Placement = 5;
      std::unique_ptr<HxGdiGraphics> graphics(smooth ? HxGdiContext::Get()->CreateGraphics(picture.dc) : nullptr);
      {
        const std::unique_ptr<PaintCanvas> canvas = MakePaintCanvas(graphics.get(), picture.dc);
        chart.Draw(canvas.get(), POINT{80, 60}, &box, box.Placement);
      }
      if (graphics) graphics->Flush();
      cairo_surface_t* surface = picture.bm->LockSurface();
      CheckPictureIdentity("charts", std::string(c.name) + (smooth ? "-gdip" : "-gdi"), surface);
      picture.bm->UnlockSurface(surface);
    }
  }
}

}  // namespace

TEST(PaintFeatureChart, AChartOfFourPixelsIsDrawnAndOfThreeNot) {
  const struct { double radius; int drawn; } cases[] = {{0.2, 1}, {0.15, 0}};
  for (const auto& c : cases) {
    PaintFeatureChart chart;
    const KvtChartDef def = PieDef(c.radius);
    ASSERT_EQ(chart.Build(&def, kDpi, 1.0, 1.0, 0.0, nullptr), 1);
    chart.SetValue(0, 1);
    const KvtTextBoxRecord box = Box(0, 0, 0);
    RECT r{-1, -1, -1, -1};
    EXPECT_EQ(chart.CalcRect(POINT{50, 50}, &box, r), c.drawn) << c.radius;
    EXPECT_EQ(chart.Draw(nullptr, POINT{50, 50}, &box, 0), c.drawn) << c.radius;
    if (c.drawn) {
      EXPECT_EQ(r.left, 50);
      EXPECT_EQ(r.right - r.left, 4);
    } else {
      EXPECT_EQ(r.left, -1);  // left as it was
    }
  }
}

TEST(PaintFeatureChart, UnusableBoxesAndKindsDrawNothing) {
  PaintFeatureChart chart;
  KvtChartDef def = PieDef(2);
  def.ChartKind = 3;
  EXPECT_EQ(chart.Build(&def, kDpi, 1.0, 1.0, 0.0, nullptr), 0);
  KvtTextBoxRecord box = Box(0, 0, 0);
  EXPECT_EQ(chart.Draw(nullptr, POINT{0, 0}, &box, 0), 0);
  def.ChartKind = KvtChartDef::kPie;
  ASSERT_EQ(chart.Build(&def, kDpi, 1.0, 1.0, 0.0, nullptr), 1);
  box.Size = 100;
  EXPECT_EQ(chart.Draw(nullptr, POINT{0, 0}, &box, 0), 0);
  EXPECT_EQ(chart.Draw(nullptr, POINT{0, 0}, nullptr, 0), 0);
}

TEST(PaintFeatureChart, OffsetsTurnWithTheViewAndScaleUnlessFixed) {
  const KvtChartDef def = PieDef(2);
  const struct { double rotation, offsetScale; int fixed; int dx, dy; } cases[] = {
      {0, 1, 0, 100, -50}, {0, 2, 0, 200, -100}, {0, 2, 1, 100, -50}, {90, 1, 0, -50, -100}};
  for (const auto& c : cases) {
    PaintFeatureChart chart;
    ASSERT_EQ(chart.Build(&def, kDpi, 1.0, c.offsetScale, c.rotation, nullptr), 1);
    KvtTextBoxRecord box = Box(1, 10, 5);  // 10 mm right, 5 mm up
    box.NotScaled = c.fixed;
    const POINT off = chart.Offset(box, 0);
    EXPECT_EQ(off.x, c.dx) << c.rotation << " " << c.offsetScale;
    EXPECT_EQ(off.y, c.dy) << c.rotation << " " << c.offsetScale;
  }
}

TEST(PaintFeatureChart, TheLeaderRunsFromTheFrameToTheAnchor) {
  PaintFeatureChart chart;
  const KvtChartDef def = PieDef(2);  // 40 x 40 pixels
  ASSERT_EQ(chart.Build(&def, kDpi, 1.0, 1.0, 0.0, nullptr), 1);
  chart.SetValue(0, 1);
  KvtTextBoxRecord box = Box(2, 10, 5);
  box.X[1] = 5, box.Y[1] = 0;
  ASSERT_EQ(chart.Draw(nullptr, POINT{100, 100}, &box, 0), 1);
  ASSERT_EQ(chart.LeaderCount(), 3);
  // The chart's top-left at (200, 50), 40 x 40; moved out by 1.05 about its
  // centre (220, 70): the attach point (placement 0) is the top-left (199, 49).
  EXPECT_EQ(chart.Leader()[0].x, 199);
  EXPECT_EQ(chart.Leader()[0].y, 49);
  EXPECT_EQ(chart.Leader()[1].x, 150);
  EXPECT_EQ(chart.Leader()[1].y, 100);
  EXPECT_EQ(chart.Leader()[2].x, 100);
  EXPECT_EQ(chart.Leader()[2].y, 100);
  // A leader style of 5 draws no leader, but the offset still moves the chart.
  box.LeaderStyle = 5;
  ASSERT_EQ(chart.Draw(nullptr, POINT{100, 100}, &box, 0), 1);
  EXPECT_EQ(chart.LeaderCount(), 0);
  RECT r;
  ASSERT_EQ(chart.CalcRect(POINT{100, 100}, &box, r), 1);
  EXPECT_EQ(r.left, 200);
  EXPECT_EQ(r.top, 50);
}

TEST(PaintFeatureChart, AChartKeptInsideTheScreenIsNotDrawnAcrossItsEdge) {
  PaintFeatureChart chart;
  const KvtChartDef def = PieDef(2);
  const RECT keep{0, 0, 100, 100};
  ASSERT_EQ(chart.Build(&def, kDpi, 1.0, 1.0, 0.0, &keep), 1);
  chart.SetValue(0, 1);
  const KvtTextBoxRecord box = Box(0, 0, 0);
  EXPECT_EQ(chart.Draw(nullptr, POINT{10, 10}, &box, 0), 1);
  EXPECT_EQ(chart.Draw(nullptr, POINT{70, 10}, &box, 0), 0);
}

TEST(PaintFeatureChart, ALeaderAndAPieAreDrawnOnThePicture) {
  PaintPicture picture(200, 100, kDpi);
  PaintFeatureChart chart;
  const KvtChartDef def = PieDef(2);
  ASSERT_EQ(chart.Build(&def, kDpi, 1.0, 1.0, 0.0, nullptr), 1);
  chart.SetValue(0, 1);
  KvtTextBoxRecord box = Box(1, 5, 0);  // 50 pixels right
  box.Placement = 4;  // centred vertically, the leader meets the left side's middle
  GdiCanvas canvas(picture.dc);
  ASSERT_EQ(chart.Draw(&canvas, POINT{20, 50}, &box, box.Placement), 1);
  // The pie (colour word 0xFF0000FF: red) centred at (90, 50), radius 20.
  EXPECT_EQ(picture.Pixel(90, 50), RGB(255, 0, 0));
  EXPECT_EQ(picture.Pixel(90, 25), 0xFFFFFFu);
  // The black leader along y 50 from the anchor to the frame's left side.
  EXPECT_EQ(picture.Pixel(40, 50), 0u);
  EXPECT_EQ(picture.Pixel(15, 50), 0xFFFFFFu);
}

TEST(PaintFeatureChart, ADefinitionNamingMissingFieldsDrawsNoSlices) {
  // Values never set stay 0: the pie has no total and draws nothing, the box does not fail.
  PaintPicture picture(100, 100, kDpi);
  PaintFeatureChart chart;
  KvtChartDef def = PieDef(2);
  def.PieOption = 0;  // radius from the values
  def.m_nFieldIndex[0] = -1;
  ASSERT_EQ(chart.Build(&def, kDpi, 1.0, 1.0, 0.0, nullptr), 1);
  const KvtTextBoxRecord box = Box(0, 0, 0);
  GdiCanvas canvas(picture.dc);
  EXPECT_EQ(chart.Draw(&canvas, POINT{50, 50}, &box, 5), 0);  // no size: nothing
  int inked = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) inked += picture.Pixel(x, y) != 0xFFFFFFu;
  EXPECT_EQ(inked, 0);
}

// A text box without leader points, or with points but an offset of (0, 0),
// puts the chart on the anchor with its frame and draws no leader and no
// arrow; an offset draws both.
TEST(PaintFeatureChart, NoOffsetMeansNoLeaderButTheFrame) {
  const struct {
    int points;
    float x0;
    bool leader;
  } cases[] = {{0, 0, false}, {2, 0, false}, {1, 5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.points << " " << c.x0);
    PaintPicture picture(200, 100, kDpi);
    PaintFeatureChart chart;
    const KvtChartDef def = PieDef(2);
    ASSERT_EQ(chart.Build(&def, kDpi, 1.0, 1.0, 0.0, nullptr), 1);
    chart.SetValue(0, 1);
    KvtTextBoxRecord box = Box(c.points, c.x0, 0);
    box.Placement = 5;
    box.FrameKind = 2;               // a box
    box.Frame12 = RGB(0, 0, 255);    // its colour
    box.Frame16 = 0.3f;              // and width, mm
    box.ArrowType = 1;
    box.ArrowSize = 2;
    box.LeaderColor = RGB(0, 0, 0);
    GdiCanvas canvas(picture.dc);
    ASSERT_EQ(chart.Draw(&canvas, POINT{40, 50}, &box, box.Placement), 1);
    EXPECT_EQ(chart.LeaderCount() > 0, c.leader);
    int black = 0, blue = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x) {
        black += picture.Pixel(x, y) == 0u;
        blue += picture.Pixel(x, y) == RGB(0, 0, 255);
      }
    EXPECT_EQ(black > 0, c.leader);
    EXPECT_GT(blue, 100);  // the frame about the 40 x 40 pie
    // The pie on the anchor, or 50 pixels right of it.
    EXPECT_EQ(picture.Pixel(c.leader ? 90 : 40, 50), RGB(255, 0, 0));
  }
}

// Bars side by side always reserve room below the zero line for negative
// values: a value of -1 next to 2 (10 pixels a unit) makes the chart 30
// pixels high instead of 20; stacked bars leave negatives out.
TEST(PaintFeatureChart, BarsReserveRoomForNegativeValues) {
  KvtChartDef def = PieDef(1);
  def.ChartKind = KvtChartDef::kBar;
  def.m_strFieldName.Add(u"B");
  def.m_nFieldIndex.Add(1);
  def.m_Colors.Add(0xFF00FF00u);
  def.ValueFactor = 1;
  def.Size = 0;  // no depth
  struct Case {
    int stacked;
    double first;
    int height;
  } cases[] = {{0, -1, 30}, {0, 0, 20}, {1, -1, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.stacked << " " << c.first);
    def.BarOption4 = c.stacked;
    PaintFeatureChart chart;
    ASSERT_EQ(chart.Build(&def, kDpi, 1.0, 1.0, 0.0, nullptr), 1);
    chart.SetValue(0, c.first);
    chart.SetValue(1, 2);
    const KvtTextBoxRecord box = Box(0, 0, 0);
    RECT r;
    ASSERT_EQ(chart.CalcRect(POINT{100, 100}, &box, r), 1);
    EXPECT_EQ(r.bottom - r.top, c.height);
  }
}
