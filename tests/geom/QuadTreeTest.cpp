/*
 * Exercises the quadtrees over points, segments, triangles and arc records, and the box tests they
 * share. Most tests build a tree with at most 50 items to a leaf, query it, and compare the
 * answers with values worked out by hand. CountLeafItems and CheckTree look at the structure
 * itself, so an item lost or misplaced by a split shows up even where queries still succeed.
 * FakeTin and FakeArcs stand in for the sources from which the triangle and arc trees fetch
 * geometry by number.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "geom/FPOINTQuadTree.h"
#include "geom/LINEQuadTree.h"
#include "geom/QuadTreeShapes.h"

namespace {
// Adds up the count of every node, inner ones included, so an item kept in a split node is counted
// as well. A null child adds nothing, which ends the recursion at the leaves.
int CountLeafItems(QuadTreeNode* n) {
  if (!n) return 0;
  int c = n->count;
  for (QuadTreeNode* k : n->child) c += CountLeafItems(k);
  return c;
}
}  // namespace

TEST(QuadTree, SplitsAtTheFiftyFirstItem) {
  std::vector<_FPOINT> pts;
  for (int i = 0; i < 51; ++i) pts.emplace_back(i % 10, i / 10);
  FPOINTQuadTree tree;
  ASSERT_EQ(tree.Build(50, pts.data(), 50), 1);
  EXPECT_TRUE(tree.GetRoot()->IsLeaf());
  EXPECT_EQ(tree.GetRoot()->count, 50);
  FPOINTQuadTree tree51;
  ASSERT_EQ(tree51.Build(51, pts.data(), 50), 1);
  EXPECT_FALSE(tree51.GetRoot()->IsLeaf());
  // A split hands all the items down, so the root's own count drops to 0.
  EXPECT_EQ(tree51.GetRoot()->count, 0);
  EXPECT_EQ(CountLeafItems(tree51.GetRoot()), 51);
  int maxDepth = 0, nodes = 0, errors = 0;
  std::u16string text;
  EXPECT_EQ(tree51.CheckTree(tree51.GetRoot(), 0, 0, maxDepth, nodes, errors, text), 0);
  EXPECT_TRUE(text.empty());
  // One split is enough here: the root and its four children.
  EXPECT_EQ(nodes, 5);
}

TEST(QuadTree, CoincidentPointsEndInOneSmallLeaf) {
  // Halving a cell can never part equal points, so splitting has to stop by cell size. The two far
  // points below give the root its extent of about 10; some 13 halvings bring half a cell's width
  // under 0.001 (10 / 8192 / 2 is about 0.0006).
  std::vector<_FPOINT> pts(200, _FPOINT(5, 5));
  pts.emplace_back(0, 0);
  pts.emplace_back(10, 10);
  FPOINTQuadTree tree;
  ASSERT_EQ(tree.Build(static_cast<int>(pts.size()), pts.data(), 50), 1);
  QuadTreeNode* leaf = tree.DescendToPoint(_FPOINT(5, 5), nullptr);
  ASSERT_NE(leaf, nullptr);
  EXPECT_GE(leaf->count, 200);
  EXPECT_LE((leaf->cell.x2 - leaf->cell.x1) / 2, 0.001);
  EXPECT_EQ(CountLeafItems(tree.GetRoot()), 202);
}

// Points all on one vertical or one horizontal line: the root cell has no
// width (or height) and is never split, whatever the number of points.
TEST(QuadTree, FlatBoundsAreNeverSplit) {
  for (int vertical = 0; vertical < 2; ++vertical) {
    std::vector<_FPOINT> pts;
    // The horizontal run is 1.19e7 long, so one long side does not cause a split either.
    for (int i = 0; i < 120; ++i) pts.push_back(vertical ? _FPOINT(5, i) : _FPOINT(i * 1e5, -3));
    FPOINTQuadTree tree;
    ASSERT_EQ(tree.Build(static_cast<int>(pts.size()), pts.data(), 50), 1) << vertical;
    EXPECT_TRUE(tree.GetRoot()->IsLeaf()) << vertical;
    EXPECT_EQ(tree.GetRoot()->count, 120) << vertical;
  }
}

TEST(QuadTree, InitTwiceFailsAndBoundsWiden) {
  FPOINTQuadTree tree;
  _FRECT b(0, 0, 100, 50);
  // Init widens the caller's box in place by 1% of its size on each side: 100 wide becomes
  // -1..101, 50 high becomes -0.5..50.5.
  ASSERT_EQ(tree.Init(b, 10, 50), 1);
  EXPECT_EQ(b.x1, -1);
  EXPECT_EQ(b.y2, 50.5);
  QuadTreeNode* first = tree.GetRoot();
  _FRECT again(0, 0, 1, 1);
  // The refused call must leave the existing root in place, or the nodes under it would be lost.
  EXPECT_EQ(tree.Init(again, 10, 50), 0);
  EXPECT_EQ(tree.GetRoot(), first);
  EXPECT_EQ(again.x2, 1.01);  // widened all the same
}

TEST(QuadTree, CentreLinesGoToTheLowestChild) {
  std::vector<_FPOINT> pts;
  // 61 points, x from 0 to 10 and y from 0 to 10 in steps of 2: enough to split the root once the
  // limit of 50 is passed.
  for (int i = 0; i <= 60; ++i) pts.emplace_back(i % 11, (i / 11) * 2);
  FPOINTQuadTree tree;
  ASSERT_EQ(tree.Build(static_cast<int>(pts.size()), pts.data(), 50), 1);
  QuadTreeNode* root = tree.GetRoot();
  ASSERT_FALSE(root->IsLeaf());
  double xm = (root->cell.x1 + root->cell.x2) / 2, ym = (root->cell.y1 + root->cell.y2) / 2;
  // A point on a centre line touches two children and goes to the one with the lower index.
  // child[0] is the cell of small x and large y, child[2] that of small x and small y.
  EXPECT_EQ(tree.DescendToPoint(_FPOINT(xm, ym + 1), nullptr), root->child[0]);
  EXPECT_EQ(tree.DescendToPoint(_FPOINT(xm + 1, ym), nullptr), root->child[1]);
  // A point 5e-11 outside the root still counts as within it.
  EXPECT_EQ(tree.DescendToPoint(_FPOINT(root->cell.x1 - 5e-11, root->cell.y1), nullptr), root->child[2]);
}

TEST(FPOINTQuadTree, FindAndAdd) {
  std::vector<_FPOINT> pts = {{0, 0, 1}, {1, 1, 2}, {2, 0, 3}};
  FPOINTQuadTree tree;
  ASSERT_EQ(tree.Build(3, pts.data(), 50), 1);
  // Coordinates match within a small tolerance, and z (99 against 2) plays no part. With 1 as the
  // second argument a point 0.001 away is accepted too.
  EXPECT_EQ(tree.FindPoint(_FPOINT(1 + 5e-11, 1 - 5e-11, 99), 0), 1);
  EXPECT_EQ(tree.FindPoint(_FPOINT(1.001, 1), 0), -1);
  EXPECT_EQ(tree.FindPoint(_FPOINT(1.001, 1), 1), 1);
  EXPECT_EQ(tree.FindOrAddPoint(_FPOINT(0.5, 0.5)), -1);  // full
  FPOINTQuadTree empty;
  // Room for three points, none stored yet. FindOrAddPoint gives a new point the next index from 0
  // and returns the old index for one already there, so the count stays at 2 after three calls.
  ASSERT_EQ(empty.BuildEmpty(_FRECT(0, 0, 10, 10), 3, 50), 1);
  EXPECT_EQ(empty.FindOrAddPoint(_FPOINT(1, 1)), 0);
  EXPECT_EQ(empty.FindOrAddPoint(_FPOINT(2, 2)), 1);
  EXPECT_EQ(empty.FindOrAddPoint(_FPOINT(1, 1)), 0);
  EXPECT_EQ(empty.GetCount(), 2);
}

TEST(FPOINTQuadTree, NearestPointsComeNearestFirst) {
  std::vector<_FPOINT> pts;
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) pts.emplace_back(i, j);
  FPOINTQuadTree tree;
  ASSERT_EQ(tree.Build(static_cast<int>(pts.size()), pts.data(), 50), 1);
  std::vector<_FPOINT> out;
  // Within 1.0 lie (5,5) at 0.14 and (6,5) and (5,6) at 0.91; (4,5) at 1.10 is out.
  EXPECT_EQ(tree.NearestPoints(_FPOINT(5.1, 5.1), 1.0, -1, -1, out), 3);
  EXPECT_EQ(out[0], _FPOINT(5, 5));
  // A radius of 0.5 holds one point and 1.0 holds three, so the search must widen to find six. At
  // 2.0 there are eleven, and the result is cut to the six asked for.
  EXPECT_EQ(tree.NearestPoints(_FPOINT(5.1, 5.1), 0.5, 0.4, 6, out), 6);
  EXPECT_EQ(out[0], _FPOINT(5, 5));
  // A start radius of 0 (or below) cannot be doubled: one pass, the points
  // standing on the query point, and the search returns.
  EXPECT_EQ(tree.NearestPoints(_FPOINT(5, 5), 0.0, 10.0, 4, out), 1);
  EXPECT_EQ(out[0], _FPOINT(5, 5));
  EXPECT_EQ(tree.NearestPoints(_FPOINT(5.5, 5.5), 0.0, 10.0, 4, out), 0);
  EXPECT_EQ(tree.NearestPoints(_FPOINT(5.5, 5.5), -1.0, 10.0, 4, out), 0);
  // The radius is inclusive: the point itself and its four neighbours at exactly 1.0.
  EXPECT_EQ(tree.CountWithin(_FPOINT(10, 10), 1.0, -1), 5);
  // One bit for each quadrant that holds a point: 15 means all four. At the grid's corner just the
  // quadrant of growing x and y is occupied, which is bit 0.
  EXPECT_EQ(tree.QuadrantOccupancy(_FPOINT(10, 10), 1.5, 4), 15u);
  EXPECT_EQ(tree.QuadrantOccupancy(_FPOINT(0, 0), 1.5, 4), 1u);
}

TEST(LINEQuadTree, EdgesOfASmallTinAreNumberedOnce) {
  // Two triangles sharing the edge 1-2 (points 0..3).
  std::vector<_FPOINT> pts = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  const int tri[2][3] = {{0, 1, 2}, {1, 3, 2}};
  LINEQuadTree tree;
  ASSERT_EQ(tree.Build(4, pts.data(), 6, nullptr, 50), 1);
  std::vector<int> got;
  for (const auto& t : tri)
    for (int e = 0; e < 3; ++e) got.push_back(tree.AddSegment(pts[t[e]], pts[t[(e + 1) % 3]]));
  // The last edge, 2-1, is edge 1-2 walked backwards and gets its number 1 again. Direction
  // therefore does not matter when a segment is looked up.
  EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 4, 1}));
  EXPECT_EQ(tree.GetSegmentCount(), 5);
  EXPECT_EQ(tree.AddSegment(pts[2], pts[1]), 1);
  EXPECT_EQ(tree.AddSegment(_FPOINT(0.5, 0.5), pts[0]), -1);  // not one of the points
  QuadTreeNode head{};
  QuadCircle q;
  q.centre = pts[1];
  // Segments 0 (0-1), 1 (1-2) and 3 (1-3) end at point 1.
  EXPECT_EQ(tree.CollectAtPoint(nullptr, q, &head, 1e-10), 3);
  const LineSegmentRecord* r = tree.GetSegmentRecord(1);
  ASSERT_NE(r, nullptr);
  // The record keeps the ends as point indexes in the order of the first call, not of the later
  // reversed ones.
  EXPECT_EQ(r->first, 1);
  EXPECT_EQ(r->second, 2);
}

TEST(LINEQuadTree, CrossingsAndSegmentThrough) {
  std::vector<_FPOINT> pts = {{0, 0}, {4, 4}, {0, 4}, {4, 0}, {5, 5}, {6, 5}};
  LINEQuadTree tree;
  ASSERT_EQ(tree.Build(6, pts.data(), 10, nullptr, 50), 1);
  tree.AddSegment(pts[0], pts[1]);
  tree.AddSegment(pts[4], pts[5]);
  std::vector<CrossingRecord> out;
  // The query need not be a stored segment: (0,4)-(4,0) meets the diagonal at (2,2) and misses the
  // short segment at y = 5.
  EXPECT_EQ(tree.CollectCrossings(pts[2], pts[3], &out), 1);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_DOUBLE_EQ(out[0].crossing.x, 2);
  EXPECT_NE(tree.FindSegmentThrough(nullptr, _FPOINT(1, 1)), nullptr);
  EXPECT_EQ(tree.FindSegmentThrough(nullptr, _FPOINT(1, 2)), nullptr);
}

TEST(LINEQuadTree, ManySegmentsStayFindable) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0, 1000);
  std::vector<_FPOINT> pts;
  for (int i = 0; i < 2000; ++i) pts.emplace_back(u(rng), u(rng));
  LINEQuadTree tree;
  ASSERT_EQ(tree.Build(2000, pts.data(), 1999, nullptr, 50), 1);
  // The fixed seed yields no repeated segment, so each call must return the next number. The
  // lookups below swap the ends.
  for (int i = 0; i + 1 < 2000; ++i) ASSERT_EQ(tree.AddSegment(pts[i], pts[i + 1]), i);
  for (int i = 0; i + 1 < 2000; i += 7) EXPECT_EQ(tree.FindSegment(pts[i + 1], pts[i]), i);
  int maxDepth = 0, nodes = 0, errors = 0;
  std::u16string text;
  EXPECT_EQ(tree.CheckTree(tree.GetRoot(), 0, 0, maxDepth, nodes, errors, text), 0);
}

#include "geom/CheckArcQuadTree.h"
#include "geom/TRIANGLEQuadTree.h"

namespace {
// Triangles and vertices are numbered from 1: triangle i is tris[i - 1], while vertex numbers
// index pts directly, so pts[0] is padding. Numbers are not checked against the size.
class FakeTin : public TinTriangleSource {
public:
  std::vector<_FPOINT> pts;  // numbered from 1
  std::vector<std::array<int, 3>> tris;
  bool GetVertexNumbers(int i, int v[3]) const override {
    for (int k = 0; k < 3; ++k) v[k] = tris[i - 1][k];
    return true;
  }
  _FRECT GetBox(int i) const override {
    _FRECT b = BoxOfPoints(pts[tris[i - 1][0]], pts[tris[i - 1][1]]);
    const _FPOINT& c = pts[tris[i - 1][2]];
    return _FRECT(std::min(b.x1, c.x), std::min(b.y1, c.y), std::max(b.x2, c.x), std::max(b.y2, c.y));
  }
  // Takes the sign of the cross product along each edge; equal signs mean inside, whichever way
  // the triangle winds. A zero fits either sign, so edges and corners count as inside. For (0.5,
  // 0.5) in the first triangle below the values are 1, 2 and 1. The tolerance is ignored.
  int PointInTriangle(const _FPOINT& p, const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, double) const override {
    auto side = [&](const _FPOINT& u, const _FPOINT& v) { return (v.x - u.x) * (p.y - u.y) - (v.y - u.y) * (p.x - u.x); };
    double s1 = side(a, b), s2 = side(b, c), s3 = side(c, a);
    return ((s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0)) ? 1 : 0;
  }
};
}  // namespace

TEST(TRIANGLEQuadTree, FindsTheTriangleAndSharedEdges) {
  FakeTin tin;
  tin.pts = {{0, 0}, {0, 0}, {2, 0}, {0, 2}, {2, 2}};
  tin.tris = {{1, 2, 3}, {2, 4, 3}};
  TRIANGLEQuadTree tree;
  ASSERT_EQ(tree.Build(4, tin.pts.data(), 2, &tin, nullptr, 50), 1);
  EXPECT_EQ(tree.FindTriangle(_FPOINT(0.5, 0.5), nullptr), 1);
  EXPECT_EQ(tree.FindTriangle(_FPOINT(1.5, 1.5), nullptr), 2);
  EXPECT_EQ(tree.FindTriangle(_FPOINT(50, 50), nullptr), -2);
  // Numbers 0 and 3 lie outside 1..2 and have to be refused before the source is asked, since it
  // would index past its list.
  EXPECT_EQ(tree.GetTriangle(0, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(tree.GetTriangle(3, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(tree.GetTriangle(2, nullptr, nullptr, nullptr, nullptr), 1);
  QuadTreeNode head{};
  // Both triangles have the edge between vertices 2 and 3.
  EXPECT_EQ(tree.CollectAtPoints(nullptr, &tin.pts[2], &tin.pts[3], &head), 2);
}

namespace {
class FakeArcs : public ArcVertexSource {
public:
  // The ends are made up from the numbers and written even when a negative arc makes the call
  // fail.
  bool GetArcSegment(int arc, int vertex, _FPOINT& a, _FPOINT& b) const override {
    a = _FPOINT(arc, vertex);
    b = _FPOINT(arc + 1, vertex + 1);
    return arc >= 0;
  }
};
}  // namespace

TEST(CheckArcQuadTree, EveryRecordIsIndexedEvenOutsideTheRoot) {
  std::vector<ArcSegmentRecord> recs;
  for (int i = 0; i < 120; ++i) recs.push_back(ArcSegmentRecord{i, 0, 0, _FRECT(i % 10, i / 10, i % 10 + 1, i / 10 + 1)});
  // No child cell can hold this box, and its arc number -1 makes the source refuse it later on.
  recs.push_back(ArcSegmentRecord{-1, 0, 0, _FRECT(500, 500, 501, 501)});
  FakeArcs arcs;
  CheckArcQuadTree tree;
  ASSERT_EQ(tree.Build(&arcs, _FRECT(0, 0, 11, 13), static_cast<int>(recs.size()), recs.data(), 50), 1);
  EXPECT_EQ(tree.GetItemCount(), 121);
  EXPECT_EQ(CountLeafItems(tree.GetRoot()), 121);
  EXPECT_EQ(tree.GetRoot()->count, 1);  // the far record stays in the root
  int maxDepth = 0, nodes = 0, errors = 0;
  std::u16string text;
  // An item in a split node counts as an error for CheckTree, so the record kept in the root is
  // reported once.
  EXPECT_EQ(tree.CheckTree(tree.GetRoot(), 0, 0, maxDepth, nodes, errors, text), 1);
  EXPECT_EQ(text, u"TREE ERROR   0-0 nNode:1 nPtr:1\r\n");
  _FPOINT a, b;
  EXPECT_EQ(tree.GetSegmentEnds(recs[5], &a, &b), 1);
  EXPECT_EQ(tree.GetSegmentEnds(recs.back(), &a, &b), 0);
}

TEST(QuadTreeShapes, BareCircleFormTestsTheSquareAroundTheCircle) {
  const _FRECT box(0.0, 0.0, 10.0, 10.0);
  struct Case { double x, y, r; int touches; };
  // In the third case the square reaches down to 9.5 on both axes, yet the corner (10, 10) is 2.83
  // from the centre, beyond the radius of 2.5.
  const Case cases[] = {
    {5.0, 5.0, 1.0, 1},    // inside
    {12.0, 5.0, 2.5, 1},   // square reaches the right edge
    {12.0, 12.0, 2.5, 1},  // square reaches the corner though the circle would not
    {15.0, 5.0, 2.0, 0},   // apart
    {5.0, 5.0, 0.0, 1},    // a point inside
    {-1.0, 5.0, 0.0, 0},   // a point outside
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CircleTouchesBox(c.x, c.y, c.r, box), c.touches) << c.x << "," << c.y << " r=" << c.r;
    // The overload taking a QuadCircle must give the same answer as the one taking bare numbers.
    EXPECT_EQ(CircleTouchesBox(QuadCircle{_FPOINT(c.x, c.y, 0.0), c.r}, box), c.touches);
  }
}
