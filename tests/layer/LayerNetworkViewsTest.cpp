// The node, arc and network views: each change keeps the arc-node network
// whole, and a long run of random changes, edits and whole-table changes
// (packs, permutations, copies, merges, collapses) leaves node lists that a
// rebuild from the arcs' ends agrees with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/LayerNetworkViews.h"
#include "layer/edit/EditSteps.h"
#include "layer/edit/NetworkCleanup.h"
#include "layer/edit/Reorder.h"

namespace {

// Checks the links between arcs and nodes after each kind of change to a layer. A node lists the
// arc ends at it as signed numbers, the arc's ID for its start (N1) and the negated ID for its end
// (N2), and both sides must agree. NetworkFault rebuilds the lists from the arcs and is the common
// judge; the single tests also compare exact list order, boxes and hook calls on a small Star or
// Net. The last test applies random changes to one layer per seed and asks NetworkFault after each
// step.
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
      // Node 0 stands for no node, so an end there is a valid state and appears in no list.
      if (node == 0) continue;
      const _NODE* n = nodes.Live(node);
      if (!n) return "arc " + std::to_string(id) + " ends at dead node " + std::to_string(node);
      rebuilt[node].push_back(ref);
      if (a->AP && a->nAP > 0 && !L.IsSamePoint(n->P, ref > 0 ? a->AP[0] : a->AP[a->nAP - 1]))
        return "arc " + std::to_string(ref) + " ends off node " + std::to_string(node);
    }
    if (!a->AP || a->nAP < 1) continue;
    // The box is rebuilt with min and max, which copy coordinates without arithmetic, so the exact
    // comparison below is justified. A box that is too large is a fault too, not just one that
    // misses a vertex.
    _FRECT box(a->AP[0].x, a->AP[0].y, a->AP[0].x, a->AP[0].y);
    for (int i = 1; i < a->nAP; ++i)
      box = _FRECT(std::min(box.x1, a->AP[i].x), std::min(box.y1, a->AP[i].y), std::max(box.x2, a->AP[i].x),
                   std::max(box.y2, a->AP[i].y));
    if (a->Box.x1 != box.x1 || a->Box.y1 != box.y1 || a->Box.x2 != box.x2 || a->Box.y2 != box.y2)
      return "arc " + std::to_string(id) + " box off its vertices";
  }
  for (int id = 1; id <= nodes.Count(); ++id) {
    if (!nodes.Live(id)) continue;
    // Indexing the map yields an empty list for a node that no arc ends at, so a live node without
    // arcs must have an empty list as well.
    std::vector<int> have = ListOf(L, id), want = rebuilt[id];
    // Copies are sorted because order is not part of the rule. Duplicates survive sorting, so an
    // end listed twice is still a difference, while a loop rightly gives its node both 4 and -4.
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
    // The returned hook holds a pointer to this object, so the Hooks must outlive the change it is
    // passed to. Calls are kept in order and repeats are not removed.
    return [this](int kind, int id) { calls.emplace_back(kind, id); };
  }
  bool Saw(int kind, int id) const {
    return std::find(calls.begin(), calls.end(), std::pair(kind, id)) != calls.end();
  }
};

const _FPOINT kO(0, 0, 0), kE(10, 0, 0), kN(0, 10, 0), kW(-10, 0, 0);

// A star of three arcs out of the origin and a loop through the origin.
struct Star {
  // Members are initialised in the order they are declared, and each one needs those above it: the
  // builder needs the layer, the arcs need the builder, and centre reads the east arc's start.
  KvtLayer L;
  LayerBuilder b{L};
  int east = b.Arc({kO, kE});
  int north = b.Arc({kO, _FPOINT(1, 5, 0), kN});
  // This arc runs towards the origin while the other two run away from it, so the centre's list is
  // {east, north, -west} and the tests see both signs.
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
// The concept holds only if all seven calls compile. This assertion shows that they do for the
// changing views, so the next one cannot pass merely because a call is misspelled.
static_assert(ChangesTheNetwork<LayerNodeView, LayerArcView>);
static_assert(!ChangesTheNetwork<ConstLayerNodeView, ConstLayerArcView>);

TEST(LayerNodeView, KilledNodeLeavesItsArcsAtNoNode) {
  Star s;
  Hooks h;
  NodeView(s.L).Kill(s.centre, h.Before());
  EXPECT_EQ(s.L.GetNode(s.centre), nullptr);
  EXPECT_TRUE(ListOf(s.L, s.centre).empty());
  // The arcs outlive the node: their ends at it become 0 and their other ends stay linked.
  EXPECT_EQ(s.L.GetArc(s.east)->N1, 0);
  EXPECT_EQ(s.L.GetArc(s.west)->N2, 0);
  for (const int arc : {s.east, s.north, s.west}) EXPECT_TRUE(h.Saw(KIND_ARC, arc)) << arc;
  // The node's own hook call is the last one, after those for the arcs it listed.
  EXPECT_EQ(h.calls.back(), std::pair(static_cast<int>(KIND_NODE), s.centre));
  EXPECT_EQ(NetworkFault(s.L), "");
}

TEST(LayerNodeView, MovedNodeTakesItsArcEndsAndTheirBoxes) {
  Star s;
  const _FPOINT to(-3, -4, 7);
  for (const bool withZ : {false, true}) {
    SCOPED_TRACE(withZ);
    std::vector<int> after;
    // In the second round x and y already match and just z differs, from 0 to 7, which still
    // counts as a move.
    ASSERT_TRUE(NodeView(s.L).Move(s.centre, to, withZ, NoRecordHook{}, [&](int, int arc) { after.push_back(arc); }));
    const _ARC* east = s.L.GetArc(s.east);
    EXPECT_EQ(east->AP[0].x, -3);
    EXPECT_EQ(east->AP[0].z, withZ ? 7 : 0);
    EXPECT_EQ(s.L.GetArc(s.west)->AP[1].y, -4);
    // The east arc now runs from (-3, -4) to (10, 0), so its box has to grow to x1 = -3 and y1 =
    // -4.
    EXPECT_EQ(east->Box.x1, -3);
    EXPECT_EQ(east->Box.y1, -4);
    // A second move to the same place changes nothing.
    EXPECT_FALSE(NodeView(s.L).Move(s.centre, to, withZ));
    EXPECT_EQ(NetworkFault(s.L), "");
    // The second hook gets plain arc IDs in list order: the centre's entry -west arrives as west.
    if (!withZ) EXPECT_EQ(after, (std::vector<int>{s.east, s.north, s.west}));
  }
  EXPECT_FALSE(NodeView(s.L).Move(99, to, false));
}

TEST(LayerNodeView, AbsorbedNodesArcsMoveToTheKeptNode) {
  Star s;
  const int far = s.L.GetArc(s.east)->N2;
  // The first argument is the node that stays. Here the far end of the east arc takes over the
  // centre, which turns the east arc into a loop.
  ASSERT_TRUE(NodeView(s.L).Absorb(far, s.centre));
  EXPECT_EQ(s.L.GetNode(s.centre), nullptr);
  // The kept node's own entry comes first, followed by the absorbed node's entries in their old
  // order. The east arc is listed by both of its ends.
  EXPECT_EQ(ListOf(s.L, far), (std::vector<int>{-s.east, s.east, s.north, -s.west}));
  EXPECT_EQ(s.L.GetArc(s.north)->AP[0].x, 10);
  EXPECT_EQ(s.L.GetArc(s.north)->Box.x2, 10);
  EXPECT_EQ(NetworkFault(s.L), "");
  // A node cannot absorb itself, and a node already absorbed cannot be taken a second time.
  EXPECT_FALSE(NodeView(s.L).Absorb(far, far));
  EXPECT_FALSE(NodeView(s.L).Absorb(far, s.centre));
}

TEST(LayerNodeView, OnlyAStaleEntryIsDropped) {
  Star s;
  // An entry is stale when the end it names is not at this node. The east arc does start at the
  // centre, so its entry stays; 77 is not in the list at all.
  EXPECT_FALSE(NodeView(s.L).DropStale(s.centre, s.east));
  EXPECT_FALSE(NodeView(s.L).DropStale(s.centre, 77));
  // A damaged list: the centre names the north arc's far end instead of the east arc's start.
  s.L.GetNode(s.centre)->A[0] = -s.north;
  ASSERT_TRUE(NodeView(s.L).DropStale(s.centre, -s.north));
  EXPECT_EQ(ListOf(s.L, s.centre), (std::vector<int>{s.north, -s.west}));
  // The east arc's start, listed nowhere now, is listed again.
  ASSERT_TRUE(ArcView(s.L).Attach(s.east, s.centre));
  // The arc still named the centre as its start, so attaching it there had to notice the missing
  // entry. The entry returns at the end of the list, not in its old first place.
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
  // The moved end goes behind the entries the node already had.
  EXPECT_EQ(ListOf(s.L, far), (std::vector<int>{-s.east, -s.north}));
  EXPECT_EQ(s.L.GetArc(s.north)->AP[2].x, 10);
  EXPECT_EQ(s.L.GetArc(s.north)->AP[2].y, 0);
  // The north arc's vertices now have y values 0, 5 and 0, so the box shrinks from 10 to 5;
  // stretching the old box would not be enough.
  EXPECT_EQ(s.L.GetArc(s.north)->Box.y2, 5);
  EXPECT_TRUE(h.Saw(KIND_NODE, north) && h.Saw(KIND_NODE, far) && h.Saw(KIND_ARC, s.north));
  EXPECT_EQ(NetworkFault(s.L), "");
  // Again: no second entry. To node 0: the end is at no node.
  ASSERT_TRUE(ArcView(s.L).Attach(-s.north, far));
  // Attaching an end to the node it is already at succeeds and leaves the list at two entries.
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
  // A second arc at the far node makes the position of the replaced entry visible in the check
  // after the split.
  ASSERT_EQ(ListOf(s.L, far), (std::vector<int>{-s.east, other}));
  const _FPOINT mid(5, 0, 0);
  const int node = LayerEditSteps::NewNode(s.L, 1, 2, &mid, 0);
  const int added = LayerEditSteps::NewArc(s.L, 1, 2, 0, 0, 0);
  _ARC* e = s.L.GetArc(s.east);
  // The shapes are written by hand: the east arc is cut to end at the middle and the added arc
  // runs from there to the old end. Split then changes the links, and the two UpdateBox calls
  // bring the boxes in line with the new vertices, as NetworkFault demands.
  e->AP[1] = mid;
  s.L.GetArc(added)->AP[0] = mid;
  s.L.GetArc(added)->AP[1] = kE;
  ASSERT_TRUE(ArcView(s.L).Split(s.east, added, node));
  ArcView(s.L).UpdateBox(s.east);
  ArcView(s.L).UpdateBox(added);
  // The entry -east is replaced by -added where it stood, ahead of the other arc, so the order of
  // arcs around the far node is unchanged.
  EXPECT_EQ(ListOf(s.L, far), (std::vector<int>{-added, other}));
  EXPECT_EQ(ListOf(s.L, node), (std::vector<int>{-s.east, added}));
  EXPECT_EQ(s.L.GetArc(added)->N2, far);
  EXPECT_EQ(NetworkFault(s.L), "");
}

TEST(LayerArcView, DeletedArcLeavesBothListsAndEmptiedNodesDie) {
  Star s;
  const int far = s.L.GetArc(s.east)->N2;
  const int loop = s.b.Arc({kO, _FPOINT(3, 3, 0), _FPOINT(-3, 3, 0), kO});
  // Five entries are the three arms, one each, and the loop, which is listed by its start and by
  // its end.
  ASSERT_EQ(ListOf(s.L, s.centre).size(), 5u);
  Hooks h;
  ArcView(s.L).Delete(s.east, h.Before());
  EXPECT_EQ(s.L.GetArc(s.east), nullptr);
  EXPECT_EQ(s.L.GetNode(far), nullptr);
  // The hook order is start node, end node, arc. The far node listed nothing but this arc, so it
  // dies with it, while the centre lives on.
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
    // The points come from malloc and are handed over to Join; the test does not free them.
    auto* joined = static_cast<_FPOINT*>(std::malloc(sizeof(_FPOINT) * 3));
    joined[0] = kW;
    joined[1] = kO;
    joined[2] = kE;
    // Both arcs end at the shared node, hence the two negative references. The joined points
    // follow the first arc's direction, west to origin to east, although the second arc was drawn
    // from east to origin.
    ASSERT_TRUE(ArcView(L).Join(node, -k, -r, joined, 3));
    EXPECT_EQ(L.GetArc(r), nullptr);
    EXPECT_EQ(L.GetArc(k)->N2, far);
    EXPECT_EQ(L.GetArc(k)->Box.x2, 10);
    // The far node listed {r, spur}. The end of the first arc takes the place of r's start, so the
    // result is {-k, spur} and not {spur, -k}.
    EXPECT_EQ(ListOf(L, far), (std::vector<int>{-k, spur}));
    // A third arc at the shared node keeps it alive with that arc as its one entry; without it the
    // node has nothing left and dies.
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
  // The entry changes its sign but keeps its place: {east, north, -west} becomes {east, -north,
  // -west}.
  EXPECT_EQ(ListOf(s.L, s.centre), (std::vector<int>{s.east, -s.north, -s.west}));
  EXPECT_EQ(ListOf(s.L, far), (std::vector<int>{s.north}));
  EXPECT_EQ(NetworkFault(s.L), "");
  EXPECT_FALSE(ArcView(s.L).Reverse(99));
}

namespace {

// A star with a loop through its centre and a spur off its east end: list
// entries of starts, ends and both ends of one arc at one node.
struct Net : Star {
  // Together with the Star's arcs the IDs are east 1, north 2, west 3, loop 4 and spur 5, which
  // the hand-written map in the renumbering test relies on.
  int loop = b.Arc({kO, _FPOINT(3, 3, 0), _FPOINT(-3, 3, 0), kO});
  int spur = b.Arc({kE, _FPOINT(20, 0, 0)});
};

// The records of the table moved to their new IDs (map: the new ID of each
// old one, 0 for one that goes, its list freed); the table ends at the last new ID.
template <class R>
void MoveRecords(KvtLayer& L, LayerTable<R>& table, const std::vector<int>& map) {
  // Records go through a second array because a new ID may belong to a record not yet moved:
  // reversing five would write record 1 over record 5. New IDs must be distinct and no larger than
  // the old count, which sets the size of this array.
  std::vector<R> moved(static_cast<size_t>(table.count) + 1);
  int count = 0;
  for (int id = 1; id <= table.count; ++id) {
    R& r = table.rec[id];
    if (const int to = map[static_cast<size_t>(id)]) {
      moved[static_cast<size_t>(to)] = r;
      count = std::max(count, to);
    } else if constexpr (std::is_same_v<R, _ARC>) {
      L.FreeMem(r.AP);
    } else {
      L.FreeMem(r.A);
    }
    // The record was copied together with its list pointer. Clearing the old slot leaves one owner
    // of the list and no remains above the new count.
    r = R{};
  }
  for (int id = 1; id <= count; ++id) table.rec[id] = moved[static_cast<size_t>(id)];
  table.count = count;
}

// The list a node should have after its arcs were renumbered by the map.
std::vector<int> Mapped(const std::vector<int>& list, const std::vector<int>& map) {
  std::vector<int> out;
  // The sign is carried over, an entry mapped to 0 is dropped, and one beyond the map stays as it
  // is. With the map {0, 3, 2, 0}, the list {1, -2, 3, 99} becomes {3, -2, 99}.
  for (const int ref : list) {
    const size_t old = static_cast<size_t>(std::abs(ref));
    if (old >= map.size()) out.push_back(ref);
    else if (map[old]) out.push_back(ref < 0 ? -map[old] : map[old]);
  }
  return out;
}

std::vector<int> Reversed(int count) {
  std::vector<int> map(static_cast<size_t>(count) + 1, 0);
  // For a count of 5 this gives 1 to 5, 2 to 4, 3 to 3 and so on. Slot 0 stays 0, since IDs start
  // at 1.
  for (int id = 1; id <= count; ++id) map[static_cast<size_t>(id)] = count + 1 - id;
  return map;
}

}  // namespace

TEST(LayerNodeView, RenumberedArcsAreNamedByTheirNewIDsInTheSameOrder) {
  struct Case {
    const char* name;
    // Damage before the move, and the map; the entries beyond the map.
    std::function<std::vector<int>(Net&)> setUp;
    // The result expected from RenumberArcs: how many list entries it met that the map does not
    // cover.
    int unknown;
  } cases[] = {
      {"reversed", [](Net& n) { return Reversed(n.L.GetTableCount(KIND_ARC)); }, 0},
      {"a dead arc still listed goes",
       [](Net& n) {
         n.L.GetArc(n.loop)->Status = 0;  // its entries stay in the centre's list
         // Slot 4, the loop, maps to 0 and the spur moves up from 5 to 4. The centre must
         // therefore lose both loop entries, though they were still listed.
         std::vector<int> map = {0, 1, 2, 3, 0, 4};
         return map;
       },
       0},
      {"an entry beyond the map stays",
       [](Net& n) {
         n.L.GetNode(n.centre)->A[1] = 99;
         return Reversed(n.L.GetTableCount(KIND_ARC));
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Net n;
    const std::vector<int> map = c.setUp(n);
    std::map<int, std::vector<int>> want;
    // Expectations are taken before anything moves, because ListOf reads the very lists that
    // RenumberArcs is about to rewrite.
    for (int id = 1; id <= n.L.GetTableCount(KIND_NODE); ++id) want[id] = Mapped(ListOf(n.L, id), map);
    // The arc records take their new IDs first and the lists follow, so the two agree again when
    // NetworkFault looks. The case with entry 99 keeps its records and is judged by its lists
    // alone.
    if (c.unknown == 0) MoveRecords(n.L, ElementTables(n.L).arcs, map);
    EXPECT_EQ(NodeView(n.L).RenumberArcs(map), c.unknown);
    for (const auto& [node, list] : want) EXPECT_EQ(ListOf(n.L, node), list) << "node " << node;
    if (c.unknown == 0) EXPECT_EQ(NetworkFault(n.L), "");
  }
}

TEST(LayerArcView, RenumberedNodesAreTheArcsEnds) {
  struct Case {
    const char* name;
    std::function<std::vector<int>(Net&)> setUp;
    int unknown;
  } cases[] = {
      {"reversed", [](Net& n) { return Reversed(n.L.GetTableCount(KIND_NODE)); }, 0},
      {"an end at a gone node ends at no node",
       [](Net& n) {
         const int north = n.L.GetArc(n.north)->N2;
         NodeView(n.L).Kill(north);
         std::vector<int> map(static_cast<size_t>(n.L.GetTableCount(KIND_NODE)) + 1, 0);
         // The killed node keeps 0 and the nodes after it move up by one, so the numbering has no
         // gap.
         for (int id = 1, next = 0; id <= n.L.GetTableCount(KIND_NODE); ++id)
           if (id != north) map[static_cast<size_t>(id)] = ++next;
         return map;
       },
       1},  // the north arc's end, at no node since the kill
      {"an end beyond the map stays",
       [](Net& n) {
         n.L.GetArc(n.spur)->N2 = 99;
         return Reversed(n.L.GetTableCount(KIND_NODE));
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Net n;
    const std::vector<int> map = c.setUp(n);
    std::map<int, std::pair<int, int>> want;
    // This is the mapping expected for one arc end: an ID inside the map is translated, while 0
    // and IDs beyond the map come back unchanged.
    const auto image = [&](int node) {
      return node >= 1 && static_cast<size_t>(node) < map.size() ? map[static_cast<size_t>(node)] : node;
    };
    for (int id = 1; id <= n.L.GetTableCount(KIND_ARC); ++id)
      if (const _ARC* a = n.L.GetArc(id)) want[id] = {image(a->N1), image(a->N2)};
    // The name decides, not the unknown count, because two cases expect 1: an end at node 0 is
    // counted just like one beyond the map. Only in the latter do the node records stay where they
    // are.
    const bool moves = std::string(c.name) != "an end beyond the map stays";
    if (moves) MoveRecords(n.L, ElementTables(n.L).nodes, map);
    EXPECT_EQ(ArcView(n.L).RenumberNodes(map), c.unknown);
    for (const auto& [arc, ends] : want)
      EXPECT_EQ(std::pair(n.L.GetArc(arc)->N1, n.L.GetArc(arc)->N2), ends) << "arc " << arc;
    if (moves) EXPECT_EQ(NetworkFault(n.L), "");
  }
}

TEST(LayerNetworkView, PackedTablesKeepTheirLinks) {
  struct Case {
    const char* name;
    std::function<void(Net&)> change;
    int unknown;  // links naming no record: arc ends at no node
  } cases[] = {
      {"nothing dead", [](Net&) {}, 0},
      {"a deleted arc", [](Net& n) { ArcView(n.L).Delete(n.east); }, 0},
      {"a deleted loop and a killed node",
       [](Net& n) {
         ArcView(n.L).Delete(n.loop);
         NodeView(n.L).Kill(n.L.GetArc(n.north)->N2);
       },
       1},
      {"a dead arc still listed", [](Net& n) { n.L.GetArc(n.north)->Status = 0; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Net n;
    c.change(n);
    // The maps a pack makes: live records in ID order.
    const auto mapOf = [&](int kind, auto live) {
      std::vector<int> map(static_cast<size_t>(n.L.GetTableCount(kind)) + 1, 0);
      // Live records are numbered upwards without gaps and dead ones get 0. With the east arc
      // deleted, the arc map is {0, 0, 1, 2, 3, 4}.
      for (int id = 1, next = 0; id <= n.L.GetTableCount(kind); ++id)
        if (live(id)) map[static_cast<size_t>(id)] = ++next;
      return map;
    };
    const std::vector<int> nodeMap = mapOf(KIND_NODE, [&](int id) { return n.L.GetNode(id) != nullptr; });
    const std::vector<int> arcMap = mapOf(KIND_ARC, [&](int id) { return n.L.GetArc(id) != nullptr; });
    // Start points are stored under the new IDs but read through the old ones, so this has to come
    // before Pack. Comparing them afterwards shows that each arc took its own vertices along,
    // which matching counts and links alone would not.
    std::map<int, _FPOINT> starts;
    for (int id = 1; id < static_cast<int>(arcMap.size()); ++id)
      if (arcMap[static_cast<size_t>(id)]) starts[arcMap[static_cast<size_t>(id)]] = n.L.GetArc(id)->AP[0];
    EXPECT_EQ(NetworkView(n.L).Pack(nodeMap, arcMap), c.unknown);
    // The largest new ID is also the number of live records, so the packed table has to end there.
    // Slot 0 guarantees that the maximum exists even with nothing live.
    EXPECT_EQ(n.L.GetTableCount(KIND_ARC), *std::max_element(arcMap.begin(), arcMap.end()));
    EXPECT_EQ(n.L.GetTableCount(KIND_NODE), *std::max_element(nodeMap.begin(), nodeMap.end()));
    for (const auto& [id, p] : starts) {
      ASSERT_NE(n.L.GetArc(id), nullptr) << id;
      EXPECT_EQ(n.L.GetArc(id)->AP[0].x, p.x) << id;
      EXPECT_EQ(n.L.GetArc(id)->AP[0].y, p.y) << id;
    }
    EXPECT_EQ(NetworkFault(n.L), "");
  }
}

TEST(LayerNetworkView, CopiesTakeTheSourcesLinksAmongThemselves) {
  struct Case {
    const char* name;
    std::function<void(Net&)> damage;
    std::function<bool(Net&, int kind, int id)> copied;
  } cases[] = {
      {"everything", [](Net&) {}, [](Net&, int, int) { return true; }},
      {"the east arc and its nodes",
       [](Net&) {},
       [](Net& n, int kind, int id) {
         const _ARC* e = n.L.GetArc(n.east);
         return kind == KIND_ARC ? id == n.east : id == e->N1 || id == e->N2;
       }},
      {"the nodes only", [](Net&) {}, [](Net&, int kind, int) { return kind == KIND_NODE; }},
      {"a stale entry of the source",
       [](Net& n) { n.L.GetNode(n.centre)->A[0] = -n.spur; },  // the spur ends elsewhere
       [](Net&, int, int) { return true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Net n;
    c.damage(n);
    KvtLayer copy;
    std::vector<int> nodeMap(static_cast<size_t>(n.L.GetTableCount(KIND_NODE)) + 1, 0);
    std::vector<int> arcMap(static_cast<size_t>(n.L.GetTableCount(KIND_ARC)) + 1, 0);
    for (int id = 1; id <= n.L.GetTableCount(KIND_NODE); ++id)
      if (n.L.GetNode(id) && c.copied(n, KIND_NODE, id))
        nodeMap[static_cast<size_t>(id)] = LayerEditSteps::NewNode(copy, 1, 0, &n.L.GetNode(id)->P, 0);
    for (int id = 1; id <= n.L.GetTableCount(KIND_ARC); ++id) {
      const _ARC* a = n.L.GetArc(id);
      if (!a || !c.copied(n, KIND_ARC, id)) continue;
      // The copies are made with their ends at no node and with empty node lists. That is a whole
      // network by itself, as the check before LinkCopies confirms, so what the later checks find
      // was made by LinkCopies.
      const int to = LayerEditSteps::NewArc(copy, 1, a->nAP, 0, 0, 0);
      std::copy(a->AP, a->AP + a->nAP, copy.GetArc(to)->AP);
      ArcView(copy).UpdateBox(to);
      arcMap[static_cast<size_t>(id)] = to;
    }
    ASSERT_EQ(NetworkFault(copy), "");
    ASSERT_TRUE(NetworkView(copy).LinkCopies(n.L, nodeMap, arcMap));
    EXPECT_EQ(NetworkFault(copy), "");
    // Each copied node lists its source's copied arcs that end at it, in the source's order.
    for (int id = 1; id < static_cast<int>(nodeMap.size()); ++id) {
      if (!nodeMap[static_cast<size_t>(id)]) continue;
      const auto image = [&](int ref) {
        return ref < 0 ? -arcMap[static_cast<size_t>(-ref)] : arcMap[static_cast<size_t>(ref)];
      };
      // The expected order follows the source's list and skips entries whose arc does not end
      // here. In the stale case -spur replaced the east arc's entry at the centre, so the copy
      // lists north, -west and the loop's two entries first, and the east arc's start, found only
      // through the arc itself, comes last.
      std::vector<int> want;
      for (const int ref : ListOf(n.L, id))
        if (ArcView(n.L).EndNode(ref) == id && image(ref)) want.push_back(image(ref));
      // Then the copied ends at it that the source's list left out, in arc order.
      for (int arc = 1; arc < static_cast<int>(arcMap.size()); ++arc)
        for (const int ref : {arc, -arc})
          if (image(ref) && ArcView(n.L).EndNode(ref) == id &&
              std::find(want.begin(), want.end(), image(ref)) == want.end())
            want.push_back(image(ref));
      EXPECT_EQ(ListOf(copy, nodeMap[static_cast<size_t>(id)]), want) << "node " << id;
    }
  }
}

TEST(LayerNetworkView, AWholeCopyKeepsTheIDsAndTheLinks) {
  struct Case {
    const char* name;
    std::function<void(Net&)> change;
    bool sourceWhole;
  } cases[] = {
      {"as built", [](Net&) {}, true},
      {"a deleted arc and a killed node",
       [](Net& n) {
         ArcView(n.L).Delete(n.loop);
         NodeView(n.L).Kill(n.L.GetArc(n.spur)->N2);
       },
       true},
      {"a stale entry of the source", [](Net& n) { n.L.GetNode(n.centre)->A[0] = -n.spur; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Net n;
    c.change(n);
    const std::unique_ptr<KvtLayer> copy = LayerEditSteps::NewEmptyCopy(n.L);
    LayerEditSteps::CopyElementsFrom(*copy, n.L);
    // Equal table counts mean that dead records keep their slots, so an ID names the same element
    // in both layers.
    ASSERT_EQ(copy->GetTableCount(KIND_NODE), n.L.GetTableCount(KIND_NODE));
    ASSERT_EQ(copy->GetTableCount(KIND_ARC), n.L.GetTableCount(KIND_ARC));
    EXPECT_EQ(NetworkFault(*copy), "");
    for (int id = 1; id <= n.L.GetTableCount(KIND_NODE); ++id) {
      EXPECT_EQ(copy->GetNode(id) != nullptr, n.L.GetNode(id) != nullptr) << "node " << id;
      // With a damaged source the lists must differ: the copy has already passed NetworkFault,
      // which the source's list would not.
      if (c.sourceWhole) EXPECT_EQ(ListOf(*copy, id), ListOf(n.L, id)) << "node " << id;
    }
    for (int id = 1; id <= n.L.GetTableCount(KIND_ARC); ++id) {
      // With 1 as the second argument the record of a dead arc is returned as well, so its status
      // and ends can be compared too.
      const _ARC* a = copy->GetArc(id, 1);
      const _ARC* s = n.L.GetArc(id, 1);
      EXPECT_EQ(std::tuple(a->Status, a->N1, a->N2, a->nAP), std::tuple(s->Status, s->N1, s->N2, s->nAP)) << id;
    }
  }
}

TEST(LayerNetworkView, CollapsedClusterLeavesOneNodeForTheArcsAround) {
  // Three short arcs out of the origin, each continued by a long arm, and a
  // long loop from one short arc's far end to another's.
  struct Case {
    const char* name;
    bool loop;
    bool arms;
    bool staleEntry;
    // The short arcs are 1 to 3, the arms 4 to 6 and the loop 7. The list joins what the old nodes
    // listed, without the short arcs: 4 and 7 from the east, 5 and -7 from the north, -6 from the
    // west, hence {4, 7, 5, -7, -6}.
    std::vector<int> listed;  // the new node's entries, by the builder's arc order below
  } cases[] = {
      {"arms", false, true, false, {4, 5, -6}},
      {"arms and a loop", true, true, false, {4, 7, 5, -7, -6}},
      {"no arc left", false, false, false, {}},
      {"a stale entry is not taken", false, true, true, {5, -6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvtLayer L;
    LayerBuilder b(L);
    const _FPOINT e(0.1, 0, 0), nn(0, 0.1, 0), w(-0.1, 0, 0);
    const std::vector<int> shorts = {b.Arc({kO, e}), b.Arc({kO, nn}), b.Arc({w, kO})};
    if (c.arms) {
      b.Arc({e, kE});
      b.Arc({nn, kN});
      b.Arc({kW, w});
    }
    if (c.loop) b.Arc({e, _FPOINT(5, 5, 0), nn});
    std::vector<int> nodes;
    // The three short arcs share the origin, so their six ends give four nodes and repeats must be
    // skipped.
    for (const int a : shorts)
      for (const int node : {L.GetArc(a)->N1, L.GetArc(a)->N2})
        if (std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
    // Sorting by ID fixes the order in which the nodes are handed over: origin, east, north, west.
    // The expected lists follow that order.
    std::sort(nodes.begin(), nodes.end());
    if (c.staleEntry) {
      // The east end's node names the west arm, which ends elsewhere.
      _NODE* east = L.GetNode(L.GetArc(shorts[0])->N2);
      for (int i = 0; i < east->nA; ++i)
        if (east->A[i] == 4) east->A[i] = 6;
      L.GetArc(4)->N1 = 0;  // the east arm ends at no node now
    }
    const _FPOINT at(0.01, 0.02, 0);
    Hooks h;
    // The new node is supplied through a callback at the position the moved ends must take. When
    // no other arc touches the cluster, the result names node 0.
    const auto made = NetworkView(L).Collapse(
        shorts, nodes, at, [&] { return LayerEditSteps::NewNode(L, 1, 0, &at, 0); }, h.Before());
    EXPECT_TRUE(made.whole);
    for (const int a : shorts) EXPECT_EQ(L.GetArc(a), nullptr) << a;
    for (const int node : nodes) EXPECT_EQ(L.GetNode(node), nullptr) << node;
    for (const int node : nodes) EXPECT_TRUE(h.Saw(KIND_NODE, node)) << node;
    if (c.listed.empty()) {
      EXPECT_EQ(made.node, 0);
    } else {
      ASSERT_NE(made.node, 0);
      EXPECT_EQ(ListOf(L, made.node), c.listed);
      for (const int ref : c.listed) EXPECT_TRUE(h.Saw(KIND_ARC, std::abs(ref))) << ref;
    }
    EXPECT_EQ(NetworkFault(L), "");
  }
}

namespace {

// Random changes through the views and the edits that use them, on a small
// grid so that ends meet often.
class RandomChanges : RandomLayerDraws {
public:
  explicit RandomChanges(unsigned seed) : RandomLayerDraws(seed) {}

  // Makes one random change and returns its name for the failure message. A colon in the name
  // reports a fault found inside the step itself, in a layer the caller cannot see.
  std::string Step(KvtLayer& L) {
    const LayerNodeView nodes = NodeView(L);
    const LayerArcView arcs = ArcView(L);
    switch (Pick(18)) {
      case 0:
      case 1: {
        std::vector<_FPOINT> v;
        const int n = 2 + Pick(3);
        for (int i = 0; i < n; ++i) v.push_back(GridPoint());
        // One arc in four is closed into a loop, so that nodes listing both ends of an arc turn up
        // regularly.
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
        // In one case out of four the target is node 0, which detaches the end instead of moving
        // it.
        const int node = Pick(4) ? AnyNode(L) : 0;
        const int sign = Pick(2) ? 1 : -1;
        // The arc ID is raised to at least 1 because the sign chooses the end, and 0 cannot carry
        // a sign.
        arcs.Attach(sign * std::max(AnyArc(L), 1), node);
        return "Attach";
      }
      case 6: arcs.Delete(AnyArc(L)); return "Delete";
      case 7: arcs.Reverse(AnyArc(L)); return "Reverse";
      case 8: {
        const int id = AnyArc(L);
        const _ARC* a = L.GetArc(id);
        // The split is at vertex 1, which lies inside the arc only if there are at least three
        // vertices.
        if (a && a->nAP > 2) LayerEditSteps::SplitArc(L, id, 1, nullptr, nullptr, 1);
        return "SplitArc";
      }
      case 9: LayerEditSteps::JoinArcs(L, AnyNode(L), 0, 0, nullptr, nullptr); return "JoinArcs";
      case 10: {
        const double dy = Pick(3) - 1.0, dx = Pick(3) - 1.0;
        LayerEditSteps::MoveArc(L, AnyArc(L), dx, dy);
        return "MoveArc";
      }
      case 11: {
        const int drop = AnyNode(L), keep = AnyNode(L);
        LayerEditSteps::MergeNodes(L, keep, drop, 0, 0);
        return "MergeNodes";
      }
      // The whole-table changes: packs, permutations, copies, merges, collapses.
      case 12: LayerEditSteps::Pack(L); return "Pack";
      case 13:
      case 14: {
        const int kind = Pick(2) ? KIND_ARC : KIND_NODE;
        const int count = L.GetTableCount(kind);
        if (count < 2) return "Permute";
        // A random stretch of IDs inside the table is permuted. With a count of 10 and first at 4,
        // the second draw is from 7 values, so last lies between 4 and 10.
        const int first = 1 + Pick(count), last = first + Pick(count - first + 1);
        std::vector<int> order;
        for (int id = first; id <= last; ++id) order.push_back(id);
        // Swapping each position from the back with a random one at or before it shuffles the IDs
        // without losing or repeating any, so order remains a permutation of first to last.
        for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[static_cast<size_t>(Pick(static_cast<int>(i)))]);
        (kind == KIND_ARC ? PermuteArcs : PermuteNodes)(L, first, last, order.data());
        return kind == KIND_ARC ? "PermuteArcs" : "PermuteNodes";
      }
      case 15: {
        // A copy of some of the arcs (and their nodes) is whole too.
        LayerEditSteps::CompactPick pick = LayerEditSteps::SelectedElements(L);
        pick.arcs.assign(static_cast<size_t>(L.GetTableCount(KIND_ARC)) + 1, 0);
        // Each arc is picked by a coin toss, so some nodes keep just part of their arcs in the
        // copy, and the lists there must be shortened to match.
        for (size_t i = 1; i < pick.arcs.size(); ++i) pick.arcs[i] = Pick(2) ? 1 : 0;
        const std::unique_ptr<KvtLayer> copy(LayerEditSteps::CopyCompact(L, pick));
        const std::string fault = copy ? NetworkFault(*copy) : "no copy";
        return fault.empty() ? "CopyCompact" : "CopyCompact: the copy's " + fault;
      }
      case 16: {
        // The second layer is gone when this case ends, so the merged elements must stand on their
        // own in L during the steps that follow.
        KvtLayer other;
        for (int i = 0, n = 1 + Pick(3); i < n; ++i) {
          const _FPOINT v[2] = {GridPoint(), GridPoint()};
          LayerEditSteps::AddArc(other, v, 2, 0);
        }
        LayerEditSteps::MergeLayer(L, &other, 0x1, nullptr);
        return "MergeLayer";
      }
      default: CollapseShortArcs(L, 1.5); return "CollapseShortArcs";
    }
  }

private:
  _FPOINT GridPoint() { return RandomLayerDraws::GridPoint(5, false); }
};

}  // namespace

TEST(LayerNetworkViews, RandomChangesKeepTheListsARebuildMakes) {
  // Fixed seeds repeat the same run, and the seed and step in a failure message point to the
  // change that caused it.
  for (unsigned seed : {7u, 8u, 9u}) {
    KvtLayer L;
    RandomChanges changes(seed);
    for (int step = 0; step < 1200; ++step) {
      const std::string what = changes.Step(L);
      ASSERT_EQ(what.find(':'), std::string::npos) << "seed " << seed << ", step " << step << ": " << what;
      // Checking after every step and stopping at the first fault ties it to the change just made;
      // later steps would work on a network already broken.
      ASSERT_EQ(NetworkFault(L), "") << "seed " << seed << ", step " << step << ": " << what;
    }
    // A layer that had lost its arcs would pass the checks above with little to compare, so some
    // must remain at the end.
    EXPECT_GT(L.CountArcs(), 0) << seed;
  }
}
