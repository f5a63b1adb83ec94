// The numeric members of "KvtSv1.AutoEx": the kernels and the density grid
// with its colours, the density overlay of a point layer, and the
// fertiliser calculation of one mesh with its summary.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "AutoExTestKit.h"
#include "image/KvtImage.h"
#include "server/CKvtSvAutoEx.h"
#include "server/Fertiliser.h"
#include "server/KernelDensity.h"

using namespace autotest;
using namespace extest;

TEST(KernelDensity, KernelsAtTheirEdges) {
  const double h = 10;
  const struct {
    int kernel;
    double d, weight;
  } rows[] = {{0, 10, 0},  {0, 0, 1},   {0, 5, 0.5625}, {1, 10, 0}, {1, 5, 0.5},
              {2, 10, std::exp(-0.5)}, {2, 0, 1}, {3, 9.99, 1}, {3, 10, 0}, {7, 0, 1}};
  for (const auto& r : rows)
    EXPECT_NEAR(KernelDensityWeight(r.kernel, r.d * r.d, h), r.weight, 1e-12) << r.kernel << " " << r.d;
}

TEST(KernelDensity, GridSumsWeightsAndColoursByDensity) {
  DensityGrid grid = MakeDensityGrid(_FRECT(0, 0, 100, 100), 10, 10);
  ASSERT_EQ(grid.cells.size(), 100u);
  // Uniform kernel: every centre within the bandwidth gets w per point.
  AccumulateDensity(grid, {{_FPOINT(55, 55), 2.0}, {_FPOINT(10, 10), 0.0}}, 3, 10, 10, 10, nullptr);
  EXPECT_EQ(grid.cells[5 * 10 + 5], 2.0);  // centre (55, 55)
  EXPECT_EQ(grid.cells[5 * 10 + 6], 0.0);  // centre (65, 55): exactly one bandwidth away
  AccumulateDensity(grid, {{_FPOINT(60, 55), 1.0}}, 3, 10, 10, 10, nullptr);
  EXPECT_EQ(grid.cells[5 * 10 + 5], 3.0);  // 5 away: inside
  EXPECT_EQ(grid.cells[5 * 10 + 6], 1.0);
  EXPECT_EQ(grid.cells[0], 0.0);  // the point of weight 0 adds nothing
  const std::vector<uint8_t> rgb = DensityColours(grid, RGB(0, 0, 255), RGB(255, 0, 0));
  EXPECT_EQ(rgb[(5 * 10 + 5) * 3], 255);  // the highest takes the high colour (red)
  EXPECT_EQ(rgb[(5 * 10 + 5) * 3 + 2], 0);
  EXPECT_EQ(rgb[2], 255);  // the lowest the low colour (blue)
  // A bandwidth of exactly the centre distance adds nothing with the quartic kernel.
  DensityGrid quartic = MakeDensityGrid(_FRECT(0, 0, 100, 100), 10, 10);
  AccumulateDensity(quartic, {{_FPOINT(45, 55), 1.0}}, 0, 10, 10, 10, nullptr);
  EXPECT_EQ(quartic.cells[5 * 10 + 5], 0.0);
  EXPECT_EQ(quartic.cells[5 * 10 + 4], 1.0);
  DensityGrid gauss = MakeDensityGrid(_FRECT(0, 0, 100, 100), 10, 10);
  AccumulateDensity(gauss, {{_FPOINT(45, 55), 3.0}}, 2, 10, 10, 10, nullptr);
  EXPECT_NEAR(gauss.cells[5 * 10 + 5], 3 * std::exp(-0.5), 1e-12);
  // A bandwidth far past the grid costs at most the grid.
  DensityGrid wide = MakeDensityGrid(_FRECT(0, 0, 100, 100), 10, 10);
  AccumulateDensity(wide, {{_FPOINT(45, 55), 1.0}}, 3, 1e300, 1e300, 1e300, nullptr);
  EXPECT_EQ(wide.cells[99], 1.0);
}

TEST(KernelDensity, TheOverlayOfAPointLayer) {
  LogCapture log;
  const std::string dir = TempDir("kernel-density-overlay");
  const std::string path = WriteExProject(dir);
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(page.Int(u"LoadKvtMgrEx", {Text(U16(path).c_str()), Text(u""), Int(0)}), 0);
  auto density = [&](const char16_t* layer, const char16_t* field, int nX) {
    return page.Int(u"DoKernelDensityInterpo", {Text(layer), Text(field), Int(nX), Int(20), Num(60), Int(0),
                                                Int(RGB(0, 0, 255)), Int(RGB(255, 0, 0)), Int(0)});
  };
  EXPECT_EQ(density(u"Nowhere", u"w", 20), 0);
  EXPECT_EQ(density(u"Cities", u"none", 20), 0);
  EXPECT_EQ(density(u"Cities", u"w", 9), -1);
  auto* ex = page.As<CKvtSvAutoEx>();
  EXPECT_FALSE(ex->m_pAuxImage);
  ASSERT_EQ(density(u"Cities", u"W", 20), 1);
  ASSERT_TRUE(ex->m_pAuxImage);
  const KvtImage* image = ex->m_pAuxImage.get();
  const BYTE* bits = KvtImage::GetBits(image);
  const int stride = KvtImage::GetRowBytes(image);
  // The hottest cell lies at the cluster around (800, 600), the corner of
  // columns 15-16 and rows 15-16.
  int best = -1, bi = 0, bj = 0;
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) {
      const BYTE* px = bits + i * stride + 3 * j;
      if (px[2] == 255 && px[0] == 0 && best < 0) best = 1, bi = i, bj = j;
    }
  ASSERT_EQ(best, 1);
  EXPECT_TRUE(bj == 15 || bj == 16) << bj;  // the cells around (800, 600)
  EXPECT_TRUE(bi == 15 || bi == 16) << bi;
  // A failing call keeps the image; the picture draws it.
  EXPECT_EQ(density(u"Cities", u"w", 9), -1);
  EXPECT_EQ(ex->m_pAuxImage.get(), image);
  HandleSink sink;
  EXPECT_GT(page.Int(u"WriteImage", {sink.Arg()}), 0);
  page.Call(u"ClearAuxImage");
  EXPECT_FALSE(ex->m_pAuxImage);
}

TEST(KernelDensity, GridsAreCapped) {
  const std::string dir = TempDir("kernel-density-cap");
  const std::string path = WriteExProject(dir);
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(page.Int(u"LoadKvtMgrEx", {Text(U16(path).c_str()), Text(u""), Int(0)}), 0);
  EXPECT_EQ(page.Int(u"DoKernelDensityInterpo", {Text(u"Cities"), Text(u"w"), Int(100000), Int(100000), Num(60),
                                                 Int(0), Int(0), Int(255), Int(0)}),
            -1);
}

namespace {

SehiParams BaseParams() {
  SehiParams p;
  p.p[0] = 6;    // crop
  p.p[2] = 1;    // base mode: tables
  p.p[3] = 1;    // table switch
  p.p[4] = 20;   // main component 20 %
  p.p[5] = 10;
  p.p[6] = 5;
  p.p[9] = 0;    // no top dressing
  p.p[11] = 40;
  p.p[12] = 10;
  p.p[13] = 10;
  return p;
}

// A mesh of soil 2 at a level.
SehiMesh Mesh(double level) {
  SehiMesh m;
  m.soil = 2;
  m.level = level;
  return m;
}

struct Lookups {
  int nitrogenLevel = 0;
  SehiTables tables;
  Lookups() {
    tables.standard = [](int crop, int soil, int& amount) { return crop != 0 && soil == 2 ? (amount = 8, true) : false; };
    tables.nitrogen = [this](int crop, int level, int& amount) {
      nitrogenLevel = level;
      return crop == 6 ? (amount = 10 + level, true) : false;
    };
  }
};

}  // namespace

TEST(Fertiliser, TableAmountsByLevel) {
  const struct {
    double level;
    int nitrogenLevel, f8, f9;
  } rows[] = {{14, 11, 105, 21}, {0.4, 0, 40, 8}, {0, 0, 40, 8}, {3, 3, 65, 13}};
  for (const auto& r : rows) {
    Lookups l;
    SehiParams p = BaseParams();
    SehiMesh m = Mesh(r.level);
    EXPECT_EQ(SehiCalcMesh(p, m, l.tables), 0) << r.level;
    EXPECT_EQ(l.nitrogenLevel, r.nitrogenLevel) << r.level;
    EXPECT_EQ(m.f[8], r.f8) << r.level;
    EXPECT_EQ(m.f[9], r.f9) << r.level;
    EXPECT_EQ(m.f[10], SehiRound(r.f8 * 0.1)) << r.level;
    EXPECT_EQ(p.p[17], 40) << r.level;  // round(std / 0.2)
  }
}

TEST(Fertiliser, ErrorsAndTopUp) {
  {  // crop 5 with a positive level: one error, nothing written
    Lookups l;
    SehiParams p = BaseParams();
    p.p[0] = 5;
    SehiMesh m = Mesh(3);
    EXPECT_EQ(SehiCalcMesh(p, m, l.tables), 1);
    for (bool w : m.written) EXPECT_FALSE(w);
  }
  {  // base mode 1 with top-dressing mode 1: one error for the top dressing
    Lookups l;
    SehiParams p = BaseParams();
    p.p[9] = 1;
    SehiMesh m = Mesh(3);
    EXPECT_EQ(SehiCalcMesh(p, m, l.tables), 1);
    EXPECT_TRUE(m.written[8] && m.written[11]);
    EXPECT_FALSE(m.written[12]);
  }
  {  // top-up below the basis: zeros
    Lookups l;
    SehiParams p = BaseParams();
    p.p[9] = 3;
    p.p[15] = 1;
    p.p[16] = 5;  // target below F9 = 13
    SehiMesh m = Mesh(3);
    EXPECT_EQ(SehiCalcMesh(p, m, l.tables), 0);
    for (int n = 12; n <= 15; ++n) {
      EXPECT_TRUE(m.written[static_cast<size_t>(n)]);
      EXPECT_EQ(m.f[static_cast<size_t>(n)], 0);
    }
    p.p[16] = 33;  // 20 missing of the main component at 40 %
    SehiMesh up = Mesh(3);
    SehiCalcMesh(p, up, l.tables);
    EXPECT_EQ(up.f[12], 50);
    EXPECT_EQ(up.f[13], 20);
    EXPECT_EQ(p.p[18], 50);
  }
  {  // no standard record
    Lookups l;
    SehiParams p = BaseParams();
    SehiMesh m;
    m.soil = 9;
    EXPECT_EQ(SehiCalcMesh(p, m, l.tables), 1);
  }
  EXPECT_EQ(SehiRound(2.5), 3);
  EXPECT_EQ(SehiRound(-2.5), -3);
  EXPECT_EQ(SehiRound(1e300), 0);
}

TEST(Fertiliser, SummaryCountsEqualMeshes) {
  EXPECT_EQ(SehiSummary({{40, 8, 4, 2, 0, 0, 0, 0}, {30, 6, 3, 2, 0, 0, 0, 0}, {40, 8, 4, 2, 0, 0, 0, 0}}),
            u"30,6,3,2,0,0,0,0,1\n40,8,4,2,0,0,0,0,2\n");
  EXPECT_EQ(SehiSummary({}), u"");
}

TEST(Fertiliser, MembersWithoutTheirTables) {
  LogCapture log;
  const std::string dir = TempDir("fertiliser-members");
  const std::string path = WriteExProject(dir);
  ExObject page(u"KvtSv1.AutoEx");
  EXPECT_EQ(page.Int(u"SehiCalc", {Int(0)}), -1);
  ASSERT_GT(page.Int(u"LoadKvtMgrEx", {Text(U16(path).c_str()), Text(u""), Int(0)}), 0);
  EXPECT_EQ(page.Int(u"SehiCalc", {Int(0)}), -1);
  EXPECT_EQ(page.Text(u"SehiCalcPost", {Int(0)}), u"");
  EXPECT_FALSE(std::filesystem::exists(dir + "/History"));
}
