/*
 * Checks the flag word that elements, unions and normal points carry: changing, testing, copying
 * between bits, saving and restoring it, and trading the selection with the attribute tables. Most
 * tests lay a short row of arcs, write known flag words straight into the records, run one
 * operation and compare the words afterwards. Deleted records keep their flag word, and several
 * tests turn on which operations still see it. The last test ties flag changes to the layer's
 * change serial.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "layer/LayerBuilder.h"
#include "db/KvtDb.h"
#include "layer/edit/EditSteps.h"
#include "layer/flags/ElementFlags.h"
#include "layer/search/SelectionTables.h"
#include "layer/mesh/MeshGrid.h"

namespace {

// A layer of `n` arcs along the x axis.
void AddArcs(LayerBuilder& b, int n) {
  // Arc i + 1 runs from (i, 0) to (i + 1, 0), so ids start at 1 and neighbours meet end to end.
  for (int i = 0; i < n; ++i) b.Arc({{double(i), 0}, {double(i + 1), 0}});
}

// Writes the words from arc 1 upwards, past the flag functions. The 1 passed to GetArc also
// reaches deleted records; the list must not be longer than the table, since the pointer is used
// unchecked.
void SetArcFlags(KvtLayer& layer, std::initializer_list<uint32_t> flags) {
  int id = 1;
  for (uint32_t f : flags) layer.GetArc(id++, 1)->Flag = f;
}

// Entry k belongs to arc k + 1. Deleted arcs are included, so the positions stay in step with the
// ids.
std::vector<uint32_t> ArcFlags(const KvtLayer& layer) {
  std::vector<uint32_t> out;
  for (int i = 1; i <= layer.GetTableCount(KIND_ARC); ++i) out.push_back(layer.GetArc(i, 1)->Flag);
  return out;
}

}  // namespace

TEST(LayerFlags, ToggleWithAWideMaskClearsAnyOrSetsAll) {
  KvtLayer layer;
  LayerBuilder b(layer);
  AddArcs(b, 4);
  SetArcFlags(layer, {1, 4, 5, 0});
  // Any bit of the mask counts as set: 1, 4 and 5 each share a bit with 5 and lose both bits,
  // while 0 shares none and gets both. A plain exclusive or would turn 1 into 4.
  EXPECT_EQ(ToggleKindFlags(layer, 1, 5), 1);
  EXPECT_EQ(ArcFlags(layer), (std::vector<uint32_t>{0, 0, 0, 5}));
}

TEST(LayerFlags, DeriveAndMirror) {
  KvtLayer layer;
  LayerBuilder b(layer);
  for (int i = 0; i < 3; ++i) b.Node(i, 0);
  const uint32_t before[3] = {1, 2, 3};
  for (int i = 0; i < 3; ++i) layer.GetNode(i + 1)->Flag = before[i];
  // Bit 1 is tested: where it is set, 4 is added; where it is not, 2 is cleared. So 1 becomes 5, 2
  // becomes 0, and 3 becomes 7 with its 2 kept.
  DeriveFlags(layer, 2, 1, 2, 4);
  EXPECT_EQ(layer.GetNode(1)->Flag, 5u);
  EXPECT_EQ(layer.GetNode(2)->Flag, 0u);
  EXPECT_EQ(layer.GetNode(3)->Flag, 7u);
  // Node 1 holds 4 and gains 16, 5 + 16 = 21; node 2 does not hold it and stays 0.
  layer.MirrorFlags(2, 4, 16);
  EXPECT_EQ(layer.GetNode(1)->Flag, 21u);
  EXPECT_EQ(layer.GetNode(2)->Flag, 0u);
}

// Every kind of the layer in one call, nodes to points: the bits end set
// exactly on the elements that meet the test mask, and the unions and normal
// points are left as they were.
TEST(LayerFlags, MirrorAllFlagsCoversTheFourKindsOnly) {
  KvtLayer layer;
  LayerBuilder b(layer);
  AddArcs(b, 2);
  b.Pnt(5, 5);
  b.Pnt(6, 6);
  const int pol = b.Pol({b.Arc(SquareRing(10, 10, 4))});
  // The normal point is made by hand: room is reserved first, then the table count raised, then
  // the record's status set.
  ASSERT_GE(layer.ReserveNrmPnts(1), 1);
  ASSERT_EQ(layer.SetTableCount(KIND_NRMPNT, 1), 1);
  layer.GetNrmPnt(1, 1)->Status = 1;
  const int members[] = {1};
  ASSERT_GT(LayerEditSteps::AddUnion(layer, KIND_ARC, 1, 1, members), 0);
  // Arc 1 has the tested bit without the target, arc 2 the reverse, so both setting and clearing
  // are seen. Arc 2's extra bit 2 must survive, taking it from 18 to 2.
  SetArcFlags(layer, {4, 16 | 2});
  layer.GetNode(1)->Flag = 4;
  layer.GetPnt(2)->Flag = 16;
  layer.GetPol(pol)->Flag = 4 | 16;
  layer.GetNrmPnt(1, 1)->Flag = 4;
  layer.GetUnion(KIND_ARC, 1, 1)->Flag = 4;
  EXPECT_EQ(MirrorAllFlags(layer, 4, 16), 1);
  EXPECT_EQ(ArcFlags(layer)[0], 4u | 16u);
  EXPECT_EQ(ArcFlags(layer)[1], 2u);
  EXPECT_EQ(layer.GetNode(1)->Flag, 4u | 16u);
  EXPECT_EQ(layer.GetNode(2)->Flag, 0u);
  EXPECT_EQ(layer.GetPnt(1)->Flag, 0u);
  EXPECT_EQ(layer.GetPnt(2)->Flag, 0u);
  EXPECT_EQ(layer.GetPol(pol)->Flag, 4u | 16u);
  EXPECT_EQ(layer.GetNrmPnt(1, 1)->Flag, 4u);
  EXPECT_EQ(layer.GetUnion(KIND_ARC, 1, 1)->Flag, 4u);
}

TEST(LayerFlags, ExcludedPolygonsAnswerOnlyToTheMaskEight) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int p = b.Pol({b.Arc(SquareRing(0, 0, 1))});
  layer.GetPol(p)->Flag = 8;
  EXPECT_EQ(AnyFlagged(layer, 3, 8), 1);
  layer.GetPol(p)->Flag = 9;
  // The mask must be exactly 8: even 9, which contains it, finds nothing. CountFlaggedElements
  // below does not follow this rule and still counts the polygon for mask 1.
  EXPECT_EQ(AnyFlagged(layer, 3, 9), 0);
  EXPECT_EQ(AnyFlagged(layer, 3, 1), 0);
  EXPECT_EQ(layer.CountFlaggedElements(3, 1), 1);
  std::vector<_ITEMID> items;
  EXPECT_EQ(CollectItemsByFlags(layer, 3, 1, items), 0);
  EXPECT_EQ(CollectItemsByFlags(layer, 3, 8, items), 1);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Type, 3);
  EXPECT_EQ(items[0].LayerID, layer.GetId());
  // The last argument decides whether an excluded polygon counts as live: 1 leaves it out, 0 lets
  // it in.
  EXPECT_EQ(layer.IsLive(3, p, 1), 0);
  EXPECT_EQ(layer.IsLive(3, p, 0), 1);
}

TEST(LayerFlags, DeletedRecordsChangeButAreNotTested) {
  KvtLayer layer;
  LayerBuilder b(layer);
  AddArcs(b, 2);
  b.Delete(1, 2);
  // The third argument is cleared and the fourth set. The write reaches the deleted arc, yet
  // testing and collecting pass it over.
  EXPECT_EQ(layer.ChangeFlags(1, 2, 0, 1), 1);
  EXPECT_EQ(layer.GetArc(2, 1)->Flag, 1u);
  EXPECT_EQ(layer.TestArcFlags(2, 1), 0);
  HxArray<int> ids;
  EXPECT_EQ(layer.CollectByFlags(1, 1, ids), 0);
  // Refused in turn: an id past the table, id 0, and kind 5.
  EXPECT_EQ(layer.ChangeFlags(1, 3, 0, 1), 0);
  EXPECT_EQ(layer.ChangeFlags(1, 0, 0, 1), 0);
  EXPECT_EQ(layer.ChangeFlags(5, 1, 0, 1), 0);
}

TEST(LayerFlags, SetFlagsByList) {
  KvtLayer layer;
  LayerBuilder b(layer);
  AddArcs(b, 10);
  b.Pnt(0, 0);
  layer.GetPnt(1)->Flag = 1;
  // With a last argument of 1 the flags already set stay; with 0 they are cleared first. An empty
  // list answers 0 in both cases, so 0 does not mean that nothing changed.
  EXPECT_EQ(layer.SetFlagsByList(4, 1, HxArray<int>(), 1), 0);
  EXPECT_EQ(layer.GetPnt(1)->Flag, 1u);
  EXPECT_EQ(layer.SetFlagsByList(4, 1, HxArray<int>(), 0), 0);
  EXPECT_EQ(layer.GetPnt(1)->Flag, 0u);
  HxArray<int> ids;
  // Ids outside the table are skipped without failing the call: 3 alone is flagged.
  for (int id : {0, 3, 99999}) ids.Add(id);
  EXPECT_EQ(layer.SetFlagsByList(1, 1, ids, 1), 1);
  EXPECT_EQ(layer.CountFlaggedElements(1, 1), 1);
  EXPECT_EQ(layer.TestArcFlags(3, 1), 1);
}

TEST(LayerFlags, SavedFlagsRestoreOnlyWhenTheTableKeptItsLength) {
  KvtLayer layer;
  LayerBuilder b(layer);
  AddArcs(b, 3);
  b.Delete(1, 2);
  SetArcFlags(layer, {1, 2, 3});
  LayerFlagSteps::SaveFlags(layer, 1);
  SetArcFlags(layer, {0, 0, 0});
  LayerFlagSteps::RestoreFlags(layer, 1);
  // Restoring a second time shows that the saved words are not used up by the first. The deleted
  // arc 2 gets its word back too.
  LayerFlagSteps::RestoreFlags(layer, 1);
  EXPECT_EQ(ArcFlags(layer), (std::vector<uint32_t>{1, 2, 3}));
  LayerFlagSteps::SaveFlags(layer, 1);
  // Four arcs against three saved words: nothing is restored, not even for the first three.
  b.Arc({{9, 9}, {9, 10}});
  SetArcFlags(layer, {0, 0, 0, 0});
  LayerFlagSteps::RestoreFlags(layer, 1);
  EXPECT_EQ(ArcFlags(layer), (std::vector<uint32_t>{0, 0, 0, 0}));
}

TEST(LayerFlags, SavedUnionFlagsFollowTheSameRule) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Node(0, 0);
  b.Node(1, 0);
  b.Union(2, {1, 2});
  layer.GetUnion(2, 1)->Flag = 7;
  // Here 22 names the table of node unions, whose elements are of kind 2.
  LayerFlagSteps::SaveFlags(layer, 22);
  layer.GetUnion(2, 1)->Flag = 0;
  LayerFlagSteps::RestoreFlags(layer, 22);
  EXPECT_EQ(layer.GetUnion(2, 1)->Flag, 7u);
  LayerFlagSteps::SaveFlags(layer, 22);
  b.Union(2, {1});
  layer.GetUnion(2, 1)->Flag = 0;
  LayerFlagSteps::RestoreFlags(layer, 22);
  EXPECT_EQ(layer.GetUnion(2, 1)->Flag, 0u);
}

TEST(LayerFlags, MeshCellsAreLiveByTheirColumn) {
  KvtLayer layer;
  // The grid is set before cells are added. The null cell below leaves the count at 1.
  layer.SetMeshGrid(4, 4);
  _MESHCELL cell{1, 2};
  LayerMeshSteps::AddCell(layer, &cell);
  LayerMeshSteps::AddCell(layer, nullptr);
  EXPECT_EQ(layer.IsLive(5, 1, 0), 1);
  EXPECT_EQ(layer.IsLive(5, 2, 0), 0);
  EXPECT_EQ(layer.CountMeshCells(), 1);
}

TEST(LayerFlags, NewerThanComparesUnsigned) {
  KvtLayer layer;
  LayerBuilder b(layer);
  AddArcs(b, 2);
  // Read as unsigned, -1 is 0xFFFFFFFF, the largest 32-bit time, so arc 1 is newer than 100.
  // Against 0xFFFFFFFF itself it is merely equal, and equal is not newer.
  layer.SetTime(1, 1, -1);
  layer.SetTime(1, 2, 100);
  EXPECT_EQ(FlagNewerThan(layer, 1, 1, 100), 1);
  EXPECT_EQ(layer.TestArcFlags(1, 1), 1);
  EXPECT_EQ(FlagNewerThan(layer, 1, 2, 0xFFFFFFFFu), 0);
  EXPECT_EQ(FlagNewerThan(layer, 5, 1, 0), 0);
}

TEST(LayerFlags, SpreadingThroughUnionsRunsOncePerUnionInIdOrder) {
  // The order of the unions decides the result. With {1, 2} first, node 2 is flagged in time for
  // {2, 3} to pass it on to node 3; with {2, 3} first, that union finds no flag and is not visited
  // again.
  struct Case {
    std::vector<std::vector<int>> unions;
    int expected;
    uint32_t node3;
  } cases[] = {
      {{{1, 2}, {2, 3}}, 2, 1},
      {{{2, 3}, {1, 2}}, 1, 0},
  };
  for (const Case& c : cases) {
    KvtLayer layer;
    LayerBuilder b(layer);
    for (int i = 0; i < 3; ++i) b.Node(i, 0);
    // The count passed is a fixed 2, so each union listed above needs two members.
    for (const auto& u : c.unions) layer.AddUnion(2, 1, 2, u.data());
    layer.GetNode(1)->Flag = 1;
    EXPECT_EQ(LayerFlagSteps::SpreadUnionFlags(layer, 2, 1), c.expected);
    EXPECT_EQ(layer.GetNode(2)->Flag, 1u);
    EXPECT_EQ(layer.GetNode(3)->Flag, c.node3);
  }
}

TEST(LayerFlags, SelectionGoesToTheTableAndBack) {
  KvtLayer layer;
  LayerBuilder b(layer);
  AddArcs(b, 5);
  b.Delete(1, 5);
  SetArcFlags(layer, {1, 0, 1, 0, 1});
  // Arc 5 is deleted but flagged, and it still goes into the table's selection.
  EXPECT_EQ(SelectionToDb(layer, 1), 1);
  EXPECT_EQ(layer.GetDb(1)->Selection(), (std::vector<int>{1, 3, 5}));
  // Id 99 has no arc and is dropped on the way back. The arcs not listed lose their flag, the
  // deleted arc 5 included.
  layer.GetDb(1)->SetSelection({2, 4, 99});
  EXPECT_EQ(SelectionFromDb(layer, 1), 1);
  EXPECT_EQ(ArcFlags(layer), (std::vector<uint32_t>{0, 1, 0, 1, 0}));
  EXPECT_EQ(SelectionToDb(layer, 8), 0);
}

TEST(LayerFlags, LiveIdListsAndPruning) {
  KvtLayer layer;
  LayerBuilder b(layer);
  AddArcs(b, 4);
  b.Delete(1, 2);
  std::vector<int> live;
  EXPECT_EQ(GetLiveIds(layer, 1, live), 3);
  EXPECT_EQ(live, (std::vector<int>{1, 3, 4}));
  std::vector<int> list = {4, 0, 2, 7, 1, -3};
  // Dropped are 0 and -3, the deleted 2, and 7 past the table. The answer counts the ids kept,
  // which stay in their order.
  EXPECT_EQ(PruneIds(layer, 1, list), 2);
  EXPECT_EQ(list, (std::vector<int>{4, 1}));
}

TEST(LayerFlags, ADeletedSelectedArcEntersTheSelectionUntilTheNextRefresh) {
  KvtLayer layer;
  LayerBuilder b(layer);
  AddArcs(b, 5);
  // The flag is set before the deletion and outlives it; the refresh below is what takes the id
  // out of the selection.
  layer.GetArc(5)->Flag = 1;
  b.Delete(1, 5);
  SelectionToDb(layer, 1);
  EXPECT_EQ(layer.GetDb(1)->Selection(), std::vector<int>{5});
  layer.RefreshTables(0xFFFF);
  EXPECT_TRUE(layer.GetDb(1)->Selection().empty());
}

TEST(LayerFlags, AttributeRecordCopiedOverSelectedRows) {
  KvtLayer layer;
  LayerBuilder b(layer);
  AddArcs(b, 4);
  KvtDb& table = *layer.GetDb(1);
  table.AddFieldNamed(0, u"name", 0, 20);
  table.SetText(0, 1, u"main");
  SetArcFlags(layer, {0, 1, 0, 1});
  b.Delete(1, 4);
  // Row 1 is the source and the selected arcs are the targets: row 2 takes its text, row 3 is
  // unselected and stays empty.
  EXPECT_EQ(LayerEditSteps::CopyAttrToSelected(layer, 1, 1), 1);
  EXPECT_EQ(table.GetTextString(0, 2), u"main");
  EXPECT_EQ(table.GetTextString(0, 3), u"");
  EXPECT_EQ(LayerEditSteps::CopyAttrToSelected(layer, 8, 1), 0);
}

TEST(LayerFlags, ReservingElementsReservesTableRows) {
  KvtLayer layer;
  ASSERT_EQ(layer.ReserveArcs(1000), 1);
  EXPECT_GE(layer.GetDb(1)->GetCapacity(), 1000);
}

// A flag decides what an operation reads: each change of a flag word renews
// the layer's change serial (what is kept for the layer's state is then made
// again), a call that changes no flag leaves it, and neither marks the layer
// modified.
TEST(LayerFlags, EachChangeRenewsTheChangeSerialAndOnlyAChange) {
  struct Case {
    const char* name;
    std::function<void(KvtLayer&)> edit;
    bool changes;
  };
  // Declared before the cases because a lambda there holds it by reference.
  HxArray<int> second;
  second.Add(2);
  const std::vector<Case> cases = {
      {"change one", [](KvtLayer& l) { ChangeFlags(l, KIND_ARC, 1, 0, ELEM_EXCLUDED); }, true},
      {"change one to what it is", [](KvtLayer& l) { ChangeFlags(l, KIND_ARC, 1, ELEM_ERROR, 0); }, false},
      {"toggle one", [](KvtLayer& l) { ToggleFlags(l, KIND_ARC, 2, ELEM_SELECTED); }, true},
      {"clear a kind", [](KvtLayer& l) { ChangeKindFlags(l, KIND_ARC, ELEM_SELECTED, 0); }, true},
      {"clear a kind of what it has not", [](KvtLayer& l) { ChangeKindFlags(l, KIND_ARC, ELEM_ERROR, 0); }, false},
      {"set by list", [&](KvtLayer& l) { SetFlagsByList(l, KIND_ARC, ELEM_ERROR, second, 1); }, true},
      {"derive", [](KvtLayer& l) { DeriveFlags(l, KIND_ARC, ELEM_SELECTED, 0x20, 0x20); }, true},
      {"restore what was saved", [](KvtLayer& l) {
         SaveAllFlags(l);
         ChangeFlags(l, KIND_ARC, 3, 0, ELEM_SELECTED);
         // The flags end as they began, but the serial must move again on restoring: it marks that
         // a change happened, not which state the flags are in.
         const int64_t changed = l.GetChangeSerial64();
         RestoreAllFlags(l);
         EXPECT_NE(l.GetChangeSerial64(), changed);
       }, true},
      {"save and restore unchanged", [](KvtLayer& l) {
         SaveAllFlags(l);
         RestoreAllFlags(l);
       }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvtLayer layer;
    LayerBuilder b(layer);
    AddArcs(b, 3);
    SetArcFlags(layer, {ELEM_SELECTED, 0, 0});
    layer.ClearModified();
    // Read after the arcs and their starting flags are in place, so that only the edit can move
    // it.
    const int64_t serial = layer.GetChangeSerial64();
    c.edit(layer);
    EXPECT_EQ(layer.GetChangeSerial64() != serial, c.changes);
    EXPECT_EQ(layer.IsModified(), FALSE);
  }
}
