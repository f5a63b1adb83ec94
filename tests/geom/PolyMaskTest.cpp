#include "geom/PolyMask.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geom/PointInPolygon.h"

namespace {

using IntRing = std::vector<std::pair<int, int>>;

// One run of rings as the scan converter takes it: each ring closed by its
// first point again, every ring after the first entered by a jump, and a
// final jump back to the first point of the first ring.
struct MarkedRun {
  std::vector<int> xy;
  std::vector<unsigned char> types;
};

MarkedRun PolyMaskRunOf(const std::vector<IntRing>& rings) {
  MarkedRun run;
  for (size_t r = 0; r < rings.size(); ++r) {
    for (size_t i = 0; i <= rings[r].size(); ++i) {
      const auto& p = rings[r][i % rings[r].size()];
      run.xy.push_back(p.first);
      run.xy.push_back(p.second);
      run.types.push_back(r > 0 && i == 0 ? 1 : 0);
    }
  }
  if (rings.size() > 1) {
    run.xy.push_back(rings[0][0].first);
    run.xy.push_back(rings[0][0].second);
    run.types.push_back(1);
  }
  return run;
}

// The rings filled by cairo, even-odd, without antialiasing, into an A1
// surface; one string of '#' and '.' per row.
std::vector<std::string> CairoEvenOddFill(const std::vector<IntRing>& rings, int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A1, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  for (const IntRing& ring : rings) {
    cairo_move_to(cr, ring[0].first, ring[0].second);
    for (size_t i = 1; i < ring.size(); ++i) cairo_line_to(cr, ring[i].first, ring[i].second);
    cairo_close_path(cr);
  }
  cairo_fill(cr);
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  std::vector<std::string> rows;
  for (int y = 0; y < h; ++y) {
    std::string row;
    for (int x = 0; x < w; ++x) {
      // A1 pixels stand least significant bit first on little-endian machines.
      const uint32_t word = reinterpret_cast<const uint32_t*>(data + y * stride)[x >> 5];
      row += (word >> (x & 31)) & 1 ? '#' : '.';
    }
    rows.push_back(row);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return rows;
}

std::vector<std::string> PolyMaskFill(const MarkedRun& run, int w, int h, bool withTypes = true) {
  const int stride = (w + 15) / 16 * 2;
  std::vector<unsigned char> mask(static_cast<size_t>(stride) * h, 0);
  PolyMask pm;
  EXPECT_EQ(pm.FillMask(run.xy.data(), withTypes ? run.types.data() : nullptr, static_cast<int>(run.types.size()),
                        w, h, mask.data(), nullptr, nullptr),
            1);
  std::vector<std::string> rows;
  for (int y = 0; y < h; ++y) {
    std::string row;
    for (int x = 0; x < w; ++x) row += mask[y * stride + (x >> 3)] & (0x80 >> (x & 7)) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// Even-odd over all rings, and on no ring's boundary.
bool InsideEvenOdd(const _FPOINT& p, const std::vector<std::vector<_FPOINT>>& rings) {
  bool inside = false;
  for (const auto& ring : rings) {
    const int c = ClassifyPointInPolygon(p, ring);
    if (c == 0) return false;
    if (c == 1) inside = !inside;
  }
  return inside;
}

struct FloatRun {
  std::vector<_FPOINT> points;
  std::vector<unsigned char> marks;
  std::vector<std::vector<_FPOINT>> rings;
};

FloatRun FloatRunOf(const std::vector<std::vector<_FPOINT>>& rings) {
  FloatRun run;
  run.rings = rings;
  for (size_t r = 0; r < rings.size(); ++r) {
    for (size_t i = 0; i <= rings[r].size(); ++i) {
      run.points.push_back(rings[r][i % rings[r].size()]);
      run.marks.push_back(r > 0 && i == 0 ? 1 : 0);
    }
  }
  if (rings.size() > 1) {
    run.points.push_back(rings[0][0]);
    run.marks.push_back(1);
  }
  return run;
}

const std::vector<_FPOINT> kCShape = {{0, 0}, {10, 0}, {10, 2}, {2, 2}, {2, 8}, {10, 8}, {10, 10}, {0, 10}};
const std::vector<_FPOINT> kSliver = {{0, 0}, {1000, 0.3}, {1000, 0.31}};
const std::vector<_FPOINT> kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
// A square with two square holes covering its centre row and the centre.
const std::vector<std::vector<_FPOINT>> kHoled = {
    {{0, 0}, {30, 0}, {30, 30}, {0, 30}}, {{5, 5}, {25, 5}, {25, 14}, {5, 14}}, {{5, 16}, {25, 16}, {25, 25}, {5, 25}}};

}  // namespace

TEST(PolyMask, FillMaskEqualsCairoEvenOddFill) {
  const std::vector<std::vector<IntRing>> cases = {
      // convex
      {{{3, 1}, {27, 4}, {30, 19}, {14, 29}, {1, 17}}},
      // concave (an arrow with a notch)
      {{{2, 2}, {29, 3}, {15, 12}, {28, 27}, {3, 26}, {9, 14}}},
      // self-crossing star
      {{{16, 1}, {25, 29}, {1, 11}, {31, 12}, {6, 30}}},
      // two holes in one marked run
      {{{1, 1}, {31, 2}, {30, 30}, {2, 29}}, {{5, 5}, {14, 6}, {13, 13}, {6, 12}}, {{17, 16}, {27, 17}, {23, 27}}},
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    const auto expected = CairoEvenOddFill(cases[c], 33, 32);
    const auto got = PolyMaskFill(PolyMaskRunOf(cases[c]), 33, 32);
    for (int y = 0; y < 32; ++y) EXPECT_EQ(got[y], expected[y]) << "case " << c << " row " << y;
  }
}

TEST(PolyMask, FillMaskClipsToTheMaskAndIgnoresTypesWhenNull) {
  // A polygon larger than the mask fills it whole; outside rows are never touched.
  const MarkedRun big = PolyMaskRunOf({{{-50, -50}, {100, -50}, {100, 100}, {-50, 100}}});
  const auto rows = PolyMaskFill(big, 20, 5, false);
  for (const auto& row : rows) EXPECT_EQ(row, std::string(20, '#'));
  // Rows are padded to 16 bits: a 20-pixel row has 4 bytes, the padding stays zero.
  std::vector<unsigned char> mask(4 * 5, 0);
  PolyMask pm;
  ASSERT_EQ(pm.FillMask(big.xy.data(), nullptr, static_cast<int>(big.types.size()), 20, 5, mask.data()), 1);
  EXPECT_EQ(mask[2], 0xF0);
  EXPECT_EQ(mask[3], 0x00);
}

TEST(PolyMask, BadArgumentsGiveZero) {
  PolyMask pm;
  const int xy[] = {0, 0, 5, 0, 5, 5};
  unsigned char mask[16] = {};
  EXPECT_EQ(pm.FillMask(xy, nullptr, 2, 8, 8, mask), 0);
  EXPECT_EQ(pm.FillMask(xy, nullptr, 3, 0, 8, mask), 0);
  EXPECT_EQ(pm.FillMask(xy, nullptr, 3, 8, 8, nullptr), 0);
  _FPOINT p;
  const _FPOINT two[] = {{0, 0}, {1, 1}};
  EXPECT_EQ(pm.FindInnerPoint(two, nullptr, 2, &p), 0);
  EXPECT_EQ(pm.FindInnerPointFast(two, nullptr, 2, &p), 0);
  POINT q;
  EXPECT_EQ(pm.SearchMask(xy, nullptr, 2, &q), 0);
  // All points on one line: no inside.
  const _FPOINT line[] = {{0, 0}, {1, 1}, {2, 2}};
  EXPECT_EQ(pm.FindInnerPoint(line, nullptr, 3, &p), 0);
}

TEST(PolyMask, InnerPointsLieInsideAtEveryPosition) {
  const std::vector<std::pair<const char*, std::vector<std::vector<_FPOINT>>>> shapes = {
      {"sliver", {kSliver}}, {"C shape", {kCShape}}, {"holes", kHoled}};
  for (const auto& [name, rings] : shapes) {
    const FloatRun run = FloatRunOf(rings);
    for (int position = 0; position <= 9; ++position) {
      for (int level = 0; level <= 2; ++level) {
        PolyMask pm;
        pm.SetPosition(position, level);
        _FPOINT p;
        ASSERT_EQ(pm.FindInnerPoint(run.points.data(), run.marks.data(), static_cast<int>(run.points.size()), &p), 1)
            << name << " position " << position;
        EXPECT_TRUE(InsideEvenOdd(p, rings)) << name << " position " << position << " gives " << p.x << ", " << p.y;
        ASSERT_EQ(
            pm.FindInnerPointFast(run.points.data(), run.marks.data(), static_cast<int>(run.points.size()), &p), 1);
        EXPECT_TRUE(InsideEvenOdd(p, rings)) << name << " fast, position " << position;
      }
    }
  }
}

TEST(PolyMask, PositionsPickThePointNearestTheirCornerOfTheBox) {
  PolyMask pm;
  _FPOINT p;
  // Automatic: the centre of the longest span of the middle row.
  ASSERT_EQ(pm.FindInnerPoint(kSquare.data(), nullptr, 4, &p), 1);
  EXPECT_NEAR(p.x, 5.0, 1e-9);
  EXPECT_NEAR(p.y, 5.0, 10.0 / 256);
  // Middle of the C shape is its opening: the nearest inside point is on the spine's edge.
  pm.SetPosition(5, 0);
  ASSERT_EQ(pm.FindInnerPoint(kCShape.data(), nullptr, 8, &p), 1);
  EXPECT_LT(p.x, 2.0);
  EXPECT_NEAR(p.y, 5.0, 0.05);
  // Position 10 (bottom right with bits 1 and 3) is out of range and reads as automatic.
  pm.SetPosition(10, 0);
  EXPECT_EQ(pm.GetPosition(), 0);
  // 0: top left, 2: top right, 8: bottom left, 10 is not a code; "top" is the smaller y.
  const std::vector<std::pair<int, _FPOINT>> corners = {{0 + 0, {0, 0}}, {2, {10, 0}}, {8, {0, 10}}, {6, {10, 5}}};
  for (const auto& [position, corner] : corners) {
    if (position == 0) continue;
    pm.SetPosition(position, 0);
    ASSERT_EQ(pm.FindInnerPoint(kSquare.data(), nullptr, 4, &p), 1);
    EXPECT_LT(std::hypot(p.x - corner.x, p.y - corner.y), 0.06) << "position " << position;
    EXPECT_TRUE(InsideEvenOdd(p, {kSquare}));
  }
}

TEST(PolyMask, FastTakesTheBoxCentreWhenInside) {
  PolyMask pm;
  _FPOINT p;
  const std::vector<_FPOINT> tri = {{0, 0}, {10, 0}, {5, 9}};
  ASSERT_EQ(pm.FindInnerPointFast(tri.data(), nullptr, 3, &p), 1);
  EXPECT_DOUBLE_EQ(p.x, 5.0);
  EXPECT_DOUBLE_EQ(p.y, 4.5);
}

TEST(PolyMask, ClipBoxLimitsTheSearch) {
  PolyMask pm;
  _FPOINT p;
  const _FRECT right(6, 0, 10, 10);
  ASSERT_EQ(pm.FindInnerPoint(kSquare.data(), nullptr, 4, &p, &right), 1);
  EXPECT_GE(p.x, 6.0);
  const _FRECT away(20, 20, 30, 30);
  EXPECT_EQ(pm.FindInnerPoint(kSquare.data(), nullptr, 4, &p, &away), 0);
}

TEST(PolyMask, SearchMaskAnswersInTheIntegerGrid) {
  PolyMask pm;
  POINT q;
  // A C shape on a 10-units-per-pixel grid.
  std::vector<int> xy;
  std::vector<_FPOINT> ring;
  for (const _FPOINT& p : kCShape) {
    xy.push_back(static_cast<int>(p.x * 10));
    xy.push_back(static_cast<int>(p.y * 10));
    ring.emplace_back(p.x * 10, p.y * 10);
  }
  for (int position : {0, 5, 9}) {
    pm.SetPosition(position, 0);
    ASSERT_EQ(pm.SearchMask(xy.data(), nullptr, 8, &q), 1);
    EXPECT_EQ(ClassifyPointInPolygon(_FPOINT(q.x, q.y), ring), 1) << position;
  }
  // A triangle with no integer point strictly inside.
  const int flat[] = {0, 0, 10, 0, 0, 1};
  pm.SetPosition(0, 0);
  EXPECT_EQ(pm.SearchMask(flat, nullptr, 3, &q), 0);
}

TEST(PolyMaskToPnt, InnerPointIsInside) {
  PolyMaskToPnt finder;
  _FPOINT p;
  EXPECT_GT(finder.InnerPoint(kCShape.data(), nullptr, 8, 0, &p, nullptr), 0);
  EXPECT_TRUE(InsideEvenOdd(p, {kCShape}));
  finder.SetLevel(5);
  const FloatRun holed = FloatRunOf(kHoled);
  EXPECT_GT(finder.Run(holed.points.data(), holed.marks.data(), static_cast<int>(holed.points.size()), 5, &p, nullptr,
                       100.0, 100.0, nullptr),
            0);
  EXPECT_TRUE(InsideEvenOdd(p, kHoled));
  EXPECT_EQ(finder.InnerPoint(kCShape.data(), nullptr, 2, 0, &p, nullptr), 0);
}
