/*
 * Checks how arcs are joined into one chain, split into several chains and followed through a
 * fork. Results carry signed ids: a positive arc is walked as digitised, a negative one from its
 * end to its start. Each test builds a tiny layer in which the arc ids follow the order of the Arc
 * calls, beginning at 1. ChainArcs writes its result into the list it is given, so the tests fill
 * the list again before each call.
 */
#include <gtest/gtest.h>

#include <vector>

#include "layer/LayerBuilder.h"
#include "layer/search/ArcChain.h"

namespace {

std::vector<int> ChainIds(const HxArray<int>& a) { return std::vector<int>(a.GetData(), a.GetData() + a.GetSize()); }
HxArray<int> ChainList(std::initializer_list<int> ids) {
  HxArray<int> a;
  for (int i : ids) a.Add(i);
  return a;
}

}  // namespace

TEST(LayerArcChain, ARingNeedsTheTolerantFlag) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({{0, 0}, {1, 0}});
  b.Arc({{1, 0}, {1, 1}});
  b.Arc({{1, 1}, {0, 0}});
  HxArray<int> arcs = ChainList({2, 3, 1});
  EXPECT_EQ(ChainArcs(layer, arcs, 0, nullptr), 0);
  arcs = ChainList({2, 3, 1});
  EXPECT_EQ(ChainArcs(layer, arcs, kChainTolerant, nullptr), 1);
  EXPECT_EQ(ChainIds(arcs), (std::vector<int>{2, 3, 1}));
  // The three arcs already run head to tail, yet with the directed flag added the closed ring is
  // refused.
  arcs = ChainList({2, 3, 1});
  EXPECT_EQ(ChainArcs(layer, arcs, kChainTolerant | kChainDirected, nullptr), 0);
}

TEST(LayerArcChain, ArcsDigitisedTowardsEachOther) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({{0, 0}, {1, 0}, {2, 0}});
  b.Arc({{4, 0}, {3, 0}, {2, 0}});
  HxArray<int> arcs = ChainList({1, 2});
  EXPECT_EQ(ChainArcs(layer, arcs, kChainDirected, nullptr), 0);
  arcs = ChainList({1, 2});
  HxArray<_FPOINT> line;
  // Arc 2 runs from x = 4 to x = 2, so it joins arc 1 only when reversed. The line then has 3 + 3
  // - 1 = 5 points, at x = 0 to 4.
  ASSERT_EQ(ChainArcs(layer, arcs, 0, &line), 1);
  EXPECT_EQ(ChainIds(arcs), (std::vector<int>{1, -2}));
  ASSERT_EQ(line.GetSize(), 5);  // the shared end once
  for (int i = 0; i < 5; ++i) EXPECT_EQ(line[i].x, i);
  arcs = ChainList({1, 2});
  // With end points only, the inner vertices at 1 and 3 drop out and 0, 2 and 4 remain.
  ASSERT_EQ(ChainArcs(layer, arcs, kChainEndPoints, &line), 1);
  ASSERT_EQ(line.GetSize(), 3);
  EXPECT_EQ(line[1].x, 2);
}

TEST(LayerArcChain, SplitAtASelectedNode) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({{0, 0}, {1, 0}});
  b.Arc({{1, 0}, {2, 0}});
  b.Arc({{3, 0}, {2, 0}});
  std::vector<std::vector<__ARCPTR>> chains;
  ASSERT_EQ(SplitIntoChains(layer, ChainList({1, 2, 3}), 0, chains), 1);
  ASSERT_EQ(chains[0].size(), 3u);
  EXPECT_EQ(chains[0][2].a, -3);  // appended reversed
  // The start of arc 2 is the node at (1, 0), where arc 1 ends. Selecting it matters only to the
  // next call, whose option 2 breaks the chain there into {1} and {2, -3}.
  layer.ChangeFlags(KIND_NODE, layer.GetArc(2)->N1, 0, 1);
  ASSERT_EQ(SplitIntoChains(layer, ChainList({1, 2, 3}), 2, chains), 2);
  EXPECT_EQ(chains[0].size(), 1u);
  EXPECT_EQ(chains[0][0].a, 1);
  EXPECT_EQ(chains[1].size(), 2u);
  layer.DeleteArc(3);
  // One deleted arc in the list makes the whole call return 0, although arcs 1 and 2 would still
  // join.
  EXPECT_EQ(SplitIntoChains(layer, ChainList({1, 2, 3}), 0, chains), 0);
}

TEST(LayerArcChain, AYShapedSetGivesTwoPaths) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({{0, 0}, {1, 0}});
  b.Arc({{1, 0}, {2, 1}});
  b.Arc({{2, -1}, {1, 0}});  // digitised towards the fork
  std::vector<HxArray<int>> paths;
  // Both paths begin with arc 1 and part at (1, 0). Arc 3 ends at that node, so it is left
  // backwards and listed as -3.
  ASSERT_EQ(ListArcPaths(layer, ChainList({1, 2, 3}), 0, paths), 2);
  EXPECT_EQ(ChainIds(paths[0]), (std::vector<int>{1, 2}));
  EXPECT_EQ(ChainIds(paths[1]), (std::vector<int>{1, -3}));
  // Directed, the arc against the walk is no way on.
  ASSERT_EQ(ListArcPaths(layer, ChainList({1, 2, 3}), kChainDirected, paths), 1);
  EXPECT_EQ(ChainIds(paths[0]), (std::vector<int>{1, 2}));
}

TEST(LayerArcChain, PathTreeGrowsAlikeFromAnArrayAndFromAVector) {
  // Entries (arc, from-node, to-node): 1 from node 1 to the fork 2, then 2
  // leaving the fork and 3 arriving at it.
  const std::vector<__ARCPTR> entries{{1, 1, 2}, {2, 2, 3}, {3, 4, 2}};
  HxArray<__ARCPTR> array;
  for (const __ARCPTR& e : entries) array.Add(e);
  long budget = 1000;
  // The tree starts from arc 1 with node 2 as the place to grow on from.
  ArcPathTree fromArray(1, 2);
  fromArray.Grow(array, 0, 0, budget);
  ArcPathTree fromVector(1, 2);
  fromVector.GrowFromVector(entries, 0, 0, budget);
  std::vector<std::vector<int>> a, v;
  fromArray.ListPathsToVector(a);
  fromVector.CollectPathsToVector(v);
  EXPECT_EQ(a, (std::vector<std::vector<int>>{{1, 2}, {1, -3}}));
  EXPECT_EQ(v, a);
  std::vector<HxArray<int>> lists;
  fromVector.ListPaths(lists);
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(ChainIds(lists[1]), (std::vector<int>{1, -3}));
  // Directed: only the arc leaving the fork; an exhausted budget grows nothing.
  ArcPathTree directed(1, 2);
  directed.GrowFromVector(entries, 1, 0, budget);
  v.clear();
  directed.CollectPathsToVector(v);
  EXPECT_EQ(v, (std::vector<std::vector<int>>{{1, 2}}));
  long none = 0;
  ArcPathTree starved(1, 2);
  // Without budget the tree keeps its root, so the listing still gives one path, arc 1 alone.
  starved.GrowFromVector(entries, 0, 0, none);
  v.clear();
  starved.CollectPathsToVector(v);
  EXPECT_EQ(v, (std::vector<std::vector<int>>{{1}}));
}
