// Plane-rectangular conversion of a million points, forward and inverse: the
// conversion every stored vertex of a zone frame passes through. Beside it
// PROJ's proj_trans_array on the same points, EPSG:6668 <-> EPSG:6677
// (JGD2011 and its zone IX), in the same run. Then degrees <-> UTM zone 54 of
// a whole layer's points (1,000 and 1,000,000) as a layer's conversion makes
// them, with the zone set up once, beside proj_trans_generic between
// EPSG:6668 and EPSG:6691 (JGD2011 / UTM zone 54N), and the point-by-point
// road that sets the zone up for every point.
#include <benchmark/benchmark.h>
#include <proj.h>

#include "bench/BenchAlternate.h"
#include "coord/PlaneRect.h"
#include "coord/ProjectionEntry.h"
#include "coord/UtmZoneProjection.h"

#include <algorithm>
#include <cmath>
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

// PROJ's transformation between JGD2011 and zone IX, longitude and easting first.
struct ProjZone9 {
  PJ_CONTEXT* ctx = proj_context_create();
  PJ* pj = nullptr;
  ProjZone9() {
    PJ* raw = proj_create_crs_to_crs(ctx, "EPSG:6668", "EPSG:6677", nullptr);
    if (raw) pj = proj_normalize_for_visualization(ctx, raw);
    proj_destroy(raw);
  }
  ~ProjZone9() {
    proj_destroy(pj);
    proj_context_destroy(ctx);
  }
};

std::vector<PJ_COORD> ToProj(const std::vector<_FPOINT>& in) {
  std::vector<PJ_COORD> out(in.size());
  for (size_t i = 0; i < in.size(); ++i) out[i] = proj_coord(in[i].x, in[i].y, 0, 0);
  return out;
}

// Both sides read the same points; PROJ converts in place, so it works on a
// fresh copy each round (the copy is a few per cent of its time).
void RunBesideProj(benchmark::State& state, PJ_DIRECTION dir) {
  ProjZone9 proj;
  if (!proj.pj) {
    state.SkipWithError("PROJ has no EPSG:6668 -> EPSG:6677");
    return;
  }
  const PlaneRectConverter& conv = PlaneRectConverter::Get();
  const auto& geo = GeoPoints();
  std::vector<_FPOINT> plane(geo.size());
  for (size_t i = 0; i < geo.size(); ++i) conv.Forward(9, 1, geo[i], plane[i]);
  const std::vector<_FPOINT>& in = dir == PJ_INV ? plane : geo;
  const std::vector<PJ_COORD> peerIn = ToProj(in);
  std::vector<PJ_COORD> peerOut(peerIn.size());
  std::vector<_FPOINT> out(in.size());
  auto ours = [&] {
    for (size_t i = 0; i < in.size(); ++i) {
      if (dir == PJ_INV) conv.Inverse(9, 1, in[i], out[i], nullptr);
      else conv.Forward(9, 1, in[i], out[i]);
    }
    benchmark::DoNotOptimize(out.data());
  };
  auto peer = [&] {
    std::copy(peerIn.begin(), peerIn.end(), peerOut.begin());
    proj_trans_array(proj.pj, dir, peerOut.size(), peerOut.data());
    benchmark::DoNotOptimize(peerOut.data());
  };
  BenchAlternate(state, ours, peer);
  double worst = 0.0;
  for (size_t i = 0; i < out.size(); ++i)
    worst = std::max({worst, std::fabs(out[i].x - peerOut[i].xy.x), std::fabs(out[i].y - peerOut[i].xy.y)});
  state.counters["max_diff"] = worst;  // degrees inverse, metres forward
}

void BM_PlaneToLonLatBesideProj(benchmark::State& state) { RunBesideProj(state, PJ_INV); }
BENCHMARK(BM_PlaneToLonLatBesideProj)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LonLatToPlaneBesideProj(benchmark::State& state) { RunBesideProj(state, PJ_FWD); }
BENCHMARK(BM_LonLatToPlaneBesideProj)->Unit(benchmark::kMillisecond)->Iterations(10);

// N points on a square grid over zone 54 (138..144 E, 30..45 N).
std::vector<_FPOINT> UtmZone54Points(int n) {
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  std::vector<_FPOINT> p;
  p.reserve(n);
  for (int i = 0; i < side && static_cast<int>(p.size()) < n; ++i)
    for (int j = 0; j < side && static_cast<int>(p.size()) < n; ++j)
      p.emplace_back(138.0 + 6.0 * (i + 0.5) / side, 30.0 + 15.0 * (j + 0.5) / side);
  return p;
}

constexpr double kZone54Lon = 141.0;

void RunUtmBesideProj(benchmark::State& state, PJ_DIRECTION dir) {
  PJ_CONTEXT* ctx = proj_context_create();
  PJ* raw = proj_create_crs_to_crs(ctx, "EPSG:6668", "EPSG:6691", nullptr);
  PJ* pj = raw ? proj_normalize_for_visualization(ctx, raw) : nullptr;
  proj_destroy(raw);
  if (!pj) {
    proj_context_destroy(ctx);
    state.SkipWithError("PROJ has no EPSG:6668 -> EPSG:6691");
    return;
  }
  const UtmZoneProjection zone(kZone54Lon, 1);
  const std::vector<_FPOINT> geo = UtmZone54Points(static_cast<int>(state.range(0)));
  std::vector<_FPOINT> utm(geo.size());
  for (size_t i = 0; i < geo.size(); ++i) zone.Forward(geo[i], utm[i]);
  const std::vector<_FPOINT>& in = dir == PJ_INV ? utm : geo;
  std::vector<double> px(in.size()), py(in.size()), qx(in.size()), qy(in.size());
  for (size_t i = 0; i < in.size(); ++i) px[i] = in[i].x, py[i] = in[i].y;
  std::vector<_FPOINT> out(in.size());
  auto ours = [&] {
    // As a layer converts: the zone set up once, then every point.
    const UtmZoneProjection layerZone(kZone54Lon, 1);
    for (size_t i = 0; i < in.size(); ++i) {
      if (dir == PJ_INV) layerZone.Inverse(in[i], out[i]);
      else layerZone.Forward(in[i], out[i]);
    }
    benchmark::DoNotOptimize(out.data());
  };
  auto peer = [&] {
    std::copy(px.begin(), px.end(), qx.begin());
    std::copy(py.begin(), py.end(), qy.begin());
    proj_trans_generic(pj, dir, qx.data(), sizeof(double), qx.size(), qy.data(), sizeof(double), qy.size(), nullptr,
                       0, 0, nullptr, 0, 0);
    benchmark::DoNotOptimize(qx.data());
  };
  BenchAlternate(state, ours, peer);
  double worst = 0.0;
  for (size_t i = 0; i < out.size(); ++i)
    worst = std::max({worst, std::fabs(out[i].x - qx[i]), std::fabs(out[i].y - qy[i])});
  state.counters["max_diff"] = worst;  // metres forward, degrees inverse
  proj_destroy(pj);
  proj_context_destroy(ctx);
}

void BM_LonLatToUtmBesideProj(benchmark::State& state) { RunUtmBesideProj(state, PJ_FWD); }
BENCHMARK(BM_LonLatToUtmBesideProj)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(1000000)->Iterations(20);

void BM_UtmToLonLatBesideProj(benchmark::State& state) { RunUtmBesideProj(state, PJ_INV); }
BENCHMARK(BM_UtmToLonLatBesideProj)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(1000000)->Iterations(20);

// The road that sets the zone up again for every point.
void BM_LonLatToUtmPointByPoint(benchmark::State& state) {
  const std::vector<_FPOINT> geo = UtmZone54Points(static_cast<int>(state.range(0)));
  std::vector<_FPOINT> out(geo.size());
  for (auto _ : state) {
    for (size_t i = 0; i < geo.size(); ++i) UtmForwardInZoneOf(kZone54Lon, geo[i], 1, out[i]);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_LonLatToUtmPointByPoint)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(1000000);

}  // namespace
