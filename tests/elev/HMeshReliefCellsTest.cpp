// The relief of a mesh at one pixel a cell and its view path: the cut of a
// rectangle into a mesh, stretching only when both sides differ, the margin
// cropped back to the asked size, the white and slope flags, the slope of a
// cell against gdaldem slope (Horn) on interior cells, and the stops of the
// colour map against gdaldem color-relief.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "elev/HColorMap.h"
#include "elev/HMeshRelief.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"
#include "tests/coord/ToolRunner.h"
#include "tests/elev/HMeshTestKit.h"
#include "util/HxConf.h"

namespace {

struct CellsDibFree {
  void operator()(BITMAPINFOHEADER* d) const { std::free(d); }
};
using CellsDib = std::unique_ptr<BITMAPINFOHEADER, CellsDibFree>;

// The colour of pixel (x, y), y counted from the bottom, as 0x00BBGGRR.
COLORREF ColourAt(const BITMAPINFOHEADER* d, int x, int y) {
  const uint8_t* p = HMeshDibBits(d) + HMeshDibStride(d->biWidth, d->biBitCount) * y + x * (d->biBitCount / 8);
  return RGB(p[2], p[1], p[0]);
}

// A smooth 20 x 20 terrain of 1 m cells, values in centimetres.
std::unique_ptr<KvtHMesh> Terrain(int n = 20) {
  std::vector<std::vector<int32_t>> rows(n, std::vector<int32_t>(n));
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) rows[r][c] = static_cast<int32_t>(std::lround(100 * (3 * std::sin(c * 0.4) + 0.2 * r * r)));
  return HMeshFromNorthRows(rows, 0.01);
}

}  // namespace

TEST(HMeshReliefCells, ExtractRectCopiesCellsAndRecordsAndFillsTheOutside) {
  auto mesh = HMeshFromNorthRows({{1, 2, 3}, {4, 5, 6}});
  // Record k + 1 of the table holds 10 x the value of cell k.
  auto* table = new KvtDb();
  table->AddFieldNamed(1, u"V", 0, 16);
  const int32_t cells[6] = {4, 5, 6, 1, 2, 3};
  ASSERT_TRUE(mesh->Create(mesh->GetCoordType(), mesh->Extent(), 1.0, 1.0, nullptr, 3, 2, table));
  std::copy(cells, cells + 6, mesh->GetData());
  for (int k = 0; k < 6; ++k) table->SetInt(0, k + 1, 10 * cells[k]);
  // Half outside to the west and north: columns -1..1, rows 1..2 from the south.
  std::unique_ptr<KvtHMesh> part(mesh->ExtractRect(_FRECT(-1, 1, 2, 3), 0));
  ASSERT_TRUE(part);
  ASSERT_EQ(part->GetWidth(), 3);
  ASSERT_EQ(part->GetHeight(), 2);
  const int32_t want[6] = {kHMeshAbsent, 1, 2, kHMeshAbsent, kHMeshAbsent, kHMeshAbsent};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(part->GetData()[k], want[k]) << k;
  ASSERT_TRUE(part->GetDb());
  EXPECT_EQ(part->GetDb()->GetRecordCount(), 6);
  EXPECT_EQ(part->GetDb()->GetInt(0, 2), 10) << "the record of cell 1 went with it";
  EXPECT_EQ(part->GetDb()->GetInt(0, 3), 20);
  // No real cell under the rectangle: null with flags bit 0, an absent mesh without.
  EXPECT_FALSE(std::unique_ptr<KvtHMesh>(mesh->ExtractRect(_FRECT(5, 5, 7, 6), 1)));
  std::unique_ptr<KvtHMesh> empty(mesh->ExtractRect(_FRECT(5, 5, 7, 6), 0));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->GetData()[0], kHMeshAbsent);
}

TEST(HMeshReliefCells, StretchOnlyWhenBothSidesDifferAndSnapTolerance) {
  auto mesh = HMeshFromNorthRows({{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}});
  HColorMap map;
  const struct {
    int w, h, gotW, gotH;
  } cases[] = {{5, 6, 5, 3}, {10, 3, 5, 3}, {10, 6, 10, 6}, {0, 6, 5, 3}, {7, 5, 7, 5}};
  for (const auto& c : cases) {
    _FRECT r(0, 0, 5, 3);
    CellsDib dib(mesh->RenderView(&r, c.w, c.h, map, KvtHMesh::kViewNoShade, nullptr));
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->biWidth, c.gotW) << c.w << " x " << c.h;
    EXPECT_EQ(dib->biHeight, c.gotH) << c.w << " x " << c.h;
  }
  // 7 x 5 from 5 x 3: column 5 j / 7, row trunc(3 / 5 i).
  _FRECT r(0, 0, 5, 3);
  CellsDib big(mesh->RenderView(&r, 7, 5, map, KvtHMesh::kViewNoShade, nullptr));
  CellsDib one(mesh->RenderCells(map, KvtHMesh::kViewNoShade, nullptr));
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 7; ++j) EXPECT_EQ(ColourAt(big.get(), j, i), ColourAt(one.get(), 5 * j / 7, 3 * i / 5));
  // A side within eps (a thousandth of a cell here) of a grid line adds no cell.
  _FRECT nearLine(1.0004, 0.3, 2.9996, 2.7);
  CellsDib snapped(mesh->RenderView(&nearLine, 0, 0, map, KvtHMesh::kViewNoShade, nullptr));
  ASSERT_TRUE(snapped);
  EXPECT_DOUBLE_EQ(nearLine.x1, 1);
  EXPECT_DOUBLE_EQ(nearLine.x2, 3);
  EXPECT_DOUBLE_EQ(nearLine.y1, 0);
  EXPECT_DOUBLE_EQ(nearLine.y2, 3);
}

TEST(HMeshReliefCells, MarginIsRenderedAndCroppedAway) {
  HxConfSetTarget(u"@None");
  auto mesh = Terrain();
  HColorMap map;
  // The whole mesh at 8 pixels a cell, and the window of cells 5..9 with a margin.
  _FRECT all(0, 0, 20, 20);
  CellsDib whole(mesh->RenderView(&all, 160, 160, map, KvtHMesh::kViewAverageShade, nullptr));
  _FRECT window(5, 5, 10, 10);
  CellsDib part(mesh->RenderView(&window, 40, 40, map, KvtHMesh::kViewAverageShade | KvtHMesh::kViewMargin, nullptr));
  ASSERT_TRUE(whole);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->biWidth, 40);
  EXPECT_EQ(part->biHeight, 40);
  EXPECT_DOUBLE_EQ(window.x1, -5) << "the rectangle written back holds the margin";
  EXPECT_DOUBLE_EQ(window.x2, 20);
  // The window's edge cells shade from their neighbours outside it, as in the whole mesh.
  int differ = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) differ += ColourAt(part.get(), x, y) != ColourAt(whole.get(), 40 + x, 40 + y);
  EXPECT_EQ(differ, 0);
  // Without the margin the top row of the window shades from the quadrant below it.
  _FRECT bare(5, 5, 10, 10);
  CellsDib plain(mesh->RenderView(&bare, 40, 40, map, 0, nullptr));
  CellsDib first(mesh->RenderView(&all, 160, 160, map, 0, nullptr));
  EXPECT_NE(ColourAt(plain.get(), 20, 39), ColourAt(first.get(), 60, 79));
  EXPECT_EQ(ColourAt(plain.get(), 20, 20), ColourAt(first.get(), 60, 60));
}

TEST(HMeshReliefCells, WhiteCellsAndOneRowMeshes) {
  HxConfSetTarget(u"@None");
  auto mesh = HMeshFromNorthRows({{kHMeshAbsent, kHMeshNoData, 25, 30}});
  HColorMap map;
  map.ColorNone = 0x80010203;
  map.ColorSea = 0x80040506;
  CellsDib dib(mesh->RenderCells(map, KvtHMesh::kViewAlpha | KvtHMesh::kViewWhite, nullptr));
  ASSERT_TRUE(dib);
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(ColourAt(dib.get(), x, 0), 0xFFFFFFu) << x << ": one row, shade 255";
    EXPECT_EQ(HMeshDibBits(dib.get())[4 * x + 3], 255) << "white is never transparent by colour";
  }
  CellsDib coloured(mesh->RenderCells(map, KvtHMesh::kViewAlpha | KvtHMesh::kViewClearSea, nullptr));
  BYTE r, g, b;
  map.GetColor(30, &r, &g, &b);
  EXPECT_EQ(ColourAt(coloured.get(), 3, 0), RGB(r, g, b));
  EXPECT_EQ(HMeshDibBits(coloured.get())[7], 0) << "sea cleared";
  EXPECT_EQ(HMeshDibBits(coloured.get())[3], 255) << "absent kept without 0x2";
}

TEST(HMeshReliefCells, SlopeTableAndBorderCells) {
  HxConfSetTarget(u"@None");
  // A plane rising east at 25 degrees over 1 m cells (heights in millimetres).
  const double rise = std::tan(25 * std::numbers::pi / 180);
  std::vector<std::vector<int32_t>> rows(5, std::vector<int32_t>(6));
  for (auto& row : rows)
    for (int c = 0; c < 6; ++c) row[c] = static_cast<int32_t>(std::lround(1000 * rise * c));
  auto mesh = HMeshFromNorthRows(rows, 0.001);
  HColorMap map;
  const __HCOLORMAP stops[4] = {HColorMapEntry(0x0000FF, 10), HColorMapEntry(0x00FF00, 20), HColorMapEntry(0xFF0000, 0),
                                HColorMapEntry(0x00FFFF, 0)};
  map.SetColorMap(stops, 4);
  map.ColorNone = 0x123456;
  for (unsigned mode : {KvtHMesh::kViewSlopeMean, KvtHMesh::kViewSlopeSobel}) {
    CellsDib dib(mesh->RenderCells(map, mode | KvtHMesh::kViewSlopeTable | KvtHMesh::kViewAverageShade, nullptr));
    ASSERT_TRUE(dib);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) {
        const bool border = x == 0 || y == 0 || x == 5 || y == 4;
        EXPECT_EQ(ColourAt(dib.get(), x, y), border ? 0x123456u : 0x00FF00u) << mode << ": " << x << "," << y;
      }
  }
  EXPECT_EQ(HMeshSlopeEntry(map, 15), 1);
  EXPECT_EQ(HMeshSlopeEntry(map, 5), 0);
}

TEST(HMeshReliefCells, SobelSlopeEqualsGdaldemSlopeOnInteriorCells) {
  ASSERT_TRUE(ToolAvailable("gdaldem")) << "gdal-bin is in scripts/install-deps.sh";
  const int w = 14, h = 11;
  std::vector<std::vector<int32_t>> rows(h, std::vector<int32_t>(w));
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) rows[r][c] = static_cast<int32_t>(std::lround(40 * std::sin(c * 0.5) * std::cos(r * 0.3) + 3 * c));
  HMeshScratch dir;
  dir.Write("z.asc", HMeshAsciiGrid(rows, 5));
  bool ok = false;
  RunTool({"gdaldem", "slope", "-q", dir.Path("z.asc").string(), dir.Path("s.tif").string()}, "", ok);
  ASSERT_TRUE(ok);
  std::vector<std::pair<int, int>> pixels;
  for (int r = 1; r < h - 1; ++r)
    for (int c = 1; c < w - 1; ++c) pixels.emplace_back(c, r);
  const std::vector<double> gdal = HMeshGdalValues(dir.Path("s.tif"), pixels);
  ASSERT_EQ(gdal.size(), pixels.size());
  std::vector<double> z(static_cast<size_t>(w) * h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) z[static_cast<size_t>(h - 1 - r) * w + c] = rows[r][c];
  for (size_t i = 0; i < pixels.size(); ++i) {
    const auto [c, northRow] = pixels[i];
    const double ours = HMeshCellSlope(z.data(), w, c, h - 1 - northRow, 2, 5, 1);
    EXPECT_NEAR(ours, gdal[i], 2e-5 * std::max(1.0, ours)) << c << "," << northRow;
  }
}

namespace {

// The colour of hue h (degrees), full saturation and value.
COLORREF HueColour(double h) {
  auto channel = [h](double n) {
    const double k = std::fmod(n + h / 60, 6);
    return static_cast<int>(std::lround(255 * (1 - std::max(0.0, std::min({k, 4 - k, 1.0})))));
  };
  return RGB(channel(5), channel(3), channel(1));
}

}  // namespace

// The colour map's stops written as gdaldem's colour file: the same colours
// at the stop heights; between them gdaldem blends red, green and blue while
// the map turns the hue, so they differ by at most what separates the two
// blends on that segment (blue to green through cyan, green to red through
// yellow: up to 128 in the channel that the hue keeps full).
TEST(HMeshReliefCells, StopColoursAgreeWithGdaldemColorRelief) {
  ASSERT_TRUE(ToolAvailable("gdaldem")) << "gdal-bin is in scripts/install-deps.sh";
  std::vector<std::vector<int32_t>> rows(1);
  for (int v = 0; v <= 200; v += 10) rows[0].push_back(v);
  auto mesh = HMeshFromNorthRows(rows);
  HColorMap map;
  const __HCOLORMAP stops[3] = {HColorMapEntry(RGB(0, 0, 255), 0), HColorMapEntry(RGB(0, 255, 0), 100),
                                HColorMapEntry(RGB(255, 0, 0), 200)};
  map.SetColorMap(stops, 3);
  CellsDib dib(mesh->RenderCells(map, KvtHMesh::kViewNoShade, nullptr));
  ASSERT_TRUE(dib);
  HMeshScratch dir;
  dir.Write("z.asc", HMeshAsciiGrid(rows, 1));
  dir.Write("colours.txt", "0 0 0 255\n100 0 255 0\n200 255 0 0\n");
  bool ok = false;
  RunTool({"gdaldem", "color-relief", "-q", "-of", "PNM", dir.Path("z.asc").string(), dir.Path("colours.txt").string(),
           dir.Path("c.ppm").string()},
          "", ok);
  ASSERT_TRUE(ok);
  const std::string ppm = HMeshReadBytes(dir.Path("c.ppm"));
  const std::string head = "P6\n21 1\n255\n";
  ASSERT_EQ(ppm.substr(0, head.size()), head);
  ASSERT_EQ(ppm.size(), head.size() + 21 * 3);
  for (int i = 0; i <= 20; ++i) {
    const auto* q = reinterpret_cast<const uint8_t*>(ppm.data() + head.size() + 3 * i);
    const COLORREF ours = ColourAt(dib.get(), i, 0), gdal = RGB(q[0], q[1], q[2]);
    // The hue from 240 (blue) through 180 to 120 (green), then through 60 to 0 (red).
    EXPECT_LE(std::abs(int(ours & 0xFF) - int(HueColour(240 - 12.0 * i) & 0xFF)), 1) << i;
    EXPECT_LE(std::abs(int((ours >> 8) & 0xFF) - int((HueColour(240 - 12.0 * i) >> 8) & 0xFF)), 1) << i;
    EXPECT_LE(std::abs(int((ours >> 16) & 0xFF) - int((HueColour(240 - 12.0 * i) >> 16) & 0xFF)), 1) << i;
    if (i % 10 == 0) {
      EXPECT_EQ(ours, gdal) << "stop " << i * 10;
      continue;
    }
    for (int sh = 0; sh < 24; sh += 8)
      EXPECT_LE(std::abs(int((ours >> sh) & 0xFF) - int((gdal >> sh) & 0xFF)), 128) << i << " channel " << sh / 8;
  }
}

// A project view with an interval draws terrace edges in the colour map's
// light and shadow colours, relief and slope alike; without one none.
TEST(HMeshReliefCells, ProjectViewsDrawTerraceEdgesWithAnInterval) {
  HxConfSetTarget(u"@None");
  KvtHMeshMgr project;
  auto mesh = Terrain(40);
  mesh->SetKeiUtmZone(9, 0);
  project.AppendMesh(mesh.release());
  project.UpdateFrame();
  HColorMap* map = project.GetColorMap(0);
  map->ColorLight = RGB(1, 2, 3);
  map->ColorShadow = RGB(4, 5, 6);
  for (int mode : {0, 1})
    for (int interval : {0, 1, -1}) {
      CellsDib dib(HMeshNewDib(160, 160, 24, 0));
      ASSERT_EQ(project.DrawView(dib.get(), nullptr, nullptr, nullptr, interval, mode, nullptr), 1);
      int light = 0, shadow = 0;
      for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 160; ++x) {
          const COLORREF c = ColourAt(dib.get(), x, y);
          light += c == RGB(1, 2, 3), shadow += c == RGB(4, 5, 6);
        }
      if (interval == 0) {
        EXPECT_EQ(light + shadow, 0) << mode;
      } else {
        EXPECT_GT(light, 10) << mode << " " << interval;
        EXPECT_GT(shadow, 10) << mode << " " << interval;
      }
    }
}

// A flat area: with 0x8 every cell shades alike (213 of 255 in the default
// light); with the first usable quadrant the top row and the right column
// use the quadrants facing up and shade apart, their shared corner not.
TEST(HMeshReliefCells, FlatAreaShadesAlikeOnlyWithAveragedQuadrants) {
  HxConfSetTarget(u"@None");
  auto mesh = HMeshFromNorthRows(std::vector<std::vector<int32_t>>(4, std::vector<int32_t>(5, 7)));
  HColorMap map;
  BYTE r, g, b;
  map.GetColor(7, &r, &g, &b);
  CellsDib averaged(mesh->RenderCells(map, KvtHMesh::kViewAverageShade, nullptr));
  CellsDib first(mesh->RenderCells(map, 0, nullptr));
  ASSERT_TRUE(averaged);
  ASSERT_TRUE(first);
  const COLORREF inside = ColourAt(first.get(), 1, 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(ColourAt(averaged.get(), x, y), RGB(r * 213 / 255, g * 213 / 255, b * 213 / 255)) << x << "," << y;
      const bool apart = (y == 3) != (x == 4);
      EXPECT_EQ(ColourAt(first.get(), x, y) != inside, apart) << x << "," << y;
    }
}

// The view's stretched render paints each picked cell straight into the
// stretched picture: byte for byte the render at one pixel a cell stretched.
TEST(HMeshReliefCells, StretchedRenderEqualsTheStretchOfTheCells) {
  HxConfSetTarget(u"@None");
  auto mesh = Terrain(23);
  mesh->GetData()[5 * 23 + 7] = kHMeshAbsent;
  mesh->GetData()[9 * 23 + 3] = kHMeshNoData;
  mesh->GetData()[9 * 23 + 4] = kHMeshNoData;
  HColorMap map;
  const unsigned flagSets[] = {0,
                               KvtHMesh::kViewAverageShade,
                               KvtHMesh::kViewAlpha | KvtHMesh::kViewClearNone | KvtHMesh::kViewClearSea,
                               KvtHMesh::kViewSlopeSobel | KvtHMesh::kViewAverageShade,
                               KvtHMesh::kViewNoShade | KvtHMesh::kViewWhite};
  const int sizes[][2] = {{7, 5}, {55, 33}, {23, 40}};
  for (unsigned flags : flagSets)
    for (const auto& size : sizes) {
      CellsDib cells(mesh->RenderCells(map, flags, nullptr));
      CellsDib want(HMeshStretchDib(cells.get(), size[0], size[1]));
      CellsDib got(HMeshRenderStretched(*mesh, map, flags, nullptr, size[0], size[1]));
      ASSERT_TRUE(want);
      ASSERT_TRUE(got);
      ASSERT_EQ(got->biBitCount, want->biBitCount);
      const size_t bytes = HMeshDibStride(size[0], want->biBitCount) * size[1];
      EXPECT_EQ(std::memcmp(HMeshDibBits(got.get()), HMeshDibBits(want.get()), bytes), 0)
          << flags << ": " << size[0] << " x " << size[1];
    }
}
