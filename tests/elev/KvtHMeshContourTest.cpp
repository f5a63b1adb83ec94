// Contour lines of a grid judged by gdal_contour on the same grid: both put
// the vertices where the level crosses between neighbouring cell centres.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "HMeshTestKit.h"
#include "elev/KvtHMesh.h"
#include "layer/KvtLayer.h"
#include "tests/elev/HMeshMgrTestKit.h"
#include "tests/coord/ToolRunner.h"

namespace {

// Two hills and a trough over 40 x 30 cells (integer heights, north row first).
std::vector<std::vector<int32_t>> ContourHills(int w, int h) {
  std::vector<std::vector<int32_t>> rows(h, std::vector<int32_t>(w));
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const double y = h - 1 - r;
      const double a = std::exp(-((c - 10.0) * (c - 10.0) + (y - 12.0) * (y - 12.0)) / 40.0);
      const double b = std::exp(-((c - 27.0) * (c - 27.0) + (y - 16.0) * (y - 16.0)) / 60.0);
      const double t = std::exp(-((c - 20.0) * (c - 20.0) + (y - 2.0) * (y - 2.0)) / 30.0);
      rows[r][c] = static_cast<int32_t>(std::lround(100 * a + 80 * b - 30 * t + 0.7 * c + 40));
    }
  return rows;
}

// 6 x 4 cells rising 10 m a column from the west: 0 ... 50.
std::unique_ptr<KvtHMesh> ContourColumnRamp() {
  std::vector<std::vector<int32_t>> rows(4, std::vector<int32_t>(6));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 6; ++c) rows[r][c] = 10 * c;
  return HMeshFromNorthRows(rows);
}

}  // namespace

TEST(KvtHMeshContour, VerticesEqualGdalContour) {
  if (!ToolAvailable("gdal_contour")) GTEST_FAIL() << "gdal-bin is not installed (scripts/install-deps.sh)";
  const int w = 40, h = 30;
  const auto rows = ContourHills(w, h);
  auto mesh = HMeshFromNorthRows(rows);
  HMeshScratch dir;
  dir.Write("hills.asc", HMeshAsciiGrid(rows, 1));
  bool ok = false;
  RunTool({"gdal_contour", "-q", "-f", "GeoJSON", "-a", "elev", "-i", "10", "-off", "0.5",
           dir.Path("hills.asc").string(), dir.Path("hills.geojson").string()},
          "", ok);
  ASSERT_TRUE(ok);
  const ContourVertices gdal = ContourOfGeoJson(HMeshReadBytes(dir.Path("hills.geojson")), w - 0.49, h - 0.49);
  ASSERT_GE(gdal.size(), 5u);

  ASSERT_EQ(mesh->SetContourLevels(10, 0.5, 1000), 1);
  ASSERT_EQ(mesh->TraceContourEdges(nullptr), 1);
  KvtLayer layer;
  ASSERT_EQ(mesh->JoinContours(&layer, nullptr, -1), 1);
  mesh->ClearContourLevels();
  ExpectSameContours(gdal, ContourOfLayer(layer));
}

TEST(KvtHMeshContour, LevelsWithinTheHeights) {
  auto mesh = ContourColumnRamp();
  ASSERT_EQ(mesh->SetContourLevels(10, 0, 100), 1);
  ASSERT_EQ(mesh->TraceContourEdges(nullptr), 1);
  KvtLayer layer;
  ASSERT_EQ(mesh->JoinContours(&layer, nullptr, -1), 1);
  // Levels 0 ... 50 are kept; a level equal to a column's cells counts them one
  // unit higher, so level 0 lies below every cell and 10 ... 50 cross.
  const ContourVertices lines = ContourOfLayer(layer);
  std::vector<double> levels;
  for (const auto& [level, v] : lines) levels.push_back(level);
  EXPECT_EQ(levels, (std::vector<double>{10, 20, 30, 40, 50}));
  // Each is one open line from the south border to the north border.
  EXPECT_EQ(layer.GetTableCount(KIND_ARC), 5);
  const _ARC* arc = layer.GetArc(1);
  ASSERT_NE(arc, nullptr);
  EXPECT_EQ(arc->nAP, 4);
  EXPECT_EQ(mesh->SetContourLevels(0, 60, 1000), 0) << "an interval of 0 is 100: no level within 0 ... 50";
  EXPECT_EQ(mesh->SetContourLevels(0, 50, 1000), 1);
}

// A 5 x 5 grid with one hill, its edges traced at level 25; null when the
// levels or the tracing fail.
static std::unique_ptr<KvtHMesh> ContourHillAt25() {
  std::vector<std::vector<int32_t>> rows(5, std::vector<int32_t>(5, 0));
  rows[2][2] = 100;
  rows[1][2] = rows[3][2] = rows[2][1] = rows[2][3] = 50;
  auto mesh = HMeshFromNorthRows(rows);
  if (mesh->SetContourLevels(25, 25, 25) != 1 || mesh->TraceContourEdges(nullptr) != 1) return nullptr;
  return mesh;
}

// A stop from the progress object ends the walk after the cell it was
// asked at: the edges found up to there stay and the trace answers 1.
TEST(KvtHMeshContour, AStoppedTraceKeepsTheEdgesUpToTheStop) {
  auto mesh = ContourColumnRamp();
  ASSERT_EQ(mesh->SetContourLevels(10, 10, 10), 1);
  StepLog stop;
  stop.stopAt = 1;
  ASSERT_EQ(mesh->TraceContourEdges(&stop), 1);
  ASSERT_EQ(stop.steps.size(), 1u);
  EXPECT_EQ(stop.steps[0], std::make_pair(1, 2 * 6 * 4)) << "asked at cell (1, 0)";
  // Cell (1, 0) keeps the crossing of level 10 on its west side (the cells of
  // 10 m count as 11): one edge, none of the cells after it.
  KvtLayer edges;
  ASSERT_EQ(mesh->ContourEdgesToLayer(&edges, -1, nullptr), 1);
  EXPECT_EQ(edges.GetTableCount(KIND_PNT), 1);
  EXPECT_EQ(edges.GetTableCount(KIND_ARC), 1);
  mesh->ClearContourLevels();
}

TEST(KvtHMeshContour, AHillGivesOneClosedLine) {
  auto mesh = ContourHillAt25();
  ASSERT_TRUE(mesh);
  KvtLayer layer;
  ASSERT_EQ(mesh->JoinContours(&layer, nullptr, 25), 1);
  ASSERT_EQ(layer.GetTableCount(KIND_ARC), 1);
  const _ARC* arc = layer.GetArc(1);
  ASSERT_GE(arc->nAP, 5);
  EXPECT_EQ(arc->AP[0].x, arc->AP[arc->nAP - 1].x);
  EXPECT_EQ(arc->AP[0].y, arc->AP[arc->nAP - 1].y);
  EXPECT_DOUBLE_EQ(arc->AP[0].z, 25.0);
  // A level other than the one asked for gives nothing.
  KvtLayer none;
  EXPECT_EQ(mesh->JoinContours(&none, nullptr, 30), 0);
}

TEST(KvtHMeshContour, EdgesAndNearbyPointsAsLayers) {
  auto mesh = ContourHillAt25();
  ASSERT_TRUE(mesh);
  KvtLayer edges;
  ASSERT_EQ(mesh->ContourEdgesToLayer(&edges, -1, nullptr), 1);
  // The ring of level 25 crosses the twelve boundaries between the four 50 m
  // cells and their low neighbours.
  EXPECT_EQ(edges.GetTableCount(KIND_PNT), 12);
  EXPECT_EQ(edges.GetTableCount(KIND_ARC), 12);
  EXPECT_EQ(edges.GetTableCount(KIND_NODE), 12) << "neighbouring edges share their lattice nodes";
  for (int id = 1; id <= 12; ++id) {
    const _ARC* arc = edges.GetArc(id);
    ASSERT_EQ(arc->nAP, 2);
    const double length = std::hypot(arc->AP[1].x - arc->AP[0].x, arc->AP[1].y - arc->AP[0].y);
    EXPECT_DOUBLE_EQ(length, 1.0) << "an edge is one cell boundary";
    EXPECT_DOUBLE_EQ(arc->CP.z, 25.0);
  }
  for (int id = 1; id <= 12; ++id) ASSERT_EQ(edges.GetNode(id)->nA, 2);

  KvtLayer near;
  ASSERT_EQ(mesh->PointsNearContours(&near, 25, 25, 75, nullptr), 1);
  // The four corner cells, the hill's five cells and the ring around them that
  // the level-25 and level-75 crossings touch.
  const int count = near.GetTableCount(KIND_PNT);
  EXPECT_GE(count, 9);
  EXPECT_LE(count, 25);
  bool corner = false, centre = false;
  for (int id = 1; id <= count; ++id) {
    const _FPOINT p = near.GetPnt(id)->GetP();
    corner = corner || (p.x == 0.5 && p.y == 0.5);
    centre = centre || (p.x == 2.5 && p.y == 2.5 && p.z == 100);
  }
  EXPECT_TRUE(corner);
  EXPECT_TRUE(centre);
}

// A level through a plateau of cells equal to it counts them one unit
// higher: the plateau's inside gives no crossing, its rim does. A line that
// reaches the grid's border is open and ends at nodes of one arc.
TEST(KvtHMeshContour, APlateauAtTheLevelCrossesOnlyAtItsRim) {
  std::vector<std::vector<int32_t>> rows(6, std::vector<int32_t>(6, 20));
  for (int c = 0; c < 6; ++c) rows[5][c] = 0;  // the southern row lies below
  auto mesh = HMeshFromNorthRows(rows);
  ASSERT_EQ(mesh->SetContourLevels(20, 20, 20), 1);
  ASSERT_EQ(mesh->TraceContourEdges(nullptr), 1);
  KvtLayer layer;
  ASSERT_EQ(mesh->JoinContours(&layer, nullptr, 20), 1);
  ASSERT_EQ(layer.GetTableCount(KIND_ARC), 1);
  const _ARC* arc = layer.GetArc(1);
  ASSERT_NE(arc, nullptr);
  EXPECT_EQ(arc->nAP, 6) << "one vertex between each pair of rows 4 and 5";
  const double y = arc->AP[0].y;
  for (int k = 0; k < arc->nAP; ++k) EXPECT_EQ(arc->AP[k].y, y) << "only between the plateau and the row below";
  EXPECT_NE(arc->AP[0].x, arc->AP[arc->nAP - 1].x) << "open from border to border";
  for (int node : {arc->N1, arc->N2}) {
    const _NODE* n = layer.GetNode(node);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->nA, 1);
  }
}

namespace {

// 1 when segments p1-p2 and q1-q2 cross at a point inside both.
bool ContourSegmentsCross(const _FPOINT& p1, const _FPOINT& p2, const _FPOINT& q1, const _FPOINT& q2) {
  auto side = [](const _FPOINT& a, const _FPOINT& b, const _FPOINT& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  };
  const double d1 = side(q1, q2, p1), d2 = side(q1, q2, p2), d3 = side(p1, p2, q1), d4 = side(p1, p2, q2);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

}  // namespace

// Rough ground full of saddles, levels one interval apart and closer than
// the heights' steps: a saddle pairs the same way for every level (by the
// mean of its four cells), so no line crosses a line of any other level.
TEST(KvtHMeshContour, SaddlesPairSoThatLevelsNeverCross) {
  struct Case {
    unsigned seed;
    int size;
    int32_t top;
    double interval;
  };
  const Case cases[] = {{1, 24, 100, 10}, {2, 24, 100, 10}, {3, 24, 100, 10}, {4, 24, 100, 5},
                        {5, 24, 1000, 70}, {6, 20, 20, 1},   {7, 24, 3, 1},    {8, 20, 100, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    std::mt19937 rng(c.seed);
    std::uniform_int_distribution<int32_t> height(0, c.top);
    std::vector<std::vector<int32_t>> rows(static_cast<size_t>(c.size), std::vector<int32_t>(static_cast<size_t>(c.size)));
    for (auto& row : rows)
      for (int32_t& v : row) v = height(rng);
    auto mesh = HMeshFromNorthRows(rows);
    ASSERT_EQ(mesh->SetContourLevels(c.interval, c.interval, c.top - 1), 1);
    ASSERT_EQ(mesh->TraceContourEdges(nullptr), 1);
    KvtLayer layer;
    ASSERT_EQ(mesh->JoinContours(&layer, nullptr, -1), 1);
    int crossings = 0, levelPairs = 0;
    for (int i = 1; i <= layer.GetTableCount(KIND_ARC); ++i)
      for (int j = i + 1; j <= layer.GetTableCount(KIND_ARC); ++j) {
        const _ARC* a = layer.GetArc(i);
        const _ARC* b = layer.GetArc(j);
        if (!a || !b || a->AP[0].z == b->AP[0].z) continue;
        ++levelPairs;
        if (a->Box.x2 < b->Box.x1 || b->Box.x2 < a->Box.x1 || a->Box.y2 < b->Box.y1 || b->Box.y2 < a->Box.y1) continue;
        for (int k = 0; k + 1 < a->nAP; ++k)
          for (int m = 0; m + 1 < b->nAP; ++m)
            crossings += ContourSegmentsCross(a->AP[k], a->AP[k + 1], b->AP[m], b->AP[m + 1]);
      }
    EXPECT_EQ(crossings, 0);
    EXPECT_GT(layer.GetTableCount(KIND_ARC), 20);
    EXPECT_GT(levelPairs, 0);
  }
}

namespace {

using ContourJoin = std::pair<std::pair<double, double>, std::pair<double, double>>;

ContourJoin JoinOf(double x1, double y1, double x2, double y2) {
  auto r = [](double v) { return std::round(v * 1e6) / 1e6; };
  std::pair<double, double> a(r(x1), r(y1)), b(r(x2), r(y2));
  return a < b ? ContourJoin(a, b) : ContourJoin(b, a);
}

// The neighbouring vertices of gdal_contour's CSV lines ("LINESTRING (x y,x y,...)")
// whose both ends lie within the cell centres (0.5 ... top).
std::vector<ContourJoin> GdalJoins(const std::string& csv, double top) {
  std::vector<ContourJoin> out;
  for (size_t at = csv.find("LINESTRING ("); at != std::string::npos; at = csv.find("LINESTRING (", at + 1)) {
    const size_t open = at + 12, close = csv.find(')', open);
    std::vector<std::pair<double, double>> points;
    std::string text = csv.substr(open, close - open);
    for (char& ch : text)
      if (ch == ',') ch = ' ';
    std::istringstream in(text);
    for (double x, y; in >> x >> y;)
      if (x > 0.49 && x < top + 0.01 && y > 0.49 && y < top + 0.01) points.emplace_back(x, y);
    for (size_t k = 1; k < points.size(); ++k)
      out.push_back(JoinOf(points[k - 1].first, points[k - 1].second, points[k].first, points[k].second));
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// One saddle square in the middle of four blocks, judged by gdal_contour,
// which always cuts off the south-west and north-east cells: where the mean
// of the four cells (5) says the same (levels above it: the high cells, here
// south-west and north-east, are cut off) the lines join the same crossings;
// below it the low cells are cut off and the lines join the others there.
TEST(KvtHMeshContour, ASaddleJoinsAsTheMeanOfItsCellsSays) {
  if (!ToolAvailable("gdal_contour")) GTEST_FAIL() << "gdal-bin is not installed (scripts/install-deps.sh)";
  const std::vector<std::vector<int32_t>> rows = {
      {0, 0, 10, 10}, {0, 0, 10, 10}, {10, 10, 0, 0}, {10, 10, 0, 0}};  // north row first
  HMeshScratch dir;
  dir.Write("saddle.asc", HMeshAsciiGrid(rows, 1));
  const struct {
    int level;
    bool asGdal;
  } cases[] = {{2, false}, {4, false}, {6, true}, {8, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    const std::string out = "saddle" + std::to_string(c.level) + ".csv";
    bool ok = false;
    RunTool({"gdal_contour", "-q", "-f", "CSV", "-lco", "GEOMETRY=AS_WKT", "-a", "elev", "-fl",
             std::to_string(c.level), dir.Path("saddle.asc").string(), dir.Path(out).string()},
            "", ok);
    ASSERT_TRUE(ok);
    const std::vector<ContourJoin> gdal = GdalJoins(HMeshReadBytes(dir.Path(out)), 3.5);
    auto mesh = HMeshFromNorthRows(rows);
    ASSERT_EQ(mesh->SetContourLevels(10, c.level, c.level), 1);
    ASSERT_EQ(mesh->TraceContourEdges(nullptr), 1);
    KvtLayer layer;
    ASSERT_EQ(mesh->JoinContours(&layer, nullptr, -1), 1);
    std::vector<ContourJoin> ours;
    for (int i = 1; i <= layer.GetTableCount(KIND_ARC); ++i)
      if (const _ARC* a = layer.GetArc(i))
        for (int k = 0; k + 1 < a->nAP; ++k) ours.push_back(JoinOf(a->AP[k].x, a->AP[k].y, a->AP[k + 1].x, a->AP[k + 1].y));
    std::sort(ours.begin(), ours.end());
    ASSERT_EQ(ours.size(), gdal.size());
    ASSERT_GE(ours.size(), 6u);
    if (c.asGdal) {
      EXPECT_EQ(ours, gdal);
    } else {
      // The same crossings; only the two joins inside the saddle square differ.
      auto ends = [](const std::vector<ContourJoin>& joins) {
        std::vector<std::pair<double, double>> v;
        for (const ContourJoin& j : joins) v.push_back(j.first), v.push_back(j.second);
        std::sort(v.begin(), v.end());
        return v;
      };
      EXPECT_EQ(ends(ours), ends(gdal));
      int shared = 0;
      for (const ContourJoin& j : ours) shared += static_cast<int>(std::count(gdal.begin(), gdal.end(), j));
      EXPECT_EQ(shared, static_cast<int>(ours.size()) - 2);
    }
  }
}
