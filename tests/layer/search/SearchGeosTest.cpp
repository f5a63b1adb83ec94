// The circle, area and point searches judged by GEOS on random layers:
// star polygons with holes nested in an arc-node layer, random arcs and
// points, random circles and areas with a hole.
#include <gtest/gtest.h>
#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <functional>
#include <set>

#include "layer/LayerBuilder.h"
#include "layer/LayerGeosKit.h"
#include "layer/search/HitList.h"
#include "layer/search/Search.h"
#include "layer/KvtLayer.h"

namespace {

// One element of the random layer with its GEOS form; for polygons also
// the shell alone (the area search's inside test reads the outer ring).
struct GeosSearchElement {
  int kind;
  int id;
  std::vector<_FPOINT> vertices;
  // A raw GEOS geometry, freed by the destructor of GeosSearchLayer and not by the element, so
  // elements can be copied into the vector.
  GEOSGeometry* geom;
  // Null for arcs and points. For a hole polygon it is a second geometry equal to geom, not the
  // same pointer, because both get destroyed.
  GEOSGeometry* shell;
};

// Holds the layer under test next to a GEOS copy of each searched element. It owns the geometries,
// so pass it by reference: a copy would free them twice.
struct GeosSearchLayer {
  KvtLayer layer;
  LayerGeosKit g;
  std::vector<GeosSearchElement> elements;

  explicit GeosSearchLayer(std::mt19937& rng) {
    LayerBuilder b(layer);
    for (int gx = 0; gx < 4; ++gx)
      for (int gy = 0; gy < 4; ++gy) {
        // Centres run 50, 150, 250 and 350 on both axes. The hole ring shares the centre of its
        // outer ring and uses smaller sizes, so it nests inside.
        const _FPOINT c(100.0 * gx + 50, 100.0 * gy + 50);
        const auto outer = RandomStarRing(rng, c, 22, 45, 12);
        const auto hole = RandomStarRing(rng, c, 6, 14, 9);
        const int outerArc = b.Arc(outer), holeArc = b.Arc(hole);
        const int o = b.Pol({outerArc});
        const int hp = b.Pol({holeArc}, o);
        // A checkerboard: the hole is excluded where gx + gy is odd, which is 8 of the 16 cells.
        // The pick test thus meets both kinds of hole.
        if ((gx + gy) % 2) layer.GetPol(hp)->Flag |= ELEM_EXCLUDED;
        // A polygon must be followed directly by its hole, since the pick test reads the hole as
        // the next element. Here geom has the hole cut out and shell does not.
        elements.push_back({KIND_POL, o, outer, g.Polygon(outer, &hole), g.Polygon(outer)});
        elements.push_back({KIND_POL, hp, hole, g.Polygon(hole), g.Polygon(hole)});
        // The rings' arcs are arcs of the layer too.
        elements.push_back({KIND_ARC, outerArc, outer, g.Line(outer), nullptr});
        elements.push_back({KIND_ARC, holeArc, hole, g.Line(hole), nullptr});
      }
    std::uniform_real_distribution<double> coord(0, 400), step(-40, 40);
    std::uniform_int_distribution<int> count(2, 6);
    for (int k = 0; k < 60; ++k) {
      std::vector<_FPOINT> line{_FPOINT(coord(rng), coord(rng))};
      // The vertex count is drawn once, in the loop's initialiser; the line then grows by random
      // steps until it has 2 to 6 vertices.
      for (int n = count(rng); static_cast<int>(line.size()) < n;)
        line.emplace_back(line.back().x + step(rng), line.back().y + step(rng));
      elements.push_back({KIND_ARC, b.Arc(line), line, g.Line(line), nullptr});
    }
    for (int k = 0; k < 60; ++k) {
      const _FPOINT p(coord(rng), coord(rng));
      elements.push_back({KIND_PNT, b.Pnt(p.x, p.y), {p}, g.Point(p), nullptr});
    }
  }
  ~GeosSearchLayer() {
    for (GeosSearchElement& e : elements) {
      // The GEOS handle in g is still alive here, because members are destroyed only after the
      // destructor's body has run.
      GEOSGeom_destroy_r(g.h, e.geom);
      if (e.shell) GEOSGeom_destroy_r(g.h, e.shell);
    }
  }
  // Asks the predicate about each element of the kind, without any index or shortcut, to get the
  // answer the search has to match.
  std::set<int> Expected(int kind, const std::function<bool(const GeosSearchElement&)>& test) const {
    std::set<int> ids;
    for (const GeosSearchElement& e : elements)
      if (e.kind == kind && test(e)) ids.insert(e.id);
    return ids;
  }
};

// Sets compare which elements were found, leaving aside their order and repeats.
std::set<int> GeosFoundIds(const std::vector<_ITEMID>& items) {
  std::set<int> ids;
  for (const _ITEMID& it : items) ids.insert(it.ID);
  return ids;
}

}  // namespace

TEST(LayerSearchGeos, CirclesAgreeWithGeosDistances) {
  std::mt19937 rng(1035);
  GeosSearchLayer L(rng);
  // Centres reach 20 beyond the grid on each side, so some circles lie partly outside it.
  std::uniform_real_distribution<double> coord(-20, 420), radius(3, 70);
  for (int k = 0; k < 200; ++k) {
    const _FPOINT c(coord(rng), coord(rng));
    const double r = radius(rng);
    GEOSGeometry* centre = L.g.Point(c);
    for (int kind : {KIND_ARC, KIND_POL, KIND_PNT}) {
      std::vector<_ITEMID> touch, inside;
      // The circle is passed as its bounding square. Flag 0x1 asks for elements that touch it; 0
      // asks for those lying wholly inside.
      SearchByCircle(L.layer, _FRECT(c.x - r, c.y - r, c.x + r, c.y + r), kind, touch, 0x1, 0);
      SearchByCircle(L.layer, _FRECT(c.x - r, c.y - r, c.x + r, c.y + r), kind, inside, 0, 0);
      const auto touching = L.Expected(kind, [&](const GeosSearchElement& e) {
        double d = 0;
        // For a polygon this is 0 in its body but not in its hole: a small circle that stays
        // within the hole does not touch the outer polygon.
        GEOSDistance_r(L.g.h, e.geom, centre, &d);
        return d <= r;
      });
      const auto within = L.Expected(kind, [&](const GeosSearchElement& e) {
        // Checking the vertices is enough because a circle is convex: a segment with both ends
        // inside lies inside as a whole.
        return std::all_of(e.vertices.begin(), e.vertices.end(), [&](const _FPOINT& v) {
          double d = 0;
          GEOSGeometry* pt = L.g.Point(v);
          GEOSDistance_r(L.g.h, pt, centre, &d);
          GEOSGeom_destroy_r(L.g.h, pt);
          return d <= r;
        });
      });
      // Points are judged by the inside search alone.
      if (kind != KIND_PNT) {
        EXPECT_EQ(GeosFoundIds(touch), touching) << kind << " " << c.x << "," << c.y << " r " << r;
      }
      EXPECT_EQ(GeosFoundIds(inside), within) << kind << " " << c.x << "," << c.y << " r " << r;
    }
    GEOSGeom_destroy_r(L.g.h, centre);
  }
}

TEST(LayerSearchGeos, AreasWithAHoleAgreeWithGeosPredicates) {
  std::mt19937 rng(2035);
  GeosSearchLayer L(rng);
  std::uniform_real_distribution<double> coord(0, 400);
  for (int k = 0; k < 120; ++k) {
    const _FPOINT c(coord(rng), coord(rng));
    const auto shell = RandomStarRing(rng, c, 20, 90, 14);
    const auto hole = RandomStarRing(rng, c, 4, 16, 7);
    HxArray<_FPOINT> points;
    HxArray<int> ends;
    for (const auto* ring : {&shell, &hole}) {
      for (size_t i = 0; i + 1 < ring->size(); ++i) points.Add((*ring)[i]);
      // The end of a ring is the index of its closing point. Four distinct corners take indexes 0
      // to 3, the value stored is 4, the first corner is repeated there, and the next ring starts
      // at 5.
      ends.Add(static_cast<int>(points.GetSize()));
      points.Add(ring->front());
    }
    GEOSGeometry* area = L.g.Polygon(shell, &hole);
    for (int kind : {KIND_ARC, KIND_POL, KIND_PNT}) {
      std::vector<_ITEMID> touch, inside;
      SearchByPolygon(L.layer, points, ends, kind, touch, 0x1, 0);
      SearchByPolygon(L.layer, points, ends, kind, inside, 0, 0);
      // GEOS predicates return 2 on an exception, so comparing with 1 keeps an error from counting
      // as true.
      const auto touching =
          L.Expected(kind, [&](const GeosSearchElement& e) { return GEOSIntersects_r(L.g.h, e.geom, area) == 1; });
      const auto within = L.Expected(kind, [&](const GeosSearchElement& e) {
        // The shell matters when the area's own hole falls inside a polygon's hole: the polygon
        // with its hole cut out would be within the area, but its outer ring filled in is not.
        return GEOSWithin_r(L.g.h, e.shell ? e.shell : e.geom, area) == 1;
      });
      EXPECT_EQ(GeosFoundIds(touch), touching) << kind << " area " << k;
      EXPECT_EQ(GeosFoundIds(inside), within) << kind << " area " << k;
    }
    GEOSGeom_destroy_r(L.g.h, area);
  }
}

TEST(LayerSearchGeos, PicksAgreeWithGeosContainmentAndDistance) {
  std::mt19937 rng(3035);
  GeosSearchLayer L(rng);
  std::uniform_real_distribution<double> coord(-20, 420);
  for (int k = 0; k < 400; ++k) {
    const _FPOINT p(coord(rng), coord(rng));
    GEOSGeometry* pt = L.g.Point(p);
    // Polygons: the innermost one holding the point, holes not reported.
    HitList hits;
    hits.Tolerance.Set(4, 4);
    SearchAtPointPlain(L.layer, p, KIND_POL, hits);
    std::set<int> got;
    for (int i = 0; i < hits.GetCount(); ++i) got.insert(hits[i].ID);
    std::set<int> expected;
    // Stopping one short keeps the next element readable. The last element is a point, so no
    // polygon is missed.
    for (size_t i = 0; i + 1 < L.elements.size(); ++i) {
      const GeosSearchElement& e = L.elements[i];
      // Child polygons are skipped here and judged together with their parent.
      if (e.kind != KIND_POL || L.layer.GetPol(e.id)->PAR != 0) continue;
      // The polygon's hole (its only child) follows it.
      const GeosSearchElement& hole = L.elements[i + 1];
      // The parent's geometry has the hole cut out, so a point in the hole is expected to give the
      // hole polygon, or nothing at all when that hole is excluded.
      if (GEOSContains_r(L.g.h, e.geom, pt) == 1) expected.insert(e.id);
      if (GEOSContains_r(L.g.h, hole.geom, pt) == 1 && !(L.layer.GetPol(hole.id)->Flag & ELEM_EXCLUDED))
        expected.insert(hole.id);
    }
    EXPECT_EQ(got, expected) << p.x << "," << p.y;
    // Arcs and points: every element within the tolerance box's reach.
    for (int kind : {KIND_ARC, KIND_PNT}) {
      hits.RemoveAll();
      L.layer.SearchAtPoint(p, kind, hits, 0x10000000, 0, nullptr);
      std::set<int> picked;
      for (int i = 0; i < hits.GetCount(); ++i) {
        picked.insert(hits[i].ID);
        const GeosSearchElement* e = nullptr;
        // Both kind and id are compared, because ids are numbered within a kind.
        for (const GeosSearchElement& x : L.elements)
          if (x.kind == kind && x.id == hits[i].ID) e = &x;
        double d = 0;
        GEOSDistance_r(L.g.h, e->geom, pt, &d);
        // The distance of the nearest point that lies in the box: the
        // element's own distance whenever that is within the box's half side.
        if (d <= 4) {
          EXPECT_NEAR(hits[i].Dist, d, 1e-9);
        }
        // The nearest point of an element may lie outside the box while another part enters it.
        // With the nearest at (4.5, 0) and the box entered at (4, 3), the hit reports 5 and not
        // 4.5. The farthest a hit can be is the box corner, the square root of 4*4 + 4*4.
        EXPECT_GE(hits[i].Dist, d - 1e-9);
        EXPECT_LE(hits[i].Dist, std::sqrt(32.0) + 1e-9);
      }
      // Within 4 in Euclidean distance lies within the box.
      const auto near = L.Expected(kind, [&](const GeosSearchElement& e) {
        double d = 0;
        GEOSDistance_r(L.g.h, e.geom, pt, &d);
        return d <= 4;
      });
      // Tested one way only: a pick may also hold elements that reach just the corners of the box,
      // farther than 4 away.
      for (int id : near) EXPECT_TRUE(picked.count(id)) << kind << " " << id;
    }
    GEOSGeom_destroy_r(L.g.h, pt);
  }
}
