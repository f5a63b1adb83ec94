// The numeric members of "KvtSv1.AutoEx": the kernels and the density grid
// with its colours, the density overlay of a point layer, and the
// fertiliser calculation of one mesh with its summary.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "../layer/LayerBuilder.h"
#include "AutoExTestKit.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "server/CKvtSvAutoEx.h"
#include "server/Fertiliser.h"
#include "server/ServerShared.h"
#include "server/KernelDensity.h"
#include "util/HxFormat.h"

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
  // A point outside the extent reaches the cells within its window however
  // far off it lies: 250 units left of or above the grid (25 cells, more
  // than the grid's 10), bandwidth 300.
  const struct {
    _FPOINT at;
    int kernel;
    double cell0, cell9;
  } outside[] = {{_FPOINT(-250, 5), 3, 1.0, 0.0},  // (95, 5) is 345 away
                 {_FPOINT(-250, 5), 0, std::pow(1 - 255.0 * 255 / 90000, 2), 0.0},
                 {_FPOINT(5, 250), 3, 1.0, 1.0}};
  for (const auto& o : outside) {
    DensityGrid far = MakeDensityGrid(_FRECT(0, 0, 100, 100), 10, 10);
    AccumulateDensity(far, {{o.at, 1.0}}, o.kernel, 300, 300, 300, nullptr);
    EXPECT_NEAR(far.cells[0], o.cell0, 1e-12) << o.at.x << " " << o.at.y;  // centre (5, 5)
    EXPECT_NEAR(far.cells[9], o.cell9, 1e-12) << o.at.x << " " << o.at.y;  // centre (95, 5)
  }
}

TEST(KernelDensity, TheOverlayOfAPointLayer) {
  LogCapture log;
  const std::string dir = TempDir("kernel-density-overlay");
  const std::string path = WriteExProject(dir);
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(LoadProject(page, path), 0);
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
  // A second successful call replaces the image: its hottest cell takes the new high colour.
  ASSERT_EQ(page.Int(u"DoKernelDensityInterpo", {Text(u"Cities"), Text(u"w"), Int(20), Int(20), Num(60), Int(0),
                                                 Int(RGB(0, 0, 255)), Int(RGB(0, 255, 0)), Int(0)}),
            1);
  ASSERT_TRUE(ex->m_pAuxImage);
  const BYTE* hot = KvtImage::GetBits(ex->m_pAuxImage.get()) + bi * KvtImage::GetRowBytes(ex->m_pAuxImage.get()) + 3 * bj;
  EXPECT_EQ(hot[1], 255);  // green
  EXPECT_EQ(hot[2], 0);
  HandleSink sink;
  EXPECT_GT(page.Int(u"WriteImage", {sink.Arg()}), 0);
  page.Call(u"ClearAuxImage");
  EXPECT_FALSE(ex->m_pAuxImage);
}

// A layer in degrees: the bandwidth is in metres on the ground (distances
// in UTM metres), not in the layer's degrees. One point of weight 1 at the
// corner (135, 35) of a 20 x 20 grid of 0.01-degree cells, uniform kernel
// of 5 km: the cells whose centres lie within 5 km on the GRS80 ellipsoid
// take the high colour, the others the low one (cells within 2 % of the
// bandwidth are not judged).
TEST(KernelDensity, ALayerInDegreesMeasuresOnTheGround) {
  const std::string path = WriteExProjectWith(TempDir("kernel-density-degrees"), "degrees.kvt", [](KvtMgr& project) {
    KvtLayer* wells = NewExLayer(u"Wells", 2, _FRECT(134.9, 34.9, 135.1, 35.1));
    KvtDb* table = wells->GetDb(KIND_PNT);
    table->AddFieldNamed(kFtReal, u"w", 0, 16);
    LayerBuilder b(*wells);
    table->SetDouble(0, b.Pnt(135, 35), 1.0);
    project.AddLayer(wells);
  });
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(LoadProject(page, path), 0);
  ASSERT_EQ(page.Int(u"DoKernelDensityInterpo", {Text(u"Wells"), Text(u"w"), Int(20), Int(20), Num(5000), Int(3),
                                                 Int(RGB(0, 0, 255)), Int(RGB(255, 0, 0)), Int(0)}),
            1);
  const KvtImage* image = page.As<CKvtSvAutoEx>()->m_pAuxImage.get();
  ASSERT_TRUE(image);
  const BYTE* bits = KvtImage::GetBits(image);
  const int stride = KvtImage::GetRowBytes(image);
  const double a = 6378137, e2 = 0.00669438002290, deg = std::numbers::pi / 180;
  const double w = 1 - e2 * std::sin(35 * deg) * std::sin(35 * deg);
  const double m = a * (1 - e2) / std::pow(w, 1.5) * deg, n = a / std::sqrt(w) * std::cos(35 * deg) * deg;
  int inside = 0, judged = 0;
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) {
      const double east = (134.905 + 0.01 * j - 135) * n, north = (34.905 + 0.01 * i - 35) * m;
      const double d = std::hypot(east, north);
      if (std::fabs(d - 5000) < 100) continue;
      ++judged;
      const BYTE* px = bits + i * stride + 3 * j;  // blue, green, red
      const bool hot = px[2] == 255 && px[0] == 0;
      EXPECT_EQ(hot, d < 5000) << i << " " << j << " " << d;
      inside += d < 5000;
    }
  EXPECT_GT(judged, 350);
  EXPECT_GT(inside, 60);
}

TEST(KernelDensity, GridsAreCapped) {
  const std::string dir = TempDir("kernel-density-cap");
  const std::string path = WriteExProject(dir);
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(LoadProject(page, path), 0);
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
    tables.nitrogen = [this](int crop, int, int level, int& amount) {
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
  ASSERT_GT(LoadProject(page, path), 0);
  EXPECT_EQ(page.Int(u"SehiCalc", {Int(0)}), -1);
  EXPECT_EQ(page.Text(u"SehiCalcPost", {Int(0)}), u"");
  EXPECT_FALSE(std::filesystem::exists(dir + "/History"));
}

namespace {

KvtDb* IntTable(const char16_t* title, std::initializer_list<const char16_t*> names, int records) {
  auto* t = new KvtDb;
  t->SetTitle(title);
  for (const char16_t* n : names) t->AddFieldNamed(kFtInteger, n, 0, 16);
  t->SetRecordCount(records);
  return t;
}

// A soil map of two meshes (soil 2, levels 3 and 3.4) with the three
// parameter tables: crop 6, base from the tables at 20 % / 10 % / 5 %, top
// dressing fixed at 30 (40 % / 10 % / 10 %); standard 8; nitrogen 10 + level.
std::string WriteSoilProject(const std::string& folder) {
  KvtMgr project(1);
  auto* soil = new KvtLayer;
  soil->SetTitle(u"土壌マップ");
  soil->SetCoordType(1);
  soil->SetBounds(_FRECT(0, 0, 100, 100));
  KvtDb* meshes = soil->GetDb(KIND_POL);
  for (int n = 0; n < 16; ++n) meshes->AddFieldNamed(n == 5 ? kFtReal : kFtInteger, HxFormat(u"f%d", n).c_str(), 0, 16);
  meshes->SetRecordCount(2);
  for (int r = 1; r <= 2; ++r) {
    meshes->SetText(4, r, u"2");
    meshes->SetText(5, r, r == 1 ? u"3" : u"3.4");
  }
  project.AddLayer(soil);
  project.SetBaseLayer(0, 1);
  std::vector<const char16_t*> names;
  std::vector<std::u16string> keep;
  for (int n = 0; n < 19; ++n) keep.push_back(HxFormat(u"p%d", n));
  auto* params = new KvtDb;
  params->SetTitle(u"M_初期パラメータ");
  for (int n = 0; n < 19; ++n)
    params->AddFieldNamed((n >= 4 && n <= 6) || (n >= 11 && n <= 13) ? kFtReal : kFtInteger, keep[n].c_str(), 0, 16);
  params->SetRecordCount(1);
  const std::pair<int, const char16_t*> values[] = {{0, u"6"},   {2, u"1"},   {3, u"1"},  {4, u"20"},
                                                    {5, u"10"},  {6, u"5"},   {9, u"2"},  {11, u"40"},
                                                    {12, u"10"}, {13, u"10"}, {14, u"30"}};
  for (const auto& [n, v] : values) params->SetText(n, 1, v);
  project.AddDb(params);
  KvtDb* standard = IntTable(u"T_標準施肥量", {u"crop", u"soil", u"amount"}, 1);
  standard->SetText(0, 1, u"6"), standard->SetText(1, 1, u"2"), standard->SetText(2, 1, u"8");
  project.AddDb(standard);
  KvtDb* nitrogen = IntTable(u"M_窒素施肥対応", {u"crop", u"level", u"標準施肥量8"}, 11);
  for (int level = 1; level <= 11; ++level) {
    nitrogen->SetText(0, level, u"6");
    nitrogen->SetText(1, level, HxFormat(u"%d", level).c_str());
    nitrogen->SetText(2, level, HxFormat(u"%d", 10 + level).c_str());
  }
  project.AddDb(nitrogen);
  const std::string path = folder + "/soil.kvt";
  int error = 0;
  EXPECT_TRUE(project.Save(U16(path), &error)) << error;
  return path;
}

}  // namespace

TEST(Fertiliser, TheRunOverTheSelectedMeshesAndItsSummary) {
  LogCapture log;
  const std::string dir = TempDir("fertiliser-run");
  const std::string path = WriteSoilProject(dir);
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(LoadProject(page, path), 0);
  auto* ex = page.As<CKvtSvAutoEx>();
  for (int id : {1, 2}) ex->m_FindResults.push_back(_ITEMID(0, KIND_POL, id));
  EXPECT_EQ(page.Int(u"SehiCalc", {Int(0)}), 0);
  // Level 3: nitrogen 13 -> base 65 (13 / 20 %), shares 7 and 3; top dressing 30 -> 12, 3, 3.
  const std::u16string summary = page.Text(u"SehiCalcPost", {Int(0)});
  EXPECT_EQ(summary, u"65,13,7,3,30,12,3,3,2\n");
  EXPECT_TRUE(std::filesystem::exists(dir + "/History"));
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir + "/History")) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 2);
}

// A history folder that cannot be made: the soil map's save fails and is
// logged, no parameter table is filed, and the summary is still the answer.
// SaveFile with an empty path then saves the project over its own file.
TEST(Fertiliser, AFailedHistorySaveIsLoggedAndTheSummaryStands) {
  LogCapture log;
  const int level = ServerDebugLevel();
  ServerSetDebugLevel(20);
  const std::string dir = TempDir("fertiliser-history-fails");
  const std::string path = WriteSoilProject(dir);
  { std::ofstream(dir + "/History") << "a file where the folder would go"; }
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(LoadProject(page, path), 0);
  auto* ex = page.As<CKvtSvAutoEx>();
  for (int id : {1, 2}) ex->m_FindResults.push_back(_ITEMID(0, KIND_POL, id));
  EXPECT_EQ(page.Int(u"SehiCalc", {Int(0)}), 0);
  EXPECT_EQ(page.Text(u"SehiCalcPost", {Int(0)}), u"65,13,7,3,30,12,3,3,2\n");
  bool logged = false;
  for (const std::string& l : log.Lines())
    logged = logged || (l.find("可変施肥量Post2 [") != std::string::npos && l.find("保存失敗(") != std::string::npos);
  EXPECT_TRUE(logged);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/History"));

  std::filesystem::remove(path);
  EXPECT_EQ(page.Int(u"SaveFile", {Text(u""), Int(0)}), 1);
  EXPECT_TRUE(std::filesystem::exists(path));
  ServerSetDebugLevel(level);
}
