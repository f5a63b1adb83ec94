// The exchange readers judged by GDAL on the same files.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "HMeshTestKit.h"
#include "elev/KvtHMesh.h"
#include "tests/coord/ToolRunner.h"
#include "util/HxOpenFile.h"

namespace {

int HMeshLoad(KvtHMesh& mesh, const std::u16string& path) { return mesh.Load(path); }

// Writes the samples in either byte order, chosen by the flag: -2 (0xFFFE) becomes FF FE when big
// is set and FE FF when not. Splitting by shifts makes the bytes independent of the machine's own
// order, and the unsigned cast keeps a negative sample's sign out of the shift.
std::string HMeshBigEndian16(const std::vector<int16_t>& samples, bool big) {
  std::string bytes;
  for (int16_t s : samples) {
    const auto u = static_cast<uint16_t>(s);
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    bytes += big ? hi : lo;
    bytes += big ? lo : hi;
  }
  return bytes;
}

// GDAL gives the upper-left corner in gt[0] and gt[3] and the cell sizes in gt[1] and gt[5]. The
// latter is negative for a grid with north at the top, so adding gt[5] * height leads down to the
// southern edge y1.
void HMeshExpectExtent(const KvtHMesh& m, const HMeshGdalGrid& g, double tol) {
  EXPECT_NEAR(m.Extent().x1, g.gt[0], tol);
  EXPECT_NEAR(m.Extent().y2, g.gt[3], tol);
  EXPECT_NEAR(m.Extent().x2, g.gt[0] + g.gt[1] * g.width, tol);
  EXPECT_NEAR(m.Extent().y1, g.gt[3] + g.gt[5] * g.height, tol);
  EXPECT_EQ(m.GetWidth(), g.width);
  EXPECT_EQ(m.GetHeight(), g.height);
}

}  // namespace

TEST(KvtHMeshExchange, AsciiGridAgreesWithGdal) {
  HMeshScratch dir;
  const std::u16string path =
      dir.Write("a.asc",
                "ncols 5\nnrows 4\nxllcorner 100\nyllcorner 200\ncellsize 10\nNODATA_value -9999\n"
                "1 2 3 4 5\n6 7 8 9 10\n11 12.3456 -9999 14 15\n16 17 18 19 -2.5\n");
  KvtHMesh m;
  ASSERT_EQ(HMeshLoad(m, path), 1);
  EXPECT_EQ(m.GetHeightFactor(), 0.001);
  EXPECT_EQ(m.GetCoordType(), 1);
  EXPECT_EQ(m.GetTitle(), u"a");
  // Heights are kept in whole millimetres and rounded: 12.3456 m is 12345.6 units and becomes
  // 12346.
  EXPECT_EQ(HMeshNorthCell(m, 1, 2), 12346);
  EXPECT_EQ(HMeshNorthCell(m, 2, 2), kHMeshAbsent);
  EXPECT_EQ(HMeshNorthCell(m, 4, 3), -2500);
  EXPECT_EQ(m.GetMin(), -2500);
  // The checks above need no tool and have already run; only the comparison with GDAL is skipped.
  if (!HMeshHaveGdal()) GTEST_SKIP() << "gdal-bin is not installed";
  HMeshGdalGrid g;
  ASSERT_TRUE(HMeshGdalInfo(dir.Path("a.asc"), &g));
  HMeshExpectExtent(m, g, 1e-9);
  std::vector<std::pair<int, int>> pixels;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 5; ++c) pixels.emplace_back(c, r);
  const std::vector<double> v = HMeshGdalValues(dir.Path("a.asc"), pixels);
  ASSERT_EQ(v.size(), pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) {
    const int32_t cell = HMeshNorthCell(m, pixels[i].first, pixels[i].second);
    // GDAL returns the file's own NODATA value, which the mesh holds as an absent cell, so this
    // value can't be compared by scaling.
    if (v[i] == -9999)
      EXPECT_EQ(cell, kHMeshAbsent);
    else
      EXPECT_EQ(cell, std::lround(v[i] * 1000)) << i;
  }
}

TEST(KvtHMeshExchange, AsciiGridRefusals) {
  HMeshScratch dir;
  KvtHMesh m;
  // The file is complete and consistent; its three rows alone are the reason for the refusal.
  EXPECT_EQ(HMeshLoad(m, dir.Write("three.asc",
                                   "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\n"
                                   "1 2 3 4\n1 2 3 4\n1 2 3 4\n")),
            0);
  // The sizes multiply to 10^18 cells, far beyond 32 bits, so the check must not rest on a product
  // that wraps.
  EXPECT_EQ(HMeshLoad(m, dir.Write("huge.asc",
                                   "ncols 1000000000\nnrows 1000000000\nxllcorner 0\nyllcorner 0\n"
                                   "cellsize 1\n1 2 3\n")),
            0);
  EXPECT_EQ(HMeshLoad(m, dir.Write("big.asc", "ncols 20000\nnrows 10000\ncellsize 1\n1 2 3\n")), 0)
      << "more cells than the file holds";
  // A corner under another keyword ends the header there: the line is data.
  ASSERT_EQ(HMeshLoad(m, dir.Write("xcenter.asc", "ncols 4\nnrows 4\nxllcenter 5\n1 2 3 4\n5 6 7 8\n9 9 9 9\n")), 1);
  EXPECT_EQ(m.Extent().x1, 0.0);
  // The xllcenter line becomes the northern row, which makes "1 2 3 4" row 1 and its second value
  // 2000 mm. With no corner read, x1 stays 0.
  EXPECT_EQ(HMeshNorthCell(m, 1, 1), 2000);
}

TEST(KvtHMeshExchange, CsvSentinelsShortLinesAndSaveLoad) {
  HMeshScratch dir;
  KvtHMesh m;
  ASSERT_EQ(
      HMeshLoad(m, dir.Write("g.csv", "1,2,3,4,5,6,7\n-9999.5,-1111,\"3.5\",4,5\n1,1,1,1,1,1,1\n2,2,2,2,2,2,2\n")), 1);
  EXPECT_EQ(m.GetWidth(), 7);
  EXPECT_EQ(m.GetHeight(), 4);
  EXPECT_EQ(HMeshNorthCell(m, 0, 1), kHMeshNoData);
  EXPECT_EQ(HMeshNorthCell(m, 1, 1), kHMeshAbsent);
  EXPECT_EQ(HMeshNorthCell(m, 2, 1), 3500);
  EXPECT_EQ(HMeshNorthCell(m, 6, 1), 0) << "a short line leaves its last cells 0";
  EXPECT_EQ(HMeshNorthCell(m, 6, 0), 7000);
  EXPECT_EQ(HMeshLoad(m, dir.Write("small.csv", "1,2,3,4\n1,2,3,4\n1,2,3,4\n")), 0);

  // Holds both sentinels, a zero and a negative height, so that the loop below shows each of them
  // surviving the way through text.
  auto grid =
      HMeshFromNorthRows({{1234, -5, kHMeshNoData, 0}, {7, kHMeshAbsent, 9, 10}, {1, 2, 3, 4}, {5, 6, 7, 8}}, 0.001);
  ASSERT_EQ(grid->Save(dir.WidePath("out.csv")), 1);
  EXPECT_EQ(HMeshReadBytes(dir.Path("out.csv")).substr(0, 26), "1.234,-0.005,-9999,0.000\r\n");
  KvtHMesh back;
  ASSERT_EQ(HMeshLoad(back, dir.WidePath("out.csv")), 1);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(HMeshNorthCell(back, c, r), HMeshNorthCell(*grid, c, r)) << c << "," << r;
}

TEST(KvtHMeshExchange, BinaryFileSaveAndLoad) {
  HMeshScratch dir;
  auto grid = HMeshFromNorthRows({{1, 2}, {3, 4}});
  grid->SetTitle(u"kept");
  ASSERT_EQ(grid->Save(dir.WidePath("m.hmesh")), 1);
  KvtHMesh back;
  ASSERT_EQ(HMeshLoad(back, dir.WidePath("m.hmesh")), 1);
  EXPECT_EQ(back.GetTitle(), u"kept");
  EXPECT_EQ(HMeshNorthCell(back, 1, 0), 2);
  KvtHMesh empty;
  // A mesh without cells is refused, and the refusal must not leave an empty file behind.
  EXPECT_EQ(empty.Save(dir.WidePath("empty.hmesh")), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("empty.hmesh")));
}

TEST(KvtHMeshExchange, HgfSizesMetresAndGridSquare) {
  HMeshScratch dir;
  std::string text = "%ROWS 5\n%COLS 4\n%UNIT x\n";
  // Twenty values, five to a line. The fourth is -9998, read as absent, and the fifth -9999, read
  // as no data; the others equal their index, so the first value of the last row is 15, or 15000
  // mm.
  for (int i = 0; i < 20; ++i) text += std::to_string(i == 3 ? -9998 : i == 4 ? -9999 : i) + (i % 5 == 4 ? "\n" : " ");
  KvtHMesh m;
  ASSERT_EQ(HMeshLoad(m, dir.Write("5339.hgf", text)), 1);
  // The number after ROWS is the count of cells along a row, so 5 and 4 give a width of 5 and a
  // height of 4.
  EXPECT_EQ(m.GetWidth(), 5);
  EXPECT_EQ(m.GetHeight(), 4);
  EXPECT_EQ(m.GetHeightFactor(), 0.001);
  EXPECT_EQ(HMeshNorthCell(m, 2, 0), 2000);
  EXPECT_EQ(HMeshNorthCell(m, 3, 0), kHMeshAbsent);
  EXPECT_EQ(HMeshNorthCell(m, 4, 0), kHMeshNoData);
  EXPECT_EQ(HMeshNorthCell(m, 0, 3), 15000);
  EXPECT_EQ(m.GetCoordType(), 2);
  // The position comes from the grid square code in the file name: 53 / 1.5 = 35.333 degrees north
  // and 39 + 100 = 139 degrees east. Such a square is 40 minutes, or 2/3 of a degree, high.
  EXPECT_NEAR(m.Extent().x1, 139.0, 1e-9);
  EXPECT_NEAR(m.Extent().y1, 35.333333333333336, 1e-9);
  EXPECT_NEAR(m.Extent().y2 - m.Extent().y1, 2.0 / 3.0, 1e-12);
}

TEST(KvtHMeshExchange, SrtmNames) {
  struct Case {
    const char16_t* name;
    int ok;
    double x1, y1;
  };
  // The name gives the south-west corner of a one-degree tile, latitude first, and S and W make
  // the numbers negative. The order reversed, too many digits or a missing longitude are refused,
  // and the rectangle isn't looked at then.
  const Case cases[] = {
      {u"N35E139", 1, 139, 35},   {u"S05W078", 1, -78, -5}, {u"E139N35", 0, 0, 0},
      {u"N123456789E1", 0, 0, 0}, {u"N35", 0, 0, 0},
  };
  for (const Case& c : cases) {
    _FRECT r;
    EXPECT_EQ(KvtHMesh::ReadHgt(c.name, &r), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(r.x1, c.x1);
    EXPECT_EQ(r.y1, c.y1);
    EXPECT_EQ(r.x2, c.x1 + 1);
    EXPECT_EQ(r.y2, c.y1 + 1);
  }
}

TEST(KvtHMeshExchange, SrtmTileAgreesWithGdal) {
  HMeshScratch dir;
  const int n = 1201;
  std::vector<int16_t> samples(static_cast<size_t>(n) * n);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) samples[static_cast<size_t>(r) * n + c] = static_cast<int16_t>(r * 7 - c * 3 + 1);
  samples[5] = 0;
  samples[6] = -32768;
  const std::string bytes = HMeshBigEndian16(samples, true);
  ASSERT_EQ(bytes.size(), 2884802u);
  const std::u16string path = dir.Write("N35E139.hgt", bytes);
  KvtHMesh m;
  ASSERT_EQ(HMeshLoad(m, path), 1);
  EXPECT_EQ(m.GetWidth(), 1201);
  EXPECT_EQ(HMeshNorthCell(m, 0, 0), 1) << "the first file row is the northern row";
  EXPECT_EQ(HMeshNorthCell(m, 5, 0), kHMeshNoData);
  EXPECT_EQ(HMeshNorthCell(m, 6, 0), kHMeshNoData);
  // Cell counts rows from the south, so its row 0 is the last row of the file: 1200 * 7 + 1 =
  // 8401.
  EXPECT_EQ(m.Cell(0, 0), static_cast<int16_t>(1200 * 7 + 1));
  KvtHMesh truncated;
  // Two bytes less is one sample less; the size has to match exactly.
  EXPECT_EQ(HMeshLoad(truncated, dir.Write("N35E138.hgt", bytes.substr(0, bytes.size() - 2))), 0) << "a truncated tile";
  if (!HMeshHaveGdal()) GTEST_SKIP() << "gdal-bin is not installed";
  HMeshGdalGrid g;
  ASSERT_TRUE(HMeshGdalInfo(dir.Path("N35E139.hgt"), &g));
  HMeshExpectExtent(m, g, 1e-9);
  // The four corners and two inner points. None of them holds 0 or -32768, which the mesh turns
  // into no data, so the values can be compared directly.
  const std::vector<std::pair<int, int>> pixels = {{0, 0}, {1200, 0}, {0, 1200}, {1200, 1200}, {17, 933}, {600, 2}};
  const std::vector<double> v = HMeshGdalValues(dir.Path("N35E139.hgt"), pixels);
  ASSERT_EQ(v.size(), pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) EXPECT_EQ(HMeshNorthCell(m, pixels[i].first, pixels[i].second), v[i]) << i;
}

TEST(KvtHMeshExchange, DemWithEitherByteOrderAgreesWithGdal) {
  HMeshScratch dir;
  const int w = 6, h = 4;
  std::vector<int16_t> samples(w * h);
  // Sample 7 becomes 7 * 100 - 700 = 0, which is the second cell of the second row.
  for (int i = 0; i < w * h; ++i) samples[i] = static_cast<int16_t>(i * 100 - 700);
  for (const char* order : {"M", "I"}) {
    const std::string base = std::string("d") + order;
    dir.Write(base + ".dem", HMeshBigEndian16(samples, order[0] == 'M'));
    // ULXMAP and ULYMAP name the centre of the upper-left cell, so the edges lie half a cell
    // further out, at 139.0 and 36.0. Taking them for the corner would shift the extent by 0.005
    // degrees.
    dir.Write(
        base + ".HDR",
        std::string("BYTEORDER ") + order +
            "\nLAYOUT BIL\nPIXELTYPE SIGNEDINT\nNROWS 4\nNCOLS 6\nNBANDS 1\nNBITS 16\nULXMAP 139.005\nULYMAP 35.995\n"
            "XDIM 0.01\nYDIM 0.01\n");
    KvtHMesh m;
    ASSERT_EQ(HMeshLoad(m, dir.WidePath(base + ".dem")), 1) << order;
    EXPECT_EQ(HMeshNorthCell(m, 1, 0), -600);
    EXPECT_EQ(HMeshNorthCell(m, 1, 1), kHMeshNoData) << "a sample of 0 is no data";
    if (!HMeshHaveGdal()) continue;
    // GDAL looks for the header in lower case.
    std::filesystem::copy_file(dir.Path(base + ".HDR"), dir.Path(base + ".hdr"));
    HMeshGdalGrid g;
    ASSERT_TRUE(HMeshGdalInfo(dir.Path(base + ".dem"), &g)) << order;
    HMeshExpectExtent(m, g, 1e-9);
    std::vector<std::pair<int, int>> pixels;
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) pixels.emplace_back(c, r);
    const std::vector<double> v = HMeshGdalValues(dir.Path(base + ".dem"), pixels);
    ASSERT_EQ(v.size(), pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
      const int32_t cell = HMeshNorthCell(m, pixels[i].first, pixels[i].second);
      if (v[i] == 0)
        EXPECT_EQ(cell, kHMeshNoData);
      else
        EXPECT_EQ(cell, v[i]) << order << i;
    }
  }
}

TEST(KvtHMeshExchange, DemHeadersThatAreRefused) {
  HMeshScratch dir;
  const std::string good = "NROWS 4\nNCOLS 6\nNBANDS 1\nNBITS 16\nULXMAP 0\nULYMAP 0\nXDIM 1\n";
  struct Case {
    const char* name;
    std::string header;
    int dataBytes;
  };
  // A complete file has 6 * 4 * 2 = 48 bytes. The first header lacks YDIM, the second gives NBITS
  // again as 8 after the 16, the third is sound but has 40 bytes of data, and the last asks for 4
  // * 10^18 cells.
  const Case cases[] = {
      {"noydim", good, 48},
      {"eightbit", good + "YDIM 1\nNBITS 8\n", 48},
      {"truncated", good + "YDIM 1\n", 40},
      {"huge", "NROWS 2000000000\nNCOLS 2000000000\nNBANDS 1\nNBITS 16\nULXMAP 0\nULYMAP 0\nXDIM 1\nYDIM 1\n", 48},
  };
  for (const Case& c : cases) {
    dir.Write(std::string(c.name) + ".HDR", c.header);
    KvtHMesh m;
    EXPECT_EQ(HMeshLoad(m, dir.Write(std::string(c.name) + ".dem", std::string(c.dataBytes, '\1'))), 0) << c.name;
  }
}
