// Creating and deleting arcs, nodes, points and normal points.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/edit/EditSteps.h"

namespace {

const _FPOINT kA(0, 0, 0), kB(10, 0, 0), kC(10, 10, 0), kD(0, 10, 0);

int AddArcOf(KvtLayer& L, std::vector<_FPOINT> v) { return L.AddArc(v.data(), static_cast<int>(v.size()), 0); }

// The list holds signed arc numbers: positive where the arc starts at the node, negative where it
// ends there. A missing node gives an empty list.
std::vector<int> NodeList(const KvtLayer& L, int node) {
  const _NODE* n = L.GetNode(node);
  return n ? std::vector<int>(n->A, n->A + n->nA) : std::vector<int>{};
}

// A square cut by its diagonal (arc 1, from A to C) into two polygons.
struct CutSquare {
  int shared, right, left, p1, p2;

  // Both polygons list the diagonal, once with each sign, so deleting that one arc affects them
  // both.
  explicit CutSquare(KvtLayer& L) {
    LayerBuilder b(L);
    shared = b.Arc({kA, kC});
    right = b.Arc({kC, kB, kA});
    left = b.Arc({kC, kD, kA});
    p1 = b.Pol({shared, -right});
    p2 = b.Pol({-shared, left});
  }
};

}  // namespace

// The refusal comes before anything is stored, so no half-made arc or stray node remains.
TEST(LayerElements, AddArcWithOneVertexIsRefusedAndChangesNothing) {
  KvtLayer L;
  EXPECT_EQ(L.AddArc(&kA, 1, 0), 0);
  EXPECT_EQ(L.GetTableCount(KIND_ARC), 0);
  EXPECT_EQ(L.GetTableCount(KIND_NODE), 0);
}

TEST(LayerElements, AddArcMakesTwoFreshNodesAndAClosedArcOne) {
  KvtLayer L;
  const int open = AddArcOf(L, {kA, kB});
  const int other = AddArcOf(L, {kB, kC});
  // The last vertex is 1e-11 away from the first, which counts as the same place. The arc is
  // therefore closed and gets one node that lists it twice, as start and as end. With two nodes
  // for each open arc that makes 2 + 2 + 1 = 5.
  const int closed = AddArcOf(L, {kA, kB, kC, _FPOINT(1e-11, 0, 0)});
  ASSERT_EQ(LayerEditFault(L), "");
  EXPECT_EQ(NodeList(L, L.GetArc(open)->N1), std::vector<int>{open});
  EXPECT_EQ(NodeList(L, L.GetArc(open)->N2), std::vector<int>{-open});
  // Ends at one place still have nodes of their own until nodes are rebuilt.
  EXPECT_NE(L.GetArc(open)->N2, L.GetArc(other)->N1);
  const _ARC* c = L.GetArc(closed);
  EXPECT_EQ(c->N1, c->N2);
  EXPECT_EQ(NodeList(L, c->N1), (std::vector<int>{closed, -closed}));
  EXPECT_EQ(L.GetTableCount(KIND_NODE), 5);
  EXPECT_GT(c->TM, 0);
  EXPECT_EQ(c->Box.x2, 10);
}

// The last argument of NewArc picks the row that the new arc's attributes are copied from. Row 0
// acts as a template for defaults, and the number of an existing arc duplicates that arc's texts.
TEST(LayerElements, NewArcInitialisesItsRowFromTheSourceRow) {
  KvtLayer L;
  KvtDb* t = L.GetDb(KIND_ARC);
  ASSERT_GE(t->AddFieldNamed(0, u"Name", 0, 20), 0);
  ASSERT_EQ(t->SetText(0, 0, u"blank"), 1);
  const int first = L.NewArc(1, 2, 0, 0, 0);
  ASSERT_EQ(first, 1);
  EXPECT_EQ(t->GetTextString(0, first), u"blank");
  ASSERT_EQ(t->SetText(0, first, u"first"), 1);
  const int copied = L.NewArc(1, 2, 0, 0, first);
  EXPECT_EQ(t->GetTextString(0, copied), u"first");
  // A source row beyond the table's capacity has nothing to copy, so the new row is emptied and
  // does not fall back to the template.
  const int emptied = L.NewArc(1, 2, 0, 0, t->GetCapacity() + 5);
  EXPECT_EQ(t->GetTextString(0, emptied), u"");
  // Below -998 the record is left as growing the table left it.
  ASSERT_EQ(t->SetText(0, emptied + 1, u"kept"), 1);
  const int untouched = L.NewArc(1, 2, 0, 0, -999);
  EXPECT_EQ(untouched, emptied + 1);
  EXPECT_EQ(t->GetTextString(0, untouched), u"kept");
  EXPECT_EQ(L.GetArc(untouched)->nAP, 2);
}

TEST(LayerElements, DeleteArcRefusesIdsOutOfRange) {
  KvtLayer L;
  AddArcOf(L, {kA, kB});
  EXPECT_EQ(L.DeleteArc(0), 0);
  EXPECT_EQ(L.DeleteArc(2), 0);
  EXPECT_EQ(L.DeleteArc(1), 1);
  // A deleted arc keeps its number but cannot be deleted twice.
  EXPECT_EQ(L.DeleteArc(1), 0);
}

TEST(LayerElements, DeletingArcsLeavesNodesOnlyWhereArcsRemain) {
  KvtLayer L;
  LayerBuilder b(L);
  const int a1 = b.Arc({kA, kB});
  const int a2 = b.Arc({kA, kC});
  const int a3 = b.Arc({kD, kA});
  // The loop starts and ends at B, where a1 also ends, so the builder gives them one node. That
  // node outlives a1 and goes only when the loop goes.
  const int loop = b.Arc({kB, kC, _FPOINT(20, 0, 0), kB});
  const int centre = L.GetArc(a1)->N1;
  ASSERT_EQ(L.DeleteArc(a1), 1);
  EXPECT_EQ(NodeList(L, centre), (std::vector<int>{a2, -a3}));
  EXPECT_EQ(L.GetNode(centre)->Status, 1);
  EXPECT_EQ(LayerEditFault(L), "");
  // The loop shared its node with a1's far end only: that node goes with it.
  const int far = L.GetArc(loop)->N1;
  ASSERT_EQ(L.DeleteArc(loop), 1);
  EXPECT_EQ(L.GetNode(far), nullptr);
  // With 1 as second argument the getter also returns deleted records, which the plain call above
  // hides behind null.
  EXPECT_EQ(L.GetNode(far, 1)->Status, 0);
  // The vertices are gone while nAP still says 4, so code walking a record fetched this way must
  // test AP and not rely on the count.
  EXPECT_EQ(L.GetArc(loop, 1)->AP, nullptr);
  EXPECT_EQ(L.GetArc(loop, 1)->nAP, 4);  // the stored count stays
  EXPECT_EQ(LayerEditFault(L), "");
}

TEST(LayerElements, DeletingAnArcDeletesTheTwoPolygonsItBoundsAndNoThird) {
  KvtLayer L;
  const CutSquare s(L);
  const int p3 = LayerBuilder(L).Pol({s.shared, -s.left});
  ASSERT_EQ(L.DeleteArc(s.shared), 1);
  EXPECT_EQ(L.GetPol(s.p1), nullptr);
  EXPECT_EQ(L.GetPol(s.p2), nullptr);
  ASSERT_NE(L.GetPol(p3), nullptr);
  // The third polygon survives and still names the deleted arc in its list, so a polygon's arc
  // numbers may refer to dead arcs after a deletion.
  EXPECT_EQ(L.GetPol(p3)->PBA[0], s.shared);
  EXPECT_EQ(LayerEditFault(L, false), "");
}

TEST(LayerElements, DeleteArcTellsTheProjectNodesThenArcThenPolygons) {
  RecordingLayerServices log;
  KvtLayer L;
  AttachStandInProject(L);
  const CutSquare s(L);
  const int n1 = L.GetArc(s.shared)->N1, n2 = L.GetArc(s.shared)->N2;
  // Building the square has already been logged, so the log is emptied to leave only the calls
  // made by the deletion.
  log.calls.clear();
  ASSERT_EQ(L.DeleteArc(s.shared), 1);
  const std::vector<RecordedHook> expected = {
      {"node", n1}, {"node", n2}, {"arc", s.shared}, {"pol", s.p1}, {"pol", s.p2}};
  EXPECT_EQ(log.calls, expected);
}

TEST(LayerElements, HooksAreSilentWithoutProjectOrWithTheSwitchOff) {
  RecordingLayerServices log;
  KvtLayer free;
  AddArcOf(free, {kA, kB});
  free.DeleteArc(1);
  EXPECT_TRUE(log.calls.empty());
  KvtLayer received;
  AttachStandInProject(received);
  received.SetChangeLog(0);
  AddArcOf(received, {kA, kB});
  received.DeleteArc(1);
  EXPECT_TRUE(log.calls.empty());
  received.SetChangeLog(1);
  const int arc = AddArcOf(received, {kA, kB});
  // The new nodes are 3 and 4 because the deleted nodes 1 and 2 keep their records and their
  // numbers are not given out again.
  const std::vector<RecordedHook> added = {{"add-arc", arc}, {"add-node", 3}, {"add-node", 4}};
  EXPECT_EQ(log.calls, added);
}

TEST(LayerElements, PointsAreDeletedAndMovedInPlace) {
  KvtLayer L;
  const _FPOINT p(3, 4, 5);
  const int id = L.NewPnt(1, &p, 0);
  ASSERT_EQ(id, 1);
  EXPECT_EQ(LayerEditSteps::MovePnt(L, id, _FPOINT(6, 7, 8)), 1);
  EXPECT_EQ(L.GetPnt(id)->GetP().z, 8);
  EXPECT_EQ(L.DeletePnt(id), 1);
  EXPECT_EQ(L.DeletePnt(id), 0);
  // A deleted point can be neither moved nor deleted again, though its id is still in range.
  EXPECT_EQ(LayerEditSteps::MovePnt(L, id, p), 0);
  EXPECT_EQ(L.DeletePnt(2), 0);
}

TEST(LayerElements, NormalPointsAtOnePlaceAreOne) {
  KvtLayer L;
  const int first = LayerEditSteps::AddNrmPnt(L, kA, nullptr);
  const int second = LayerEditSteps::AddNrmPnt(L, kB, &kC);
  // A normal point already lies at B, so its id is returned and no second one is made.
  EXPECT_EQ(LayerEditSteps::AddNrmPnt(L, kB, nullptr), second);
  double w = 0;
  // W is copied out as bytes, so reading it does not depend on how the member is aligned inside
  // the record.
  std::memcpy(&w, reinterpret_cast<const char*>(L.GetNrmPnt(second)) + offsetof(_NRMPNT, W), sizeof w);
  EXPECT_EQ(w, 1.0);
  // Without a reference position the point's own position is stored as R; the second point keeps
  // the one it was given.
  EXPECT_EQ(PackedPointGet(&L.GetNrmPnt(first)->R).x, kA.x);
  EXPECT_EQ(PackedPointGet(&L.GetNrmPnt(second)->R).y, kC.y);
  EXPECT_EQ(LayerEditSteps::MoveNrmPnt(L, first, kD), 1);
  EXPECT_EQ(LayerEditSteps::DeleteNrmPnt(L, first), 1);
  EXPECT_EQ(LayerEditSteps::DeleteNrmPnt(L, first), 0);
  // The deleted point last stood at D, yet it does not count as being there: a new one is made and
  // takes the next number, 3.
  EXPECT_EQ(LayerEditSteps::AddNrmPnt(L, kD, nullptr), 3);
}

TEST(LayerElements, RepeatedVerticesGoAndAnArcOfOnePointLeavesItsNodes) {
  KvtLayer L;
  const _FPOINT a2(1e-11, 0, 0);
  const int kept = AddArcOf(L, {kA, a2, kB});
  // The vertex 1e-11 away counts as a repeat, and it is the later one that goes, so the arc still
  // starts exactly at 0.
  EXPECT_EQ(LayerEditSteps::RemoveRepeatedVertices(L, kept), 1);
  ASSERT_EQ(L.GetArc(kept)->nAP, 2);
  EXPECT_EQ(L.GetArc(kept)->AP[0].x, 0);
  EXPECT_EQ(L.GetArc(kept)->AP[1].x, 10);
  EXPECT_EQ(LayerEditSteps::RemoveRepeatedVertices(L, kept), 0);
  const int dies = AddArcOf(L, {kB, kC});
  L.GetArc(dies)->AP[1] = kB;  // collapsed after it was made
  // The node is moved along with the vertex, so the arc still ends on its node and the repeated
  // point is the only thing left to handle.
  L.GetNode(L.GetArc(dies)->N2)->P = kB;
  // Removing the repeat would leave a single vertex, which is no arc, so the whole arc is deleted
  // and the call still reports 1.
  EXPECT_EQ(LayerEditSteps::RemoveRepeatedVertices(L, dies), 1);
  EXPECT_EQ(L.GetArc(dies), nullptr);
  EXPECT_EQ(LayerEditFault(L), "");
}
