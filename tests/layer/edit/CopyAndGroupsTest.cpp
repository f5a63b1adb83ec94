// Copies between layers and unions made from attribute groups.
#include <gtest/gtest.h>

#include <list>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/SplineFitMap.h"
#include "util/HxProgress.h"
#include "layer/edit/UnionsByKey.h"
#include "layer/edit/EditSteps.h"

namespace {

// The members come back in stored order, so a comparison with a literal list checks the order as
// well as the set.
std::vector<int> MembersOf(const KvtLayer& L, int kind, int id) {
  HxArray<int> m;
  L.GetUnionMembers(kind, id, m);
  return std::vector<int>(m.GetData(), m.GetData() + m.GetSize());
}

HxArray<int> Fields(std::initializer_list<int> ids) {
  HxArray<int> a;
  for (int i : ids) a.Add(i);
  return a;
}

// Asks to stop from its `stopAt`-th step on.
class StopAtStep : public HxProgress {
public:
  explicit StopAtStep(int stopAt) : m_stopAt(stopAt) {}
  // The count goes up before the test, so a stopAt of 5 lets four calls through and answers 1 on
  // the fifth and later ones. IsCancelled reads the same count without raising it, so polling it
  // never brings the stop nearer.
  int Step(int, int) override { return ++m_steps >= m_stopAt ? 1 : 0; }
  int IsCancelled() override { return m_steps >= m_stopAt ? 1 : 0; }

private:
  int m_stopAt;
  int m_steps = 0;
};

}  // namespace

// Fields are paired by name without regard to case: source "B" fills target "b". Source "A" has no
// partner and is dropped, and target "C" has none either, so the copy takes that text from row 0.
TEST(LayerCopyFrom, ArcValuesTravelByFieldNameAndTheShapeRecordIsReKeyed) {
  KvtLayer source, target;
  KvtDb* s = source.GetDb(KIND_ARC);
  const int a = AddEditField(s, 0, u"A");
  const int b = AddEditField(s, 0, u"B");
  KvtDb* t = target.GetDb(KIND_ARC);
  const int tb = AddEditField(t, 0, u"b");
  const int tc = AddEditField(t, 0, u"C");
  t->SetText(tc, 0, u"blank");
  source.GetDb(KIND_NODE)->AddFieldNamed(0, u"Tag", 0, 20);
  target.GetDb(KIND_NODE)->AddFieldNamed(0, u"Tag", 0, 20);
  // This arc takes number 1 in the target, so the copy becomes arc 2 while its source is arc 1.
  // Only with differing numbers can the test tell a re-keyed shape record from one that kept its
  // old id.
  LayerBuilder(target).Arc({_FPOINT(0, 0, 0), _FPOINT(1, 0, 0)});
  const int arc = LayerBuilder(source).Arc({_FPOINT(0, 0, 0), _FPOINT(5, 5, 0), _FPOINT(10, 0, 0)});
  s->SetText(a, arc, u"alpha");
  s->SetText(b, arc, u"beta");
  source.GetDb(KIND_NODE)->SetText(0, source.GetArc(arc)->N2, u"end");
  ASSERT_EQ(source.GetSplineFits()->SetShape(arc, {_FPOINT(0, 0, 0), _FPOINT(2, 3, 0), _FPOINT(7, 3, 0), _FPOINT(10, 0, 0)},
                                             1, 0),
            1);
  // Both ends of the id range are refused: 0 is no arc, and arc + 1 lies past the source's single
  // arc.
  EXPECT_EQ(target.CopyArcFrom(&source, 0), 0);
  EXPECT_EQ(target.CopyArcFrom(&source, arc + 1), 0);
  const int copy = target.CopyArcFrom(&source, arc);
  ASSERT_EQ(copy, 2);
  EXPECT_EQ(t->GetTextString(tb, copy), u"beta");
  EXPECT_EQ(t->GetTextString(tc, copy), u"blank");
  EXPECT_EQ(target.GetDb(KIND_NODE)->GetTextString(0, target.GetArc(copy)->N2), u"end");
  const SplineFit* fit = target.GetSplineFits()->Lookup(copy);
  ASSERT_NE(fit, nullptr);
  EXPECT_EQ(fit->arc, copy);
  // Only the arc number in the record changes; its stamp is carried over as it was.
  EXPECT_EQ(fit->TM, source.GetSplineFits()->Lookup(arc)->TM);
  EXPECT_EQ(LayerEditFault(target), "");
}

TEST(LayerCopyFrom, PointsAndNodeValuesRefuseDeadSources) {
  KvtLayer source, target;
  source.GetDb(KIND_PNT)->AddFieldNamed(0, u"Name", 0, 20);
  target.GetDb(KIND_PNT)->AddFieldNamed(0, u"NAME", 0, 20);
  LayerBuilder b(source);
  const int p = b.Pnt(3, 4);
  source.GetDb(KIND_PNT)->SetText(0, p, u"well");
  const int copy = LayerEditSteps::CopyPntFrom(target, &source, p);
  ASSERT_EQ(copy, 1);
  EXPECT_EQ(target.GetPnt(copy)->GetP().x, 3);
  EXPECT_EQ(target.GetDb(KIND_PNT)->GetTextString(0, copy), u"well");
  // The id is still inside the table after the deletion, so the refusal below depends on the
  // element being dead, not on a range check.
  source.DeletePnt(p);
  EXPECT_EQ(LayerEditSteps::CopyPntFrom(target, &source, p), 0);
  // Neither layer has a node here, so node 1 is missing on both sides and nothing is written.
  EXPECT_EQ(LayerEditSteps::CopyNodeAttrFrom(target, 1, &source, 1), 0);
}

TEST(LayerUnionsByKey, ChainsOfOneKeyWithAndWithoutLoneElements) {
  for (int onlyGroups : {1, 0}) {
    KvtLayer L;
    KvtDb* t = L.GetDb(KIND_ARC);
    t->AddFieldNamed(0, u"Key", 0, 20);
    LayerBuilder b(L);
    const int a1 = b.Arc({_FPOINT(0, 0, 0), _FPOINT(10, 0, 0)});
    const int a2 = b.Arc({_FPOINT(10, 0, 0), _FPOINT(20, 0, 0)});
    const int lone = b.Arc({_FPOINT(50, 0, 0), _FPOINT(60, 0, 0)});
    for (int id : {a1, a2, lone}) t->SetText(0, id, u"A");
    // All three arcs carry the key "A", but with 0x100 added to the kind they are also split by
    // connection. a1 and a2 meet at (10, 0) and form a chain, while the third arc touches neither.
    // The -1 stands for no weight field.
    ASSERT_EQ(BuildUnionsByKey(L, KIND_ARC | 0x100, Fields({0}), onlyGroups, {}, 0, -1, nullptr), 1);
    ASSERT_EQ(L.CountUnions(KIND_ARC), onlyGroups ? 1 : 2);
    // Chains start at the highest position of their component.
    EXPECT_EQ(onlyGroups ? MembersOf(L, KIND_ARC, 1) : MembersOf(L, KIND_ARC, 2), (std::vector<int>{a2, a1}));
    // The lone arc's union comes before the chain, which is why the chain is union 2 in this case
    // and union 1 when lone elements are skipped.
    if (!onlyGroups) EXPECT_EQ(MembersOf(L, KIND_ARC, 1), std::vector<int>{lone});
  }
}

// Joined without a separator, "ab" + "c" and "a" + "bc" would both read "abc", and p1 would fall
// in with p2 and p3. Kept apart, p1 is alone under its key, as is p4 with two empty texts, and
// lone elements get no union here.
TEST(LayerUnionsByKey, KeySeparatorKeepsJoinedTextsApartAndOldUnionsGo) {
  KvtLayer L;
  KvtDb* t = L.GetDb(KIND_PNT);
  t->AddFieldNamed(0, u"F1", 0, 20);
  t->AddFieldNamed(0, u"F2", 0, 20);
  LayerBuilder b(L);
  const int p1 = b.Pnt(0, 0), p2 = b.Pnt(1, 0), p3 = b.Pnt(2, 0), p4 = b.Pnt(3, 0);
  // These two unions must be gone after the build. If they were kept, the count below would be 3
  // instead of 1.
  b.Union(KIND_PNT, {p1});
  b.Union(KIND_PNT, {p2, p3});
  t->SetText(0, p1, u"ab");
  t->SetText(1, p1, u"c");
  t->SetText(0, p2, u"a");
  t->SetText(1, p2, u"bc");
  t->SetText(0, p3, u"a");
  t->SetText(1, p3, u"bc");
  ASSERT_EQ(BuildUnionsByKey(L, KIND_PNT, Fields({0, 1}), 1, {}, 0, -1, nullptr), 1);
  EXPECT_EQ(L.CountUnions(KIND_PNT), 1);
  EXPECT_EQ(MembersOf(L, KIND_PNT, 1), (std::vector<int>{p2, p3}));
  // Empty keys everywhere make one group.
  KvtLayer E;
  E.GetDb(KIND_PNT)->AddFieldNamed(0, u"F", 0, 20);
  LayerBuilder e(E);
  for (int i = 0; i < 3; ++i) e.Pnt(i, 0);
  ASSERT_EQ(BuildUnionsByKey(E, KIND_PNT, Fields({0}), 1, {}, 0, -1, nullptr), 1);
  EXPECT_EQ(MembersOf(E, KIND_PNT, 1), (std::vector<int>{1, 2, 3}));
  (void)p4;
}

// Both arcs start with the value 100 and share one key. Mode 0 halves it to 50 and 50. Mode 1
// finds all weights zero and goes by arc length, 1 and 3: 100 * 1 / 4 = 25 and 100 * 3 / 4 = 75.
// Mode 2 leaves both at 100 when there are no weights to go by.
TEST(LayerUnionsByKey, ValuesSpreadByLengthOrStayWithoutWeights) {
  struct Case {
    int mode;
    double first, second;
  } cases[] = {{0, 50, 50}, {1, 25, 75}, {2, 100, 100}};
  for (const Case& c : cases) {
    KvtLayer L;
    KvtDb* t = L.GetDb(KIND_ARC);
    t->AddFieldNamed(0, u"Key", 0, 20);
    const int value = AddEditField(t, 4, u"Value");
    const int weight = AddEditField(t, 4, u"Weight");
    LayerBuilder b(L);
    const int a1 = b.Arc({_FPOINT(0, 0, 0), _FPOINT(1, 0, 0)});
    const int a2 = b.Arc({_FPOINT(1, 0, 0), _FPOINT(4, 0, 0)});
    for (int id : {a1, a2}) {
      t->SetText(0, id, u"K");
      t->SetDouble(value, id, 100);
      t->SetDouble(weight, id, 0);
    }
    ASSERT_EQ(BuildUnionsByKey(L, KIND_ARC, Fields({0}), 1, Fields({value}), c.mode, weight, nullptr), 1);
    EXPECT_DOUBLE_EQ(t->GetDouble(value, a1, 0), c.first) << c.mode;
    EXPECT_DOUBLE_EQ(t->GetDouble(value, a2, 0), c.second) << c.mode;
  }
}

TEST(LayerUnionsByKey, AStopInTheGroupPassLeavesTheOldUnions) {
  KvtLayer L;
  KvtDb* t = L.GetDb(KIND_PNT);
  t->AddFieldNamed(0, u"Key", 0, 20);
  LayerBuilder b(L);
  for (int i = 0; i < 200; ++i) {
    const int p = b.Pnt(i, 0);
    // Key "0" goes to 20 points and key "1" to 180, so a finished build could never yield a union
    // of just 1, 2 and 3. Finding that union afterwards proves the old one was not replaced.
    t->SetText(0, p, (i % 100) < 10 ? u"0" : u"1");
  }
  b.Union(KIND_PNT, {1, 2, 3});
  // The key pass reports at positions 1, 65, 129 and 193; the group pass at its first group.
  StopAtStep stop(5);
  EXPECT_EQ(BuildUnionsByKey(L, KIND_PNT, Fields({0}), 1, {}, 0, -1, &stop), 0);
  EXPECT_EQ(L.CountUnions(KIND_PNT), 1);
  EXPECT_EQ(MembersOf(L, KIND_PNT, 1), (std::vector<int>{1, 2, 3}));
  // An empty list of key fields is refused with 0.
  EXPECT_EQ(BuildUnionsByKey(L, KIND_PNT, HxArray<int>(), 1, {}, 0, -1, nullptr), 0);
}

TEST(LayerUnionsByKey, PolygonsSplitIntoSetsSharingBoundaryArcs) {
  KvtLayer L;
  LayerBuilder b(L);
  const int shared = b.Arc({_FPOINT(0, 0, 0), _FPOINT(0, 10, 0)});
  const int west = b.Arc({_FPOINT(0, 10, 0), _FPOINT(-10, 5, 0), _FPOINT(0, 0, 0)});
  const int east = b.Arc({_FPOINT(0, 10, 0), _FPOINT(10, 5, 0), _FPOINT(0, 0, 0)});
  const int far = b.Arc(SquareRing(100, 0, 10));
  const int p1 = b.Pol({shared, west});
  // The two polygons use the shared arc with opposite signs, so adjacency has to compare arc
  // numbers without their sign.
  const int p2 = b.Pol({-east, -shared});
  const int p3 = b.Pol({far});
  std::vector<int> ids{p1, p2, p3};
  std::list<std::vector<int>> sets;
  // The sets come out from the highest id down: p3 has no neighbour and stands alone, then p2
  // brings in p1 through the shared arc. Each id placed in a set is overwritten with 0, so a
  // caller that still needs the list must keep its own copy.
  EXPECT_EQ(SplitPolygonGroupByAdjacency(L, ids, sets), 2);
  EXPECT_EQ(sets.front(), std::vector<int>{p3});
  EXPECT_EQ(sets.back(), (std::vector<int>{p2, p1}));
  EXPECT_EQ(ids, (std::vector<int>{0, 0, 0}));
}
