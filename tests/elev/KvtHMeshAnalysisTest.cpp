// Mesh analysis: the viewshed judged by gdal_viewshed on a synthetic hill,
// resizing and the difference of two meshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "HMeshTestKit.h"
#include "elev/KvtHMesh.h"
#include "tests/coord/ToolRunner.h"

namespace {

// A hill with a ridge before it, 60 x 50 cells of 10 m, heights in whole metres.
std::vector<std::vector<int32_t>> AnalysisTerrain(int w, int h) {
  std::vector<std::vector<int32_t>> rows(h, std::vector<int32_t>(w));
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const double y = h - 1 - r;
      const double hill = 120 * std::exp(-((c - 40.0) * (c - 40.0) + (y - 30.0) * (y - 30.0)) / 120.0);
      const double ridge = 60 * std::exp(-((c - 22.0) * (c - 22.0)) / 6.0) * (y > 10 && y < 40 ? 1 : 0);
      rows[r][c] = static_cast<int32_t>(std::lround(hill + ridge + 0.5 * y));
    }
  return rows;
}

// gdal_viewshed's answer for an eye 2 m above (x, y) on a flat earth, every
// pixel of the w x h grid in rows from the north (empty when it failed).
std::vector<double> GdalViewshed(const HMeshScratch& dir, const std::string& dem, double x, double y, int w, int h) {
  bool ok = false;
  RunTool({"gdal_viewshed", "-q", "-cc", "0", "-oz", "2", "-tz", "0", "-ox", std::to_string(x), "-oy",
           std::to_string(y), dir.Path(dem).string(), dir.Path("v.tif").string()},
          "", ok);
  if (!ok) return {};
  std::vector<std::pair<int, int>> pixels;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) pixels.emplace_back(c, r);
  return HMeshGdalValues(dir.Path("v.tif"), pixels);
}

}  // namespace

TEST(KvtHMeshAnalysis, ViewshedAgreesWithGdalViewshed) {
  if (!ToolAvailable("gdal_viewshed") || !HMeshHaveGdal()) GTEST_SKIP() << "gdal-bin is not installed";
  const int w = 60, h = 50;
  const auto rows = AnalysisTerrain(w, h);
  auto mesh = HMeshFromNorthRows(rows);
  mesh->SetExtent(_FRECT(0, 0, 600, 500), 1);
  HMeshScratch dir;
  dir.Write("t.asc", HMeshAsciiGrid(rows, 10));
  // The observer 2 m above the centre of cell (8, 25 from the south).
  const int oc = 8, orow = 25;
  const double ground = mesh->Cell(oc, orow);
  const std::vector<double> gdal = GdalViewshed(dir, "t.asc", 85, 255, w, h);
  ASSERT_EQ(gdal.size(), static_cast<size_t>(w) * h);
  std::vector<uint8_t> out(static_cast<size_t>(w) * h);
  ASSERT_EQ(mesh->Viewshed(_FPOINT(85, 255, ground + 2), 0, out.data(), 0, nullptr), 1);
  EXPECT_EQ(out[static_cast<size_t>(orow) * w + oc], 8);
  int agree = 0, seen = 0;
  for (size_t i = 0; i < gdal.size(); ++i) {
    const int c = static_cast<int>(i % w), northRow = static_cast<int>(i / w);
    const uint8_t v = out[static_cast<size_t>(h - 1 - northRow) * w + c];
    const bool ours = (v & 1) || (v & 8);
    seen += ours;
    agree += ours == (gdal[i] > 0);
  }
  EXPECT_GT(seen, 200);
  EXPECT_LT(seen, w * h - 200) << "the ridge hides some of the terrain";
  EXPECT_GE(agree, static_cast<int>(0.95 * w * h)) << agree << " of " << w * h;
}

namespace {

// Smooth ground of 10 m cells, in centimetres: a plain tilted to the east,
// two round hills and a long low swell across the middle.
double SmoothGround(double x, double y) {
  auto bump = [](double dx, double dy, double r) { return std::exp(-(dx * dx + dy * dy) / (r * r)); };
  return 0.02 * x + 60 * bump(x - 700, y - 520, 160) + 35 * bump(x - 420, y - 250, 90) +
         18 * std::exp(-((x - 300) * (x - 300)) / (70.0 * 70.0));
}

// How far (metres) the ground stays below the sight line from the eye to
// the ground at cell (c, r), the ground bilinear between cell centres and
// sampled every centimetre or so: negative where it rises above the line.
double SightMargin(const KvtHMesh& m, double ex, double ey, double eye, int c, int r) {
  auto ground = [&](double x, double y) {
    const double u = std::clamp(x / 10 - 0.5, 0.0, m.GetWidth() - 1.0),
                 v = std::clamp(y / 10 - 0.5, 0.0, m.GetHeight() - 1.0);
    const int c0 = std::min(static_cast<int>(u), m.GetWidth() - 2),
              r0 = std::min(static_cast<int>(v), m.GetHeight() - 2);
    const double fu = u - c0, fv = v - r0;
    auto at = [&](int cc, int rr) { return m.Cell(cc, rr) * m.GetHeightFactor(); };
    return (1 - fv) * ((1 - fu) * at(c0, r0) + fu * at(c0 + 1, r0)) +
           fv * ((1 - fu) * at(c0, r0 + 1) + fu * at(c0 + 1, r0 + 1));
  };
  const double tx = (c + 0.5) * 10, ty = (r + 0.5) * 10, top = m.Cell(c, r) * m.GetHeightFactor();
  const int n = static_cast<int>(std::hypot(tx - ex, ty - ey) * 100);
  double margin = 1e9;
  for (int i = 1; i < n; ++i) {
    const double t = static_cast<double>(i) / n;
    margin = std::min(margin, eye + t * (top - eye) - ground(ex + t * (tx - ex), ey + t * (ty - ey)));
  }
  return margin;
}

}  // namespace

// On smooth ground the viewshed is the exact sight line's, and so
// gdal_viewshed's: the cells where the two disagree are only those whose
// sight line grazes the ground within the rounding of the heights (stored in
// centimetres, read by GDAL as 32-bit floats).
TEST(KvtHMeshAnalysis, ViewshedIsTheExactSightLineOnSmoothGround) {
  ASSERT_TRUE(ToolAvailable("gdal_viewshed") && HMeshHaveGdal()) << "gdal-bin is in scripts/install-deps.sh";
  const int w = 120, h = 100;
  std::vector<std::vector<int32_t>> rows;
  for (int r = h - 1; r >= 0; --r) {
    rows.emplace_back();
    for (int c = 0; c < w; ++c)
      rows.back().push_back(static_cast<int32_t>(std::lround(100 * SmoothGround(c * 10 + 5, r * 10 + 5))));
  }
  auto mesh = HMeshFromNorthRows(rows, 0.01);
  mesh->SetExtent(_FRECT(0, 0, 10.0 * w, 10.0 * h), 1);
  HMeshScratch dir;
  ASSERT_TRUE(mesh->WriteGeoTiff(dir.WidePath("dem.tif"), 1, 2));
  const int oc = 20, orow = 50;  // the eye 2 m above the centre of this cell
  const double ex = oc * 10 + 5, ey = orow * 10 + 5, eye = mesh->Cell(oc, orow) * 0.01 + 2;
  const std::vector<double> gdal = GdalViewshed(dir, "dem.tif", ex, ey, w, h);
  ASSERT_EQ(gdal.size(), static_cast<size_t>(w) * h);
  std::vector<uint8_t> out(static_cast<size_t>(w) * h);
  ASSERT_EQ(mesh->Viewshed(_FPOINT(ex, ey, eye), 0, out.data(), 0, nullptr), 1);
  int seen = 0, differ = 0;
  for (size_t i = 0; i < gdal.size(); ++i) {
    const int c = static_cast<int>(i % w), northRow = static_cast<int>(i / w);
    const int r = h - 1 - northRow;
    const bool ours = out[static_cast<size_t>(r) * w + c] != 4;
    seen += ours;
    if (ours == (gdal[i] > 0)) continue;
    ++differ;
    const double margin = SightMargin(*mesh, ex, ey, eye, c, r);
    EXPECT_LT(std::fabs(margin), 0.01) << "cell (" << c << ", " << r << "): ours " << ours << ", the line "
                                       << (margin < 0 ? "meets the ground " : "clears it by ") << std::fabs(margin)
                                       << " m";
  }
  EXPECT_GT(seen, w * h / 5);
  EXPECT_LT(seen, w * h - 1000) << "the hills hide ground behind them";
  EXPECT_LT(differ, w * h / 100) << differ << " cells differ";
}

TEST(KvtHMeshAnalysis, ViewshedNearRadiusAndStops) {
  auto mesh = HMeshFromNorthRows(std::vector<std::vector<int32_t>>(9, std::vector<int32_t>(9, 0)));
  std::vector<uint8_t> out(81);
  ASSERT_EQ(mesh->Viewshed(_FPOINT(4.5, 4.5, 1), 0, out.data(), 0, nullptr), 1);
  EXPECT_EQ(out[4 * 9 + 4], 8);
  EXPECT_EQ(out[4 * 9 + 5] & 9, 1) << "the first cell of a ray is seen";
  ASSERT_EQ(mesh->Viewshed(_FPOINT(4.5, 4.5, 1), 0, out.data(), 2.5, nullptr), 1);
  EXPECT_EQ(out[4 * 9 + 6] & 8, 8) << "two cells within the near radius";
  EXPECT_EQ(out[4 * 9 + 7] & 1, 1);
  EXPECT_EQ(mesh->Viewshed(_FPOINT(1e9, 4.5, 1), 0, out.data(), 0, nullptr), 0) << "an observer far outside";
}

TEST(KvtHMeshAnalysis, ResizeAndSubtract) {
  auto m = HMeshFromNorthRows({{1, 2, 3, 4}, {5, 6, kHMeshNoData, 8}});
  std::unique_ptr<KvtHMesh> same(m->Resize(4, 2, 0));
  ASSERT_NE(same, nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(same->GetData()[i], m->GetData()[i]) << i;
  std::unique_ptr<KvtHMesh> half(m->Resize(2, 1, 0));
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(half->GetWidth(), 2);
  EXPECT_EQ(half->Cell(0, 0), 2) << "the new centre (1, 1) lies on cell (1, 1): the northern row";
  // Subtracting a mesh that does not overlap makes every valid cell absent.
  auto far = HMeshFromNorthRows({{1, 1}, {1, 1}});
  far->SetExtent(_FRECT(100, 100, 102, 102), 1);
  EXPECT_EQ(m->Subtract(far.get()), 7);
  EXPECT_EQ(m->Cell(0, 0), kHMeshAbsent);
  EXPECT_EQ(m->Cell(2, 0), kHMeshNoData) << "markers are left alone";
  auto a = HMeshFromNorthRows({{10, 20}, {30, 40}});
  auto b = HMeshFromNorthRows({{1, 2}, {3, 4}});
  EXPECT_EQ(a->Subtract(b.get()), 4);
  EXPECT_EQ(HMeshNorthCell(*a, 1, 1), 36);
}

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"

TEST(KvtHMeshAnalysis, PointLayerOfTheCells) {
  auto m = HMeshFromNorthRows({{10, kHMeshAbsent}, {kHMeshNoData, 40}}, 0.5);
  m->SetTitle(u"pts");
  std::unique_ptr<KvtLayer> layer(m->ToPointLayer(0));
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->GetTitle(), u"pts");
  ASSERT_EQ(layer->GetTableCount(KIND_PNT), 3) << "the absent cell is left out";
  KvtDb* table = layer->GetDb(KIND_PNT);
  ASSERT_NE(table, nullptr);
  const int status = table->FindField(u"Status");
  ASSERT_GE(status, 0);
  // Index order from the south-west: no data (0, 0), 40 (1, 0), 10 (0, 1).
  const double z[3] = {0, 20, 5};
  const int want[3] = {-9999, 1, 1};
  for (int id = 1; id <= 3; ++id) {
    EXPECT_DOUBLE_EQ(layer->GetPnt(id)->GetP().z, z[id - 1]) << id;
    EXPECT_EQ(table->GetInt(status, id), want[id - 1]) << id;
  }
  EXPECT_DOUBLE_EQ(layer->GetPnt(3)->GetP().x, 0.5);
  EXPECT_DOUBLE_EQ(layer->GetPnt(3)->GetP().y, 1.5);
  std::unique_ptr<KvtLayer> all(m->ToPointLayer(1));
  ASSERT_EQ(all->GetTableCount(KIND_PNT), 4);
  EXPECT_EQ(all->GetDb(KIND_PNT)->GetInt(status, 4), -1111);
  auto absent = HMeshFromNorthRows({{kHMeshAbsent}});
  std::unique_ptr<KvtLayer> none(absent->ToPointLayer(0));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->GetTableCount(KIND_PNT), 0);
}
