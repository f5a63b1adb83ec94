// The node and arc views: each change keeps the arc-node network whole, and
// a long run of random changes and edits leaves node lists that a rebuild
// from the arcs' ends agrees with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/LayerNetworkViews.h"
#include "layer/edit/EditSteps.h"

namespace {

std::vector<int> ListOf(const KvtLayer& L, int node) {
  const auto list = NodeView(L).Arcs(node);
  return std::vector<int>(list.begin(), list.end());
}

// Empty when every live node's list is, up to order, the list a rebuild
// from the live arcs' ends makes, no live arc ends at a dead node, the ends
// stand on their nodes and the boxes cover the vertices; otherwise what is wrong.
std::string NetworkFault(const KvtLayer& L) {
  std::map<int, std::vector<int>> rebuilt;
  const ConstLayerArcView arcs = ArcView(L);
  const ConstLayerNodeView nodes = NodeView(L);
  for (int id = 1; id <= arcs.Count(); ++id) {
    const _ARC* a = arcs.Live(id);
    if (!a) continue;
    for (const int ref : {id, -id}) {
      const int node = arcs.EndNode(ref);
      if (node == 0) continue;
      const _NODE* n = nodes.Live(node);
      if (!n) return "arc " + std::to_string(id) + " ends at dead node " + std::to_string(node);
      rebuilt[node].push_back(ref);
      if (a->AP && a->nAP > 0 && !L.IsSamePoint(n->P, ref > 0 ? a->AP[0] : a->AP[a->nAP - 1]))
        return "arc " + std::to_string(ref) + " ends off node " + std::to_string(node);
    }
    if (!a->AP || a->nAP < 1) continue;
    _FRECT box(a->AP[0].x, a->AP[0].y, a->AP[0].x, a->AP[0].y);
    for (int i = 1; i < a->nAP; ++i)
      box = _FRECT(std::min(box.x1, a->AP[i].x), std::min(box.y1, a->AP[i].y), std::max(box.x2, a->AP[i].x),
                   std::max(box.y2, a->AP[i].y));
    if (a->Box.x1 != box.x1 || a->Box.y1 != box.y1 || a->Box.x2 != box.x2 || a->Box.y2 != box.y2)
      return "arc " + std::to_string(id) + " box off its vertices";
  }
  for (int id = 1; id <= nodes.Count(); ++id) {
    if (!nodes.Live(id)) continue;
    std::vector<int> have = ListOf(L, id), want = rebuilt[id];
    std::sort(have.begin(), have.end());
    std::sort(want.begin(), want.end());
    if (have != want) return "node " + std::to_string(id) + " list differs from the rebuilt one";
  }
  return {};
}

// Records the hook calls of one change.
struct Hooks {
  std::vector<std::pair<int, int>> calls;
  auto Before() {
    return [this](int kind, int id) { calls.emplace_back(kind, id); };
  }
  bool Saw(int kind, int id) const {
    return std::find(calls.begin(), calls.end(), std::pair(kind, id)) != calls.end();
  }
};

const _FPOINT kO(0, 0, 0), kE(10, 0, 0), kN(0, 10, 0), kW(-10, 0, 0);

// A star of three arcs out of the origin and a loop through the origin.
struct Star {
  KvtLayer L;
  LayerBuilder b{L};
  int east = b.Arc({kO, kE});
  int north = b.Arc({kO, _FPOINT(1, 5, 0), kN});
  int west = b.Arc({kW, kO});
  int centre = L.GetArc(east)->N1;
};

}  // namespace

// The read-only views have no changes.
template <class Nodes, class Arcs>
concept ChangesTheNetwork = requires(const Nodes& n, const Arcs& a, const _FPOINT& p) {
  n.Kill(1);
  n.Move(1, p, false);
  n.Absorb(1, 2);
  a.Attach(1, 2);
  a.Delete(1);
  a.Join(1, 1, 2, nullptr, 0);
  a.Reverse(1);
};
static_assert(ChangesTheNetwork<LayerNodeView, LayerArcView>);
static_assert(!ChangesTheNetwork<ConstLayerNodeView, ConstLayerArcView>);

TEST(LayerNodeView, KilledNodeLeavesItsArcsAtNoNode) {
  Star s;
  Hooks h;
  NodeView(s.L).Kill(s.centre, h.Before());
  EXPECT_EQ(s.L.GetNode(s.centre), nullptr);
  EXPECT_TRUE(ListOf(s.L, s.centre).empty());
  EXPECT_EQ(s.L.GetArc(s.east)->N1, 0);
  EXPECT_EQ(s.L.GetArc(s.west)->N2, 0);
  for (const int arc : {s.east, s.north, s.west}) EXPECT_TRUE(h.Saw(KIND_ARC, arc)) << arc;
  EXPECT_EQ(h.calls.back(), std::pair(static_cast<int>(KIND_NODE), s.centre));
  EXPECT_EQ(NetworkFault(s.L), "");
}

TEST(LayerNodeView, MovedNodeTakesItsArcEndsAndTheirBoxes) {
  Star s;
  const _FPOINT to(-3, -4, 7);
  for (const bool withZ : {false, true}) {
    SCOPED_TRACE(withZ);
    std::vector<int> after;
    ASSERT_TRUE(NodeView(s.L).Move(s.centre, to, withZ, NoRecordHook{}, [&](int, int arc) { after.push_back(arc); }));
    const _ARC* east = s.L.GetArc(s.east);
    EXPECT_EQ(east->AP[0].x, -3);
    EXPECT_EQ(east->AP[0].z, withZ ? 7 : 0);
    EXPECT_EQ(s.L.GetArc(s.west)->AP[1].y, -4);
    EXPECT_EQ(east->Box.x1, -3);
    EXPECT_EQ(east->Box.y1, -4);
    // A second move to the same place changes nothing.
    EXPECT_FALSE(NodeView(s.L).Move(s.centre, to, withZ));
    EXPECT_EQ(NetworkFault(s.L), "");
    if (!withZ) EXPECT_EQ(after, (std::vector<int>{s.east, s.north, s.west}));
  }
  EXPECT_FALSE(NodeView(s.L).Move(99, to, false));
}

TEST(LayerNodeView, AbsorbedNodesArcsMoveToTheKeptNode) {
  Star s;
  const int far = s.L.GetArc(s.east)->N2;
  ASSERT_TRUE(NodeView(s.L).Absorb(far, s.centre));
  EXPECT_EQ(s.L.GetNode(s.centre), nullptr);
  EXPECT_EQ(ListOf(s.L, far), (std::vector<int>{-s.east, s.east, s.north, -s.west}));
  EXPECT_EQ(s.L.GetArc(s.north)->AP[0].x, 10);
  EXPECT_EQ(s.L.GetArc(s.north)->Box.x2, 10);
  EXPECT_EQ(NetworkFault(s.L), "");
  EXPECT_FALSE(NodeView(s.L).Absorb(far, far));
  EXPECT_FALSE(NodeView(s.L).Absorb(far, s.centre));
}

TEST(LayerNodeView, OnlyAStaleEntryIsDropped) {
  Star s;
  EXPECT_FALSE(NodeView(s.L).DropStale(s.centre, s.east));
  EXPECT_FALSE(NodeView(s.L).DropStale(s.centre, 77));
  // A damaged list: the centre names the north arc's far end instead of the east arc's start.
  s.L.GetNode(s.centre)->A[0] = -s.north;
  ASSERT_TRUE(NodeView(s.L).DropStale(s.centre, -s.north));
  EXPECT_EQ(ListOf(s.L, s.centre), (std::vector<int>{s.north, -s.west}));
  // The east arc's start, listed nowhere now, is listed again.
  ASSERT_TRUE(ArcView(s.L).Attach(s.east, s.centre));
  EXPECT_EQ(ListOf(s.L, s.centre), (std::vector<int>{s.north, -s.west, s.east}));
  EXPECT_EQ(NetworkFault(s.L), "");
}

TEST(LayerArcView, AttachedEndLeavesItsNodeAndStandsOnTheNewOne) {
  Star s;
  const int north = s.L.GetArc(s.north)->N2;
  const int far = s.L.GetArc(s.east)->N2;
  Hooks h;
  ASSERT_TRUE(ArcView(s.L).Attach(-s.north, far, h.Before()));
  // The north node listed only this end: it died.
  EXPECT_EQ(s.L.GetNode(north), nullptr);
  EXPECT_EQ(ListOf(s.L, far), (std::vector<int>{-s.east, -s.north}));
  EXPECT_EQ(s.L.GetArc(s.north)->AP[2].x, 10);
  EXPECT_EQ(s.L.GetArc(s.north)->AP[2].y, 0);
  EXPECT_EQ(s.L.GetArc(s.north)->Box.y2, 5);
  EXPECT_TRUE(h.Saw(KIND_NODE, north) && h.Saw(KIND_NODE, far) && h.Saw(KIND_ARC, s.north));
  EXPECT_EQ(NetworkFault(s.L), "");
  // Again: no second entry. To node 0: the end is at no node.
  ASSERT_TRUE(ArcView(s.L).Attach(-s.north, far));
  EXPECT_EQ(ListOf(s.L, far).size(), 2u);
  ASSERT_TRUE(ArcView(s.L).Attach(s.east, 0));
  EXPECT_EQ(s.L.GetArc(s.east)->N1, 0);
  EXPECT_EQ(ListOf(s.L, s.centre), (std::vector<int>{s.north, -s.west}));
  EXPECT_EQ(NetworkFault(s.L), "");
  // A dead node takes no end.
  EXPECT_FALSE(ArcView(s.L).Attach(s.west, north));
}

TEST(LayerArcView, SplitHandsTheEndToTheAddedArcInItsPlace) {
  Star s;
  const int far = s.L.GetArc(s.east)->N2;
  const int other = s.b.Arc({kE, _FPOINT(20, 0, 0)});
  ASSERT_EQ(ListOf(s.L, far), (std::vector<int>{-s.east, other}));
  const _FPOINT mid(5, 0, 0);
  const int node = LayerEditSteps::NewNode(s.L, 1, 2, &mid, 0);
  const int added = LayerEditSteps::NewArc(s.L, 1, 2, 0, 0, 0);
  _ARC* e = s.L.GetArc(s.east);
  e->AP[1] = mid;
  s.L.GetArc(added)->AP[0] = mid;
  s.L.GetArc(added)->AP[1] = kE;
  ASSERT_TRUE(ArcView(s.L).Split(s.east, added, node));
  ArcView(s.L).UpdateBox(s.east);
  ArcView(s.L).UpdateBox(added);
  EXPECT_EQ(ListOf(s.L, far), (std::vector<int>{-added, other}));
  EXPECT_EQ(ListOf(s.L, node), (std::vector<int>{-s.east, added}));
  EXPECT_EQ(s.L.GetArc(added)->N2, far);
  EXPECT_EQ(NetworkFault(s.L), "");
}

TEST(LayerArcView, DeletedArcLeavesBothListsAndEmptiedNodesDie) {
  Star s;
  const int far = s.L.GetArc(s.east)->N2;
  const int loop = s.b.Arc({kO, _FPOINT(3, 3, 0), _FPOINT(-3, 3, 0), kO});
  ASSERT_EQ(ListOf(s.L, s.centre).size(), 5u);
  Hooks h;
  ArcView(s.L).Delete(s.east, h.Before());
  EXPECT_EQ(s.L.GetArc(s.east), nullptr);
  EXPECT_EQ(s.L.GetNode(far), nullptr);
  EXPECT_EQ(h.calls, (std::vector<std::pair<int, int>>{{KIND_NODE, s.centre}, {KIND_NODE, far}, {KIND_ARC, s.east}}));
  // A loop leaves both of its entries.
  ArcView(s.L).Delete(loop);
  EXPECT_EQ(ListOf(s.L, s.centre), (std::vector<int>{s.north, -s.west}));
  EXPECT_EQ(NetworkFault(s.L), "");
}

TEST(LayerArcView, JoinedArcsBecomeOneAndTheirNodeKeepsOnlyTheOthers) {
  for (const bool third : {false, true}) {
    SCOPED_TRACE(third);
    KvtLayer L;
    LayerBuilder b(L);
    const int k = b.Arc({kW, kO});
    const int r = b.Arc({kE, kO});
    const int spur = b.Arc({kE, _FPOINT(10, 10, 0)});
    const int up = third ? b.Arc({kO, kN}) : 0;
    const int node = L.GetArc(k)->N2, far = L.GetArc(r)->N1;
    auto* joined = static_cast<_FPOINT*>(std::malloc(sizeof(_FPOINT) * 3));
    joined[0] = kW;
    joined[1] = kO;
    joined[2] = kE;
    ASSERT_TRUE(ArcView(L).Join(node, -k, -r, joined, 3));
    EXPECT_EQ(L.GetArc(r), nullptr);
    EXPECT_EQ(L.GetArc(k)->N2, far);
    EXPECT_EQ(L.GetArc(k)->Box.x2, 10);
    EXPECT_EQ(ListOf(L, far), (std::vector<int>{-k, spur}));
    if (third) EXPECT_EQ(ListOf(L, node), std::vector<int>{up});
    else EXPECT_EQ(L.GetNode(node), nullptr);
    EXPECT_EQ(NetworkFault(L), "");
    // The absorbed arc is gone: nothing to join again.
    EXPECT_FALSE(ArcView(L).Join(node, -k, -r, nullptr, 0));
  }
}

TEST(LayerArcView, ReversedArcRunsTheOtherWayInBothLists) {
  Star s;
  const int far = s.L.GetArc(s.north)->N2;
  ASSERT_TRUE(ArcView(s.L).Reverse(s.north));
  const _ARC* a = s.L.GetArc(s.north);
  EXPECT_EQ(a->N1, far);
  EXPECT_EQ(a->N2, s.centre);
  EXPECT_EQ(a->AP[0].y, 10);
  EXPECT_EQ(ListOf(s.L, s.centre), (std::vector<int>{s.east, -s.north, -s.west}));
  EXPECT_EQ(ListOf(s.L, far), (std::vector<int>{s.north}));
  EXPECT_EQ(NetworkFault(s.L), "");
  EXPECT_FALSE(ArcView(s.L).Reverse(99));
}

namespace {

// Random changes through the views and the edits that use them, on a small
// grid so that ends meet often.
class RandomChanges : RandomLayerDraws {
public:
  explicit RandomChanges(unsigned seed) : RandomLayerDraws(seed) {}

  std::string Step(KvtLayer& L) {
    const LayerNodeView nodes = NodeView(L);
    const LayerArcView arcs = ArcView(L);
    switch (Pick(12)) {
      case 0:
      case 1: {
        std::vector<_FPOINT> v;
        const int n = 2 + Pick(3);
        for (int i = 0; i < n; ++i) v.push_back(GridPoint());
        if (Pick(4) == 0) v.back() = v.front();
        LayerEditSteps::AddArc(L, v.data(), n, 0);
        return "AddArc";
      }
      case 2: {
        const int node = AnyNode(L);
        nodes.Kill(node);
        return "Kill";
      }
      case 3: {
        const _FPOINT to = GridPoint();
        nodes.Move(AnyNode(L), to, Pick(2) == 1);
        return "Move";
      }
      case 4: {
        const int drop = AnyNode(L), keep = AnyNode(L);
        nodes.Absorb(keep, drop);
        return "Absorb";
      }
      case 5: {
        const int node = Pick(4) ? AnyNode(L) : 0;
        const int sign = Pick(2) ? 1 : -1;
        arcs.Attach(sign * std::max(AnyArc(L), 1), node);
        return "Attach";
      }
      case 6: arcs.Delete(AnyArc(L)); return "Delete";
      case 7: arcs.Reverse(AnyArc(L)); return "Reverse";
      case 8: {
        const int id = AnyArc(L);
        const _ARC* a = L.GetArc(id);
        if (a && a->nAP > 2) LayerEditSteps::SplitArc(L, id, 1, nullptr, nullptr, 1);
        return "SplitArc";
      }
      case 9: LayerEditSteps::JoinArcs(L, AnyNode(L), 0, 0, nullptr, nullptr); return "JoinArcs";
      case 10: {
        const double dy = Pick(3) - 1.0, dx = Pick(3) - 1.0;
        LayerEditSteps::MoveArc(L, AnyArc(L), dx, dy);
        return "MoveArc";
      }
      default: {
        const int drop = AnyNode(L), keep = AnyNode(L);
        LayerEditSteps::MergeNodes(L, keep, drop, 0, 0);
        return "MergeNodes";
      }
    }
  }

private:
  _FPOINT GridPoint() { return RandomLayerDraws::GridPoint(5, false); }
};

}  // namespace

TEST(LayerNetworkViews, RandomChangesKeepTheListsARebuildMakes) {
  for (unsigned seed : {7u, 8u, 9u}) {
    KvtLayer L;
    RandomChanges changes(seed);
    for (int step = 0; step < 1200; ++step) {
      const std::string what = changes.Step(L);
      ASSERT_EQ(NetworkFault(L), "") << "seed " << seed << ", step " << step << ": " << what;
    }
    EXPECT_GT(L.CountArcs(), 0) << seed;
  }
}
