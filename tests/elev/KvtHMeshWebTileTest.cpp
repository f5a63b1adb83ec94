// Web elevation tiles: text and image forms, and rows resampled from Mercator
// spacing to even latitude steps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "elev/KvtHMeshWebTile.h"
#include "image/KvtImage.h"
#include "util/HxMemFile.h"

namespace {

std::string WebTileText(const std::string& firstLine, const std::string& rest) {
  std::string text = firstLine + "\n";
  for (int j = 1; j < 256; ++j) text += rest + "\n";
  return text;
}

std::string WebTileRow(const std::string& value) {
  std::string line;
  for (int k = 0; k < 256; ++k) line += (k ? "," : "") + value;
  return line;
}

int WebTileRead(KvtHMesh& mesh, const std::string& text, int flags, int zoom = 14, int tileY = 6451) {
  HxMemFile file(reinterpret_cast<BYTE*>(const_cast<char*>(text.data())), static_cast<unsigned>(text.size()), 0, FALSE);
  const _FRECT extent(139.74609375, 35.67514743608467, 139.7680664062, 35.69299463209881);
  return ReadWebTextTile(&mesh, &file, &extent, flags, zoom, tileY);
}

}  // namespace

TEST(WebTiles, TextValuesAndShortLines) {
  // -2684354.55 m rounds to the absent marker's bits: it reads as no data.
  std::string first = "-0.5,12.345,e,x,-2684354.55";
  for (int k = 5; k < 256; ++k) first += ",1";
  KvtGsiMesh10Web m;
  ASSERT_EQ(WebTileRead(m, WebTileText(first, WebTileRow("2")), 0x1000), 1);
  EXPECT_EQ(m.GetWidth(), 256);
  EXPECT_EQ(m.GetProjection(), 1) << "rows kept in Mercator spacing";
  EXPECT_EQ(m.Cell(0, 255), -50);
  EXPECT_EQ(m.Cell(1, 255), 1235);
  EXPECT_EQ(m.Cell(2, 255), kHMeshNoData);
  EXPECT_EQ(m.Cell(3, 255), kHMeshAbsent);
  EXPECT_EQ(m.Cell(4, 255), kHMeshNoData);
  EXPECT_EQ(m.Cell(0, 0), 200);
  // A short line: its missing cells absent, the result 0.
  KvtGsiMesh10Web s;
  EXPECT_EQ(WebTileRead(s, WebTileText("1,2,3", WebTileRow("2")), 0x1000), 0);
  EXPECT_EQ(s.Cell(2, 255), 300);
  EXPECT_EQ(s.Cell(3, 255), kHMeshAbsent);
  EXPECT_EQ(s.Cell(3, 254), 200);
  // Transposed: line 0 is column 0 from the top.
  KvtGsiMesh10Web t;
  ASSERT_EQ(WebTileRead(t, WebTileText(first, WebTileRow("2")), 0x1001), 1);
  EXPECT_EQ(t.Cell(0, 254), 1235);
  EXPECT_EQ(t.Cell(1, 255), 200);
}

TEST(WebTiles, ResampledRowsFollowLatitude) {
  // Row j from the north holds j: after resampling the heights still fall
  // from north to south, the southern output row near the southern source row.
  std::string text;
  for (int j = 0; j < 256; ++j) text += WebTileRow(std::to_string(j)) + "\n";
  KvtGsiMesh10Web m;
  ASSERT_EQ(WebTileRead(m, text, 0), 1);
  EXPECT_EQ(m.GetProjection(), 0);
  for (int r = 1; r < 256; ++r) ASSERT_LE(m.Cell(0, r), m.Cell(0, r - 1)) << r;
  EXPECT_NEAR(m.Cell(0, 0), 25500, 100);
  EXPECT_NEAR(m.Cell(0, 255), 0, 100);
  EXPECT_NEAR(m.Cell(0, 128), 12750, 150);
  // Next to an absent cell the nearer source row is taken instead of a blend.
  std::string gap;
  for (int j = 0; j < 256; ++j) gap += WebTileRow(j == 100 ? "x" : "5") + "\n";
  KvtGsiMesh10Web g;
  ASSERT_EQ(WebTileRead(g, gap, 0), 1);
  int absent = 0;
  for (int r = 0; r < 256; ++r) {
    const int32_t v = g.Cell(7, r);
    EXPECT_TRUE(v == 500 || v == kHMeshAbsent) << r;
    absent += v == kHMeshAbsent;
  }
  EXPECT_GE(absent, 1);
  EXPECT_LE(absent, 2);
}

TEST(WebTiles, ImagePixels) {
  KvtImage image;
  ASSERT_EQ(KvtImage::Create(&image, 3, 2, 24, 0, nullptr, 0), 1);
  image.SetCoordType(2);
  image.SetBounds(_FRECT(139, 35, 140, 36));
  BYTE* px = KvtImage::GetBits(&image);
  const size_t stride = static_cast<size_t>(KvtImage::GetRowBytes(&image));
  auto put = [&](int x, int topRow, uint32_t v) {
    BYTE* p = px + stride * (1 - topRow) + 3 * x;
    p[0] = static_cast<BYTE>(v), p[1] = static_cast<BYTE>(v >> 8), p[2] = static_cast<BYTE>(v >> 16);
  };
  put(0, 0, 0xFFFFFF);
  put(1, 0, 0x800000);
  put(2, 0, 0x7FFFFF);
  put(0, 1, 1234);
  KvtHMesh m;
  ASSERT_EQ(ReadWebImageTile(&m, &image, 0.01, 0x1000, 0, 0), 1);
  EXPECT_EQ(m.Cell(0, 1), -1);
  EXPECT_EQ(m.Cell(1, 1), kHMeshAbsent);
  EXPECT_EQ(m.Cell(2, 1), 8388607);
  EXPECT_EQ(m.Cell(0, 0), 1234);
  EXPECT_EQ(m.GetHeightFactor(), 0.01);
  EXPECT_EQ(m.GetCoordType(), 2);
  EXPECT_NEAR(m.Extent().y2, 36, 1e-9);
}
