/*
 * Checks how a polygon is made from a list of signed arc IDs and put in its place in the nesting
 * tree. The tests work on fresh layers: they add arcs through LayerBuilder, hand the IDs to
 * LayerTopologySteps, then read back the polygon records, parent links and child lists, where
 * record 0 is the root. Polygon IDs run from 1 in the order of adding, and several expectations
 * rest on that, so an extra polygon in a test shifts them. One test leaves out the ring step and
 * drives the insertion directly with an inner point for each polygon.
 */
#include <gtest/gtest.h>

#include <vector>

#include "layer/LayerBuilder.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "layer/topology/TraceRing.h"
#include "layer/topology/TopologySteps.h"

namespace {

// The list is copied, so it can still be compared after a later insertion changes the stored one.
// The argument 1 fetches the record whatever its status, and a missing record or list counts as
// empty.
std::vector<int> ChildList(const KvtLayer& layer, int id) {
  const _POL* p = layer.GetPol(id, 1);
  return p && p->PCH ? std::vector<int>(p->PCH, p->PCH + p->nPCH) : std::vector<int>();
}

// The square (x, y)-(x + s, y + s) as four arcs, clockwise: their IDs.
std::vector<int> FourSides(LayerBuilder& b, double x, double y, double s) {
  const _FPOINT c[4] = {{x, y, 0}, {x, y + s, 0}, {x + s, y + s, 0}, {x + s, y, 0}};
  std::vector<int> ids;
  // The remainder leads the last arc back to the first corner: for the square of side 10 at the
  // origin it runs from (10, 0) to (0, 0).
  for (int k = 0; k < 4; ++k) ids.push_back(b.Arc({c[k], c[(k + 1) % 4]}));
  return ids;
}

}  // namespace

TEST(LayerPolFromRing, SameRingFromAnotherStartIsRefusedItsReverseAdded) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const std::vector<int> ring = FourSides(b, 0, 0, 10);
  const int first = LayerTopologySteps::AddPolFromRing(layer, ring, 0, 0);
  ASSERT_EQ(first, 1);
  EXPECT_GT(layer.GetPol(first, 0)->CP.z, 0);
  EXPECT_EQ(ChildList(layer, 0), std::vector<int>({first}));
  // The same cycle begun two arcs later counts as the same ring, and 0 reports that nothing was
  // added.
  EXPECT_EQ(LayerTopologySteps::AddPolFromRing(layer, {ring[2], ring[3], ring[0], ring[1]}, 0, 0), 0);
  // The other face of the same arcs: added, stored with positive area.
  const int other = LayerTopologySteps::AddPolFromRing(layer, {-ring[3], -ring[2], -ring[1], -ring[0]}, 0, 0);
  ASSERT_EQ(other, 2);
  const _POL* p = layer.GetPol(other, 0);
  double area = 0;
  // The area is taken from the arcs as stored, not from the list handed in, so it tests the order
  // and signs the polygon ended up with.
  ASSERT_EQ(CalcRingArea(layer, p->PBA, p->nPBA, &area), 1);
  EXPECT_GT(area, 0);
  EXPECT_EQ(LayerTopologySteps::AddPolFromRing(layer, {}, 0, 0), 0);
  // A ring naming an arc that does not exist is refused with the same 0 as an empty or repeated
  // one.
  EXPECT_EQ(LayerTopologySteps::AddPolFromRing(layer, {999}, 0, 0), 0);
}

TEST(LayerPolFromRing, RowFromTheSidePolygonAlongMostArcsTiesToTheLowest) {
  KvtLayer layer;
  LayerBuilder b(layer);
  KvtDb* table = layer.GetDb(KIND_POL);
  ASSERT_NE(table, nullptr);
  table->AddFieldNamed(kFtInteger, u"Value", 0, 0);
  const std::vector<int> ring = FourSides(b, 0, 0, 10);
  // p1 and p2 lie away from the ring and serve only as sources of a row, with the values 11 and
  // 22.
  const int p1 = b.Pol({b.Arc(SquareRing(50, 0, 1))});
  const int p2 = b.Pol({b.Arc(SquareRing(60, 0, 1))});
  // Gives the table its rows for p1 and p2 before values are written to them.
  table->SetRecordCount(layer.GetTableCount(KIND_POL));
  table->SetInt(0, p1, 11);
  table->SetInt(0, p2, 22);
  // Sides as a deleted polygon left them: three arcs name p2, one p1.
  for (int k = 0; k < 4; ++k) layer.GetArc(ring[static_cast<size_t>(k)], 0)->RA = k == 0 ? p1 : p2;
  const int a = LayerTopologySteps::AddPolFromRing(layer, ring, 0, 0);
  ASSERT_GT(a, 0);
  EXPECT_EQ(table->GetInt(0, a), 22);
  // Two and two: the lower ID gives the row.
  const std::vector<int> second = FourSides(b, 20, 0, 10);
  // The higher ID p2 is met first along the ring, so getting 11 shows that the ID settles the tie
  // and not the order of the arcs.
  for (int k = 0; k < 4; ++k) layer.GetArc(second[static_cast<size_t>(k)], 0)->RA = k < 2 ? p2 : p1;
  const int c = LayerTopologySteps::AddPolFromRing(layer, second, 0, 0);
  ASSERT_GT(c, 0);
  EXPECT_EQ(table->GetInt(0, c), 11);
}

TEST(LayerPolFromRing, NestsByStartPointsEitherOrder) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const std::vector<int> island = FourSides(b, 4, 4, 2);
  const std::vector<int> outer = FourSides(b, 0, 0, 10);
  const std::vector<int> inner = FourSides(b, 1, 1, 1);
  // The island goes in first and lies at the top until the outer polygon arrives and adopts it.
  // The inner one comes last and descends into the outer, hence the child order i, n.
  const int i = LayerTopologySteps::AddPolFromRing(layer, island, 0, 0);
  const int o = LayerTopologySteps::AddPolFromRing(layer, outer, 0, 0);
  const int n = LayerTopologySteps::AddPolFromRing(layer, inner, 0, 0);
  EXPECT_EQ(ChildList(layer, 0), std::vector<int>({o}));
  EXPECT_EQ(ChildList(layer, o), std::vector<int>({i, n}));
  EXPECT_EQ(layer.GetPol(i, 0)->PAR, o);
  EXPECT_EQ(layer.GetPol(n, 0)->PAR, o);
  // The outer polygon's label point lies outside both children.
  const _FPOINT cp = layer.GetPol(o, 0)->CP;
  // The search returns the innermost polygon, so it would give a child if the label point lay in
  // one.
  EXPECT_EQ(layer.FindPolAtPoint(cp, 0, 0), o);
}

TEST(LayerPolFromRing, InsertByInnerPointsAdoptsAndDescends) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int big = b.Pol({b.Arc(SquareRing(0, 0, 10))});
  const int mid = b.Pol({b.Arc(SquareRing(2, 2, 6))});
  const int small = b.Pol({b.Arc(SquareRing(4, 4, 1))});
  // Emptying the root's list detaches all three, since the builder has put them there.
  layer.GetPol(0, 1)->nPCH = 0;  // none of them in the tree yet
  // Indexed by polygon ID, with entry 0 unused. Each point lies in its own polygon but in none of
  // the smaller ones: (3, 3) is inside mid, which spans 2 to 8, and outside small, which spans 4
  // to 5.
  std::vector<_FPOINT> inner(4);
  inner[1] = _FPOINT(1, 1, 0);
  inner[2] = _FPOINT(3, 3, 0);
  inner[3] = _FPOINT(4.5, 4.5, 0);
  std::vector<int> adopted;
  LayerTopologySteps::InsertPolNestingByPoint(layer, small, 0, adopted, inner.data());
  // The list is emptied before each insertion so that polygons adopted by one do not carry over to
  // the next.
  adopted.clear();
  LayerTopologySteps::InsertPolNestingByPoint(layer, big, 0, adopted, inner.data());
  EXPECT_EQ(ChildList(layer, 0), std::vector<int>({big}));
  EXPECT_EQ(ChildList(layer, big), std::vector<int>({small}));
  adopted.clear();
  // Mid has to descend from the root into big and take small out of big's list, so both lists
  // change in one call.
  LayerTopologySteps::InsertPolNestingByPoint(layer, mid, 0, adopted, inner.data());
  EXPECT_EQ(ChildList(layer, big), std::vector<int>({mid}));
  EXPECT_EQ(ChildList(layer, mid), std::vector<int>({small}));
  EXPECT_EQ(layer.GetPol(small, 0)->PAR, mid);
  EXPECT_EQ(layer.GetPol(mid, 0)->PAR, big);
}

TEST(LayerPolFromRing, AnOrphanWithTheSameRingGivesWayAndACoveredParentLabelMoves) {
  {
    // Polygon 1 names a parent that does not exist: it is dropped, and the
    // same ring then makes a new polygon.
    KvtLayer layer;
    LayerBuilder b(layer);
    const std::vector<int> ring = FourSides(b, 0, 0, 10);
    ASSERT_EQ(LayerTopologySteps::AddPolFromRing(layer, ring, 0, 0), 1);
    layer.GetPol(1, 0)->PAR = 7;
    // The result 2 shows that the ring was accepted and that the dropped polygon's ID was not used
    // again.
    EXPECT_EQ(LayerTopologySteps::AddPolFromRing(layer, ring, 0, 0), 2);
    EXPECT_EQ(layer.GetPol(1, 0), nullptr);
    EXPECT_NE(layer.GetPol(2, 0), nullptr);
  }
  // A child over the parent's label point moves it (keeping its z); one
  // beside it leaves it.
  const struct {
    // The square from 4 to 6 covers the label point of the parent, the one from 0.5 to 1.5 in the
    // corner does not.
    double x, y, s;
    bool moves;
  } cases[] = {{4, 4, 2, true}, {0.5, 0.5, 1, false}};
  for (const auto& c : cases) {
    KvtLayer layer;
    LayerBuilder b(layer);
    const int parent = LayerTopologySteps::AddPolFromRing(layer, FourSides(b, 0, 0, 10), 0, 0);
    ASSERT_EQ(parent, 1);
    layer.GetPol(parent, 0)->CP.z = 2;
    // Copied by value, because the record itself may be changed when the child is added.
    const _FPOINT before = layer.GetPol(parent, 0)->CP;
    const int child = LayerTopologySteps::AddPolFromRing(layer, FourSides(b, c.x, c.y, c.s), 0, 0);
    ASSERT_EQ(child, 2);
    EXPECT_EQ(layer.GetPol(child, 0)->PAR, parent);
    const _FPOINT after = layer.GetPol(parent, 0)->CP;
    EXPECT_EQ(after.z, 2);
    EXPECT_EQ(after.x != before.x || after.y != before.y, c.moves) << c.x;
    EXPECT_EQ(layer.FindPolAtPoint(after, 0, 0), parent) << c.x;
  }
}
