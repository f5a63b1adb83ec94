// Unions carried through temporary fields, field maps and key pairing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/ops/UnionCarry.h"
#include "layer/edit/EditSteps.h"

namespace union_carry_test {

// Counts the temporary fields that a stash adds, known by the prefix "@@". Searching backwards
// from position 0 can match only at the start of the name, so a later "@@" does not count.
int UnionFieldCount(const KvtDb& t) {
  int n = 0;
  for (int f = 0; f < t.GetFieldCount(); ++f)
    if (t.GetFieldName(f) && std::u16string(t.GetFieldName(f)).rfind(u"@@", 0) == 0) ++n;
  return n;
}

// Keeps the order in which the layer lists the members, since the tests compare order as well as
// content.
std::vector<int> Members(const KvtLayer& L, int kind, int id) {
  HxArray<int> m;
  L.GetUnionMembers(kind, id, m);
  return std::vector<int>(m.GetData(), m.GetData() + m.GetSize());
}

}  // namespace union_carry_test

using union_carry_test::Members;
using union_carry_test::UnionFieldCount;

// Carries unions through the full cycle: stash them in fields of the source, duplicate the layer,
// then restore in the copy. The two deleted unions check that only live ones are carried, and that
// the copy numbers them 1 and 2.
TEST(UnionCarry, UnionsComeBackInTheCopyAndNoFieldStays) {
  KvtLayer L;
  LayerBuilder b(L);
  for (int i = 1; i <= 12; ++i) b.Pnt(i, 0);
  b.Union(KIND_PNT, {1, 2});
  const int u2 = b.Union(KIND_PNT, {4, 9, 12});
  b.Union(KIND_PNT, {3});
  L.SetUnionPilot(KIND_PNT, u2, 3, 1);  // element 12
  LayerEditSteps::DeleteUnion(L, KIND_PNT, 1);
  LayerEditSteps::DeleteUnion(L, KIND_PNT, 3);
  const int u5 = b.Union(KIND_PNT, {5, 6});
  ASSERT_GT(u5, 0);
  KvtDb* table = L.GetDb(KIND_PNT);
  // Stashing adds fields and restoring removes them, yet the table must end up unmodified, as it
  // was before.
  table->SetModified(FALSE);
  // The second run shows that the source keeps its unions and is ready for another stash.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    StashUnions(&L, KIND_PNT);
    ASSERT_EQ(UnionFieldCount(*table), 2);
    // The stash appends its two fields at the end of the table. Their names differ at most in the
    // first three characters; the common rest ties the pair together.
    const std::u16string m = table->GetFieldName(table->GetFieldCount() - 2);
    const std::u16string p = table->GetFieldName(table->GetFieldCount() - 1);
    EXPECT_EQ(m.substr(3), p.substr(3));
    // The copy must be made after the stash, because it brings the filled fields along, and the
    // restore reads the unions from them.
    std::unique_ptr<KvtLayer> copy(L.Dup(1));
    // Removing the copied unions first proves that those counted below were rebuilt from the
    // fields.
    LayerEditSteps::DeleteAllUnions(*copy, KIND_PNT);
    RestoreUnions(copy.get(), &L, KIND_PNT);
    EXPECT_EQ(UnionFieldCount(*table), 0);
    EXPECT_EQ(UnionFieldCount(*copy->GetDb(KIND_PNT)), 0);
    EXPECT_FALSE(table->IsModified());
    ASSERT_EQ(copy->CountUnions(KIND_PNT), 2);
    // Members come back in reverse order, 4, 9, 12 as 12, 9, 4, but the pilot is still element 12.
    EXPECT_EQ(Members(*copy, KIND_PNT, 1), (std::vector<int>{12, 9, 4}));
    EXPECT_EQ(LayerEditSteps::GetUnionPilot(*copy, KIND_PNT, 1, 0), 12);
    EXPECT_EQ(LayerEditSteps::GetUnionPilot(*copy, KIND_PNT, 1, 1), 0);
    EXPECT_EQ(Members(*copy, KIND_PNT, 2), (std::vector<int>{6, 5}));
  }
  // A table modified before the stash stays modified.
  table->SetModified(TRUE);
  StashUnions(&L, KIND_PNT);
  std::unique_ptr<KvtLayer> copy(L.Dup(1));
  // This copy still has its own unions when the restore runs; the count must stay 2 and not double
  // to 4.
  RestoreUnions(copy.get(), &L, KIND_PNT);
  EXPECT_TRUE(table->IsModified());
  EXPECT_EQ(copy->CountUnions(KIND_PNT), 2);
}

TEST(UnionCarry, FieldsLeftByAnEarlierRunAreCleaned) {
  KvtLayer L;
  LayerBuilder b(L);
  b.Pnt(0, 0);
  b.Pnt(1, 0);
  b.Union(KIND_PNT, {1, 2});
  StashUnions(&L, KIND_PNT);
  StashUnions(&L, KIND_PNT);  // the earlier run never restored
  // Without the cleaning, the second stash would bring the count to four.
  EXPECT_EQ(UnionFieldCount(*L.GetDb(KIND_PNT)), 2);
  // One layer may be both target and source; its union must then be neither lost nor doubled.
  RestoreUnions(&L, &L, KIND_PNT);
  EXPECT_EQ(UnionFieldCount(*L.GetDb(KIND_PNT)), 0);
  EXPECT_EQ(L.CountUnions(KIND_PNT), 1);
}

// All four kinds in one stash and restore: a kind with unions comes back in
// the copy, a kind without any passes through untouched (no fields, the
// table's modified flag as it was).
TEST(UnionCarry, AllKindsCarryTheirUnionsAndKindsWithoutPassUntouched) {
  KvtLayer L;
  LayerBuilder b(L);
  const int a1 = b.Arc({{0, 0}, {1, 0}});
  const int a2 = b.Arc({{1, 0}, {2, 0}});
  for (int i = 0; i < 3; ++i) b.Pnt(i, 1);
  b.Union(KIND_ARC, {a1, a2});
  KvtDb* arcs = L.GetDb(KIND_ARC);
  KvtDb* pnts = L.GetDb(KIND_PNT);
  // An ordinary field gives the point table something to lose, so the field counts below would
  // show a wrong removal as well as a leftover.
  AddEditField(pnts, 0, u"name");
  const int pointFields = pnts->GetFieldCount();
  pnts->SetModified(FALSE);
  StashAllUnions(&L);
  EXPECT_EQ(UnionFieldCount(*arcs), 2);
  EXPECT_EQ(UnionFieldCount(*pnts), 0);
  EXPECT_EQ(pnts->GetFieldCount(), pointFields);
  std::unique_ptr<KvtLayer> copy(L.Dup(1));
  // Only the arc unions are dropped, as the points have none; the restore has to bring this one
  // back.
  LayerEditSteps::DeleteAllUnions(*copy, KIND_ARC);
  RestoreAllUnions(copy.get(), &L);
  EXPECT_EQ(UnionFieldCount(*arcs), 0);
  EXPECT_EQ(UnionFieldCount(*copy->GetDb(KIND_ARC)), 0);
  ASSERT_EQ(copy->CountUnions(KIND_ARC), 1);
  EXPECT_EQ(Members(*copy, KIND_ARC, 1), (std::vector<int>{a2, a1}));
  EXPECT_EQ(copy->CountUnions(KIND_PNT), 0);
  EXPECT_EQ(copy->GetDb(KIND_PNT)->GetFieldCount(), pointFields);
  EXPECT_EQ(pnts->GetFieldCount(), pointFields);
  EXPECT_FALSE(pnts->IsModified());
}

TEST(UnionCarry, FieldMapIgnoresLetterCaseButExclusionIsExact) {
  KvtLayer A, B;
  KvtDb* a = A.GetDb(KIND_ARC);
  KvtDb* b = B.GetDb(KIND_ARC);
  AddEditField(a, 0, u"Name");
  AddEditField(a, 0, u"Code");
  AddEditField(a, 0, u"@hidden");
  AddEditField(b, 0, u"code");
  AddEditField(b, 0, u"NAME");
  AddEditField(b, 0, u"@hidden");
  std::vector<int> map;
  const std::set<std::u16string> excluded = {u"code"};
  MatchFieldIndexes(*a, *b, &excluded, map);
  // The map has one entry per field of a, holding the index of its partner in b or -1. Name finds
  // NAME at 1 and Code finds code at 0, since excluding "code" does not touch "Code". The field
  // starting with @ gets -1 although b has one of the same name.
  EXPECT_EQ(map, (std::vector<int>{1, 0, -1}));
  const std::set<std::u16string> exact = {u"Code"};
  MatchFieldIndexes(*a, *b, &exact, map);
  // Now the excluded name matches a's spelling exactly, so Code loses its partner.
  EXPECT_EQ(map, (std::vector<int>{1, -1, -1}));
}

TEST(UnionCarry, RecordsCompareThroughTheMapAndPairByKey) {
  KvtLayer A, B;
  LayerBuilder ba(A), bb(B);
  for (int i = 0; i < 3; ++i) ba.Pnt(i, 0), bb.Pnt(i, 0);
  KvtDb* a = A.GetDb(KIND_PNT);
  KvtDb* b = B.GetDb(KIND_PNT);
  const int ka = AddEditField(a, 0, u"key"), na = AddEditField(a, 0, u"note");
  const int kb = AddEditField(b, 0, u"key");
  a->SetText(ka, 1, u"x");
  a->SetText(na, 1, u"only here");
  b->SetText(kb, 1, u"x");
  b->SetText(kb, 3, u"x");  // the higher record wins
  b->SetText(kb, 2, u"y");
  std::vector<int> map;
  MatchFieldIndexes(*a, *b, nullptr, map);
  // The note of record 1 has no partner field in B, so it takes no part and the equal keys decide.
  EXPECT_EQ(CompareMappedRecords(1, *a, 1, *b, map), 0);
  EXPECT_NE(CompareMappedRecords(1, *a, 2, *b, map), 0);
  std::map<int, int> pairs;
  // Record 1 of A has the key x, which records 1 and 3 of B share, so it is paired with 3. A key
  // field that is not there makes the call return 0.
  EXPECT_EQ(MatchRecordsByKey(A, B, KIND_PNT, u"key", pairs), 1);
  EXPECT_EQ(pairs[1], 3);
  EXPECT_EQ(MatchRecordsByKey(A, B, KIND_PNT, u"missing", pairs), 0);
}

// A node is reported when the arcs meeting there carry more than one distinct tuple of the chosen
// columns. At the centre the tuples are (A, 2), (A, 2) and (A, 4): the road alone is the same
// everywhere, while road and lanes together give two.
TEST(FindAttrBreakNodes, ThreeArcsAtANodeWithOneAndTwoColumns) {
  KvtLayer L;
  LayerBuilder b(L);
  const int a1 = b.Arc({{-1, 0}, {0, 0}});
  const int a2 = b.Arc({{0, 0}, {1, 0}});
  const int a3 = b.Arc({{0, 0}, {0, 1}});
  KvtDb* db = L.GetDb(KIND_ARC);
  const int road = AddEditField(db, 0, u"road"), lanes = AddEditField(db, 0, u"lanes");
  for (int id : {a1, a2, a3}) db->SetText(road, id, u"A");
  db->SetText(lanes, a1, u"2");
  db->SetText(lanes, a2, u"2");
  db->SetText(lanes, a3, u"4");
  std::vector<int> out;
  EXPECT_EQ(FindAttrBreakNodes(L, {road}, 0, out), 0);
  EXPECT_EQ(FindAttrBreakNodes(L, {road, lanes}, 0, out), 1);
  // The first arc ends at the centre, so its N2 is the shared node; the outer nodes have one arc
  // each and can never differ.
  const int centre = L.GetArc(a1)->N2;
  EXPECT_EQ(out, (std::vector<int>{centre}));
  // Only the arcs starting at the centre: a2 and a3 still differ; only the ending one: a single tuple.
  out.clear();
  EXPECT_EQ(FindAttrBreakNodes(L, {road, lanes}, kBreakStartingArcs, out), 1);
  out.clear();
  // Only the first arc ends at the centre, and one tuple has nothing to differ from.
  EXPECT_EQ(FindAttrBreakNodes(L, {road, lanes}, kBreakEndingArcs, out), 0);
  // Both direction bits leave no arc; no column gives every arc the empty
  // tuple; a column out of range adds an empty text to every tuple.
  EXPECT_EQ(FindAttrBreakNodes(L, {road, lanes}, kBreakEndingArcs | kBreakStartingArcs, out), 0);
  EXPECT_EQ(FindAttrBreakNodes(L, {}, 0, out), 0);
  // Both bad columns add the same empty text to each tuple, so (A, empty, empty) is equal for all
  // three arcs.
  EXPECT_EQ(FindAttrBreakNodes(L, {road, 99, -1}, 0, out), 0);
  // Found nodes are appended to what the list holds; the answer is its size.
  out = {77};
  // The bad column does not hide the difference in lanes, so the centre joins the 77 already held
  // and the answer is 2, not 1.
  EXPECT_EQ(FindAttrBreakNodes(L, {99, lanes}, 0, out), 2);
  EXPECT_EQ(out, (std::vector<int>{77, centre}));
}
