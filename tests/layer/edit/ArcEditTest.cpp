// Splitting, joining, merging and moving arcs and nodes.
#include <gtest/gtest.h>

#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/edit/EditSteps.h"

namespace {

// Builds n vertices 10 apart in x, all at height y with z 0, so a vertex index times 10 gives its
// x: Line(4) runs 0, 10, 20, 30. The expected lists below rely on this spacing.
std::vector<_FPOINT> Line(int n, double y = 0) {
  std::vector<_FPOINT> v;
  for (int i = 0; i < n; ++i) v.emplace_back(i * 10.0, y, 0);
  return v;
}

// Reads the x values in vertex order, which shows both the shape and the direction of an arc. A
// deleted or unknown arc gives an empty list, so a comparison fails cleanly instead of reading
// through a null pointer.
std::vector<double> Xs(const KvtLayer& L, int arc) {
  const _ARC* a = L.GetArc(arc);
  std::vector<double> x;
  for (int i = 0; a && i < a->nAP; ++i) x.push_back(a->AP[i].x);
  return x;
}

// The entries are signed arc numbers: plus for an arc that starts at the node, minus for one that
// ends there. A closed arc therefore appears twice. A node that no longer exists gives an empty
// list.
std::vector<int> ListOf(const KvtLayer& L, int node) {
  const _NODE* n = L.GetNode(node);
  return n ? std::vector<int>(n->A, n->A + n->nA) : std::vector<int>{};
}

}  // namespace

// With a null point the split is at the vertex itself; with a point it is on the segment that
// starts at the vertex. Option 8 lets the point coincide with an inner vertex, but the arc's own
// ends stay refused even then, because a piece would be left without a segment.
TEST(LayerArcEdit, SplitRefusesEndVerticesAndPointsOnVerticesWithoutOption8) {
  KvtLayer L;
  const int a = LayerBuilder(L).Arc(Line(4));
  const _FPOINT onVertex(10, 0, 0), onStart(0, 0, 0);
  struct Case {
    int vertex;
    const _FPOINT* p;
    int options;
    int splits;
  } cases[] = {
      {0, nullptr, 0, 0},     {3, nullptr, 0, 0},  {1, &onVertex, 0, 0}, {0, &onVertex, 0, 0},
      {0, &onStart, 8, 0},    {2, nullptr, 8, 1},  {1, &onVertex, 8, 1},
  };
  // A successful split changes the arc, so each case works on a fresh layer. The structure check
  // also runs after a refusal, which must leave the layer consistent. A result above 0 is the
  // number of the node at the split.
  for (const Case& c : cases) {
    KvtLayer copy;
    const int arc = LayerBuilder(copy).Arc(Line(4));
    EXPECT_EQ(copy.SplitArc(arc, c.vertex, c.p, nullptr, c.options) > 0, c.splits == 1)
        << c.vertex << " " << c.options;
    EXPECT_EQ(LayerEditFault(copy), "");
  }
  // The layer holds one arc, so a + 1 names none and the split returns 0.
  EXPECT_EQ(L.SplitArc(a + 1, 1, nullptr, nullptr, 0), 0);
}

TEST(LayerArcEdit, SplitAtAVertexSharesItThroughANewNode) {
  KvtLayer L;
  const int old = LayerBuilder(L).Arc(Line(5));
  int added = 0;
  // The old number stays with the first part, and the second part gets a new number, returned
  // through added. Vertex 2 of 0, 10, 20, 30, 40 goes into both parts, so 5 vertices become 3 + 3.
  const int node = L.SplitArc(old, 2, nullptr, &added, 1);
  ASSERT_GT(node, 0);
  EXPECT_EQ(Xs(L, old), (std::vector<double>{0, 10, 20}));
  EXPECT_EQ(Xs(L, added), (std::vector<double>{20, 30, 40}));
  EXPECT_EQ(L.GetNode(node)->P.x, 20);
  // The kept part ends at the new node, hence the minus, and the added part starts there.
  EXPECT_EQ(ListOf(L, node), (std::vector<int>{-old, added}));
  EXPECT_EQ(LayerEditFault(L), "");
}

// Option 2 takes the z of the given point (3). Without it the split point inherits the z of the
// vertex that starts the segment, here 7 from vertex 1. The x and y come from the point in both
// cases.
TEST(LayerArcEdit, SplitAtAPointOnASegmentKeepsTheVertexZUnlessAsked) {
  for (int options : {0, 2}) {
    KvtLayer L;
    std::vector<_FPOINT> v = Line(3);
    v[1].z = 7;
    const int old = LayerBuilder(L).Arc(v);
    const _FPOINT p(15, 0, 3);
    int added = 0;
    // Vertex 1 is at x 10 and the point at 15 lies on the segment from 10 to 20. Both parts
    // receive the point as an extra vertex: 0, 10, 15 and 15, 20.
    ASSERT_GT(L.SplitArc(old, 1, &p, &added, options), 0);
    EXPECT_EQ(Xs(L, old), (std::vector<double>{0, 10, 15}));
    EXPECT_EQ(Xs(L, added), (std::vector<double>{15, 20}));
    EXPECT_EQ(L.GetArc(added)->AP[0].z, options ? 3 : 7);
    EXPECT_EQ(LayerEditFault(L), "");
  }
}

TEST(LayerArcEdit, LabelPointOnTheMovedPartGoesWithIt) {
  KvtLayer L;
  const int old = LayerBuilder(L).Arc(Line(5));
  L.GetArc(old)->CP = _FPOINT(35, 0, 4);  // on segment 3
  int added = 0;
  ASSERT_GT(L.SplitArc(old, 2, nullptr, &added, 0), 0);
  // The z counts segments from 1, with 0 for no label point. Segment 3 of the whole arc is segment
  // 1 of the part that begins at vertex 2, so the stored 4 becomes 2, while x stays at 35. The old
  // arc must drop its label point, or it would refer to a segment it no longer has.
  EXPECT_EQ(L.GetArc(added)->CP.z, 2);
  EXPECT_EQ(L.GetArc(added)->CP.x, 35);
  EXPECT_EQ(L.GetArc(old)->CP.z, 0);
}

TEST(LayerArcEdit, SplittingAClosedArcChangesOnlyItsEndEntry) {
  KvtLayer L;
  const int loop = LayerBuilder(L).Arc(SquareRing(0, 0, 10));
  const int at = L.GetArc(loop)->N1;
  int added = 0;
  ASSERT_GT(L.SplitArc(loop, 2, nullptr, &added, 0), 0);
  // Before the split the node lists loop and -loop. The start still belongs to the old arc, but
  // the end now belongs to the added one, so just the minus entry is replaced, in its old place.
  EXPECT_EQ(ListOf(L, at), (std::vector<int>{loop, -added}));
  EXPECT_EQ(LayerEditFault(L), "");
}

TEST(LayerArcEdit, SplitWithOption4EntersTheNewArcIntoBothBoundaries) {
  KvtLayer L;
  LayerBuilder b(L);
  const int cut = b.Arc({_FPOINT(0, 0, 0), _FPOINT(5, 5, 0), _FPOINT(10, 10, 0)});
  const int lower = b.Arc({_FPOINT(10, 10, 0), _FPOINT(10, 0, 0), _FPOINT(0, 0, 0)});
  const int upper = b.Arc({_FPOINT(10, 10, 0), _FPOINT(0, 10, 0), _FPOINT(0, 0, 0)});
  // The two boundaries pass through the shared arc in opposite directions, so the new arc has to
  // be entered in both with a different sign and on a different side of the old entry.
  const int p1 = b.Pol({cut, lower});
  const int p2 = b.Pol({-upper, -cut});
  RecordingLayerServices log;
  AttachStandInProject(L);
  // The new arc keeps the old one's sides and flags (no side update: option 1 is off).
  L.GetArc(cut)->RA = p1, L.GetArc(cut)->LA = p2;
  // A further bit beside the selection shows that the flags are copied as a whole, not just the
  // selected state.
  L.GetArc(cut)->Flag = ELEM_SELECTED | 0x40;
  int added = 0;
  const int node = L.SplitArc(cut, 1, nullptr, &added, 4);
  ASSERT_GT(node, 0);
  EXPECT_EQ(L.GetArc(added)->RA, p1);
  EXPECT_EQ(L.GetArc(added)->LA, p2);
  EXPECT_EQ(L.GetArc(added)->Flag, ELEM_SELECTED | 0x40);
  EXPECT_EQ(L.GetArc(cut)->RA, p1);
  EXPECT_EQ(L.GetArc(cut)->LA, p2);
  const _POL* a = L.GetPol(p1);
  const _POL* c = L.GetPol(p2);
  // Going forward from (0, 0), the old arc now reaches (5, 5) and the added one goes on to (10,
  // 10), so added follows cut. The other boundary runs backwards from (10, 10) and meets the added
  // part first, so -added comes before -cut.
  EXPECT_EQ(std::vector<int>(a->PBA, a->PBA + a->nPBA), (std::vector<int>{cut, added, lower}));
  EXPECT_EQ(std::vector<int>(c->PBA, c->PBA + c->nPBA), (std::vector<int>{-upper, -added, -cut}));
  // The order is part of the check: the shortened arc, the new node, the new arc, the far node
  // whose entry passed to the new arc, then both polygons. A missing, extra or reordered call
  // fails the comparison.
  const std::vector<RecordedHook> expected = {{"arc", cut},     {"add-node", node}, {"add-arc", added},
                                              {"node", L.GetArc(added)->N2}, {"pol", p1}, {"pol", p2}};
  EXPECT_EQ(log.calls, expected);
  EXPECT_EQ(LayerEditFault(L), "");
}

TEST(LayerArcEdit, JoinKeepsTheFirstArcsDirectionWhateverTheSecondsIs) {
  // K and R meet at (10, 0); each may run either way.
  const _FPOINT a(0, 0, 0), m(10, 0, 0), z(20, 0, 0);
  struct Case {
    std::vector<_FPOINT> k, r;
    std::vector<double> joined;
  } cases[] = {
      {{a, m}, {m, z}, {0, 10, 20}},
      {{a, m}, {z, m}, {0, 10, 20}},
      {{m, a}, {m, z}, {20, 10, 0}},
      {{m, a}, {z, m}, {20, 10, 0}},
  };
  // The first arc keeps its number and direction, and the second is turned or put in front as
  // needed. In the third case the first arc runs 10 to 0, so the second must come before it,
  // reversed: 20, 10, 0.
  for (const Case& c : cases) {
    KvtLayer L;
    LayerBuilder b(L);
    const int k = b.Arc(c.k);
    const int r = b.Arc(c.r);
    // The shared node is at x 10, which is the start or the end of the first arc depending on the
    // case.
    const int node = c.k.front().x == 10 ? L.GetArc(k)->N1 : L.GetArc(k)->N2;
    ASSERT_EQ(LayerEditSteps::JoinArcs(L, node, 2, 0, nullptr, nullptr), k);
    EXPECT_EQ(Xs(L, k), c.joined);
    EXPECT_EQ(L.GetArc(r), nullptr);
    EXPECT_EQ(L.GetNode(node), nullptr);
    EXPECT_EQ(LayerEditFault(L), "");
  }
}

TEST(LayerArcEdit, JoinRefusesAClosedArcsNodeAndFollowsTheAttributeLevels) {
  KvtLayer loopLayer;
  const int loop = LayerBuilder(loopLayer).Arc(SquareRing(0, 0, 10));
  // The node has two entries, but both belong to the same arc, so there is no second arc to
  // absorb. Level 2 is used so that attributes cannot be the reason for the refusal.
  EXPECT_EQ(LayerEditSteps::JoinArcs(loopLayer, loopLayer.GetArc(loop)->N1, 2, 0, nullptr, nullptr), 0);

  // Level 0 refuses when the node carries a value but accepts differing arcs. Level 1 ignores the
  // node's value and refuses when the arcs differ. Level 2 looks at neither.
  struct Case {
    int level;
    bool nodeValue, arcsDiffer;
    bool joins;
  } cases[] = {{0, true, false, false}, {0, false, false, true}, {1, true, false, true},
               {1, false, true, false}, {2, true, true, true}};
  for (const Case& c : cases) {
    KvtLayer L;
    ASSERT_GE(L.GetDb(KIND_NODE)->AddFieldNamed(0, u"Tag", 0, 20), 0);
    ASSERT_GE(L.GetDb(KIND_ARC)->AddFieldNamed(0, u"Road", 0, 20), 0);
    LayerBuilder b(L);
    const int k = b.Arc({_FPOINT(0, 0, 0), _FPOINT(10, 0, 0)});
    b.Arc({_FPOINT(10, 0, 0), _FPOINT(20, 0, 0)});
    const int node = L.GetArc(k)->N2;
    if (c.nodeValue) L.GetDb(KIND_NODE)->SetText(0, node, u"signal");
    // One arc gets the text and the other stays empty, which is enough to make the records differ.
    if (c.arcsDiffer) L.GetDb(KIND_ARC)->SetText(0, k, u"A1");
    EXPECT_EQ(LayerEditSteps::JoinArcs(L, node, c.level, 0, nullptr, nullptr) == k, c.joins) << c.level;
  }
}

TEST(LayerArcEdit, JoinedTextsAndIdHistory) {
  // The joined text always gets the separator, so an empty absorbed text leaves "Main " with a
  // trailing space. The history puts a space between two filled sides but none when one is empty,
  // so "" and "2" give "2".
  struct Case {
    const char16_t *keptText, *absorbedText, *keptHistory, *absorbedHistory;
    const char16_t *text, *history;
  } cases[] = {
      {u"Main", u"Road", u"1", u"2", u"Main Road", u"1 2"},
      {u"Main", u"", u"", u"2", u"Main ", u"2"},
      {u"Main", u"Road", u"1", u"", u"Main Road", u"1"},
  };
  for (const Case& c : cases) {
    KvtLayer L;
    KvtDb* t = L.GetDb(KIND_ARC);
    const int name = AddEditField(t, 0, u"Name");
    const int history = AddEditField(t, 0, u"@@ID履歴");
    LayerBuilder b(L);
    const int k = b.Arc({_FPOINT(0, 0, 0), _FPOINT(10, 0, 0)});
    const int r = b.Arc({_FPOINT(10, 0, 0), _FPOINT(20, 0, 0)});
    t->SetText(name, k, c.keptText);
    t->SetText(name, r, c.absorbedText);
    t->SetText(history, k, c.keptHistory);
    t->SetText(history, r, c.absorbedHistory);
    // Just the name field is listed for joining. The history field is not, and its merged value
    // shows that the join finds it by its own name.
    const std::vector<int> texts{name};
    ASSERT_EQ(LayerEditSteps::JoinArcs(L, L.GetArc(k)->N2, 2, 0, nullptr, &texts), k);
    EXPECT_EQ(t->GetTextString(name, k), c.text);
    EXPECT_EQ(t->GetTextString(history, k), c.history);
  }
}

TEST(LayerArcEdit, JoinUsesTheLayersSeparatorKey) {
  KvtLayer L;
  KvtDb* t = L.GetDb(KIND_ARC);
  const int name = AddEditField(t, 0, u"Name");
  // Without this key the parts are separated by a space, as in the test above.
  L.SetKey(u"アーク連結文字セパレーター", u"/");
  LayerBuilder b(L);
  const int k = b.Arc({_FPOINT(0, 0, 0), _FPOINT(10, 0, 0)});
  const int r = b.Arc({_FPOINT(10, 0, 0), _FPOINT(20, 0, 0)});
  t->SetText(name, k, u"a");
  t->SetText(name, r, u"b");
  const std::vector<int> texts{name};
  ASSERT_EQ(LayerEditSteps::JoinArcs(L, L.GetArc(k)->N2, 2, 0, nullptr, &texts), k);
  EXPECT_EQ(t->GetTextString(name, k), u"a/b");
}

TEST(LayerArcEdit, MergingTheEndsOfATwoVertexArcDeletesIt) {
  KvtLayer L;
  LayerBuilder b(L);
  const int shortArc = b.Arc({_FPOINT(0, 0, 0), _FPOINT(1, 0, 0)});
  const int left = b.Arc({_FPOINT(-10, 0, 0), _FPOINT(0, 0, 0)});
  const int right = b.Arc({_FPOINT(1, 0, 0), _FPOINT(10, 0, 0)});
  const int keep = L.GetArc(shortArc)->N1, drop = L.GetArc(shortArc)->N2;
  // A node cannot be merged with itself. The call returns -1 and leaves the layer as it was, so
  // the real merge below still finds both nodes.
  EXPECT_EQ(L.MergeNodes(keep, keep, 0, 0), -1);
  EXPECT_EQ(L.MergeNodes(keep, drop, 0, 0), 0);
  EXPECT_EQ(L.GetArc(shortArc), nullptr);
  // Both ends of the short arc fall on the kept node, so it disappears with its entries. The right
  // arc moves over from the dropped node, and its first vertex is pulled from x 1 to 0 to stay on
  // its node.
  EXPECT_EQ(ListOf(L, keep), (std::vector<int>{-left, right}));
  EXPECT_EQ(L.GetArc(right)->AP[0].x, 0);
  EXPECT_EQ(LayerEditFault(L), "");
  // The dropped node went with the first merge, so repeating the call is refused.
  EXPECT_EQ(L.MergeNodes(keep, drop, 0, 0), -1);
}

TEST(LayerArcEdit, MoveNodeComparesZOnlyUnderOption4) {
  KvtLayer L;
  const int arc = LayerBuilder(L).Arc(Line(2));
  const int node = L.GetArc(arc)->N1;
  // The target differs in z alone, so without option 4 it counts as the same place and nothing is
  // written.
  EXPECT_EQ(LayerEditSteps::MoveNode(L, node, _FPOINT(0, 0, 5), 0), 0);
  EXPECT_EQ(LayerEditSteps::MoveNode(L, node, _FPOINT(0, 0, 5), 4), 1);
  EXPECT_EQ(L.GetArc(arc)->AP[0].z, 5);
  // The y change makes this a real move, but without option 4 the z of 9 is not taken over: the
  // node keeps the 5 set before.
  EXPECT_EQ(LayerEditSteps::MoveNode(L, node, _FPOINT(1e-13, 2, 9), 0), 1);
  EXPECT_EQ(L.GetNode(node)->P.z, 5);
  EXPECT_EQ(L.GetArc(arc)->AP[0].y, 2);
  EXPECT_EQ(LayerEditFault(L), "");
}

TEST(LayerArcEdit, MovingAnArcOffASharedNodeGivesItANodeWithACopiedRecord) {
  KvtLayer L;
  KvtDb* nodes = L.GetDb(KIND_NODE);
  ASSERT_GE(nodes->AddFieldNamed(0, u"Tag", 0, 20), 0);
  LayerBuilder b(L);
  const int moved = b.Arc({_FPOINT(0, 0, 0), _FPOINT(10, 0, 0)});
  const int stays = b.Arc({_FPOINT(0, 0, 0), _FPOINT(0, 10, 0)});
  const int shared = L.GetArc(moved)->N1;
  nodes->SetText(0, shared, u"junction");
  // The other arc still needs the shared node, so that node stays and the moved arc gets a new one
  // at y -5. The new node's record is a copy, or the "junction" text would be lost for the moved
  // end.
  ASSERT_EQ(L.MoveArc(moved, 0, -5), 1);
  EXPECT_EQ(L.GetArc(stays)->N1, shared);
  EXPECT_EQ(ListOf(L, shared), std::vector<int>{stays});
  const int fresh = L.GetArc(moved)->N1;
  EXPECT_NE(fresh, shared);
  EXPECT_EQ(L.GetNode(fresh)->P.y, -5);
  EXPECT_EQ(nodes->GetTextString(0, fresh), u"junction");
  EXPECT_EQ(LayerEditFault(L), "");
  // A closed arc on a node of its own moves the node.
  const int loop = b.Arc(SquareRing(50, 50, 10));
  const int at = L.GetArc(loop)->N1;
  ASSERT_EQ(L.MoveArc(loop, 1, 1), 1);
  EXPECT_EQ(L.GetArc(loop)->N1, at);
  EXPECT_EQ(L.GetNode(at)->P.x, 51);
  EXPECT_EQ(LayerEditFault(L), "");
}

TEST(LayerArcEdit, AClosedArcMovedOffASharedNodeTakesBothEndsAlong) {
  KvtLayer L;
  LayerBuilder b(L);
  const int loop = b.Arc(SquareRing(0, 0, 10));
  const int spur = b.Arc({_FPOINT(0, 0, 0), _FPOINT(-10, 0, 0)});
  const int shared = L.GetArc(loop)->N1;
  // Both ends of the loop leave the shared node together and must land on one new node, listed as
  // loop and -loop. Two separate nodes would open the ring.
  ASSERT_EQ(L.MoveArc(loop, 100, 0), 1);
  const int fresh = L.GetArc(loop)->N1;
  EXPECT_NE(fresh, shared);
  EXPECT_EQ(L.GetArc(loop)->N2, fresh);
  EXPECT_EQ(ListOf(L, shared), std::vector<int>{spur});
  EXPECT_EQ(ListOf(L, fresh), (std::vector<int>{loop, -loop}));
  EXPECT_EQ(LayerEditFault(L), "");
}

TEST(LayerArcEdit, DetachingAnArcEndJoinsTheTwoThatRemain) {
  KvtLayer L;
  LayerBuilder b(L);
  const int k = b.Arc({_FPOINT(0, 0, 0), _FPOINT(10, 0, 0)});
  b.Arc({_FPOINT(10, 0, 0), _FPOINT(20, 0, 0)});
  const int spur = b.Arc({_FPOINT(10, 0, 0), _FPOINT(10, 10, 0)});
  const int node = L.GetArc(k)->N2;
  int joined = -1;
  // Taking the spur off leaves two arcs at the node. Because a place for the joined arc's number
  // is given, they are joined and the node goes away, so the result is 0 rather than a node
  // number.
  EXPECT_EQ(LayerEditSteps::DetachArcEnd(L, node, spur, &joined), 0);
  EXPECT_EQ(joined, k);
  EXPECT_EQ(Xs(L, k), (std::vector<double>{0, 10, 20}));
  // The node was removed by the join, so there is nothing left to detach from.
  EXPECT_EQ(LayerEditSteps::DetachArcEnd(L, node, spur, nullptr), 0);
}

// The arc whose end was taken off no longer names the node that dropped it.
TEST(LayerArcEdit, ADetachedArcEndIsAtNoNode) {
  KvtLayer L;
  LayerBuilder b(L);
  const int a = b.Arc({_FPOINT(0, 0, 0), _FPOINT(10, 0, 0)});
  const int c = b.Arc({_FPOINT(10, 0, 0), _FPOINT(20, 0, 0)});
  const int spur = b.Arc({_FPOINT(10, 0, 0), _FPOINT(10, 10, 0)});
  const int node = L.GetArc(a)->N2;
  // With a null last argument the two remaining arcs are not joined: the node stays, and its
  // number is returned.
  EXPECT_EQ(LayerEditSteps::DetachArcEnd(L, node, spur, nullptr), node);
  EXPECT_EQ(ListOf(L, node), (std::vector<int>{-a, c}));
  EXPECT_EQ(L.GetArc(spur)->N1, 0);
}
