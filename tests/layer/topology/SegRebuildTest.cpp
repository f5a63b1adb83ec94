// Rebuilding a layer through the segment network, attributes carried by position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>
#include <string>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/topology/ArcIntersect.h"
#include "layer/topology/LocalRebuild.h"
#include "layer/topology/SegNetwork.h"
#include "layer/topology/Topology.h"
#include "util/HxProgress.h"
#include "layer/edit/EditSteps.h"

namespace {

// The buffer is zeroed first, so a read that writes nothing comes back as an empty string.
std::u16string TextOf(KvtLayer& L, int kind, int field, int row) {
  char16_t buf[64] = {};
  L.GetDb(kind)->GetText(field, row, buf, 64, 0);
  return buf;
}

// Every live arc of the layer into the network.
void AddAll(KvtSegNetwork& net, KvtLayer& L) {
  for (int i = 1; i <= L.GetTableCount(KIND_ARC); ++i) net.AddArc(i);
}

class StopAt : public HxProgress {
public:
  explicit StopAt(int n) : left(n) {}
  // The n-th call and those after it return 1, which asks the running work to stop. With 3 the
  // first two calls return 0.
  int Step(int, int) override { return --left <= 0 ? 1 : 0; }
  int left;
};

}  // namespace

TEST(SegRebuild, AnOldNodeInTheMiddleOfANewArcSplitsItAndKeepsItsRow) {
  // Allocated on the heap because a successful rebuild passes the source layer to the network,
  // which deletes it.
  auto* L = new KvtLayer;
  LayerBuilder b(*L);
  b.Arc({{0, 0}, {5, 0}});
  b.Arc({{5, 0}, {10, 0}});
  const int field = AddEditField(L->GetDb(KIND_NODE), 0, u"name");
  int mid = 0;
  // The node is looked up by position, so the test does not depend on how the builder numbers
  // nodes.
  for (int i = 1; i <= L->GetTableCount(KIND_NODE); ++i)
    if (L->GetNode(i)->P.x == 5) mid = i;
  L->GetDb(KIND_NODE)->SetText(field, mid, u"junction");
  // Nodes alone: the arcs' values stay behind.
  const int arcField = AddEditField(L->GetDb(KIND_ARC), 0, u"name");
  for (int i = 1; i <= 2; ++i) L->GetDb(KIND_ARC)->SetText(arcField, i, u"road");
  KvtSegNetwork net;
  net.SetLayer(L, 0, 1);
  AddAll(net, *L);
  // The count returned is that of the composed arcs. The two segments meet at a point with no
  // third one and are chained into one arc from 0 to 10. The old node at x = 5 then splits it, so
  // the layer ends up with 2 arcs. The flag 0x1 carries node rows; 0x4 does so for arcs and 0x2
  // for polygons in the tests below.
  ASSERT_EQ(net.RebuildLayer(0x1, nullptr), 1);
  std::unique_ptr<KvtLayer> made = net.TakeLayer();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->CountArcs(), 2);
  EXPECT_EQ(LayerEditFault(*made), "");
  int found = 0;
  for (int i = 1; i <= made->GetTableCount(KIND_NODE); ++i)
    if (const _NODE* n = made->GetNode(i); n && n->Status == 1 && n->P.x == 5) found = i;
  ASSERT_GT(found, 0);
  // The field number from the old layer is used on the new one, so the rebuild must carry the
  // field definitions over in their order.
  EXPECT_EQ(TextOf(*made, KIND_NODE, field, found), u"junction");
  EXPECT_EQ(made->CountPolygons(), 0);
  for (int i = 1; i <= made->GetTableCount(KIND_ARC); ++i)
    if (made->IsLive(KIND_ARC, i, 0)) EXPECT_EQ(TextOf(*made, KIND_ARC, arcField, i), u"") << i;
}

TEST(SegRebuild, ArcsTakeTheOldRowAndTurnToTheOldDirection) {
  struct Case {
    _FPOINT a, b;
    bool reversed;
  };
  const double rad = 89 * std::numbers::pi / 180;
  // The first segment runs against the old arc and must be turned. The second crosses it at (5, 0)
  // at 89 degrees, from about (4.91, -5) to (5.09, 5). It still advances slightly along the old
  // direction, so it keeps its own.
  const Case cases[] = {
      {{10, 0}, {0, 0}, true},
      {{5 - 5 * std::cos(rad), -5 * std::sin(rad)}, {5 + 5 * std::cos(rad), 5 * std::sin(rad)}, false},
  };
  for (const Case& c : cases) {
    auto* L = new KvtLayer;
    LayerBuilder(*L).Arc({{0, 0}, {10, 0}});
    const int field = AddEditField(L->GetDb(KIND_ARC), 0, u"name");
    L->GetDb(KIND_ARC)->SetText(field, 1, u"road");
    KvtSegNetwork net;
    net.SetLayer(L, 0, 1);
    // The old arc itself is not added to the network. The layer serves only as the source of the
    // row and the direction.
    net.AddSegment(c.a, c.b);
    ASSERT_EQ(net.RebuildLayer(0x4, nullptr), 1);
    std::unique_ptr<KvtLayer> made = net.TakeLayer();
    EXPECT_EQ(TextOf(*made, KIND_ARC, field, 1), u"road");
    const _ARC* a = made->GetArc(1);
    // An exact comparison works as long as the coordinates pass through unchanged: the first
    // vertex is the segment's own start unless the arc was turned.
    EXPECT_EQ(a->AP[0].x == c.a.x, !c.reversed);
    EXPECT_EQ(LayerEditFault(*made), "");
  }
}

TEST(SegRebuild, PolygonsTakeOldRowsAndOutsidersAreExcluded) {
  auto* L = new KvtLayer;
  LayerBuilder b(*L);
  // This ring becomes the one old polygon, and its row is the one to be found again.
  b.Arc(SquareRing(0, 0, 10));
  _POLBUILDSTAT st{};
  ASSERT_EQ(BuildPolygons(*L, 0, 1, 1, &st, 1, nullptr), 1);
  const int field = AddEditField(L->GetDb(KIND_POL), 0, u"name");
  L->GetDb(KIND_POL)->SetText(field, 1, u"field");
  KvtSegNetwork net;
  net.SetLayer(L, 0, 1);
  AddAll(net, *L);
  const std::vector<_FPOINT> away = SquareRing(50, 50, 5);
  net.AddPolyline(away.data(), static_cast<int>(away.size()));
  // The return value counts arcs, one for each closed ring, not polygons.
  ASSERT_EQ(net.RebuildLayer(0x2, nullptr), 2);
  std::unique_ptr<KvtLayer> made = net.TakeLayer();
  // Polygons are found by a point inside them, since a rebuilt layer need not keep the old
  // numbers.
  const int inside = made->FindPolAtPoint(_FPOINT(5, 5), 0, 0x8000);
  const int outside = made->FindPolAtPoint(_FPOINT(52, 52), 0, 0x8000);
  ASSERT_GT(inside, 0);
  ASSERT_GT(outside, 0);
  EXPECT_EQ(TextOf(*made, KIND_POL, field, inside), u"field");
  EXPECT_EQ(made->TestPolygonFlags(inside, ELEM_EXCLUDED), 0);
  // The distant square lies in no old polygon, and here that alone is enough to exclude it.
  // RebuildLayerEx is narrower, as a later test shows.
  EXPECT_NE(made->TestPolygonFlags(outside, ELEM_EXCLUDED), 0);
}

TEST(SegRebuild, AStopGivesTheBoundLayerBack) {
  KvtLayer L;
  LayerBuilder b(L);
  // Each arc spans one unit and the next begins one unit further on, so none touch and there are
  // plenty of elements to step through before the stop.
  for (int i = 0; i < 200; ++i) b.Arc({{i * 2.0, 0}, {i * 2.0 + 1, 1}});
  const int field = AddEditField(L.GetDb(KIND_ARC), 0, u"name");
  (void)field;
  KvtSegNetwork net;
  net.SetLayer(&L, 0, 1);
  AddAll(net, L);
  StopAt stop(3);
  // A stop gives a negative result instead of an arc count.
  EXPECT_LT(net.RebuildLayer(0x5, &stop), 0);
  EXPECT_EQ(net.GetLayer(), &L);
  // A layer on the stack must not stay with the network as a source to be deleted, so the source
  // has to be empty again after the stop.
  EXPECT_EQ(net.GetSourceLayer(), nullptr);
  EXPECT_EQ(L.CountArcs(), 200);
}

TEST(SegRebuild, RandomDamagedLayersThroughTheRebuildsNeitherCrashNorHang) {
  // The fixed seed makes the rounds repeatable, so a failing round number can be run again.
  std::mt19937 rng(3);
  // Whole coordinates from 0 to 8 make shared points, overlaps and repeated vertices frequent.
  std::uniform_int_distribution<int> coord(0, 8), len(2, 5), pick(1, 12);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    auto* L = new KvtLayer;
    LayerBuilder b(*L);
    for (int i = 0; i < 12; ++i) {
      std::vector<_FPOINT> line;
      const int n = len(rng);
      for (int k = 0; k < n; ++k) line.emplace_back(coord(rng), coord(rng));
      b.Arc(line);
    }
    b.Arc(SquareRing(0, 0, 8));
    _POLBUILDSTAT st{};
    BuildPolygons(*L, 0, 1, 1, &st, 1, nullptr);
    // Damage: a boundary naming a missing arc, a node list naming another, an end off its node.
    if (L->GetTableCount(KIND_POL) > 0 && L->GetPol(1, 1)->PBA) L->GetPol(1, 1)->PBA[0] = 999;
    // Only odd rounds get this damage, so the rebuild is also tried with the node list left alone.
    if (round % 2) L->GetNode(1)->A[0] = -pick(rng);
    // The shift of 0.25 is larger than the tolerance of 0.1 given to the network below, so the end
    // is not within merging distance of its old place.
    L->GetArc(pick(rng))->AP[0].x += 0.25;
    // The results of these two calls are not checked. They only have to come back from damaged
    // input.
    UpdatePolygons(*L, 0);
    IntersectArcs(*L, 3, 0, nullptr, nullptr, nullptr, nullptr);
    KvtSegNetwork net;
    net.SetLayer(L, 0.1, 1);
    // The table count is read after the intersection, which can add rows.
    for (int i = 1; i <= L->GetTableCount(KIND_ARC); ++i) net.AddArc(i);
    // The flags join 0x1, 0x2 and 0x4 with the 0x100 used by the cleaning tests. On a negative
    // result the layer still belongs to the test and is deleted here; on success it has passed to
    // the network and must not be.
    if (net.RebuildLayer(0x107, nullptr) < 0) {
      delete L;
      continue;
    }
    std::unique_ptr<KvtLayer> made = net.TakeLayer();
    ASSERT_TRUE(made);
    EXPECT_EQ(LayerEditFault(*made, false), "");
  }
}

// The variant handing back the layer: only a new polygon inside another that
// lies in no old one is excluded; a free-standing newcomer is not.
TEST(SegRebuild, TheVariantExcludesOnlyNewcomersWithAParent) {
  // This layer can live on the stack because the rebuild below is told to keep the source with its
  // owner.
  KvtLayer L;
  LayerBuilder b(L);
  b.Arc(SquareRing(0, 0, 10));
  _POLBUILDSTAT st{};
  ASSERT_EQ(BuildPolygons(L, 0, 1, 1, &st, 1, nullptr), 1);
  const int field = AddEditField(L.GetDb(KIND_POL), 0, u"name");
  L.GetDb(KIND_POL)->SetText(field, 1, u"field");
  L.SetTitle(u"fields");
  // An island inside the field, which is an old polygon's ground, and a
  // hole-in-a-newcomer: a lone square far away with one more inside it.
  KvtSegNetwork net;
  net.SetLayer(&L, 0, 1);
  AddAll(net, L);
  // The rings span 2 to 4 inside the old field, 50 to 60 far away, and 52 to 54 inside that one.
  for (const std::vector<_FPOINT>& ring : {SquareRing(2, 2, 2), SquareRing(50, 50, 10), SquareRing(52, 52, 2)})
    net.AddPolyline(ring.data(), static_cast<int>(ring.size()));
  KvtLayer* made = net.RebuildLayerEx(0x2 | KvtSegNetwork::kKeepSource, nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(net.GetSourceLayer(), nullptr);  // the source stays ours
  // The pointer returned by the rebuild does not pass ownership. The network holds the layer until
  // TakeLayer hands over the same object.
  std::unique_ptr<KvtLayer> owned = net.TakeLayer();
  ASSERT_EQ(owned.get(), made);
  EXPECT_EQ(made->GetTitle(), u"fields");
  EXPECT_EQ(LayerEditFault(*made), "");
  struct Probe {
    _FPOINT at;
    const char16_t* name;
    bool excluded;
  };
  const Probe probes[] = {
      {{8, 8}, u"field", false},    // the old field, around the island
      {{3, 3}, u"field", false},    // the island lies in the old field
      {{55, 55}, u"", false},       // a newcomer without a parent
      {{53, 53}, u"", true},        // a newcomer inside the newcomer
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(testing::Message() << p.at.x << "," << p.at.y);
    const int pol = made->FindPolAtPoint(p.at, 0, 0x8000);
    ASSERT_GT(pol, 0);
    // One old row can go to several new polygons: both the island and the field around it get the
    // name.
    EXPECT_EQ(TextOf(*made, KIND_POL, field, pol), p.name);
    EXPECT_EQ(made->TestPolygonFlags(pol, ELEM_EXCLUDED) != 0, p.excluded);
  }
  // The source is left as it was, with its single polygon and none of the added rings.
  EXPECT_EQ(L.CountPolygons(), 1);
}

TEST(SegRebuild, TheVariantCarriesNodeRowsAndStopsCleanly) {
  auto* L = new KvtLayer;
  LayerBuilder b(*L);
  b.Arc({{0, 0}, {5, 0}});
  b.Arc({{5, 0}, {10, 0}});
  const int field = AddEditField(L->GetDb(KIND_NODE), 0, u"name");
  // Three nodes at x = 0, 5 and 10 get a text each, so a swapped row shows as well as a lost one.
  for (int i = 1; i <= L->GetTableCount(KIND_NODE); ++i)
    L->GetDb(KIND_NODE)->SetText(field, i, L->GetNode(i)->P.x == 5 ? u"junction" : u"end");
  {
    KvtSegNetwork net;
    net.SetLayer(L, 0, 1);
    AddAll(net, *L);
    // Stops at the very first step. The block then ends this network before a second one is bound
    // to the same layer, which must still be alive and whole.
    StopAt stop(1);
    EXPECT_EQ(net.RebuildLayerEx(0x1, &stop), nullptr);
    EXPECT_EQ(net.GetLayer(), L);
    EXPECT_EQ(net.GetSourceLayer(), nullptr);
    EXPECT_EQ(L->CountArcs(), 2);
  }
  KvtSegNetwork net;
  net.SetLayer(L, 0, 1);
  AddAll(net, *L);
  KvtLayer* made = net.RebuildLayerEx(0x1, nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(net.GetSourceLayer(), L);  // the network deletes the source
  // The two arcs are not left joined into one: the old node at x = 5 is kept with its row.
  EXPECT_EQ(made->CountArcs(), 2);
  int rows = 0;
  for (int i = 1; i <= made->GetTableCount(KIND_NODE); ++i)
    if (const _NODE* n = made->GetNode(i); n && n->Status == 1)
      rows += TextOf(*made, KIND_NODE, field, i) == (n->P.x == 5 ? u"junction" : u"end");
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(made->CountPolygons(), 0);
  EXPECT_EQ(LayerEditFault(*made), "");
}

namespace {

// The unions of a kind in the layer, each as its members' places (sorted),
// by `place` of a member; unions with a dead member keep only the live.
template <class Place>
std::vector<std::vector<std::pair<double, double>>> UnionPlaces(const KvtLayer& L, int kind, Place place) {
  std::vector<std::vector<std::pair<double, double>>> out;
  // The table of unions for a kind has that kind's number plus 20.
  for (int u = 1; u <= L.GetTableCount(kind + 20); ++u) {
    if (!L.IsUnionLive(kind, u)) continue;
    HxArray<int> members;
    L.GetUnionMembers(kind, u, members);
    std::vector<std::pair<double, double>> places;
    for (int64_t i = 0; i < members.GetSize(); ++i)
      if (L.IsLive(kind, members[i], 0)) places.push_back(place(members[i]));
    std::sort(places.begin(), places.end());
    // A live union without live members still adds an empty list, so it would show up in a
    // comparison.
    out.push_back(places);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(SegRebuild, UnionsOfEveryKindGoToTheElementsAtTheirMembersPlaces) {
  auto* L = new KvtLayer;
  LayerBuilder b(*L);
  const int ringA = b.Arc(SquareRing(0, 0, 10));
  const int ringB = b.Arc(SquareRing(20, 0, 10));
  const int lineC = b.Arc({{40, 0}, {50, 0}});
  const int lineD = b.Arc({{40, 10}, {50, 10}});
  const int lineE = b.Arc({{60, 0}, {70, 0}});
  _POLBUILDSTAT st{};
  ASSERT_EQ(BuildPolygons(*L, 0, 1, 1, &st, 1, nullptr), 1);
  const int polA = L->FindPolAtPoint(_FPOINT(5, 5), 0, 0x8000);
  const int polB = L->FindPolAtPoint(_FPOINT(25, 5), 0, 0x8000);
  ASSERT_GT(polA, 0);
  ASSERT_GT(polB, 0);
  const auto ids = [](std::initializer_list<int> list) {
    HxArray<int> a;
    for (int v : list) a.Add(v);
    return a;
  };
  // The start of C at (40, 0) and the end of D at (50, 10), the two places expected further down.
  ASSERT_GT(LayerEditSteps::AddUnionFromArray(*L, KIND_NODE, ids({L->GetArc(lineC)->N1, L->GetArc(lineD)->N2})), 0);
  ASSERT_GT(LayerEditSteps::AddUnionFromArray(*L, KIND_ARC, ids({ringA, lineD})), 0);
  ASSERT_GT(LayerEditSteps::AddUnionFromArray(*L, KIND_ARC, ids({lineC, lineE})), 0);  // one member dies below
  ASSERT_GT(LayerEditSteps::AddUnionFromArray(*L, KIND_POL, ids({polA, polB})), 0);
  // Deleted only after its union was made, so the source holds a union with one live and one dead
  // member.
  b.Delete(KIND_ARC, lineE);
  KvtSegNetwork net;
  net.SetLayer(L, 0, 1);
  // The deleted line is left out, and the two rings and two lines give the 4 arcs expected next.
  for (int i : {ringA, ringB, lineC, lineD}) net.AddArc(i);
  ASSERT_EQ(net.RebuildLayer(0x107, nullptr), 4);
  std::unique_ptr<KvtLayer> made = net.TakeLayer();
  ASSERT_TRUE(made);
  EXPECT_EQ(LayerEditFault(*made), "");

  using Places = std::vector<std::vector<std::pair<double, double>>>;
  EXPECT_EQ(UnionPlaces(*made, KIND_NODE,
                        [&](int id) { return std::pair(made->GetNode(id)->P.x, made->GetNode(id)->P.y); }),
            (Places{{{40, 0}, {50, 10}}}));
  // An arc by the lowest corner of its vertices' box; the union of C with
  // the deleted E had one live member and is not carried.
  EXPECT_EQ(UnionPlaces(*made, KIND_ARC,
                        [&](int id) {
                          const _ARC* a = made->GetArc(id);
                          double x = 1e30, y = 1e30;
                          // The smallest x and y are taken separately, so the result does not
                          // depend on the direction of an arc or on the vertex where a ring
                          // starts. Ring A gives (0, 0) and line D gives (40, 10).
                          for (int k = 0; k < a->nAP; ++k) x = std::min(x, a->AP[k].x), y = std::min(y, a->AP[k].y);
                          return std::pair(x, y);
                        }),
            (Places{{{0, 0}, {40, 10}}}));
  const int newA = made->FindPolAtPoint(_FPOINT(5, 5), 0, 0x8000);
  const int newB = made->FindPolAtPoint(_FPOINT(25, 5), 0, 0x8000);
  ASSERT_GT(newA, 0);
  ASSERT_GT(newB, 0);
  EXPECT_EQ(UnionPlaces(*made, KIND_POL,
                        [&](int id) {
                          // A member that is neither of the two expected polygons maps to (-1,
                          // -1), which makes the comparison fail instead of passing unnoticed.
                          return id == newA ? std::pair(5.0, 5.0) : id == newB ? std::pair(25.0, 5.0) : std::pair(-1.0, -1.0);
                        }),
            (Places{{{5, 5}, {25, 5}}}));
}

TEST(SegRebuild, NodesAreFoundAgainInTheRebuiltAndTheSourceLayer) {
  // A line of three arcs, of which the middle one is drawn in two pieces
  // in the new layer's arcs: nodes at x = 0, 4, 10 and 15 before.
  auto* L = new KvtLayer;
  LayerBuilder b(*L);
  b.Arc({{0, 0}, {4, 0}});
  b.Arc({{4, 0}, {10, 0}});
  b.Arc({{10, 0}, {15, 5}});
  // Comparing x alone is enough, since the four nodes have different x values. The 0 for no match
  // is also what the searches under test return.
  auto nodeAt = [](const KvtLayer& layer, double x) {
    for (int i = 1; i <= layer.GetTableCount(KIND_NODE); ++i)
      if (const _NODE* n = layer.GetNode(i); n && n->Status == 1 && n->P.x == x) return i;
    return 0;
  };
  const struct {
    double x, y;
    bool node;
  } places[] = {{0, 0, true}, {4, 0, true}, {10, 0, true}, {15, 5, true}, {7, 0, false}, {4, 1e-3, false}};
  KvtSegNetwork net;
  net.SetLayer(L, 0, 1);
  AddAll(net, *L);
  EXPECT_EQ(net.FindNode(_FPOINT(0, 0)), 0);  // no hash before a rebuild
  // Without the keep flag the source stays with the network next to the new layer, so both can be
  // searched afterwards.
  KvtLayer* made = net.RebuildLayerEx(0x1, nullptr);
  ASSERT_NE(made, nullptr);
  const KvtLayer* source = net.GetSourceLayer();
  ASSERT_EQ(source, L);
  for (const auto& p : places) {
    const _FPOINT at(p.x, p.y);
    EXPECT_EQ(net.FindSourceNode(at), p.node ? nodeAt(*source, p.x) : 0) << p.x << " " << p.y;
    EXPECT_EQ(net.FindNode(at), p.node ? nodeAt(*made, p.x) : 0) << p.x << " " << p.y;
    // Were a node lost from the new layer, both sides of the comparison above would be 0 and
    // agree. This check rules that out.
    if (p.node) EXPECT_GT(net.FindNode(at), 0);
  }
  // Within the epsilon of a node is at it.
  EXPECT_EQ(net.FindNode(_FPOINT(10 + made->GetEpsilon() / 2, 0)), nodeAt(*made, 10));
}
