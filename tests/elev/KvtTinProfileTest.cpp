// Height profiles, the neighbour rebuild through the triangle index, flips
// and the plane measures of the network analysis.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "TinTestKit.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtTin.h"
#include "elev/TinMeasures.h"

namespace {

// Rectangles [x1, x2] x [0, 100] of two triangles each on the plane z = x.
std::unique_ptr<KvtTin> ProfileTestStrips(std::initializer_list<std::pair<double, double>> strips) {
  auto tin = std::make_unique<KvtTin>();
  for (const auto& [x1, x2] : strips) {
    // Point and triangle indexes count from 1, so b, the point count before this strip, makes b +
    // 1 to b + 4 its own corners: 1 to 4 for the first strip, 5 to 8 for the second. Strips share
    // no points, even where their edges would meet.
    const int b = tin->m_nPoint;
    tin->AddPoint(x1, 0, x1);
    tin->AddPoint(x2, 0, x2);
    tin->AddPoint(x2, 100, x2);
    tin->AddPoint(x1, 100, x1);
    tin->AddTriangle(b + 1, b + 2, b + 3, 0);
    tin->AddTriangle(b + 1, b + 3, b + 4, 0);
  }
  tin->UpdateNeighbours();
  return tin;
}

HxArray<_FPOINT> ProfileTestLine(std::initializer_list<_FPOINT> points) {
  HxArray<_FPOINT> line;
  for (const _FPOINT& p : points) line.Add(p);
  return line;
}

}  // namespace

TEST(TinProfile, SamplesEverySpacingAndTheEndPoint) {
  auto tin = ProfileTestStrips({{0, 100}});
  // The middle vertex checks that spacing runs on through a bend: with 30 the samples after it
  // fall at 60 and 90, not at 80.
  const HxArray<_FPOINT> line = ProfileTestLine({{0, 50}, {50, 50}, {100, 50}});
  struct Case {
    double spacing;
    int limit;
    double spacingAfter;
    std::vector<double> xs;
  } cases[] = {
      {30, 100, 30, {0, 30, 60, 90, 100}},
      {30, 3, 50, {0, 50, 100}},
      {200, 100, 50, {0, 50, 100}},  // fewer than three samples: three
      {0, 5, 25, {0, 25, 50, 75, 100}},  // no spacing: the limit's count
  };
  // The line is 100 long. Spacing 30 would give five samples; a limit of 3 widens it to 100 / (3 -
  // 1) = 50. With no spacing and a limit of 5 it becomes 100 / 4 = 25.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spacing);
    // ProfileAlong writes the spacing it really used back through the pointer, so each case passes
    // a copy.
    double spacing = c.spacing;
    HxArray<_FPOINT> out;
    ASSERT_EQ(tin->ProfileAlong(line, &spacing, c.limit, out), 1);
    EXPECT_DOUBLE_EQ(spacing, c.spacingAfter);
    ASSERT_EQ(out.GetSize(), static_cast<int64_t>(c.xs.size()));
    for (size_t k = 0; k < c.xs.size(); ++k) {
      EXPECT_NEAR(out.GetAt(static_cast<int64_t>(k)).x, c.xs[k], 1e-9);
      // On the plane z = x the expected height is the x value itself.
      EXPECT_NEAR(out.GetAt(static_cast<int64_t>(k)).z, c.xs[k], 1e-9);
    }
  }
}

TEST(TinProfile, GapsAreBridgedAndTheOutsideLeftOut) {
  auto tin = ProfileTestStrips({{0, 40}, {60, 100}});
  // Starts outside the network; the gap between the strips is interpolated;
  // the spacing divides the length and the end point comes once.
  const HxArray<_FPOINT> line = ProfileTestLine({{-20, 50}, {90, 50}});
  double spacing = 10;
  HxArray<_FPOINT> out;
  ASSERT_EQ(tin->ProfileAlong(line, &spacing, 100, out), 1);
  std::vector<double> xs, zs;
  for (int64_t i = 0; i < out.GetSize(); ++i) xs.push_back(out.GetAt(i).x), zs.push_back(out.GetAt(i).z);
  // The line from -20 to 90 is sampled at twelve places; -20 and -10 lie before the first strip
  // and are dropped. The sample at 50 lies in the gap and takes its height from those at 40 and
  // 60.
  const std::vector<double> expected = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
  ASSERT_EQ(xs.size(), expected.size());
  for (size_t k = 0; k < xs.size(); ++k) {
    EXPECT_NEAR(xs[k], expected[k], 1e-9);
    EXPECT_NEAR(zs[k], expected[k], 1e-9) << "sample " << k;
  }
  // Samples without heights at the end keep z 0.
  HxArray<_FPOINT> tail;
  spacing = 10;
  // Samples at 50 and 55 lie in the gap with no later height to interpolate towards.
  ASSERT_EQ(tin->ProfileAlong(ProfileTestLine({{20, 50}, {55, 50}}), &spacing, 100, tail), 1);
  EXPECT_NEAR(tail.GetAt(tail.GetSize() - 1).z, 0.0, 1e-12);
  // Nothing to sample.
  HxArray<_FPOINT> none;
  // A single vertex has no length, and the next line runs wholly past x = 100, where there are no
  // triangles.
  EXPECT_EQ(tin->ProfileAlong(ProfileTestLine({{20, 50}}), &spacing, 100, none), 0);
  EXPECT_EQ(tin->ProfileAlong(ProfileTestLine({{200, 50}, {300, 50}}), &spacing, 100, none), 0);
  EXPECT_EQ(none.GetSize(), 0);
}

TEST(TinProfile, TreeNeighboursEqualTheTableNeighbours) {
  auto layer = TinTestPointLayer(TinTestRandomPoints(300, 7, 0, 0, 1000, 800));
  KvtTin tin;
  tin.BuildFromLayer(layer.get(), 1, 0, 0.0, nullptr);
  ASSERT_GT(tin.m_nTri, 100);
  ASSERT_TRUE(tin.UpdateNeighbours());
  // UpdateNeighbours leaves triangle keys in nb, while RebuildNeighboursByTree leaves table
  // positions; this map turns the first into the second so the two can be compared.
  std::map<int, int> position;
  for (int i = 1; i <= tin.m_nTri; ++i) position[tin.m_pTri[i].key] = i;
  std::vector<std::array<int, 3>> byTable(static_cast<size_t>(tin.m_nTri) + 1);
  for (int i = 1; i <= tin.m_nTri; ++i)
    for (int s = 0; s < 3; ++s) {
      const int key = tin.m_pTri[i].nb[s];
      // The result is copied out before the tree rebuild, which overwrites nb. A side without a
      // neighbour is expected as -1.
      byTable[static_cast<size_t>(i)][static_cast<size_t>(s)] = key > 0 ? position[key] : -1;
    }
  ASSERT_EQ(tin.RebuildNeighboursByTree(), 1);
  for (int i = 1; i <= tin.m_nTri; ++i)
    for (int s = 0; s < 3; ++s)
      ASSERT_EQ(tin.m_pTri[i].nb[s], byTable[static_cast<size_t>(i)][static_cast<size_t>(s)])
          << "triangle " << i << " side " << s;
}

TEST(TinProfile, FlipNeedsAConvexQuadrilateral) {
  KvtTin tin;
  tin.AddPoint(0, 0, 0);
  tin.AddPoint(10, 0, 0);
  tin.AddPoint(10, 10, 0);
  tin.AddPoint(0, 10, 0);
  tin.AddPoint(3, 2, 0);  // makes a dart with points 1 and 2
  const int square1 = tin.AddTriangle(1, 2, 3, 0);
  const int square2 = tin.AddTriangle(1, 3, 4, 0);
  // Point 5 lies below the diagonal from point 1 to point 3, on the same side as point 2, so the
  // joined outline bends inwards there and the diagonal can't be flipped.
  const int dart = tin.AddTriangle(1, 3, 5, 0);
  // Four corners, with the first repeated to close the ring.
  _FPOINT ring[5];
  ASSERT_EQ(tin.IsFlipConvex(square1, square2, ring), 1);
  EXPECT_EQ(ring[0].x, 10);  // the first triangle's own corner
  EXPECT_EQ(ring[0].y, 0);
  EXPECT_EQ(ring[2].x, 0);  // the second's
  EXPECT_EQ(ring[2].y, 10);
  EXPECT_EQ(ring[4].x, ring[0].x);
  EXPECT_EQ(tin.IsFlipConvex(square1, dart, ring), 0);
  // Neither 999 nor 0 names a triangle here; both are answered with 0.
  EXPECT_EQ(tin.IsFlipConvex(square1, 999, ring), 0);
  EXPECT_EQ(tin.IsFlipConvex(0, square2, ring), 0);
}

TEST(TinMeasures, RingAndDistanceTable) {
  const _FPOINT square[5] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};  // a vertical side first
  const _FPOINT diamond[5] = {{5, 0}, {10, 5}, {5, 10}, {0, 5}, {5, 0}};
  struct RingCase {
    const _FPOINT* ring;
    _FPOINT p;
    int expected;
  } rings[] = {
      {diamond, {5, 0}, -1}, {diamond, {5, 5}, 1}, {diamond, {9, 9}, 0}, {diamond, {1, 5.5}, 1},
      {square, {5, 5}, 1},   {square, {15, 5}, 0}, {square, {5, -1}, 0},
  };
  // -1 means on the ring, 1 inside, 0 outside. The point (9, 9) is inside the diamond's bounding
  // box but not the diamond.
  for (const RingCase& c : rings) EXPECT_EQ(PointInRing(c.p, 5, c.ring), c.expected) << c.p.x << "," << c.p.y;

  double fx = 0, fy = 0;
  EXPECT_DOUBLE_EQ(PointLineDistance(5, 3, 0, 0, 10, 0, &fx, &fy, 0), 3);
  // With a last argument of 0 the distance is to the endless line, so a foot beyond the end still
  // counts.
  EXPECT_DOUBLE_EQ(PointLineDistance(15, 4, 0, 0, 10, 0, &fx, &fy, 0), 4);
  EXPECT_DOUBLE_EQ(PointLineDistance(13, 4, 0, 0, 10, 0, &fx, &fy, 1), 5);  // beyond the end: to the end
  EXPECT_DOUBLE_EQ(fx, 10);
  EXPECT_NEAR(PointLineDistance(0, 10, 0, 0, 10, 10, &fx, &fy, 0), std::sqrt(50.0), 1e-12);
  EXPECT_NEAR(fx, 5, 1e-12);
  EXPECT_NEAR(fy, 5, 1e-12);

  // The 3-4-5 triangle has height 3 * 4 / 5 = 2.4 over its longest side, and the measure divides
  // that height by the side.
  EXPECT_NEAR(TriangleAspect({0, 0}, {4, 0}, {0, 3}), 2.4 / 5, 1e-12);
  // Coinciding corners have no longest side to divide by; the result must be 0, not NaN.
  EXPECT_EQ(TriangleAspect({1, 1}, {1, 1}, {1, 1}), 0.0);
  const _FPOINT zero = VectorNormalize(_FPOINT(0, 0, 0));
  EXPECT_EQ(zero.x, 0);
  EXPECT_EQ(zero.z, 0);
  EXPECT_NEAR(VectorLength(VectorNormalize(_FPOINT(3, 4, 12))), 1.0, 1e-15);
  EXPECT_NEAR(VectorCosine(_FPOINT(1, 0, 0), _FPOINT(1, 1, 0)), std::sqrt(0.5), 1e-15);
}

// A grid of the plane z = x / 10 (cell centres) under a triangle of the same
// plane raised by `raise`: the largest difference is the raise.
TEST(TinProfile, TriangleErrorAgainstItsSourceGrid) {
  constexpr int kSide = 21;
  std::vector<float> values(kSide * kSide);
  const _FRECT extent(0, 0, 210, 210);
  for (int r = 0; r < kSide; ++r)
    for (int c = 0; c < kSide; ++c) values[static_cast<size_t>(r * kSide + c)] = static_cast<float>((c * 10 + 5) / 10.0);
  KvtHMesh mesh;
  ASSERT_TRUE(mesh.Create(1, extent, 0.001, 10, values.data(), kSide, kSide, nullptr));
  for (double raise : {0.0, 5.0}) {
    SCOPED_TRACE(raise);
    KvtTin tin;
    const _FPOINT ring[4] = {{20, 20, 2 + raise}, {190, 20, 19 + raise}, {100, 190, 10 + raise}, {20, 20, 2 + raise}};
    EXPECT_EQ(tin.MaxTriangleMeshError(ring), 0.0);  // no grid yet
    tin.SetSourceMesh(&mesh);
    EXPECT_NEAR(tin.MaxTriangleMeshError(ring), raise, 0.01);
  }
}
