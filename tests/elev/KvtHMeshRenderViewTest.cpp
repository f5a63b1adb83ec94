// The colour relief of a mesh over a map rectangle: colours judged by
// gdaldem color-relief over the same grid, the rectangle snapped to the cell
// grid and cut to the extent, and the alpha byte of absent and no-data cells.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/coord/ToolRunner.h"
#include "elev/HColorMap.h"
#include "HMeshTestKit.h"
#include "elev/KvtHMesh.h"
#include "platform/win/WinTypes.h"

namespace {

constexpr int32_t kAbsent = static_cast<int32_t>(0xF0000001u);
constexpr int32_t kNoData = static_cast<int32_t>(0xF0000002u);

struct DibFree {
  void operator()(BITMAPINFOHEADER* d) const { std::free(d); }
};
using Dib = std::unique_ptr<BITMAPINFOHEADER, DibFree>;

// Blue, green, red (and alpha) of pixel (x, y), row 0 the southern row.
const uint8_t* PixelOf(const BITMAPINFOHEADER* d, int x, int y) {
  const size_t stride = ((static_cast<size_t>(d->biWidth) * d->biBitCount + 31) / 32) * 4;
  return reinterpret_cast<const uint8_t*>(d + 1) + stride * y + x * (d->biBitCount / 8);
}

// A colour map of 10 m bands.
void BandMap(HColorMap& map) {
  const __HCOLORMAP stops[2] = {HColorMapEntry(0x0000FF, 0), HColorMapEntry(0xFF0000, 100)};
  map.SetColorMap(stops, 2);
  map.SetExMode(1);
}

}  // namespace

TEST(KvtHMeshRenderView, ColoursAgreeWithGdaldemColorRelief) {
  ASSERT_TRUE(ToolAvailable("gdaldem")) << "gdaldem judges the colours";
  const std::vector<std::vector<int32_t>> rows = {{3, 14, 27, 38, 41}, {52, 66, 79, 88, 95}, {0, 19, 45, 71, 99}};
  auto mesh = HMeshFromNorthRows(rows);
  HColorMap map;
  BandMap(map);
  _FRECT rect(0, 0, 5, 3);
  Dib dib(mesh->RenderView(&rect, 0, 0, map, KvtHMesh::kViewClip | KvtHMesh::kViewNoShade, nullptr));
  ASSERT_TRUE(dib);
  ASSERT_EQ(dib->biWidth, 5);
  ASSERT_EQ(dib->biHeight, 3);

  // The same grid as an ASCII grid, each band's colour at its middle height.
  HMeshScratch dir;
  std::ostringstream grid;
  grid << "ncols 5\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
  for (const auto& row : rows) {
    for (int32_t v : row) grid << v << ' ';
    grid << '\n';
  }
  dir.Write("grid.asc", grid.str());
  std::ostringstream colours;
  for (int band = 0; band < 10; ++band) {
    const COLORREF c = map.GetBandColor(band);
    colours << band * 10 + 5 << ' ' << (c & 0xFF) << ' ' << ((c >> 8) & 0xFF) << ' ' << ((c >> 16) & 0xFF) << '\n';
  }
  dir.Write("colours.txt", colours.str());
  bool ok = false;
  RunTool({"gdaldem", "color-relief", "-q", "-nearest_color_entry", "-of", "PNM", dir.Path("grid.asc").string(),
           dir.Path("colours.txt").string(), dir.Path("relief.ppm").string()},
          "", ok);
  ASSERT_TRUE(ok);
  const std::string ppm = HMeshReadBytes(dir.Path("relief.ppm"));
  const std::string head = "P6\n5 3\n255\n";
  ASSERT_EQ(ppm.substr(0, head.size()), head);
  ASSERT_EQ(ppm.size(), head.size() + 5 * 3 * 3);
  for (int north = 0; north < 3; ++north)
    for (int x = 0; x < 5; ++x) {
      const uint8_t* p = PixelOf(dib.get(), x, 2 - north);
      const auto* q = reinterpret_cast<const uint8_t*>(ppm.data() + head.size() + (north * 5 + x) * 3);
      EXPECT_EQ(p[2], q[0]) << x << "," << north;
      EXPECT_EQ(p[1], q[1]) << x << "," << north;
      EXPECT_EQ(p[0], q[2]) << x << "," << north;
    }
}

TEST(KvtHMeshRenderView, RectangleSnapsToTheCellGridAndIsCutToTheExtent) {
  auto mesh = HMeshFromNorthRows({{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}});
  HColorMap map;
  BandMap(map);
  struct Case {
    _FRECT in;
    unsigned flags;
    _FRECT out;
    int w, h;
  };
  const Case cases[] = {
      {_FRECT(0.3, 0.3, 2.2, 1.7), KvtHMesh::kViewClip, _FRECT(0, 0, 3, 2), 3, 2},
      {_FRECT(-2.5, 1.2, 9, 7), KvtHMesh::kViewClip, _FRECT(0, 1, 5, 3), 5, 2},
      {_FRECT(1.0, 1.0, 2.0, 2.0), KvtHMesh::kViewClip, _FRECT(1, 1, 2, 2), 1, 1},
  };
  for (const Case& c : cases) {
    _FRECT r = c.in;
    Dib dib(mesh->RenderView(&r, 0, 0, map, c.flags | KvtHMesh::kViewNoShade, nullptr));
    ASSERT_TRUE(dib);
    EXPECT_DOUBLE_EQ(r.x1, c.out.x1);
    EXPECT_DOUBLE_EQ(r.y1, c.out.y1);
    EXPECT_DOUBLE_EQ(r.x2, c.out.x2);
    EXPECT_DOUBLE_EQ(r.y2, c.out.y2);
    EXPECT_EQ(dib->biWidth, c.w);
    EXPECT_EQ(dib->biHeight, c.h);
  }
  _FRECT beside(10, 10, 12, 12);
  EXPECT_FALSE(Dib(mesh->RenderView(&beside, 0, 0, map, KvtHMesh::kViewClip | KvtHMesh::kViewNoShade, nullptr)));
  // Stretched to a pixel size: each cell covers its share of the pixels.
  _FRECT whole(0, 0, 5, 3);
  Dib big(mesh->RenderView(&whole, 50, 30, map, KvtHMesh::kViewClip | KvtHMesh::kViewNoShade, nullptr));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->biWidth, 50);
  const uint8_t* a = PixelOf(big.get(), 0, 0);
  const uint8_t* b = PixelOf(big.get(), 9, 9);
  EXPECT_EQ(std::vector<uint8_t>(a, a + 3), std::vector<uint8_t>(b, b + 3));
}

TEST(KvtHMeshRenderView, AlphaClearsAbsentAndNoDataCellsOnlyWhenAsked) {
  auto mesh = HMeshFromNorthRows({{kAbsent, kNoData, 25}});
  HColorMap map;
  BandMap(map);
  map.ColorNone = 0x010203;
  map.ColorSea = 0x040506;
  struct Case {
    unsigned flags;
    uint8_t alpha[3];
  };
  const Case cases[] = {{KvtHMesh::kViewAlpha, {255, 255, 255}},
                        {KvtHMesh::kViewAlpha | KvtHMesh::kViewClearNone, {0, 255, 255}},
                        {KvtHMesh::kViewAlpha | KvtHMesh::kViewClearSea, {255, 0, 255}}};
  for (const Case& c : cases) {
    _FRECT r(0, 0, 3, 1);
    Dib dib(mesh->RenderView(&r, 0, 0, map, c.flags | KvtHMesh::kViewNoShade, nullptr));
    ASSERT_TRUE(dib);
    ASSERT_EQ(dib->biBitCount, 32);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(PixelOf(dib.get(), x, 0)[3], c.alpha[x]) << c.flags << " " << x;
    // The colours stay written under a clear alpha.
    EXPECT_EQ(PixelOf(dib.get(), 0, 0)[2], 0x03);
    EXPECT_EQ(PixelOf(dib.get(), 1, 0)[2], 0x06);
  }
}

TEST(KvtHMeshRenderView, HillShadingOfTheWindowFlatAreasAndIsolatedCells) {
  // 3 x 3 cells at 5 m with the north-east cell isolated by two absent cells.
  std::vector<float> heights = {5, 5, 5, 5, 5, -99998, 5, -99998, 5};
  auto mesh = std::make_unique<KvtHMesh>();
  ASSERT_TRUE(mesh->Create(1, _FRECT(0, 0, 3, 3), 0.01, 1, heights.data(), 3, 3, nullptr));
  HColorMap map;
  map.ColorNone = 0x0000FF;
  BYTE r, g, b;
  map.GetColor(5, &r, &g, &b);
  _FRECT rect(0, 0, 3, 3);
  Dib dib(mesh->RenderView(&rect, 0, 0, map, KvtHMesh::kViewAverageShade, nullptr));
  ASSERT_TRUE(dib);
  const uint8_t* px = reinterpret_cast<const uint8_t*>(dib.get() + 1);
  const size_t stride = ((3 * 24 + 31) / 32) * 4;
  auto at = [&](int col, int row) { return px + stride * row + col * 3; };
  // A flat cell with usable quadrants: 213 / 255 of its colour (blue, green, red in the bytes).
  EXPECT_EQ(at(0, 0)[2], r * 213 / 255);
  EXPECT_EQ(at(0, 0)[1], g * 213 / 255);
  EXPECT_EQ(at(0, 0)[0], b * 213 / 255);
  // The north-east cell has no quadrant with both neighbours valid: the "none" colour.
  EXPECT_EQ(at(2, 2)[2], 0xFF);
  EXPECT_EQ(at(2, 2)[0], 0x00);
  // No shading asked: the colour as it is.
  _FRECT again(0, 0, 3, 3);
  Dib plain(mesh->RenderView(&again, 0, 0, map, KvtHMesh::kViewNoShade, nullptr));
  const uint8_t* q = reinterpret_cast<const uint8_t*>(plain.get() + 1);
  EXPECT_EQ(q[2], r);
}
