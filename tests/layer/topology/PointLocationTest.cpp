#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "layer/LayerBuilder.h"
#include "layer/KvtLayer.h"

#include "layer/LayerGeosKit.h"
#include "layer/topology/PolPointLocator.h"
#include "layer/topology/Topology.h"

namespace {

// A square of side 10 at the origin, with the layer's tolerance 0.01.
struct PointLocationSquare {
  KvtLayer layer;
  int pol = 0;
  PointLocationSquare() {
    layer.SetEpsilon(0.01);
    LayerBuilder b(layer);
    pol = b.Pol({b.Arc({{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}})});
  }
};

}  // namespace

TEST(PointLocation, BoundaryAndToleranceCases) {
  PointLocationSquare s;
  struct Case {
    _FPOINT p;
    int options;
    int expected;
  } cases[] = {
      {{5, 5}, 0, 1},
      {{0.005, 0.005}, 0, 0},   // within s of a vertex
      {{0.005, 0.005}, 1, -1},  // the same counted as boundary
      {{5, 10}, 1, -1},         // on the top edge
      {{5, 0}, 1, -1},          // on the bottom edge
      {{9.995, 5}, 0, 1},       // near the right edge: the ray at px - s is inside
      {{0.005, 5}, 1, -1},      // on a near-vertical edge under 0x1
      {{11, 5}, 0, 0},          // outside the box
      {{NAN, 5}, 0, 0},
      {{INFINITY, 5}, 1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(s.layer.PolContainsPoint(c.p, s.pol, c.options), c.expected) << c.p.x << "," << c.p.y;
}

TEST(PointLocation, HorizontalEdgeIsNotCountedWithoutBoundaryOption) {
  KvtLayer layer;
  layer.SetEpsilon(1e-9);
  LayerBuilder b(layer);
  // A notch: the point lies on the inner horizontal edge y = 5 of a U shape.
  const int u = b.Pol({b.Arc({{0, 0}, {0, 10}, {3, 10}, {3, 5}, {7, 5}, {7, 10}, {10, 10}, {10, 0}, {0, 0}})});
  EXPECT_EQ(layer.PolContainsPoint(_FPOINT(5, 5), u, 0x1), -1);
  // Without 0x1 the edge is not above the point; the bottom edge below is
  // not counted either, so the ray sees no crossing.
  EXPECT_EQ(layer.PolContainsPoint(_FPOINT(5, 5), u, 0), 0);
  EXPECT_EQ(layer.PolContainsPoint(_FPOINT(5, 4), u, 0), 1);
}

TEST(PointLocation, HolesChildrenAndBadBoundaries) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int outer = b.Pol({b.Arc(SquareRing(0, 0, 100))});
  const int hole = b.Pol({b.Arc(SquareRing(10, 10, 20))}, outer);
  const int child = b.Pol({b.Arc(SquareRing(50, 50, 20))}, outer);
  layer.GetPol(hole)->Flag |= ELEM_EXCLUDED;
  const _FPOINT inHole(15, 15), inChild(55, 55), inOuter(40, 40);
  EXPECT_EQ(FindPolUnder(layer, inHole, outer, 0), -hole);
  EXPECT_EQ(layer.FindPolAtPoint(inHole, 0, 0), 0);
  EXPECT_EQ(FindPolUnder(layer, inHole, outer, 0x8000), hole);
  EXPECT_EQ(layer.FindPolAtPoint(inHole, 0, 0x8000), hole);
  EXPECT_EQ(layer.FindPolAtPoint(inChild, 0, 0), child);
  EXPECT_EQ(FindPolUnder(layer, inChild, outer, 0), child);
  EXPECT_EQ(layer.FindPolAtPoint(inOuter, 0, 0), outer);
  EXPECT_EQ(layer.FindPolAtPoint(inOuter, child, 0), 0);
  EXPECT_EQ(layer.GetPolDepthAtPoint(inChild, 0, 0), 2);
  EXPECT_EQ(layer.GetPolDepthAtPoint(inOuter, 0, 5), 6);
  // Only children whose mask byte is set are entered.
  std::vector<BYTE> mask(8, 0);
  EXPECT_EQ(FindPolUnderMasked(layer, inChild, outer, 0, mask.data()), outer);
  mask[static_cast<size_t>(child)] = 1;
  EXPECT_EQ(FindPolUnderMasked(layer, inChild, outer, 0, mask.data()), child);

  // A boundary naming an arc beyond the table, or a deleted arc, holds nothing.
  const int bad = b.Pol({999});
  layer.GetPol(bad, 1)->Status = 1;
  layer.GetPol(bad, 1)->Box = _FRECT{200, 200, 300, 300};
  EXPECT_EQ(layer.PolContainsPoint(_FPOINT(250, 250), bad, 0), 0);
  const int arc = b.Arc(SquareRing(400, 400, 10));
  const int gone = b.Pol({arc});
  b.Delete(KIND_ARC, arc);
  EXPECT_EQ(layer.PolContainsPoint(_FPOINT(405, 405), gone, 0), 0);
}

TEST(PointLocation, LoopingChildListEnds) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a = b.Pol({b.Arc(SquareRing(0, 0, 100))});
  const int c = b.Pol({b.Arc(SquareRing(10, 10, 50))}, a);
  // A damaged file: the child lists its parent as its own child.
  _POL* child = layer.GetPol(c);
  child->PCH = static_cast<int32_t*>(layer.ReallocMem(child->PCH, child->nPCH * 4, 4));
  child->PCH[0] = a;
  child->nPCH = 1;
  const int r = layer.FindPolAtPoint(_FPOINT(20, 20), 0, 0);
  EXPECT_TRUE(r == a || r == c);
  EXPECT_GE(layer.GetPolDepthAtPoint(_FPOINT(20, 20), 0, 0), 1);
}

TEST(PointLocation, WindingTestAsksWhenTheCrossingTestMisses) {
  KvtLayer layer;
  layer.SetEpsilon(1e-9);
  LayerBuilder b(layer);
  const int u = b.Pol({b.Arc({{0, 0}, {0, 10}, {3, 10}, {3, 5}, {7, 5}, {7, 10}, {10, 10}, {10, 0}, {0, 0}})});
  // On the inner horizontal edge the crossing test misses (0); the boundary
  // turns a full circle around the point, so the winding test takes it.
  EXPECT_EQ(layer.PolContainsPoint(_FPOINT(5, 5), u, 0), 0);
  EXPECT_EQ(layer.PolContainsPoint(_FPOINT(5, 5), u, 0x10000), 1);
  EXPECT_EQ(layer.PolContainsPoint(_FPOINT(5, 7), u, 0x10000), 0);
  // A point whose ray runs exactly through a vertex column of two edges.
  const int tri = b.Pol({b.Arc({{20, 0}, {25, 10}, {30, 0}, {20, 0}})});
  EXPECT_EQ(layer.PolContainsPoint(_FPOINT(25, 5), tri, 0x10000), 1);
}

TEST(PointLocation, ThreadsLocatingOnOneLayerAgreeWithOne) {
  KvtLayer layer;
  LayerBuilder b(layer);
  for (int i = 0; i < 10; ++i) {
    const int outer = b.Pol({b.Arc(SquareRing(100.0 * i, 0, 80))});
    const int hole = b.Pol({b.Arc(SquareRing(100.0 * i + 20, 20, 20))}, outer);
    if (i % 2) layer.GetPol(hole)->Flag |= ELEM_EXCLUDED;
  }
  std::vector<_FPOINT> points;
  std::mt19937 rng(8);
  std::uniform_real_distribution<double> x(-10, 1000), y(-10, 90);
  for (int k = 0; k < 2000; ++k) points.emplace_back(x(rng), y(rng));
  std::vector<int> expected;
  for (const _FPOINT& p : points) expected.push_back(layer.FindPolAtPoint(p, 0, 0x10000));
  std::vector<std::vector<int>> got(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < got.size(); ++t)
    threads.emplace_back([&, t] {
      for (const _FPOINT& p : points) got[t].push_back(layer.FindPolAtPoint(p, 0, 0x10000));
    });
  for (std::thread& th : threads) th.join();
  for (const std::vector<int>& g : got) EXPECT_EQ(g, expected);
}

TEST(PointLocation, AgreesWithGeosOnRandomNestedPolygons) {
  std::mt19937 rng(35);
  KvtLayer layer;
  LayerBuilder b(layer);
  LayerGeosKit g;
  struct Face {
    int id;
    int depth;
    bool excluded;
    GEOSGeometry* geom;
  };
  std::vector<Face> faces;
  for (int gx = 0; gx < 4; ++gx)
    for (int gy = 0; gy < 4; ++gy) {
      const _FPOINT c(100.0 * gx + 50, 100.0 * gy + 50);
      const auto outer = RandomStarRing(rng, c, 22, 45, 12);
      const auto middle = RandomStarRing(rng, c, 7, 13, 10);
      const auto inner = RandomStarRing(rng, c, 1, 2.5, 8);
      const int o = b.Pol({b.Arc(outer)});
      const int m = b.Pol({b.Arc(middle)}, o);
      const int i = b.Pol({b.Arc(inner)}, m);
      const bool hole = (gx + gy) % 2 == 1;
      if (hole) layer.GetPol(m)->Flag |= ELEM_EXCLUDED;
      faces.push_back({o, 0, false, g.Polygon(outer)});
      faces.push_back({m, 1, hole, g.Polygon(middle)});
      faces.push_back({i, 2, false, g.Polygon(inner)});
    }
  std::uniform_real_distribution<double> coord(0, 400);
  int checked = 0;
  for (int k = 0; k < 3000; ++k) {
    _FPOINT p(coord(rng), coord(rng));
    if (k % 3 == 0) p = _FPOINT(50 + 100 * (k % 4) + (coord(rng) - 200) / 40, 50 + (coord(rng) - 200) / 40);
    GEOSGeometry* pt = g.Point(p);
    bool nearBoundary = false;
    int innermost = 0, depth = -1;
    bool innermostHole = false;
    for (const Face& f : faces) {
      double d = 0;
      GEOSGeometry* ring = GEOSBoundary_r(g.h, f.geom);
      GEOSDistance_r(g.h, ring, pt, &d);
      GEOSGeom_destroy_r(g.h, ring);
      if (d < 1e-6) nearBoundary = true;
      const bool in = GEOSContains_r(g.h, f.geom, pt) == 1;
      EXPECT_EQ(layer.PolContainsPoint(p, f.id, 0) != 0, in) << f.id << " " << p.x << "," << p.y;
      if (in && f.depth > depth) {
        depth = f.depth;
        innermost = f.id;
        innermostHole = f.excluded;
      }
    }
    GEOSGeom_destroy_r(g.h, pt);
    if (nearBoundary) continue;
    ++checked;
    EXPECT_EQ(layer.FindPolAtPoint(p, 0, 0), innermostHole ? 0 : innermost) << p.x << "," << p.y;
    EXPECT_EQ(layer.FindPolAtPoint(p, 0, 0x8000), innermost) << p.x << "," << p.y;
  }
  EXPECT_GT(checked, 2500);
  for (Face& f : faces) GEOSGeom_destroy_r(g.h, f.geom);
}

// Points just outside, just inside and on the sides of a polygon whose left
// side is near-vertical (it leans by a quarter of the layer's tolerance),
// right side vertical, bottom near-horizontal and top horizontal, at
// offsets of 0 to 1e7 m, judged by GEOS: without 0x1 a point off the
// boundary is inside exactly when GEOS says so, however close to a side (a
// point just outside the leaning side was inside when two rays beside it
// decided); a
// point on a side is inside where the polygon lies above it or the side is
// near-vertical. Under 0x1 a point on the boundary, or within the tolerance
// beside a near-vertical side, is on it (-1). The locator's answers are the
// same.
TEST(PointLocation, PointsBesideNearVerticalAndNearHorizontalSidesAreWhereGeosPutsThem) {
  const double s = 1.0 / 1024;  // the layer's tolerance; every coordinate below is exact
  for (const double o : {0.0, 1e5, 1e6, 1e7}) {
    KvtLayer layer;
    layer.SetEpsilon(s);
    LayerBuilder b(layer);
    std::vector<_FPOINT> ring{{o, o}, {o + s / 4, o + 50}, {o + 2, o + 50}};
    for (int k = 2; k <= 64; ++k) ring.emplace_back(o + 2 * k, o + 50);  // the top in 64 sides
    ring.emplace_back(o + 128, o + 1);
    ring.emplace_back(o, o);
    const int pol = b.Pol({b.Arc(ring)});
    LayerGeosKit g;
    GEOSGeometry* polygon = g.Polygon(ring);
    PolPointLocator locator(layer);
    struct Side {
      const char* name;
      bool vertical;  // near-vertical: x moves off it, else y
      int onAnswer;   // the answer without 0x1 for a point on it
      std::vector<_FPOINT> on;
    } sides[] = {
        {"left", true, 1, {{o + s / 16, o + 12.5}, {o + s / 8, o + 25}, {o + 3 * s / 16, o + 37.5}}},
        {"right", true, 1, {{o + 128, o + 12.5}, {o + 128, o + 25}, {o + 128, o + 37.5}}},
        {"bottom", false, 1, {{o + 32, o + 0.25}, {o + 64, o + 0.5}, {o + 96, o + 0.75}}},
        {"top", false, 0, {{o + 21, o + 50}, {o + 65, o + 50}, {o + 101, o + 50}}},
    };
    int outsideInBand = 0;
    for (const Side& side : sides)
      for (const _FPOINT& at : side.on)
        for (const double d : {0.0, s / 1024, -s / 1024, s / 8, -s / 8, s / 2, -s / 2, 2 * s, -2 * s}) {
          const _FPOINT p = side.vertical ? _FPOINT(at.x + d, at.y) : _FPOINT(at.x, at.y + d);
          GEOSGeometry* point = g.Point(p);
          const bool in = GEOSContains_r(g.h, polygon, point) == 1;
          const bool on = GEOSRelatePattern_r(g.h, point, polygon, "F0*******") == 1;
          GEOSGeom_destroy_r(g.h, point);
          ASSERT_EQ(on, d == 0) << side.name << " " << d;
          // The band lies within the polygon's box: a point outside the box is outside.
          const bool band = side.vertical && std::fabs(d) < s && p.x >= o && p.x <= o + 128;
          if (band && !in && !on) ++outsideInBand;
          const int plain = in ? 1 : on ? side.onAnswer : 0;
          const int boundary = on || band ? -1 : in ? 1 : 0;
          const std::string where = std::string(side.name) + " offset " + std::to_string(o) + " d " + std::to_string(d);
          EXPECT_EQ(layer.PolContainsPoint(p, pol, 0), plain) << where;
          EXPECT_EQ(layer.PolContainsPoint(p, pol, 0x1), boundary) << where;
          for (int ask = 0; ask < 3; ++ask) {
            EXPECT_EQ(locator.Contains(p, pol, 0), plain) << where << " locator";
            EXPECT_EQ(locator.Contains(p, pol, 0x1), boundary) << where << " locator";
          }
        }
    EXPECT_EQ(outsideInBand, 5);  // points just outside the leaning side, inside the box
    GEOSGeom_destroy_r(g.h, polygon);
  }
}
