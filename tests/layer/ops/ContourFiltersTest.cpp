// Cleaning passes over contour lines and their levels.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/flags/ElementFlags.h"
#include "layer/io/LayerFiles.h"
#include "layer/measure/Areas.h"
#include "layer/ops/ContourFilters.h"

TEST(ContourFilters, ShorterOfTwoParallelArcsGoesBelowTheLength) {
  for (double maximum : {6.0, 5.0}) {
    SCOPED_TRACE(maximum);
    KvtLayer L;
    LayerBuilder b(L);
    b.Arc({{0, 0}, {2, 1.5}, {4, 0}});                 // length 5
    b.Arc({{0, 0}, {2, 2.8722813232690143}, {4, 0}});  // length 7
    EXPECT_EQ(FilterParallelArcs(L, maximum), maximum > 5 ? 1 : 0);
    // Either the longer arc is left, or the two are joined into one loop at
    // the nodes of two arc ends.
    ASSERT_EQ(L.CountArcs(), 1);
    for (int i = 1; i <= L.GetTableCount(KIND_ARC); ++i)
      if (L.GetArc(i)) EXPECT_NEAR(GetArcPlaneLength(L, i), maximum > 5 ? 7 : 12, 1e-9);
  }
}

TEST(ContourFilters, AmongEqualParallelArcsTheHighestIdGoes) {
  // Three paths of length 10 between (0, 0) and (6, 0), handed to IDs 3, 5
  // and 8 in every order; the other IDs are long lines far away.
  const std::vector<std::vector<_FPOINT>> paths = {
      {{0, 0}, {3, 4}, {6, 0}}, {{0, 0}, {3, -4}, {6, 0}}, {{0, 0}, {0, 2}, {6, 2}, {6, 0}}};
  const int orders[][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto& order : orders) {
    SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
    KvtLayer L;
    LayerBuilder b(L);
    int next = 0;
    for (int id = 1; id <= 8; ++id) {
      const int made = id == 3 || id == 5 || id == 8
                           ? b.Arc(paths[static_cast<size_t>(order[next++])])
                           : b.Arc({{100.0 * id, 50}, {100.0 * id, 150}});
      ASSERT_EQ(made, id);
    }
    EXPECT_EQ(FilterParallelArcs(L, 20), 1);
    EXPECT_EQ(L.GetArc(8), nullptr);
    // The two left are joined at their nodes into one loop of length 20.
    EXPECT_EQ(L.CountArcs(), 6);
    int loops = 0;
    for (int i = 1; i <= L.GetTableCount(KIND_ARC); ++i)
      if (const _ARC* a = L.GetArc(i); a && a->N1 == a->N2) {
        ++loops;
        EXPECT_NEAR(GetArcPlaneLength(L, i), 20, 1e-9);
      }
    EXPECT_EQ(loops, 1);
  }
}

TEST(ContourFilters, SpursAndBridgesBelowTheLength) {
  KvtLayer L;
  LayerBuilder b(L);
  b.Arc(SquareRing(0, 0, 10));
  b.Arc({{0, 0}, {-1, 0}});  // a spur at the ring's node
  EXPECT_EQ(FilterDanglingArcs(L, 2), 1);
  EXPECT_EQ(L.CountArcs(), 1);
  KvtLayer M;
  LayerBuilder c(M);
  c.Arc({{0, 0}, {0, 5}});
  c.Arc({{0, 0}, {-5, 0}});
  c.Arc({{0, 0}, {1, 0}});  // the bridge
  c.Arc({{1, 0}, {1, 5}});
  c.Arc({{1, 0}, {6, 0}});
  EXPECT_EQ(FilterBridgeArcs(M, 2), 1);
  EXPECT_EQ(M.CountArcs(), 2);  // the arcs left at each former end are joined
}

TEST(ContourFilters, ClosedArcsAndTwoArcLoopsInEachFilter) {
  // A short loop alone: neither a parallel arc nor a bridge, but dangling.
  for (int filter = 0; filter < 3; ++filter) {
    SCOPED_TRACE(filter);
    KvtLayer L;
    LayerBuilder b(L);
    b.Arc(SquareRing(0, 0, 1));
    const int removed = filter == 0   ? FilterParallelArcs(L, 100)
                        : filter == 1 ? FilterBridgeArcs(L, 100)
                                      : FilterDanglingArcs(L, 100);
    EXPECT_EQ(removed, filter == 2 ? 1 : 0);
    EXPECT_EQ(L.CountArcs(), filter == 2 ? 0 : 1);
  }
  // A small polygon bounded by two arcs stays.
  KvtLayer L;
  LayerBuilder b(L);
  const int top = b.Arc({{0, 0}, {0, 1}, {1, 1}});
  const int bottom = b.Arc({{1, 1}, {1, 0}, {0, 0}});
  b.Pol({top, bottom});
  EXPECT_EQ(FilterSmallLoops(L, 100), 0);
  EXPECT_EQ(L.CountPolygons(), 1);
}

TEST(ContourFilters, SmallLoopsGoWhicheverWayTheyAreStored) {
  KvtLayer L;
  LayerBuilder b(L);
  b.Pol({b.Arc(SquareRing(0, 0, 1))});
  std::vector<_FPOINT> back = SquareRing(5, 0, 1);
  std::reverse(back.begin(), back.end());
  b.Pol({b.Arc(back)});
  b.Pol({b.Arc(SquareRing(10, 0, 3))});
  EXPECT_EQ(FilterSmallLoops(L, 2), 2);
  EXPECT_EQ(L.CountArcs(), 1);
  EXPECT_EQ(L.CountPolygons(), 1);
}

TEST(ContourFilters, LoopStartMovesHalfWayRound) {
  KvtLayer L;
  LayerBuilder b(L);
  std::vector<_FPOINT> loop;
  for (int k = 0; k < 8; ++k) loop.emplace_back(std::cos(k * 0.785398) * 3 + 3, std::sin(k * 0.785398) * 3);
  loop[0] = _FPOINT(0, 0);
  loop.push_back(loop[0]);  // 9 vertices, closed at (0, 0)
  b.Arc(loop);
  b.Arc({{0, 0}, {-3, 1}});
  b.Arc({{0, 0}, {-3, -1}});
  EXPECT_EQ(ShiftLoopStarts(L), 1);
  bool found = false;
  for (int i = 1; i <= L.GetTableCount(KIND_ARC); ++i)
    if (const _ARC* a = L.GetArc(i); a && a->N1 == a->N2)
      found = std::fabs(a->AP[0].x - loop[4].x) < 1e-9 && std::fabs(a->AP[0].y - loop[4].y) < 1e-9;
  EXPECT_TRUE(found);
  // A loop at a node of three arc ends keeps its start.
  KvtLayer M;
  LayerBuilder c(M);
  c.Arc(loop);
  c.Arc({{0, 0}, {-3, 1}});
  EXPECT_EQ(ShiftLoopStarts(M), 0);
  for (int i = 1; i <= M.GetTableCount(KIND_ARC); ++i)
    if (const _ARC* a = M.GetArc(i); a && a->N1 == a->N2) {
      EXPECT_EQ(a->AP[0].x, 0);
      EXPECT_EQ(a->AP[0].y, 0);
    }
}

TEST(ContourFilters, LevelsAndTheArcsOfOneLevel) {
  KvtLayer L;
  LayerBuilder b(L);
  for (double z : {12.4995, 12.5009, 12.502}) {
    const int id = b.Arc({{0, z}, {1, z}});
    for (int k = 0; k < 2; ++k) L.GetArc(id)->AP[k].z = z;
  }
  std::vector<int> levels;
  EXPECT_EQ(GetContourLevels(L, levels), 3);
  EXPECT_EQ(levels, (std::vector<int>{12500, 12501, 12502}));
  std::unique_ptr<KvtLayer> one(ExtractContourLevel(L, 12500));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->CountArcs(), 2);
  EXPECT_EQ(AnyArcFlagged(L, ELEM_SELECTED), 0);
  // The layer is only read: a selection and other flags stay as they were,
  // and the level's arcs are the same whatever is selected.
  L.GetArc(1)->Flag |= ELEM_ERROR;
  L.GetArc(3)->Flag |= ELEM_SELECTED;
  const std::vector<uint32_t> flags = {L.GetArc(1)->Flag, L.GetArc(2)->Flag, L.GetArc(3)->Flag};
  std::unique_ptr<KvtLayer> again(ExtractContourLevel(L, 12500));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->CountArcs(), 2);
  EXPECT_EQ(again->GetTitle(), std::unique_ptr<KvtLayer>(Dup(L, KvtLayer::kDupCompact))->GetTitle());
  EXPECT_EQ(AnyArcFlagged(*again, ELEM_SELECTED | ELEM_ERROR), 0);
  EXPECT_EQ((std::vector<uint32_t>{L.GetArc(1)->Flag, L.GetArc(2)->Flag, L.GetArc(3)->Flag}), flags);
}

TEST(ContourFilters, SmoothingKeepsShortArcsOpenEndsAndClosure) {
  KvtLayer L;
  LayerBuilder b(L);
  const int shortArc = b.Arc({{0, 0, 5}, {1, 3, 5}, {2, 0, 5}, {3, 3, 5}});
  const int open = b.Arc({{0, 10, 5}, {1, 13, 5}, {2, 10, 5}, {3, 13, 5}, {4, 10, 5}, {5, 13, 5}});
  const int closed = b.Arc({{20, 0, 7}, {24, 0, 7}, {24, 4, 7}, {20, 4, 7}, {20, 0, 7}, {22, -3, 7}, {20, 0, 7}});
  const std::vector<_FPOINT> before(L.GetArc(shortArc)->AP, L.GetArc(shortArc)->AP + 4);
  EXPECT_EQ(SmoothAllArcs(L, 2), 2);
  const _ARC* s = L.GetArc(shortArc);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(s->AP[k].y, before[static_cast<size_t>(k)].y) << k;
  const _ARC* o = L.GetArc(open);
  EXPECT_EQ(o->AP[0].x, 0);
  EXPECT_EQ(o->AP[0].y, 10);
  EXPECT_EQ(o->AP[5].x, 5);
  EXPECT_EQ(o->AP[5].y, 13);
  EXPECT_LT(o->AP[1].y, 13);  // the zigzag flattened inside
  for (int k = 0; k < 6; ++k) EXPECT_EQ(o->AP[k].z, 5);
  const _ARC* c = L.GetArc(closed);
  EXPECT_EQ(c->AP[0].x, c->AP[6].x);
  EXPECT_EQ(c->AP[0].y, c->AP[6].y);
  for (int k = 0; k < 7; ++k) EXPECT_EQ(c->AP[k].z, 7);
}
