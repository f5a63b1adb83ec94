// Plane-rectangular conversion of a million points, forward and inverse: the
// conversion every stored vertex of a zone frame passes through. Compare with
// PROJ on the same points: cs2cs EPSG:6668 EPSG:6677 (see the report's numbers).
#include <benchmark/benchmark.h>

#include "coord/PlaneRect.h"

#include <vector>

namespace {

constexpr int kPoints = 1000000;

// A 1000 x 1000 grid over +-1 degree around the origin of zone 9.
const std::vector<_FPOINT>& GeoPoints() {
  static const std::vector<_FPOINT> points = [] {
    std::vector<_FPOINT> p;
    p.reserve(kPoints);
    for (int i = 0; i < 1000; ++i)
      for (int j = 0; j < 1000; ++j) p.emplace_back(138.8333 + i * 0.002, 35.0 + j * 0.002);
    return p;
  }();
  return points;
}

void BM_PlaneRectForward(benchmark::State& state) {
  const PlaneRectConverter& conv = PlaneRectConverter::Get();
  const auto& in = GeoPoints();
  std::vector<_FPOINT> out(in.size());
  for (auto _ : state) {
    for (size_t i = 0; i < in.size(); ++i) conv.Forward(9, 1, in[i], out[i]);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}
BENCHMARK(BM_PlaneRectForward)->Unit(benchmark::kMillisecond);

void BM_PlaneRectInverse(benchmark::State& state) {
  const PlaneRectConverter& conv = PlaneRectConverter::Get();
  const auto& geo = GeoPoints();
  std::vector<_FPOINT> plane(geo.size()), out(geo.size());
  for (size_t i = 0; i < geo.size(); ++i) conv.Forward(9, 1, geo[i], plane[i]);
  for (auto _ : state) {
    for (size_t i = 0; i < plane.size(); ++i) conv.Inverse(9, 1, plane[i], out[i], nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(plane.size()));
}
BENCHMARK(BM_PlaneRectInverse)->Unit(benchmark::kMillisecond);

}  // namespace
