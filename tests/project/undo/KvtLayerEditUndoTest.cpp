// Layer edits in a project: the change hooks reach the undo store, and one
// undo step brings the layer back to what it was before the edit.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/edit/ChangeLog.h"
#include "layer/edit/Reorder.h"
#include "layer/mesh/MeshGrid.h"
#include "layer/topology/Topology.h"
#include "project/KvtMgr.h"
#include "project/KvtUndo.h"
#include "util/HxWideText.h"
#include "layer/edit/EditSteps.h"
#include "project/undo/ProjectUndo.h"

namespace {

// The live elements with their links, vertices and arc names, as text.
std::string EditFingerprint(KvtLayer& L) {
  // IDs are part of the text, so an element restored into another slot counts as a difference.
  // Dead elements are left out, since the getters return null for them. Coordinates go through
  // std::to_string with six decimals, so a shift below that precision would not show.
  std::string s;
  auto num = [&s](double v) { s += std::to_string(v) + ","; };
  KvtDb* arcs = L.GetDb(KIND_ARC);
  for (int id = 1; id <= L.GetTableCount(KIND_ARC); ++id) {
    const _ARC* a = L.GetArc(id);
    if (!a) continue;
    s += "a" + std::to_string(id) + ":" + std::to_string(a->N1) + ">" + std::to_string(a->N2) + "[";
    for (int i = 0; i < a->nAP; ++i) {
      num(a->AP[i].x);
      num(a->AP[i].y);
    }
    // Text field 0 is the "Name" column that the fixture adds before its arcs.
    s += "]" + HxUtf8FromU16(arcs->GetTextString(0, id)) + ";";
  }
  for (int id = 1; id <= L.GetTableCount(KIND_NODE); ++id) {
    const _NODE* n = L.GetNode(id);
    if (!n) continue;
    s += "n" + std::to_string(id) + ":";
    num(n->P.x);
    num(n->P.y);
    // The arc list is written in its stored order, so a restore that brings back the same arcs in
    // another order is noticed as well.
    for (int i = 0; i < n->nA; ++i) s += std::to_string(n->A[i]) + " ";
    s += ";";
  }
  for (int id = 1; id <= L.GetTableCount(KIND_POL); ++id) {
    const _POL* p = L.GetPol(id);
    if (!p) continue;
    s += "p" + std::to_string(id) + ":";
    for (int i = 0; i < p->nPBA; ++i) s += std::to_string(p->PBA[i]) + " ";
    s += ";";
  }
  return s;
}

// Holds a project with one layer whose numbering the tests rely on: arcs 1 to 4 run round the
// square from the south side, arc 5 is the diagonal from (0,0) to (10,10), and polygons 1 and 2
// are the lower and upper triangle.
class LayerEditUndo : public ::testing::Test {
protected:
  void SetUp() override {
    layer = new KvtLayer;
    layer->SetTitle(u"Roads");
    project.AddLayer(layer);
    layer->GetDb(KIND_ARC)->AddFieldNamed(0, u"Name", 0, 40);
    // A square of four arcs around a diagonal, with its two triangles.
    Add({_FPOINT(0, 0, 0), _FPOINT(5, 0, 0), _FPOINT(10, 0, 0)});
    Add({_FPOINT(10, 0, 0), _FPOINT(10, 10, 0)});
    Add({_FPOINT(10, 10, 0), _FPOINT(0, 10, 0)});
    Add({_FPOINT(0, 10, 0), _FPOINT(0, 0, 0)});
    Add({_FPOINT(0, 0, 0), _FPOINT(10, 10, 0)});
    // The arcs are entered as bare vertex lists; this step builds the nodes that NodeAt later
    // searches, and the tests need them for joins, merges and moves.
    layer->BuildNodeHash(0x10, nullptr);
    // The sign gives the direction of travel. The lower ring goes along arc 1 to (10,0), up arc 2
    // to (10,10) and back down the diagonal, hence -5. The upper ring takes the diagonal forwards,
    // then arcs 3 and 4 back to (0,0).
    const int lower[] = {1, 2, -5}, upper[] = {5, 3, 4};
    layer->AddPol(lower, 3, 0, 0);
    layer->AddPol(upper, 3, 0, 0);
    layer->GetDb(KIND_ARC)->SetText(0, 1, u"South");
    layer->GetDb(KIND_ARC)->SetText(0, 2, u"East");
    // Drops whatever the building above has recorded, so that each test starts with an empty
    // history. It has to stay the last step of the setup.
    KvtPrjResetUndo(project);
  }
  void Add(std::vector<_FPOINT> v) { layer->AddArc(v.data(), static_cast<int>(v.size()), 0); }
  // Finds a node by position, so the tests need not know the numbers the node build gave out.
  // Exact comparison works because the coordinates are small whole numbers stored as given. The
  // result is 0 when no node lies there.
  int NodeAt(double x, double y) {
    for (int id = 1; id <= layer->GetTableCount(KIND_NODE); ++id)
      if (const _NODE* n = layer->GetNode(id); n && n->P.x == x && n->P.y == y) return id;
    return 0;
  }

  KvtMgr project;
  KvtLayer* layer = nullptr;
};

}  // namespace

TEST_F(LayerEditUndo, OneUndoStepRestoresTheLayerAfterEachEdit) {
  const std::vector<int> texts{0};
  // Each edit must return a value above 0 on success, as the loop checks for that. MergeNodes has
  // 1 added to its result so that an answer of 0 passes too.
  const std::pair<const char*, std::function<int()>> edits[] = {
      {"DeleteArc", [&] { return layer->DeleteArc(5); }},
      {"SplitArc", [&] { return layer->SplitArc(1, 1, nullptr, nullptr, 5); }},
      {"JoinArcs", [&] {
         // The deletion and the join fall into the same step, so a single undo has to reverse
         // both.
         layer->DeleteArc(5);
         return LayerEditSteps::JoinArcs(*layer, NodeAt(10, 0), 2, 1, nullptr, &texts);
       }},
      {"MergeNodes", [&] { return layer->MergeNodes(NodeAt(0, 0), NodeAt(10, 0), 0, 0) + 1; }},
      {"MoveNode", [&] { return LayerEditSteps::MoveNode(*layer, NodeAt(10, 10), _FPOINT(12, 12, 0), 0); }},
      {"MoveArc", [&] { return layer->MoveArc(2, 1, 0); }},
      {"MoveElementForward", [&] { return MoveElementLogged(*layer, KIND_ARC, 1, 3); }},
      {"MoveElementToTheEnd", [&] { return MoveElementLogged(*layer, KIND_ARC, 2, -1); }},
      {"MoveElementToTheFirst", [&] { return MoveElementLogged(*layer, KIND_ARC, 4, 0); }},
      {"AddArc", [&] {
         const _FPOINT v[] = {_FPOINT(20, 0, 0), _FPOINT(30, 0, 0)};
         return layer->AddArc(v, 2, 0);
       }},
  };
  for (const auto& [name, edit] : edits) {
    // The fingerprint is taken anew for each edit, as the edits run one after another on the same
    // layer, each starting from what the previous undo left.
    const std::string before = EditFingerprint(*layer);
    ASSERT_EQ(project.BeginUndoStep(u"edit", nullptr), 1);
    ASSERT_GT(edit(), 0) << name;
    const std::string after = EditFingerprint(*layer);
    // Guards the test itself: an edit that changed nothing would make the comparison after the
    // undo pass without proving anything.
    ASSERT_NE(after, before) << name;
    EXPECT_GT(project.Undo(nullptr, nullptr), 0) << name;
    EXPECT_EQ(EditFingerprint(*layer), before) << name;
    // The closing undo is needed for the next edit in the list, which expects the square in its
    // first state.
    if (std::string(name).starts_with("MoveElement")) {
      // The undone move is redone, and undone again.
      EXPECT_GT(project.Redo(nullptr, nullptr), 0) << name;
      EXPECT_EQ(EditFingerprint(*layer), after) << name;
      EXPECT_GT(project.Undo(nullptr, nullptr), 0) << name;
      EXPECT_EQ(EditFingerprint(*layer), before) << name;
    }
  }
}

TEST_F(LayerEditUndo, DeleteArcRecordsNodesArcAndPolygonsInThatOrder) {
  ASSERT_EQ(project.BeginUndoStep(u"delete", nullptr), 1);
  ASSERT_EQ(layer->DeleteArc(5), 1);
  std::vector<_UNDOREC> headers;
  // The five records are the two end nodes of the diagonal, the arc itself and the two triangles
  // that used it.
  EXPECT_EQ(project.UndoNoRedo(&headers, nullptr), 5);
  std::vector<int> kinds;
  for (const _UNDOREC& h : headers) kinds.push_back(h.kind);
  // Replayed last first.
  EXPECT_EQ(kinds, (std::vector<int>{kUndoPolygon, kUndoPolygon, kUndoArc, kUndoNode, kUndoNode}));
}

TEST_F(LayerEditUndo, NodeRebuildEmptiesTheHistoryAndSilentLayersRecordNothing) {
  ASSERT_EQ(project.BeginUndoStep(u"move", nullptr), 1);
  layer->MoveArc(2, 1, 0);
  EXPECT_GT(project.GetUndoBuffer()->GetUsed(), 0);
  // A rebuild with flag 0 takes both the recorded bytes and the step list away.
  layer->BuildNodeHash(0, nullptr);
  EXPECT_EQ(project.GetUndoBuffer()->GetUsed(), 0);
  EXPECT_TRUE(project.GetUndoSteps().empty());
  // This silences the one layer while the project's undo stays on. The step below therefore still
  // begins with 1, yet the deletion adds no byte.
  layer->SetChangeLog(0);
  ASSERT_EQ(project.BeginUndoStep(u"silent", nullptr), 1);
  layer->DeleteArc(1);
  EXPECT_EQ(project.GetUndoBuffer()->GetUsed(), 0);
}

TEST_F(LayerEditUndo, EveryHookReachesItsUndoRecordKind) {
  const _FPOINT p(50, 50, 0);
  // One element of each kind is made first, because a hook needs something existing to record.
  const int pnt = layer->NewPnt(1, &p, 0);
  const int nrm = LayerEditSteps::AddNrmPnt(*layer, p, nullptr);
  const int members[] = {1, 2};
  const int uni = layer->AddUnion(KIND_ARC, 1, 2, members);
  const int cell = LayerMeshSteps::AddCell(*layer, nullptr);
  // Making the elements above may have left records of its own; the reset ensures that each hook
  // below is judged by its own record.
  KvtPrjResetUndo(project);
  const std::pair<std::function<int()>, int> hooks[] = {
      {[&] { return LogNodeChange(*layer, 1); }, kUndoNode},
      {[&] { return LogArcChange(*layer, 1); }, kUndoArc},
      {[&] { return LogPntChange(*layer, pnt); }, kUndoPoint},
      {[&] { return LogNrmPntChange(*layer, nrm); }, kUndoNrmPnt},
      {[&] { return LogPolChange(*layer, 1); }, kUndoPolygon},
      {[&] { return LogCellChange(*layer, cell); }, kUndoMeshCell},
      {[&] { return layer->LogUnionChange(KIND_ARC, uni); }, kUndoUnion},
      {[&] { return LogAttrChange(*layer, KIND_ARC, 1, nullptr); }, kUndoRecord},
      {[&] { return LogReorder(*layer, KIND_ARC, 1, 2); }, kUndoElmMove},
      {[&] { return LogNodeAdd(*layer, 1); }, kUndoAddedNode},
      {[&] { return LogArcAdd(*layer, 1); }, kUndoAddedArc},
      {[&] { return LogPntAdd(*layer, pnt); }, kUndoAddedPoint},
      {[&] { return LogNrmPntAdd(*layer, nrm); }, kUndoAddedNrmPnt},
      {[&] { return LogPolAdd(*layer, 1); }, kUndoAddedPolygon},
      {[&] { return layer->LogUnionAdd(KIND_ARC, uni); }, kUndoAddedUnion},
      {[&] { return LogCellAdd(*layer, 1); }, kUndoAddedMeshCell},
  };
  // A pass opens a step, fires one hook and replays it at once, so exactly one record may come
  // back, with the right kind and layer. The same hook is then fired with the layer's log off and
  // must answer 0. The log goes on again for the next pass.
  for (const auto& [hook, kind] : hooks) {
    ASSERT_EQ(project.BeginUndoStep(u"hook", nullptr), 1);
    EXPECT_EQ(hook(), 1) << kind;
    // Replayed at once (the additions last, as they delete what they name).
    std::vector<_UNDOREC> headers;
    ASSERT_EQ(project.UndoNoRedo(&headers, nullptr), 1) << kind;
    EXPECT_EQ(headers[0].kind, kind);
    EXPECT_EQ(headers[0].docId, layer->GetId());
    layer->SetChangeLog(0);
    EXPECT_EQ(hook(), 0) << kind;
    layer->SetChangeLog(1);
  }
}

// A layer outside any project: every hook answers 0 and the edits go on.
TEST(LayerEditHooks, ALayerWithoutAProjectRecordsNothingAndStillEdits) {
  // The layer is never given to a project, which is what leaves the hooks with no store to write
  // to.
  KvtLayer layer;
  const _FPOINT v[] = {_FPOINT(0, 0, 0), _FPOINT(5, 0, 0), _FPOINT(10, 0, 0)};
  ASSERT_GT(layer.AddArc(v, 3, 0), 0);
  layer.BuildNodeHash(0x10, nullptr);
  const _FPOINT p(5, 5, 0);
  const int pnt = layer.NewPnt(1, &p, 0);
  const int cell = LayerMeshSteps::AddCell(layer, nullptr);
  const std::function<int()> hooks[] = {
      [&] { return LogNodeChange(layer, 1); },    [&] { return LogArcChange(layer, 1); },
      [&] { return LogPntChange(layer, pnt); },   [&] { return LogPolChange(layer, 1); },
      [&] { return LogCellChange(layer, cell); }, [&] { return LogAttrChange(layer, KIND_ARC, 1, nullptr); },
      [&] { return LogReorder(layer, KIND_ARC, 1, 1); }, [&] { return LogNodeAdd(layer, 1); },
      [&] { return LogArcAdd(layer, 1); },        [&] { return LogPntAdd(layer, pnt); },
      [&] { return LogCellAdd(layer, cell); },    [&] { return layer.LogUnionChange(KIND_ARC, 1); },
  };
  for (size_t i = 0; i < std::size(hooks); ++i) EXPECT_EQ(hooks[i](), 0) << i;
  int made = 0;
  // The arc is cut at vertex 1, its middle point (5,0). Arc 1 keeps (0,0) and (5,0), hence two
  // vertices below, and the number of the new arc comes back in `made`.
  const int node = layer.SplitArc(1, 1, nullptr, &made, 0);
  EXPECT_GT(node, 0);
  EXPECT_GT(made, 0);
  EXPECT_EQ(layer.GetArc(1)->nAP, 2);
}

// A join without text fields still extends the kept arc's ID history; undo
// takes that back too.
TEST_F(LayerEditUndo, UndoOfAJoinRestoresTheIdHistory) {
  KvtDb* arcs = layer->GetDb(KIND_ARC);
  // The field is added behind "Name", so its index is taken from the return value; a negative
  // index would mean that it was not made.
  const int history = arcs->AddFieldNamed(0, u"@@ID履歴", 0, 40);
  ASSERT_GE(history, 0);
  arcs->SetText(history, 1, u"7");
  arcs->SetText(history, 2, u"8");
  layer->DeleteArc(5);
  // The diagonal is removed before the reset, so the step holds the join alone and the undo does
  // not bring arc 5 back.
  KvtPrjResetUndo(project);
  ASSERT_EQ(project.BeginUndoStep(u"join", nullptr), 1);
  const int kept = LayerEditSteps::JoinArcs(*layer, NodeAt(10, 0), 2, 1, nullptr, nullptr);
  ASSERT_GT(kept, 0);
  // Either arc may survive the join. The survivor's own history comes first and the other's is
  // appended: arc 1 kept gives "7 8", arc 2 kept gives "8 7".
  EXPECT_EQ(arcs->GetTextString(history, kept), kept == 1 ? u"7 8" : u"8 7");
  EXPECT_GT(project.Undo(nullptr, nullptr), 0);
  EXPECT_EQ(arcs->GetTextString(history, 1), u"7");
  // Both rows are checked, since the join extends one arc and dissolves the other.
  EXPECT_EQ(arcs->GetTextString(history, 2), u"8");
}
