/*
 * Turns areas built from polygons and ellipses into GDI regions and probes each with points that
 * must fall inside or outside.
 */
#include <gtest/gtest.h>

#include "draw/Canvas.h"
#include "draw/GdiCanvas.h"
#include "platform/gdi/Gdi.h"

namespace {

// A five-pointed star drawn in one stroke: its middle is covered twice.
const POINT kStar[6] = {{50, 10}, {74, 83}, {12, 36}, {88, 36}, {26, 83}, {50, 10}};

struct AreaCase {
  const char* name;
  CanvasArea area;
  POINT inside[2];
  POINT outside[2];
};

// The middle is wound round twice in the same direction: nonzero, so inside by winding, but even,
// so outside by even-odd.
CanvasArea Star(bool winding, const RECT* within = nullptr) {
  CanvasArea a;
  a.AddPolygon(kStar, 6, winding, within);
  return a;
}

// The ellipse's box starts at x 20, so (15, 5) lies in the gap; (21, 1) is in the box but off the
// curve, as 0.9² + 0.8² = 1.45 exceeds 1.
CanvasArea SquareAndEllipse() {
  const POINT square[5] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  CanvasArea a;
  a.AddPolygon(square, 5, false);
  CanvasArea round;
  round.AddEllipse(RECT{20, 0, 40, 10});
  a.Add(std::move(round));
  return a;
}

// The device's region of an area: its figures united, each by its rule and
// within its box.
TEST(CanvasArea, TheRegionIsTheUnionOfTheFiguresByTheirRules) {
  // Both outside points of this case lie within the full star, so only the box can exclude them.
  const RECT left{0, 0, 50, 100};
  const AreaCase cases[] = {
      {"winding star: the middle inside", Star(true), {{50, 50}, {50, 20}}, {{5, 5}, {95, 95}}},
      {"even-odd star: the middle outside", Star(false), {{50, 20}, {20, 40}}, {{50, 50}, {5, 5}}},
      {"star within the left half", Star(true, &left), {{20, 40}, {45, 50}}, {{80, 40}, {55, 50}}},
      {"a square and an ellipse", SquareAndEllipse(), {{5, 5}, {30, 5}}, {{15, 5}, {21, 1}}},
  };
  for (const AreaCase& c : cases) {
    SCOPED_TRACE(c.name);
    HRGN region = GdiAreaRegion(c.area);
    ASSERT_NE(region, nullptr);
    for (const POINT& p : c.inside) EXPECT_TRUE(PtInRegion(region, p.x, p.y)) << p.x << "," << p.y;
    for (const POINT& p : c.outside) EXPECT_FALSE(PtInRegion(region, p.x, p.y)) << p.x << "," << p.y;
    // The caller owns the region.
    DeleteObject(region);
  }
  // An area without figures gives no region at all, not an empty one.
  EXPECT_EQ(GdiAreaRegion(CanvasArea{}), nullptr);
}

}  // namespace
