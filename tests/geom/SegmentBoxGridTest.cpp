#include "geom/SegmentBoxGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <random>
#include <vector>

#include "geom/PointInPolygon.h"

namespace {

// Coordinates on a coarse lattice so that shared x values, vertical and
// horizontal segments, repeated points and touching boxes are common.
std::vector<_FPOINT> LatticeRing(std::mt19937& rng, int count) {
  std::uniform_int_distribution<int> d(0, 12);
  std::vector<_FPOINT> r;
  for (int i = 0; i < count; ++i) r.emplace_back(d(rng) * 0.5, d(rng) * 0.5);
  r.push_back(r.front());
  return r;
}

bool BoxesMeet(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d) {
  return std::max(c.x, d.x) >= std::min(a.x, b.x) && std::min(c.x, d.x) <= std::max(a.x, b.x) &&
         std::max(c.y, d.y) >= std::min(a.y, b.y) && std::min(c.y, d.y) <= std::max(a.y, b.y);
}

}  // namespace

TEST(SegmentBoxGrid, ListsEverySegmentWhoseBoxMeetsTheQueryInOrder) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> d(-2, 14);
  std::vector<int> got;
  for (int round = 0; round < 400; ++round) {
    const std::vector<_FPOINT> line = LatticeRing(rng, 3 + round % 40 + (round % 7 == 0 ? 300 : 0));
    const auto cells = round % 2 ? SegmentBoxGrid::Cells::kColumns : SegmentBoxGrid::Cells::kSquare;
    const SegmentBoxGrid grid(line.data(), static_cast<int>(line.size()), cells);
    for (int q = 0; q < 50; ++q) {
      _FPOINT a(d(rng) * 0.5, d(rng) * 0.5), b(d(rng) * 0.5, d(rng) * 0.5);
      if (q % 3 == 0) b.x = a.x;  // a column or a point
      grid.Candidates(a, b, got);
      ASSERT_TRUE(std::is_sorted(got.begin(), got.end()));
      ASSERT_EQ(std::adjacent_find(got.begin(), got.end()), got.end());
      for (size_t j = 0; j + 1 < line.size(); ++j)
        if (BoxesMeet(a, b, line[j], line[j + 1]))
          ASSERT_TRUE(std::binary_search(got.begin(), got.end(), static_cast<int>(j))) << round << " " << j;
    }
  }
}

TEST(SegmentBoxGrid, EdgeCases) {
  std::vector<int> got;
  const SegmentBoxGrid none(nullptr, 0);
  none.Candidates({0, 0}, {1, 1}, got);
  EXPECT_TRUE(got.empty());
  // One point, no segment.
  const _FPOINT one[1] = {{1, 1}};
  SegmentBoxGrid(one, 1).Candidates({0, 0}, {2, 2}, got);
  EXPECT_TRUE(got.empty());
  // All on one vertical line: a grid of one column.
  const _FPOINT vertical[4] = {{3, 0}, {3, 1}, {3, 5}, {3, 9}};
  const SegmentBoxGrid v(vertical, 4);
  v.Candidates({3, 1}, {3, 1}, got);
  ASSERT_GE(got.size(), 2u);  // others may come with them
  EXPECT_EQ(got[0], 0);
  EXPECT_EQ(got[1], 1);
  v.Candidates({2.9, 20}, {4, 30}, got);
  EXPECT_TRUE(got.empty());
  // A coordinate that is not finite: every segment, as a full walk reads them.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const _FPOINT withNaN[4] = {{0, 0}, {1, 1}, {nan, 2}, {3, 3}};
  SegmentBoxGrid(withNaN, 4).Candidates({100, 100}, {101, 101}, got);
  EXPECT_EQ(got, (std::vector<int>{0, 1, 2}));
  v.Candidates({nan, 0}, {0, 0}, got);
  EXPECT_EQ(got, (std::vector<int>{0, 1, 2}));
  v.Candidates({0, 0}, {std::numeric_limits<double>::infinity(), 0}, got);
  EXPECT_EQ(got, (std::vector<int>{0, 1, 2}));
}

TEST(SegmentBoxGrid, NearSidesClassifyAsTheWholeRing) {
  // Points on vertices, on sides, within the tolerance of either and on
  // vertical sides, against lattice rings with many shared x values.
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> d(-2, 26);
  const double nudges[] = {0, 5e-11, -5e-11, 2e-10, -2e-10};
  std::vector<int> scratch;
  for (int round = 0; round < 300; ++round) {
    const std::vector<_FPOINT> ring = LatticeRing(rng, 3 + round % 30);
    const SegmentBoxGrid grid(ring.data(), static_cast<int>(ring.size()));
    for (int q = 0; q < 60; ++q) {
      const _FPOINT p(d(rng) * 0.25 + nudges[q % 5], d(rng) * 0.25 + nudges[(q / 5) % 5]);
      const int whole = ClassifyPointInPolygonArray(p, ring.data(), static_cast<int>(ring.size()));
      const int near = ClassifyPointInPolygonNear(p, ring.data(), static_cast<int>(ring.size()), grid, scratch);
      ASSERT_EQ(near, whole) << round << " (" << p.x << ", " << p.y << ")";
    }
  }
}

// Boxes of any size (points, slivers, boxes over most of the extent, corners
// in either order) and queries from several threads at once: every box that
// meets the query is among the candidates, ascending and once each.
TEST(SegmentBoxGrid, BoxesThatMeetTheQueryComeOnceEachInOrderOnEveryThread) {
  std::mt19937 rng(19);
  std::uniform_int_distribution<int> d(-4, 40);
  std::uniform_int_distribution<int> size(0, 30);
  for (int round = 0; round < 60; ++round) {
    std::vector<_FRECT> boxes;
    for (int j = 0, n = 1 + round * 7; j < n; ++j) {
      const double x = d(rng), y = d(rng);
      const double w = j % 9 == 0 ? size(rng) : size(rng) % 3, h = j % 5 == 0 ? 0 : size(rng) % 4;
      boxes.push_back(j % 2 ? _FRECT(x, y, x + w, y + h) : _FRECT(x + w, y + h, x, y));
    }
    const SegmentBoxGrid grid(boxes);
    auto ask = [&](unsigned seed) {
      std::mt19937 r(seed);
      std::vector<int> got, want;
      for (int q = 0; q < 80; ++q) {
        const double x = d(r), y = d(r), w = size(r) % (q % 2 ? 3 : 40), h = size(r) % 5;
        const _FRECT box = q % 3 ? _FRECT(x, y, x + w, y + h) : _FRECT(x + w, y + h, x, y);
        grid.BoxCandidates(box, got);
        want.clear();
        for (size_t j = 0; j < boxes.size(); ++j) {
          const _FRECT& b = boxes[j];
          if (std::min(b.x1, b.x2) <= x + w && std::max(b.x1, b.x2) >= x && std::min(b.y1, b.y2) <= y + h &&
              std::max(b.y1, b.y2) >= y)
            want.push_back(static_cast<int>(j));
        }
        if (!std::is_sorted(got.begin(), got.end()) || std::adjacent_find(got.begin(), got.end()) != got.end() ||
            !std::includes(got.begin(), got.end(), want.begin(), want.end()))
          return false;
      }
      return true;
    };
    std::vector<std::future<bool>> askers;
    for (unsigned t = 0; t < 4; ++t) askers.push_back(std::async(std::launch::async, ask, 100 * round + t));
    for (auto& asker : askers) ASSERT_TRUE(asker.get()) << "round " << round;
  }
}
