#include "geom/PointInPolygon.h"

#include <gtest/gtest.h>

namespace {
// Square 0..10 with a notch: vertex (5, 10) sits on the top edge.
const std::vector<_FPOINT> kSquare = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
const std::vector<_FPOINT> kTriangle = {{0, 0}, {5, 5}, {10, 0}, {0, 0}};
}  // namespace

TEST(PointInPolygon, ClassifiesInsideOutsideAndBoundary) {
  struct Case { _FPOINT p; int expected; const char* what; };
  const Case cases[] = {
      {{5, 5}, 1, "inside"},
      {{15, 5}, -1, "outside right"},
      {{5, -1}, -1, "below"},
      {{0, 0}, 0, "on a vertex"},
      {{1e-11, 10}, 0, "within 1e-10 of a vertex"},
      {{5, 10}, 0, "on a horizontal edge"},
      {{10, 5}, 0, "on a vertical edge"},
      {{0, -3}, -1, "below a vertical edge on its x"},
      {{0, 13}, -1, "above a vertical edge on its x"},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyPointInPolygon(c.p, kSquare), c.expected) << c.what;
  // On a left vertical edge the ray moved right starts inside: the walk answers 1 there.
  EXPECT_EQ(ClassifyPointInPolygon(_FPOINT(0, 5), kSquare), 1);
  EXPECT_EQ(ClassifyPointInPolygon(_FPOINT(2.5, 2.5), kTriangle), 0) << "on a slanted edge";
  EXPECT_EQ(ClassifyPointInPolygon(_FPOINT(5, 2), kTriangle), 1);
  // The upward ray from (5, 0) passes exactly through the apex: counted once.
  EXPECT_EQ(ClassifyPointInPolygon(_FPOINT(5, 1), kTriangle), 1);
  EXPECT_EQ(ClassifyPointInPolygon(_FPOINT(5, -1), kTriangle), -1);
}

TEST(PointInPolygon, OpenRingClassifiesAsClosed) {
  std::vector<_FPOINT> open(kSquare.begin(), kSquare.end() - 1);
  for (const _FPOINT& p : {_FPOINT(5, 5), _FPOINT(-1, 5), _FPOINT(0, 5), _FPOINT(10, 3)})
    EXPECT_EQ(ClassifyPointInPolygon(p, open), ClassifyPointInPolygon(p, kSquare));
}

TEST(PointInPolygon, ArrayFormAndDegenerateRings) {
  EXPECT_EQ(ClassifyPointInPolygonArray(_FPOINT(5, 5), nullptr, 0), -1);
  EXPECT_EQ(ClassifyPointInPolygonArray(_FPOINT(5, 5), kSquare.data(), 5), 1);
  EXPECT_EQ(ClassifyPointInPolygon(_FPOINT(5, 5), {_FPOINT(1, 1)}), -1);
}

TEST(PointInPolygon, IntegerRingUsesExactTests) {
  std::vector<_LPOINT> ring = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  EXPECT_EQ(ClassifyLPointInPolygon(_LPOINT(5, 5), ring), 1);
  EXPECT_EQ(ClassifyLPointInPolygon(_LPOINT(10, 5), ring), 0);
  EXPECT_EQ(ClassifyLPointInPolygon(_LPOINT(10, 0), ring), 0);
  EXPECT_EQ(ClassifyLPointInPolygon(_LPOINT(0, 11), ring), -1);
  EXPECT_EQ(ClassifyLPointInPolygon(_LPOINT(11, 5), ring), -1);
}

TEST(PointInPolygon, RayThroughVertexMovesOrigin) {
  // Upward ray from (5, 0) hits the apex (5, 5) of the triangle exactly.
  EXPECT_EQ(RayCrossingParity(_FPOINT(5, 1), 0, 1, kTriangle), 1);
  EXPECT_EQ(RayCrossingParity(_FPOINT(20, 1), 0, 1, kTriangle), 0);
}

TEST(PointInPolygon, WindingAndSimpleTest) {
  EXPECT_EQ(WindingContains(_FPOINT(5, 5), kSquare), 1);
  EXPECT_EQ(WindingContains(_FPOINT(15, 5), kSquare), 0);
  EXPECT_EQ(PointInPolygon(_FPOINT(5, 5), kSquare), 1);
  EXPECT_EQ(PointInPolygon(_FPOINT(0, 0), kSquare), 0);
  EXPECT_EQ(PointInPolygon(_FPOINT(-5, 5), kSquare), 0);
}

TEST(PointInPolygon, UpwardRayWalkUnderEachRule) {
  const UpwardRayRules drawing{0, true, false, false};  // PointInPolygon's rules
  const UpwardRayRules mesh{-1, true, true, true};       // the elevation mesh's rules
  const UpwardRayRules startOnly{-1, false, false, false};
  struct Case {
    const char* what;
    _FPOINT p;
    const UpwardRayRules& rules;
    int expected;
  };
  const Case cases[] = {
      {"inside", {5, 5}, drawing, 1},
      {"inside, mesh rules", {5, 5}, mesh, 1},
      {"outside", {15, 5}, drawing, 0},
      {"outside, mesh rules", {15, 5}, mesh, 0},
      {"on a vertex", {0, 0}, drawing, 0},
      {"on a vertex, mesh rules", {0, 0}, mesh, -1},
      {"on a horizontal side", {5, 10}, drawing, 0},
      {"on a horizontal side, mesh rules", {5, 10}, mesh, 0},
      // (0, 10) ends the first side, a vertical one on p's x: only a rule
      // that looks at both ends sees the vertex before the side.
      {"end of a vertical side, both ends", {0, 10}, mesh, -1},
      {"end of a vertical side, start only: the ray decides", {0, 10}, startOnly, 0},
      {"on a vertical side: the ray decides", {10, 5}, drawing, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UpwardRayWalk(c.p, kSquare.data(), kSquare.size(), c.rules), c.expected) << c.what;
  // A vertical side away from p: the mesh rules hand the answer to the ray
  // count, the drawing rules walk on; off the boundary both agree.
  const UpwardRayRules anyVertical{-1, true, true, true};
  const std::vector<_FPOINT> withVertical = {{0, 0}, {10, 0}, {10, 10}, {0, 0}};
  EXPECT_EQ(UpwardRayWalk(_FPOINT(5, 2), withVertical.data(), withVertical.size(), anyVertical), 1);
  EXPECT_EQ(UpwardRayWalk(_FPOINT(5, 2), withVertical.data(), withVertical.size(), drawing), 1);
  EXPECT_EQ(UpwardRayWalk(_FPOINT(5, 8), withVertical.data(), withVertical.size(), anyVertical), 0);
}

// The drawing layers' test over the unit square, given open, closed, with
// its first vertex repeated and closed except in z: inside 1, outside 0, a
// vertex 0, the lower side 1 and the upper 0 (the upward ray), the left
// side through the vertical-side branch 1.
TEST(PointInPolygon, TheUnitSquareInEveryForm) {
  const std::vector<_FPOINT> open = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const std::vector<std::vector<_FPOINT>> forms = {
      open,
      {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}},
      {{0, 0}, {0, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 1}},
      {{0, 0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0, 5}},
  };
  struct Case {
    _FPOINT p;
    int inside;
    const char* what;
  } cases[] = {
      {{0.5, 0.5}, 1, "inside"},      {{1.5, 0.5}, 0, "outside"},     {{0, 0}, 0, "a vertex"},
      {{1, 1}, 0, "another vertex"},  {{0.5, 0}, 1, "the lower side"}, {{0.5, 1}, 0, "the upper side"},
      {{0, 0.5}, 1, "the left side"},
  };
  for (size_t f = 0; f < forms.size(); ++f)
    for (const Case& c : cases) EXPECT_EQ(PointInPolygon(c.p, forms[f]), c.inside) << c.what << ", form " << f;
}
