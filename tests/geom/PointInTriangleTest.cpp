// Point in triangle by its boundary rules: the closed rule judged by GEOS's
// covers on random triangles and on points exactly on edges at the offsets
// of plane coordinates; the half-open rule giving each point of a
// triangulation to exactly one triangle.
#include <gtest/gtest.h>

#include <geos_c.h>

#include <cmath>
#include <random>
#include <vector>

#include "geom/PointInTriangle.h"

namespace {

const double kOffsets[] = {0.0, 1e5, 1e6, 1e7};

TEST(PointInTriangle, BoundaryRules) {
  using R = TriangleBoundary;
  struct Case {
    _FPOINT a, b, c, p;
    int closed, lowerLeft, vertical;
  } cases[] = {
      // (0,0) (10,0) (0,10): lower edge y = 0, left edge x = 0, slanted upper edge.
      {{0, 0}, {10, 0}, {0, 10}, {2, 2}, 1, 1, 1},
      {{0, 0}, {10, 0}, {0, 10}, {0, 0}, 1, 1, 1},
      {{0, 0}, {10, 0}, {0, 10}, {10, 0}, 1, 1, 1},
      {{0, 0}, {10, 0}, {0, 10}, {0, 10}, 1, 1, 1},
      {{0, 0}, {10, 0}, {0, 10}, {3, 0}, 1, 1, 1},
      {{0, 0}, {10, 0}, {0, 10}, {0, 5}, 1, 1, 1},
      {{0, 0}, {10, 0}, {0, 10}, {5, 5}, 1, 0, 0},
      {{0, 0}, {10, 0}, {0, 10}, {6, 6}, 0, 0, 0},
      {{0, 0}, {10, 0}, {0, 10}, {11, 0}, 0, 0, 0},
      {{0, 0}, {10, 0}, {0, 10}, {-1, 3}, 0, 0, 0},
      // A right vertical edge belongs only by the vertical rule.
      {{0, 0}, {10, 0}, {10, 10}, {10, 4}, 1, 0, 1},
      // An upper horizontal edge does not belong by the ray rules.
      {{0, 0}, {10, 10}, {0, 10}, {4, 10}, 1, 0, 0},
      // Beyond a vertical edge's ends, inside the triangle's box: outside.
      {{0, 0}, {0, 2}, {5, 10}, {0, 5}, 0, 0, 0},
      // The same triangle clockwise.
      {{0, 10}, {10, 0}, {0, 0}, {3, 0}, 1, 1, 1},
      {{0, 10}, {10, 0}, {0, 0}, {5, 5}, 1, 0, 0},
      // Collinear corners: the segment they span by the closed rule.
      {{0, 0}, {5, 5}, {10, 10}, {7, 7}, 1, 0, 0},
      {{0, 0}, {5, 5}, {10, 10}, {11, 11}, 0, 0, 0},
      {{0, 0}, {5, 5}, {10, 10}, {5, 5}, 1, 1, 1},
  };
  for (const Case& k : cases) {
    for (double o : kOffsets) {
      auto at = [o](const _FPOINT& q) { return _FPOINT(q.x + o, q.y + o); };
      const _FPOINT a = at(k.a), b = at(k.b), c = at(k.c), p = at(k.p);
      EXPECT_EQ(PointInTriangle(p, a, b, c, R::kClosed), k.closed) << k.p.x << "," << k.p.y << " +" << o;
      EXPECT_EQ(PointInTriangle(p, a, b, c, R::kCornersLowerLeft), k.lowerLeft) << k.p.x << "," << k.p.y << " +" << o;
      EXPECT_EQ(PointInTriangle(p, a, b, c, R::kCornersLowerLeftVertical), k.vertical)
          << k.p.x << "," << k.p.y << " +" << o;
    }
  }
}

// The closed rule is GEOS's covers: random triangles with random points,
// points exactly on an edge (midpoints of integer corners) and points one
// ulp beside it, at each offset.
TEST(PointInTriangle, ClosedAgreesWithGeosCovers) {
  GEOSContextHandle_t h = GEOS_init_r();
  std::mt19937_64 rng(104);
  std::uniform_int_distribution<int> grid(-500, 500);
  int onEdge = 0;
  for (double o : kOffsets) {
    for (int n = 0; n < 600; ++n) {
      _FPOINT v[3];
      for (_FPOINT& q : v) q = _FPOINT(o + grid(rng), o + grid(rng));
      GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, 4, 2);
      for (unsigned i = 0; i < 4; ++i) GEOSCoordSeq_setXY_r(h, s, i, v[i % 3].x, v[i % 3].y);
      GEOSGeometry* ring = GEOSGeom_createLinearRing_r(h, s);
      GEOSGeometry* tri = GEOSGeom_createPolygon_r(h, ring, nullptr, 0);
      double area = 0;
      GEOSArea_r(h, tri, &area);
      if (area == 0) {  // collinear corners: a case of the rules table
        GEOSGeom_destroy_r(h, tri);
        continue;
      }
      const GEOSPreparedGeometry* prepared = GEOSPrepare_r(h, tri);
      std::vector<_FPOINT> probes;
      for (int i = 0; i < 4; ++i) probes.emplace_back(o + grid(rng) + 0.5, o + grid(rng));
      for (int k = 0; k < 3; ++k) {
        const _FPOINT& a = v[k];
        const _FPOINT& b = v[(k + 1) % 3];
        const _FPOINT m((a.x + b.x) / 2, (a.y + b.y) / 2);
        probes.push_back(m);
        probes.emplace_back(std::nextafter(m.x, 1e300), m.y);
        probes.emplace_back(m.x, std::nextafter(m.y, -1e300));
      }
      for (const _FPOINT& p : probes) {
        GEOSGeometry* pt = GEOSGeom_createPointFromXY_r(h, p.x, p.y);
        const char covers = GEOSPreparedCovers_r(h, prepared, pt);
        GEOSGeom_destroy_r(h, pt);
        ASSERT_NE(covers, 2);
        const int ours = PointInTriangle(p, v, TriangleBoundary::kClosed);
        EXPECT_EQ(ours, covers ? 1 : 0) << p.x << "," << p.y << " in " << v[0].x << "," << v[0].y << " " << v[1].x
                                        << "," << v[1].y << " " << v[2].x << "," << v[2].y;
        onEdge += ours && !PointInTriangle(p, v, TriangleBoundary::kCornersLowerLeft);
      }
      GEOSPreparedGeom_destroy_r(h, prepared);
      GEOSGeom_destroy_r(h, tri);
    }
  }
  EXPECT_GT(onEdge, 100);  // the edge points were reached
  GEOS_finish_r(h);
}

// A triangulated grid of jittered integer corners (and one without jitter,
// with vertical and horizontal edges): by the half-open rule every point of
// its inner part that is no corner lies in exactly one triangle, by the
// closed rule in at least one; points on edges are midpoints of corners.
TEST(PointInTriangle, HalfOpenRuleGivesEachPointOnce) {
  std::mt19937_64 rng(7);
  constexpr int kCells = 12, kStep = 16;
  for (int jitter : {0, 3}) {  // 3 of 16 keeps every cell convex
    for (double o : kOffsets) {
      std::uniform_int_distribution<int> shift(-jitter, jitter);
      std::vector<_FPOINT> corner((kCells + 1) * (kCells + 1));
      for (int r = 0; r <= kCells; ++r)
        for (int c = 0; c <= kCells; ++c)
          corner[r * (kCells + 1) + c] = _FPOINT(o + c * kStep + shift(rng), o + r * kStep + shift(rng));
      struct Tri {
        _FPOINT v[3];
      };
      std::vector<Tri> tris;
      for (int r = 0; r < kCells; ++r)
        for (int c = 0; c < kCells; ++c) {
          const _FPOINT& p00 = corner[r * (kCells + 1) + c];
          const _FPOINT& p10 = corner[r * (kCells + 1) + c + 1];
          const _FPOINT& p01 = corner[(r + 1) * (kCells + 1) + c];
          const _FPOINT& p11 = corner[(r + 1) * (kCells + 1) + c + 1];
          if ((r + c) % 2) {
            tris.push_back({{p00, p10, p11}});
            tris.push_back({{p00, p11, p01}});
          } else {
            tris.push_back({{p00, p10, p01}});
            tris.push_back({{p10, p11, p01}});
          }
        }
      std::vector<_FPOINT> probes;
      std::uniform_real_distribution<double> inner(2 * kStep, (kCells - 2) * kStep);
      for (int i = 0; i < 2000; ++i) probes.emplace_back(o + inner(rng), o + inner(rng));
      const _FRECT middle(o + 2 * kStep, o + 2 * kStep, o + (kCells - 2) * kStep, o + (kCells - 2) * kStep);
      for (const Tri& t : tris)
        for (int k = 0; k < 3; ++k) {
          const _FPOINT m((t.v[k].x + t.v[(k + 1) % 3].x) / 2, (t.v[k].y + t.v[(k + 1) % 3].y) / 2);
          if (m.x > middle.x1 && m.x < middle.x2 && m.y > middle.y1 && m.y < middle.y2) probes.push_back(m);
        }
      for (const _FPOINT& p : probes) {
        int once = 0, closed = 0;
        for (const Tri& t : tris) {
          once += PointInTriangle(p, t.v, TriangleBoundary::kCornersLowerLeft);
          closed += PointInTriangle(p, t.v, TriangleBoundary::kClosed);
        }
        EXPECT_EQ(once, 1) << p.x - o << "," << p.y - o << " +" << o << " jitter " << jitter;
        EXPECT_GE(closed, 1);
      }
    }
  }
}

}  // namespace
