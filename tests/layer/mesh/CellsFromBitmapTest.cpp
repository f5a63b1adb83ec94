#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/mesh/CellsFromBitmap.h"
#include "layer/mesh/MeshGrid.h"

namespace {

// A packed bitmap: the 40-byte header, no palette, rows bottom first; pixel
// (x, row d) holds bytes 16 d + 4 x + k for k = 0..bytes per pixel - 1.
std::vector<BYTE> Bitmap(int width, int height, int bits) {
  const long long row = DibRowBytes(static_cast<long long>(bits) * width);
  std::vector<BYTE> b(40 + static_cast<size_t>(row * height), 0);
  auto put32 = [&](int at, uint32_t v) { std::memcpy(&b[static_cast<size_t>(at)], &v, 4); };
  put32(0, 40);
  put32(4, static_cast<uint32_t>(width));
  put32(8, static_cast<uint32_t>(height));
  b[12] = 1;
  b[14] = static_cast<BYTE>(bits);
  for (int d = 0; d < height; ++d)
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < bits / 8; ++k) b[static_cast<size_t>(40 + row * d + x * bits / 8 + k)] = static_cast<BYTE>(16 * d + 4 * x + k);
  return b;
}


}  // namespace

TEST(LayerCellsFromBitmap, ThreeByTwoTwentyFourBits) {
  KvtLayer layer;
  const std::vector<BYTE> dib = Bitmap(3, 2, 24);
  ASSERT_EQ(CellsFromBitmap(layer, dib.data(), dib.size()), 6);
  KvtDb* t = layer.GetDb(KIND_MESH);
  ASSERT_EQ(t->GetFieldCount(), 3);
  EXPECT_EQ(std::u16string(t->GetFieldName(0)), u"Band1");
  EXPECT_EQ(std::u16string(t->GetFieldName(2)), u"Band3");
  EXPECT_EQ(layer.GetMeshColumns(), 3);
  EXPECT_EQ(layer.GetMeshRows(), 2);
  // Cell 1: the top row's first pixel, at column 0, row 1.
  EXPECT_EQ(layer.GetMeshCell(1)->column, 0);
  EXPECT_EQ(layer.GetMeshCell(1)->row, 1);
  EXPECT_EQ(t->GetInt(0, 1), 16);
  EXPECT_EQ(t->GetInt(2, 1), 18);
  EXPECT_EQ(layer.GetMeshCell(6)->row, 0);
  EXPECT_EQ(t->GetInt(1, 6), 4 * 2 + 1);
}

TEST(LayerCellsFromBitmap, RefusedBitmapsChangeNothing) {
  KvtLayer layer;
  const std::vector<BYTE> good = Bitmap(2, 2, 8);
  ASSERT_EQ(CellsFromBitmap(layer, good.data(), good.size()), 4);
  struct Case {
    const char* name;
    std::vector<BYTE> dib;
  } cases[] = {
      {"1 bit", Bitmap(8, 2, 1)},
      {"4 bits", Bitmap(8, 2, 4)},
      {"short", std::vector<BYTE>(good.begin(), good.end() - 1)},
      {"head only", std::vector<BYTE>(good.begin(), good.begin() + 40)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CellsFromBitmap(layer, c.dib.data(), c.dib.size()), 0) << c.name;
    EXPECT_EQ(layer.GetTableCount(KIND_MESH), 4) << c.name;
  }
  std::vector<BYTE> huge = Bitmap(1, 1, 8);
  const uint32_t side = 100000;  // 10^10 pixels: refused before any room is asked for
  std::memcpy(&huge[4], &side, 4);
  std::memcpy(&huge[8], &side, 4);
  EXPECT_EQ(CellsFromBitmap(layer, huge.data(), huge.size()), 0);
  EXPECT_EQ(DibRowBytes(24 * 3), 12);
  EXPECT_EQ(DibRowBytes(1), 4);
}

TEST(LayerCellsFromBitmap, SelectionsByPolygonAndEllipse) {
  KvtLayer layer;
  const std::vector<BYTE> dib = Bitmap(4, 4, 8);
  ASSERT_EQ(CellsFromBitmap(layer, dib.data(), dib.size()), 16);
  layer.SetBounds(_FRECT(-20, 0, -16, 4));  // cells of 1 x 1, centres at x -19.5 .. -16.5
  HxArray<_FPOINT> square;
  for (const _FPOINT& p : {_FPOINT(-20, 0), _FPOINT(-20, 2), _FPOINT(-18.5, 2), _FPOINT(-18.5, 0), _FPOINT(-20, 0)})
    square.Add(p);
  HxArray<int> in;
  // The centres at x -18.5 lie on the square's edge and count as inside.
  EXPECT_EQ(SelectCellsInPolygon(layer, square, 1, in), 4);
  HxArray<int> out;
  EXPECT_EQ(SelectCellsInPolygon(layer, square, 0, out), 0);  // nothing outside within the square's box
  HxArray<int> ellipse;
  // The ellipse inscribed in x -20..-16, y 0..4 is centred at (-18, 2): all
  // cells but the four corners.
  EXPECT_EQ(SelectCellsInEllipse(layer, _FRECT(-20, 0, -16, 4), 1, ellipse), 12);
  HxArray<int> corners;
  EXPECT_EQ(SelectCellsInEllipse(layer, _FRECT(-20, 0, -16, 4), 0, corners), 4);
}

TEST(LayerCellsFromBitmap, DepthsPaletteAndTheFieldsOfAnEarlierBitmap) {
  KvtLayer layer;
  const std::vector<BYTE> wide = Bitmap(2, 1, 32);
  ASSERT_EQ(CellsFromBitmap(layer, wide.data(), wide.size()), 2);
  KvtDb* t = layer.GetDb(KIND_MESH);
  ASSERT_EQ(t->GetFieldCount(), 4);
  EXPECT_EQ(std::u16string(t->GetFieldName(3)), u"Band4");
  EXPECT_EQ(t->GetInt(0, 2), 4);  // the first byte in memory (blue) is Band1
  EXPECT_EQ(t->GetInt(3, 2), 7);
  EXPECT_TRUE(layer.IsModified());
  // Words: 16 bits one band, 48 three and 64 four, little-endian.
  const std::vector<BYTE> w16 = Bitmap(2, 1, 16);
  ASSERT_EQ(CellsFromBitmap(layer, w16.data(), w16.size()), 2);
  ASSERT_EQ(t->GetFieldCount(), 1);  // the earlier bitmap's fields are gone
  EXPECT_EQ(t->GetInt(0, 2), 4 | (5 << 8));
  const std::vector<BYTE> w48 = Bitmap(1, 1, 48);
  ASSERT_EQ(CellsFromBitmap(layer, w48.data(), w48.size()), 1);
  ASSERT_EQ(t->GetFieldCount(), 3);
  EXPECT_EQ(t->GetInt(2, 1), 4 | (5 << 8));
  std::vector<BYTE> w64 = Bitmap(1, 1, 64);
  w64[40 + 7] = 0xFF;  // the fourth word 0xFF06: unsigned, as an int
  ASSERT_EQ(CellsFromBitmap(layer, w64.data(), w64.size()), 1);
  ASSERT_EQ(t->GetFieldCount(), 4);
  EXPECT_EQ(t->GetInt(3, 1), 0xFF06);
  EXPECT_EQ(layer.GetMeshColumns(), 1);
  EXPECT_EQ(layer.GetTableCount(KIND_MESH), 1);
  // biClrUsed palette entries of 4 bytes come before the rows.
  std::vector<BYTE> pal = Bitmap(1, 1, 8);
  const uint32_t two = 2;
  std::memcpy(&pal[32], &two, 4);
  pal.insert(pal.begin() + 40, 8, BYTE(0xEE));
  pal[48] = 99;
  ASSERT_EQ(CellsFromBitmap(layer, pal.data(), pal.size()), 1);
  EXPECT_EQ(t->GetInt(0, 1), 99);
  std::vector<BYTE> head = Bitmap(1, 1, 8);
  head[0] = 12;  // an older header size
  EXPECT_EQ(CellsFromBitmap(layer, head.data(), head.size()), 0);
  std::vector<BYTE> none = Bitmap(1, 1, 8);
  std::memset(&none[4], 0, 4);  // width 0
  EXPECT_EQ(CellsFromBitmap(layer, none.data(), none.size()), 0);
  EXPECT_EQ(layer.GetTableCount(KIND_MESH), 1);
}

TEST(LayerCellsFromBitmap, SelectionsAppendSkipDeletedCellsAndStayInTheBox) {
  KvtLayer layer;
  const std::vector<BYTE> dib = Bitmap(4, 4, 8);
  ASSERT_EQ(CellsFromBitmap(layer, dib.data(), dib.size()), 16);
  layer.SetBounds(_FRECT(0, 0, 4, 4));  // centres at 0.5 .. 3.5
  // A triangle over x 0..3, y 0..3 below the diagonal y = x: centres above
  // it lie in its box but outside it.
  HxArray<_FPOINT> triangle;
  for (const _FPOINT& p : {_FPOINT(0, 0), _FPOINT(3, 0), _FPOINT(3, 3), _FPOINT(0, 0)}) triangle.Add(p);
  HxArray<int> in;
  in.Add(-7);  // appended to
  const int inside = SelectCellsInPolygon(layer, triangle, 1, in);
  EXPECT_EQ(inside, 1 + 6);  // (0.5,0.5) (1.5,0.5) (2.5,0.5) (1.5,1.5) (2.5,1.5) (2.5,2.5), diagonal ones on the edge
  EXPECT_EQ(in[0], -7);
  HxArray<int> out;
  // Outside, within the box x, y 0..3 only: the three centres above the
  // diagonal; the seven cells beyond the box are never chosen.
  EXPECT_EQ(SelectCellsInPolygon(layer, triangle, 0, out), 3);
  for (int i = 0; i < out.GetSize(); ++i) {
    _FPOINT c;
    ASSERT_TRUE(GetCellCentre(layer, *layer.GetMeshCell(out[i]), c));
    EXPECT_GT(c.y, c.x);
    EXPECT_LT(c.y, 3);
  }
  HxArray<int> ex;
  EXPECT_EQ(SelectCellsInPolygonEx(layer, triangle, 0, ex, 12345), 3);
  // A deleted cell (column -1) is never chosen.
  ASSERT_EQ(LayerMeshSteps::DeleteCell(layer, out[0]), 1);
  HxArray<int> after;
  EXPECT_EQ(SelectCellsInPolygon(layer, triangle, 0, after), 2);
  HxArray<int> ring, all;
  EXPECT_EQ(SelectCellsInEllipse(layer, _FRECT(0, 0, 4, 4), 1, all), 11);  // 12 less the deleted one
  EXPECT_EQ(SelectCellsInEllipse(layer, _FRECT(0, 0, 2, 2), 0, ring), 0);  // the four centres of the box lie inside
}
