/*
 * Deletes elements from small layers and checks that packing closes the gaps in the IDs and
 * carries along whatever refers to them: attribute rows, union members, polygon parents and
 * boundaries, node lists and spline fits. Elements get coordinates or field values that reveal
 * their old ID, so a test can tell which one now holds a new ID. Other tests cover layers that
 * refuse to be packed, a damaged node list, the separate packing of mesh cells with its progress
 * reports, and the cleaning of repeated vertices.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "layer/LayerBuilder.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "layer/SplineFitMap.h"
#include "util/HxProgress.h"
#include "layer/mesh/MeshGrid.h"

namespace {

// The tests place point i at x = i, so the list shows which old points survive and in what order.
// IDs that yield no point are skipped.
std::vector<double> PointXs(const KvtLayer& layer) {
  std::vector<double> xs;
  for (int id = 1; id <= layer.GetTableCount(KIND_PNT); ++id)
    if (const _PNT* p = layer.GetPnt(id)) xs.push_back(p->GetP().x);
  return xs;
}

// A missing union gives an empty list, so a comparison fails cleanly instead of reading through
// null.
std::vector<uint32_t> Members(const KvtLayer& layer, int kind, int id) {
  const _UNION* u = layer.GetUnion(kind, id);
  return u ? std::vector<uint32_t>(u->Member, u->Member + u->nMember) : std::vector<uint32_t>();
}

}  // namespace

TEST(KvtLayerPackTest, DeletedPointIsDroppedAndUnionMembersFollow) {
  KvtLayer layer;
  LayerBuilder b(layer);
  for (int i = 1; i <= 4; ++i) b.Pnt(i, 0);
  b.Union(KIND_PNT, {3, 4});
  KvtDb* table = layer.GetDb(KIND_PNT);
  ASSERT_NE(table, nullptr);
  table->AddFieldNamed(kFtInteger, u"N", 0, 16);
  const int field = table->FindField(u"N");
  ASSERT_GE(field, 0);
  table->SetRecordCount(4);
  for (int r = 1; r <= 4; ++r) table->SetInt(field, r, r * 10);
  b.Delete(KIND_PNT, 2);
  // Cleared here because building the layer may have set it; the check at the end then shows that
  // Pack itself marks the layer modified.
  layer.SetModified(FALSE);

  ASSERT_EQ(layer.Pack(), 1);
  EXPECT_EQ(layer.GetTableCount(KIND_PNT), 3);
  EXPECT_EQ(PointXs(layer), (std::vector<double>{1, 3, 4}));
  EXPECT_EQ(Members(layer, KIND_PNT, 1), (std::vector<uint32_t>{2, 3}));
  // One attribute row per point, in the old order of 1, 3, 4.
  EXPECT_EQ(table->GetRecordCount(), 3);
  EXPECT_EQ(table->GetInt(field, 2), 30);
  EXPECT_EQ(table->GetInt(field, 3), 40);
  EXPECT_TRUE(layer.IsModified());
}

// Nothing dead: every ID stays, yet the attribute tables lose their
// selections (the elements keep their flag bits) and the layer is modified.
TEST(KvtLayerPackTest, LayerWithoutDeadRecordsKeepsItsIdsAndLosesTableSelections) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int outer = b.Arc(SquareRing(0, 0, 100));
  const int inner = b.Arc(SquareRing(10, 10, 10));
  const int p1 = b.Pol({outer});
  const int p2 = b.Pol({inner}, p1);
  for (int i = 1; i <= 3; ++i) b.Pnt(i, 0);
  b.Union(KIND_PNT, {1, 3});
  // Sets bit 1 in the flags of point 3, which must still be there after the pack although the
  // table selections are gone.
  ASSERT_EQ(layer.ChangeFlags(KIND_PNT, 3, 0, 1), 1);
  struct Selected {
    int kind;
    std::vector<int> rows;
  };
  const Selected selected[] = {{KIND_PNT, {1, 3}}, {KIND_ARC, {2}}, {KIND_POL, {1, 2}}, {KIND_NODE, {1}}};
  for (const Selected& s : selected) {
    KvtDb* table = layer.GetDb(s.kind);
    ASSERT_NE(table, nullptr);
    // The rows are listed in ascending order, so the last one is the highest row the table must
    // have before it can be selected.
    if (table->GetRecordCount() < s.rows.back()) table->SetRecordCount(s.rows.back());
    table->SetSelection(s.rows);
    // Without this check the final expectation of 0 would also pass if nothing had been selected
    // in the first place.
    ASSERT_EQ(table->GetSelectedCount(), static_cast<int>(s.rows.size())) << s.kind;
  }
  const int nodes = layer.GetTableCount(KIND_NODE);
  layer.SetModified(FALSE);

  ASSERT_EQ(layer.Pack(), 1);
  EXPECT_TRUE(layer.IsModified());
  EXPECT_EQ(layer.GetTableCount(KIND_ARC), 2);
  EXPECT_EQ(layer.GetTableCount(KIND_NODE), nodes);
  ASSERT_EQ(layer.GetTableCount(KIND_POL), 2);
  EXPECT_EQ(layer.GetPol(p2)->PAR, p1);
  EXPECT_EQ(layer.GetPol(p2)->PBA[0], inner);
  EXPECT_EQ(PointXs(layer), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(Members(layer, KIND_PNT, 1), (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(layer.GetPnt(3)->Flag & 1u, 1u);
  for (const Selected& s : selected) EXPECT_EQ(layer.GetDb(s.kind)->GetSelectedCount(), 0) << s.kind;
}

TEST(KvtLayerPackTest, PolygonOnADeletedArcIsDeletedAndChildrenMoveUp) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int outer = b.Arc(SquareRing(0, 0, 100));
  const int inner = b.Arc(SquareRing(10, 10, 10));
  // Built last, so it has the highest arc ID: deleting it leaves the IDs of the other two arcs
  // unchanged, and outer and inner can still be used after the pack.
  const int dead = b.Arc(SquareRing(200, 0, 10));
  const int p1 = b.Pol({outer});
  const int p2 = b.Pol({dead});
  const int p3 = b.Pol({inner}, p2);
  ASSERT_EQ(p3, 3);
  b.Delete(KIND_ARC, dead);

  ASSERT_EQ(layer.Pack(), 1);
  EXPECT_EQ(layer.GetTableCount(KIND_ARC), 2);
  ASSERT_EQ(layer.GetTableCount(KIND_POL), 2);
  const _POL* moved = layer.GetPol(2);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->PBA[0], inner);  // the old polygon 3, now 2, under the root
  EXPECT_EQ(moved->PAR, 0);
  // Polygon 0 is the root, whose child list holds the top-level polygons; the orphaned child must
  // be entered there as well as having its own parent set to 0.
  const _POL* root = layer.GetPol(0, 1);
  EXPECT_EQ(std::vector<int>(root->PCH, root->PCH + root->nPCH), (std::vector<int>{p1, 2}));
  // The arc's reference to its polygon follows the renumbering too, from 3 to 2.
  EXPECT_EQ(layer.GetArc(inner)->RA, 2);
  EXPECT_EQ(layer.GetArc(outer)->RA, p1);
}

TEST(KvtLayerPackTest, EmptiedUnionDisappearsAndLaterUnionsMoveDown) {
  KvtLayer layer;
  LayerBuilder b(layer);
  for (int i = 1; i <= 3; ++i) b.Pnt(i, 0);
  b.Union(KIND_PNT, {1});
  b.Union(KIND_PNT, {2, 3});
  b.Delete(KIND_PNT, 1);
  ASSERT_EQ(layer.Pack(), 1);
  ASSERT_EQ(layer.GetTableCount(KIND_UNION_PNT), 1);
  // Two renumberings meet here: the second union becomes union 1, and its members 2 and 3 become 1
  // and 2 because point 1 is gone.
  EXPECT_EQ(Members(layer, KIND_PNT, 1), (std::vector<uint32_t>{1, 2}));
}

TEST(KvtLayerPackTest, SplineFitFollowsItsArc) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int gone = b.Arc({_FPOINT(0, 0, 0), _FPOINT(1, 0, 0)});
  const int kept = b.Arc({_FPOINT(5, 5, 0), _FPOINT(6, 5, 0)});
  for (int arc : {gone, kept}) {
    auto fit = std::make_unique<SplineFit>();
    fit->arc = arc;
    fit->type = 10;  // a circle: centre and a point on it
    // The x of the points is the old arc ID, so the record found under ID 1 after the pack can be
    // recognised as that of the kept arc, formerly 2.
    fit->points = {_FPOINT(arc, 0, 0), _FPOINT(arc, 1, 0)};
    layer.GetSplineFits()->Set(arc, std::move(fit));
  }
  b.Delete(KIND_ARC, gone);
  // These are the end nodes of the deleted arc; without them the nodes of the kept arc move down
  // from 3 and 4 to 1 and 2.
  b.Delete(KIND_NODE, 1);
  b.Delete(KIND_NODE, 2);
  ASSERT_EQ(layer.Pack(), 1);
  ASSERT_EQ(layer.CountSplineFits(), 1);
  const SplineFit* fit = layer.GetSplineFits()->Lookup(1);
  ASSERT_NE(fit, nullptr);
  EXPECT_EQ(fit->arc, 1);
  EXPECT_EQ(fit->points[0].x, kept);
  EXPECT_EQ(layer.GetArc(1)->AP[0].x, 5.0);
  // The arc's nodes were renumbered with it.
  EXPECT_EQ(layer.GetTableCount(KIND_NODE), 2);
  EXPECT_EQ(layer.GetNode(layer.GetArc(1)->N1)->A[0], 1);
}

TEST(KvtLayerPackTest, MultiUserStateRefuses) {
  for (int which = 0; which < 3; ++which) {
    KvtLayer layer;
    LayerBuilder b(layer);
    b.Pnt(1, 1);
    b.Pnt(2, 2);
    b.Delete(KIND_PNT, 1);
    // A bound multi-user layer, the shared flag, change tracking.
    if (which == 0) {
      layer.SetMultiUserFlag(1);
      layer.SetPathName(u"/maps/shared.nav");
    }
    // Both setters run in each round, so exactly one of the three states is on at a time.
    layer.SetSharedFlag(which == 1);
    layer.SetTimeTracking(which == 2);
    EXPECT_EQ(layer.Pack(), 0) << which;
    // A refused pack leaves the deleted point's record in place, so the count is still 2.
    EXPECT_EQ(layer.GetTableCount(KIND_PNT), 2) << which;
  }
  // The multi-user flag without a shared file to save to locks nothing.
  KvtLayer unbound;
  LayerBuilder b(unbound);
  b.Pnt(1, 1);
  b.Pnt(2, 2);
  b.Delete(KIND_PNT, 1);
  unbound.SetMultiUserFlag(1);
  EXPECT_EQ(unbound.Pack(), 1);
  EXPECT_EQ(unbound.GetTableCount(KIND_PNT), 1);
}

TEST(KvtLayerPackTest, LastPointDeletedLeavesNoPointsAndNoRows) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Pnt(1, 1);
  b.Delete(KIND_PNT, 1);
  ASSERT_EQ(layer.Pack(), 1);
  EXPECT_EQ(layer.GetTableCount(KIND_PNT), 0);
  EXPECT_EQ(layer.GetDb(KIND_PNT)->GetRecordCount(), 0);
}

TEST(KvtLayerPackTest, NodeListNamingAMissingArcTriggersTheRepair) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({_FPOINT(0, 0, 0), _FPOINT(1, 0, 0)});
  _NODE* n = layer.GetNode(1);
  n->A[0] = 99;  // beyond the arc count
  ASSERT_EQ(layer.Pack(), 1);
  // Rebuilt from the arc ends: both nodes list the arc again.
  ASSERT_EQ(layer.GetTableCount(KIND_NODE), 2);
  EXPECT_EQ(layer.GetNode(layer.GetArc(1)->N1)->A[0], 1);
  // A node list holds the arc's ID as positive where the arc starts and negative where it ends.
  EXPECT_EQ(layer.GetNode(layer.GetArc(1)->N2)->A[0], -1);
}

TEST(KvtLayerPackTest, MeshCellsDropDeletedAndRepeatedCells) {
  KvtLayer layer;
  layer.SetMeshGrid(4, 4);
  const _MESHCELL cells[] = {{1, 0}, {1, 0}, {-1, -1}, {2, 0}};
  for (const _MESHCELL& c : cells) LayerMeshSteps::AddCell(layer, &c);
  KvtDb* values = layer.GetDb(KIND_MESH);
  ASSERT_NE(values, nullptr);
  values->AddFieldNamed(0, u"Name", 0, 16);
  const char16_t* names[] = {u"first", u"second", u"gone", u"third"};
  for (int r = 1; r <= 4; ++r) values->SetText(0, r, names[r - 1]);
  // The result is the number of cells dropped: one of the two at (1, 0) and the one with negative
  // indices. Rows 2 and 4 of the values become rows 1 and 2.
  EXPECT_EQ(layer.PackMeshCells(nullptr), 2);
  ASSERT_EQ(layer.CountMeshCells(), 2);
  EXPECT_EQ(layer.GetMeshCell(1)->column, 1);
  EXPECT_EQ(layer.GetMeshCell(2)->column, 2);
  // Of the repeated cell the record of the second stays; each cell keeps its own.
  EXPECT_EQ(values->GetTextString(0, 1), u"second");
  EXPECT_EQ(values->GetTextString(0, 2), u"third");
  // A second pack finds nothing more to drop.
  EXPECT_EQ(layer.PackMeshCells(nullptr), 0);
}

TEST(KvtLayerTopologyTest, RepeatedVerticesAreCleaned) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({_FPOINT(0, 0, 0), _FPOINT(0, 0, 0), _FPOINT(0, 0, 0), _FPOINT(5, 0, 0)});
  b.Arc({_FPOINT(9, 9, 0), _FPOINT(9, 9, 0)});
  int result[5];
  // The dead second arc makes the check rebuild the nodes.
  EXPECT_EQ(layer.CheckTopology(1, result, nullptr), 1);
  // Two surplus vertices in the first arc, which goes from four to two, and one in the second make
  // 3. The second arc is left without length and is deleted, which is the 1 in the next check.
  EXPECT_EQ(result[3], 3);
  EXPECT_EQ(result[2], 1);
  EXPECT_EQ(layer.GetArc(1)->nAP, 2);
  EXPECT_EQ(layer.GetArc(2), nullptr);
  EXPECT_EQ(layer.CheckTopology(-1, result, nullptr), 0);
}

// The marking of the cells is reported to the progress object; a stop asked
// there leaves the cells and their records as they were, one asked later is
// not taken (the pack is completed).
TEST(KvtLayerPackTest, MeshCellPackReportsAndStopsWhileMarking) {
  struct Steps : HxProgress {
    int stopAt = -1, calls = 0;
    // Asks for a stop on the call whose number, counted from 0, equals stopAt; with -1 that never
    // happens.
    int Step(int, int) override { return calls++ == stopAt ? 1 : 0; }
  };
  const struct {
    const char* name;
    int stopAt, dropped, left;
  } cases[] = {{"not stopped", -1, 1, 2}, {"stopped while marking", 0, 0, 3}, {"stopped after marking", 1, 1, 2}};
  for (const auto& c : cases) {
    KvtLayer layer;
    layer.SetMeshGrid(4, 4);
    const _MESHCELL cells[] = {{1, 0}, {-1, -1}, {2, 0}};
    for (const _MESHCELL& m : cells) LayerMeshSteps::AddCell(layer, &m);
    Steps progress;
    progress.stopAt = c.stopAt;
    EXPECT_EQ(layer.PackMeshCells(&progress), c.dropped) << c.name;
    EXPECT_EQ(layer.GetTableCount(KIND_MESH), c.left) << c.name;
    // At least two calls are required unless the first one stops the pack; otherwise the late stop
    // might never have been asked for and its case would prove nothing.
    EXPECT_GE(progress.calls, c.stopAt == 0 ? 1 : 2) << c.name;
  }
}
