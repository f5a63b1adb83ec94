// Polygon scan conversion against the plain form of its rule: at each row,
// the crossings of every edge sorted by x, spans between them by the fill
// rule, each crossing rounded up to the first pixel column at or right of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>
#include <vector>

#include "platform/gdi/GdiScanConvert.h"

namespace {

using Span = std::tuple<int, int, int>;

// Stored top to bottom, so y0 < y1 holds; dir keeps the way the contour ran, 1 for growing y and
// -1 for falling y, which matters only to the winding rule.
struct PlainEdge {
  double x0, y0, x1, y1;
  int dir;
};

std::vector<Span> PlainSpans(const std::vector<std::vector<GdiPointF>>& contours, bool bWinding, int yMin, int yMax) {
  std::vector<PlainEdge> edges;
  for (const auto& c : contours)
    for (size_t i = 0; c.size() >= 2 && i < c.size(); ++i) {
      GdiPointF a = c[i], b = c[(i + 1) % c.size()];
      // A horizontal edge covers no row and would make the crossing formula below divide by zero.
      if (a.y == b.y) continue;
      const int dir = a.y < b.y ? 1 : -1;
      if (a.y > b.y) std::swap(a, b);
      edges.push_back(PlainEdge{a.x, a.y, b.x, b.y, dir});
    }
  std::vector<Span> out;
  for (int y = yMin; y < yMax; ++y) {
    std::vector<std::pair<double, int>> xs;
    // The half-open row range counts a shared vertex once: with edges from y 0 to 3 and from 3 to
    // 5, row 3 belongs to the second alone.
    for (const PlainEdge& e : edges)
      if (std::ceil(e.y0) <= y && y < std::ceil(e.y1))
        xs.emplace_back(e.x0 + ((y - e.y0) * (e.x1 - e.x0)) / (e.y1 - e.y0), e.dir);
    std::sort(xs.begin(), xs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    int wind = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      wind += xs[i].second;
      // With directions 1, 1, -1, -1 the running sum is 1, 2, 1, so winding fills all three gaps
      // and alternate only the first and third. Touching spans stay separate, and the test expects
      // Scan to cut them the same way.
      if (bWinding ? wind == 0 : i % 2 == 1) continue;
      // The end column is exclusive: crossings 2.25 and 5.0 give columns 3 and 4, while 2.25 and
      // 2.75 both round up to 3 and give nothing.
      const int x0 = int(std::ceil(xs[i].first)), x1 = int(std::ceil(xs[i + 1].first));
      if (x0 < x1) out.emplace_back(y, x0, x1);
    }
  }
  return out;
}

void CollectSpan(void* ctx, int y, int x0, int x1) { static_cast<std::vector<Span>*>(ctx)->emplace_back(y, x0, x1); }

}  // namespace

TEST(GdiScanConvert, RandomPolygonsGiveTheSpansOfThePlainRule) {
  std::mt19937 rng(29);
  std::uniform_int_distribution<int> coord(-20, 120), count(3, 12), contours(1, 3);
  std::uniform_real_distribution<double> frac(0.0, 1.0);
  for (int k = 0; k < 400; ++k) {
    const bool integer = k % 2 == 0;
    std::vector<std::vector<GdiPointF>> shape(size_t(contours(rng)));
    GdiPolygonSet set;
    for (auto& c : shape) {
      const int n = count(rng);
      std::vector<POINT> pts;
      for (int i = 0; i < n; ++i) {
        POINT p{coord(rng), coord(rng)};
        pts.push_back(p);
        // Some points on half and quarter pixels, some anywhere.
        const double fx = integer ? 0.0 : (i % 3 == 0 ? 0.5 : i % 3 == 1 ? 0.25 : frac(rng));
        c.push_back(GdiPointF{p.x + fx, p.y + (integer ? 0.0 : frac(rng))});
      }
      if (integer) set.AddContour(pts.data(), pts.size());
      else set.AddContour(c.data(), c.size());
    }
    for (bool winding : {false, true}) {
      std::vector<Span> got;
      set.Scan(winding, 0, 100, CollectSpan, &got);
      ASSERT_EQ(got, PlainSpans(shape, winding, 0, 100)) << "polygon " << k << " winding " << winding;
    }
  }
}

TEST(GdiScanConvert, CrossingsFarOffThePictureAreClampedAsBefore) {
  // At row 2 two edges cross near -6.7e11 and 3.3e11, beyond the range of int, so PlainSpans
  // cannot serve here and only the bounds are checked.
  const GdiPointF far[] = {{-1e12, 0}, {1e12, 3}, {5, 6}};
  GdiPolygonSet set;
  set.AddContour(far, 3);
  std::vector<Span> got;
  set.Scan(false, 0, 10, CollectSpan, &got);
  ASSERT_FALSE(got.empty());
  for (const Span& s : got) {
    EXPECT_GE(std::get<1>(s), -100000000);
    EXPECT_LE(std::get<2>(s), 100000000);
  }
}
