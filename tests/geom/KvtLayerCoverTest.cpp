/*
 * Checks the spatial covers over a layer held in memory: polygons, arcs, points and nodes are
 * indexed, then looked up by position. The fake layer answers geometry questions from one table of
 * elements per kind, with IDs that start at 1, and also offers the test that tells a polygon from
 * its hole. A cover is built for one kind before it is searched. A second, writable fake receives
 * the pieces when arcs are cut up.
 */
#include "geom/KvtLayerCover.h"

#include <gtest/gtest.h>

#include <map>

#include "geom/PointInPolygon.h"

namespace {

// A small layer: polygons as rings with parents, arcs as vertex lists, points.
class FakeLayer : public CoverLayer {
public:
  // Filled with positional braces in the tests, so the order of the fields matters.
  struct Element {
    bool live = true, selected = false;
    int parent = 0;
    std::vector<_FPOINT> pts;
  };
  std::map<int, std::vector<Element>> kinds;
  std::vector<int> top;

  int Count(int kind) const override {
    auto it = kinds.find(kind);
    return it == kinds.end() ? 0 : static_cast<int>(it->second.size());
  }
  // IDs count from 1 and the vector from 0. A kind that is absent throws from at, while the ID is
  // not checked.
  const Element& E(int kind, int id) const { return kinds.at(kind)[id - 1]; }
  bool IsLive(int kind, int id) const override { return E(kind, id).live; }
  bool IsSelected(int kind, int id) const override { return E(kind, id).selected; }
  int PolygonParent(int id) const override { return E(COVER_POLYGONS, id).parent; }
  _FRECT Box(int kind, int id) const override {
    const auto& p = E(kind, id).pts;
    // Starts from the first vertex, so an element needs at least one.
    _FRECT b(p[0].x, p[0].y, p[0].x, p[0].y);
    for (const _FPOINT& q : p) b = _FRECT(std::min(b.x1, q.x), std::min(b.y1, q.y), std::max(b.x2, q.x), std::max(b.y2, q.y));
    return b;
  }
  _FPOINT Position(int kind, int id) const override { return E(kind, id).pts[0]; }
  std::vector<_FPOINT> ArcVertices(int id) const override { return E(COVER_ARCS, id).pts; }
  _FRECT GetExtent(int kind, int selectedOnly) const override {
    bool any = false;
    _FRECT all;
    for (int i = 1; i <= Count(kind); ++i) {
      if (!IsLive(kind, i) || (selectedOnly && !IsSelected(kind, i))) continue;
      _FRECT b = Box(kind, i);
      // The first box is taken as it is; merging it with the default rectangle would pull in a box
      // that belongs to no element.
      all = any ? _FRECT(std::min(all.x1, b.x1), std::min(all.y1, b.y1), std::max(all.x2, b.x2), std::max(all.y2, b.y2)) : b;
      any = true;
    }
    return all;
  }
  _FRECT FrameBounds() const override { return _FRECT(0, 0, 100, 100); }
  double Epsilon() const override { return 1e-6; }
  int IsSamePoint(const _FPOINT& p, const _FPOINT& q) const override { return HxPointNear(p, q, 1e-6); }
  std::vector<int> TopLevelPolygons() const override { return top; }
  // Returns 0 outside, the ID inside, and minus the child's ID when a direct child contains the
  // point: (5, 5) lies in polygon 1 and in its child 2, which gives -2. A classification of 0 or
  // more counts as a hit.
  int FindPolAtPointFrom(const _FPOINT& p, int id, int) override {
    if (ClassifyPointInPolygon(p, E(COVER_POLYGONS, id).pts) < 0) return 0;
    for (int i = 1; i <= Count(COVER_POLYGONS); ++i)
      if (E(COVER_POLYGONS, i).parent == id && ClassifyPointInPolygon(p, E(COVER_POLYGONS, i).pts) >= 0) return -i;
    return id;
  }
  int FindPolAtPointMarked(const _FPOINT& p, int id, int options, const BYTE*) override {
    return FindPolAtPointFrom(p, id, options);
  }
};

// Forwards its reads to an inner FakeLayer and adds the writing side. The polygon searches are
// stubs, as the test that uses this fake deals with arcs alone.
class FakeEditable : public EditableCoverLayer {
public:
  FakeLayer inner;
  int Count(int kind) const override { return inner.Count(kind); }
  bool IsLive(int kind, int id) const override { return inner.IsLive(kind, id); }
  bool IsSelected(int kind, int id) const override { return inner.IsSelected(kind, id); }
  int PolygonParent(int id) const override { return inner.PolygonParent(id); }
  _FRECT Box(int kind, int id) const override { return inner.Box(kind, id); }
  _FPOINT Position(int kind, int id) const override { return inner.Position(kind, id); }
  std::vector<_FPOINT> ArcVertices(int id) const override { return inner.ArcVertices(id); }
  _FRECT GetExtent(int kind, int s) const override { return inner.GetExtent(kind, s); }
  _FRECT FrameBounds() const override { return inner.FrameBounds(); }
  double Epsilon() const override { return inner.Epsilon(); }
  int IsSamePoint(const _FPOINT& p, const _FPOINT& q) const override { return inner.IsSamePoint(p, q); }
  std::vector<int> TopLevelPolygons() const override { return {}; }
  int FindPolAtPointFrom(const _FPOINT&, int, int) override { return 0; }
  int FindPolAtPointMarked(const _FPOINT&, int, int, const BYTE*) override { return 0; }
  int NewArc(int, int, int, int, int) override {
    inner.kinds[COVER_ARCS].push_back({});
    // The new size is the new arc's 1-based ID. The arc has no vertices until SetArcVertices fills
    // it, and Box must not be asked for it before then.
    return inner.Count(COVER_ARCS);
  }
  void SetArcVertices(int id, const std::vector<_FPOINT>& v) override { inner.kinds[COVER_ARCS][id - 1].pts = v; }
  void BuildNodeHash(int) override {}
  void UpdateAllBounds() override {}
};

std::vector<_FPOINT> Square(double x1, double y1, double x2, double y2) {
  return {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}};
}

FakeLayer MakeLayer() {
  FakeLayer L;
  L.kinds[COVER_POLYGONS] = {{true, false, 0, Square(0, 0, 10, 10)},
                             {true, false, 1, Square(4, 4, 6, 6)},  // a hole excluded from the area
                             {true, true, 0, Square(20, 0, 30, 10)},
                             {true, false, 0, {{40, 0}, {40, 10}, {40, 0}}}};  // zero width
  // Polygon 2 is left out because its parent is polygon 1. The list is kept by hand and has to
  // follow the parents given above.
  L.top = {1, 3, 4};
  L.kinds[COVER_ARCS] = {{true, false, 0, {{0, 0}, {10, 0}}}, {true, false, 0, {{0, 2}, {10, 2}}}};
  L.kinds[COVER_POINTS] = {{true, false, 0, {{1, 1}}}, {true, false, 0, {{3, 1}}}, {true, false, 0, {{1, 3}}}};
  L.kinds[COVER_NODES] = {{true, false, 0, {{0, 0}}}, {true, false, 0, {{10, 0}}}};
  return L;
}

}  // namespace

TEST(KvtLayerCoverQuad, PolygonAtPoint) {
  FakeLayer L = MakeLayer();
  KvtLayerCoverQuad cover;
  cover.BuildPolygons(&L, 0);
  EXPECT_EQ(cover.IsKind(COVER_POLYGONS), 1);
  EXPECT_EQ(cover.SearchPoint(_FPOINT(2, 2), 0), 1);
  EXPECT_EQ(cover.SearchPoint(_FPOINT(25, 5), 0), 3);
  EXPECT_EQ(cover.SearchPoint(_FPOINT(5, 5), 0), 0);  // in the excluded hole
  EXPECT_EQ(cover.SearchPoint(_FPOINT(15, 5), 0), 0);
  std::vector<int> ids;
  cover.SearchPoint(_FPOINT(40, 5), ids);  // the zero-width polygon is widened by eps
  EXPECT_EQ(ids, std::vector<int>{4});
  ASSERT_NE(cover.GetFlagBuffer(4), nullptr);
  EXPECT_EQ(cover.GetFlagBuffer(1000), nullptr);
}

TEST(KvtLayerCoverQuad, SelectedOnlyKeepsHolesOfSelectedParents) {
  FakeLayer L = MakeLayer();
  // Hole 2 is not selected itself. It comes in through its parent, polygon 1, so that a point in
  // the hole can still be told from one in the polygon.
  L.kinds[COVER_POLYGONS][0].selected = true;
  KvtLayerCoverQuad cover;
  cover.BuildPolygons(&L, 1);
  std::vector<int> ids;
  cover.SearchPoint(_FPOINT(5, 5), ids);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int>{1, 2}));
}

TEST(KvtLayerCoverQuad, NearestArcPointAndNode) {
  FakeLayer L = MakeLayer();
  KvtLayerCoverQuad arcs;
  arcs.BuildArcs(&L, 0);
  _FPOINT nearest;
  EXPECT_EQ(arcs.NearestArc(_FPOINT(5, 0.5), 3, 3, nullptr, nullptr, &nearest), 1);
  EXPECT_EQ(nearest.y, 0);
  // Moving along y (head-on towards both arcs) is ignored.
  _FPOINT dir(0, 1);
  EXPECT_EQ(arcs.NearestArc(_FPOINT(5, 0.5), 3, 3, nullptr, &dir, nullptr), 0);
  _FPOINT along(1, 0);
  // Both arcs run along x, so this direction keeps them; arc 2 is 0.5 away and arc 1 is 1.5 away.
  // The direction is an output too, as the call writes into its z.
  EXPECT_EQ(arcs.NearestArc(_FPOINT(5, 1.5), 3, 3, nullptr, &along, nullptr), 2);
  EXPECT_DOUBLE_EQ(along.z, 0.1);  // 0.2 * 0.5
  std::vector<std::pair<int, double>> pairs;
  EXPECT_EQ(arcs.ArcsNear(_FPOINT(5, 1), 3, 3, nullptr, nullptr, pairs), 2);
  KvtLayerCoverQuad points;
  points.BuildPoints(&L, 0);
  EXPECT_EQ(points.NearestPoint(_FPOINT(2, 2), 5, 5), 1);  // 1 and 2 and 3 tie at sqrt(2)... lower ID
  KvtLayerCoverQuad nodes;
  nodes.BuildNodes(&L, 0);
  EXPECT_EQ(nodes.FindNode(_FPOINT(10, 0)), 2);
  // A point outside the extent of the nodes (0..10 along y = 0) finds none, also
  // within the frame's tolerance of a node at its border.
  for (const _FPOINT& p : {_FPOINT(10 + 5e-7, 0), _FPOINT(-5e-7, 0), _FPOINT(10, 5e-7)})
    EXPECT_EQ(nodes.FindNode(p), 0) << p.x << "," << p.y;
  // Node 2 is about 2.24 away; node 1 is 8 away in x, outside the reach of 5.
  EXPECT_EQ(nodes.NearestNode(_FPOINT(8, 1), 5, 5), 2);
}

TEST(KvtLayerCover, GridFormFindsPolygonsAndPoints) {
  FakeLayer L = MakeLayer();
  KvtLayerCover grid;
  grid.BuildPolygons(&L, 0);
  EXPECT_EQ(grid.FindPolygon(_FPOINT(2, 2), nullptr, 0), 1);
  EXPECT_EQ(grid.FindPolygon(_FPOINT(5, 5), nullptr, 0), 0);
  KvtLayerCoverQuadP pts;
  pts.BuildPoints(&L, 0);
  // Point 2 is 0.2 away, and point 1 is 2.2 away in x, beyond the reach of 1.
  EXPECT_EQ(pts.NearestPoint(_FPOINT(3.2, 1), 1, 1), 2);
}

TEST(KvtLayerCover, ArcPiecesShareTheirJoints) {
  FakeLayer src;
  std::vector<_FPOINT> ten;
  for (int i = 0; i < 10; ++i) ten.emplace_back(i, 0);
  src.kinds[COVER_ARCS] = {{true, false, 0, ten}, {true, false, 0, {{5, 5}}}};
  KvtLayerCover cover;
  auto make = [](const CoverLayer&) { return std::make_unique<FakeEditable>(); };
  // A piece takes at most 4 vertices, and each joint stands in both neighbours: 0..3, 3..6 and
  // 6..9. The second arc has a single vertex and yields no piece.
  EditableCoverLayer* pieces = cover.BuildArcPieces(src, 4, make);
  ASSERT_NE(pieces, nullptr);
  ASSERT_EQ(pieces->Count(COVER_ARCS), 3);
  EXPECT_EQ(pieces->ArcVertices(1).front().x, 0);
  EXPECT_EQ(pieces->ArcVertices(2).front().x, 3);
  EXPECT_EQ(pieces->ArcVertices(3).back().x, 9);
  // With 10 vertices allowed, the whole arc fits into one piece.
  pieces = cover.BuildArcPieces(src, 10, make);
  EXPECT_EQ(pieces->Count(COVER_ARCS), 1);
}
