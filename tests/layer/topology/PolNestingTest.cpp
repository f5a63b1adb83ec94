#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "layer/LayerBuilder.h"
#include "layer/topology/Topology.h"
#include "util/HxProgress.h"
#include "layer/topology/TopologySteps.h"

namespace {

std::vector<int> Children(const KvtLayer& layer, int id) {
  const _POL* p = layer.GetPol(id, 1);
  return p->PCH ? std::vector<int>(p->PCH, p->PCH + p->nPCH) : std::vector<int>{};
}

// Every live polygon is listed exactly once, in the list of its PAR, and
// lists name live polygons only.
void ExpectSoundTree(const KvtLayer& layer) {
  const int n = layer.GetTableCount(KIND_POL);
  std::vector<int> seen(static_cast<size_t>(n) + 1, 0);
  for (int i = 0; i <= n; ++i)
    for (int c : Children(layer, i)) {
      ASSERT_GE(c, 1);
      ASSERT_LE(c, n);
      EXPECT_EQ(layer.GetPol(c, 1)->Status, 1) << "listed but not live: " << c;
      EXPECT_EQ(layer.GetPol(c, 1)->PAR, i) << "polygon " << c << " listed under " << i;
      ++seen[c];
    }
  for (int i = 1; i <= n; ++i) {
    if (layer.GetPol(i, 1)->Status == 1) {
      EXPECT_EQ(seen[i], 1) << "polygon " << i;
    }
  }
}

// Squares nested three deep, added in the given order of sizes (0 outer,
// 1 middle, 2 inner); the IDs of the outer, middle and inner polygon.
struct Nest {
  KvtLayer layer;
  int id[3] = {};
  explicit Nest(const std::vector<int>& order) {
    LayerBuilder b(layer);
    const double corner[3] = {0, 5, 10}, side[3] = {30, 20, 10};
    for (int k : order) id[k] = b.Pol({b.Arc(SquareRing(corner[k], corner[k], side[k]))});
  }
};

// Islands 1 and 3 inside polygon 2, added with the parent 0.
struct Islands {
  KvtLayer layer;
  LayerBuilder b{layer};
  int i1 = b.Arc(SquareRing(2, 2, 4));
  int outer = b.Arc(SquareRing(0, 0, 20));
  int i3 = b.Arc(SquareRing(10, 10, 4));
  int p1 = b.Pol({i1}), p2 = b.Pol({outer}), p3 = b.Pol({i3});
};

class StopAt : public HxProgress {
public:
  explicit StopAt(int phase) : phase(phase) {}
  int Step(int done, int) override { return phase == 0 && done > 0; }
  int SetValue(double) override {
    fractionAsked = 1;
    return 0;
  }
  int IsCancelled() override { return phase == 1 && fractionAsked; }

private:
  int phase;
  int fractionAsked = 0;
};

}  // namespace

TEST(LayerPolNesting, IslandsInOnePolygon) {
  Islands s;
  KvtLayer& layer = s.layer;
  ASSERT_EQ(std::vector<int>({s.p1, s.p2, s.p3}), std::vector<int>({1, 2, 3}));
  UpdatePolNesting(layer, nullptr);
  EXPECT_EQ(Children(layer, 0), std::vector<int>({2}));
  EXPECT_EQ(Children(layer, 2), std::vector<int>({1, 3}));
  EXPECT_EQ(layer.GetPol(1, 1)->PAR, 2);
  EXPECT_EQ(layer.GetPol(3, 1)->PAR, 2);
  EXPECT_EQ(layer.GetPol(2, 1)->PAR, 0);
  ExpectSoundTree(layer);
}

TEST(LayerPolNesting, NestedSquaresWhateverTheOrder) {
  const std::vector<std::vector<int>> orders = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}};
  for (const auto& order : orders) {
    Nest s(order);
    UpdatePolNesting(s.layer, nullptr);
    SCOPED_TRACE(testing::Message() << "order " << order[0] << order[1] << order[2]);
    EXPECT_EQ(Children(s.layer, 0), std::vector<int>({s.id[0]}));
    EXPECT_EQ(Children(s.layer, s.id[0]), std::vector<int>({s.id[1]}));
    EXPECT_EQ(Children(s.layer, s.id[1]), std::vector<int>({s.id[2]}));
    EXPECT_TRUE(Children(s.layer, s.id[2]).empty());
    ExpectSoundTree(s.layer);
  }
}

TEST(LayerPolNesting, SiblingsEqualAreasAndNotches) {
  KvtLayer layer;
  LayerBuilder b(layer);
  // A C shape open to the right; one square in its notch (outside it), one
  // in its body; a disjoint square; and a copy of that square's ring.
  const int c = b.Pol({b.Arc({{0, 0}, {0, 30}, {30, 30}, {30, 20}, {10, 20}, {10, 10}, {30, 10}, {30, 0}, {0, 0}})});
  const int notch = b.Pol({b.Arc(SquareRing(15, 12, 5))});
  const int body = b.Pol({b.Arc(SquareRing(2, 2, 5))});
  const int lone = b.Arc(SquareRing(50, 0, 10));
  const int p1 = b.Pol({lone});
  const int p2 = b.Pol({lone});
  std::vector<_FPOINT> inner(static_cast<size_t>(layer.GetTableCount(KIND_POL)) + 1);
  LayerTopologySteps::RebuildPolNesting(layer, 0, inner.data(), nullptr);
  EXPECT_EQ(Children(layer, 0), std::vector<int>({c, notch, p1, p2}));
  EXPECT_EQ(Children(layer, c), std::vector<int>({body}));
  for (int id : {c, notch, body, p1, p2}) EXPECT_TRUE(layer.PolContainsPoint(inner[id], id, 0)) << id;
  EXPECT_EQ(inner[0].x, 0);
  ExpectSoundTree(layer);
}

TEST(LayerPolNesting, LoopPolygonsSortedByAreaAtTheTop) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int big = b.Pol({b.Arc(SquareRing(0, 0, 30))});
  const int small = b.Pol({b.Arc(SquareRing(40, 0, 5))});
  const int mid = b.Pol({b.Arc(SquareRing(5, 5, 10))});
  const int kept = b.Pol({b.Arc(SquareRing(1, 1, 2))}, big);
  layer.SetPolType(1);
  UpdatePolNesting(layer, nullptr);
  EXPECT_EQ(Children(layer, 0), std::vector<int>({small, mid, big}));
  EXPECT_EQ(Children(layer, big), std::vector<int>({kept}));
}

TEST(LayerPolNesting, DamagedPolygonsDroppedAndListsRebuilt) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int outer = b.Pol({b.Arc(SquareRing(0, 0, 20))});
  const int flat = b.Pol({b.Arc({{2, 2}, {6, 6}}), b.Arc({{6, 6}, {2, 2}})});  // two corners only
  const int missing = b.Pol({b.Arc(SquareRing(3, 3, 2)), 999});               // an arc that does not exist
  const int island = b.Pol({b.Arc(SquareRing(10, 10, 4))});
  const int gone = b.Pol({b.Arc(SquareRing(12, 12, 1))});
  b.Delete(KIND_POL, gone);
  // Stored lists that loop and name records that do not exist.
  for (int id : {0, outer, island}) {
    _POL* p = layer.GetPol(id, 1);
    layer.FreeMem(p->PCH);
    p->PCH = static_cast<int32_t*>(layer.ReallocMem(nullptr, 0, 4 * 4));
    const int32_t junk[4] = {outer, island, 77, -3};
    std::copy(junk, junk + 4, p->PCH);
    p->nPCH = 4;
    p->PAR = island;
  }
  UpdatePolNesting(layer, nullptr);
  EXPECT_EQ(layer.GetPol(flat, 1)->Status, 0);
  EXPECT_EQ(layer.GetPol(missing, 1)->Status, 0);
  EXPECT_EQ(Children(layer, 0), std::vector<int>({outer}));
  EXPECT_EQ(Children(layer, outer), std::vector<int>({island}));
  EXPECT_TRUE(Children(layer, island).empty());
  ExpectSoundTree(layer);
}

TEST(LayerPolNesting, StopsLeaveASoundTree) {
  {  // while inner points are sought: the old tree stays as it was
    Nest s({2, 1, 0});
    StopAt stop(0);
    UpdatePolNesting(s.layer, &stop);
    EXPECT_EQ(Children(s.layer, 0), std::vector<int>({s.id[2], s.id[1], s.id[0]}));
    EXPECT_TRUE(Children(s.layer, s.id[0]).empty());
  }
  {  // while inserting: the rest at the top level
    Nest s({0, 1, 2});
    for (int k : {1, 2}) s.layer.GetPol(s.id[k], 1)->PAR = s.id[k - 1];  // stale parents
    StopAt stop(1);
    UpdatePolNesting(s.layer, &stop);
    EXPECT_EQ(Children(s.layer, 0), std::vector<int>({s.id[0], s.id[1], s.id[2]}));
    ExpectSoundTree(s.layer);
    UpdatePolNesting(s.layer, nullptr);
    EXPECT_EQ(Children(s.layer, s.id[1]), std::vector<int>({s.id[2]}));
  }
}

TEST(LayerPolNesting, EmptyLayerClearsTheRoot) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int only = b.Pol({b.Arc(SquareRing(0, 0, 5))});
  b.Delete(KIND_POL, only);
  _POL* root = layer.GetPol(0, 1);
  root->PCH = static_cast<int32_t*>(layer.ReallocMem(root->PCH, root->nPCH * 4, 4));
  root->PCH[0] = only;
  root->nPCH = 1;
  UpdatePolNesting(layer, nullptr);
  EXPECT_TRUE(Children(layer, 0).empty());
}

// Random squares, each pair apart or one strictly inside the other, added in
// random order: each polygon's parent is the smallest square holding it.
TEST(LayerPolNesting, RandomSquaresMatchTheSmallestHolder) {
  struct Sq {
    double x, y, s;
    bool Inside(const Sq& o) const { return x > o.x && y > o.y && x + s < o.x + o.s && y + s < o.y + o.s; }
    bool Apart(const Sq& o) const { return x + s < o.x || o.x + o.s < x || y + s < o.y || o.y + o.s < y; }
  };
  for (unsigned seed = 1; seed <= 8; ++seed) {
    unsigned state = seed * 2654435761u;
    auto next = [&](int range) {
      state = state * 1664525u + 1013904223u;
      return static_cast<int>((state >> 8) % static_cast<unsigned>(range));
    };
    std::vector<Sq> squares;
    for (int tries = 0; tries < 2000 && squares.size() < 30; ++tries) {
      const Sq q{static_cast<double>(next(200)), static_cast<double>(next(200)), static_cast<double>(1 + next(80))};
      bool fits = true;
      for (const Sq& o : squares) fits = fits && (q.Inside(o) || o.Inside(q) || q.Apart(o));
      if (fits) squares.push_back(q);
    }
    KvtLayer layer;
    LayerBuilder b(layer);
    for (const Sq& q : squares) b.Pol({b.Arc(SquareRing(q.x, q.y, q.s))});
    UpdatePolNesting(layer, nullptr);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    ExpectSoundTree(layer);
    for (size_t i = 0; i < squares.size(); ++i) {
      int expected = 0;
      for (size_t k = 0; k < squares.size(); ++k)
        if (squares[i].Inside(squares[k]) && (expected == 0 || squares[k].s < squares[expected - 1].s))
          expected = static_cast<int>(k) + 1;
      EXPECT_EQ(layer.GetPol(static_cast<int>(i) + 1, 1)->PAR, expected) << "polygon " << i + 1;
    }
  }
}

// Overlapping polygons: the middle one takes in the small one beside the big
// one at the top level, then finds itself inside the big one and descends.
// The small one stays at the top level under its old parent, in one list.
TEST(LayerPolNesting, OneSeenAsEnclosedBeforeADescentStaysWhereItWas) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int big = b.Pol({b.Arc(SquareRing(0, 0, 30))});
  const int small = b.Pol({b.Arc(SquareRing(32, 32, 4))});
  // Its middle vertex, (15, 15), lies inside the big square.
  const int middle = b.Pol({b.Arc({{40, 40}, {40, 15}, {15, 15}, {15, 40}, {40, 40}})});
  UpdatePolNesting(layer, nullptr);
  ExpectSoundTree(layer);
  EXPECT_EQ(layer.GetPol(middle, 1)->PAR, big);
  EXPECT_EQ(layer.GetPol(small, 1)->PAR, 0);
  EXPECT_EQ(Children(layer, 0), std::vector<int>({big, small}));
}

TEST(LayerPolNesting, StartsInAndUnnest) {
  Islands s;
  KvtLayer& layer = s.layer;
  LayerBuilder& b = s.b;
  const int stray = b.Pol({b.Arc(SquareRing(40, 0, 4))});
  UpdatePolNesting(layer, nullptr);
  struct Case {
    int a, b, expected;
  };
  for (const Case& c : {Case{1, 2, 1}, Case{2, 1, 0}, Case{3, 2, 1}, Case{1, 3, 0}, Case{0, 2, 0}, Case{1, 99, 0}})
    EXPECT_EQ(LayerTopologySteps::PolStartsInPol(layer, c.a, c.b), c.expected) << c.a << " in " << c.b;

  EXPECT_EQ(LayerTopologySteps::UnnestPol(layer, 99), 0);
  layer.GetPol(stray, 1)->PAR = 2;  // claims a parent whose list does not hold it
  EXPECT_EQ(LayerTopologySteps::UnnestPol(layer, stray), 0);
  layer.GetPol(stray, 1)->PAR = 0;
  ASSERT_EQ(LayerTopologySteps::UnnestPol(layer, 2), 1);
  EXPECT_EQ(Children(layer, 0), std::vector<int>({stray, 1, 3}));
  EXPECT_TRUE(Children(layer, 2).empty());
  EXPECT_EQ(layer.GetPol(2, 1)->PAR, 0);
  EXPECT_EQ(layer.GetPol(1, 1)->PAR, 0);
  EXPECT_EQ(LayerTopologySteps::UnnestPol(layer, 2), 0);  // no longer listed
  b.Delete(KIND_ARC, s.i3);
  EXPECT_EQ(LayerTopologySteps::PolStartsInPol(layer, 3, 2), 0);  // its first arc is gone
}
