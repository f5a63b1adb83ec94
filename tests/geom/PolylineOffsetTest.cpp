#include "geom/PolylineOffset.h"

#include <geos_c.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "geom/PolygonArea.h"
#include "tests/layer/LayerGeosKit.h"

namespace {
void ExpectPoints(const std::vector<_FPOINT>& got, const std::vector<_FPOINT>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-9) << i;
  }
}
}  // namespace

TEST(PolylineOffset, TwoPointLine) {
  std::vector<_FPOINT> line = {{0, 0}, {10, 0}}, out;
  EXPECT_EQ(ShiftPolylineInSteps(line.data(), 2, 1, 1, out, 0), 2);
  ExpectPoints(out, {{0, -1}, {10, -1}});
  EXPECT_EQ(ShiftPolylineInSteps(line.data(), 2, 1, 1, out, OFFSET_EXTEND_ENDS), 2);
  ExpectPoints(out, {{-1, -1}, {11, -1}});
}

// A shift of many segment lengths is made in at most 1,001 passes: a line a
// thousand times longer than its step still comes out whole, and one whose
// passes would thin it to a point is refused with its output untouched.
TEST(PolylineOffset, FarShiftsTakeAtMostAThousandPasses) {
  std::vector<_FPOINT> line = {{0, 0}, {1e4, 0}}, out;
  EXPECT_EQ(ShiftPolylineInSteps(line.data(), 2, 1e7, 1e7, out, 0), 2);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NEAR(out[0].x, 0, 1e-3);
  EXPECT_NEAR(out[0].y, -1e7, 1e-3);
  EXPECT_NEAR(out[1].x, 1e4, 1e-3);
  EXPECT_NEAR(out[1].y, -1e7, 1e-3);
  std::vector<_FPOINT> untouched = {{7, 7}};
  std::vector<_FPOINT> tiny = {{0, 0}, {1, 0}};
  EXPECT_EQ(ShiftPolylineInSteps(tiny.data(), 2, 1e9, 1e9, untouched, 0), 0);
  ExpectPoints(untouched, {{7, 7}});
}

TEST(PolylineOffset, LCornerIsAPlainMitre) {
  std::vector<_FPOINT> line = {{0, 0}, {10, 0}, {10, 10}}, out;
  EXPECT_EQ(ShiftPolylineInSteps(line.data(), 3, 1, 1, out, 0), 3);
  ExpectPoints(out, {{0, -1}, {11, -1}, {11, 10}});
}

TEST(PolylineOffset, SharpOuterCornerIsCut) {
  // A narrow spike: the mitre point lies far beyond the shifted ends.
  std::vector<_FPOINT> line = {{0, 0}, {10, 0}, {0, 1}}, out;
  std::vector<_FPOINT> work = line;
  ASSERT_GT(OffsetPolyline(work, 1, 1, out, 0), 0);
  ASSERT_EQ(out.size(), 4u);
  // Two cut points, each |a + b| = 2 from its segment end towards the mitre point.
  EXPECT_NEAR(std::hypot(out[1].x - 10, out[1].y + 1), 2, 1e-9);
}

TEST(PolylineOffset, SquareGrowsAndShrinksBack) {
  std::vector<_FPOINT> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, out, back;
  EXPECT_EQ(ShiftPolylineInSteps(square.data(), 5, 1, 1, out, 0), 5);
  ExpectPoints(out, {{-1, -1}, {11, -1}, {11, 11}, {-1, 11}, {-1, -1}});
  EXPECT_EQ(ShiftPolylineInSteps(out.data(), 5, -1, -1, back, 0), 5);
  ExpectPoints(back, square);
  EXPECT_NEAR(PolygonArea(back), PolygonArea(square), 1e-9);
}

// One pass over open lines of segments no shorter than the shift: the joins
// never leave a point twice in a row, and the last point is the last
// segment's shifted end (the removal of repeats keeps the later point).
TEST(PolylineOffset, RepeatedPointsGoAndTheLastStays) {
  std::mt19937 random(11);
  for (int round = 0; round < 400; ++round) {
    const double shift = (round % 3 == 0) ? -1.5 : (round % 3 == 1 ? 1.0 : 2.5);
    const unsigned flags = static_cast<unsigned>(round % 4 == 3 ? OFFSET_NO_LOOPS : 0);
    std::vector<_FPOINT> line{{0, 0}};
    const int n = 3 + static_cast<int>(random() % 6);
    while (static_cast<int>(line.size()) < n) {
      const _FPOINT p(static_cast<double>(random() % 21), static_cast<double>(random() % 21));
      if (std::hypot(p.x - line.back().x, p.y - line.back().y) >= 4 * std::fabs(shift)) line.push_back(p);
    }
    if (line.back().x == line.front().x && line.back().y == line.front().y) continue;
    std::vector<_FPOINT> work = line, out;
    if (OffsetPolyline(work, shift, shift, out, flags) <= 0) continue;
    for (size_t k = 1; k < out.size(); ++k)
      ASSERT_FALSE(out[k].x == out[k - 1].x && out[k].y == out[k - 1].y) << round << " at " << k;
    const _FPOINT& a = line[line.size() - 2];
    const _FPOINT& b = line.back();
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    EXPECT_NEAR(out.back().x, b.x + shift * (b.y - a.y) / len, 1e-9) << round;
    EXPECT_NEAR(out.back().y, b.y - shift * (b.x - a.x) / len, 1e-9) << round;
  }
}

TEST(PolylineOffset, RefusedAndDegenerateInput) {
  std::vector<_FPOINT> line = {{0, 0}, {10, 0}}, out = {{7, 7}};
  EXPECT_EQ(ShiftPolylineInSteps(line.data(), 2, 0, 1, out, 0), 0);
  EXPECT_EQ(out.size(), 1u);  // untouched
  std::vector<_FPOINT> same = {{3, 3}, {3, 3}};
  EXPECT_EQ(ShiftPolylineInSteps(same.data(), 2, 1, 1, out, 0), 2);
  ExpectPoints(out, same);
  EXPECT_EQ(ShiftPolylineInSteps(same.data(), 1, 1, 1, out, 0), 1);
}

TEST(PolylineOffset, HugeShiftOnTinySegmentsIsBounded) {
  std::vector<_FPOINT> line;
  for (int i = 0; i < 50; ++i) line.emplace_back(i * 1e-3, 0);
  std::vector<_FPOINT> out;
  ShiftPolylineInSteps(line.data(), 50, 1e6, 1e6, out, 0);  // finishes quickly, result not checked
  SUCCEED();
}

TEST(PolylineOffset, IntegerFormsRound) {
  std::vector<_LPOINT> line = {{0, 0, 4}, {10, 0, 4}}, out;
  EXPECT_EQ(ShiftIntPolylineInSteps(line.data(), 2, 1.5, 1.5, out, 0), 2);
  EXPECT_EQ(out[0].y, -2);
  EXPECT_EQ(out[0].z, 4);
  std::vector<POINT> pl = {{0, 0}, {10, 0}}, pout;
  EXPECT_EQ(ShiftLPolylineInSteps(pl.data(), 2, 1, 1, pout, 0), 2);
  EXPECT_EQ(pout[1].x, 10);
  EXPECT_EQ(pout[1].y, -1);
}

TEST(PolylineOffset, LineIntersectAndUnitVector) {
  _FPOINT x;
  double t, u;
  EXPECT_EQ(OffsetLineIntersect({0, 0}, {2, 0}, {1, 1}, {1, 3}, x, &t, &u), 1);
  EXPECT_DOUBLE_EQ(x.x, 1);
  EXPECT_DOUBLE_EQ(t, 0.5);
  EXPECT_DOUBLE_EQ(u, 1.5);  // from Q2
  EXPECT_EQ(OffsetLineIntersect({0, 0}, {2, 0}, {2, 0}, {3, 3}, x), 0);
  _FPOINT v = UnitVectorTo({1, 1}, {1, 1});
  EXPECT_EQ(v.x, 0);
  EXPECT_EQ(v.y, 0);
}

TEST(PolylineOffset, RectifySnapsNearlyStraightSegments) {
  std::vector<_FPOINT> line = {{0, 0}, {10, 0.1}, {10.1, 10}}, out;
  _FPOINT dir(1, 0);
  ASSERT_EQ(RectifyPolyline(line, &dir, 0.05, out), 1);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_NEAR(out[1].y, 0, 1e-9);
  EXPECT_NEAR(out[2].x, out[1].x, 1e-9);
  int index;
  _FPOINT d;
  EXPECT_EQ(DominantDirection({{0, 0}, {10, 0}, {10, 1}}, index, d), 1);
  EXPECT_EQ(index, 0);
}

// A segment snaps whichever side of the direction it leans and keeps its own
// sense: the last point stays at the end the segment ran to.
TEST(PolylineOffset, RectifySnapsEitherSideOfTheDirectionKeepingSense) {
  struct Case {
    const char* what;
    _FPOINT dir;
    std::vector<_FPOINT> line, want;
  };
  const Case cases[] = {
      {"vertical direction, segment leaning right", {0, 1}, {{0, 0}, {0.01, 10}, {10.01, 10}}, {{0, 0}, {0, 10}, {10.01, 10}}},
      {"vertical direction, segment leaning left", {0, 1}, {{0, 0}, {-0.01, 10}, {9.99, 10}}, {{0, 0}, {0, 10}, {9.99, 10}}},
      {"last segment runs against the direction", {1, 0}, {{0, 0}, {0, 10}, {-10, 10.1}}, {{0, 0}, {0, 10}, {-10.0005, 10}}},
      {"last segment runs down", {1, 0}, {{0, 0}, {10, 0}, {10.1, -10}}, {{0, 0}, {10, 0}, {10, -10.0005}}},
  };
  for (const Case& c : cases) {
    std::vector<_FPOINT> out;
    ASSERT_EQ(RectifyPolyline(c.line, &c.dir, 0.05, out), 1) << c.what;
    ASSERT_EQ(out.size(), c.want.size()) << c.what;
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_NEAR(out[i].x, c.want[i].x, 1e-4) << c.what << " point " << i;
      EXPECT_NEAR(out[i].y, c.want[i].y, 1e-4) << c.what << " point " << i;
    }
  }
}

namespace {

// Closed counter-clockwise shapes in units of one step.
std::vector<_FPOINT> OffsetShape(const std::string& name) {
  if (name == "square") return {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
  if (name == "L") return {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 0}};
  if (name == "comb")  // a base two steps high, three teeth of one step
    return {{0, 0}, {5, 0}, {5, 4}, {4, 4}, {4, 2}, {3, 2}, {3, 4}, {2, 4}, {2, 2}, {1, 2}, {1, 4}, {0, 4}, {0, 0}};
  std::vector<_FPOINT> star;  // eight points
  for (int i = 0; i < 16; ++i) {
    const double r = i % 2 ? 0.7 : 1.0, t = M_PI * i / 8;
    star.emplace_back(r * std::cos(t), r * std::sin(t));
  }
  star.push_back(star.front());
  return star;
}

double OffsetArea(LayerGeosKit& g, const GEOSGeometry* geom) {
  double a = 0;
  GEOSArea_r(g.h, geom, &a);
  return a;
}

}  // namespace

// A closed ring shifted by any distance is GEOS's mitred buffer of its
// polygon (outward for a positive shift of a counter-clockwise ring, and for
// a negative one of a clockwise ring): the corners grow into the mitre
// points, a notch the shift closes is filled, teeth it eats are gone, and
// a shift that eats the whole shape leaves nothing. Shapes in degrees near
// the antimeridian and in plane metres far from their origin; the mitre
// limit is where the shift cuts corners (|a + b| past the shifted ends).
TEST(PolylineOffset, ClosedRingIsGeosMitredBuffer) {
  struct Frame {
    const char* name;
    double ox, oy, step;
  };
  const Frame frames[] = {{"degrees", -179.5, 71.25, 0.01}, {"metres", 5e6, -3e6, 250}};
  const char* shapes[] = {"square", "L", "comb", "star"};
  const double shifts[] = {0.1, -0.1, 20, -0.6, -3};  // in steps
  LayerGeosKit g;
  for (const Frame& f : frames)
    for (const char* shape : shapes)
      for (double k : shifts)
        for (bool clockwise : {false, true}) {
          std::vector<_FPOINT> ring;
          for (const _FPOINT& p : OffsetShape(shape)) ring.emplace_back(f.ox + p.x * f.step, f.oy + p.y * f.step);
          const double d = k * f.step;
          GEOSGeometry* poly = g.Polygon(ring);
          GEOSGeometry* want =
              GEOSBufferWithStyle_r(g.h, poly, d, 8, GEOSBUF_CAP_FLAT, GEOSBUF_JOIN_MITRE, std::sqrt(5.0));
          if (clockwise) std::reverse(ring.begin(), ring.end());
          const double shift = clockwise ? -d : d;
          std::vector<_FPOINT> out = {{7, 7}};
          const int n = ShiftPolylineInSteps(ring.data(), static_cast<int>(ring.size()), shift, shift, out, 0);
          const std::string what = std::string(f.name) + " " + shape + " by " + std::to_string(k) +
                                   (clockwise ? " clockwise" : "");
          if (GEOSisEmpty_r(g.h, want) == 1) {
            EXPECT_EQ(n, 0) << what << ": GEOS leaves nothing";
            EXPECT_EQ(out.size(), 1u) << what;
          } else {
            ASSERT_EQ(GEOSGetNumGeometries_r(g.h, want), 1) << what;
            ASSERT_GE(n, 4) << what;
            EXPECT_EQ(PolygonArea(out) > 0, clockwise) << what << ": the ring keeps its orientation";
            GEOSGeometry* mine = g.Polygon(out);
            EXPECT_EQ(GEOSisValid_r(g.h, mine), 1) << what;
            GEOSGeometry* diff = GEOSSymDifference_r(g.h, mine, want);
            EXPECT_LT(OffsetArea(g, diff), 1e-9 * OffsetArea(g, want))
                << what << ": " << OffsetArea(g, diff) << " of " << OffsetArea(g, want);
            GEOSGeom_destroy_r(g.h, diff);
            GEOSGeom_destroy_r(g.h, mine);
          }
          GEOSGeom_destroy_r(g.h, want);
          GEOSGeom_destroy_r(g.h, poly);
        }
}
