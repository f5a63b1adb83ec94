/*
 * Checks how arcs record the polygon on each side and how polygon records hang together as parents
 * and children. Polygons list their boundary arcs by signed number, and UpdateArcSides turns those
 * lists into the RA and LA of each arc. SetArcSidePolygons drops polygons again, while AddPol and
 * DeletePol keep child lists and parent numbers in step. Record 0 acts as the root: its child list
 * holds the polygons that have no parent polygon.
 */
#include <gtest/gtest.h>

#include "layer/LayerBuilder.h"
#include "db/KvtDb.h"

namespace {

// The second argument 1 also reaches records that are no longer live. A null child list becomes an
// empty vector.
std::vector<int> Children(const KvtLayer& layer, int id) {
  const _POL* p = layer.GetPol(id, 1);
  return p->PCH ? std::vector<int>(p->PCH, p->PCH + p->nPCH) : std::vector<int>{};
}

// RA comes first: the polygon listing the arc with a plus sign. LA, second, belongs to the one
// listing it with a minus. The arc must exist, as the pointer is not tested.
std::pair<int, int> Sides(const KvtLayer& layer, int arc) {
  const _ARC* a = layer.GetArc(arc, 0);
  return {a->RA, a->LA};
}

// An outer square (0,0)-(20,20) of one arc holding two islands of one arc
// each; island 2 sits below polygon 1, island 3 below it too.
struct Islands {
  KvtLayer layer;
  int outer, i1, i2, p, c1, c2;
  Islands() {
    LayerBuilder b(layer);
    outer = b.Arc(SquareRing(0, 0, 20));
    i1 = b.Arc(SquareRing(2, 2, 4));
    i2 = b.Arc(SquareRing(10, 10, 4));
    // The outer polygon has to come first, since the islands are given its number as their parent.
    p = b.Pol({outer});
    c1 = b.Pol({i1}, p);
    c2 = b.Pol({i2}, p);
  }
};

}  // namespace

TEST(LayerArcSides, BoundaryThenHolePass) {
  Islands s;
  ASSERT_EQ(s.layer.UpdateArcSides(0), 1);
  EXPECT_EQ(Sides(s.layer, s.outer), std::make_pair(s.p, 0));
  // The island's own ring fills RA; LA is claimed by no boundary, so the hole pass gives it the
  // parent polygon.
  EXPECT_EQ(Sides(s.layer, s.i1), std::make_pair(s.c1, s.p));
  EXPECT_EQ(Sides(s.layer, s.i2), std::make_pair(s.c2, s.p));
}

TEST(LayerArcSides, SharedAndDoublyClaimedSides) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int left = b.Arc({{0, 0}, {0, 10}, {10, 10}});
  const int shared = b.Arc({{10, 10}, {10, 0}});
  const int bottom = b.Arc({{10, 0}, {0, 0}});
  const int right = b.Arc({{10, 10}, {20, 10}, {20, 0}, {10, 0}});
  const int p1 = b.Pol({left, shared, bottom});
  const int p2 = b.Pol({right, -shared});
  const int p3 = b.Pol({right, -shared});  // claims p2's sides again
  (void)p2;
  layer.UpdateArcSides(0);
  // p2 and p3 both list -shared, so the later polygon overwrites LA, and p1 keeps RA through its
  // plus sign.
  EXPECT_EQ(Sides(layer, shared), std::make_pair(p1, p3));
  EXPECT_EQ(Sides(layer, right), std::make_pair(p3, 0));
}

TEST(LayerArcSides, HolePassLeavesASideAnotherIslandClaims) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int outer = b.Pol({b.Arc(SquareRing(0, 0, 20))});
  const int a1 = b.Arc({{2, 2}, {2, 6}, {6, 6}});
  const int shared = b.Arc({{6, 6}, {6, 2}});
  const int a3 = b.Arc({{6, 2}, {2, 2}});
  const int b1 = b.Arc({{6, 6}, {10, 6}, {10, 2}, {6, 2}});
  const int left = b.Pol({a1, shared, a3}, outer);
  const int right = b.Pol({b1, -shared}, outer);
  ASSERT_EQ(layer.UpdateArcSides(0), 1);
  // Both sides are taken by the islands themselves, so the parent fills only the sides still at 0,
  // as on a1 and b1.
  EXPECT_EQ(Sides(layer, shared), std::make_pair(left, right));
  EXPECT_EQ(Sides(layer, a1), std::make_pair(left, outer));
  EXPECT_EQ(Sides(layer, b1), std::make_pair(right, outer));
}

TEST(LayerArcSides, WithoutPolygonsOldSidesStay) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a = b.Arc({{0, 0}, {1, 1}});
  layer.GetArc(a, 0)->RA = 7;
  EXPECT_EQ(layer.UpdateArcSides(0), 0);
  EXPECT_EQ(layer.GetArc(a, 0)->RA, 7);
}

TEST(LayerArcSides, DropAllPolygonsKeepsTheSidesAsMemory) {
  Islands s;
  KvtDb* table = s.layer.GetDb(KIND_POL);
  table->AddFieldNamed(0, u"Name", 0, 20);
  table->SetText(0, s.c1, u"island");
  EXPECT_EQ(s.layer.SetArcSidePolygons(0), 1);
  EXPECT_EQ(s.layer.GetTableCount(KIND_POL), 0);
  EXPECT_EQ(s.layer.GetPol(1, 0), nullptr);
  EXPECT_EQ(Sides(s.layer, s.i1).first, s.c1);
  EXPECT_EQ(Sides(s.layer, s.outer).first, s.p);
  // The rows stay for the rebuild that follows.
  EXPECT_EQ(s.layer.GetDb(KIND_POL)->GetTextString(0, s.c1), u"island");
}

TEST(LayerArcSides, DropSelectedPolygons) {
  {
    Islands s;  // nothing selected: nothing changes
    // Building the layer may have marked it modified; clearing that first makes the check below
    // speak for this one call.
    s.layer.SetModified(FALSE);
    EXPECT_EQ(s.layer.SetArcSidePolygons(1), 0);
    EXPECT_FALSE(s.layer.IsModified());
    EXPECT_EQ(s.layer.GetTableCount(KIND_POL), 3);
  }
  {
    Islands s;  // the outer one selected: its islands go to the root
    s.layer.GetPol(s.p, 0)->Flag |= 1;
    EXPECT_EQ(s.layer.SetArcSidePolygons(1), 1);
    EXPECT_EQ(s.layer.GetPol(s.p, 0), nullptr);
    EXPECT_EQ(Children(s.layer, 0), (std::vector<int>{s.c1, s.c2}));
  }
  {
    Islands s;  // all selected but one excluded: the table goes
    for (int id : {s.p, s.c1}) s.layer.GetPol(id, 0)->Flag |= 1;
    // Two selected and one excluded make up all three polygons, so the excluded one does not keep
    // the table alive.
    s.layer.GetPol(s.c2, 0)->Flag |= 8;
    EXPECT_EQ(s.layer.SetArcSidePolygons(1), 1);
    EXPECT_EQ(s.layer.GetTableCount(KIND_POL), 0);
  }
}

TEST(LayerPolygonRecords, DeleteMovesChildrenUp) {
  // Outer p holds q, q holds the two islands; deleting q moves the islands
  // to the end of p's list; with p already gone, to the root.
  for (bool gone : {false, true}) {
    KvtLayer layer;
    LayerBuilder b(layer);
    const int p = b.Pol({b.Arc(SquareRing(0, 0, 40))});
    const int q = b.Pol({b.Arc(SquareRing(1, 1, 30))}, p);
    const int other = b.Pol({b.Arc(SquareRing(32, 32, 2))}, p);
    const int i1 = b.Pol({b.Arc(SquareRing(2, 2, 4))}, q);
    const int i2 = b.Pol({b.Arc(SquareRing(10, 10, 4))}, q);
    if (gone) layer.GetPol(p, 0)->Status = 0;  // as a damaged file leaves it
    EXPECT_EQ(layer.DeletePol(q), 1);
    EXPECT_EQ(layer.DeletePol(q), 0);
    const int to = gone ? 0 : p;
    // With p live, its list {q, other} loses q and gains the islands at its end. With p gone, the
    // root's list still names p, and the islands follow it.
    std::vector<int> expect = gone ? std::vector<int>{p, i1, i2} : std::vector<int>{other, i1, i2};
    EXPECT_EQ(Children(layer, to), expect);
    EXPECT_EQ(layer.GetPol(i1, 0)->PAR, to);
    EXPECT_EQ(layer.GetPol(i2, 0)->PAR, to);
    if (gone) layer.GetPol(p, 1)->Status = 1;  // let the layer free its lists
  }
}

TEST(LayerPolygonRecords, AddPolStoresRingsClockwise) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a1 = b.Arc({{0, 0}, {0, 10}, {10, 10}});
  const int a2 = b.Arc({{10, 10}, {10, 0}, {0, 0}});
  const int island = b.Arc(SquareRing(2, 2, 2));
  const int cw[] = {a1, a2}, ccw[] = {-a2, -a1}, hole[] = {-island};
  const int outer = layer.AddPol(ccw, 2, 0, 0);
  ASSERT_EQ(outer, 1);
  const _POL* p = layer.GetPol(outer, 0);
  // The counterclockwise ring {-a2, -a1} is stored back to front with each sign flipped, giving
  // {a1, a2}.
  EXPECT_EQ(std::vector<int>(p->PBA, p->PBA + p->nPBA), (std::vector<int>{a1, a2}));
  const int inner = layer.AddPol(hole, 1, 0, outer);
  EXPECT_EQ(layer.GetPol(inner, 0)->PBA[0], island);
  EXPECT_EQ(Children(layer, outer), std::vector<int>{inner});
  EXPECT_EQ(Children(layer, 0), std::vector<int>{outer});
  // Parent -1 keeps the polygon out of the root's list too, unlike parent 0.
  const int loose = layer.AddPol(cw, 2, 0, -1);  // in no child list
  EXPECT_EQ(Children(layer, 0), std::vector<int>{outer});
  EXPECT_EQ(layer.GetPol(loose, 0)->PAR, -1);
  // Deleting it frees its lists and answers 1: it was in no list to leave.
  EXPECT_EQ(layer.DeletePol(loose), 1);
  EXPECT_EQ(layer.GetPol(loose, 1)->PBA, nullptr);
  EXPECT_EQ(layer.GetPol(loose, 1)->PAR, 0);
  EXPECT_EQ(Children(layer, 0), std::vector<int>{outer});
  EXPECT_EQ(layer.AddPol(nullptr, 2, 0, 0), 0);
  EXPECT_EQ(layer.AddPol(cw, 0, 0, 0), 0);
  EXPECT_EQ(layer.AddPol(cw, 2, 0, 99), 0);
  // The three successful adds are counted, the deleted one included; the refused calls left no row
  // behind.
  EXPECT_EQ(layer.GetDb(KIND_POL)->GetRecordCount(), 3);
}
