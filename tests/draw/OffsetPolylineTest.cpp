// Lines beside a polyline on a device context with the selected pen.
#include "draw/OffsetPolyline.h"

#include <gtest/gtest.h>

#include "HxGdiTestSurface.h"
#include "platform/gdi/Gdi.h"

namespace {
// Dark pixels in the rows [y0, y1) of the columns 20 to 40.
int DarkRowsOf(HxGdiTestSurface& s, int y0, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 20; x < 40; ++x) n += s.Dark(x, y);
  return n;
}
}  // namespace

TEST(OffsetPolylineDc, OpenLinesShiftOrDoubleAsAsked) {
  const POINT line[2] = {{10, 30}, {50, 30}};
  const struct {
    int sides, distance;  // sides -1: one shifted line
    bool above, on, below;
  } cases[] = {
      {-1, 0, false, true, false},  // distance 0: the line itself
      {-1, 5, false, false, true},  // the negated distance: 5 px down (device y)
      {-1, -5, true, false, false},
      {3, 5, true, false, true},    // both sides, not the middle
      {1, 5, true, false, false},   // side 0 (+5: up)
      {0, 5, false, false, false},  // no side: nothing
  };
  for (const auto& c : cases) {
    HxGdiTestSurface s(60, 60);
    if (c.sides < 0) DrawOffsetPolyline(s.dc, line, 2, c.distance);
    else DrawOffsetPolylineSides(s.dc, line, 2, c.distance, c.sides);
    const std::string what = std::to_string(c.sides) + " " + std::to_string(c.distance);
    EXPECT_EQ(DarkRowsOf(s, 23, 28) > 0, c.above) << what;
    EXPECT_EQ(DarkRowsOf(s, 29, 32) > 0, c.on) << what;
    EXPECT_EQ(DarkRowsOf(s, 33, 38) > 0, c.below) << what;
  }
}

TEST(OffsetPolylineDc, ARingTurnedInsideOutDrawsTheRingItself) {
  // A 6 x 6 ring shifted 10 px grows one way and turns inside out the other.
  const POINT ring[5] = {{27, 27}, {33, 27}, {33, 33}, {27, 33}, {27, 27}};
  std::vector<POINT> out;
  EXPECT_NE(MakeOffsetLine(ring, 5, 10, out), MakeOffsetLine(ring, 5, -10, out));
  HxGdiTestSurface s(60, 60);
  DrawOffsetPolylineSides(s.dc, ring, 5, 10, 3);
  EXPECT_TRUE(s.Dark(30, 27));  // the inward side falls back to the ring itself
}

// Both shifted lines at once: an open line has both, a ring whose inward
// side turns inside out has only one and the pair is refused.
TEST(OffsetPolylineDc, PairOfShiftedLinesNeedsBothSides) {
  const POINT line[2] = {{10, 30}, {50, 30}};
  std::vector<POINT> plus, minus;
  ASSERT_EQ(1, MakeOffsetLinePair(line, 2, 5, plus, minus));
  ASSERT_GE(plus.size(), 2u);
  ASSERT_GE(minus.size(), 2u);
  EXPECT_EQ(25, plus[0].y);
  EXPECT_EQ(35, minus[0].y);
  const POINT ring[5] = {{27, 27}, {33, 27}, {33, 33}, {27, 33}, {27, 27}};
  EXPECT_EQ(0, MakeOffsetLinePair(ring, 5, 10, plus, minus));
  EXPECT_EQ(0, MakeOffsetLinePair(line, 1, 5, plus, minus));
}

// One side asked for: a side that cannot be made gives the ring itself, one
// that can gives only the shifted ring.
TEST(OffsetPolylineDc, OneSideThatFailsDrawsOnlyTheMiddleLine) {
  const POINT ring[5] = {{27, 27}, {33, 27}, {33, 33}, {27, 33}, {27, 27}};
  for (int sides : {1, 2}) {
    std::vector<POINT> out;
    const bool made = MakeOffsetLine(ring, 5, sides == 1 ? 10 : -10, out) != 0;
    HxGdiTestSurface s(60, 60);
    DrawOffsetPolylineSides(s.dc, ring, 5, 10, sides);
    EXPECT_EQ(s.Dark(30, 27), !made) << sides;
    int dark = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 60; ++x) dark += s.Dark(x, y);
    EXPECT_GT(dark, 0) << sides;
  }
}
