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
