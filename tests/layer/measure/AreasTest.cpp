#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "coord/ToolRunner.h"
#include "layer/LayerBuilder.h"
#include "layer/measure/Areas.h"

namespace {

std::vector<_FPOINT> CounterClockwise(double x, double y, double s) {
  return {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}, {x, y}};
}

// A clockwise ring of longitude and latitude corners, closed.
std::vector<_FPOINT> DegreeBox(double lon0, double lat0, double lon1, double lat1) {
  return {{lon0, lat0}, {lon0, lat1}, {lon1, lat1}, {lon1, lat0}, {lon0, lat0}};
}

// The judge's area of a ring of longitude and latitude corners.
double JudgedArea(const std::vector<_FPOINT>& ring, bool& ok) {
  std::vector<std::pair<double, double>> lonLat;
  for (const _FPOINT& p : ring) lonLat.emplace_back(p.x, p.y);
  return std::fabs(PlanimeterRhumbArea(lonLat, ok));
}

}  // namespace

TEST(LayerArea, SquareSignsAndPolygonArea) {
  KvtLayer layer;
  layer.SetCoordType(1);
  LayerBuilder b(layer);
  const int cw = b.Arc(SquareRing(0, 0, 10));
  const int ccw = b.Arc(CounterClockwise(20, 0, 10));
  double area = 0;
  ASSERT_EQ(GetRingArea(layer, &cw, 1, &area, -1), 1);
  EXPECT_DOUBLE_EQ(area, 100);
  ASSERT_EQ(GetRingArea(layer, &ccw, 1, &area, -1), 1);
  EXPECT_DOUBLE_EQ(area, -100);
  EXPECT_DOUBLE_EQ(GetRingPlaneArea(layer, &ccw, 1, -1), -100);
  const int p = b.Pol({ccw});
  ASSERT_EQ(GetPolArea(layer, p, area, 1, -1), 1);
  EXPECT_DOUBLE_EQ(area, 100);
}

TEST(LayerArea, HolesAreTakenOff) {
  KvtLayer layer;
  layer.SetCoordType(1);
  LayerBuilder b(layer);
  const int p = b.Pol({b.Arc(SquareRing(0, 0, 10))});
  const int hole = b.Arc({{2, 2}, {2, 6}, {7, 6}, {7, 2}, {2, 2}});
  b.Pol({hole}, p);
  double area = 0;
  ASSERT_EQ(GetPolArea(layer, p, area, 1, -1), 1);
  EXPECT_DOUBLE_EQ(area, 80);
  ASSERT_EQ(GetPolArea(layer, p, area, 0, -1), 1);
  EXPECT_DOUBLE_EQ(area, 100);
  EXPECT_DOUBLE_EQ(GetPolPlaneArea(layer, p, 1, -1), 80);
  double perimeter = 0;
  ASSERT_EQ(GetPolPerimeter(layer, p, perimeter), 1);
  EXPECT_DOUBLE_EQ(perimeter, 40);
  EXPECT_DOUBLE_EQ(GetPolPlaneLength(layer, p), 40);
}

TEST(LayerArea, BrokenAndEmptyRings) {
  KvtLayer layer;
  layer.SetCoordType(1);
  LayerBuilder b(layer);
  const int a1 = b.Arc({{0, 0}, {0, 10}, {10, 10}});
  const int a2 = b.Arc({{10, 10}, {10, 0}, {0, 0}});
  double area = -1;
  EXPECT_EQ(GetRingArea(layer, &a1, 0, &area, -1), 0);
  EXPECT_EQ(area, 0);
  const int ring[] = {a1, a2, 99};
  EXPECT_EQ(GetRingArea(layer, ring, 3, &area, -1), 0);
  EXPECT_DOUBLE_EQ(area, 100);
  b.Delete(1, a1);
  b.Delete(1, a2);
  EXPECT_EQ(GetRingArea(layer, ring, 2, &area, -1), 1);
  EXPECT_EQ(area, 0);
}

TEST(LayerArea, DegreeRingAcrossTheZeroMeridianIsShifted) {
  KvtLayer layer;
  layer.SetCoordType(2);
  LayerBuilder b(layer);
  const int across = b.Arc({{-0.5, 35}, {-0.5, 36}, {0.5, 36}, {0.5, 35}, {-0.5, 35}});
  const int east = b.Arc({{0, 35}, {0, 36}, {1, 36}, {1, 35}, {0, 35}});
  double a = 0, e = 0;
  ASSERT_EQ(GetRingArea(layer, &across, 1, &a, -1), 1);
  ASSERT_EQ(GetRingArea(layer, &east, 1, &e, -1), 1);
  EXPECT_DOUBLE_EQ(a, e);
  // Shifted by +0.5 degrees and projected about the meridian 3 degrees east.
  const _FPOINT ring[5] = {{0, 35}, {0, 36}, {1, 36}, {1, 35}, {0, 35}};
  std::vector<_FPOINT> utm;
  for (const _FPOINT& p : ring) {
    _FPOINT q;
    layer.DegToUtm(p, q, 3);
    utm.push_back(q);
  }
  double expected = 0;
  for (size_t i = 0; i < utm.size(); ++i) {
    const _FPOINT& p = utm[i];
    const _FPOINT& q = utm[(i + 1) % utm.size()];
    expected += q.x * p.y - p.x * q.y;
  }
  EXPECT_NEAR(a, expected / 2, 1e-3);
  // About 91 km by 111 km.
  EXPECT_NEAR(a / 1e6, 91.0 * 111.0, 200);
}

TEST(LayerArea, ArcLengths) {
  KvtLayer layer;
  layer.SetCoordType(1);
  LayerBuilder b(layer);
  const int a = b.Arc({{0, 0, 0}, {3, 4, 0}, {3, 4, 12}});
  double length = 0;
  HxArray<double> segments;
  ASSERT_EQ(GetArcLength(layer, a, length, &segments), 1);
  EXPECT_DOUBLE_EQ(length, 5);
  ASSERT_EQ(GetArcLength3D(layer, a, length, &segments), 1);
  EXPECT_DOUBLE_EQ(length, 17);
  ASSERT_EQ(segments.GetSize(), 2);
  EXPECT_DOUBLE_EQ(segments[1], 12);
  EXPECT_DOUBLE_EQ(GetArcPlaneLength(layer, a), 5);
  const int dot = b.Arc({{1, 1}});
  EXPECT_EQ(GetArcLength(layer, dot, length, nullptr), 0);
  EXPECT_EQ(GetArcLength(layer, 99, length, nullptr), 0);
}

TEST(LayerArea, SurfaceAreas) {
  KvtLayer layer;
  layer.SetCoordType(1);
  LayerBuilder b(layer);
  const int flat = b.Arc(SquareRing(0, 0, 10));
  double s = 0, r = 0;
  ASSERT_EQ(GetRingSurfaceArea(layer, &flat, 1, &s, -1), 1);
  GetRingArea(layer, &flat, 1, &r, -1);
  EXPECT_DOUBLE_EQ(s, r);
  const int tri = b.Arc({{0, 0, 0}, {0, 4, 0}, {3, 0, 4}, {0, 0, 0}});
  ASSERT_EQ(GetRingSurfaceArea(layer, &tri, 1, &s, -1), 1);
  // Sides 4, 5 and sqrt(41): Heron's area.
  const double p = 4, q = std::sqrt(41.0), t = 5, h = (p + q + t) / 2;
  EXPECT_NEAR(s, std::sqrt(h * (h - p) * (h - q) * (h - t)), 1e-9);
  // A tilted square: 10 wide, rising 10 over 10 in y: area 10 x sqrt(200).
  const int tilted = b.Arc({{20, 0, 0}, {20, 10, 10}, {30, 10, 10}, {30, 0, 0}, {20, 0, 0}});
  ASSERT_EQ(GetRingSurfaceArea(layer, &tilted, 1, &s, -1), 1);
  EXPECT_NEAR(s, 10 * std::sqrt(200.0), 1e-9);
  // A trapezoid, not symmetric, in the plane z = y: sides 10 and 4 apart by 6
  // in plan (area 42), tilted by 45 degrees: 42 x sqrt(2).
  const int trapezoid = b.Arc({{40, 0, 0}, {42, 6, 6}, {46, 6, 6}, {50, 0, 0}, {40, 0, 0}});
  ASSERT_EQ(GetRingSurfaceArea(layer, &trapezoid, 1, &s, -1), 1);
  EXPECT_NEAR(s, 42 * std::sqrt(2.0), 1e-9);
  GetRingArea(layer, &trapezoid, 1, &r, -1);
  EXPECT_NEAR(r, 42, 1e-9);
}

TEST(LayerArea, EllipsoidalModeAgreesWithTheUtmMeasure) {
  KvtLayer layer;
  layer.SetCoordType(2);
  LayerBuilder b(layer);
  const int p = b.Pol({b.Arc({{139.70, 35.60}, {139.70, 35.70}, {139.80, 35.70}, {139.80, 35.60}, {139.70, 35.60}})});
  double utm = 0, lcc = 0;
  ASSERT_EQ(GetPolArea(layer, p, utm, 1, -1), 1);
  ASSERT_EQ(GetPolArea(layer, p, lcc, 1, 2), 1);
  EXPECT_NEAR(lcc / utm, 1.0, 2e-3);
}

// The ground area of polygons in a degree layer (projected to the UTM band
// of each ring, the zero meridian shifted) judged by GeographicLib's
// Planimeter: within the scale of a UTM band and the bend its corners cut
// off the parallels (0.2 %), near both poles,
// across the zero meridian and the equator, beside the antimeridian, and
// with a hole taken off.
TEST(LayerArea, DegreePolygonAreasAgreeWithGeographicLib) {
  ASSERT_TRUE(ToolAvailable("Planimeter")) << "GeographicLib's Planimeter is missing (scripts/install-deps.sh)";
  struct Case {
    const char* name;
    std::vector<_FPOINT> outer;
    std::vector<_FPOINT> hole;  // empty: none
  };
  const std::vector<Case> cases = {
      {"Tokyo, a tenth of a degree", DegreeBox(139.7, 35.6, 139.8, 35.7), {}},
      {"across the zero meridian", DegreeBox(-0.5, 51, 0.5, 52), {}},
      {"across the equator", DegreeBox(-74, -0.5, -73, 0.5), {}},
      {"beside the antimeridian", DegreeBox(179, -17, 180, -16), {}},
      {"near the north pole", DegreeBox(20, 79, 21.5, 80), {}},
      {"near the south pole", DegreeBox(-70, -84, -68, -83), {}},
      {"a county with a lake", DegreeBox(-89, 43, -88, 44), DegreeBox(-88.6, 43.4, -88.3, 43.7)},
  };
  for (const Case& c : cases) {
    KvtLayer layer;
    layer.SetCoordType(2);
    layer.SetJgd(1);  // JGD2000: the GRS80 ellipsoid the judge measures on
    layer.Update();
    LayerBuilder b(layer);
    const int outer = b.Pol({b.Arc(c.outer)});
    if (!c.hole.empty()) b.Pol({b.Arc(c.hole)}, outer);
    double ours = 0;
    ASSERT_EQ(GetPolArea(layer, outer, ours, 1, -1), 1) << c.name;
    bool ok = false;
    double judged = JudgedArea(c.outer, ok);
    ASSERT_TRUE(ok) << c.name;
    if (!c.hole.empty()) {
      judged -= JudgedArea(c.hole, ok);
      ASSERT_TRUE(ok) << c.name;
    }
    EXPECT_NEAR(ours / judged, 1.0, 2e-3) << c.name << ": " << ours << " against " << judged;
  }
}
