#include "draw/StylePatternLine.h"

#include <gtest/gtest.h>

#include "draw/GdiCanvas.h"
#include "draw/HxGdiTestSurface.h"
#include "draw/PaintCanvas.h"
#include "draw/StyleDrawFixtures.h"
#include "platform/gdi/GdiTestCanvas.h"

namespace {

// A 10 x 4 mm pattern: a vertical tick at its left edge (and a filled block when asked).
StyleBlock TickPattern(double width = 10, bool block = false) {
  VSymbolBuilder b = TestSymbol(0, 0, width, 4);
  AddTestLine(b, TestPartPen(RGB(0, 0, 0)), {{0, 0}, {0, 4}});
  if (block) AddTestPolygon(b, TestPartBrush(RGB(255, 0, 0)), {{2, 1}, {4, 1}, {4, 3}, {2, 3}, {2, 1}});
  return StyleBlock::FromBytes(b.Bytes().data(), b.Bytes().size());
}

// x positions of the ticks on the line's row.
std::vector<int> Ticks(const GdiTestCanvas& c, int y, int w) {
  std::vector<int> xs;
  for (int x = 0; x < w; ++x)
    if (c.At(x, y) == RGB(0, 0, 0) && c.At(x, y - 1) == RGB(0, 0, 0)) xs.push_back(x);
  return xs;
}

TEST(StylePatternLine, BadArgumentsAndEmptyPatterns) {
  GdiTestCanvas canvas(20, 20);
  const StyleBlock pattern = TickPattern();
  const POINT pts[2] = {{0, 10}, {20, 10}};
  double phase = 0;
  EXPECT_EQ(DrawPatternLine(*MakePaintCanvas(nullptr, nullptr), pattern, pts, 2, 1, 1, 25, &phase, 0), 0);
  EXPECT_EQ(DrawPatternLine(*MakePaintCanvas(nullptr, canvas.dc), pattern, pts, 1, 1, 1, 25, &phase, 0), 0);
  EXPECT_EQ(DrawPatternLine(*MakePaintCanvas(nullptr, canvas.dc), pattern, pts, 2, 0, 1, 25, &phase, 0), 0);
  EXPECT_EQ(DrawPatternLine(*MakePaintCanvas(nullptr, canvas.dc), pattern, pts, 2, 1, -1, 25, &phase, 0), 0);
  // A pattern whose box has no width would never advance: nothing drawn, 0.
  EXPECT_EQ(DrawPatternLine(*MakePaintCanvas(nullptr, canvas.dc), TickPattern(0), pts, 2, 1, 1, 25, &phase, 0), 0);
  // A truncated symbol is not walked.
  const StyleBlock cut = StyleBlock::FromBytes(pattern.Data(), pattern.Size() - 8);
  EXPECT_EQ(DrawPatternLine(*MakePaintCanvas(nullptr, canvas.dc), cut, pts, 2, 1, 1, 25, &phase, 0), 0);
  EXPECT_EQ(canvas.Count(RGB(255, 255, 255)), 400);
  EXPECT_EQ(AlwaysTrue(), 1);
}

TEST(StylePatternLine, SegmentRect) {
  POINT r[5];
  EXPECT_EQ(SegmentRect({3, 3}, {3, 3}, 2, r), 0);
  ASSERT_EQ(SegmentRect({0, 0}, {10, 0}, 2, r), 1);
  const std::vector<int> got = {r[0].x, r[0].y, r[1].x, r[1].y, r[2].x, r[2].y, r[3].x, r[3].y, r[4].x, r[4].y};
  EXPECT_EQ(got, (std::vector<int>{0, 2, 0, -2, 10, -2, 10, 2, 0, 2}));
}

TEST(StylePatternLine, PhaseRunsOnAcrossUnfittedSegments) {
  // 254 dpi at 0.1 mm per unit: the pattern is 10 px long. 23 px with flat caps: phase 0.3.
  GdiTestCanvas canvas(60, 20);
  const StyleBlock pattern = TickPattern();
  const POINT line[2] = {{0, 10}, {23, 10}};
  double phase = 0;
  ASSERT_EQ(DrawPatternLine(*MakePaintCanvas(nullptr, canvas.dc), pattern, line, 2, 0.1, 0.1, 254, &phase, kVpatCapFlat), 1);
  EXPECT_NEAR(phase, 0.3, 1e-9);

  // The next line starts its first copy 0.3 of a pitch before its start.
  GdiTestCanvas next(60, 20);
  double carried = 0.3;
  const POINT line2[2] = {{10, 10}, {50, 10}};
  DrawPatternLine(*MakePaintCanvas(nullptr, next.dc), pattern, line2, 2, 1, 1, 254, &carried, kVpatCapFlat);
  // At 254 dpi a copy is 100 px: the first tick lies 30 px before the start, outside the clip.
  EXPECT_EQ(next.Count(RGB(0, 0, 0)), 0);
}

TEST(StylePatternLine, FittedSegments) {
  // 24 px hold 2.4 copies: fitted to two copies of 12 px each.
  GdiTestCanvas fitted(40, 20);
  const StyleBlock pattern = TickPattern();
  const POINT line[2] = {{5, 10}, {29, 10}};
  double phase = 0;
  DrawPatternLine(*MakePaintCanvas(nullptr, fitted.dc), pattern, line, 2, 0.1, 0.1, 254, &phase, kVpatCapFlat | kVpatFitSegment);
  EXPECT_EQ(phase, 0.0);
  const std::vector<int> ticks = Ticks(fitted, 10, 40);
  ASSERT_EQ(ticks.size(), 2u);
  EXPECT_NEAR(ticks[1] - ticks[0], 12, 1);

  // 6 px hold 0.6 copies: not fitted, the phase carries on.
  GdiTestCanvas shortLine(40, 20);
  const POINT line6[2] = {{5, 10}, {11, 10}};
  phase = 0;
  DrawPatternLine(*MakePaintCanvas(nullptr, shortLine.dc), pattern, line6, 2, 0.1, 0.1, 254, &phase, kVpatCapFlat | kVpatFitSegment);
  EXPECT_NEAR(phase, 0.6, 1e-9);
}

TEST(StylePatternLine, RoundCapsReachPastTheEnds) {
  // Round caps: copies run hw past both ends, clipped to the rectangle and the cap circles.
  GdiTestCanvas canvas(80, 30);
  const StyleBlock pattern = TickPattern(4, true);
  const POINT line[2] = {{20, 15}, {60, 15}};
  double phase = 0;
  DrawPatternLine(*MakePaintCanvas(nullptr, canvas.dc), pattern, line, 2, 1, 1, 254 / 10, &phase, kVpatCapRound);
  int left = 80, right = 0;
  for (int x = 0; x < 80; ++x)
    for (int y = 0; y < 30; ++y)
      if (canvas.At(x, y) != RGB(255, 255, 255)) left = std::min(left, x), right = std::max(right, x);
  EXPECT_LT(left, 20);
  EXPECT_GT(right, 59);
  EXPECT_GE(left, 20 - 4);
  EXPECT_LE(right, 60 + 4);
}

TEST(StylePatternLine, JoinRegions) {
  // A right turn at (20, 0): along x, then down.
  POINT rect[5];
  SegmentRect({0, 0}, {20, 0}, 4, rect);
  for (auto make : {EndJoinRound, EndJoinBevel, EndJoinMiter}) {
    double ext = -1;
    const PaintGdiRegion r(GdiAreaRegion(make({20, 20}, {0, 0}, {20, 0}, 4, rect, &ext)));
    ASSERT_NE(r, nullptr);
    EXPECT_GT(ext, 0);
    EXPECT_LE(ext, 4 * 1.5);
  }
  // Parallel segments give no region.
  double ext = -1;
  EXPECT_TRUE(EndJoinMiter({40, 0}, {0, 0}, {20, 0}, 4, rect, &ext).Empty());
  EXPECT_EQ(ext, 0);
  SegmentRect({20, 0}, {20, 20}, 4, rect);
  const PaintGdiRegion start(GdiAreaRegion(StartJoinMiter({0, 0}, {20, 0}, {20, 20}, 4, rect, &ext)));
  ASSERT_NE(start, nullptr);
}

TEST(StylePatternLine, ClosedRingAndGdip) {
  const StyleBlock pattern = TickPattern(4, true);
  const POINT ring[5] = {{10, 10}, {50, 10}, {50, 50}, {10, 50}, {10, 10}};
  double phase = 0;
  GdiTestCanvas gdi(60, 60);
  EXPECT_EQ(DrawPatternLine(*MakePaintCanvas(nullptr, gdi.dc), pattern, ring, 5, 1, 1, 254 / 10, &phase, kVpatJoinMiter), 1);
  EXPECT_GT(gdi.Count(RGB(255, 0, 0)), 0);
  EXPECT_EQ(gdi.At(30, 30), RGB(255, 255, 255));
  HRGN clip = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(gdi.dc, clip), 0);
  DeleteObject(clip);

  HxGdiTestSurface gdip(60, 60);
  GdiTestCanvas unused(60, 60);
  phase = 0;
  EXPECT_EQ(DrawPatternLine(*MakePaintCanvas(gdip.g, unused.dc), pattern, ring, 5, 1, 1, 254 / 10, &phase, kVpatJoinMiter), 1);
  EXPECT_GT(gdip.CountDark(), 0);
  EXPECT_EQ(unused.Count(RGB(255, 255, 255)), 3600);
}

// A pattern two million millimetres tall (a damaged entry), right way up or
// with its frame upside down: its copies' clip is built over the picture
// only, and the copies still cover the picture around the line, through GDI
// and through the drawing object alike (below the bend, where patterns this
// wide have no joins, the two segments' copies leave a wedge).
TEST(StylePatternLine, PatternsFarTallerThanThePictureCoverIt) {
  for (const bool upsideDown : {false, true}) {
    VSymbolBuilder b = upsideDown ? TestSymbol(0, 2000000, 10, 0) : TestSymbol(0, 0, 10, 2000000);
    AddTestPolygon(b, TestPartBrush(RGB(255, 0, 0)), {{0, 0}, {10, 0}, {10, 2000000}, {0, 2000000}, {0, 0}});
    const StyleBlock pattern = StyleBlock::FromBytes(b.Bytes().data(), b.Bytes().size());
    const POINT line[3] = {{-10, 30}, {30, 32}, {70, 30}};
    for (const int flags : {0, kVpatCapRound | kVpatJoinRound}) {
      double phase = 0;
      GdiTestCanvas gdi(60, 60);
      EXPECT_EQ(DrawPatternLine(*MakePaintCanvas(nullptr, gdi.dc), pattern, line, 3, 1, 1, 254 / 10, &phase, flags), 1);
      HxGdiTestSurface gdip(60, 60);
      phase = 0;
      EXPECT_EQ(DrawPatternLine(*MakePaintCanvas(gdip.g, gdip.dc), pattern, line, 3, 1, 1, 254 / 10, &phase, flags), 1);
      for (const POINT p : {POINT{5, 30}, POINT{30, 2}, POINT{12, 57}, POINT{48, 57}, POINT{55, 31}}) {
        EXPECT_EQ(gdi.At(p.x, p.y), RGB(255, 0, 0)) << upsideDown << " " << flags << " " << p.x << "," << p.y;
        EXPECT_EQ(gdip.At(p.x, p.y), 0xFF0000u) << upsideDown << " " << flags << " " << p.x << "," << p.y;
      }
    }
  }
}

// Copies closer than a pixel (a pattern of 0.05 px: 800 copies on 40 px)
// are drawn once where they land on the pixels of the one before; the line
// looks as one of copies a pixel apart does, through GDI and GDI+ alike.
TEST(StylePatternLine, CopiesFinerThanAPixelDrawAsCopiesAPixelApart) {
  const StyleBlock pattern = TickPattern();
  const POINT line[2] = {{10, 30}, {50, 30}};
  // At 254 dpi a 10-unit pattern is 0.05 px long at 0.0005 and 1 px at 0.01.
  for (const bool bGdip : {false, true}) {
    std::vector<std::vector<int>> ticks;
    for (const double along : {0.0005, 0.01}) {
      double phase = 0;
      HxGdiTestSurface gdip(60, 60);
      GdiTestCanvas gdi(60, 60);
      ASSERT_EQ(DrawPatternLine(*MakePaintCanvas(bGdip ? gdip.g : nullptr, bGdip ? gdip.dc : gdi.dc), pattern, line, 2, along, 1, 254,
                                &phase, kVpatCapFlat),
                1);
      // The columns inked above the line, short of its ends (where a copy
      // a pixel long and one a twentieth long end differently).
      std::vector<int> xs;
      for (int x = 12; x < 48; ++x)
        if (bGdip ? gdip.At(x, 28) == 0u : gdi.At(x, 28) == RGB(0, 0, 0)) xs.push_back(x);
      ticks.push_back(xs);
    }
    EXPECT_EQ(ticks[0], ticks[1]) << bGdip;
    EXPECT_EQ(ticks[0].size(), 36u) << bGdip;
  }
}

}  // namespace

#include "util/HxConf.h"
#include "util/HxTestDir.h"

namespace {

TEST(StylePatternLine, FitSegExFitsEverySegment) {
  HxTestDir dir;
  dir.Write("s.ini", "[KvtRender]\nFitSegEx=1\n");
  HxConfSetTarget(dir.WPath("s.ini").c_str());
  // 6 px hold 0.6 copies: with FitSegEx the segment is fitted to one copy and the phase stays.
  GdiTestCanvas canvas(40, 20);
  const StyleBlock pattern = TickPattern();
  const POINT line[2] = {{5, 10}, {11, 10}};
  double phase = 0.25;
  DrawPatternLine(*MakePaintCanvas(nullptr, canvas.dc), pattern, line, 2, 0.1, 0.1, 254, &phase, kVpatCapFlat | kVpatFitSegment);
  EXPECT_EQ(phase, 0.25);
  // Without the fit flag the setting is not read: the phase runs on.
  phase = 0.25;
  DrawPatternLine(*MakePaintCanvas(nullptr, canvas.dc), pattern, line, 2, 0.1, 0.1, 254, &phase, kVpatCapFlat);
  EXPECT_NEAR(phase, 0.85, 1e-9);
  HxConfSetTarget(u"@None");
}

}  // namespace
