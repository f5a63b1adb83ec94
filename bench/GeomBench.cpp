// The geometry hot paths: point-in-polygon, ring clipping and a quad-tree
// query over 100,000 segments.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "geom/ClipPolygon.h"
#include "geom/HxCoverQuad.h"
#include "geom/LINEQuadTree.h"
#include "geom/PointInPolygon.h"

namespace {

// Builds a closed star of n + 1 points, n at least 1: even corners lie at radius 100, odd ones at
// 50, so n = 64 gives 32 spikes and 65 points.
std::vector<_FPOINT> StarRing(int n) {
  std::vector<_FPOINT> ring;
  for (int i = 0; i < n; ++i) {
    double a = 2 * std::numbers::pi * i / n, r = (i % 2) ? 50 : 100;
    ring.emplace_back(r * std::cos(a), r * std::sin(a));
  }
  // Copying the first corner closes the ring exactly, where computing it again at a full turn
  // could differ by rounding.
  ring.push_back(ring.front());
  return ring;
}

void BM_PointInPolygon(benchmark::State& state) {
  std::vector<_FPOINT> ring = StarRing(static_cast<int>(state.range(0)));
  std::mt19937 rng(1);
  // The range passes the star's outer radius of 100, so some probes miss even its bounding box.
  std::uniform_real_distribution<double> u(-120, 120);
  std::vector<_FPOINT> probes;
  for (int i = 0; i < 1024; ++i) probes.emplace_back(u(rng), u(rng));
  // The mask in the loop wraps k because 1024 is a power of two: 1024 & 1023 is 0.
  size_t k = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(ClassifyPointInPolygonArray(probes[k++ & 1023], ring.data(), static_cast<int>(ring.size())));
}
BENCHMARK(BM_PointInPolygon)->Arg(64)->Arg(4096);

// The square's half side of 60 keeps every radius-50 corner inside and cuts off every spike, whose
// larger coordinate is at least 70.7, so each edge crosses the border.
void BM_ClipRing(benchmark::State& state) {
  std::vector<_FPOINT> ring = StarRing(static_cast<int>(state.range(0))), out;
  for (auto _ : state) benchmark::DoNotOptimize(ClipPointsToRect(ring, _FRECT(-60, -60, 60, 60), out));
}
BENCHMARK(BM_ClipRing)->Arg(64)->Arg(4096);

void BM_SegmentTreeQuery(benchmark::State& state) {
  // A random walk: short segments, as the edges of a network are.
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> step(-10, 10);
  const int n = 100000;
  std::vector<_FPOINT> pts = {{5000, 5000}};
  for (int i = 0; i < n; ++i) pts.emplace_back(pts.back().x + step(rng), pts.back().y + step(rng));
  LINEQuadTree tree;
  tree.Build(n + 1, pts.data(), n, nullptr, 50);
  // n + 1 walk points make n segments, added before timing starts.
  for (int i = 0; i < n; ++i) tree.AddSegment(pts[i], pts[i + 1]);
  size_t k = 0;
  for (auto _ : state) {
    QuadTreeNode head{};
    QuadCircle q;
    // Centres are walk points, so each query lies on an end of at least one segment.
    q.centre = pts[k++ % n];
    benchmark::DoNotOptimize(tree.CollectAtPoint(nullptr, q, &head, 1e-10));
  }
}
BENCHMARK(BM_SegmentTreeQuery);

void BM_CoverQuadSearch(benchmark::State& state) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0, 10000);
  HxCoverQuad cover(_FRECT(0, 0, 10000, 10000), 100001);
  // 100,000 boxes of 20 x 20 over 10,000 x 10,000 put about 0.4 boxes on a point, so many searches
  // find none.
  for (int i = 0; i < 100000; ++i) {
    double x = u(rng), y = u(rng);
    cover.Add(i, _FRECT(x, y, x + 20, y + 20));
  }
  std::vector<int> ids;
  for (auto _ : state) {
    // clear() keeps the capacity, so later rounds can reuse the memory.
    ids.clear();
    benchmark::DoNotOptimize(cover.SearchPoint(_FPOINT(u(rng), u(rng)), ids));
  }
}
BENCHMARK(BM_CoverQuadSearch);

}  // namespace
