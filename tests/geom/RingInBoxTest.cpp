// Rings inside a box taken without clipping: against the point-by-point
// rule and against the box's clipping.
#include "geom/RingInBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "geom/ClipPolygon.h"

namespace {

// The rule one point at a time: every point within the box, then the ring
// copied without the points equal to the one before them, closed, kept
// with four points or more.
bool ReferenceInsideRing(const std::vector<POINT>& ring, const WholeBox& box, std::vector<POINT>& out) {
  for (const POINT& p : ring)
    if (p.x < box.x1 || p.y < box.y1 || p.x > box.x2 || p.y > box.y2) return false;
  out.assign(1, ring[0]);
  for (size_t i = 1; i <= ring.size(); ++i) {
    const POINT& p = ring[i % ring.size()];
    const POINT& before = ring[i - 1];
    if (p.x != before.x || p.y != before.y) out.push_back(p);
  }
  if (out.size() >= 2 && (out.front().x != out.back().x || out.front().y != out.back().y)) out.push_back(out.front());
  if (out.size() < 4) out.clear();
  return true;
}

std::vector<std::pair<int, int>> Pairs(const POINT* p, size_t n) {
  std::vector<std::pair<int, int>> out;
  for (size_t i = 0; i < n; ++i) out.emplace_back(p[i].x, p[i].y);
  return out;
}

}  // namespace

// Random rings of every length with runs of repeated points, points on the
// box's edges and now and then one a pixel beyond them, appended after the
// rings before: the ring kept, its count and what is left of the buffer are
// the point-by-point rule's, and a ring kept is the one the box's clipping
// gives.
TEST(RingInBox, InsideRingsAreThePointByPointRingsAndTheClippedOnes) {
  std::mt19937 rng(104);
  const _FRECT box(10.5, -20, 90, 70.25);
  WholeBox whole;
  ASSERT_TRUE(WholeBoxOf(box, whole));
  EXPECT_EQ(whole.x1, 11);
  EXPECT_EQ(whole.y1, -20);
  EXPECT_EQ(whole.x2, 90);
  EXPECT_EQ(whole.y2, 70);
  std::uniform_int_distribution<int> x(whole.x1, whole.x2), y(whole.y1, whole.y2), pick(0, 19), length(3, 40);
  RingPoints points;
  std::vector<INT> counts;
  int kept = 0, outside = 0, small = 0;
  for (int c = 0; c < 20000; ++c) {
    std::vector<POINT> ring;
    for (int n = length(rng); n > 0; --n) {
      const int kind = pick(rng);
      if (kind < 6 && !ring.empty()) ring.push_back(ring.back());  // a repeat
      else if (kind == 6) ring.push_back(POINT{whole.x1, y(rng)});
      else if (kind == 7) ring.push_back(POINT{x(rng), whole.y2});
      else if (kind == 8 && c % 3 == 0) ring.push_back(POINT{whole.x2 + 1, y(rng)});
      else if (kind == 9 && c % 3 == 0) ring.push_back(POINT{x(rng), whole.y1 - 1});
      else ring.push_back(POINT{x(rng), y(rng)});
    }
    if (c % 11 == 0) ring.assign(ring.size(), ring[0]);  // one point over and over
    const size_t before = points.size(), rings = counts.size();
    std::vector<POINT> expected;
    const bool inside = ReferenceInsideRing(ring, whole, expected);
    ASSERT_EQ(AppendInsideRing(ring.data(), ring.size(), &whole, points, counts), inside) << "case " << c;
    if (!inside || expected.empty()) {
      ASSERT_EQ(points.size(), before) << "case " << c;
      ASSERT_EQ(counts.size(), rings) << "case " << c;
      (inside ? small : outside) += 1;
      continue;
    }
    ++kept;
    ASSERT_EQ(counts.size(), rings + 1) << "case " << c;
    ASSERT_EQ(static_cast<size_t>(counts.back()), expected.size()) << "case " << c;
    ASSERT_EQ(points.size(), before + expected.size()) << "case " << c;
    ASSERT_EQ(Pairs(points.data() + before, expected.size()), Pairs(expected.data(), expected.size())) << "case " << c;
    // The clipping of the closed ring by the box gives the same ring.
    std::vector<_LPOINT> closed, clipped;
    for (const POINT& p : ring) closed.push_back(_LPOINT(p.x, p.y));
    closed.push_back(closed.front());
    const int n = ClipLPolygonToRect(closed.data(), static_cast<int>(closed.size()), box, clipped);
    std::vector<POINT> byClip;
    for (int i = 0; i < n; ++i) byClip.push_back(POINT{clipped[static_cast<size_t>(i)].x, clipped[static_cast<size_t>(i)].y});
    ASSERT_EQ(Pairs(byClip.data(), byClip.size()), Pairs(expected.data(), expected.size())) << "case " << c;
    if (points.size() > 100000) points.clear(), counts.clear();
  }
  EXPECT_GT(kept, 5000);
  EXPECT_GT(outside, 2000);
  EXPECT_GT(small, 500);
  // No box, no point inside: nothing taken.
  EXPECT_FALSE(WholeBoxOf(_FRECT(5.2, 0, 5.8, 10), whole));
  EXPECT_FALSE(WholeBoxOf(_FRECT(std::nan(""), 0, 5, 10), whole));
  const POINT three[3] = {{1, 1}, {2, 2}, {3, 1}};
  EXPECT_FALSE(AppendInsideRing(three, 3, nullptr, points, counts));
}
