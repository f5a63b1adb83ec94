/*
 * Builds polygons from small arc networks and checks the areas, parents, label points, flags,
 * counters and attribute rows that come out. The expected faces come either from GEOS, run over
 * the same lines, or from numbers worked out by hand in the test. A typical test fills a KvtLayer
 * through LayerBuilder, calls BuildPolygons or a loop build with an option word, then reads the
 * polygon table back by ID. IDs and table pointers from before a build may not hold after it, so
 * tests look polygons up through Live and fetch the attribute table again. Progress subclasses
 * stop a build at a chosen call, and damaged networks check that it still ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <vector>

#include "layer/LayerBuilder.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TraceRing.h"
#include "util/HxConf.h"
#include "util/HxProgress.h"
#include "layer/topology/Rings.h"
#include "layer/topology/TopologySteps.h"

#include <geos_c.h>

namespace {

using Line = std::vector<_FPOINT>;

// The ring has to repeat its first point at the end, because the sum runs over consecutive pairs
// and does not wrap round. The sign is dropped, so direction does not matter. For Rect(0, 0, 10,
// 10) the terms are 0, -100, -100 and 0, which gives 100.
double ShoelaceArea(const HxArray<_FPOINT>& ring) {
  double a = 0;
  for (int64_t i = 0; i + 1 < ring.GetSize(); ++i) a += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
  return std::fabs(a) / 2;
}

// Holes are not taken out here; NetArea does that. A polygon whose points can't be had counts as
// 0, so a failure shows up as a wrong area in the comparison.
double OuterArea(const KvtLayer& layer, int id) {
  HxArray<_FPOINT> ring;
  if (!GetPolPoints(layer, id, ring, 0, 0)) return 0;
  return ShoelaceArea(ring);
}

// IDs start at 1 because element 0 is the root that holds the top of the nesting. Deleted entries
// come back as null and are skipped, so the list is ascending but may have gaps.
std::vector<int> Live(const KvtLayer& layer) {
  std::vector<int> ids;
  for (int i = 1; i <= layer.GetTableCount(KIND_POL); ++i)
    if (layer.GetPol(i, 0)) ids.push_back(i);
  return ids;
}

// A polygon's area less its children's.
double NetArea(const KvtLayer& layer, int id) {
  // The pointer is used without a test, so the ID has to be one that Live returned.
  const _POL* p = layer.GetPol(id, 0);
  double a = OuterArea(layer, id);
  // Direct children are enough, since a grandchild lies inside a child already taken off. In the
  // three-deep fixture the outermost gives 1600 - 900 = 700 and the next 900 - 400 = 500.
  for (int k = 0; k < p->nPCH; ++k) a -= OuterArea(layer, p->PCH[k]);
  return a;
}

// Sorted by size and not by ID, so that the list can be compared entry by entry with the sorted
// areas from GEOS, which numbers its faces in its own order.
std::vector<double> NetAreas(const KvtLayer& layer) {
  std::vector<double> out;
  for (int id : Live(layer)) out.push_back(NetArea(layer, id));
  std::sort(out.begin(), out.end());
  return out;
}

// Marks an arc deleted the way the editing code does (its points freed).
void KillArc(KvtLayer& layer, int id) { LayerBuilder(layer).Delete(KIND_ARC, id); }

// The square (0,0)-(10,10) as four arcs, arcs 1 to 4 clockwise from the
// origin, or counter-clockwise.
void FourArcSquare(LayerBuilder& b, bool counterClockwise) {
  // The corners run clockwise. With counterClockwise the pairs are c[0]-c[3], c[3]-c[2], c[2]-c[1]
  // and c[1]-c[0], so arc 1 then goes from (0,0) to (10,0) and the face lies to the left.
  const _FPOINT c[4] = {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}};
  for (int k = 0; k < 4; ++k) {
    if (counterClockwise)
      b.Arc({c[(4 - k) % 4], c[3 - k]});
    else
      b.Arc({c[k], c[(k + 1) % 4]});
  }
}

void AddLines(LayerBuilder& b, const std::vector<Line>& lines) {
  for (const Line& l : lines) b.Arc(l);
}

// One closed line, clockwise, with the first corner repeated. As a single arc it is a loop that
// starts and ends at one node.
Line Rect(double x1, double y1, double x2, double y2) { return {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}}; }

// A named set of lines, each of which becomes one arc. The lines must meet at their end points,
// because BuildPolygons is run on them without noding.
struct Fixture {
  const char* name;
  std::vector<Line> lines;
};

// Small arrangements without dangling ends.
std::vector<Fixture> Fixtures() {
  return {
      {"square", {{{0, 0}, {0, 10}}, {{0, 10}, {10, 10}}, {{10, 10}, {10, 0}}, {{10, 0}, {0, 0}}}},
      {"island", {Rect(0, 0, 10, 10), Rect(3, 3, 6, 6)}},
      {"two adjacent squares",
       {{{0, 0}, {0, 10}, {10, 10}}, {{10, 10}, {10, 0}}, {{10, 0}, {0, 0}}, {{10, 10}, {20, 10}, {20, 0}, {10, 0}}}},
      {"two adjacent holes",
       {Rect(0, 0, 30, 30), {{10, 10}, {10, 20}, {15, 20}}, {{15, 20}, {15, 10}}, {{15, 10}, {10, 10}},
        {{15, 20}, {20, 20}, {20, 10}, {15, 10}}}},
      {"figure eight at a node", {{{0, 0}, {0, 5}, {5, 5}, {5, 0}, {0, 0}}, {{0, 0}, {0, -5}, {-5, -5}, {-5, 0}, {0, 0}}}},
      {"islands three deep", {Rect(0, 0, 40, 40), Rect(5, 5, 35, 35), Rect(10, 10, 30, 30), Rect(15, 15, 25, 25)}},
  };
}


// GEOS over the same lines: polygonized faces and the tests of a built
// polygon against them.
class Geos {
public:
  Geos() : h(GEOS_init_r()) {}
  // The geometries go before the context, since destroying them needs a live handle.
  ~Geos() {
    for (GEOSGeometry* g : owned) GEOSGeom_destroy_r(h, g);
    GEOS_finish_r(h);
  }
  // Hands a geometry over to this object, which frees it at the end. What has been kept must not
  // be destroyed by the caller or put into a collection, or it would be freed twice.
  GEOSGeometry* Keep(GEOSGeometry* g) {
    owned.push_back(g);
    return g;
  }
  // Copies the half-open range from..to, with indices starting at 0 again and z left out. The
  // sequence belongs to the geometry that is then created from it, so nobody frees it separately.
  GEOSCoordSequence* Seq(const HxArray<_FPOINT>& pts, int64_t from, int64_t to) {
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, static_cast<unsigned>(to - from), 2);
    for (int64_t i = from; i < to; ++i) {
      GEOSCoordSeq_setX_r(h, s, static_cast<unsigned>(i - from), pts[i].x);
      GEOSCoordSeq_setY_r(h, s, static_cast<unsigned>(i - from), pts[i].y);
    }
    return s;
  }
  // The caller owns the result; FaceAreas destroys its lines itself and does not pass them to
  // Keep.
  GEOSGeometry* LineOf(const Line& l) {
    HxArray<_FPOINT> pts;
    for (const _FPOINT& p : l) pts.Add(p);
    return GEOSGeom_createLineString_r(h, Seq(pts, 0, pts.GetSize()));
  }
  // Areas of the faces GEOS finds among the lines.
  std::vector<double> FaceAreas(const std::vector<Line>& lines) {
    std::vector<GEOSGeometry*> geoms;
    for (const Line& l : lines) geoms.push_back(LineOf(l));
    // Polygonizing reads its input without taking it over, so the lines are still ours to destroy
    // afterwards. It expects lines that meet only at end points, as the fixtures and the noded
    // arrangements do.
    GEOSGeometry* all = GEOSPolygonize_r(h, geoms.data(), static_cast<unsigned>(geoms.size()));
    for (GEOSGeometry* g : geoms) GEOSGeom_destroy_r(h, g);
    std::vector<double> areas;
    for (int i = 0; i < GEOSGetNumGeometries_r(h, all); ++i) {
      double a = 0;
      // The part is borrowed from the collection and must not be freed on its own; destroying the
      // collection below releases it.
      GEOSArea_r(h, GEOSGetGeometryN_r(h, all, i), &a);
      areas.push_back(a);
    }
    GEOSGeom_destroy_r(h, all);
    std::sort(areas.begin(), areas.end());
    return areas;
  }
  // The outer ring as a polygon without holes. The caller owns it and must either pass it to Keep
  // or give it to a collection; PolygonOf does the first for the shell and the second for the
  // holes.
  GEOSGeometry* RingPolygon(const KvtLayer& layer, int id) {
    HxArray<_FPOINT> r;
    GetPolPoints(layer, id, r, 0, 0);
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, Seq(r, 0, r.GetSize())), nullptr, 0);
  }
  // The polygon less its children (holes that touch along an arc merge).
  GEOSGeometry* PolygonOf(const KvtLayer& layer, int id) {
    GEOSGeometry* shell = Keep(RingPolygon(layer, id));
    const _POL* p = layer.GetPol(id, 0);
    if (p->nPCH == 0) return shell;
    std::vector<GEOSGeometry*> holes;
    for (int k = 0; k < p->nPCH; ++k) holes.push_back(RingPolygon(layer, p->PCH[k]));
    // The collection takes over the hole polygons, so they are not kept as well and are gone once
    // it is destroyed. The union is a new geometry and needs its own Keep.
    GEOSGeometry* all =
        GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, holes.data(), static_cast<unsigned>(holes.size()));
    GEOSGeometry* merged = Keep(GEOSUnaryUnion_r(h, all));
    GEOSGeom_destroy_r(h, all);
    return Keep(GEOSDifference_r(h, shell, merged));
  }
  GEOSGeometry* Point(const _FPOINT& p) { return Keep(GEOSGeom_createPointFromXY_r(h, p.x, p.y)); }
  GEOSContextHandle_t h;

private:
  std::vector<GEOSGeometry*> owned;
};

// The built polygons of the layer against GEOS's faces of the same lines.
void ExpectSameFaces(KvtLayer& layer, const std::vector<Line>& lines, const std::string& what) {
  // Adds the case name to every failure reported below, including those in the loops that don't
  // name the fixture or the seed.
  SCOPED_TRACE(what);
  Geos g;
  const std::vector<double> expected = g.FaceAreas(lines);
  const std::vector<double> built = NetAreas(layer);
  // The sizes have to agree before the loop indexes both lists. A failed ASSERT leaves just this
  // helper, and the calling test goes on with its next case.
  ASSERT_EQ(built.size(), expected.size());
  // The tolerance is relative for large faces and does not fall below 1e-9 for faces smaller than
  // 1.
  for (size_t i = 0; i < built.size(); ++i) EXPECT_NEAR(built[i], expected[i], 1e-9 * std::max(1.0, expected[i]));
  for (int id : Live(layer)) {
    const _POL* p = layer.GetPol(id, 0);
    GEOSGeometry* poly = g.PolygonOf(layer, id);
    EXPECT_EQ(GEOSisValid_r(g.h, poly), 1) << "polygon " << id;
    // The label point lies in the polygon less its holes.
    EXPECT_GT(p->CP.z, 0) << "polygon " << id;
    // GEOS does not count a point on the boundary as contained, so a label on the ring or on the
    // edge of a hole fails here.
    EXPECT_EQ(GEOSContains_r(g.h, poly, g.Point(p->CP)), 1) << "label of polygon " << id;
    double netArea = 0;
    GEOSArea_r(g.h, poly, &netArea);
    EXPECT_NEAR(netArea, NetArea(layer, id), 1e-9 * std::max(1.0, netArea)) << "polygon " << id;
    // The parent is the smallest other face whose outer ring holds the polygon.
    GEOSGeometry* shell = g.Keep(g.RingPolygon(layer, id));
    int smallest = 0;
    double smallestArea = 0;
    for (int other : Live(layer)) {
      if (other == id) continue;
      GEOSGeometry* os = g.Keep(g.RingPolygon(layer, other));
      const double a = OuterArea(layer, other);
      // The larger-area test keeps out the polygon's own descendants, and covering still holds for
      // rings that touch. For the innermost square of the three-deep fixture the areas 400, 900
      // and 1600 all qualify and 400 wins. If none qualifies, smallest stays 0, which is the root.
      if (a > OuterArea(layer, id) && GEOSCovers_r(g.h, os, shell) == 1 && (!smallest || a < smallestArea)) {
        smallest = other;
        smallestArea = a;
      }
    }
    EXPECT_EQ(p->PAR, smallest) << "parent of polygon " << id;
  }
}

// Option 1 runs the label pass, which ExpectSameFaces needs because it demands a placed label
// point in each polygon. The count in the statistics must agree with the live entries of the
// table.
TEST(LayerBuildPolygons, FacesOfFixturesAsGeosFindsThem) {
  for (const Fixture& f : Fixtures()) {
    KvtLayer layer;
    LayerBuilder b(layer);
    AddLines(b, f.lines);
    _POLBUILDSTAT st{};
    ASSERT_EQ(BuildPolygons(layer, 0, 1, 1, &st, 1, nullptr), 1) << f.name;
    EXPECT_EQ(st.nPolygons, static_cast<int>(Live(layer).size())) << f.name;
    ExpectSameFaces(layer, f.lines, f.name);
  }
}

// Boundaries of random overlapping polygons, noded by GEOS, made into arcs.
TEST(LayerBuildPolygons, FacesOfRandomArrangementsAsGeosFindsThem) {
  for (unsigned seed = 1; seed <= 25; ++seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> coord(0, 100);
    Geos g;
    std::vector<GEOSGeometry*> rings;
    // Two to five rings, depending on the seed, with three to five corners each.
    const int count = 2 + static_cast<int>(seed % 4);
    for (int k = 0; k < count; ++k) {
      HxArray<_FPOINT> pts;
      const int corners = 3 + static_cast<int>(rng() % 3);
      const double cx = coord(rng), cy = coord(rng), r = 10 + coord(rng) / 3;
      for (int c = 0; c < corners; ++c) {
        // The random part is less than half a corner step, so the angles keep rising and no ring
        // crosses itself. Crossings therefore arise between different rings only.
        const double t = 6.283185307179586 * (c + coord(rng) / 200) / corners;
        pts.Add(_FPOINT(cx + r * std::cos(t), cy + r * std::sin(t), 0));
      }
      pts.Add(pts[0]);
      rings.push_back(GEOSGeom_createLineString_r(g.h, g.Seq(pts, 0, pts.GetSize())));
    }
    GEOSGeometry* multi =
        GEOSGeom_createCollection_r(g.h, GEOS_MULTILINESTRING, rings.data(), static_cast<unsigned>(rings.size()));
    // The union of the lines splits them at their crossings and drops doubled stretches. Without
    // this step arcs would cross with no node there, and the walk along the arcs could not turn at
    // the crossing.
    GEOSGeometry* noded = g.Keep(GEOSUnaryUnion_r(g.h, multi));
    GEOSGeom_destroy_r(g.h, multi);
    std::vector<Line> lines;
    for (int i = 0; i < GEOSGetNumGeometries_r(g.h, noded); ++i) {
      // Both the part and its coordinate sequence are borrowed from noded, which g keeps until the
      // end of the seed.
      const GEOSCoordSequence* s = GEOSGeom_getCoordSeq_r(g.h, GEOSGetGeometryN_r(g.h, noded, i));
      unsigned n = 0;
      GEOSCoordSeq_getSize_r(g.h, s, &n);
      Line l;
      for (unsigned j = 0; j < n; ++j) {
        double x = 0, y = 0;
        GEOSCoordSeq_getXY_r(g.h, s, j, &x, &y);
        l.push_back(_FPOINT(x, y, 0));
      }
      lines.push_back(l);
    }
    KvtLayer layer;
    LayerBuilder b(layer);
    AddLines(b, lines);
    _POLBUILDSTAT st{};
    ASSERT_EQ(BuildPolygons(layer, 0, 1, 1, &st, 1, nullptr), 1) << "seed " << seed;
    // Closed rings cut at their crossings leave no dead ends, and the union leaves no arc twice,
    // so all three fault counters must be 0.
    EXPECT_EQ(st.nDangling + st.nBroken + st.nRepeated, 0) << "seed " << seed;
    ExpectSameFaces(layer, lines, "seed " + std::to_string(seed));
  }
}


// When no ring is found, the build answers 0 and does not touch the polygon table. This is checked
// once on a layer without polygons and once with an old polygon that must survive the loss of its
// arc.
TEST(LayerBuildPolygons, NoRingLeavesTheOldPolygons) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int loop = b.Arc(SquareRing(50, 50, 5));
  b.Pol({loop});
  // An open path encloses nothing.
  KvtLayer open;
  LayerBuilder ob(open);
  ob.Arc({{0, 0}, {5, 0}});
  ob.Arc({{5, 0}, {5, 5}});
  _POLBUILDSTAT st{};
  EXPECT_EQ(BuildPolygons(open, 0, 1, 1, &st, 1, nullptr), 0);
  EXPECT_EQ(st.nPolygons, 0);
  // The same with an old polygon in place: the walk of a loop arc alone is
  // a ring, so delete the loop from the arc list first.
  KillArc(layer, loop);
  EXPECT_EQ(BuildPolygons(layer, 0, 1, 1, &st, 1, nullptr), 0);
  EXPECT_EQ(Live(layer), std::vector<int>({1}));
}

// The arc runs to (5,5) and back along itself, so it is closed but encloses nothing. It is walked
// once per side and counted both times, and bit 4 in its flags marks it as faulty.
TEST(LayerBuildPolygons, ThreeVertexLoopIsBrokenOnBothSides) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a = b.Arc({{0, 0}, {5, 5}, {0, 0}});
  _POLBUILDSTAT st{};
  EXPECT_EQ(BuildPolygons(layer, 0, 1, 1, &st, 1, nullptr), 0);
  EXPECT_EQ(st.nBroken, 2);
  EXPECT_TRUE(layer.GetArc(a, 0)->Flag & 4);
}

TEST(LayerBuildPolygons, DirectedModeMakesTheNegativeRingAnExcludedPolygon) {
  KvtLayer layer;
  LayerBuilder b(layer);
  // Counter-clockwise: the face lies left of every arc.
  FourArcSquare(b, true);
  _POLBUILDSTAT st{};
  // Bit 24 asks for directed mode, where the direction of the arcs decides what a ring means. The
  // label bits are not set, so no label point is expected here.
  ASSERT_EQ(BuildPolygons(layer, 0, 1, 1, &st, 0x1000000, nullptr), 1);
  ASSERT_EQ(Live(layer), std::vector<int>({1}));
  EXPECT_TRUE(layer.GetPol(1, 0)->Flag & 8);
  // Undirected, the same arcs give the ordinary square.
  ASSERT_EQ(BuildPolygons(layer, 0, 1, 1, &st, 1, nullptr), 1);
  ASSERT_EQ(Live(layer), std::vector<int>({1}));
  EXPECT_FALSE(layer.GetPol(1, 0)->Flag & 8);
  EXPECT_DOUBLE_EQ(NetArea(layer, 1), 100);
}

TEST(LayerBuildPolygons, IslandIsAChildAndTheOuterLabelAvoidsIt) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc(SquareRing(0, 0, 10));
  // The island spans 2 to 8 in both directions, so the centre (5,5) of the outer square is no use
  // as its label.
  b.Arc(SquareRing(2, 2, 6));  // most of the outer square's middle
  ASSERT_EQ(BuildPolygons(layer, 0, 1, 1, nullptr, 1, nullptr), 1);
  ASSERT_EQ(Live(layer).size(), 2u);
  // Polygons are numbered by rising area, 36 before 100, although the outer square's arc was added
  // first.
  const int island = 1, outer = 2;  // smallest first
  EXPECT_EQ(layer.GetPol(island, 0)->PAR, outer);
  EXPECT_EQ(layer.GetPol(outer, 0)->nPCH, 1);
  const _FPOINT cp = layer.GetPol(outer, 0)->CP;
  EXPECT_EQ(cp.z, 1.0);
  EXPECT_FALSE(cp.x > 2 && cp.x < 8 && cp.y > 2 && cp.y < 8);
  // The island's outer side is the big polygon's.
  EXPECT_EQ(layer.GetArc(2, 0)->LA + layer.GetArc(2, 0)->RA, island + outer);
}

TEST(LayerBuildPolygons, FlatNestingListsEveryPolygonAtTheRootBySize) {
  KvtLayer layer;
  LayerBuilder b(layer);
  FourArcSquare(b, true);          // directed: one negative ring of size 100
  b.Arc(SquareRing(20, 0, 2));     // one positive ring of size 4
  b.Arc(SquareRing(2, 2, 6));      // inside the first, size 36
  // Bit 28 asks for flat nesting, on top of directed mode in bit 24. The expected order at the
  // root is 4, 36, 100, even though the second square lies inside the largest one.
  ASSERT_EQ(BuildPolygons(layer, 0, 1, 1, nullptr, 0x1000000 | 0x10000000, nullptr), 1);
  ASSERT_EQ(Live(layer).size(), 3u);
  const _POL* root = layer.GetPol(0, 1);
  ASSERT_EQ(root->nPCH, 3);
  double last = 0;
  for (int k = 0; k < 3; ++k) {
    const int p = root->PCH[k];
    EXPECT_EQ(layer.GetPol(p, 0)->PAR, 0) << p;
    const double size = std::fabs(NetArea(layer, p));
    EXPECT_GE(size, last) << k;
    last = size;
  }
  // The last entry is the largest ring, made of counter-clockwise arcs, so it is the one that
  // carries the exclusion.
  EXPECT_TRUE(layer.GetPol(root->PCH[2], 0)->Flag & 8);
}

TEST(LayerBuildPolygons, SourcesGiveTmAndMergesAreCounted) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a1 = b.Arc({{0, 0}, {0, 10}, {10, 10}});
  const int mid = b.Arc({{10, 10}, {10, 0}});
  const int a3 = b.Arc({{10, 0}, {0, 0}});
  const int a4 = b.Arc({{10, 10}, {20, 10}, {30, 10}, {30, 0}, {20, 0}});
  const int a5 = b.Arc({{20, 0}, {10, 0}});
  const int left = b.Pol({a1, mid, a3});
  // The shared arc runs from (10,10) to (10,0), which suits the left ring. The right ring passes
  // it the other way, hence the minus sign.
  const int right = b.Pol({a4, a5, -mid});
  layer.GetPol(left, 0)->TM = 111;
  layer.GetPol(right, 0)->TM = 222;
  _POLBUILDSTAT st{};
  // Bit 25 carries TM over from the old polygon along the same arcs. The values are sorted before
  // the comparison, as the new IDs need not follow the old ones.
  ASSERT_EQ(BuildPolygons(layer, 0, 1, 1, &st, 0x2000001, nullptr), 1);
  EXPECT_EQ(st.nMultiSource, 0);
  std::vector<int> tms;
  for (int id : Live(layer)) tms.push_back(layer.GetPol(id, 0)->TM);
  std::sort(tms.begin(), tms.end());
  EXPECT_EQ(tms, std::vector<int>({111, 222}));

  // Deleting the shared arc merges the two: the right one lay along more
  // of the ring's arcs (two against two, first met wins; a4 is longer but
  // counts once), so check with bit 31 which old polygon is the source.
  KillArc(layer, mid);
  // Takes the deleted arc out of the node lists so that no walk meets it. Entries are signed by
  // direction, hence the abs. Compacting in place works because kept is at most k, so no entry is
  // overwritten before it has been read.
  for (int n = 1; n <= layer.GetTableCount(KIND_NODE); ++n) {
    _NODE* node = layer.GetNode(n, 0);
    int kept = 0;
    for (int k = 0; k < node->nA; ++k)
      if (std::abs(node->A[k]) != mid) node->A[kept++] = node->A[k];
    node->nA = kept;
  }
  // With bit 31 TM receives the ID of the source polygon and not its time, so the result has to be
  // 1 or 2. The merged ring runs along arcs of both old polygons, which is counted once and marked
  // on the arc.
  ASSERT_EQ(BuildPolygons(layer, 0, 1, 1, &st, 0x80000001u, nullptr), 1);
  ASSERT_EQ(Live(layer).size(), 1u);
  EXPECT_EQ(st.nMultiSource, 1);
  EXPECT_TRUE(layer.GetArc(a1, 0)->Flag & 4);
  const int tm = layer.GetPol(1, 0)->TM;
  EXPECT_TRUE(tm == 1 || tm == 2);
}

TEST(LayerBuildPolygons, NewFaceTakesTheCurrentTime) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc(SquareRing(0, 0, 10));
  // Taken before the build, so the new TM can't be earlier. Equality is allowed because both are
  // whole seconds.
  const time_t before = std::time(nullptr);
  ASSERT_EQ(BuildPolygons(layer, 0, 1, 1, nullptr, 0x2000001, nullptr), 1);
  EXPECT_GE(layer.GetPol(1, 0)->TM, static_cast<int32_t>(before));
}

TEST(LayerBuildPolygons, ThinRingIsMicroAndFailsWhenNotTolerant) {
  KvtLayer layer;
  LayerBuilder b(layer);
  // The ring is 100 long and 0.01 high: its area is 1 against a perimeter of about 200.
  b.Arc({{0, 0}, {0, 0.01}, {100, 0.01}, {100, 0}, {0, 0}});
  _POLBUILDSTAT st{};
  // The third argument decides what a micro ring does to the build. With 0 the build fails, with 1
  // it counts the ring and still makes the polygon.
  EXPECT_EQ(BuildPolygons(layer, 0, 0, 1, &st, 1, nullptr), 0);
  EXPECT_EQ(st.nMicro, 1);
  EXPECT_EQ(BuildPolygons(layer, 0, 1, 1, &st, 1, nullptr), 1);
  EXPECT_EQ(st.nMicro, 1);
  // Bit 27 switches the micro test off, so even the strict build succeeds. The count falls back to
  // 0 although st is reused, so the numbers of an earlier call are not added up.
  EXPECT_EQ(BuildPolygons(layer, 0, 0, 1, &st, 0x8000001, nullptr), 1);
  EXPECT_EQ(st.nMicro, 0);
}

// A spur into a face: the walks that run into its dead end count as
// dangling, and the face is still closed by the walk that starts at the
// spur's node and comes back there first (a walk ends on reaching its start
// node, before it would turn into the spur). So a face touching a dangling
// arc keeps its polygon, as polygonizers give it; only the count differs.
TEST(LayerBuildPolygons, SpurIsWalkedIntoAndLeftOutOfTheRing) {
  KvtLayer layer;
  LayerBuilder b(layer);
  FourArcSquare(b, false);
  // The spur points from a corner into the square and ends at (5,5), where no other arc meets it.
  const int spur = b.Arc({{10, 10}, {5, 5}});
  b.Arc(SquareRing(30, 0, 5));
  _POLBUILDSTAT st{};
  ASSERT_EQ(BuildPolygons(layer, 0, 1, 1, &st, 1, nullptr), 1);
  EXPECT_GT(st.nDangling, 0);
  EXPECT_EQ(NetAreas(layer), std::vector<double>({25, 100}));
  for (int id : Live(layer)) {
    const _POL* p = layer.GetPol(id, 0);
    // The spur must be missing in both directions, since the boundary list holds signed arc
    // numbers.
    for (int k = 0; k < p->nPBA; ++k) EXPECT_NE(std::abs(p->PBA[k]), spur);
  }
}

// Reports a stop after a given number of SetValue calls, and does so through IsCancelled alone.
// SetValue goes on answering 0, so a build that looked just at that answer would run to its end.
class StopInPass : public HxProgress {
public:
  explicit StopInPass(int calls) : left(calls) {}
  int SetValue(double) override {
    --left;
    return 0;
  }
  int IsCancelled() override { return left <= 0; }

private:
  int left;
};

TEST(LayerBuildPolygons, StopBeforeLabelsRestoresTheOldTable) {
  // The stop is moved through the first three progress calls, so that it falls at different stages
  // of the build.
  for (int calls = 1; calls <= 3; ++calls) {
    KvtLayer layer;
    LayerBuilder b(layer);
    const int old = b.Arc(SquareRing(0, 0, 10));
    b.Arc(SquareRing(20, 0, 10));
    const int p = b.Pol({old});
    layer.GetPol(p, 0)->TM = 77;
    StopInPass stop(calls);
    EXPECT_EQ(BuildPolygons(layer, 0, 1, 1, nullptr, 1, &stop), 0) << calls;
    // A finished build would give two polygons here. One live polygon with its old TM and its old
    // arc shows that the previous table was put back and not rebuilt.
    EXPECT_EQ(Live(layer), std::vector<int>({1})) << calls;
    EXPECT_EQ(layer.GetPol(1, 0)->TM, 77) << calls;
    EXPECT_EQ(layer.GetPol(1, 0)->PBA[0], old) << calls;
  }
}

// A progress object that keeps its text and records every text and restart.
class PassTexts : public HxProgress {
public:
  explicit PassTexts(int stopAfter) : left(stopAfter) {}
  void SetText(const std::u16string& t) override {
    text = t;
    log.push_back(t);
  }
  std::u16string GetText() override { return text; }
  void SetPos(int) override { log.push_back(u"|"); }
  // The stop is given both by this answer and by IsCancelled, unlike in StopInPass.
  int SetValue(double) override { return --left <= 0 ? 1 : 0; }
  int IsCancelled() override { return left <= 0; }
  std::u16string text = u"Layer A";
  std::vector<std::u16string> log;

private:
  int left;
};

TEST(LayerBuildPolygons, PassesShowInTheProgressTextAndTheTextComesBack) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc(SquareRing(0, 0, 10));
  b.Arc(SquareRing(20, 0, 10));
  // The allowance of 1000 calls is more than this small build uses, so it runs to its end.
  PassTexts whole(1000);
  ASSERT_EQ(BuildPolygons(layer, 0, 1, 1, nullptr, 1, &whole), 1);
  // Each pass appends its name to the text found at the start, not to that of the previous pass.
  // The bar marks a position reset between two passes; none follows the last one, and the original
  // text closes the log.
  const std::vector<std::u16string> all = {u"Layer A pass1 ", u"|", u"Layer A pass2 ", u"|", u"Layer A pass3 ",
                                           u"|",              u"Layer A pass4 ", u"Layer A"};
  EXPECT_EQ(whole.log, all);
  // A stop in the first pass gives the text back at once.
  KvtLayer again;
  LayerBuilder b2(again);
  b2.Arc(SquareRing(0, 0, 10));
  PassTexts stop(1);
  EXPECT_EQ(BuildPolygons(again, 0, 1, 1, nullptr, 1, &stop), 0);
  // The first SetValue already answers 1, so no position reset is logged and the text is restored
  // straight after the first pass name.
  EXPECT_EQ(stop.log, std::vector<std::u16string>({u"Layer A pass1 ", u"Layer A"}));
}

// In time-stamp tracking, the new polygons' empty "@TimeStamp@" values take
// the build's time; filled ones stay; option bit 22 and the plain mode stamp nothing.
TEST(LayerBuildPolygons, EmptyTimeStampsOfNewPolygonsAreFilled) {
  struct Case {
    const char* name;
    bool tracking;
    unsigned options;
    bool stamped;
  } cases[] = {
      {"tracking", true, 1, true},
      {"tracking, bit 22", true, 1 | 0x400000, false},
      {"plain layer", false, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvtLayer layer;
    LayerBuilder b(layer);
    b.Arc(SquareRing(0, 0, 10));
    b.Arc(SquareRing(20, 0, 10));
    auto* table = new KvtDb;
    table->AddFieldNamed(kFtReal, u"@TimeStamp@", 0, 8);
    layer.SetDb(KIND_POL, table, 3);
    layer.SetTimeTracking(c.tracking ? 1 : 0);
    const double before = KvtBase::NowAsOleDate();
    ASSERT_EQ(BuildPolygons(layer, 0, 1, 1, nullptr, c.options, nullptr), 1);
    // Fetched again, since the build may have given the layer another table than the one set
    // above.
    KvtDb* built = layer.GetDb(KIND_POL);
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(built->GetRecordCount(), 2);
    for (int r = 1; r <= 2; ++r) {
      const double v = built->GetDouble(0, r);
      if (c.stamped) {
        // OLE dates count in days, so 1e-6 allows for rounding of a little less than a tenth of a
        // second.
        EXPECT_GE(v, before - 1e-6);
        EXPECT_LE(v, KvtBase::NowAsOleDate() + 1e-6);
      } else {
        EXPECT_EQ(v, 0.0);
      }
    }
  }
}

// Damaged networks from files: node lists naming arcs out of range or dead,
// arcs ending at missing nodes. The build counts and goes on.
TEST(LayerBuildPolygons, DamagedNetworksEndWithoutHanging) {
  struct Case {
    const char* name;
    int extraEntry;  // added to node 1's list
    int deadArc;
    int missingNode;
  };
  const Case cases[] = {
      {"arc out of range", 999, 0, 0},
      {"negative out of range", -999, 0, 0},
      {"dead arc in list", 0, 2, 0},
      {"arc ends at a missing node", 0, 0, 1},
  };
  for (const Case& c : cases) {
    KvtLayer layer;
    LayerBuilder b(layer);
    FourArcSquare(b, false);
    b.Arc(SquareRing(20, 0, 5));
    if (c.extraEntry) {
      _NODE* n = layer.GetNode(1, 0);
      // The list is grown by one entry of 4 bytes through the layer's own allocator, which also
      // owns the old block. The count goes up together with the write, so the list has no unset
      // entry.
      n->A = static_cast<int32_t*>(layer.ReallocMem(n->A, n->nA * 4, (n->nA + 1) * 4));
      n->A[n->nA++] = c.extraEntry;
    }
    if (c.deadArc) KillArc(layer, c.deadArc);
    if (c.missingNode) layer.GetArc(3, 0)->N2 = 12345;
    _POLBUILDSTAT st{};
    const int r = BuildPolygons(layer, 0, 1, 1, &st, 1, nullptr);
    SCOPED_TRACE(c.name);
    // The loop at (20,0) shares no node with the damaged square, so its polygon must be found in
    // all four cases.
    EXPECT_EQ(r, 1);  // the separate square is always found
    for (int id : Live(layer)) EXPECT_GT(NetArea(layer, id), 0);
    // A dead arc or a missing node opens the square, so its walks must end as dangling or broken.
    // For the entries out of range no count is demanded.
    if (c.deadArc || c.missingNode) EXPECT_GT(st.nDangling + st.nBroken, 0);
  }
}

// Random small networks with random damage: never a crash or a hang.
TEST(LayerBuildPolygons, RandomNetworksStayBounded) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    KvtLayer layer;
    LayerBuilder b(layer);
    // Points fall on a grid of 5 by 5, so shared nodes, repeated arcs and arcs that start and end
    // at one point turn up often. The arcs are not noded, so they may also cross.
    auto pick = [&] { return _FPOINT(static_cast<double>(rng() % 5), static_cast<double>(rng() % 5), 0); };
    for (int k = 0; k < 12; ++k) {
      const _FPOINT p = pick(), q = pick();
      if (rng() % 3 == 0)
        b.Arc({p, pick(), q});
      else
        b.Arc({p, q});
    }
    if (seed % 3 == 0) KillArc(layer, 1 + static_cast<int>(rng() % 12));
    // Twelve arcs have 24 ends at most, so node 77 does not exist.
    if (seed % 4 == 0) layer.GetArc(1 + static_cast<int>(rng() % 12), 1)->N1 = 77;
    _POLBUILDSTAT st{};
    // The answers are not checked, because a random network may well hold no ring. The second
    // build runs over whatever the first one left behind.
    BuildPolygons(layer, 0, 1, 1, &st, 1 | 0x800000, nullptr);
    BuildPolygons(layer, 0, 1, 1, &st, 0x1000000, nullptr);
    for (int id : Live(layer)) {
      const _POL* p = layer.GetPol(id, 0);
      // Parents must stay within the table, with 0 standing for the root; the steps below follow
      // these numbers.
      ASSERT_GE(p->PAR, 0);
      ASSERT_LE(p->PAR, layer.GetTableCount(KIND_POL));
    }
    // The operations that read the result, on the same damage.
    LayerTopologySteps::RebuildPolNesting(layer, 0, nullptr, nullptr);
    std::map<int, int> counts;
    // Each arc gets a count of 1 or 2, including arcs that are dead or have lost their node.
    for (int a = 1; a <= 12; ++a) counts[a] = 1 + static_cast<int>(rng() % 2);
    std::vector<int> ring;
    TraceRingList(layer, counts, ring);
    HxArray<_FPOINT> inner;
    GetPolInnerPoints(layer, inner, static_cast<int>(seed % 10), 0, nullptr);
    for (int id = 1; id <= layer.GetTableCount(KIND_POL); ++id) {
      _FPOINT p;
      layer.GetPolInnerPoint(id, p, static_cast<int>(seed % 10), 0);
    }
    KvtLayer merged;
    merged.MergeLayer(&layer, -1, nullptr);
  }
}

}  // namespace

namespace {

// Returns a copy, so the list stays usable after the layer is built again. It is empty when the
// root has no children.
std::vector<int> RootList(const KvtLayer& layer) {
  const _POL* root = layer.GetPol(0, 1);
  return std::vector<int>(root->PCH, root->PCH + root->nPCH);
}

Line Reversed(Line l) {
  std::reverse(l.begin(), l.end());
  return l;
}

}  // namespace

TEST(LayerLoopPolygons, OnePolygonPerClosedArcOrientedAndSortedByArea) {
  struct Case {
    const char* name;
    std::vector<Line> arcs;
    unsigned flags;
    std::vector<int> boundary;  // first entry of each polygon, by ID
    std::vector<int> excluded;
    std::vector<int> root;
  };
  // The loop polygon is stored clockwise, so a counter-clockwise arc appears with a minus sign.
  // With bit 30 such a loop becomes an excluded polygon as well. Polygon IDs follow the order of
  // the arcs, while the root list goes by area: in the fourth case 9 comes before 100, giving {2,
  // 1}.
  const Case cases[] = {
      {"clockwise", {SquareRing(0, 0, 10)}, 1, {1}, {0}, {1}},
      {"counter-clockwise", {Reversed(SquareRing(0, 0, 10))}, 1, {-1}, {0}, {1}},
      {"counter-clockwise excluded", {Reversed(SquareRing(0, 0, 10))}, 0x40000001, {-1}, {1}, {1}},
      {"overlapping, smaller first", {SquareRing(0, 0, 10), SquareRing(5, 5, 3)}, 1, {1, 2}, {0, 0}, {2, 1}},
      {"open arc skipped", {{{0, 0}, {5, 5}}, SquareRing(0, 0, 10)}, 0, {2}, {0}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvtLayer layer;
    LayerBuilder b(layer);
    AddLines(b, c.arcs);
    _POLBUILDSTAT st{};
    ASSERT_EQ(LayerTopologySteps::BuildLoopPolygons(layer, 0, c.flags | 0x1000, &st, nullptr),
              static_cast<int>(c.boundary.size()));
    EXPECT_EQ(layer.GetPolType(), 1);
    for (size_t k = 0; k < c.boundary.size(); ++k) {
      const _POL* p = layer.GetPol(static_cast<int>(k) + 1, 0);
      ASSERT_EQ(p->nPBA, 1);
      EXPECT_EQ(p->PBA[0], c.boundary[k]);
      EXPECT_EQ((p->Flag & 8) != 0, c.excluded[k] != 0);
      // Loop polygons are not nested. In the fourth case the small square lies wholly inside the
      // large one, and both still hang at the root.
      EXPECT_EQ(p->PAR, 0);
      // Label points are placed only when bit 0 or 1 is set, which the last case leaves out.
      if (c.flags & 3) EXPECT_GT(p->CP.z, 0);
    }
    EXPECT_EQ(RootList(layer), c.root);
  }
}

TEST(LayerLoopPolygons, NoClosedArcLeavesTheOldPolygons) {
  KvtLayer layer;
  LayerBuilder b(layer);
  FourArcSquare(b, false);
  ASSERT_EQ(BuildPolygons(layer, 0, 1, 1, nullptr, 1, nullptr), 1);
  // The square consists of four open arcs, so no single arc closes on itself. The answer is 0, and
  // the polygon with its four boundary arcs stays.
  EXPECT_EQ(layer.MakeLoopPolygons(0, nullptr), 0);
  EXPECT_EQ(Live(layer), std::vector<int>({1}));
  EXPECT_EQ(layer.GetPol(1, 0)->nPBA, 4);
}

TEST(LayerLoopPolygons, MicroLoopIsFlaggedAndStillMade) {
  KvtLayer layer;
  LayerBuilder b(layer);
  // Measured in coordinate steps: thin enough for any step size in use.
  const int thin = b.Arc({{0, 0}, {0, 1e-9}, {100, 1e-9}, {100, 0}, {0, 0}});
  _POLBUILDSTAT st{};
  // Unlike the strict BuildPolygons, the loop build makes the polygon in spite of the micro mark.
  // It is counted and bit 4 is set on the arc.
  EXPECT_EQ(LayerTopologySteps::BuildLoopPolygons(layer, 0, 0, &st, nullptr), 1);
  EXPECT_EQ(st.nMicro, 1);
  EXPECT_TRUE(layer.GetArc(thin, 0)->Flag & 4);
  // Adding with the micro test skips it.
  EXPECT_EQ(LayerTopologySteps::AddLoopPolygons(layer, {thin}, 1), 0);
}

// The loop build asks the progress object's step at arcs 1, 65, ...: a stop
// keeps the polygons made so far; a stop at once makes none and the old
// polygons stay.
TEST(LayerLoopPolygons, AStepAnswerStopsTheBuild) {
  class StopAtStep : public HxProgress {
  public:
    explicit StopAtStep(int calls) : left(calls) {}
    int Step(int, int) override { return --left <= 0 ? 1 : 0; }

  private:
    int left;
  };
  const struct {
    // With one call the stop comes at arc 1, before anything is made. With two it comes at arc 65,
    // after 64 polygons.
    int calls, made;
  } cases[] = {{1, 0}, {2, 64}};
  for (const auto& c : cases) {
    KvtLayer layer;
    LayerBuilder b(layer);
    // The squares are 10 wide and 20 apart, so none touches its neighbour.
    for (int i = 0; i < 70; ++i) b.Arc(SquareRing(i * 20.0, 0, 10));
    b.Pol({1});
    StopAtStep stop(c.calls);
    EXPECT_EQ(LayerTopologySteps::BuildLoopPolygons(layer, 0, 0x1000, nullptr, &stop), c.made) << c.calls;
    EXPECT_EQ(static_cast<int>(Live(layer).size()), c.made == 0 ? 1 : c.made) << c.calls;
  }
}

TEST(LayerLoopPolygons, AddingReplacesTheArcsPolygon) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int big = b.Arc(SquareRing(0, 0, 10));
  const int small = b.Arc(SquareRing(2, 2, 2));
  ASSERT_EQ(LayerTopologySteps::BuildLoopPolygons(layer, 0, 0x1000, nullptr, nullptr), 2);
  // An arc number out of range is passed over, and the sign of an entry is ignored. Each arc's
  // former polygon is deleted and the new one goes to the end of the table, so 1 and 2 give way to
  // 3 and 4.
  ASSERT_EQ(LayerTopologySteps::AddLoopPolygons(layer, {big, 999, -small}, 0), 2);
  EXPECT_EQ(Live(layer), std::vector<int>({3, 4}));
  EXPECT_EQ(layer.GetPol(3, 0)->PBA[0], big);
  EXPECT_EQ(layer.GetPol(4, 0)->PBA[0], small);
  EXPECT_EQ(RootList(layer), std::vector<int>({4, 3}));
  // The arc runs clockwise, so its polygon lies on the right and the new ID must have reached that
  // side.
  EXPECT_EQ(layer.GetArc(big, 0)->RA, 3);
}

// Settings of one test in a scratch file; the previous target comes back.
class ScratchSettings {
public:
  // The old target is saved in the initializer, before the body sets the new one. The path is
  // widened character by character, so the directory name has to be plain ASCII.
  ScratchSettings() : previous(HxConfGetTarget()) {
    const char* base = std::getenv("KVT_TEST_TMP");
    std::filesystem::path dir = std::filesystem::path(base ? base : "/tmp") / "buildpolygons";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "settings.ini").string();
    // Removes what an earlier run may have left, so that each test starts from default settings.
    std::filesystem::remove(path);
    HxConfSetTarget(std::u16string(path.begin(), path.end()).c_str());
  }
  ~ScratchSettings() { HxConfSetTarget(previous.c_str()); }

private:
  std::u16string previous;
};

TEST(LayerBuildPolygons, MicroFactorZeroMakesEveryRingMicro) {
  ScratchSettings settings;
  // The setting must be written before the build that reads it. With factor 0 even a square of
  // side 10 counts as micro, and the tolerant third argument still lets both polygons through.
  ASSERT_TRUE(HxConfWriteString(u"SystemEnvMgr", u"MicroPolFactor", u"0"));
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc(SquareRing(0, 0, 10));
  b.Arc(SquareRing(20, 0, 10));
  _POLBUILDSTAT st{};
  ASSERT_EQ(BuildPolygons(layer, 0, 1, 1, &st, 1, nullptr), 1);
  EXPECT_EQ(st.nMicro, 2);
}

// Two closed squares, left and right, as polygons 2 and 1 with their names.
static std::pair<int, int> TwoNamedSquares(KvtLayer& layer) {
  LayerBuilder b(layer);
  const int left = b.Arc(SquareRing(0, 0, 10));
  const int right = b.Arc(SquareRing(20, 0, 10));
  // The polygons are made in the opposite order to the arcs, so arc 1 belongs to polygon 2. A
  // build that matched rows by number and not by arc would then swap the names.
  b.Pol({right});
  b.Pol({left});
  KvtDb* table = layer.GetDb(KIND_POL);
  table->AddFieldNamed(0, u"Name", 0, 20);
  table->SetText(0, 1, u"right");
  table->SetText(0, 2, u"left");
  return {left, right};
}

// A polygon along the same arcs as before keeps its attribute row and,
// with bit 26, its exclusion.
TEST(LayerBuildPolygons, UnchangedPolygonKeepsItsRowAndExclusion) {
  KvtLayer layer;
  const auto [left, right] = TwoNamedSquares(layer);
  KvtDb* table = layer.GetDb(KIND_POL);
  // Excludes the right square, which is polygon 1 at this point. After the build it is recognised
  // by its arc, because its ID may have changed.
  layer.GetPol(1, 0)->Flag |= 8;
  ASSERT_EQ(BuildPolygons(layer, 0, 1, 1, nullptr, 0x4000001, nullptr), 1);
  table = layer.GetDb(KIND_POL);
  ASSERT_EQ(table->GetRecordCount(), 2);
  for (int id : Live(layer)) {
    const _POL* p = layer.GetPol(id, 0);
    const bool isRight = std::abs(p->PBA[0]) == right;
    EXPECT_EQ(table->GetTextString(0, id), isRight ? u"right" : u"left");
    EXPECT_EQ((p->Flag & 8) != 0, isRight);
  }
}

TEST(LayerLoopPolygons, RowsFromTheSidePolygonOfEachArc) {
  KvtLayer layer;
  const auto [left, right] = TwoNamedSquares(layer);
  const int fresh = LayerBuilder(layer).Arc(SquareRing(40, 0, 10));  // no polygon before
  KvtDb* table = nullptr;
  // With 0x4000 each new polygon takes the row of the old polygon beside its arc. The third loop
  // had none, so its row is there but its name is empty.
  ASSERT_EQ(LayerTopologySteps::BuildLoopPolygons(layer, 0, 0x4000 | 0x1000, nullptr, nullptr), 3);
  table = layer.GetDb(KIND_POL);
  ASSERT_EQ(table->GetRecordCount(), 3);
  // Keyed by arc number, which the build leaves alone, and not by polygon ID.
  const std::map<int, std::u16string> expect{{left, u"left"}, {right, u"right"}, {fresh, u""}};
  for (int id = 1; id <= 3; ++id) {
    const int arc = std::abs(layer.GetPol(id, 0)->PBA[0]);
    EXPECT_EQ(table->GetTextString(0, id), expect.at(arc)) << id;
  }
}

TEST(LayerBuildPolygons, LabelPointOptionsMarkAndCheckThePoints) {
  // Bits 0-1 run the label pass (bit 1: z = 2), bit 2 checks every point
  // again; without bit 0 or 1 no point is placed.
  const struct {
    unsigned options;
    double z;
  } cases[] = {{0, 0}, {4, 0}, {1, 1}, {2, 2}, {3, 2}, {5, 1}, {7, 2}};
  // Options 3 give z = 2, so bit 1 wins over bit 0. Option 4 alone leaves z at 0, as there is no
  // placed point to check.
  for (const auto& c : cases) {
    KvtLayer layer;
    LayerBuilder b(layer);
    b.Arc(SquareRing(0, 0, 10));
    b.Arc(SquareRing(2, 2, 6));
    b.Arc(SquareRing(20, 0, 4));
    ASSERT_EQ(BuildPolygons(layer, 0, 1, 1, nullptr, c.options, nullptr), 1);
    const std::vector<int> ids = Live(layer);
    ASSERT_EQ(ids.size(), 3u);
    for (int id : ids) {
      const _FPOINT cp = layer.GetPol(id, 0)->CP;
      EXPECT_EQ(cp.z, c.z) << c.options << " " << id;
      // Searching at the label must lead back to the same polygon. For the outer square this fails
      // if the point falls into the island at 2 to 8.
      if (c.z > 0) EXPECT_EQ(layer.FindPolAtPoint(cp, 0, 0), id) << c.options << " " << id;
    }
    // The layer remembers the three label bits of the build that made its polygons.
    EXPECT_EQ(layer.GetPolCPosType(), static_cast<int>(c.options & 7));
  }
}
