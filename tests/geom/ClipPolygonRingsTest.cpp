// A valid polygon clipped to a box ring by ring, judged by GEOS: where the
// runs test says the clip is valid as it stands, GEOSisValid must agree and
// the clip must cover what GEOS's intersection with the box covers. The
// polygons are random stars with holes, on real coordinates and on an
// integer grid (vertices on the box's sides, edges along them), shifted to
// plane coordinates of 0, 1e5, 1e6 and 1e7 m. KVT_CLIP_CASES sets the
// number of polygons (4,000 by default).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "geom/ClipPolygonRings.h"
#include "layer/LayerGeosKit.h"

namespace clip_polygon_rings_test {

GEOSGeometry* PolygonOf(LayerGeosKit& g, const PolygonRings& p) {
  std::vector<GEOSGeometry*> holes;
  for (const auto& h : p.holes) holes.push_back(GEOSGeom_createLinearRing_r(g.h, g.Seq(h)));
  return GEOSGeom_createPolygon_r(g.h, GEOSGeom_createLinearRing_r(g.h, g.Seq(p.shell)), holes.data(),
                                  static_cast<unsigned>(holes.size()));
}

double AreaOf(LayerGeosKit& g, const GEOSGeometry* x) {
  double a = 0;
  GEOSArea_r(g.h, x, &a);
  return a;
}

PolygonRings Shifted(PolygonRings p, double by) {
  for (auto& q : p.shell) q.x += by, q.y += by;
  for (auto& h : p.holes)
    for (auto& q : h) q.x += by, q.y += by;
  return p;
}

std::vector<_FPOINT> Rounded(std::vector<_FPOINT> ring) {
  for (auto& q : ring) q = _FPOINT(std::round(q.x), std::round(q.y));
  return ring;
}

std::vector<_FPOINT> Closed(std::vector<_FPOINT> ring) {
  ring.push_back(ring.front());
  return ring;
}

// What GEOS says of the clip: "" when it is valid and covers the
// polygon's intersection with the box, else what is wrong.
std::string GeosVerdict(LayerGeosKit& g, const PolygonRings& polygon, const PolygonRings& clip, const _FRECT& box,
                        double offset) {
  GEOSGeometry* made = PolygonOf(g, clip);
  std::string out;
  if (GEOSisValid_r(g.h, made) != 1) {
    char* reason = GEOSisValidReason_r(g.h, made);
    out = reason ? reason : "invalid";
    GEOSFree_r(g.h, reason);
  } else {
    GEOSGeometry* whole = PolygonOf(g, polygon);
    GEOSGeometry* rect = GEOSGeom_createRectangle_r(g.h, box.x1, box.y1, box.x2, box.y2);
    GEOSGeometry* want = GEOSIntersection_r(g.h, whole, rect);
    GEOSGeometry* diff = GEOSSymDifference_r(g.h, made, want);
    const double area = AreaOf(g, want), off = AreaOf(g, diff);
    // Rounding of the crossing points at the offset: a few ulps along the box's outline.
    const double ulp = std::nextafter(offset + 1000, 1e300) - (offset + 1000);
    if (off > 1e-9 * area + 2 * (box.x2 - box.x1 + box.y2 - box.y1) * 8 * ulp)
      out = "covers " + std::to_string(AreaOf(g, made)) + " of " + std::to_string(area);
    for (GEOSGeometry* x : {diff, want, rect, whole}) GEOSGeom_destroy_r(g.h, x);
  }
  GEOSGeom_destroy_r(g.h, made);
  return out;
}

// What GEOS says of the pieces of a split clip: "" when each is valid,
// they do not overlap, and together they are the polygon's intersection
// with the box, one piece for each of its parts.
std::string GeosVerdictOfPieces(LayerGeosKit& g, const PolygonRings& polygon, const std::vector<PolygonRings>& pieces,
                                const _FRECT& box, double offset) {
  std::vector<GEOSGeometry*> made;
  std::string out;
  double sum = 0;
  for (const PolygonRings& p : pieces) {
    made.push_back(PolygonOf(g, p));
    if (GEOSisValid_r(g.h, made.back()) != 1) {
      char* reason = GEOSisValidReason_r(g.h, made.back());
      out = std::string("piece: ") + (reason ? reason : "invalid");
      GEOSFree_r(g.h, reason);
    }
    sum += AreaOf(g, made.back());
  }
  GEOSGeometry* all =
      GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, made.data(), static_cast<unsigned>(made.size()));
  if (out.empty()) {
    GEOSGeometry* got = GEOSUnaryUnion_r(g.h, all);
    GEOSGeometry* whole = PolygonOf(g, polygon);
    GEOSGeometry* rect = GEOSGeom_createRectangle_r(g.h, box.x1, box.y1, box.x2, box.y2);
    GEOSGeometry* want = GEOSIntersection_r(g.h, whole, rect);
    GEOSGeometry* diff = GEOSSymDifference_r(g.h, got, want);
    const double area = AreaOf(g, want);
    const double ulp = std::nextafter(offset + 1000, 1e300) - (offset + 1000);
    const double slack = 1e-9 * area + 2 * (box.x2 - box.x1 + box.y2 - box.y1) * 8 * ulp;
    int parts = 0;
    for (int k = 0; k < GEOSGetNumGeometries_r(g.h, want); ++k)
      parts += AreaOf(g, GEOSGetGeometryN_r(g.h, want, k)) > slack;
    if (AreaOf(g, diff) > slack)
      out = "covers " + std::to_string(AreaOf(g, got)) + " of " + std::to_string(area);
    else if (sum - AreaOf(g, got) > slack)
      out = "pieces overlap";
    else if (parts != static_cast<int>(pieces.size()))
      out = std::to_string(pieces.size()) + " pieces for " + std::to_string(parts) + " parts";
    for (GEOSGeometry* x : {diff, want, rect, whole, got}) GEOSGeom_destroy_r(g.h, x);
  }
  GEOSGeom_destroy_r(g.h, all);
  return out;
}

// A star with up to three small star holes inside it; on the integer grid
// when `grid` (the box's sides then lie on grid lines too).
PolygonRings RandomPolygon(std::mt19937& rng, bool grid) {
  std::uniform_real_distribution<double> u(0, 1);
  PolygonRings p;
  p.shell = RandomStarRing(rng, _FPOINT(0, 0), 5 + 25 * u(rng), 60, 6 + static_cast<int>(rng() % 30));
  const int holes = static_cast<int>(rng() % 4);
  for (int k = 0; k < holes; ++k) {
    const double a = 2 * M_PI * u(rng), r = 15 * u(rng);
    auto hole = RandomStarRing(rng, _FPOINT(r * std::cos(a), r * std::sin(a)), 1, 2 + 6 * u(rng),
                               4 + static_cast<int>(rng() % 6));
    p.holes.emplace_back(hole.rbegin(), hole.rend());
  }
  if (grid) {
    p.shell = Rounded(p.shell);
    for (auto& h : p.holes) h = Rounded(h);
  }
  return p;
}

_FRECT RandomBox(std::mt19937& rng, bool grid) {
  std::uniform_real_distribution<double> u(-70, 70);
  double x1 = u(rng), x2 = u(rng), y1 = u(rng), y2 = u(rng);
  if (grid) x1 = std::round(x1), x2 = std::round(x2), y1 = std::round(y1), y2 = std::round(y2);
  return _FRECT(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
}

int CaseCount() {
  const char* n = std::getenv("KVT_CLIP_CASES");
  return n ? std::max(1, std::atoi(n)) : 4000;
}

}  // namespace clip_polygon_rings_test

using clip_polygon_rings_test::Closed;
using clip_polygon_rings_test::GeosVerdict;
using clip_polygon_rings_test::GeosVerdictOfPieces;
using clip_polygon_rings_test::PolygonOf;

// Named clips: the runs test passes those that are valid; the others, which
// GEOS shows invalid, the split makes into valid pieces where no clipped
// hole lies on a side.
TEST(ClipPolygonRings, RunsApartPassAndRunsThatMeetAreSplit) {
  const _FRECT box(0, 0, 10, 10);
  struct Named {
    const char* what;
    PolygonRings polygon;
    bool passes;
    size_t pieces;  // of the split, when the runs test leaves the clip to it (0: the split cannot tell)
  } cases[] = {
      {"a square over the right side", {Closed({{2, 2}, {14, 2}, {14, 8}, {2, 8}}), {}}, true, 0},
      {"a square over a corner", {Closed({{5, 5}, {15, 5}, {15, 15}, {5, 15}}), {}}, true, 0},
      {"a vertex on the side, edges inside", {Closed({{2, 2}, {10, 5}, {2, 8}}), {}}, true, 0},
      {"an edge along the side", {Closed({{2, 2}, {10, 2}, {10, 8}, {2, 8}}), {}}, true, 0},
      {"a comb whose teeth leave the top",
       {Closed({{2, 2}, {8, 2}, {8, 12}, {7, 12}, {7, 5}, {6, 5}, {6, 12}, {4, 12}, {4, 5}, {3, 5}, {3, 12}, {2, 12}}),
        {}},
       true,
       0},
      {"an arch over the top with both feet inside",
       {Closed({{2, 5}, {4, 5}, {4, 12}, {6, 12}, {6, 5}, {8, 5}, {8, 14}, {2, 14}}), {}},
       false,
       2},
      {"a ring round the box touching its top from inside",
       {Closed({{1, 1}, {11, 1}, {11, 11}, {-1, 11}, {-1, 5}, {1, 5}, {5, 10}, {3, 3}}), {}},
       false,
       2},
      {"a hole inside, the shell over the side",
       {Closed({{2, 2}, {14, 2}, {14, 8}, {2, 8}}), {Closed({{3, 3}, {3, 4}, {4, 4}, {4, 3}})}},
       true,
       0},
      {"a hole over the side",
       {Closed({{2, 2}, {14, 2}, {14, 8}, {2, 8}}), {Closed({{8, 3}, {8, 4}, {12, 4}, {12, 3}})}},
       false,
       0},
  };
  LayerGeosKit g;
  for (const Named& c : cases) {
    SCOPED_TRACE(c.what);
    const PolygonRings clip = ClipPolygonRingsToRect(c.polygon, box);
    ASSERT_FALSE(clip.shell.empty());
    EXPECT_EQ(ClipOfValidPolygonIsValid(clip, box), c.passes);
    // The arch and the ring touching the top give a ring touching itself;
    // the hole over the side runs along the shell's run.
    const std::string geos = GeosVerdict(g, c.polygon, clip, box, 0);
    EXPECT_EQ(geos.empty(), c.passes) << geos;
    if (c.passes) continue;
    std::vector<PolygonRings> pieces;
    EXPECT_EQ(SplitClipOfValidPolygon(clip, box, pieces), c.pieces > 0);
    if (c.pieces) {
      EXPECT_EQ(pieces.size(), c.pieces);
      EXPECT_EQ(GeosVerdictOfPieces(g, c.polygon, pieces, box, 0), "");
    }
  }
}

// Thousands of valid random polygons and boxes: every clip the runs test
// passes is valid by GEOS and covers what GEOS's intersection covers, and
// every split gives GEOS's parts, each valid; most clips that cross the
// box's sides pass, and most of the others are split.
TEST(ClipPolygonRings, EveryClipTheRunsTestPassesOrSplitsIsValidByGeos) {
  using namespace clip_polygon_rings_test;
  std::mt19937 rng(104);
  LayerGeosKit g;
  static const double offsets[] = {0, 1e5, 1e6, 1e7};
  int crossing = 0, passed = 0, split = 0, onGrid = 0;
  for (int n = 0; n < CaseCount(); ++n) {
    const bool grid = n % 2;
    const double offset = offsets[(n / 2) % 4];
    PolygonRings polygon = RandomPolygon(rng, grid);
    _FRECT box = RandomBox(rng, grid);
    if (!(box.x1 < box.x2 && box.y1 < box.y2)) continue;
    polygon = Shifted(polygon, offset);
    box = _FRECT(box.x1 + offset, box.y1 + offset, box.x2 + offset, box.y2 + offset);
    GEOSGeometry* whole = PolygonOf(g, polygon);
    const bool valid = GEOSisValid_r(g.h, whole) == 1;
    GEOSGeom_destroy_r(g.h, whole);
    if (!valid) continue;  // the test speaks of valid polygons only
    const PolygonRings clip = ClipPolygonRingsToRect(polygon, box);
    if (clip.shell.empty()) continue;
    bool onSide = false;
    for (const _FPOINT& q : clip.shell)
      onSide = onSide || q.x == box.x1 || q.x == box.x2 || q.y == box.y1 || q.y == box.y2;
    if (!onSide) continue;
    ++crossing;
    if (!ClipOfValidPolygonIsValid(clip, box)) {
      std::vector<PolygonRings> pieces;
      if (!SplitClipOfValidPolygon(clip, box, pieces)) continue;
      ++split;
      ASSERT_EQ(GeosVerdictOfPieces(g, polygon, pieces, box, offset), "")
          << "case " << n << " at " << offset << (grid ? " on the grid" : "");
      continue;
    }
    ++passed;
    onGrid += grid;
    const std::string verdict = GeosVerdict(g, polygon, clip, box, offset);
    ASSERT_EQ(verdict, "") << "case " << n << " at " << offset << (grid ? " on the grid" : "");
  }
  EXPECT_GT(passed, crossing / 3) << passed << " of " << crossing;
  EXPECT_GT(split, (crossing - passed) / 3) << split << " of " << crossing - passed;
  EXPECT_GT(onGrid, passed / 10);  // the grid cases with vertices and edges on the sides are among them
}
