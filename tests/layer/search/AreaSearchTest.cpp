/*
 * Checks the searches by circle and by polygon for nodes, arcs and polygons, and then runs them
 * together with the point search from several threads. Small helpers reduce the found items to
 * their ids, so a test compares both the members and their order. Across the tests, option 0 asks
 * for elements inside the area, bit 0x1 also takes those that touch it or hold it, and bit 0x20
 * takes those lying on its edge. The searches append to the list they are given and return its
 * full length.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "layer/LayerBuilder.h"
#include "layer/search/HitList.h"
#include "layer/search/Search.h"
#include "layer/KvtLayer.h"

namespace {

std::vector<int> AreaFoundIds(const std::vector<_ITEMID>& items) {
  std::vector<int> ids;
  for (const _ITEMID& it : items) ids.push_back(it.ID);
  return ids;
}

std::vector<int> CircleIds(const KvtLayer& layer, const _FRECT& rect, int kind, int options) {
  std::vector<_ITEMID> out;
  SearchByCircle(layer, rect, kind, out, options, 0);
  return AreaFoundIds(out);
}

// Parts given as rings, each with its closing point at its end index.
struct AreaParts {
  HxArray<_FPOINT> points;
  HxArray<int> ends;
  // The end index is that of the closing point, which repeats the first. A ring of four points
  // therefore ends at 4 and a second one at 9. The list must not be empty, since its first point
  // is read. Returning the object lets rings be chained.
  AreaParts& Ring(std::initializer_list<_FPOINT> ring) {
    for (const _FPOINT& p : ring) points.Add(p);
    ends.Add(static_cast<int>(points.GetSize()));
    points.Add(*ring.begin());
    return *this;
  }
};

std::vector<int> AreaIds(const KvtLayer& layer, const AreaParts& area, int kind, int options) {
  std::vector<_ITEMID> out;
  SearchByPolygon(layer, area.points, area.ends, kind, out, options, 0);
  return AreaFoundIds(out);
}

using Ids = std::vector<int>;

}  // namespace

TEST(LayerCircleSearch, NodesInTheInscribedEllipse) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int centre = b.Node(0, 0);
  b.Node(9, 9);  // in the square's corner, outside the circle
  const int wide = b.Node(9, 0), high = b.Node(0, 9);
  // The circle has radius 10, so (9, 0) and (0, 9) are in, while (9, 9) is about 12.7 from the
  // centre.
  EXPECT_EQ(CircleIds(layer, _FRECT(-10, -10, 10, 10), KIND_NODE, 0), (Ids{centre, wide, high}));
  // Twice as wide as high: an ellipse with half axes 10 and 5.
  EXPECT_EQ(CircleIds(layer, _FRECT(-10, -5, 10, 5), KIND_NODE, 0), (Ids{centre, wide}));
  // Entries already in the list stay in front; the result is the length.
  std::vector<_ITEMID> out(2);
  // Two entries were there before and only the centre node is found, which makes 3.
  EXPECT_EQ(SearchByCircle(layer, _FRECT(-1, -1, 1, 1), KIND_NODE, out, 0, 0), 3);
  EXPECT_EQ(out[2].Type, KIND_NODE);
  EXPECT_EQ(out[2].LayerID, layer.GetId());
  // A rectangle with NaN finds nothing, and the returned length stays at 3.
  EXPECT_EQ(SearchByCircle(layer, _FRECT(NAN, -1, 1, 1), KIND_NODE, out, 0, 0), 3);
}

TEST(LayerCircleSearch, ArcsTouchingOrInside) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int across = b.Arc({{-20, 1}, {20, 1}});  // crosses with no vertex inside
  const int inside = b.Arc({{-2, -2}, {2, 2}, {3, 0}});
  b.Arc({{-20, 15}, {20, 15}});
  // With bit 0x1 the line passing through counts, although both its ends lie outside; without it
  // only the arc wholly inside remains.
  EXPECT_EQ(CircleIds(layer, _FRECT(-10, -10, 10, 10), KIND_ARC, 0x1), (Ids{across, inside}));
  EXPECT_EQ(CircleIds(layer, _FRECT(-10, -10, 10, 10), KIND_ARC, 0), (Ids{inside}));
  // Bit 0x4, part of the 0x5 below, limits the search to selected elements, so the line passing
  // through drops out.
  layer.GetArc(inside)->Flag |= ELEM_SELECTED;
  EXPECT_EQ(CircleIds(layer, _FRECT(-10, -10, 10, 10), KIND_ARC, 0x5), (Ids{inside}));
}

TEST(LayerCircleSearch, PolygonsAroundTheCircleAndTheirChildren) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int big = b.Pol({b.Arc(SquareRing(-100, -100, 200))});
  const _FRECT circle(-10, -10, 10, 10);
  // The outline of this polygon is nowhere near the circle; it counts as touching because the
  // circle lies in its interior.
  EXPECT_EQ(CircleIds(layer, circle, KIND_POL, 0x1), (Ids{big}));
  EXPECT_EQ(CircleIds(layer, circle, KIND_POL, 0), (Ids{}));
  // Its corners are about 4.2 from the centre, well within the radius of 10.
  const int small = b.Pol({b.Arc(SquareRing(-3, -3, 6))});
  EXPECT_EQ(CircleIds(layer, circle, KIND_POL, 0), (Ids{small}));

  // A child ring through the circle leaves part of the circle in the parent.
  KvtLayer nested;
  LayerBuilder n(nested);
  const int parent = n.Pol({n.Arc(SquareRing(-100, -100, 200))});
  // The child covers x from 5 to 55 and y from -50 to 0. The circle reaches x = 10, so it has a
  // part in the child and a part in the parent.
  const int child = n.Pol({n.Arc(SquareRing(5, -50, 50))}, parent);
  EXPECT_EQ(CircleIds(nested, circle, KIND_POL, 0x1), (Ids{parent, child}));
  // A circle wholly inside the child touches only the child.
  EXPECT_EQ(CircleIds(nested, _FRECT(20, -12, 30, -2), KIND_POL, 0x1), (Ids{child}));
}

TEST(LayerAreaSearch, NodesAgainstTheAreaAndItsHoles) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int onEdge = b.Node(5, 10);  // on a horizontal edge
  const int inHole = b.Node(5, 5);
  const int inside = b.Node(1, 2);
  AreaParts area;
  // The second ring lies within the first and acts as a hole, so the node at (5, 5) is in none of
  // the results.
  area.Ring({{0, 0}, {0, 10}, {10, 10}, {10, 0}}).Ring({{4, 4}, {6, 4}, {6, 6}, {4, 6}});
  EXPECT_EQ(AreaIds(layer, area, KIND_NODE, 0), (Ids{inside}));
  EXPECT_EQ(AreaIds(layer, area, KIND_NODE, 0x21), (Ids{onEdge, inside}));
  EXPECT_EQ(AreaIds(layer, area, KIND_NODE, 0x20), (Ids{onEdge, inside}));
  (void)inHole;
  // An area of two points finds nothing.
  AreaParts two;
  two.points.Add(_FPOINT(0, 0));
  two.points.Add(_FPOINT(10, 10));
  std::vector<_ITEMID> out;
  // The option would accept mere touching, so the result of 0 comes from the area having too few
  // points.
  EXPECT_EQ(SearchByPolygon(layer, two.points, two.ends, KIND_NODE, out, 0x1, 0), 0);
  // A point that is not finite finds nothing; earlier entries stay counted.
  out.resize(1);
  AreaParts bad = area;
  // One bad coordinate voids the whole area, and the 1 returned is the entry that was already in
  // the list.
  bad.points[2] = _FPOINT(NAN, 10);
  EXPECT_EQ(SearchByPolygon(layer, bad.points, bad.ends, KIND_NODE, out, 0x21, 0), 1);
}

TEST(LayerAreaSearch, ArcsLeavingOrAlongTheArea) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int leaving = b.Arc({{5, 5}, {15, 5}});
  const int along = b.Arc({{0, 2}, {0, 8}});
  const int inside = b.Arc({{2, 2}, {8, 2}, {8, 8}});
  AreaParts area;
  area.Ring({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
  // One arc crosses the edge at x = 10, one runs along the edge at x = 0 and one stays inside. The
  // three options take them in turn: only the inner one, all three, and all but the crossing one.
  EXPECT_EQ(AreaIds(layer, area, KIND_ARC, 0), (Ids{inside}));
  EXPECT_EQ(AreaIds(layer, area, KIND_ARC, 0x1), (Ids{leaving, along, inside}));
  EXPECT_EQ(AreaIds(layer, area, KIND_ARC, 0x20), (Ids{along, inside}));
}

TEST(LayerAreaSearch, PolygonsHoldingTheArea) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int holder = b.Pol({b.Arc(SquareRing(-100, -100, 200))});
  // The child starts at (20, 20), away from the area that ends at (10, 10), so it does not appear
  // in the first results.
  const int child = b.Pol({b.Arc(SquareRing(20, 20, 50))}, holder);
  const int inside = b.Pol({b.Arc(SquareRing(2, 2, 3))});
  AreaParts area;
  area.Ring({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
  EXPECT_EQ(AreaIds(layer, area, KIND_POL, 0x1), (Ids{holder, inside}));
  EXPECT_EQ(AreaIds(layer, area, KIND_POL, 0), (Ids{inside}));
  // An area inside the child is not in the holder.
  AreaParts inChild;
  inChild.Ring({{30, 30}, {30, 40}, {40, 40}, {40, 30}});
  // The holder's interior stops at its child's ring, so an area inside the child touches the child
  // alone.
  EXPECT_EQ(AreaIds(layer, inChild, KIND_POL, 0x1), (Ids{child}));
}

TEST(LayerSearches, EightThreadsOnOneLayerGetWhatOneThreadGets) {
  KvtLayer layer;
  LayerBuilder b(layer);
  // Six columns 100 apart, each with a square, a child square, an arc above them and a point, so
  // that each kind searched has something to find.
  for (int i = 0; i < 6; ++i) {
    const int outer = b.Pol({b.Arc(SquareRing(100.0 * i, 0, 80))});
    b.Pol({b.Arc(SquareRing(100.0 * i + 20, 20, 20))}, outer);
    b.Arc({{100.0 * i, 90}, {100.0 * i + 50, 95}, {100.0 * i + 90, 90}});
    b.Pnt(100.0 * i + 50, 50);
  }
  // The hit list and the vectors are local to the call, so the threads share nothing but the
  // layer, which they only search.
  auto run = [&layer]() {
    std::vector<int> r;
    for (int k = 0; k < 60; ++k) {
      const _FPOINT p(10.0 * k, 5.0 * (k % 19));
      for (int kind : {KIND_NODE, KIND_ARC, KIND_POL, KIND_PNT}) {
        HitList hits;
        hits.Tolerance.Set(12, 12);
        layer.SearchAtPoint(p, kind, hits, 0x10000000, 0, nullptr);
        for (int i = 0; i < hits.GetCount(); ++i) r.push_back(hits[i].ID);
        std::vector<_ITEMID> out;
        // Odd steps search for touching elements and even steps for those inside.
        SearchByCircle(layer, _FRECT(p.x - 30, p.y - 30, p.x + 30, p.y + 30), kind, out, k & 1, 0);
        HxArray<_FPOINT> area;
        for (const _FPOINT& q : {_FPOINT(p.x, p.y), _FPOINT(p.x + 60, p.y), _FPOINT(p.x + 30, p.y + 60)}) area.Add(q);
        SearchByPolygon(layer, area, HxArray<int>(), kind, out, k & 1, 0);
        for (const _ITEMID& it : out) r.push_back(it.ID);
        // The -1 closes the results of each kind at each point, so an id that slips from one
        // search into the next shows as a difference.
        r.push_back(-1);
      }
    }
    return r;
  };
  const std::vector<int> expected = run();
  // Sized before the threads start: each one writes its own element, and the vector must not move
  // while they run.
  std::vector<std::vector<int>> got(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < got.size(); ++t) threads.emplace_back([&, t] { got[t] = run(); });
  // All threads are joined before any result is read.
  for (std::thread& th : threads) th.join();
  for (const std::vector<int>& g : got) EXPECT_EQ(g, expected);
}
