// Edge matching: loose ends of one layer joined to another layer.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/ops/EdgeMatch.h"
#include "layer/ops/OpsTestKit.h"

namespace edge_match_test {

// The source: one arc from (-5, 0) ending loose at (0, 0) (node 2).
void Source(KvtLayer& L) { LayerBuilder(L).Arc({{-5, 0}, {0, 0}}); }

_FPOINT EndNode(const KvtLayer& L) { return L.GetNode(2)->P; }

}  // namespace edge_match_test

using edge_match_test::EndNode;
using edge_match_test::Source;

TEST(SnapNodesToLayer, ModeTableForDanglingAndJunctionNodes) {
  // Target: a dangling node at (0.5, 0) and, nearer, a junction of two arcs at (0, 0.3).
  KvtLayer T;
  LayerBuilder t(T);
  t.Arc({{0.5, 0}, {5, 0}});
  t.Arc({{0, 0.3}, {0, 5}});
  t.Arc({{0, 0.3}, {-3, 5}});
  struct Case {
    int mode;
    _FPOINT expected;
  };
  for (const Case& c : {Case{0, {0.5, 0}}, Case{1, {0, 0.3}}, Case{2, {0, 0.3}}, Case{3, {0, 0.3}}}) {
    SCOPED_TRACE(c.mode);
    KvtLayer S;
    Source(S);
    EXPECT_EQ(SnapNodesToLayer(S, T, c.mode, 1.0, 0, nullptr, nullptr), 1);
    EXPECT_DOUBLE_EQ(EndNode(S).x, c.expected.x);
    EXPECT_DOUBLE_EQ(EndNode(S).y, c.expected.y);
    // The arc's end follows its node.
    EXPECT_DOUBLE_EQ(S.GetArc(1)->AP[1].y, c.expected.y);
  }
}

TEST(SnapNodesToLayer, LaterNodeWinsTiesAndFarNodesStay) {
  KvtLayer T;
  LayerBuilder t(T);
  t.Arc({{0, 0.5}, {0, 5}});
  t.Arc({{0, -0.5}, {0, -5}});
  KvtLayer S;
  Source(S);
  EXPECT_EQ(SnapNodesToLayer(S, T, 1, 1.0, 0, nullptr, nullptr), 1);
  EXPECT_DOUBLE_EQ(EndNode(S).y, -0.5);
  KvtLayer U;
  Source(U);
  EXPECT_EQ(SnapNodesToLayer(U, T, 1, 0.4, 0, nullptr, nullptr), 0);
}

TEST(SnapNodesToLayer, DirectionWeightingAndForwardOnly) {
  // Perpendicular target end: K = 0, never taken with weighting.
  KvtLayer T;
  LayerBuilder(T).Arc({{0.5, 0}, {0.5, 5}});
  KvtLayer S;
  Source(S);
  EXPECT_EQ(SnapNodesToLayer(S, T, 0 | 0x8000, 1.0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(SnapNodesToLayer(S, T, 0, 1.0, 0, nullptr, nullptr), 1);
  // A target behind the end is refused forward only.
  KvtLayer B;
  LayerBuilder(B).Arc({{-0.5, 0.1}, {-0.5, 5}});
  KvtLayer R;
  Source(R);
  EXPECT_EQ(SnapNodesToLayer(R, B, 0 | 0x10000, 1.0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(SnapNodesToLayer(R, B, 0, 1.0, 0, nullptr, nullptr), 1);
}

TEST(SnapNodesToLayer, OntoTargetArcsWhenNoNodeIsNear) {
  KvtLayer T;
  LayerBuilder(T).Arc({{0.4, -5}, {0.4, 0.1}, {0.4, 5}});
  KvtLayer S3, S2;
  Source(S3);
  Source(S2);
  EXPECT_EQ(SnapNodesToLayer(S3, T, 3, 1.0, 0, nullptr, nullptr), 1);  // the vertex
  EXPECT_DOUBLE_EQ(EndNode(S3).x, 0.4);
  EXPECT_DOUBLE_EQ(EndNode(S3).y, 0.1);
  EXPECT_EQ(SnapNodesToLayer(S2, T, 2, 1.0, 0, nullptr, nullptr), 1);  // a point on a segment
  EXPECT_NEAR(EndNode(S2).x, 0.4, 1e-12);
  EXPECT_NEAR(EndNode(S2).y, 0.0, 1e-9);
}

// The remaining rules, each on a source arc whose last node is loose and a
// small target layer: the end node moves to `to`, or stays with 0 moved.
TEST(SnapNodesToLayer, RulesOfTheMatchTable) {
  struct Case {
    const char* name;
    std::vector<_FPOINT> source;  // its last vertex is the loose end
    std::vector<std::vector<_FPOINT>> target;
    int options, selection;
    std::vector<_FPOINT> area;  // none when empty
    int moved;
    _FPOINT to;
  };
  const std::vector<_FPOINT> ring{{-10, -10}, {-10, 10}, {10, 10}, {10, -10}, {-10, -10}};
  const std::vector<_FPOINT> leftHalf{{-10, -10}, {-10, 10}, {0.2, 10}, {0.2, -10}, {-10, -10}};
  const std::vector<_FPOINT> rightHalf{{0.1, -10}, {0.1, 10}, {10, 10}, {10, -10}, {0.1, -10}};
  const Case cases[] = {
      // Inside the 1.5-tolerance box along x but farther than the tolerance.
      {"box but not distance", {{-5, 0}, {0, 0}}, {{{1.2, 0}, {5, 0}}}, 1, 0, {}, 0, {0, 0}},
      // A collinear target end keeps its plain distance under weighting.
      {"collinear weighted", {{-5, 0}, {0, 0}}, {{{0.5, 0}, {5, 0}}}, 0 | 0x8000, 0, {}, 1, {0.5, 0}},
      // Selection bit 1 without bit 0 restricts neither side.
      {"bit 1 alone", {{-5, 0}, {0, 0}}, {{{0.5, 0}, {5, 0}}}, 0, 2, {}, 1, {0.5, 0}},
      {"bits 0 and 1", {{-5, 0}, {0, 0}}, {{{0.5, 0}, {5, 0}}}, 0, 3, {}, 0, {0, 0}},
      // An area ring: the target node outside it is no candidate, nor a source node outside.
      {"area holds both", {{-5, 0}, {0, 0}}, {{{0.5, 0}, {5, 0}}}, 0, 0, ring, 1, {0.5, 0}},
      {"target outside the area", {{-5, 0}, {0, 0}}, {{{0.5, 0}, {5, 0}}}, 0, 0, leftHalf, 0, {0, 0}},
      {"source outside the area", {{-5, 0}, {0, 0}}, {{{0.5, 0}, {5, 0}}}, 0, 0, rightHalf, 0, {0, 0}},
      // Mode 1 never snaps onto an arc; mode 2 takes the nearest point of it.
      {"mode 1 no arcs", {{-5, 0}, {0, 0}}, {{{0.4, -5}, {0.4, 5}}}, 1, 0, {}, 0, {0, 0}},
      {"mode 2 segment point", {{-5, -5}, {0, 0}}, {{{0.4, -5}, {0.4, 5}}}, 2, 0, {}, 1, {0.4, 0}},
      // With weighting, mode 2 takes the point where the end line meets the arc.
      {"mode 2 end line", {{-5, -5}, {0, 0}}, {{{0.4, -5}, {0.4, 5}}}, 2 | 0x8000, 0, {}, 1, {0.4, 0.4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvtLayer S, T;
    LayerBuilder(S).Arc(c.source);
    for (const auto& arc : c.target) LayerBuilder(T).Arc(arc);
    S.UpdateAllBounds();
    T.UpdateAllBounds();
    HxArray<_FPOINT> area;
    for (const _FPOINT& p : c.area) area.Add(p);
    EXPECT_EQ(SnapNodesToLayer(S, T, c.options, 1.0, c.selection, c.area.empty() ? nullptr : &area, nullptr),
              c.moved);
    EXPECT_NEAR(EndNode(S).x, c.to.x, 1e-9);
    EXPECT_NEAR(EndNode(S).y, c.to.y, 1e-9);
  }
}

// A degree layer turns the tolerance into degrees where its arcs lie: in a
// frame of the whole world, loose ends at 70 N 800 m apart along the
// parallel (0.021 degrees of longitude there) meet within 1,000 m, and ends
// 1,200 m apart do not.
TEST(SnapNodesToLayer, DegreeToleranceIsTakenWhereTheArcsLie) {
  for (const double metres : {800.0, 1200.0}) {
    SCOPED_TRACE(metres);
    const double lon = metres / (111319.49 * std::cos(70 * std::numbers::pi / 180));
    KvtLayer S, T;
    S.SetCoordInfo(OpsDegFrame(-180, -90, 180, 90));
    T.SetCoordInfo(OpsDegFrame(-180, -90, 180, 90));
    LayerBuilder(S).Arc({{9.9, 70}, {10, 70}});
    LayerBuilder(T).Arc({{10 + lon, 70}, {10.1 + lon, 70}});
    S.UpdateAllBounds();
    T.UpdateAllBounds();
    EXPECT_EQ(SnapNodesToLayer(S, T, 0, 1000.0, 0, nullptr, nullptr), metres < 1000 ? 1 : 0);
    EXPECT_NEAR(EndNode(S).x, metres < 1000 ? 10 + lon : 10, 1e-12);
  }
}
