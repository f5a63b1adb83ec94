#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "TinTestKit.h"
#include "elev/KvtTin.h"
#include "elev/TinPredicates.h"
#include "elev/TinSegList.h"
#include "layer/KvtLayer.h"

namespace {

// A fan of heights over a 3 x 3 grid of points, z = 30 + 30 * (x + y) / 200.
std::unique_ptr<KvtTin> ContourTestSlope() {
  std::vector<_FPOINT> points;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) points.emplace_back(i * 100.0 + j * 0.01, j * 100.0 + i * 0.013, 30 + 30 * (i + j) / 4.0);
  auto layer = TinTestPointLayer(points);
  auto tin = std::make_unique<KvtTin>();
  tin->BuildFromLayer(layer.get(), 1, 0, 0.0, nullptr);
  return tin;
}

}  // namespace

TEST(TinContour, LevelsKeptWithinTheHeights) {
  auto tin = ContourTestSlope();
  ASSERT_TRUE(tin->InitContourLevels(25, 0, 100));
  ASSERT_EQ(tin->GetContourCount(), 1);
  EXPECT_EQ(tin->GetContourLevel(0), 50);
  EXPECT_EQ(tin->m_fContourFirst, 50);
  tin->FreeContourLevels();
  // A step of 0 is 100: from 50 the next level, 150, lies above the heights.
  ASSERT_TRUE(tin->InitContourLevels(0, 50, 1000));
  ASSERT_EQ(tin->GetContourCount(), 1);
  EXPECT_EQ(tin->GetContourLevel(0), 50);
  EXPECT_EQ(tin->m_fContourStep, 100);
  tin->FreeContourLevels();
  KvtLayer layer;
  ASSERT_TRUE(tin->LevelContoursToLayer(&layer, -1, 0, 50, nullptr));
  // Levels 40, 50 and 60 each give one straight-ish line across the slope.
  EXPECT_EQ(layer.CountArcs(), 3);
  for (int a = 1; a <= layer.GetTableCount(KIND_ARC); ++a) {
    const _ARC* arc = layer.GetArc(a, 0);
    ASSERT_TRUE(arc);
    for (int k = 0; k < arc->nAP; ++k) EXPECT_NEAR(30 + 30 * (arc->AP[k].x + arc->AP[k].y) / 400.0, arc->AP[k].z, 0.1);
  }
}

TEST(TinContour, TriangleThroughACorner) {
  KvtTin tin;
  TinTestAddTriangle(tin, {0, 0, 0}, {10, 0, 10}, {0, 10, 20});
  _FPOINT out[3];
  // The corner at the level is met by both of its edges: three points, no segment.
  EXPECT_EQ(tin.TriangleLevelPoints(tin.m_pTri[1], 10, out), 3);
  _FPOINT mid;
  ASSERT_TRUE(tin.EdgeLevelPoint(tin.m_pPoint[3], tin.m_pPoint[1], 10, mid));
  EXPECT_EQ(mid.x, 0);
  EXPECT_EQ(mid.y, 5);
}

namespace {

// The points of the one live line that the segments make, empty when they
// make another number of lines.
std::vector<_FPOINT> ChainedLine(const std::vector<std::pair<_FPOINT, _FPOINT>>& segments) {
  TinSegList list;
  list.Alloc(10);
  for (const auto& [p, q] : segments) {
    const _FPOINT s[2] = {p, q};
    list.AddSegment(s);
  }
  int live = 0, at = -1;
  for (int i = 0; i < list.GetCount(); ++i)
    if (list.GetLine(i).used) ++live, at = i;
  if (live != 1) return {};
  const auto points = list.GetPoints(at);
  return std::vector<_FPOINT>(points.begin(), points.end());
}

}  // namespace

// Segments A-B, C-D, then B-C make one line; a segment that joins the two
// ends of one line closes it, so that the line ends where it begins.
TEST(TinContour, SegmentsChainIntoOneLine) {
  const _FPOINT a(0, 0, 0), b(1, 0, 0), c(2, 0, 0), d(3, 0, 0);
  const std::vector<_FPOINT> open = ChainedLine({{a, b}, {c, d}, {b, c}});
  ASSERT_EQ(open.size(), 4u);
  const bool forward = open.front().x == 0;
  for (int k = 0; k < 4; ++k) EXPECT_EQ(open[k].x, forward ? k : 3 - k);

  const _FPOINT up(1, 1, 0);
  const std::vector<_FPOINT> closed = ChainedLine({{a, b}, {b, up}, {up, a}});
  ASSERT_EQ(closed.size(), 4u);
  EXPECT_EQ(closed.front().x, closed.back().x);
  EXPECT_EQ(closed.front().y, closed.back().y);
}

TEST(TinClip, KeepsATriangleWithOneCornerOnTheBorderAndRenumbers) {
  KvtTin tin;
  TinTestAddTriangle(tin, {0, 0, 0}, {10, 0, 0}, {0, 10, 0});
  TinTestAddTriangle(tin, {100, 100, 0}, {110, 100, 0}, {100, 110, 0});
  tin.m_nLastTri = 2;
  tin.ClipToRect(_FRECT(110, 50, 200, 100));
  ASSERT_EQ(tin.m_nTri, 1);
  EXPECT_EQ(tin.m_nPoint, 3);
  EXPECT_EQ(tin.m_pTri[1].key, 1);
  EXPECT_EQ(tin.m_pTri[1].corner[0], 1);
  EXPECT_EQ(tin.m_nLastTri, -1);
  tin.ClipToRect(_FRECT(500, 500, 600, 600));
  EXPECT_EQ(tin.m_nTri, 0);
  EXPECT_EQ(tin.m_nPoint, 0);
}

TEST(TinClip, SegmentKeepsTheTrianglesItCrosses) {
  auto layer = TinTestPointLayer(TinTestRandomPoints(60, 17, 0, 0, 100, 100));
  KvtTin tin;
  ASSERT_EQ(tin.BuildFromLayer(layer.get(), 1, 0, 0.0, nullptr), 1);
  const int before = tin.m_nTri;
  const _FPOINT ends[2] = {_FPOINT(10, 50, 0), _FPOINT(90, 52, 0)};
  tin.ClipToSegment(ends);
  EXPECT_GT(tin.m_nTri, 0);
  EXPECT_LT(tin.m_nTri, before);
  for (int i = 1; i <= tin.m_nTri; ++i) {
    const _TINTRI& t = tin.m_pTri[i];
    bool crosses = false;
    for (int k = 0; k < 3; ++k)
      crosses = crosses || TinSegmentCross(&tin, tin.m_pPoint[t.corner[k]], tin.m_pPoint[t.corner[(k + 1) % 3]], ends[0],
                                           ends[1], nullptr) != 0;
    EXPECT_TRUE(crosses) << i;
  }
  EXPECT_EQ(TinTestInvariants(tin), "");
}

TEST(TinSegments, LevelCutsAndChains) {
  KvtTin tin;
  tin.AddPoint(0, 0, 0);
  tin.AddPoint(10, 0, 10);
  tin.AddPoint(0, 10, 20);
  tin.AddPoint(10, 10, 20);
  tin.AddTriangle(1, 2, 3, 1);
  tin.AddTriangle(2, 3, 4, 1);
  ASSERT_EQ(tin.MarkTrianglesAtLevel(10), 1);
  std::vector<_FPOINT> cut;
  // The corner at height 10 and the mid-height point of the opposite side.
  ASSERT_EQ(tin.TriangleLevelLine(1, 10, &cut), 2);
  EXPECT_EQ(cut[0].x, 10);
  EXPECT_EQ(cut[0].y, 0);
  EXPECT_EQ(cut[1].x, 0);
  EXPECT_EQ(cut[1].y, 5);
  EXPECT_EQ(tin.TriangleLevelLine(1, 10, &cut), 0);  // taken

  const _FPOINT a(0, 0, 0), b(1, 0, 0), c(2, 0, 0), d(3, 0, 0);
  tin.AddSegment(a, b);
  tin.AddSegment(c, d);
  tin.AddSegment(b, c);
  tin.AddSegment(c, b);
  EXPECT_EQ(tin.GetSegmentCount(), 3);
  std::vector<_FPOINT> line;
  ASSERT_EQ(tin.TakeContourLine(&line), 1);
  ASSERT_EQ(line.size(), 4u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(line[static_cast<size_t>(k)].x, k);
  EXPECT_EQ(tin.TakeContourLine(&line), 0);
}

// Corners lying in the level: two give exactly those corners, three give
// nothing (the triangle lies in the level).
TEST(TinSegments, CornersInTheLevel) {
  const struct {
    double z[3];
    size_t points;
  } cases[] = {{{10, 10, 0}, 2}, {{10, 10, 10}, 0}, {{0, 10, 20}, 2}};
  for (const auto& c : cases) {
    KvtTin tin;
    tin.AddPoint(0, 0, c.z[0]);
    tin.AddPoint(10, 0, c.z[1]);
    tin.AddPoint(0, 10, c.z[2]);
    tin.AddTriangle(1, 2, 3, 1);
    ASSERT_EQ(tin.MarkTrianglesAtLevel(10), 1) << c.z[2];
    std::vector<_FPOINT> cut;
    EXPECT_EQ(static_cast<size_t>(tin.TriangleLevelLine(1, 10, &cut)), c.points) << c.z[2];
    ASSERT_EQ(cut.size(), c.points) << c.z[2];
    if (c.z[2] == 0) {
      EXPECT_EQ(cut[0].x, 0);  // corners 1 and 2, as stored
      EXPECT_EQ(cut[1].x, 10);
      EXPECT_EQ(cut[1].y, 0);
    }
  }
}

TEST(TinSegments, ContoursAndGridSamplesOfASlope) {
  auto tin = ContourTestSlope();
  KvtLayer layer;
  ASSERT_EQ(tin->ContoursToLayer(&layer, 10, 40, 50, nullptr), 1);
  EXPECT_EQ(layer.CountArcs(), 2);
  for (int a = 1; a <= layer.GetTableCount(KIND_ARC); ++a) {
    const _ARC* arc = layer.GetArc(a, 0);
    ASSERT_TRUE(arc);
    for (int k = 0; k < arc->nAP; ++k) EXPECT_NEAR(30 + 30 * (arc->AP[k].x + arc->AP[k].y) / 400.0, arc->AP[k].z, 0.1);
  }
  // An interval that never moves on, and levels from above to below: nothing.
  for (const double interval : {0.0, -5.0}) {
    KvtLayer none;
    EXPECT_EQ(tin->ContoursToLayer(&none, interval, 40, 50, nullptr), 0);
    EXPECT_EQ(none.CountArcs(), 0);
  }
  // From -1 and to -1 stand for the lowest and the highest height.
  double zmin = 0, zmax = 0;
  ASSERT_TRUE(tin->GetZRange(&zmin, &zmax));
  KvtLayer whole, named;
  ASSERT_EQ(tin->ContoursToLayer(&whole, 10, -1, -1, nullptr), 1);
  ASSERT_EQ(tin->ContoursToLayer(&named, 10, zmin, zmax, nullptr), 1);
  EXPECT_GE(whole.CountArcs(), 2);
  EXPECT_EQ(whole.CountArcs(), named.CountArcs());
  KvtLayer below;
  EXPECT_EQ(tin->ContoursToLayer(&below, 10, -1, zmin - 1, nullptr), 0);  // from the lowest to below it
  KvtLayer reversed;
  EXPECT_EQ(tin->ContoursToLayer(&reversed, 10, 50, 40, nullptr), 0);
  EXPECT_EQ(reversed.CountArcs(), 0);
  std::vector<double> values(5 * 5, -99999);
  EXPECT_EQ(tin->SampleGrid(0.5, 0.5, 49.5, 49.5, 5, 5, values.data(), nullptr), 25);
  for (int j = 0; j < 5; ++j)
    for (int k = 0; k < 5; ++k)
      EXPECT_NEAR(values[static_cast<size_t>(j + 5 * k)], 30 + 30 * (0.5 + 49.5 * j + 0.5 + 49.5 * k) / 400.0, 0.1);
}

// Nodes on the triangle's vertical side are only near it (its fractions along
// x cannot confirm them): they fill a cell still below -9999 and leave any
// other value; nodes inside are written whatever the cell held.
TEST(TinSegments, GridNodesNearASideFillOnlyUnsetCells) {
  auto layer = TinTestPointLayer({{0, 0, 0}, {10, 0, 10}, {0, 10, 10}});
  KvtTin tin;
  tin.BuildFromLayer(layer.get(), 1, 0, 0.0, nullptr);
  ASSERT_EQ(tin.m_nTri, 1);
  // Nodes (0, 2) and (0, 5) on the side x = 0, (2, 2) and (2, 5) inside.
  std::vector<double> values = {7, 7, -99999, 7};
  EXPECT_EQ(tin.SampleGrid(0, 2, 2, 3, 2, 2, values.data(), nullptr), 3);
  EXPECT_EQ(values[0], 7);
  EXPECT_NEAR(values[1], 4, 1e-9);
  EXPECT_NEAR(values[2], 5, 1e-9);
  EXPECT_NEAR(values[3], 7, 1e-9);
}

TEST(TinSegments, VertexNormalsOfAPlaneAreItsNormal) {
  auto points = TinTestRandomPoints(40, 5, 0, 0, 200, 200);
  for (auto& p : points) p.z = 30 + 30 * (p.x + p.y) / 400.0;
  auto layer = TinTestPointLayer(points);
  auto tin = std::make_unique<KvtTin>();
  ASSERT_EQ(tin->BuildFromLayer(layer.get(), 1, 0, 0.0, nullptr), 1);
  const std::vector<_FPOINT> normals = tin->VertexNormals();
  ASSERT_EQ(normals.size(), static_cast<size_t>(tin->m_nPoint) + 1);
  // z = 30 + 30 (x + y) / 400: the plane's unit normal points up.
  const double g = 30.0 / 400.0, len = std::sqrt(2 * g * g + 1);
  for (int i = 1; i <= tin->m_nPoint; ++i) {
    EXPECT_NEAR(normals[static_cast<size_t>(i)].z, 1 / len, 1e-3);
    EXPECT_NEAR(normals[static_cast<size_t>(i)].x, -g / len, 1e-3);
  }
}
