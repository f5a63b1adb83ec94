/*
 * Checks how mesh cells become arrays of heights and flags, along with small row-size, matrix and
 * rectangle helpers. Test grids are listed north row first, but sample arrays start at the south,
 * so a sample sits at row * width + column counted from the south-west. SampleGrid spreads samples
 * over a rectangle of cells. RenderRows fills a block with one extra sample on each side, taken
 * from neighbouring meshes where they fit. The last test derives slopes from such a block and
 * compares them with gdaldem's.
 */
#include "elev/KvtHMeshRender.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "HMeshTestKit.h"
#include "elev/KvtHMesh.h"
#include "tests/coord/ToolRunner.h"

namespace {

// The row flip makes a cell's value base + 100 * row from the south + column, so a height names
// its source: 2001 is column 1 of the southern row in the mesh with base 2000.
std::unique_ptr<KvtHMesh> RenderTestMesh(int w, int h, int32_t base) {
  std::vector<std::vector<int32_t>> rows(h, std::vector<int32_t>(w));
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) rows[r][c] = base + 100 * (h - 1 - r) + c;
  return HMeshFromNorthRows(rows);
}

}  // namespace

TEST(HMeshRenderHelpers, RowBytesMatrixAndRectangles) {
  struct Case { int width, bits; uint32_t bytes; };
  // Rows are padded to whole 32-bit words: 101 pixels of 24 bits are 2424 bits, hence 76 words or
  // 304 bytes.
  for (const Case& c : {Case{100, 24, 300}, Case{101, 24, 304}, Case{1, 1, 4}, Case{33, 1, 8}}) {
    BITMAPINFOHEADER h{};
    h.biWidth = c.width;
    h.biBitCount = static_cast<WORD>(c.bits);
    EXPECT_EQ(DibHeaderRowBytes(&h), c.bytes) << c.width << "x" << c.bits;
  }
  double a[16], id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, out[16];
  for (int i = 0; i < 16; ++i) a[i] = i;
  Matrix4Multiply(out, a, id);
  EXPECT_EQ(std::vector<double>(out, out + 16), std::vector<double>(a, a + 16));
  Matrix4Multiply(out, a, a);
  EXPECT_EQ(out[0], 0 * 0 + 1 * 4 + 2 * 8 + 3 * 12);
  // Index 7 is row 1, column 3 in row-major order; the product of two different lines of the
  // matrix would expose a transposed result.
  EXPECT_EQ(out[7], 4 * 3 + 5 * 7 + 6 * 11 + 7 * 15);
  _FRECT r;
  EXPECT_EQ(FRectFromRect(&r, 1, 2, 3, 4), &r);
  EXPECT_EQ(r.y2, 4.0);
  KvtHMesh fresh;
  EXPECT_EQ(fresh.GetSortKey(), 0.0);
}

TEST(KvtHMeshSampleGrid, OneSampleInterpolationAndFlags) {
  auto m = HMeshFromNorthRows({{kHMeshNoData, 40, 50}, {10, 20, -30001}}, 1.0);
  double h[9] = {};
  uint8_t f[9] = {};
  m->SampleGrid(_LRECT(0, 0, 1, 1), 1, 1, h, f, 0);
  EXPECT_EQ(h[0], 40.0) << "one sample is the cell (x1, y1)";
  EXPECT_EQ(f[0], kHMeshFlagHeight);

  // Both ends of the rectangle are sampled, so three samples over columns 0 to 1 lie at 0, 0.5 and
  // 1.
  m->SampleGrid(_LRECT(0, 0, 1, 0), 3, 1, h, f, 0);
  EXPECT_EQ(h[0], 10.0);
  EXPECT_EQ(h[1], 15.0) << "halfway between two cells";
  EXPECT_EQ(h[2], 20.0);

  // Three by two samples over three by two cells hit each cell exactly. The -30001 cell keeps its
  // height although flagged, while the marker cell gives 0.
  m->SampleGrid(_LRECT(0, 0, 2, 1), 3, 2, h, f, 3);
  EXPECT_EQ(f[2], kHMeshFlagNoData) << "below -30000 m";
  EXPECT_EQ(h[2], -30001.0);
  EXPECT_EQ(f[3], kHMeshFlagNoData);
  EXPECT_EQ(h[3], 0.0);
  EXPECT_EQ(h[4], 40.0);

  auto holes = HMeshFromNorthRows({{kHMeshAbsent, 1}, {1, 1}});
  holes->SampleGrid(_LRECT(0, 0, 1, 1), 2, 2, h, f, 0);
  EXPECT_EQ(f[2], kHMeshFlagNone);
  // A rectangle reaching past the grid reads nothing outside it.
  holes->SampleGrid(_LRECT(1, 1, 5, 5), 2, 2, h, f, 0);
  // The samples lie at columns and rows 1 and 5, so the last one is cell (5, 5), outside the 2 x 2
  // grid.
  EXPECT_EQ(f[3], kHMeshFlagNone);
}

TEST(KvtHMeshRenderRows, BordersComeFromSameSizeNeighbours) {
  auto centre = RenderTestMesh(4, 3, 0), west = RenderTestMesh(4, 3, 1000), north = RenderTestMesh(4, 3, 2000);
  auto northWest = RenderTestMesh(4, 3, 3000), odd = RenderTestMesh(5, 3, 4000);
  const _LRECT all(0, 0, 3, 2);
  HMeshRenderBlock alone;
  // Six by five samples for a 4 x 3 mesh leave a one-sample border, so cell (c, r) lands at sample
  // (c + 1, r + 1).
  centre->RenderRows(6, 5, MeshNeighbours{}, all, &alone, 0, 0, 1, 1);
  EXPECT_EQ(alone.flags[0 * 6 + 0], 0);
  EXPECT_EQ(alone.flags[2 * 6 + 0], 0) << "no west neighbour: column 0 stays empty";
  EXPECT_EQ(alone.heights[1 * 6 + 1], 0.0);
  EXPECT_EQ(alone.heights[2 * 6 + 3], 102.0) << "interior samples are the cells";
  EXPECT_EQ(alone.flags[2 * 6 + 3], 1);

  MeshNeighbours around;
  // Slots run west to east, then south to north, with the centre at 4: west is 3, east 5,
  // north-west 6 and north 7. The slots hold plain pointers, so the meshes must outlive the call.
  around.mesh[3] = west.get();
  around.mesh[7] = north.get();
  around.mesh[6] = northWest.get();
  around.mesh[5] = odd.get();
  HMeshRenderBlock with;
  centre->RenderRows(6, 5, around, all, &with, 0, 0, 1, 1);
  EXPECT_EQ(with.heights[2 * 6 + 0], 1000 + 100 + 3.0) << "column 0 from the west neighbour's eastern cells";
  EXPECT_EQ(with.heights[4 * 6 + 2], 2000 + 1.0) << "the top row from the north neighbour's southern cells";
  EXPECT_EQ(with.heights[4 * 6 + 0], 3000 + 3.0) << "the corner from the north-west neighbour";
  EXPECT_EQ(with.flags[2 * 6 + 5], 0) << "a neighbour of another size is skipped";
  EXPECT_EQ(with.flags[0], 0) << "no south neighbour";
}

TEST(KvtHMeshRenderRows, SlopeFromTheSamplesEqualsGdaldem) {
  if (!ToolAvailable("gdaldem")) GTEST_SKIP() << "gdal-bin is not installed";
  const int w = 12, h = 10;
  const double cell = 10.0;
  std::vector<std::vector<int32_t>> rows(h, std::vector<int32_t>(w));
  std::string asc = "ncols 12\nnrows 10\nxllcorner 0\nyllcorner 0\ncellsize 10\n";
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      // Rounding to thousandths first lets the six decimals of the text carry each height exactly.
      rows[r][c] = static_cast<int32_t>(std::lround((0.3 * c * c + 2.0 * r + 5 * std::sin(c * 0.7 + r)) * 1000));
      asc += std::to_string(rows[r][c] / 1000.0) + (c + 1 < w ? " " : "\n");
    }
  }
  // The mesh is read from the same file GDAL reads.
  HMeshScratch dir;
  dir.Write("z.asc", asc);
  KvtHMesh fromFile;
  ASSERT_EQ(fromFile.Load(dir.WidePath("z.asc")), 1);
  HMeshRenderBlock block;
  fromFile.RenderRows(w + 2, h + 2, MeshNeighbours{}, _LRECT(0, 0, w - 1, h - 1), &block, 0, 0, 1, 1);
  bool ok = false;
  RunTool({"gdaldem", "slope", "-q", "-of", "AAIGrid", dir.Path("z.asc").string(), dir.Path("s.asc").string()}, "", ok);
  ASSERT_TRUE(ok);
  std::istringstream in(HMeshReadBytes(dir.Path("s.asc")));
  std::string line, data;
  while (std::getline(in, line))
    if (!line.empty() && !std::isalpha(static_cast<unsigned char>(line[0]))) data += line + "\n";
  std::vector<double> gdal;
  std::istringstream values(data);
  for (double v; values >> v;) gdal.push_back(v);
  ASSERT_EQ(gdal.size(), static_cast<size_t>(w * h));
  // The added 1 skips the empty border of the block.
  auto z = [&](int c, int southRow) { return block.heights[static_cast<size_t>(southRow + 1) * (w + 2) + c + 1]; };
  // The outermost cells are left out because their 3 x 3 window reaches beyond the grid.
  for (int r = 1; r < h - 1; ++r) {
    for (int c = 1; c < w - 1; ++c) {
      // Horn's weights 1, 2, 1 add up to 4 and the two sides are two cells apart, hence the
      // divisor 8 * cell.
      const double dx = ((z(c + 1, r + 1) + 2 * z(c + 1, r) + z(c + 1, r - 1)) -
                         (z(c - 1, r + 1) + 2 * z(c - 1, r) + z(c - 1, r - 1))) / (8 * cell);
      const double dy = ((z(c - 1, r + 1) + 2 * z(c, r + 1) + z(c + 1, r + 1)) -
                         (z(c - 1, r - 1) + 2 * z(c, r - 1) + z(c + 1, r - 1))) / (8 * cell);
      const double slope = std::atan(std::sqrt(dx * dx + dy * dy)) * 180 / M_PI;
      // gdaldem writes the north row first, so southern row r is its row h - 1 - r.
      EXPECT_NEAR(slope, gdal[static_cast<size_t>(h - 1 - r) * w + c], 1e-4) << c << "," << r;
    }
  }
}
