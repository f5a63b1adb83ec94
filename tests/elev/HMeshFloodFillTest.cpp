// The seed fill: the base fill over packed DIBs against a plain
// 4-neighbour flood, and the fill over meshes with levels, markers, barrier
// lines, radius and several meshes.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "coord/CoordInfo.h"
#include "elev/HMeshFloodFill.h"
#include "elev/HxFloodFill.h"
#include "elev/KvtHMesh.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "tests/elev/HMeshMgrTestKit.h"
#include "tests/elev/HMeshTestKit.h"

namespace {

// A zeroed bottom-up packed DIB with a palette of the two colours (0x00RRGGBB).
std::vector<uint8_t> FloodBlankDib(int w, int h, int bitCount, uint32_t colour0, uint32_t colour1) {
  const int stride = (w * bitCount + 31) / 32 * 4;
  std::vector<uint8_t> bytes(sizeof(BITMAPINFOHEADER) + 2 * 4 + static_cast<size_t>(stride) * h, 0);
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(bytes.data());
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = w;
  header->biHeight = h;
  header->biPlanes = 1;
  header->biBitCount = static_cast<WORD>(bitCount);
  header->biClrUsed = 2;
  auto* pal = reinterpret_cast<RGBQUAD*>(header + 1);
  for (int i = 0; i < 2; ++i) {
    const uint32_t c = i ? colour1 : colour0;
    pal[i] = RGBQUAD{static_cast<BYTE>(c), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c >> 16), 0};
  }
  return bytes;
}

// An 8-bit packed DIB of the rows ('#' pixel 1, black, else 0), first string on top.
std::vector<uint8_t> FloodDib(const std::vector<std::string>& rows) {
  const int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
  const int stride = (w + 3) / 4 * 4;
  std::vector<uint8_t> bytes = FloodBlankDib(w, h, 8, 0xFFFFFF, 0x000000);
  uint8_t* bits = bytes.data() + sizeof(BITMAPINFOHEADER) + 8;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bits[static_cast<size_t>(h - 1 - y) * stride + x] = rows[y][x] == '#';
  return bytes;
}

// Pixels of a 4-neighbour flood from the seed (taken as open) over the rows.
std::vector<std::string> FloodOracle(std::vector<std::string> rows, int sx, int sy) {
  const int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
  std::deque<std::pair<int, int>> todo{{sx, sy}};
  rows[sy][sx] = 'o';
  while (!todo.empty()) {
    auto [x, y] = todo.front();
    todo.pop_front();
    const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& s : d) {
      const int nx = x + s[0], ny = y + s[1];
      if (nx < 0 || ny < 0 || nx >= w || ny >= h || rows[ny][nx] != '.') continue;
      rows[ny][nx] = 'o';
      todo.emplace_back(nx, ny);
    }
  }
  for (auto& r : rows)
    for (char& c : r) c = c == 'o' ? 'X' : '.';
  return rows;
}

// The target (8-bit DIB) as rows: 'X' where the fill wrote 1.
std::vector<std::string> FloodTargetRows(const std::vector<uint8_t>& dib, int w, int h) {
  const int stride = (w + 3) / 4 * 4;
  const uint8_t* bits = dib.data() + sizeof(BITMAPINFOHEADER) + 8;
  std::vector<std::string> rows(h, std::string(w, '.'));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (bits[static_cast<size_t>(h - 1 - y) * stride + x] == 1) rows[y][x] = 'X';
  return rows;
}

struct BaseFill {
  std::vector<uint8_t> target;
  int count = 0;
  RECT bounds{};
};

BaseFill RunBaseFill(const std::vector<std::string>& rows, int sx, int sy, int stackSize, int flags = 1) {
  const int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
  std::vector<uint8_t> source = FloodDib(rows);
  BaseFill out;
  out.target = FloodDib(std::vector<std::string>(h, std::string(w, '.')));
  HxFloodFill fill;
  fill.SetStackSize(stackSize);
  fill.SetSource(reinterpret_cast<BITMAPINFOHEADER*>(source.data()), 0x000000);  // black: palette index 1
  fill.SetTarget(reinterpret_cast<BITMAPINFOHEADER*>(out.target.data()), 0x000000, 0, 0);
  out.count = fill.Fill(sx, sy, RECT{0, 0, w - 1, h - 1}, &out.bounds, flags);
  return out;
}

int CountX(const std::vector<std::string>& rows) {
  int n = 0;
  for (const auto& r : rows)
    for (char c : r) n += c == 'X';
  return n;
}

}  // namespace

// ---- the base fill ----------------------------------------------------------------

struct BaseFillCase {
  const char* name;
  std::vector<std::string> rows;
  int x, y;
};

TEST(HxFloodFill, FillsLikeAFourNeighbourFlood) {
  const std::vector<BaseFillCase> cases = {
      {"open", {".....", ".....", "....."}, 2, 1},
      {"wall splits", {"..#..", "..#..", "..#.."}, 0, 0},
      {"ring around an island", {".......", ".###...", ".#.#.#.", ".###.#.", ".....#."}, 0, 0},
      {"spiral", {"........", ".######.", ".#....#.", ".#.##.#.", ".#..#.#.", ".####.#.", "......#."}, 2, 2},
      {"top-left run next to the seed row", {"...#....", "........", "########"}, 5, 1},
      {"u-turns both ways", {"#.#.#.#", "#.#.#.#", ".......", "#.#.#.#", "#.#.#.#"}, 1, 0},
  };
  for (const auto& c : cases) {
    const BaseFill got = RunBaseFill(c.rows, c.x, c.y, 1024);
    const auto expected = FloodOracle(c.rows, c.x, c.y);
    const int w = static_cast<int>(c.rows[0].size()), h = static_cast<int>(c.rows.size());
    EXPECT_EQ(FloodTargetRows(got.target, w, h), expected) << c.name;
    EXPECT_EQ(got.count, CountX(expected)) << c.name;
  }
}

TEST(HxFloodFill, SeedOnABorderPixelFillsTheSpanThroughIt) {
  const BaseFill got = RunBaseFill({"##.#.##", "#######"}, 3, 0, 1024);
  EXPECT_EQ(got.count, 3);
  EXPECT_EQ(FloodTargetRows(got.target, 7, 2), (std::vector<std::string>{"..XXX..", "......."}));
  EXPECT_EQ(got.bounds.left, 2);
  EXPECT_EQ(got.bounds.right, 4);
}

TEST(HxFloodFill, RandomRastersAgreeWithTheFloodEvenWithATinyStack) {
  std::mt19937 random(7);
  for (int round = 0; round < 60; ++round) {
    const int w = 5 + round % 17, h = 4 + round % 13;
    std::vector<std::string> rows(h, std::string(w, '.'));
    for (auto& r : rows)
      for (char& c : r) c = random() % 100 < 35 ? '#' : '.';
    const int sx = random() % w, sy = random() % h;
    rows[sy][sx] = '.';
    const auto expected = FloodOracle(rows, sx, sy);
    for (int stack : {1, 1024}) {
      const BaseFill got = RunBaseFill(rows, sx, sy, stack);
      ASSERT_EQ(FloodTargetRows(got.target, w, h), expected) << "round " << round << " stack " << stack;
      ASSERT_EQ(got.count, CountX(expected));
    }
  }
}

TEST(HxFloodFill, AFillNeedingMoreSeedsThanTheStackSizeStillFillsCompletely) {
  // A comb: the open top row hands 200 teeth a seed each at once.
  std::vector<std::string> rows(6, std::string(400, '.'));
  for (int y = 1; y < 6; ++y)
    for (int x = 1; x < 400; x += 2) rows[y][x] = '#';
  const auto expected = FloodOracle(rows, 0, 0);
  const BaseFill got = RunBaseFill(rows, 0, 0, 16);
  EXPECT_EQ(got.count, CountX(expected));
  EXPECT_EQ(FloodTargetRows(got.target, 400, 6), expected);
}

TEST(HxFloodFill, StopFlagEndsTheFillAtTheSpanTouchingTheClipEdge) {
  // The seed's own span lies inside; the next rows reach the edge.
  const std::vector<std::string> rows = {".......", ".#...#.", ".#...#.", "#######"};
  const BaseFill got = RunBaseFill(rows, 3, 1, 1024, 2);
  EXPECT_EQ(got.count, 3);  // the touching span is not counted
  EXPECT_TRUE(got.bounds.left <= 0 || got.bounds.top <= 0 || got.bounds.right >= 6 || got.bounds.bottom >= 3);
  const BaseFill enclosed = RunBaseFill({"#######", "#.....#", "#..#..#", "#######"}, 2, 1, 1024, 2);
  EXPECT_EQ(enclosed.count, 9);
}

TEST(HxFloodFill, PixelDepthsReadAndWriteTheirLayout) {
  // 1-bit source: a border column of ones at x = 2 (the most significant bit is the leftmost pixel).
  std::vector<uint8_t> dib = FloodBlankDib(6, 2, 1, 0x000000, 0xFFFFFF);
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
  uint8_t* bits = dib.data() + sizeof(BITMAPINFOHEADER) + 8;
  bits[0] = bits[4] = 0x20;
  HxFloodFill fill;
  fill.SetSource(header, 0xFFFFFF);  // white is palette index 1
  EXPECT_EQ(fill.GetPixel(2, 0), 1);
  EXPECT_EQ(fill.GetPixel(1, 1), 0);
  EXPECT_EQ(fill.GetPixel(6, 0), -1);
  EXPECT_EQ(fill.IsBorder(2, 1, 1), 1);
  RECT bounds{};
  EXPECT_EQ(fill.Fill(0, 0, RECT{0, 0, 5, 1}, &bounds, 0), 4);
  EXPECT_EQ(fill.Fill(4, 1, RECT{0, 0, 5, 1}, &bounds, 0), 6);
  // Clip rectangles beyond the working memory, or not holding the seed, fill nothing.
  EXPECT_EQ(fill.Fill(0, 0, RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, &bounds, 0), 0);
  EXPECT_EQ(fill.Fill(9, 0, RECT{0, 0, 5, 1}, &bounds, 0), 0);
}

// ---- the fill over meshes ---------------------------------------------------------

namespace {

// Cells from characters, north row first: digits are heights, 'A' absent, 'N' no data.
std::unique_ptr<KvtHMesh> FloodMesh(const std::vector<std::string>& rows) {
  std::vector<std::vector<int32_t>> values;
  for (const auto& r : rows) {
    values.emplace_back();
    for (char c : r) values.back().push_back(c == 'A' ? kHMeshAbsent : c == 'N' ? kHMeshNoData : c - '0');
  }
  return HMeshFromNorthRows(values);
}

// The mask as rows from the north: 'X' the cells of the area.
std::vector<std::string> FloodMaskRows(KvtImage* mask, int w, int h) {
  std::vector<std::string> rows(h, std::string(w, '.'));
  const uint8_t* bits = KvtImage::GetBits(mask);
  const int stride = KvtImage::GetRowBytes(mask);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      if (!((bits[static_cast<size_t>(r) * stride + c / 8] >> (7 - c % 8)) & 1)) rows[h - 1 - r][c] = 'X';
  return rows;
}

struct MeshFillCase {
  const char* name;
  std::vector<std::string> cells;
  int level;
  int pass;
  std::vector<std::vector<_FPOINT>> barriers;  // map points (cells are 1 x 1 from (0, 0))
  _FPOINT seed;
  std::vector<std::string> expected;  // empty: no mask
};

}  // namespace

TEST(HMeshFloodFill, RegionMasksOfSmallGrids) {
  const std::vector<MeshFillCase> cases = {
      {"a cell at the level lets water through, one above blocks", {"1111", "1561", "1111"}, 5, 0, {},
       _FPOINT(0.5, 0.5), {"XXXX", "XX.X", "XXXX"}},
      {"ridge", {"1911", "1911", "1911"}, 5, 0, {}, _FPOINT(0.5, 1.5), {"X...", "X...", "X..."}},
      {"markers block", {"1A1", "1N1", "1A1"}, 5, 0, {}, _FPOINT(0.5, 0.5), {"X..", "X..", "X.."}},
      {"no data let through", {"1A1", "1N1", "1A1"}, 5, 1, {}, _FPOINT(0.5, 0.5), {"X.X", "XXX", "X.X"}},
      {"absent let through", {"1A1", "1N1", "1A1"}, 5, 2, {}, _FPOINT(0.5, 0.5), {"XXX", "X.X", "XXX"}},
      {"barrier across the whole grid", {"111111", "111111", "111111"}, 5, 0,
       {{_FPOINT(3.2, 0.1), _FPOINT(3.2, 3.0)}}, _FPOINT(0.5, 0.5), {"XXX...", "XXX...", "XXX..."}},
      // The line's last pixel is not drawn, so water passes north of it.
      {"barrier ending short", {"111111", "111111", "111111"}, 5, 0,
       {{_FPOINT(3.2, 0.1), _FPOINT(3.2, 2.5)}}, _FPOINT(0.5, 0.5), {"XXXXXX", "XXX.XX", "XXX.XX"}},
      {"seed left of the grid by less than a cell", {"11", "11"}, 5, 0, {}, _FPOINT(-0.5, 0.5), {"XX", "XX"}},
      {"seed a cell and more outside", {"11", "11"}, 5, 0, {}, _FPOINT(-1.5, 0.5), {}},
      {"seed on a high cell fills the span through it", {"999", "191", "999"}, 5, 0, {}, _FPOINT(1.5, 1.5),
       {"...", "XXX", "..."}},
  };
  for (const auto& c : cases) {
    auto mesh = FloodMesh(c.cells);
    const int w = mesh->GetWidth(), h = mesh->GetHeight();
    _HMeshFloodFill fill;
    ASSERT_EQ(fill.SetMesh(mesh.get()), 1);
    fill.SetPassFlags(c.pass);
    KvtLayer layer;
    for (const auto& line : c.barriers) {
      const int id = layer.AddArc(line.data(), static_cast<int>(line.size()), 0);
      ASSERT_GT(id, 0);
      layer.GetArc(id)->Flag |= 1;
    }
    // An unselected arc is no barrier.
    const std::vector<_FPOINT> loose = {_FPOINT(0.5, 0.5), _FPOINT(0.5, 2.5)};
    layer.AddArc(loose.data(), 2, 0);
    EXPECT_EQ(fill.AddBarriers(&layer), static_cast<int>(c.barriers.size())) << c.name;
    std::unique_ptr<KvtImage> mask(fill.MakeRegionMask(&c.seed, c.level));
    if (c.expected.empty()) {
      EXPECT_EQ(mask, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(mask, nullptr) << c.name;
    EXPECT_EQ(mask->GetBitCount(), 1);
    EXPECT_EQ(FloodMaskRows(mask.get(), w, h), c.expected) << c.name;
  }
}

TEST(HMeshFloodFill, AreaNeedingMoreThanTheFixedStackFillsCompletely) {
  // 125,000 runs open to the southern row at once: more seeds than 100,000.
  const int w = 250000;
  std::vector<int32_t> south(w, 1), north(w, 1);
  for (int x = 1; x < w; x += 2) north[x] = 9;
  auto mesh = HMeshFromNorthRows({north, south});
  _HMeshFloodFill fill;
  ASSERT_EQ(fill.SetMesh(mesh.get()), 1);
  const _FPOINT seed(0.5, 0.5);
  std::unique_ptr<KvtImage> mask(fill.MakeRegionMask(&seed, 5));
  ASSERT_NE(mask, nullptr);
  const uint8_t* bits = KvtImage::GetBits(mask.get());
  const int stride = KvtImage::GetRowBytes(mask.get());
  int64_t area = 0;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < w; ++c) area += !((bits[static_cast<size_t>(r) * stride + c / 8] >> (7 - c % 8)) & 1);
  EXPECT_EQ(area, w + w / 2);
}

TEST(HMeshFloodFill, RadiusInADegreeFrameIsMetresAtTheCentre) {
  // 0.0002-degree cells near 139.5 E, 35.5 N.
  const int n = 121;
  std::vector<float> values(static_cast<size_t>(n) * n, 1.0f);
  KvtHMesh mesh;
  const _FRECT extent(139.49, 35.49, 139.49 + n * 0.0002, 35.49 + n * 0.0002);
  ASSERT_EQ(mesh.Create(2, extent, 1.0, 1.0, values.data(), n, n, nullptr), 1);
  mesh.SetJgd(1);
  _HMeshFloodFill fill;
  ASSERT_EQ(fill.SetMesh(&mesh), 1);
  // A degree of longitude at 35.5 N is about 90.7 km, of latitude about 110.9 km
  // (the UTM grid, 1.5 degrees off its meridian, turns them a little).
  EXPECT_GT(fill.MetresPerDegreeX(), 88500);
  EXPECT_LT(fill.MetresPerDegreeX(), 92500);
  EXPECT_GT(fill.MetresPerDegreeY(), 109000);
  EXPECT_LT(fill.MetresPerDegreeY(), 113000);
  fill.SetRadius(1, 1000);
  const _FPOINT seed(139.49 + 60 * 0.0002, 35.49 + 60 * 0.0002);
  std::unique_ptr<KvtImage> mask(fill.MakeRegionMask(&seed, 5));
  ASSERT_NE(mask, nullptr);
  const auto rows = FloodMaskRows(mask.get(), n, n);
  const std::string& centreRow = rows[n - 1 - 60];
  EXPECT_EQ(centreRow[60 + 50], 'X');  // 0.010 degrees: at most 925 m
  EXPECT_EQ(centreRow[60 + 60], '.');  // 0.012 degrees: at least 1062 m
  EXPECT_EQ(centreRow[60 - 50], 'X');
  EXPECT_EQ(centreRow[60 - 60], '.');
  EXPECT_EQ(rows[n - 1 - (60 + 40)][60], 'X');  // 0.008 degrees: at most 904 m
  EXPECT_EQ(rows[n - 1 - (60 + 48)][60], '.');  // 0.0096 degrees: at least 1046 m
  // Without the radius the whole grid is reached.
  fill.SetRadius(0, 1000);
  std::unique_ptr<KvtImage> all(fill.MakeRegionMask(&seed, 5));
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(CountX(FloodMaskRows(all.get(), n, n)), n * n);
}

TEST(HMeshFloodFill, ClassImagesOfHeightsAndDepths) {
  auto mesh = FloodMesh({"0123", "456A", "789N"});
  _HMeshFloodFill fill;
  ASSERT_EQ(fill.SetMesh(mesh.get()), 1);
  const int thresholds[3] = {2, 0, 6};
  const int colours[3] = {0x0000FF, 0x00FF00, 0xFF0000};
  auto classesOf = [](KvtImage* image) {
    std::vector<std::string> rows(3, std::string(4, ' '));
    const uint8_t* bits = KvtImage::GetBits(image);
    const int stride = KvtImage::GetRowBytes(image);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) rows[2 - r][c] = static_cast<char>('0' + bits[static_cast<size_t>(r) * stride + c]);
    return rows;
  };
  // Heights: the first threshold at or above the cell.
  std::unique_ptr<KvtImage> heights(fill.MakeClassImage(thresholds, 3, colours, nullptr));
  ASSERT_NE(heights, nullptr);
  EXPECT_EQ(classesOf(heights.get()), (std::vector<std::string>{"1113", "3330", "0000"}));
  const RGBQUAD* pal = heights->GetPalette();
  EXPECT_EQ(pal[0].rgbRed, 255);
  EXPECT_EQ(pal[1].rgbRed, 255);  // red in the colour's low byte
  EXPECT_EQ(pal[1].rgbBlue, 0);
  EXPECT_EQ(pal[3].rgbBlue, 255);
  EXPECT_EQ(pal[4].rgbGreen, 255);  // no fourth class: white
  // Depths below 9: the largest threshold reached, the 0 at index 1 skipped.
  const int reference = 9;
  std::unique_ptr<KvtImage> depths(fill.MakeClassImage(thresholds, 3, colours, &reference));
  ASSERT_NE(depths, nullptr);
  EXPECT_EQ(classesOf(depths.get()), (std::vector<std::string>{"3333", "1110", "1000"}));
}

TEST(HMeshFloodFill, FloodImageKeepsTheClassesOfTheAreaOnly) {
  auto mesh = FloodMesh({"1191", "2191", "3191"});
  _HMeshFloodFill fill;
  ASSERT_EQ(fill.SetMesh(mesh.get()), 1);
  const int thresholds[2] = {1, 3};
  const int colours[2] = {0x0000FF, 0x00FF00};
  const _FPOINT seed(0.5, 0.5);
  std::unique_ptr<KvtImage> image(fill.MakeFloodImage(thresholds, 2, colours, &seed, 5, 0));
  ASSERT_NE(image, nullptr);
  const uint8_t* bits = KvtImage::GetBits(image.get());
  const int stride = KvtImage::GetRowBytes(image.get());
  std::string south(bits, bits + 4), north(bits + 2 * stride, bits + 2 * stride + 4);
  EXPECT_EQ(south, std::string("\2\1\0\0", 4));
  EXPECT_EQ(north, std::string("\1\1\0\0", 4));
  // A seed outside the grid gives the whole class image.
  const _FPOINT outside(-5, 0.5);
  std::unique_ptr<KvtImage> whole(fill.MakeFloodImage(thresholds, 2, colours, &outside, 5, 0));
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(KvtImage::GetBits(whole.get())[3], 1);
}

TEST(HMeshFloodFill, SeveralMeshesFinerWinsAndUncoveredCellsBlock) {
  // A coarse 2 x 2 mesh over (0,0)-(4,4); a fine high 4 x 4 mesh over (2,2)-(4,4).
  KvtHMesh coarse, fine;
  std::vector<float> low(4, 1.0f), high(16, 9.0f);
  ASSERT_EQ(coarse.Create(1, _FRECT(0, 0, 4, 4), 1.0, 1.0, low.data(), 2, 2, nullptr), 1);
  ASSERT_EQ(fine.Create(1, _FRECT(2, 2, 4, 4), 1.0, 1.0, high.data(), 4, 4, nullptr), 1);
  CoordInfo frame;
  frame.SetCoordType(1);
  frame.SetBounds(_FRECT(0, 0, 5, 4));  // a column of cells beyond both meshes
  _HMeshFloodFill fill;
  ASSERT_EQ(fill.SetMeshes({&fine, &coarse}, frame), 1);
  EXPECT_EQ(fill.GetColumns(), 10);
  EXPECT_EQ(fill.GetRows(), 8);
  fill.SetPassFlags(3);
  const _FPOINT seed(0.25, 0.25);
  std::unique_ptr<KvtImage> mask(fill.MakeRegionMask(&seed, 5));
  ASSERT_NE(mask, nullptr);
  const auto rows = FloodMaskRows(mask.get(), 10, 8);
  EXPECT_EQ(CountX(rows), 64 - 16);
  EXPECT_EQ(rows[0], "XXXX......");
  EXPECT_EQ(rows[7], "XXXXXXXX..");
  // Each mesh is drawn cell for cell from its lower-left corner, the finer last.
  const int thresholds[2] = {5, 9};
  const int colours[2] = {0x0000FF, 0x00FF00};
  std::unique_ptr<KvtImage> classes(fill.MakeClassImage(thresholds, 2, colours, nullptr));
  ASSERT_NE(classes, nullptr);
  const uint8_t* bits = KvtImage::GetBits(classes.get());
  const int stride = KvtImage::GetRowBytes(classes.get());
  EXPECT_EQ(bits[0], 1);
  EXPECT_EQ(bits[1 * stride + 1], 1);
  EXPECT_EQ(bits[2 * stride + 2], 0);  // beyond the coarse mesh's 2 x 2 cells
  EXPECT_EQ(bits[4 * stride + 4], 2);  // fine cell (0, 0) at (4, 4)
  EXPECT_EQ(bits[7 * stride + 7], 2);
  EXPECT_EQ(bits[7 * stride + 8], 0);
}

TEST(HMeshFloodFill, AProjectGivesItsMeshesCoarsestFirstOverItsFrame) {
  // The fine high mesh first in the project's list: the project orders it
  // after the coarse one, so the fine cells win where both lie.
  KvtHMesh coarse, fine;
  std::vector<float> low(4, 1.0f), high(16, 9.0f);
  ASSERT_EQ(coarse.Create(1, _FRECT(0, 0, 4, 4), 1.0, 1.0, low.data(), 2, 2, nullptr), 1);
  ASSERT_EQ(fine.Create(1, _FRECT(2, 2, 4, 4), 1.0, 1.0, high.data(), 4, 4, nullptr), 1);
  MeshProjectOver over({&fine, &coarse});
  _HMeshFloodFill fromProject, fromMeshes;
  ASSERT_EQ(fromProject.SetProject(&over.project), 1);
  EXPECT_EQ(over.project.GetMesh(0), &coarse);
  EXPECT_EQ(over.project.GetMesh(1), &fine);
  ASSERT_EQ(fromMeshes.SetMeshes({&coarse, &fine}, over.project), 1);
  EXPECT_EQ(fromProject.GetColumns(), 8) << "the frame's 4 units at the fine mesh's half unit";
  EXPECT_EQ(fromProject.GetRows(), 8);
  // The same cells as the meshes over the project's frame: the fine block stops the water.
  const _FPOINT seed(0.25, 0.25);
  std::unique_ptr<KvtImage> mask(fromProject.MakeRegionMask(&seed, 5)), same(fromMeshes.MakeRegionMask(&seed, 5));
  ASSERT_NE(mask, nullptr);
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(FloodMaskRows(mask.get(), 8, 8), FloodMaskRows(same.get(), 8, 8));
  EXPECT_EQ(CountX(FloodMaskRows(mask.get(), 8, 8)), 64 - 16);

  KvtHMeshMgr empty;
  EXPECT_EQ(fromProject.SetProject(&empty), 0);
  EXPECT_EQ(fromProject.MakeRegionMask(&seed, 5), nullptr);
  EXPECT_EQ(fromProject.SetProject(nullptr), 0);
}
